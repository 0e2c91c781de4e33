// The writer core: context, buffered output with its side block, and the
// beginning and end of elements and the value writers in both encodings.
#include <cstring>
#include <new>

#include "codec/binary_encoding.h"
#include "codec/cleartext_encoding.h"
#include "codec/data_manager.h"
#include "codec/mem_manager.h"

namespace {

// BegPicBody and BegApsBody are both here and in RaisesDepthAfter: the depth drops for the
// element's own line and rises again for what follows. From depth 0, BegMf is written at 0, BegPic
// and BegPicBody at 1, the elements of the body at 2, EndPic at 1 and EndMf at 0.
bool LowersDepthBefore(int32_t code) {
  return code == kCgmEndMf || code == kCgmBegPicBody || code == kCgmEndPic || code == kCgmEndMfDefaults ||
         code == kCgmBegApsBody || code == kCgmEndAps;
}

bool RaisesDepthAfter(int32_t code) {
  return code == kCgmBegMf || code == kCgmBegPic || code == kCgmBegPicBody || code == kCgmBegMfDefaults ||
         code == kCgmBegAps || code == kCgmBegApsBody;
}

// Elements that the binary encoding does not have: group names, the
// clear-text incremental forms and END METAFILE DEFAULTS.
bool ClearTextOnly(int32_t code) {
  const CgmElementDesc& d = CgmElementTable[code];
  return d.elementClass < 0 || (d.elementClass == 4 && d.elementId == 0) || code == kCgmEndMfDefaults;
}

int Indent(CgmWriter* w, CgmElementWriteState* s) {
  static const uint8_t kBlanks[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // Two blanks for each level, sent in pieces of at most 32: depth 20 needs 40 blanks and goes out
  // as 32 and then 8.
  uint64_t n = 2 * static_cast<uint64_t>(w->depth > 0 ? w->depth : 0);
  s->lineLength = n;
  while (n > 0) {
    uint64_t chunk = n < sizeof kBlanks ? n : sizeof kBlanks;
    int st = CgmWriterFail(w, CgmOutputWrite(w->output, kBlanks, chunk));
    if (st < 0) return st;
    n -= chunk;
  }
  return kCgmWriteOk;
}

}  // namespace

// ---- Write state -----------------------------------------------------------------

void CgmInitWriteState(CgmElementWriteState* s, int32_t code, uint64_t declaredLength) {
  std::memset(s, 0, sizeof *s);
  s->elementCode = code;
  s->declaredLength = declaredLength;
}

void CgmInitDivertedWriteState(CgmElementWriteState* s, int32_t code) {
  CgmInitWriteState(s, code, 0);
  s->diverted = 1;
  s->begun = 1;
}

// ---- Output buffer ---------------------------------------------------------------

int CgmOutputWrite(CgmOutputBuffer* out, const uint8_t* bytes, uint64_t count) {
  if (count == 0) return kCgmWriteOk;
  CgmOutputBlock* b = out->current;
  // A block gets its memory at the first write to it, so the side block costs nothing until
  // something is diverted.
  if (b->base == nullptr) {
    b->base = static_cast<uint8_t*>(out->allocator->Alloc(kCgmOutputBlockSize));
    if (b->base == nullptr) return kCgmWriteNoMemory;
    b->capacity = kCgmOutputBlockSize;
    b->used = 0;
  }
  // The side block is handed back whole by CgmOutputEndDiversion and so cannot be flushed partway.
  // A write that does not fit is refused before any byte is copied. Comparing count with the free
  // space avoids adding it to used, which could overflow.
  if (b == &out->side) {
    if (b->capacity - b->used < count) return kCgmWriteSideBlockFull;
    std::memcpy(b->base + b->used, bytes, count);
    b->used += count;
    return kCgmWriteOk;
  }
  // Flushing when fewer than 16 bytes are free keeps a write of up to 16 bytes in one block. With
  // 10 bytes free, even a 4-byte write flushes first.
  if (b->capacity - b->used < 16) {
    int st = CgmOutputFlush(out);
    if (st < 0) return st;
  }
  while (count > 0) {
    uint64_t room = b->capacity - b->used;
    uint64_t chunk = count < room ? count : room;
    std::memcpy(b->base + b->used, bytes, chunk);
    b->used += chunk;
    bytes += chunk;
    count -= chunk;
    if (b->used == b->capacity) {
      int st = CgmOutputFlush(out);
      if (st < 0) return st;
    }
  }
  return kCgmWriteOk;
}

int CgmOutputFlush(CgmOutputBuffer* out) {
  CgmOutputBlock* b = &out->main;
  if (b->base == nullptr || b->used == 0) return kCgmWriteOk;
  // Only the main block is sent, even during a diversion. A missing sink counts as a failed write.
  // The block is emptied in either case, so bytes that the sink refused are not sent again.
  uint32_t result = out->sink ? out->sink->Write(b->base, b->used) : 1;
  b->used = 0;
  return result == 0 ? kCgmWriteOk : kCgmWriteSinkFailed;
}

int CgmOutputDivert(CgmWriter* w) {
  if (CgmOutputIsDiverted(w)) return CgmWriterFail(w, kCgmWriteSideBlockFull);
  w->output->current = &w->output->side;
  return kCgmWriteOk;
}

int CgmOutputEndDiversion(CgmWriter* w, const uint8_t** bytes, uint64_t* size) {
  CgmOutputBuffer* out = w->output;
  *bytes = out->side.base;
  *size = out->side.used;
  // Only the count is reset. The returned pointer still refers to the side block, so its bytes can
  // be copied to the main block now but must be used before the next diversion writes over them.
  out->side.used = 0;
  out->current = &out->main;
  return kCgmWriteOk;
}

// ---- Writer context --------------------------------------------------------------

int CgmWriterInit(CgmWriter* w, DataManagerF* sink, int binary) {
  // Zeroing overwrites the pointers without freeing them, so w must not hold buffers from an
  // earlier call. It also leaves vdcType at 0, for which CgmWriteVdc writes integers.
  std::memset(w, 0, sizeof *w);
  w->encoding = binary ? kCgmEncodingBinary : kCgmEncodingClearText;
  w->lineWidthMode = w->markerSizeMode = w->edgeWidthMode = w->interiorStyleMode = 1;
  w->colourPrecision = w->colourIndexPrecision = kCgmPrec8;
  w->indexPrecision = w->integerPrecision = w->vdcIntegerPrecision = w->namePrecision = kCgmPrec16;
  w->realPrecision = w->vdcRealPrecision = kCgmRealFixed16;
  w->realDigits = w->vdcDigits = 4;
  w->sink = sink;
  w->allocator = new (std::nothrow) MemManager;
  if (w->allocator == nullptr) return kCgmWriteNoMemory;
  w->ownsAllocator = 1;
  // Zeroed memory gives both blocks a null base, which CgmOutputWrite takes as the sign to
  // allocate.
  void* mem = w->allocator->AllocZeroed(sizeof(CgmOutputBuffer));
  if (mem == nullptr) {
    delete w->allocator;
    w->allocator = nullptr;
    return kCgmWriteNoMemory;
  }
  w->output = static_cast<CgmOutputBuffer*>(mem);
  w->output->sink = sink;
  w->output->allocator = w->allocator;
  w->output->current = &w->output->main;
  return kCgmWriteOk;
}

int CgmWriterCreate(CgmWriterHandle* handle, DataManagerF* sink, int binary) {
  if (handle == nullptr) return kCgmWriteNoMemory;
  *handle = nullptr;
  CgmWriter* w = new (std::nothrow) CgmWriter;
  if (w == nullptr) return kCgmWriteNoMemory;
  int st = CgmWriterInit(w, sink, binary);
  if (st < 0) {
    delete w;
    return st;
  }
  *handle = w;
  return kCgmWriteOk;
}

int CgmWriterFlush(CgmWriter* w) { return CgmWriterFail(w, CgmOutputFlush(w->output)); }

int CgmWriterRelease(CgmWriter* w) {
  if (w == nullptr || w->output == nullptr) return kCgmWriteOk;
  w->output->current = &w->output->main;
  int st = CgmWriterFlush(w);
  // A block lost to an earlier failed flush leaves the output incomplete too.
  if (st == kCgmWriteOk && w->status == kCgmWriteSinkFailed) st = kCgmWriteSinkFailed;
  // The allocator must outlive the three frees below, and it is deleted only when ownsAllocator is
  // set.
  MemManager* mm = w->allocator;
  CgmFree(mm, w->output->main.base);
  CgmFree(mm, w->output->side.base);
  CgmFree(mm, w->output);
  if (w->ownsAllocator) delete mm;
  w->allocator = nullptr;
  w->ownsAllocator = 0;
  return st;
}

int CgmWriterDestroy(CgmWriterHandle* handle) {
  if (handle == nullptr || *handle == nullptr) return kCgmWriteOk;
  int st = CgmWriterRelease(*handle);
  delete *handle;
  *handle = nullptr;
  return st;
}

int CgmWriterFail(CgmWriter* w, int status) {
  // Success does not clear a stored failure, while a later failure replaces it. Returning the
  // status lets calls be wrapped in place.
  if (status < 0) w->status = status;
  return status;
}

void CgmWriterCountElement(CgmWriter* w, int32_t code) {
  ++w->elementsWritten;
  // The count for one code stops at 65535 and does not wrap to 0; elementsWritten also counts
  // codes outside the array.
  if (code >= 0 && code < kCgmCallbackSlots && w->countByCode[code] < UINT16_MAX) ++w->countByCode[code];
}

// ---- Elements ----------------------------------------------------------------------

int CgmWriteBeginElement(CgmWriter* w, CgmElementWriteState* s) {
  int32_t code = s->elementCode;
  if (code < 0 || code >= kCgmElementCount) return CgmWriterFail(w, kCgmWriteOutOfRange);
  if (CgmWriterIsBinary(w)) {
    if (ClearTextOnly(code)) return CgmWriterFail(w, kCgmWriteNotInEncoding);
    return CgmBuildBinaryHeader(w, s);
  }
  // This must come before Indent, so that a closing element lines up with its opener. The depth
  // does not go below 0.
  if (LowersDepthBefore(code) && w->depth > 0) --w->depth;
  int st = Indent(w, s);
  if (st < 0) return st;
  const CgmElementDesc& d = CgmElementTable[code];
  st = CgmWriterFail(w, CgmOutputWrite(w->output, reinterpret_cast<const uint8_t*>(d.name), d.nameLength));
  if (st < 0) return st;
  s->lineLength += d.nameLength;
  s->begun = 1;
  return kCgmWriteOk;
}

int CgmWriteEndElement(CgmWriter* w, CgmElementWriteState* s) {
  if (CgmWriterIsBinary(w)) {
    // The length was declared up front, so too few bytes are refused as well as too many, with the
    // same status.
    if (s->bytesLeft != 0 || s->more || s->written != s->declaredLength)
      return CgmWriterFail(w, kCgmWriteTooMuchData);
    // The pad byte brings an odd number of bytes up to an even one, as the binary encoding
    // requires. It is not part of the declared length and so comes after the check.
    if (s->pad) {
      uint8_t zero = 0;
      int st = CgmWriterFail(w, CgmOutputWrite(w->output, &zero, 1));
      if (st < 0) return st;
      s->pad = 0;
    }
    return kCgmWriteOk;
  }
  static const uint8_t kEnd[2] = {';', '\n'};
  int st = CgmWriterFail(w, CgmOutputWrite(w->output, kEnd, 2));
  if (st < 0) return st;
  s->lineLength = 0;
  if (RaisesDepthAfter(s->elementCode)) ++w->depth;
  return kCgmWriteOk;
}

// ---- Value writers -------------------------------------------------------------

int CgmWriteInteger(CgmWriter* w, CgmElementWriteState* s, uint32_t kind, int32_t value) {
  if (CgmWriterIsBinary(w)) return CgmWriteBinaryInteger(w, s, kind, value);
  return CgmWriteIntegerText(w, s, value);
}

int CgmWriteReal(CgmWriter* w, CgmElementWriteState* s, uint32_t kind, double value) {
  if (CgmWriterIsBinary(w)) return CgmWriteBinaryReal(w, s, kind, value);
  return CgmWriteRealText(w, s, kind, value);
}

int CgmWriteVdc(CgmWriter* w, CgmElementWriteState* s, const CgmVdc& v) {
  // The writer's vdcType decides the form, not the value's own tag: an integer 5 is passed on as
  // the real 5.0 when vdcType is 1.
  if (w->vdcType == 1) {
    double d = v.tag == kCgmVdcReal ? v.r : static_cast<double>(v.i);
    return CgmWriteReal(w, s, kCgmRealVdc, d);
  }
  int32_t i = v.i;
  if (v.tag == kCgmVdcReal) {
    // Truncated toward zero; what a 32-bit integer cannot hold is refused.
    if (!(v.r > -2147483649.0 && v.r < 2147483648.0)) return CgmWriterFail(w, kCgmWriteOutOfRange);
    // The open bounds let -2147483648.5 through, which truncates to -2147483648, the lowest 32-bit
    // value. NaN fails both comparisons and is refused.
    i = static_cast<int32_t>(v.r);
  }
  return CgmWriteInteger(w, s, kCgmIntVdcInteger, i);
}

int CgmWritePoint(CgmWriter* w, CgmElementWriteState* s, const CgmPoint& p) {
  int st = CgmWriteVdc(w, s, p.x);
  if (st < 0) return st;
  return CgmWriteVdc(w, s, p.y);
}

int CgmWriteColourValue(CgmWriter* w, CgmElementWriteState* s, const CgmColour& c, int direct) {
  if (!direct) return CgmWriteInteger(w, s, kCgmIntColourIndex, static_cast<int32_t>(c.c[0]));
  for (int i = 0; i < 3; ++i) {
    int st = CgmWriteInteger(w, s, kCgmIntColourComponent, static_cast<int32_t>(c.c[i]));
    if (st < 0) return st;
  }
  return kCgmWriteOk;
}

int CgmWriteEnumKeyword(CgmWriter* w, CgmElementWriteState* s, int32_t value, int32_t keyword) {
  // value and keyword are separate numbers for the same choice: value 2 with keyword 20 gives 2 in
  // binary and STROKE in clear text. The keyword's range is checked only in clear text.
  if (CgmWriterIsBinary(w)) return CgmWriteBinaryInteger(w, s, kCgmIntEnum, value);
  if (keyword < 0 || keyword >= kCgmKeywordCount) return CgmWriterFail(w, kCgmWriteOutOfRange);
  const CgmKeywordDesc& k = CgmKeywordTable[keyword];
  return CgmWriteTextToken(w, s, k.text, k.length, 0);
}

int CgmWriteCellData(CgmWriter* w, CgmElementWriteState* s, const uint8_t* bytes, uint64_t count) {
  if (CgmWriterIsBinary(w)) return CgmWriteRawBytes(w, s, bytes, count);
  static const char kHex[] = "0123456789abcdef";
  // Two bytes make one token of four hex digits, and an odd last byte makes one of two: the bytes
  // 1a 2b 3c become 1a2b and 3c. The inner test of j against count keeps the last pass inside the
  // data.
  for (uint64_t i = 0; i < count; i += 2) {
    char t[4];
    uint64_t n = 0;
    for (uint64_t j = i; j < i + 2 && j < count; ++j) {
      t[n++] = kHex[bytes[j] >> 4];
      t[n++] = kHex[bytes[j] & 15];
    }
    int st = CgmWriteTextToken(w, s, t, n, 0);
    if (st < 0) return st;
  }
  return kCgmWriteOk;
}
