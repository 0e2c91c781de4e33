// The binary encoding: command headers, partitions and pad bytes, and the
// coding of integers, reals, strings, colours, VDC values and points under
// the current precisions. Everything is big-endian.
#pragma once
#include <bit>
#include <cstdint>

#include "codec/cgm_reader.h"
#include "codec/cgm_writer.h"

// ---- Reading -----------------------------------------------------------------
// Each primitive works on the element the dispatcher opened and stores the
// negative status it returns as the reader's status.

// Reads a command header (withClass) or a bare partition word. With the class
// it resolves the element code (-5 when no element has the class and id).
// Input failures come as -3, -4, -15.
int CgmBinReadHeader(CgmReader* reader, int withClass, int32_t* elementCode, uint64_t* length, uint8_t* more);

// A 32-bit big-endian value loaded as it lay in memory, in the host's order.
inline uint32_t CgmFromBigEndian32(uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
  return v;
}

// ---- Buffered fast paths -------------------------------------------------------
// Most elements are short and lie wholly in the input buffer. These read them
// straight from it and return false, consuming nothing, whenever anything is
// unusual (too few bytes buffered, an unknown element, further partitions);
// the caller then takes the general primitive, which reads the same bytes and
// gives the same result or the same failure.

// A command header of a known element, filled into h (the dispatcher's
// END METAFILE rule aside).
inline bool CgmBinTryBufferedHeader(CgmReader* r, CgmElementHeader* h) {
  CgmBufferState* s = r->input;
  if (s->length - s->cursor < 4) return false;
  const uint8_t* b = s->base + s->cursor;
  const uint32_t word = (uint32_t{b[0]} << 8) | b[1];
  const int32_t code = r->binaryCodes[word >> 5];
  if (code < 0) return false;
  uint32_t length = word & 0x1F;
  uint8_t more = 0;
  s->cursor += 2;
  if (length == 31) {
    const uint32_t partition = (uint32_t{b[2]} << 8) | b[3];
    more = static_cast<uint8_t>(partition >> 15);
    length = partition & 0x7FFF;
    s->cursor += 2;
  }
  h->elementCode = static_cast<uint64_t>(code);
  h->bytesLeft = length;
  h->more = more;
  h->pad = static_cast<uint8_t>(length & 1);
  return true;
}

// n parameter bytes of the current partition, as a pointer into the buffer
// (valid until the next read); null when they are not all there.
inline const uint8_t* CgmBinTakeBuffered(CgmReader* r, CgmElementHeader* h, uint64_t n) {
  CgmBufferState* s = r->input;
  if (h->bytesLeft < n || s->length - s->cursor < n) return nullptr;
  const uint8_t* p = s->base + s->cursor;
  s->cursor += n;
  h->bytesLeft -= n;
  return p;
}

