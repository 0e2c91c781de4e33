// The binary encoding: headers, partitions, and the codings of numbers,
// strings, colours and VDC values, for reading and for writing.
#include "codec/binary_encoding.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "codec/mem_manager.h"

// ---- Codings shared by both directions ------------------------------------------

uint32_t CgmIntKindBytes(uint32_t kind, uint32_t colourPrecision, uint32_t colourIndexPrecision,
                         uint32_t indexPrecision, uint32_t integerPrecision, uint32_t vdcIntegerPrecision,
                         uint32_t namePrecision) {
  // Each branch yields a precision code that counts whole bytes from 0, so code 2 means 3 bytes.
  // Fixed kinds carry their width in themselves; the others take it from the precision passed in
  // by the reader or the writer.
  uint32_t code;
  switch (kind) {
    case kCgmIntU8: case kCgmIntU16: case kCgmIntU24: case kCgmIntU32: code = kind; break;
    // The signed kinds lie four above the unsigned ones of the same width.
    case kCgmIntS8: case kCgmIntS16: case kCgmIntS24: case kCgmIntS32: code = kind - 4; break;
    case kCgmIntColourComponent: code = colourPrecision; break;
    case kCgmIntColourIndex: code = colourIndexPrecision; break;
    case kCgmIntIndex: code = indexPrecision; break;
    // Enumerated values have 16 bits whatever precisions are in force.
    case kCgmIntEnum: code = kCgmPrec16; break;
    case kCgmIntInteger: code = integerPrecision; break;
    case kCgmIntVdcInteger: code = vdcIntegerPrecision; break;
    case kCgmIntName: code = namePrecision; break;
    default: return 0;
  }
  // A code out of range gives size 0, which the callers turn into a bad precision error.
  return code <= kCgmPrec32 ? code + 1 : 0;
}

// Counts both halves of a fixed-point number: 2 + 2 bytes for the 16-bit form, 4 + 4 for the
// 32-bit form. A result of 0 marks an unknown precision.
uint32_t CgmRealPrecisionBytes(uint32_t precision) {
  switch (precision) {
    case kCgmRealFixed16: case kCgmRealFloat32: return 4;
    case kCgmRealFixed32: case kCgmRealFloat64: return 8;
    default: return 0;
  }
}

namespace {

// Decides on sign extension in CgmBinReadInt. The two colour kinds are excepted by name, so a
// one-byte colour component 0xFF reads as 255, while kCgmIntS8 reads the same byte as -1.
bool IsSignedKind(uint32_t kind) { return kind >= kCgmIntS8 && kind != kCgmIntColourComponent && kind != kCgmIntColourIndex; }

// Writes the low n bytes, highest first; higher bytes of v are dropped, which is how a negative
// value is cut to its field.
void PutBE(uint8_t* out, uint64_t v, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

uint64_t GetBE(const uint8_t* in, uint32_t n) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v = (v << 8) | in[i];
  return v;
}

}  // namespace

// Returns false, with nothing written to out, when x has no representation in the precision. The
// fixed forms store the floor and a fraction that is never negative: -1.25 becomes -2 and 0.75 *
// 65536 = 49152, so the bytes are FF FE C0 00.
bool CgmEncodeReal(uint32_t precision, double x, uint8_t* out) {
  switch (precision) {
    case kCgmRealFixed16: {
      if (!std::isfinite(x)) return false;
      double whole = std::floor(x);
      if (whole < -32768.0 || whole > 32767.0) return false;
      double frac = std::floor(65536.0 * (x - whole));
      // For a tiny negative x such as -1e-20 the floor is -1 and x - whole rounds to 1.0, giving
      // 65536. Without the clamp the 16-bit cast would turn that into 0 and the number into -1.
      if (frac > 65535.0) frac = 65535.0;
      PutBE(out, static_cast<uint16_t>(static_cast<int16_t>(whole)), 2);
      PutBE(out + 2, static_cast<uint16_t>(frac), 2);
      return true;
    }
    case kCgmRealFixed32: {
      if (!std::isfinite(x)) return false;
      double whole = std::floor(x);
      if (whole < -2147483648.0 || whole > 2147483647.0) return false;
      double frac = std::floor(4294967296.0 * (x - whole));
      if (frac > 4294967295.0) frac = 4294967295.0;
      PutBE(out, static_cast<uint32_t>(static_cast<int32_t>(whole)), 4);
      PutBE(out + 4, static_cast<uint32_t>(frac), 4);
      return true;
    }
    case kCgmRealFloat32: {
      // Only finite numbers are checked against the float range; infinities and NaN go through as
      // they are.
      if (std::isfinite(x) && std::fabs(x) > static_cast<double>(std::numeric_limits<float>::max())) return false;
      float f = static_cast<float>(x);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      PutBE(out, bits, 4);
      return true;
    }
    case kCgmRealFloat64: {
      uint64_t bits;
      std::memcpy(&bits, &x, 8);
      PutBE(out, bits, 8);
      return true;
    }
    default:
      return false;
  }
}

