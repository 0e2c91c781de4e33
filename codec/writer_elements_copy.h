// Copying a metafile element by element: reader callbacks that hand every
// element they receive to the writer function of the same code, in the
// writer's own encoding. Precision elements, whose parameters mean different
// things in the two encodings (bits in binary, value ranges in clear text),
// are translated when the encodings differ.
#pragma once
#include <cstdint>

#include "codec/cgm_reader.h"
#include "codec/cgm_writer.h"

struct CgmElementCopy {
  CgmWriter* target = nullptr;
  CgmReader* source = nullptr;     // for its encoding
  const uint8_t* leaveOut = nullptr;  // optional: kCgmElementCount flags of codes not to copy
  int32_t status = 0;              // the first write failure; the read is aborted with it
  uint32_t copied = 0;
  uint32_t withoutWriter = 0;      // elements read whose code has no writer function
  int32_t firstWithoutWriter = -1;
};

// True for the codes that have a writer function the copy can call.
bool CgmCopyHasWriter(int32_t elementCode);

// Registers the copy callback of every element code on the reader (codes
// without a writer function get one that counts them). Read with the
// CgmElementCopy's address as user data.
void CgmCopyRegisterCallbacks(CgmReaderHandle reader);
