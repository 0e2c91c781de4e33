// The reader core: creation, encoding detection, the element loop with its
// dispatch and skipping, the replay of binary metafile defaults, and the
// helpers every decoder shares.
#include <cstring>
#include <new>

#include "codec/binary_encoding.h"
#include "codec/cleartext_encoding.h"
#include "codec/data_manager.h"
#include "codec/decoder_table.h"
#include "codec/mem_manager.h"

namespace {

constexpr uint64_t kDefaultsBufferSize = 2048;

void ResetBuffer(CgmBufferState* s) {
  std::memset(s, 0, sizeof *s);
  s->markTop = -1;
}

// The ISO defaults that every metafile starts from.
void ResetState(CgmReader* r) {
  r->vdcType = 0;
  r->colourMode = 0;
  r->lineWidthMode = r->markerSizeMode = r->edgeWidthMode = 1;
  r->interiorStyleMode = 0;
  r->colourPrecision = r->colourIndexPrecision = kCgmPrec8;
  r->indexPrecision = r->integerPrecision = r->vdcIntegerPrecision = r->namePrecision = kCgmPrec16;
  r->realPrecision = r->vdcRealPrecision = kCgmRealFixed16;
  r->elementsRead = 0;
  r->status = 0;
}

bool IsBlankByte(uint8_t c) {
  return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32 || c == '(' || c == ')';
}

uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

int DetectEncoding(CgmReader* r) {
  if (!CgmStreamOpenMark(r)) return CgmReaderFail(r, kCgmReadNoMemory);
  int st = CgmStreamEnsure(r, 4);
  CgmStreamRestoreMark(r);
  if (st < 0) {
    CgmStreamCloseMark(r);
    return st;
  }
  const CgmBufferState* s = r->stream->active;
  const uint8_t* b = s->base + s->cursor;
  CgmStreamCloseMark(r);
  if (Upper(b[0]) == 'B' && Upper(b[1]) == 'E' && Upper(b[2]) == 'G' && Upper(b[3]) == 'M')
    r->encoding = kCgmEncodingClearText;
  else if (b[0] == '0' && IsBlankByte(b[1]))
    r->encoding = kCgmEncodingCharacter;
  else if (b[0] == 0 && b[1] >= 32 && b[1] <= 63)
    r->encoding = kCgmEncodingBinary;
  else
    r->encoding = kCgmEncodingUnknown;
  r->started = 1;
  if (r->encoding != kCgmEncodingBinary && r->encoding != kCgmEncodingClearText)
    return CgmReaderFail(r, kCgmReadUnsupportedEncoding);
  return kCgmReadOk;
}

// Elements decoded even when skipping unhandled ones: they end the metafile
// or change how later elements are read.
bool AlwaysDecoded(uint64_t code) {
  switch (code) {
    case kCgmEndMf:
    case kCgmMfDesc:
    case kCgmVdcType:
    case kCgmIntegerPrec:
    case kCgmRealPrec:
    case kCgmIndexPrec:
    case kCgmColrPrec:
    case kCgmColrIndexPrec:
    case kCgmBegMfDefaults:
    case kCgmColrMode:
    case kCgmLineWidthMode:
    case kCgmMarkerSizeMode:
    case kCgmEdgeWidthMode:
    case kCgmVdcIntegerPrec:
    case kCgmVdcRealPrec:
    case kCgmNamePrec:
    case kCgmIntStyleMode:
      return true;
    default:
      return false;
  }
}

void CountUp(uint16_t* counter) {
  if (*counter < UINT16_MAX) ++*counter;
}

// Counts an element read while its slot was empty. Its unhandled count never
// exceeds its count (both start at 0 and rise together), so while the count
// has room the unhandled one has too.
void CountUnhandled(CgmReader* r, int32_t code) {
  uint16_t& count = r->countByCode[code];
  if (count < UINT16_MAX) {
    ++count;
    ++r->unhandledByCode[code];
  } else {
    CountUp(&r->unhandledByCode[code]);
  }
}

// Binary input that ends before the next header's first byte ends between
// two elements: -15 here, and 0 while there is more to read. (A clear-text
// file that ends between elements fails its next element name with -5.)
int AtEndOfInput(CgmReader* r) {
  if (!CgmIsBinary(r) || CgmStreamBuffered(r) > 0) return kCgmReadOk;
  return CgmStreamFill(r, 1);
}

// Stores the status of a read that stopped inside an element: an end of the
// input there means the element was cut.
int EndedInside(CgmReader* r, int status) {
  if (status == kCgmReadEndOfFile) r->endedInsideElement = 1;
  return CgmReaderFail(r, status);
}

void BuildSkipCodes(CgmReader* r) {
  for (uint32_t i = 0; i < kCgmBinaryHeaderCodes; ++i) {
    const int16_t code = r->binaryCodes[i];
    const bool skippable = code >= 0 && r->callbacks[code] == nullptr && !AlwaysDecoded(static_cast<uint64_t>(code));
    r->skipCodes[i] = skippable ? code : int16_t{-1};
  }
  r->skipCodesStale = 0;
}

// Passes over a run of binary elements of one partition that have no
// callback and change no state, header by header straight in the buffer: a
// pass that wants a few elements (the font pass) skips the rest of the file
// at this cost. It stops at anything else, which the element loop then reads
// as usual.
void SkipBufferedUnhandled(CgmReader* r) {
  if (r->skipCodesStale) BuildSkipCodes(r);
  CgmBufferState* s = r->input;
  const uint8_t* p = s->base + s->cursor;
  const uint8_t* const end = s->base + s->length;
  uint32_t skipped = 0;
  while (end - p >= 2) {
    const uint32_t word = (uint32_t{p[0]} << 8) | p[1];
    const int32_t code = r->skipCodes[word >> 5];
    if (code < 0) break;
    uint64_t length = word & 0x1F;
    uint64_t size = (length + 3) & ~uint64_t{1};  // the header word, the parameters, a pad byte when odd
    if (length == 31) {
      if (end - p < 4 || (p[2] & 0x80) != 0) break;  // further partitions follow: the general path
      length = (uint32_t{p[2] & 0x7Fu} << 8) | p[3];
      size = 2 + ((length + 3) & ~uint64_t{1});
    }
    if (static_cast<uint64_t>(end - p) < size) break;
    p += size;
    ++skipped;
    CountUnhandled(r, code);
  }
  s->cursor = static_cast<uint64_t>(p - s->base);
  r->elementsRead += skipped;
}

void NeverPastEndMetafile(CgmElementHeader* h) {
  if (h->elementCode == kCgmEndMf) h->bytesLeft = h->more = h->pad = 0;
}

// The next element header in the reader's encoding, the general way.
int ReadAnyHeader(CgmReader* r, CgmElementHeader* h) {
  if (CgmIsBinary(r)) {
    int32_t code = -1;
    uint64_t length = 0;
    uint8_t more = 0;
    int st = CgmBinReadHeader(r, 1, &code, &length, &more);
    if (st < 0) return st;
    h->elementCode = static_cast<uint64_t>(code);
    h->bytesLeft = length;
    h->more = more;
    h->pad = static_cast<uint8_t>(length & 1);
    NeverPastEndMetafile(h);
    return kCgmReadOk;
  }
  uint8_t fail = 0;
  int32_t code = -1;
  int st = CgmTxtReadElementName(r, &fail, &code);
  if (st < 0) return st;
  h->elementCode = static_cast<uint64_t>(code);
  h->bytesLeft = 0;
  h->more = h->pad = 0;
  return kCgmReadOk;
}

// Reads the next element header: a binary one that lies in the buffer
// without a call.
int ReadHeader(CgmReader* r, CgmElementHeader* h) {
  if (!CgmIsBinary(r) || !CgmBinTryBufferedHeader(r, h)) return ReadAnyHeader(r, h);
  NeverPastEndMetafile(h);
  return kCgmReadOk;
}

// The header of the element the loop reads next, counted, when it is not a
// binary one that lies in the buffer (which needs no check for the end of
// the input).
int ReadNextHeader(CgmReader* r, CgmElementHeader* h) {
  int st = AtEndOfInput(r);
  if (st < 0) return CgmReaderFail(r, st);
  ++r->elementsRead;
  st = ReadAnyHeader(r, h);
  if (st < 0) return EndedInside(r, st);
  return kCgmReadOk;
}

int Dispatch(CgmReader* r, CgmElementHeader* h) {
  CgmElementDecoder decoder = r->decoders[h->elementCode];
  if (decoder == nullptr) return CgmReaderSkipElement(r, h);
  if (r->imagePending && h->elementCode != kCgmGdp) CgmReaderDeliverPendingImage(r, h);
  return decoder(r, h);
}

// The element loop, until END METAFILE or a failure. kSkip: elements whose
// slot is empty are skipped unless they change the reader's state (the drawing
// pass, which skips nothing, has no check of it per element).
template <bool kSkip>
int ReadElements(CgmReader* r, uint64_t userData) {
  const bool binary = CgmIsBinary(r);
  CgmElementHeader h;
  for (;;) {
    if (kSkip && binary) SkipBufferedUnhandled(r);
    h.userData = userData;
    if (binary && CgmBinTryBufferedHeader(r, &h)) {
      ++r->elementsRead;
      NeverPastEndMetafile(&h);
    } else {
      const int st = ReadNextHeader(r, &h);
      if (st < 0) return st;
    }
    r->status = 0;
    const uint64_t code = h.elementCode;
    const bool empty = r->callbacks[code] == nullptr;
    if (empty)
      CountUnhandled(r, static_cast<int32_t>(code));
    else
      CountUp(&r->countByCode[code]);
    const int st = kSkip && empty && !AlwaysDecoded(code) ? CgmReaderSkipElement(r, &h) : Dispatch(r, &h);
    if (st < 0) return EndedInside(r, st);
    if (code == kCgmEndMf) {
      r->status = st;
      return st;
    }
  }
}

// Plays the elements held by a binary METAFILE DEFAULTS REPLACEMENT as if
// they stood in the file. Failures end the replay and are not passed on.
void ReplayDefaults(CgmReader* r, const uint8_t* data, uint64_t size, uint64_t userData) {
  CgmMemoryScope scope;
  CgmStreamBeginMemory(r, data, size, &scope);
  ++r->replayDepth;
  while (CgmStreamBuffered(r) > 0) {
    CgmElementHeader h{};
    h.userData = userData;
    if (ReadHeader(r, &h) < 0) break;
    int st = (h.elementCode == kCgmBegMfDefaults) ? CgmReaderSkipElement(r, &h) : Dispatch(r, &h);
    if (st < 0) break;
  }
  --r->replayDepth;
  CgmStreamEndMemory(r, &scope);
  r->status = 0;
}

}  // namespace