// Reverses CgmEncodeReal. The whole part is signed and the fraction is added to it, so FF FE C0 00
// gives -2 + 0.75 = -1.25. The caller must supply as many bytes as CgmRealPrecisionBytes reports.
double CgmDecodeReal(uint32_t precision, const uint8_t* in) {
  switch (precision) {
    case kCgmRealFixed16:
      return static_cast<int16_t>(GetBE(in, 2)) + static_cast<double>(GetBE(in + 2, 2)) / 65536.0;
    case kCgmRealFixed32:
      return static_cast<int32_t>(GetBE(in, 4)) + static_cast<double>(GetBE(in + 4, 4)) / 4294967296.0;
    case kCgmRealFloat32: {
      uint32_t bits = static_cast<uint32_t>(GetBE(in, 4));
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    case kCgmRealFloat64: {
      uint64_t bits = GetBE(in, 8);
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
    default:
      return 0.0;
  }
}

// ---- Reading ---------------------------------------------------------------------

int CgmBinReadHeader(CgmReader* r, int withClass, int32_t* code, uint64_t* length, uint8_t* more) {
  // Reads an element header, or just a partition word when withClass is 0; code is not touched in
  // that case and may be null. The caller takes over length and more into its element header
  // itself.
  uint8_t b[2];
  int st = CgmStreamRead(r, b, 2);
  if (st < 0) return st;
  uint32_t word = (uint32_t{b[0]} << 8) | b[1];
  if (!withClass) {
    *more = static_cast<uint8_t>(word >> 15);
    *length = word & 0x7FFF;
    return kCgmReadOk;
  }
  // The word holds 4 bits of class, 7 of id and 5 of length: 0x4028 is class 4, id 1, length 8.
  int32_t found = CgmFindElementByCode(static_cast<int32_t>(word >> 12), static_cast<int32_t>((word >> 5) & 0x7F));
  if (found < 0) return CgmReaderFail(r, kCgmReadUnknownElement);
  *code = found;
  uint32_t shortLength = word & 0x1F;
  // Length 31 is no length but the sign that a partition word follows, with 15 bits of length and
  // the continuation flag in bit 15.
  if (shortLength < 31) {
    *length = shortLength;
    *more = 0;
    return kCgmReadOk;
  }
  st = CgmStreamRead(r, b, 2);
  if (st < 0) return st;
  word = (uint32_t{b[0]} << 8) | b[1];
  *more = static_cast<uint8_t>(word >> 15);
  *length = word & 0x7FFF;
  return kCgmReadOk;
}

// Odd partitions are followed by a pad byte, also between partitions, so
// that reading across a boundary and skipping agree on where data lies.
int CgmBinNextPartition(CgmReader* r, CgmElementHeader* h) {
  // Does nothing while the current partition still has data, so no byte can be skipped by calling
  // this too early.
  if (h->bytesLeft > 0) return kCgmReadOk;
  if (!h->more) return CgmReaderFail(r, kCgmReadDataExhausted);
  int st;
  if (h->pad) {
    // A null destination makes the stream skip the byte. The pad lies before the next partition
    // word, so leaving it unread would shift the header by one byte.
    st = CgmStreamRead(r, nullptr, 1);
    if (st < 0) return st;
    h->pad = 0;
  }
  uint64_t length = 0;
  uint8_t more = 0;
  st = CgmBinReadHeader(r, 0, nullptr, &length, &more);
  if (st < 0) return st;
  // The new length may be 0; callers that need data therefore loop until bytesLeft is positive or
  // the element ends.
  h->bytesLeft = length;
  h->more = more;
  h->pad = static_cast<uint8_t>(length & 1);
  return kCgmReadOk;
}

// Returns 1 when a byte is ready in the current partition, 0 at the end of the element, negative
// on failure. It moves on over used-up and empty partitions, so it can advance the stream.
int CgmBinHasData(CgmReader* r, CgmElementHeader* h) {
  while (h->bytesLeft == 0 && h->more) {
    int st = CgmBinNextPartition(r, h);
    if (st < 0) return st;
  }
  return h->bytesLeft > 0 ? 1 : 0;
}

int CgmBinReadBytes(CgmReader* r, CgmElementHeader* h, uint64_t n, int reverse, uint8_t* dest) {
  uint64_t done = 0;
  // Fast path for bytes that can be taken from the buffer in one piece. When it yields null, the
  // loop below starts from zero and collects the bytes partition by partition.
  if (const uint8_t* p = CgmBinTakeBuffered(r, h, n)) {
    if (dest != nullptr && n > 0) std::memcpy(dest, p, n);
    done = n;
  }
  while (done < n) {
    if (h->bytesLeft == 0) {
      int st = CgmBinNextPartition(r, h);
      if (st < 0) return st;
      continue;
    }
    uint64_t chunk = n - done < h->bytesLeft ? n - done : h->bytesLeft;
    // With a null dest the bytes are skipped but still counted.
    int st = CgmStreamRead(r, dest ? dest + done : nullptr, chunk);
    if (st < 0) return st;
    h->bytesLeft -= chunk;
    done += chunk;
  }
  // The reversal waits until all bytes are in, as a value may have come from two partitions: 01 02
  // 03 becomes 03 02 01.
  if (reverse && dest != nullptr && n > 1) {
    for (uint64_t i = 0, j = n - 1; i < j; ++i, --j) {
      uint8_t t = dest[i];
      dest[i] = dest[j];
      dest[j] = t;
    }
  }
  return kCgmReadOk;
}

int CgmBinPeekByte(CgmReader* r, CgmElementHeader* h, uint8_t* byte) {
  // Moving to a partition with data comes first; otherwise the peek could show a pad byte or a
  // partition word. The byte is not consumed and bytesLeft stays as it is.
  int has = CgmBinHasData(r, h);
  if (has < 0) return has;
  if (has == 0) return CgmReaderFail(r, kCgmReadDataExhausted);
  return CgmStreamPeek(r, byte);
}

int CgmBinReadInt(CgmReader* r, CgmElementHeader* h, uint32_t kind, int32_t* value) {
  uint32_t n = CgmIntKindBytes(kind, r->colourPrecision, r->colourIndexPrecision, r->indexPrecision,
                               r->integerPrecision, r->vdcIntegerPrecision, r->namePrecision);
  if (n == 0) return CgmReaderFail(r, kCgmReadBadIntPrecision);
  uint8_t local[4];
  // Points straight into the buffer when the value lies there whole; local serves only the slow
  // path.
  const uint8_t* b = CgmBinTakeBuffered(r, h, n);
  if (b == nullptr) {
    int st = CgmBinReadBytes(r, h, n, 0, local);
    if (st < 0) return st;
    b = local;
  }
  uint32_t v = static_cast<uint32_t>(GetBE(b, n));
  // Fills the bits above the sign bit with ones. For n = 2 and FF FE, sign is 0x8000, the mask is
  // 0xFFFF0000 and the value becomes -2. Four-byte values already have their sign in the top bit.
  if (IsSignedKind(kind) && n < 4) {
    uint32_t sign = uint32_t{1} << (8 * n - 1);
    if (v & sign) v |= ~((sign << 1) - 1);
  }
  *value = static_cast<int32_t>(v);
  return kCgmReadOk;
}

int CgmBinReadReal(CgmReader* r, CgmElementHeader* h, uint32_t kind, double* value) {
  // kCgmRealReal and kCgmRealVdc stand for the reader's current precisions; other kinds are taken
  // as a precision themselves.
  uint32_t precision = kind == kCgmRealReal ? r->realPrecision : kind == kCgmRealVdc ? r->vdcRealPrecision : kind;
  uint32_t n = CgmRealPrecisionBytes(precision);
  if (n == 0) return CgmReaderFail(r, kCgmReadBadRealPrecision);
  uint8_t b[8];
  int st = CgmBinReadBytes(r, h, n, 0, b);
  if (st < 0) return st;
  *value = CgmDecodeReal(precision, b);
  return kCgmReadOk;
}

// The tag tells which of r and i is set, so users of the value must look at it first. isReal is
// passed in rather than taken from the reader's vdcType.
int CgmBinReadVdc(CgmReader* r, CgmElementHeader* h, int isReal, CgmVdc* value) {
  if (isReal) {
    double d = 0;
    int st = CgmBinReadReal(r, h, kCgmRealVdc, &d);
    if (st < 0) return st;
    value->tag = kCgmVdcReal;
    value->r = d;
    return kCgmReadOk;
  }
  int32_t i = 0;
  int st = CgmBinReadInt(r, h, kCgmIntVdcInteger, &i);
  if (st < 0) return st;
  value->tag = kCgmVdcInteger;
  value->i = i;
  return kCgmReadOk;
}

int CgmBinReadPoint(CgmReader* r, CgmElementHeader* h, CgmPoint* p) {
  int st = CgmBinReadVdc(r, h, r->vdcType == 1, &p->x);
  if (st < 0) return st;
  // Both coordinates follow vdcType. If y fails, p->x has already been overwritten.
  return CgmBinReadVdc(r, h, r->vdcType == 1, &p->y);
}

int CgmBinReadColour(CgmReader* r, CgmElementHeader* h, int direct, CgmColour* c) {
  // A whole colour in the buffer: one check for all its components.
  if (CgmBinTryBufferedColour(r, h, direct, c)) return kCgmReadOk;
  c->direct = direct ? 1 : 0;
  // Clears all three components, so an indexed colour, which fills only the first, leaves zeros in
  // the others.
  c->c[0] = c->c[1] = c->c[2] = 0;
  const int n = direct ? 3 : 1;
  for (int i = 0; i < n; ++i) {
    int32_t v = 0;
    int st = CgmBinReadInt(r, h, direct ? kCgmIntColourComponent : kCgmIntColourIndex, &v);
    if (st < 0) return st;
    c->c[i] = static_cast<uint32_t>(v);
  }
  return kCgmReadOk;
}

namespace {

// A growing byte buffer that starts as the caller's and moves to the
// reader's allocator when it outgrows it.
struct GrowBuffer {
  CgmReader* r;
  // Kept beside data because comparing the two tells borrowed memory from a block of the
  // allocator.
  uint8_t* callerBuffer;
  uint8_t* data;
  uint64_t capacity;
  uint64_t length;

  int Reserve(uint64_t more) {
    // Lengths are handed on in 32 bits, so larger data is refused. Testing more alone first keeps
    // the sum from overflowing.
    if (more > UINT32_MAX || length + more > UINT32_MAX) return CgmReaderFail(r, kCgmReadNoMemory);
    uint64_t need = length + more;
    if (need <= capacity) return kCgmReadOk;
    // Doubling keeps the number of copies low for many small additions. With capacity 200, length
    // 190 and 50 more, need is 240 and the new capacity 400.
    uint64_t cap = capacity * 2 > need ? capacity * 2 : need;
    if (cap < 256) cap = 256;
    uint8_t* block;
    // The caller's memory does not belong to the allocator, so it is copied into a new block and
    // never passed to Realloc.
    if (data == callerBuffer || data == nullptr) {
      block = static_cast<uint8_t*>(r->allocator->Alloc(cap));
      if (block == nullptr) return CgmReaderFail(r, kCgmReadNoMemory);
      if (length > 0) std::memcpy(block, data, length);
    } else {
      block = static_cast<uint8_t*>(r->allocator->Realloc(data, cap));
      if (block == nullptr) return CgmReaderFail(r, kCgmReadNoMemory);
    }
    data = block;
    capacity = cap;
    return kCgmReadOk;
  }
  void Release() {
    // Only a block of the allocator is given back. Resetting data afterwards makes a second call
    // harmless to the caller's buffer.
    if (data != callerBuffer) CgmReaderReleaseBlock(r, data, callerBuffer);
    data = callerBuffer;
  }
};

}  // namespace

int CgmBinReadString(CgmReader* r, CgmElementHeader* h, CgmString* text, uint64_t bufferSize) {
  // On entry text->bytes is the caller's buffer of bufferSize bytes, or null. On success it may
  // point to a new block instead, which the caller recognises by the changed pointer and then has
  // to free.
  uint8_t* caller = const_cast<uint8_t*>(text->bytes);
  if (caller == nullptr) bufferSize = 0;
  text->length = 0;
  // An element without any data left gives an empty string, not an error.
  if (h->bytesLeft == 0 && !h->more) return kCgmReadOk;
  uint8_t first = 0;
  int st = CgmBinReadBytes(r, h, 1, 0, &first);
  if (st < 0) return st;
  uint64_t segment = first;
  bool continued = false;
  // 255 announces a 15-bit segment length, with bit 15 set when another segment follows: FF 81 00
  // means 256 bytes and more to come.
  if (first == 255) {
    uint8_t w[2];
    st = CgmBinReadBytes(r, h, 2, 0, w);
    if (st < 0) return st;
    continued = (w[0] & 0x80) != 0;
    segment = ((uint64_t{w[0]} & 0x7F) << 8) | w[1];
  }
  // A first segment longer than what the element still holds is cut to it.
  if (segment > h->bytesLeft && !h->more) {
    segment = h->bytesLeft;
    continued = false;
  }
  // Starts on the caller's buffer with length 0, so short strings need no allocation.
  GrowBuffer buf{r, caller, caller, bufferSize, 0};
  for (;;) {
    st = buf.Reserve(segment);
    // Reserve may move the data, so the target address is formed only after it has succeeded.
    if (st >= 0) st = CgmBinReadBytes(r, h, segment, 0, buf.data + buf.length);
    if (st < 0) {
      // Frees a block made so far; text->length is still 0 then and text->bytes still the
      // caller's.
      buf.Release();
      return st;
    }
    buf.length += segment;
    if (!continued) break;
    uint8_t w[2];
    st = CgmBinReadBytes(r, h, 2, 0, w);
    if (st < 0) {
      buf.Release();
      return st;
    }
    // Later segments have only the length word, without a leading 255.
    continued = (w[0] & 0x80) != 0;
    segment = ((uint64_t{w[0]} & 0x7F) << 8) | w[1];
  }
  text->bytes = buf.data;
  text->length = static_cast<uint32_t>(buf.length);
  return kCgmReadOk;
}

int CgmBinReadRemaining(CgmReader* r, CgmElementHeader* h, uint64_t bufferSize, uint8_t** buffer, uint64_t* length) {
  // As in CgmBinReadString, a result pointer that differs from the one passed in is a block the
  // caller must free. On failure *buffer stays unchanged and *length is 0.
  uint8_t* caller = *buffer;
  if (caller == nullptr) bufferSize = 0;
  GrowBuffer buf{r, caller, caller, bufferSize, 0};
  *length = 0;
  for (;;) {
    // Takes the rest of one partition at a time, so memory is reserved for no more than the
    // partition at hand asks, apart from the doubling.
    uint64_t n = h->bytesLeft;
    int st = buf.Reserve(n);
    if (st >= 0 && n > 0) st = CgmBinReadBytes(r, h, n, 0, buf.data + buf.length);
    if (st < 0) {
      buf.Release();
      return st;
    }
    buf.length += n;
    // Stops before the pad byte of the last partition; CgmBinFinishElement takes that one.
    if (!h->more) break;
    st = CgmBinNextPartition(r, h);
    if (st < 0) {
      buf.Release();
      return st;
    }
  }
  *buffer = buf.data;
  *length = buf.length;
  return kCgmReadOk;
}

// Skips whatever the decoder left unread, through all further partitions, and leaves the stream at
// the next element header. For data of odd length the order is data, pad, then partition word.
int CgmBinFinishElement(CgmReader* r, CgmElementHeader* h) {
  for (;;) {
    if (h->bytesLeft > 0) {
      int st = CgmStreamRead(r, nullptr, h->bytesLeft);
      if (st < 0) return st;
      h->bytesLeft = 0;
    }
    if (h->pad) {
      int st = CgmStreamRead(r, nullptr, 1);
      if (st < 0) return st;
      h->pad = 0;
    }
    if (!h->more) return kCgmReadOk;
    uint64_t length = 0;
    uint8_t more = 0;
    int st = CgmBinReadHeader(r, 0, nullptr, &length, &more);
    if (st < 0) return st;
    h->bytesLeft = length;
    h->more = more;
    h->pad = static_cast<uint8_t>(length & 1);
  }
}

// ---- Writing ---------------------------------------------------------------------
//
// A non-final partition stays in the current output block until it is ended,
// so that its length word can still be changed: a value that does not fit the
// rest of the partition ends it early at the last value boundary that leaves
// the partition even, and the values after that boundary move into the next
// partition.

namespace {

// Room kept free behind an open partition: a moved partition word and the
// 16 bytes below which the main block is flushed before a write.
constexpr uint64_t kPartitionSlack = 32;

// Successful results pass through CgmWriterFail as well, so callers only test for a negative
// value.
int Put(CgmWriter* w, const uint8_t* p, uint64_t n) { return CgmWriterFail(w, CgmOutputWrite(w->output, p, n)); }

int PutWord(CgmWriter* w, uint32_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return Put(w, b, 2);
}

// Blocks are allocated on first use, so one that is never written to costs no memory.
int EnsureBlock(CgmWriter* w, CgmOutputBlock* b) {
  if (b->base != nullptr) return kCgmWriteOk;
  b->base = static_cast<uint8_t*>(w->allocator->Alloc(kCgmOutputBlockSize));
  if (b->base == nullptr) return CgmWriterFail(w, kCgmWriteNoMemory);
  b->capacity = kCgmOutputBlockSize;
  b->used = 0;
  return kCgmWriteOk;
}

// Makes the current block able to take need bytes from offset keepFrom on
// without a flush: when they would not fit, the bytes before keepFrom go to
// the sink and the rest moves to the start (*moved tells by how much). The
// side block is never flushed; its writes fail when it is full.
int ReserveFrom(CgmWriter* w, uint64_t keepFrom, uint64_t need, uint64_t* moved) {
  CgmOutputBuffer* out = w->output;
  *moved = 0;
  // For the side block this reports success without checking for room.
  if (out->current != &out->main) return kCgmWriteOk;
  CgmOutputBlock* b = &out->main;
  int st = EnsureBlock(w, b);
  if (st < 0) return st;
  // With keepFrom 0 there is nothing in front to flush, so the block cannot gain any room.
  if (keepFrom + need <= b->capacity || keepFrom == 0) return kCgmWriteOk;
  uint64_t rest = b->used - keepFrom;
  // Cutting used to keepFrom makes the flush send only the bytes before it. With keepFrom 1000 and
  // used 1010, 1000 bytes go out, 10 move to the start and *moved is 1000; offsets saved by the
  // caller must be lowered by that amount.
  b->used = keepFrom;
  st = CgmWriterFail(w, CgmOutputFlush(out));
  if (rest > 0) std::memmove(b->base, b->base + keepFrom, rest);
  b->used = rest;
  *moved = keepFrom;
  return st;
}

// The offset counts from the start of the current block, so the word must not have been flushed
// yet.
void PatchWord(CgmWriter* w, uint64_t offset, uint32_t v) {
  uint8_t* p = w->output->current->base + offset;
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Opens the next partition. With tail > 0 its word has already been placed at
// state->partitionWordOffset and tail bytes of values follow it.
int StartPartition(CgmWriter* w, CgmElementWriteState* s, uint64_t tail) {
  // The tail is already in written but belongs to the new partition, so it is taken out again.
  // With 100000 declared, 32000 written and a tail of 3, 68003 bytes remain.
  uint64_t remaining = s->declaredLength - (s->written - tail);
  // A rest that fits one partition word makes this the final partition, which then takes all of
  // it.
  uint8_t more = remaining > kCgmMaxPartition;
  uint64_t length = more ? kCgmPartitionSize : remaining;
  uint32_t word = (more ? 0x8000u : 0u) | static_cast<uint32_t>(length);
  if (tail == 0) {
    CgmOutputBlock* b = w->output->current;
    int st = EnsureBlock(w, b);
    if (st < 0) return st;
    // Only a non-final partition has to stay in the block for patching; the final one may be
    // flushed while it is being written.
    if (more) {
      uint64_t moved = 0;
      st = ReserveFrom(w, b->used, 2 + length + kPartitionSlack, &moved);
      if (st < 0) return st;
    }
    // Read after ReserveFrom, which may have moved the end of the used bytes.
    s->partitionWordOffset = b->used;
    st = PutWord(w, word);
    if (st < 0) return st;
  } else {
    uint64_t moved = 0;
    int st = ReserveFrom(w, s->partitionWordOffset, 2 + length + kPartitionSlack, &moved);
    if (st < 0) return st;
    // The word and its tail have moved to the front of the block, so the saved offset follows
    // before the word is patched.
    s->partitionWordOffset -= moved;
    PatchWord(w, s->partitionWordOffset, word);
  }
  s->partitionLength = length;
  // The tail already fills the beginning of this partition.
  s->bytesLeft = length - tail;
  s->more = more;
  s->pad = static_cast<uint8_t>(length & 1);
  s->partitionPatchable = more;
  s->evenBoundary = (tail % 2 == 0) ? tail : 0;
  return kCgmWriteOk;
}

// Ends the current (non-final) partition at the last even value boundary and
// opens the next one.
int EndPartition(CgmWriter* w, CgmElementWriteState* s) {
  uint64_t count = s->partitionLength - s->bytesLeft;
  // An even partition can end right here: its word gets the real count and no bytes move.
  if (count % 2 == 0) {
    if (s->partitionPatchable) PatchWord(w, s->partitionWordOffset, 0x8000u | static_cast<uint32_t>(count));
    s->bytesLeft = 0;
    return StartPartition(w, s, 0);
  }
  uint64_t boundary = s->evenBoundary;
  // Example with 3-byte values: at count 9 the last even boundary is 6, so the partition is cut to
  // 6 bytes and a tail of 3 goes into the next one.
  uint64_t tail = count - boundary;
  CgmOutputBlock* b = w->output->current;
  if (!s->partitionPatchable || b->capacity - b->used < 2) return CgmWriterFail(w, kCgmWriteTooMuchData);
  PatchWord(w, s->partitionWordOffset, 0x8000u | static_cast<uint32_t>(boundary));
  uint64_t insertAt = s->partitionWordOffset + 2 + boundary;
  // Shifts the tail up by two bytes to open the gap for the new partition word, which
  // StartPartition fills in. The regions may overlap, hence memmove.
  std::memmove(b->base + insertAt + 2, b->base + insertAt, tail);
  b->used += 2;
  s->partitionWordOffset = insertAt;
  s->bytesLeft = 0;
  return StartPartition(w, s, tail);
}

// Keeps the totals and the last place where a partition may end evenly. For splittable bytes an
// odd count allows a cut one byte back; for a whole value the older boundary stays, as the cut
// would fall inside it.
void Count(CgmElementWriteState* s, uint64_t n, bool splittable) {
  s->written += n;
  // Diverted output is not divided into partitions, so only the total counts.
  if (s->diverted) return;
  s->bytesLeft -= n;
  uint64_t count = s->partitionLength - s->bytesLeft;
  if (count % 2 == 0)
    s->evenBoundary = count;
  else if (splittable)
    s->evenBoundary = count - 1;
}

// Writes a value that must not span two partitions.
int PutValue(CgmWriter* w, CgmElementWriteState* s, const uint8_t* p, uint64_t n) {
  // Room must be settled before Put, since this call may end the partition and write a new
  // partition word.
  int st = CgmWriteNextPartition(w, s, n);
  if (st < 0) return st;
  st = Put(w, p, n);
  if (st < 0) return st;
  Count(s, n, false);
  return kCgmWriteOk;
}

}  // namespace

int CgmBuildBinaryHeader(CgmWriter* w, CgmElementWriteState* s) {
  // For an element already begun no class and id are written again; a partition for the bytes
  // still missing from declaredLength is opened instead.
  if (s->begun) {
    s->more = s->pad = 0;
    return StartPartition(w, s, 0);
  }
  if (s->elementCode < 0 || s->elementCode >= kCgmElementCount) return CgmWriterFail(w, kCgmWriteOutOfRange);
  const CgmElementDesc& d = CgmElementTable[s->elementCode];
  uint32_t head = (static_cast<uint32_t>(d.elementClass) << 12) | (static_cast<uint32_t>(d.elementId) << 5);
  s->begun = 1;
  s->written = 0;
  // Up to 30 bytes the length fits the header word itself, and the whole element is one partition
  // whose word is never patched.
  if (s->declaredLength < 31) {
    int st = PutWord(w, head | static_cast<uint32_t>(s->declaredLength));
    if (st < 0) return st;
    s->partitionLength = s->bytesLeft = s->declaredLength;
    s->more = 0;
    s->pad = static_cast<uint8_t>(s->declaredLength & 1);
    s->partitionPatchable = 0;
    s->evenBoundary = 0;
    return kCgmWriteOk;
  }
  // 31 in the length field tells the reader that a partition word comes next; StartPartition
  // writes it.
  int st = PutWord(w, head | 31u);
  if (st < 0) return st;
  return StartPartition(w, s, 0);
}

// Makes sure that size bytes fit the current partition. A value beyond the declared length fails
// here, because the final partition has no successor.
int CgmWriteNextPartition(CgmWriter* w, CgmElementWriteState* s, uint64_t size) {
  if (s->diverted || s->bytesLeft >= size) return kCgmWriteOk;
  if (!s->more) return CgmWriterFail(w, kCgmWriteTooMuchData);
  int st = EndPartition(w, s);
  if (st < 0) return st;
  // Checked again because the tail may take up part of the new partition, or the final one may be
  // too short.
  if (s->bytesLeft < size) return CgmWriterFail(w, kCgmWriteTooMuchData);
  return kCgmWriteOk;
}

int CgmWriteBinaryInteger(CgmWriter* w, CgmElementWriteState* s, uint32_t kind, int32_t value) {
  int n = CgmIntegerKindSize(w, kind);
  if (n < 0) return n;
  uint8_t b[4];
  // Negative values are written as two's complement cut to n bytes: -2 in two bytes is FF FE.
  PutBE(b, static_cast<uint32_t>(value), static_cast<uint32_t>(n));
  return PutValue(w, s, b, static_cast<uint64_t>(n));
}

int CgmWriteBinaryReal(CgmWriter* w, CgmElementWriteState* s, uint32_t kind, double value) {
  uint32_t precision = kind == kCgmRealReal ? w->realPrecision : kind == kCgmRealVdc ? w->vdcRealPrecision : kind;
  uint32_t n = CgmRealPrecisionBytes(precision);
  if (n == 0) return CgmWriterFail(w, kCgmWriteBadRealPrecision);
  uint8_t b[8];
  // The number is encoded into a local array first, so one out of range leaves the output
  // untouched.
  if (!CgmEncodeReal(precision, value, b)) return CgmWriterFail(w, kCgmWriteOutOfRange);
  return PutValue(w, s, b, n);
}

// Bytes that may be split anywhere: string bodies and cell data.
int CgmWriteRawBytes(CgmWriter* w, CgmElementWriteState* s, const uint8_t* bytes, uint64_t count) {
  // Outside the binary encoding there are no partitions, so the bytes go out uncounted.
  if (!CgmWriterIsBinary(w)) return Put(w, bytes, count);
  while (count > 0) {
    if (!s->diverted && s->bytesLeft == 0) {
      int st = CgmWriteNextPartition(w, s, 1);
      if (st < 0) return st;
    }
    // Takes as much as the current partition holds and goes round again for the rest; diverted
    // output takes everything in one go.
    uint64_t chunk = s->diverted || count < s->bytesLeft ? count : s->bytesLeft;
    int st = Put(w, bytes, chunk);
    if (st < 0) return st;
    Count(s, chunk, true);
    bytes += chunk;
    count -= chunk;
  }
  return kCgmWriteOk;
}

// ---- Binary sizes ----------------------------------------------------------------

int CgmIntegerKindSize(CgmWriter* w, uint32_t kind) {
  uint32_t n = CgmIntKindBytes(kind, w->colourPrecision, w->colourIndexPrecision, w->indexPrecision,
                               w->integerPrecision, w->vdcIntegerPrecision, w->namePrecision);
  if (n == 0) return CgmWriterFail(w, kCgmWriteBadIntPrecision);
  return static_cast<int>(n);
}

int CgmRealKindSize(CgmWriter* w, uint32_t kind) {
  uint32_t precision = kind == kCgmRealReal ? w->realPrecision : kind == kCgmRealVdc ? w->vdcRealPrecision : kind;
  uint32_t n = CgmRealPrecisionBytes(precision);
  if (n == 0) return CgmWriterFail(w, kCgmWriteBadRealPrecision);
  return static_cast<int>(n);
}

int CgmColourValueSize(CgmWriter* w, int direct) {
  if (!direct) return CgmIntegerKindSize(w, kCgmIntColourIndex);
  int n = CgmIntegerKindSize(w, kCgmIntColourComponent);
  // A direct colour has three components of equal size; the error code must not be multiplied.
  return n < 0 ? n : 3 * n;
}

int CgmVdcValueSize(CgmWriter* w) {
  return w->vdcType == 1 ? CgmRealKindSize(w, kCgmRealVdc) : CgmIntegerKindSize(w, kCgmIntVdcInteger);
}

int CgmPointValueSize(CgmWriter* w) {
  int n = CgmVdcValueSize(w);
  return n < 0 ? n : 2 * n;
}

uint64_t CgmStringBinarySize(uint64_t length) {
  if (length < 255) return 1 + length;
  // Rounds up to whole segments of two length bytes each. A string of 255 bytes takes 1 + 255 + 2
  // = 258, one of 32768 takes 1 + 32768 + 4 = 32773. This must agree with CgmWriteBinaryString, or
  // the declared length will not match the bytes written.
  uint64_t segments = (length + kCgmMaxPartition - 1) / kCgmMaxPartition;
  return 1 + length + 2 * segments;
}

// The binary string: a length byte below 255; else 255 and a 15-bit segment
// length, continued by further segments (bit 15 set) beyond 32767 bytes.
int CgmWriteBinaryString(CgmWriter* w, CgmElementWriteState* s, const CgmString& text) {
  uint64_t n = text.length;
  if (n < 255) {
    uint8_t b = static_cast<uint8_t>(n);
    // The length byte goes through PutValue and the body through CgmWriteRawBytes, so only the
    // body may be split between partitions.
    int st = PutValue(w, s, &b, 1);
    if (st < 0) return st;
    return CgmWriteRawBytes(w, s, text.bytes, n);
  }
  const uint8_t* p = text.bytes;
  bool firstSegment = true;
  while (firstSegment || n > 0) {
    uint64_t seg = n > kCgmMaxPartition ? kCgmMaxPartition : n;
    uint32_t word = (n > seg ? 0x8000u : 0u) | static_cast<uint32_t>(seg);
    uint8_t b[3] = {255, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    // The first segment sends 255 and its length word as one value of 3 bytes, so they stay in the
    // same partition; later ones send the word alone. For 40000 bytes the words are 0xFFFF, then
    // 7233 without the flag.
    int st = firstSegment ? PutValue(w, s, b, 3) : PutValue(w, s, b + 1, 2);
    if (st < 0) return st;
    st = CgmWriteRawBytes(w, s, p, seg);
    if (st < 0) return st;
    p += seg;
    n -= seg;
    firstSegment = false;
  }
  return kCgmWriteOk;
}
