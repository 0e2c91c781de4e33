// The reader: a context over a DataManager that detects the encoding, reads
// element after element, hands each to the decoder of its element code and
// the decoder to the callback the user registered for that code.
//
// Writing a decoder (one CgmElementDecoder per element family):
//   1. read the parameters with the binary primitives (binary_encoding.h) or
//      the clear-text tokenizer (cleartext_encoding.h), by reader->encoding;
//      a failure returns CgmReaderFail(reader, code);
//   2. return CgmDeliver(reader, header, args...): it calls the callback when
//      one is registered, maps its result, finishes a binary element and
//      stores the status. By-value arguments go as int or double, every
//      record as a pointer. (An element met by the thousand may first try to
//      read its parameters in place: CgmBinWholeElement, then
//      CgmDeliverWhole; see binary_encoding.h.)
//   3. release what the decoder took from reader->allocator (strings beyond
//      the scratch buffer, ...) on every path; state changes (precisions,
//      modes) go after CgmDeliver unless it returned kCgmReadAborted.
#pragma once
#include <cstdint>
#include <cstring>

#include "codec/cgm_records.h"
#include "codec/cgm_types.h"
#include "codec/vocabulary.h"

class MemManager;
class DataManager;
struct CgmReader;

// ---- Element header ----------------------------------------------------------

// The state of the element being read, built by the dispatcher for each
// element and handed to its decoder.
struct CgmElementHeader {
  uint64_t elementCode;
  uint64_t bytesLeft;  // binary: left in the current partition; clear text: 0
  uint8_t more;        // binary: further partitions follow
  uint8_t pad;         // binary: the current partition's length is odd
  uint64_t userData;   // the value given to CgmReaderRead
};

// ---- Callbacks and decoders --------------------------------------------------

// Element callback: the info, then the element's records (Parts of the
// decoders say which). Returns 0 go on, 1 or 2 abort (-7), 3 stop (-8);
// anything else is ignored. Records live only during the call.
using CgmElementCallback = CgmCallbackResult (*)(const CgmCallbackInfo* info, ...);

// Slot 190: the bytes of a binary GDP with identifier -5 after its identifier.
using CgmGdpRowHook = CgmCallbackResult (*)(const CgmCallbackInfo* info, const uint8_t* bytes, uint64_t count);
// Slot 191: the pending block of a binary GDP with identifier -4, delivered
// before the next decoded element that is not a GDP (that element's code in info).
using CgmGdpImageHook = CgmCallbackResult (*)(const CgmCallbackInfo* info, const CgmGdpImageBlock* block);

using CgmElementDecoder = int (*)(CgmReader* reader, CgmElementHeader* header);

// ---- Input stream ------------------------------------------------------------

inline constexpr int32_t kCgmMaxMarks = 20;
inline constexpr uint64_t kCgmFirstInputBlock = 36864;
// What a fill asks a file source for at least: one system call per block
// instead of one per missing byte.
inline constexpr uint64_t kCgmReadAhead = 65536;

// A buffer of input. Positions are offsets from base: bytes [cursor, length)
// are buffered and unread.
struct CgmBufferState {
  uint64_t capacity;
  uint8_t* base;
  uint64_t cursor;
  uint64_t length;
  uint64_t marks[kCgmMaxMarks];
  int32_t markTop;  // -1 when no mark is open
};

// The file state buffers what came from the source; the memory state parses a
// block already in memory (a wrapped record, a clear-text element list, the
// replayed binary metafile defaults) and is never refilled.
struct CgmInputStream {
  DataManager* source;
  MemManager* allocator;
  CgmBufferState* active;
  CgmBufferState file;
  CgmBufferState memory;
};

// What CgmStreamBeginMemory saves, so that parses over memory can nest.
struct CgmMemoryScope {
  CgmBufferState savedMemory;
  CgmBufferState* savedActive;
};

// ---- Reader context ----------------------------------------------------------

inline constexpr uint64_t kCgmScratchSize = 65536;
// A binary header's 4-bit class and 7-bit id: the index of CgmBinaryCodeTable().
inline constexpr uint32_t kCgmBinaryHeaderCodes = 2048;

// The point vector shared by the decoders of point lists.
struct CgmPointBuffer {
  CgmPoint* points;
  uint32_t count;
  uint32_t capacity;
};

