// The writer: a context over a DataManagerF that keeps the precisions and
// modes the written elements announced, buffers the output in blocks, and can
// divert output into a side block to measure a run of bytes.
//
// Writing an element (the element functions follow this pattern):
//   CgmWriterCountElement(w, code);
//   CgmElementWriteState s;
//   CgmInitWriteState(&s, code, declaredLength);  // binary parameter bytes, by the
//                                                  // size functions below; 0 in clear text
//   CgmWriteBeginElement(w, &s);
//   ... CgmWriteInteger / CgmWriteReal / CgmWriteVdc / CgmWritePoint /
//       CgmWriteColourValue / CgmWriteEnumKeyword / CgmWriteString / CgmWriteCellData
//   CgmWriteEndElement(w, &s);
// and return the first negative result. Every failure is also left in
// w->status. The value writers work in both encodings: binary by the kinds
// and precisions, clear text as one blank and the parameter's text with the
// line-length rule.
//
// Partitions: an element of 32768 or more declared bytes is cut into
// partitions of at most 32704 bytes; a value that does not fit what is left
// of a partition ends that partition early, at the value boundary, so no
// value ever spans two partitions (strings and cell bytes may). The declared
// length must equal the bytes written: CgmWriteEndElement checks it.
#pragma once
#include <cstdint>

#include "codec/cgm_records.h"
#include "codec/cgm_types.h"
#include "codec/vocabulary.h"

class MemManager;
class DataManagerF;

// ---- Element write state -----------------------------------------------------

inline constexpr uint64_t kCgmPartitionSize = 32704;   // non-final partitions
inline constexpr uint64_t kCgmMaxPartition = 32767;    // 15-bit length field
inline constexpr uint64_t kCgmMaxLineLength = 100;

struct CgmElementWriteState {
  int32_t elementCode;
  uint64_t declaredLength;  // binary parameter bytes; 0 in clear text
  uint64_t written;         // parameter bytes written so far
  uint64_t bytesLeft;       // in the current partition
  uint8_t more;             // further partitions follow the current one
  uint8_t pad;              // the current partition's length is odd
  uint64_t lineLength;      // clear text: characters on the current line
  // The open non-final partition: where its partition word lies in the
  // current output block and how long it was declared, so that it can be
  // ended early at a value boundary.
  uint64_t partitionWordOffset;
  uint64_t partitionLength;
  uint64_t evenBoundary;  // the last value boundary at an even count in the partition
  uint8_t partitionPatchable;
  uint8_t begun;  // the command header has been written
  // Values written while the output is diverted into the side block: no
  // partitions, no line wrapping; the closing element counts the bytes when
  // it writes them (see CgmInitDivertedWriteState).
  uint8_t diverted;
};

void CgmInitWriteState(CgmElementWriteState* state, int32_t elementCode, uint64_t declaredLength);
// A state for values written into the side block (a structured data record
// before it is written as one string parameter).
void CgmInitDivertedWriteState(CgmElementWriteState* state, int32_t elementCode);

// ---- Output buffer -----------------------------------------------------------

inline constexpr uint64_t kCgmOutputBlockSize = 32767;

struct CgmOutputBlock {
  uint64_t capacity;
  uint8_t* base;
  uint64_t used;  // the next free byte is base + used
};

struct CgmOutputBuffer {
  DataManagerF* sink;
  MemManager* allocator;
  CgmOutputBlock* current;  // &main or &side
  CgmOutputBlock main;
  CgmOutputBlock side;
};

// Copies count bytes into the current block: 0, -1, -3 (a flush failed) or
// -4 (the side block is full; nothing written).
int CgmOutputWrite(CgmOutputBuffer* out, const uint8_t* bytes, uint64_t count);
// The main block's used bytes to the sink in one Write: 0 or -3.
int CgmOutputFlush(CgmOutputBuffer* out);

// ---- Writer context ----------------------------------------------------------

struct CgmWriter {
  int32_t status;  // the last failure; stays until another replaces it
  uint32_t encoding;  // kCgmEncodingBinary or kCgmEncodingClearText
  uint32_t vdcType;  // 0 integer, 1 real
  uint32_t colourMode;  // 0 indexed, 1 direct
  uint32_t lineWidthMode;  // 0 absolute, 1 scaled
  uint32_t markerSizeMode;
  uint32_t edgeWidthMode;
  uint32_t interiorStyleMode;
  uint32_t colourPrecision;  // CgmIntPrecision codes
  uint32_t colourIndexPrecision;
  uint32_t indexPrecision;
  uint32_t integerPrecision;
  uint32_t vdcIntegerPrecision;
  uint32_t namePrecision;
  uint32_t realPrecision;  // CgmRealPrecision
  uint32_t realDigits;     // clear text: digits after the point of REAL values
  uint32_t vdcRealPrecision;
  uint32_t vdcDigits;
  uint32_t elementsWritten;
  uint16_t countByCode[kCgmCallbackSlots];  // statistics; saturate at 65535
  int32_t depth;  // clear-text indentation level
  DataManagerF* sink;  // not owned
  MemManager* allocator;
  uint8_t ownsAllocator;
  CgmOutputBuffer* output;
};