// ---- Lifecycle ---------------------------------------------------------------

int CgmReaderCreate(CgmReaderHandle* handle, DataManager* source) {
  if (handle == nullptr) return kCgmReadNoMemory;
  *handle = nullptr;
  CgmReader* r = new (std::nothrow) CgmReader{};
  if (r == nullptr) return kCgmReadNoMemory;
  r->source = source;
  r->allocator = new (std::nothrow) MemManager;
  r->ownsAllocator = 1;
  if (r->allocator == nullptr) {
    delete r;
    return kCgmReadNoMemory;
  }
  void* mem = r->allocator->AllocZeroed(sizeof(CgmInputStream));
  r->scratch = static_cast<uint8_t*>(r->allocator->Alloc(kCgmScratchSize));
  if (mem == nullptr || r->scratch == nullptr) {
    r->allocator->Free(&mem);
    CgmReaderDestroy(&r);
    return kCgmReadNoMemory;
  }
  r->stream = static_cast<CgmInputStream*>(mem);
  r->stream->source = source;
  r->stream->allocator = r->allocator;
  ResetBuffer(&r->stream->file);
  ResetBuffer(&r->stream->memory);
  r->stream->active = r->input = &r->stream->file;
  CgmFillDecoderTable(r->decoders);
  r->binaryCodes = CgmBinaryCodeTable();
  r->skipCodesStale = 1;
  *handle = r;
  return kCgmReadOk;
}