struct CgmReader {
  int32_t status;  // the last status stored by any reader function
  DataManager* source;  // not owned
  MemManager* allocator;
  uint8_t ownsAllocator;
  CgmInputStream* stream;
  // stream->active, kept beside it: the buffered reads of every element take
  // one load less. Only the stream's memory scopes change it.
  CgmBufferState* input;
  uint8_t started;  // the first read call detected the encoding
  uint32_t encoding;  // CgmEncoding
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
  uint32_t realPrecision;  // CgmRealPrecision codes
  uint32_t vdcRealPrecision;
  uint32_t elementsRead;
  uint16_t countByCode[kCgmCallbackSlots];      // statistics; saturate at 65535
  uint16_t unhandledByCode[kCgmCallbackSlots];  // read while the slot was empty
  CgmElementCallback callbacks[kCgmCallbackSlots];
  uint8_t* scratch;  // kCgmScratchSize bytes shared by decoders
  CgmPointBuffer points;
  uint32_t sdrForm;  // CgmSdrForm
  CgmElementDecoder decoders[kCgmElementCount];
  const int16_t* binaryCodes;  // CgmBinaryCodeTable(), looked up once per element
  // For a read that skips unhandled elements: per class and id of a binary
  // header, the element code when such an element may be passed over unread
  // (no callback, changes no state), else -1. Rebuilt before a skip when the
  // callbacks changed since.
  int16_t skipCodes[kCgmBinaryHeaderCodes];
  uint8_t skipCodesStale;
  uint32_t imagePending;
  CgmGdpImageBlock imageBlock;
  // Nesting of replayed binary metafile defaults: a replay never starts a
  // replay of its own, so hostile nesting cannot exhaust the stack.
  uint32_t replayDepth;
  // The last read ended (-15) inside an element rather than between two:
  // the file was cut, not merely left without its last elements.
  uint8_t endedInsideElement;
  // The most points one element may hold (0: only the 32-bit count bounds
  // them). A host sets it from what it can draw, so that a small compressed
  // file holding a huge point list fails before it takes the memory.
  uint64_t pointLimit;
};

using CgmReaderHandle = CgmReader*;

// ---- Lifecycle and reading ---------------------------------------------------

// Creates a reader over source (not owned) into *handle; 0, or -1 with
// *handle null when an allocation failed.
int CgmReaderCreate(CgmReaderHandle* handle, DataManager* source);
// Frees everything the reader holds; *handle becomes null. Null is fine.
void CgmReaderDestroy(CgmReaderHandle* handle);

// Stores cb into slot 0..189 (or 190 and 191, better through the typed
// setters below) and sets the status to 0; a slot out of range changes
// nothing and gives -5. Callbacks may be set at any time between reads.
int CgmReaderSetCallback(CgmReaderHandle reader, int32_t slot, CgmElementCallback cb);
int CgmReaderSetGdpRowHook(CgmReaderHandle reader, CgmGdpRowHook hook);
int CgmReaderSetGdpImageHook(CgmReaderHandle reader, CgmGdpImageHook hook);

// Reads elements until END METAFILE (0), an error, an abort (-7) or a stop
// (-8). With skipUnhandled, elements whose slot is empty are skipped unless
// they change the reader's state.
int CgmReaderRead(CgmReader* reader, int skipUnhandled, uint64_t userData);

// After a read that ended with -15: whether the input stopped inside an
// element (1) or between two elements (0).
inline int CgmReaderEndedInsideElement(const CgmReader* reader) {
  return reader != nullptr && reader->endedInsideElement;
}

// Skips the element whose header was read (both encodings); the status.
int CgmReaderSkipElement(CgmReader* reader, CgmElementHeader* header);

// ---- Helpers for decoders ----------------------------------------------------

inline bool CgmIsBinary(const CgmReader* r) { return r->encoding == kCgmEncodingBinary; }

// Stores a negative status and returns it (0 passes through unstored).
int CgmReaderFail(CgmReader* reader, int status);

inline bool CgmHasCallback(const CgmReader* r, uint64_t code) {
  return code < static_cast<uint64_t>(kCgmCallbackSlots) && r->callbacks[code] != nullptr;
}

// Calls the callback of the header's element code, if any; 0 when none.
template <typename... Args>
CgmCallbackResult CgmCallCallback(CgmReader* r, const CgmElementHeader* h, Args... args) {
  if (!CgmHasCallback(r, h->elementCode)) return 0;
  CgmCallbackInfo info{static_cast<int32_t>(h->elementCode), h->userData};
  return r->callbacks[h->elementCode](&info, args...);
}

// A callback result as a status: 0 go on; 1 and 2 store and give -7; 3 gives
// -8; any other value gives 0.
inline int CgmMapCallbackResult(CgmReader* reader, CgmCallbackResult result) {
  if (result == 1 || result == 2) return CgmReaderFail(reader, kCgmReadAborted);
  return result == 3 ? kCgmReadStopped : kCgmReadOk;
}

// The rest of a binary element of one partition, with its pad byte, when it
// is all buffered; false, consuming nothing, otherwise.
inline bool CgmBinTryFinishBuffered(CgmReader* r, CgmElementHeader* h) {
  CgmBufferState* s = r->input;
  const uint64_t n = h->bytesLeft + h->pad;
  if (h->more || s->length - s->cursor < n) return false;
  s->cursor += n;
  h->bytesLeft = 0;
  h->pad = 0;
  return true;
}