using CgmWriterHandle = CgmWriter*;

// Creates a writer (binary when binary is non-zero, else clear text) into
// *handle: 0, or -1 with *handle null.
int CgmWriterCreate(CgmWriterHandle* handle, DataManagerF* sink, int binary);
// The same in storage that the caller owns; undo with CgmWriterRelease.
int CgmWriterInit(CgmWriter* writer, DataManagerF* sink, int binary);
// Hands the main block to the sink now: 0 or -3 (stored).
int CgmWriterFlush(CgmWriter* writer);
// Final flush, then frees what the writer holds (not the storage). Returns
// the flush status: a failed last flush is reported, never dropped.
int CgmWriterRelease(CgmWriter* writer);
// CgmWriterRelease and frees the writer; *handle becomes null. Returns the
// final flush status (0 or -3), or 0 for a null handle. Destroy the writer
// before the sink's file is closed or read.
int CgmWriterDestroy(CgmWriterHandle* handle);

// Stores a negative status and returns it (0 passes through).
int CgmWriterFail(CgmWriter* writer, int status);
inline bool CgmWriterIsBinary(const CgmWriter* w) { return w->encoding == kCgmEncodingBinary; }

// Elements written plus one, and the code's counter plus one.
void CgmWriterCountElement(CgmWriter* writer, int32_t elementCode);

// Clear text: indentation and name; binary: the command header.
int CgmWriteBeginElement(CgmWriter* writer, CgmElementWriteState* state);
// Clear text: ";" and a line feed; binary: the pad byte after an odd last
// partition, and -5 when fewer bytes were written than declared.
int CgmWriteEndElement(CgmWriter* writer, CgmElementWriteState* state);

// Diversion into the side block (one at a time; a second one gives -4).
int CgmOutputDivert(CgmWriter* writer);
// Ends the diversion: the main block is current again; *bytes and *size name
// the diverted bytes, valid until the next diversion.
int CgmOutputEndDiversion(CgmWriter* writer, const uint8_t** bytes, uint64_t* size);
inline bool CgmOutputIsDiverted(const CgmWriter* w) { return w->output->current == &w->output->side; }

// ---- Binary sizes under the writer's precisions ------------------------------
// Each returns the size in bytes, or the negative status it stored.

int CgmIntegerKindSize(CgmWriter* writer, uint32_t kind);  // -6 for a bad kind or precision
int CgmRealKindSize(CgmWriter* writer, uint32_t kind);     // kind 4, 5 or a precision 0-3; -9
int CgmColourValueSize(CgmWriter* writer, int direct);     // 3 components or one index
int CgmVdcValueSize(CgmWriter* writer);                    // by the writer's VDC type
int CgmPointValueSize(CgmWriter* writer);                  // two VDC values
// A string of length bytes with its length prefix: 1 + n below 255, 3 + n up
// to 32767 bytes, and for longer strings one 2-byte word per segment of at
// most 32767 bytes (the continuation form).
uint64_t CgmStringBinarySize(uint64_t length);

// ---- Value writers (both encodings) ------------------------------------------

// An integer of a CgmIntKind: binary big-endian by the kind's size; clear
// text "%ld" of the 32-bit value.
int CgmWriteInteger(CgmWriter* writer, CgmElementWriteState* state, uint32_t kind, int32_t value);
// A real of kind 4 (REAL) or 5 (VDC real): binary by the precision; clear
// text with the REAL or VDC digits.
int CgmWriteReal(CgmWriter* writer, CgmElementWriteState* state, uint32_t kind, double value);
// By the writer's VDC type; a real-tagged value written as integer is
// truncated toward zero (out of 32-bit range: -11).
int CgmWriteVdc(CgmWriter* writer, CgmElementWriteState* state, const CgmVdc& value);
int CgmWritePoint(CgmWriter* writer, CgmElementWriteState* state, const CgmPoint& point);
// Three kind-8 components when direct, else one kind-9 index (c[0]).
int CgmWriteColourValue(CgmWriter* writer, CgmElementWriteState* state, const CgmColour& colour, int direct);
// Binary: value as kind 11; clear text: the text of CgmKeywordTable[keyword], bare.
int CgmWriteEnumKeyword(CgmWriter* writer, CgmElementWriteState* state, int32_t value, int32_t keyword);
// Binary: length prefix (continuation form beyond 32767 bytes) and bytes;
// clear text: quoted by the quote rule.
int CgmWriteString(CgmWriter* writer, CgmElementWriteState* state, const CgmString& text);
// Binary: the raw bytes, filling each partition; clear text: hex pairs.
int CgmWriteCellData(CgmWriter* writer, CgmElementWriteState* state, const uint8_t* bytes, uint64_t count);
// Raw parameter bytes as they are (binary only; used for diverted data).
int CgmWriteRawBytes(CgmWriter* writer, CgmElementWriteState* state, const uint8_t* bytes, uint64_t count);