void CgmReaderDestroy(CgmReaderHandle* handle) {
  if (handle == nullptr || *handle == nullptr) return;
  CgmReader* r = *handle;
  MemManager* mm = r->allocator;
  if (mm != nullptr) {
    if (r->stream != nullptr) {
      CgmFree(mm, r->stream->file.base);
      CgmFree(mm, r->stream);
    }
    CgmFree(mm, r->scratch);
    CgmFree(mm, r->points.points);
    if (r->ownsAllocator) delete mm;
  }
  delete r;
  *handle = nullptr;
}

int CgmReaderSetCallback(CgmReaderHandle r, int32_t slot, CgmElementCallback cb) {
  if (r == nullptr) return kCgmReadUnknownElement;
  if (slot < 0 || slot >= kCgmCallbackSlots) return kCgmReadUnknownElement;
  r->callbacks[slot] = cb;
  r->skipCodesStale = 1;
  r->status = 0;
  return kCgmReadOk;
}

// The hook slots hold their typed pointers in the common table; the calls cast
// them back to their own types.
int CgmReaderSetGdpRowHook(CgmReaderHandle r, CgmGdpRowHook hook) {
  return CgmReaderSetCallback(r, kCgmGdpRowHookSlot, reinterpret_cast<CgmElementCallback>(hook));
}

