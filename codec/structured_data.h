// Structured data records: reading in the wrapped and inline forms with a
// caller-supplied arena, and writing (always wrapped).
//
// Writing a record as one string parameter: CgmWriteBeginSdr at level 1
// diverts the output into the side block (CgmOutputDivert) and the members
// are written with a state made by CgmInitDivertedWriteState, which neither
// partitions nor wraps lines; CgmWriteEndSdr at level 1 ends the diversion
// and writes the diverted bytes with CgmWriteString on the element's own
// state, which counts them once. The element's declared length counts the
// record as CgmStringBinarySize(sum of CgmSdrBinarySize).
#pragma once
#include <cstdint>

#include "codec/cgm_reader.h"
#include "codec/cgm_writer.h"

// The nesting context of a record being written.
struct CgmSdrNesting {
  uint64_t level;  // 0 outside any record
  uint64_t size;   // binary size of the level being opened
  CgmElementWriteState diverted;  // the state of the diverted member values
};

int CgmReadSdr(CgmReader* reader, CgmElementHeader* header, uint32_t maxMembers, uint8_t** arena,
               uint64_t* arenaLeft, CgmSdrMember* members, uint32_t* memberCount, int raw);
int CgmReadSdrMember(CgmReader* reader, CgmElementHeader* header, int insideWrapped, CgmSdrMember* member,
                     uint8_t** arena, uint64_t* arenaLeft, uint8_t* fail);

// The binary size of a member (0 for count 0), or a negative status.
int64_t CgmSdrBinarySize(CgmWriter* writer, const CgmSdrMember* member);
int CgmWriteBeginSdr(CgmWriter* writer, CgmElementWriteState* state, CgmSdrNesting* nesting,
                     const CgmSdrMember* member);
int CgmWriteSdr(CgmWriter* writer, CgmElementWriteState* state, CgmSdrNesting* nesting, CgmSdrMember* member);
int CgmWriteEndSdr(CgmWriter* writer, CgmElementWriteState* state, CgmSdrNesting* nesting,
                   const CgmSdrMember* member);