// An unsigned big-endian value of 1 to 4 bytes.
// The one-byte case first: what colour indexes and components mostly are.
inline uint32_t CgmGetBigEndian(const uint8_t* b, uint32_t size) {
  if (size == 1) return b[0];
  if (size == 2) return (uint32_t{b[0]} << 8) | b[1];
  if (size == 3) return (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// A colour (three components when direct, else an index) from the avail
// bytes at b, under the reader's precisions: the bytes it took, or 0 when
// they are too few or the precision is not one the coding has.
inline uint32_t CgmDecodeColourAt(const CgmReader* r, const uint8_t* b, uint64_t avail, int direct, CgmColour* c) {
  const uint32_t precision = direct ? r->colourPrecision : r->colourIndexPrecision;
  if (precision > kCgmPrec32) return 0;
  const uint32_t size = precision + 1;
  const uint32_t used = direct ? 3 * size : size;
  if (avail < used) return 0;
  c->direct = direct ? 1 : 0;
  c->c[0] = CgmGetBigEndian(b, size);
  c->c[1] = direct ? CgmGetBigEndian(b + size, size) : 0;
  c->c[2] = direct ? CgmGetBigEndian(b + 2 * size, size) : 0;
  return used;
}

// A colour that lies wholly in the current partition and the buffer.
inline bool CgmBinTryBufferedColour(CgmReader* r, CgmElementHeader* h, int direct, CgmColour* c) {
  const CgmBufferState* s = r->input;
  const uint64_t avail = s->length - s->cursor;
  const uint32_t used = CgmDecodeColourAt(r, s->base + s->cursor, avail < h->bytesLeft ? avail : h->bytesLeft, direct, c);
  if (used == 0) return false;
  CgmBinTakeBuffered(r, h, used);
  return true;
}

// ---- Whole elements in place -----------------------------------------------------
// A short element that lies wholly in the buffer is decoded where it lies,
// the cursor unmoved, and passed at once after its callback: one check of
// the buffer for the whole element.

// The parameters of a binary element of one partition that lies wholly in
// the buffer, pad byte included; null otherwise.
inline const uint8_t* CgmBinWholeElement(const CgmReader* r, const CgmElementHeader* h) {
  if (!CgmIsBinary(r) || h->more) return nullptr;
  const CgmBufferState* s = r->input;
  if (s->length - s->cursor < h->bytesLeft + h->pad) return nullptr;
  return s->base + s->cursor;
}

// The end of a decoder that read the first used bytes of a whole element in
// place: the callback, then the element is passed with its pad byte (it is
// all buffered: nothing can fail). After an abort only the bytes read are
// consumed, as CgmDeliver leaves it.
template <typename... Args>
int CgmDeliverWhole(CgmReader* r, CgmElementHeader* h, uint64_t used, Args... args) {
  const int st = CgmMapCallbackResult(r, CgmCallCallback(r, h, args...));
  CgmBufferState* s = r->input;
  if (st == kCgmReadAborted) {
    s->cursor += used;
    h->bytesLeft -= used;
    return st;
  }
  s->cursor += h->bytesLeft + h->pad;
  h->bytesLeft = 0;
  h->pad = 0;
  r->status = st;
  return st;
}

// Moves to the next partition when the current one is used up: -9 when none
// follows.
int CgmBinNextPartition(CgmReader* reader, CgmElementHeader* header);

// 1 when parameter bytes are left in the element (empty partitions are
// passed over), 0 when not, or a negative input status.
int CgmBinHasData(CgmReader* reader, CgmElementHeader* header);

// n parameter bytes across partitions (reversed when reverse is set); -9 when
// the element ends first. dest may be null to discard.
int CgmBinReadBytes(CgmReader* reader, CgmElementHeader* header, uint64_t n, int reverse, uint8_t* dest);

// The next parameter byte without consuming it; -9 when the element has none.
int CgmBinPeekByte(CgmReader* reader, CgmElementHeader* header, uint8_t* byte);

// An integer of a CgmIntKind, sign- or zero-extended to 32 bits (an unsigned
// 32-bit value comes as its bit pattern); -10 for a bad kind or precision.
int CgmBinReadInt(CgmReader* reader, CgmElementHeader* header, uint32_t kind, int32_t* value);
// A real of kind 4 or 5, or of a precision code 0-3; -11 for a bad precision.
int CgmBinReadReal(CgmReader* reader, CgmElementHeader* header, uint32_t kind, double* value);
// A VDC value: a kind-5 real when isReal, else a kind-13 integer.
int CgmBinReadVdc(CgmReader* reader, CgmElementHeader* header, int isReal, CgmVdc* value);
// Two VDC values by the reader's VDC type.
int CgmBinReadPoint(CgmReader* reader, CgmElementHeader* header, CgmPoint* point);
// Three kind-8 components when direct, else one kind-9 index.
int CgmBinReadColour(CgmReader* reader, CgmElementHeader* header, int direct, CgmColour* colour);

// A string into the caller's buffer (text->bytes names it, bufferSize its
// size); segments of the continuation form are joined. A string that does not
// fit gets a block from reader->allocator, which replaces text->bytes; release
// it with CgmReaderReleaseBlock(reader, text->bytes, buffer). -1 out of memory.
int CgmBinReadString(CgmReader* reader, CgmElementHeader* header, CgmString* text, uint64_t bufferSize);

// Everything left in the element, across partitions, into *buffer (of
// bufferSize bytes), or into a block from the allocator that replaces *buffer
// when it does not fit.
int CgmBinReadRemaining(CgmReader* reader, CgmElementHeader* header, uint64_t bufferSize, uint8_t** buffer,
                        uint64_t* length);

// Reads away the rest of the element with its pad bytes; the input is left at
// the next command header.
int CgmBinFinishElement(CgmReader* reader, CgmElementHeader* header);

// ---- Writing -------------------------------------------------------------------

// At the start of an element: the command header; in the middle: the word of
// the next partition.
int CgmBuildBinaryHeader(CgmWriter* writer, CgmElementWriteState* state);
// Makes room for a value of size bytes: a new partition when the current one
// is used up, or ended early when the value does not fit; -5 when the element
// has no room left.
int CgmWriteNextPartition(CgmWriter* writer, CgmElementWriteState* state, uint64_t size);
int CgmWriteBinaryInteger(CgmWriter* writer, CgmElementWriteState* state, uint32_t kind, int32_t value);
int CgmWriteBinaryReal(CgmWriter* writer, CgmElementWriteState* state, uint32_t kind, double value);
// The binary string coding (CgmWriteString's binary half).
int CgmWriteBinaryString(CgmWriter* writer, CgmElementWriteState* state, const CgmString& text);

// The byte size of an integer kind / a real precision under given precisions
// (shared by reader and writer): 0 for a bad kind or precision.
uint32_t CgmIntKindBytes(uint32_t kind, uint32_t colourPrecision, uint32_t colourIndexPrecision,
                         uint32_t indexPrecision, uint32_t integerPrecision, uint32_t vdcIntegerPrecision,
                         uint32_t namePrecision);
uint32_t CgmRealPrecisionBytes(uint32_t precision);

// Fixed-point and IEEE codings of one real (8 bytes of room); false when the
// value cannot be coded (not finite, or beyond the fixed-point range).
bool CgmEncodeReal(uint32_t precision, double value, uint8_t* out);
double CgmDecodeReal(uint32_t precision, const uint8_t* in);