int CgmReaderSetGdpImageHook(CgmReaderHandle r, CgmGdpImageHook hook) {
  return CgmReaderSetCallback(r, kCgmGdpImageHookSlot, reinterpret_cast<CgmElementCallback>(hook));
}

// ---- Reading -----------------------------------------------------------------

int CgmReaderRead(CgmReader* r, int skipUnhandled, uint64_t userData) {
  if (r == nullptr) return kCgmReadNoMemory;
  if (!r->started) {
    int st = DetectEncoding(r);
    if (st < 0) return st;
    ResetState(r);
  }
  if (r->encoding != kCgmEncodingBinary && r->encoding != kCgmEncodingClearText)
    return CgmReaderFail(r, kCgmReadUnsupportedEncoding);
  r->endedInsideElement = 0;
  return skipUnhandled ? ReadElements<true>(r, userData) : ReadElements<false>(r, userData);
}

int CgmReaderSkipElement(CgmReader* r, CgmElementHeader* h) {
  int st = !CgmIsBinary(r)                ? CgmTxtSkipElement(r)
           : CgmBinTryFinishBuffered(r, h) ? kCgmReadOk
                                           : CgmBinFinishElement(r, h);
  if (st < 0) return CgmReaderFail(r, st);
  r->status = 0;
  return kCgmReadOk;
}

// ---- BEGIN METAFILE DEFAULTS ---------------------------------------------------

int CgmDecodeBegMfDefaults(CgmReader* r, CgmElementHeader* h) {
  if (!CgmIsBinary(r)) {
    uint8_t fail = 0;
    if (!CgmTxtEndElement(r, &fail)) return CgmTxtFailStatus(r, fail, kCgmReadSyntax);
    return CgmDeliver(r, h);
  }
  uint8_t local[kDefaultsBufferSize];
  uint8_t* data = local;
  uint64_t size = 0;
  int st = CgmBinReadRemaining(r, h, sizeof local, &data, &size);
  if (st < 0) {
    CgmReaderReleaseBlock(r, data, local);
    return st;
  }
  st = CgmMapCallbackResult(r, CgmCallCallback(r, h));
  if (st == kCgmReadAborted) {
    CgmReaderReleaseBlock(r, data, local);
    return st;
  }
  int fin = CgmBinFinishElement(r, h);
  if (st == kCgmReadStopped || fin < 0) {
    CgmReaderReleaseBlock(r, data, local);
    return CgmReaderFail(r, st == kCgmReadStopped ? st : fin);
  }
  if (size > 0) ReplayDefaults(r, data, size, h->userData);
  CgmReaderReleaseBlock(r, data, local);
  r->status = 0;
  CgmElementHeader end = *h;
  end.elementCode = kCgmEndMfDefaults;
  end.bytesLeft = 0;
  end.more = end.pad = 0;
  st = CgmMapCallbackResult(r, CgmCallCallback(r, &end));
  return CgmReaderFail(r, st);
}