// The general end of a decoder, for CgmDecoderEnd.
int CgmDecoderEndSlow(CgmReader* reader, CgmElementHeader* header, int status);

// The end of every decoder: in binary the element is finished; a stop (-8)
// stays the status after the finish; the status is stored and returned. The
// common end, a buffered binary element, costs no call. (A clear-text header
// has nothing left and no pad byte: the buffered finish passes it unchanged.)
inline int CgmDecoderEnd(CgmReader* r, CgmElementHeader* h, int status) {
  if (!CgmBinTryFinishBuffered(r, h)) return CgmDecoderEndSlow(r, h, status);
  r->status = status;
  return status;
}

// Callback, result mapping and end of element in one: what most decoders return.
template <typename... Args>
int CgmDeliver(CgmReader* r, CgmElementHeader* h, Args... args) {
  int st = CgmMapCallbackResult(r, CgmCallCallback(r, h, args...));
  if (st == kCgmReadAborted) return st;
  return CgmDecoderEnd(r, h, st);
}

// Frees block through the reader's allocator unless it is callerBuffer (the
// scratch buffer or a decoder's own array) or null.
void CgmReaderReleaseBlock(CgmReader* reader, const void* block, const void* callerBuffer);

// Point vector: empty it at the start of an element, append as points are read.
inline void CgmPointBufferClear(CgmReader* reader) { reader->points.count = 0; }
int CgmPointBufferAppend(CgmReader* reader, const CgmPoint& point);  // 0 or -1 (no memory, or the limit)
// Room for n more points at once, for a decoder that fills them itself: 0, or
// -1 (no memory, or beyond the limit) with the vector unchanged.
int CgmPointBufferReserve(CgmReader* reader, uint64_t n);

// Sets the reader's point limit (0: none).
inline void CgmReaderSetPointLimit(CgmReader* reader, uint64_t limit) {
  if (reader != nullptr) reader->pointLimit = limit;
}
// Whether an element that holds count points may take one more.
inline bool CgmReaderMayAddPoint(const CgmReader* r, uint64_t count) {
  return r->pointLimit == 0 || count < r->pointLimit;
}

// The METAFILE DESCRIPTION rule: while the SDR form is 0, an empty description
// gives form 2; one naming METALINK, ACTIVECGM, INTERCAP or GEOMEDIA (any
// case) gives 1; others give 2.
void CgmReaderApplySdrFormRule(CgmReader* reader, const CgmString* description);

// Delivers a pending GDP image block to slot 191 before the element of header.
void CgmReaderDeliverPendingImage(CgmReader* reader, const CgmElementHeader* header);

// ---- Input stream primitives -------------------------------------------------
// All of them store a negative result as the reader's status. The common case,
// bytes already buffered, is inline; only a fill leaves it.

// Fills the active buffer until n bytes follow the cursor, asking the source
// for the missing ones. 0, or -1, -3, -4, -15.
int CgmStreamFill(CgmReader* reader, uint64_t n);

// Bytes buffered after the cursor (no fill).
inline uint64_t CgmStreamBuffered(const CgmReader* reader) {
  const CgmBufferState* s = reader->input;
  return s->length - s->cursor;
}

// Makes n bytes available after the cursor, asking the source for exactly the
// missing ones. 0, or -1, -3, -4, -15.
inline int CgmStreamEnsure(CgmReader* reader, uint64_t n) {
  return CgmStreamBuffered(reader) >= n ? kCgmReadOk : CgmStreamFill(reader, n);
}

// Reads n bytes into dest (null: discard).
inline int CgmStreamRead(CgmReader* reader, uint8_t* dest, uint64_t n) {
  if (CgmStreamBuffered(reader) < n) {
    int st = CgmStreamFill(reader, n);
    if (st < 0) return st;
  }
  CgmBufferState* s = reader->input;
  if (dest != nullptr && n > 0) std::memcpy(dest, s->base + s->cursor, n);
  s->cursor += n;
  return kCgmReadOk;
}

// The next byte without consuming it.
inline int CgmStreamPeek(CgmReader* reader, uint8_t* byte) {
  if (CgmStreamBuffered(reader) < 1) {
    int st = CgmStreamFill(reader, 1);
    if (st < 0) return st;
  }
  const CgmBufferState* s = reader->input;
  *byte = s->base[s->cursor];
  return kCgmReadOk;
}

// Tentative parses: open a mark, restore to it when the parse fails, close it
// in every case. Opening fails (false) when 20 marks are open.
bool CgmStreamOpenMark(CgmReader* reader);
void CgmStreamRestoreMark(CgmReader* reader);
void CgmStreamCloseMark(CgmReader* reader);

// Serves every read from data[0..size) until CgmStreamEndMemory.
void CgmStreamBeginMemory(CgmReader* reader, const uint8_t* data, uint64_t size, CgmMemoryScope* scope);
void CgmStreamEndMemory(CgmReader* reader, CgmMemoryScope* scope);