// ---- Helpers for decoders ----------------------------------------------------

int CgmReaderFail(CgmReader* r, int status) {
  if (status < 0) r->status = status;
  return status;
}

int CgmDecoderEndSlow(CgmReader* r, CgmElementHeader* h, int status) {
  if (CgmIsBinary(r)) {
    int fin = CgmBinFinishElement(r, h);
    if (fin < 0 && status != kCgmReadStopped) status = fin;
  }
  r->status = status;
  return status;
}

void CgmReaderReleaseBlock(CgmReader* r, const void* block, const void* callerBuffer) {
  if (block == nullptr || block == callerBuffer) return;
  void* p = const_cast<void*>(block);
  r->allocator->Free(&p);
}

int CgmPointBufferReserve(CgmReader* r, uint64_t n) {
  CgmPointBuffer& b = r->points;
  const uint64_t need = uint64_t{b.count} + n;
  if (r->pointLimit != 0 && need > r->pointLimit) return CgmReaderFail(r, kCgmReadNoMemory);
  if (need <= b.capacity) return kCgmReadOk;
  if (b.capacity >= UINT32_MAX / 2 || need > UINT32_MAX / 2) return CgmReaderFail(r, kCgmReadNoMemory);
  uint64_t cap = b.capacity ? uint64_t{b.capacity} * 2 : 256;
  if (cap < need) cap = need;
  // No doubling past the limit: the last growth would take up to twice the
  // memory the host allowed.
  if (r->pointLimit != 0 && cap > r->pointLimit) cap = r->pointLimit;
  void* grown = b.points ? r->allocator->Realloc(b.points, cap * sizeof(CgmPoint))
                         : r->allocator->Alloc(cap * sizeof(CgmPoint));
  if (grown == nullptr) return CgmReaderFail(r, kCgmReadNoMemory);
  b.points = static_cast<CgmPoint*>(grown);
  b.capacity = static_cast<uint32_t>(cap);
  return kCgmReadOk;
}

int CgmPointBufferAppend(CgmReader* r, const CgmPoint& p) {
  CgmPointBuffer& b = r->points;
  if (b.count == b.capacity || !CgmReaderMayAddPoint(r, b.count)) {
    int st = CgmPointBufferReserve(r, 1);
    if (st < 0) return st;
  }
  b.points[b.count++] = p;
  return kCgmReadOk;
}

void CgmReaderApplySdrFormRule(CgmReader* r, const CgmString* description) {
  if (r->sdrForm != kSdrFormUnknown) return;
  if (description == nullptr || description->length == 0) {
    r->sdrForm = kSdrFormWrapped;
    return;
  }
  uint64_t n = description->length;
  uint8_t* copy = static_cast<uint8_t*>(r->allocator->Alloc(n));
  if (copy == nullptr) return;  // the form stays unknown
  for (uint64_t i = 0; i < n; ++i) copy[i] = Upper(description->bytes[i]);
  static const char* const kProducers[] = {"METALINK", "ACTIVECGM", "INTERCAP", "GEOMEDIA"};
  bool found = false;
  for (const char* word : kProducers) {
    uint64_t len = std::strlen(word);
    for (uint64_t i = 0; !found && i + len <= n; ++i)
      if (std::memcmp(copy + i, word, len) == 0) found = true;
  }
  r->allocator->Free(reinterpret_cast<void**>(&copy));
  r->sdrForm = found ? kSdrFormDecide : kSdrFormWrapped;
}

void CgmReaderDeliverPendingImage(CgmReader* r, const CgmElementHeader* h) {
  CgmElementCallback slot = r->callbacks[kCgmGdpImageHookSlot];
  if (slot == nullptr || !r->imagePending) return;
  r->imagePending = 0;
  CgmCallbackInfo info{static_cast<int32_t>(h->elementCode), h->userData};
  CgmGdpImageBlock copy = r->imageBlock;
  reinterpret_cast<CgmGdpImageHook>(slot)(&info, &copy);
}
