// The reader's input stream: a file state that buffers what the source
// delivered, and a memory state over a block already in memory. Data is kept
// only from the oldest open mark (or the cursor) onward.
#include <cstring>
#include <typeinfo>

#include "codec/cgm_reader.h"
#include "codec/data_manager.h"
#include "codec/mem_manager.h"

namespace {

// The most input kept under open marks: what a clear-text element's tokens
// need for a restore (a string, a structured record). Beyond it the read
// fails for want of memory instead of buffering the rest of the file.
constexpr uint64_t kMaxMarkedText = 32ull << 20;

int MapSourceResult(uint32_t result, uint64_t got, uint64_t wanted) {
  switch (result) {
    case kDataReadOk: return got < wanted ? kCgmReadShort : kCgmReadOk;
    case kDataReadFailed: return kCgmReadSourceFailed;
    case kDataReadShort: return kCgmReadEndOfFile;
    default: return kCgmReadShort;  // out of memory, or an unknown answer
  }
}

// Makes room for room more bytes behind the buffered ones (at least k of them
// needed now), keeping what an open mark (or the cursor) still needs.
int MakeRoom(CgmInputStream* in, CgmBufferState* s, uint64_t k, uint64_t room) {
  if (s->base == nullptr) {
    uint64_t cap = room > kCgmFirstInputBlock ? room : kCgmFirstInputBlock;
    s->base = static_cast<uint8_t*>(in->allocator->Alloc(cap));
    if (s->base == nullptr) return kCgmReadNoMemory;
    s->capacity = cap;
    s->cursor = s->length = 0;
    return kCgmReadOk;
  }
  if (s->length + room <= s->capacity) return kCgmReadOk;
  uint64_t keepFrom = s->markTop >= 0 ? s->marks[0] : s->cursor;
  uint64_t kept = s->length - keepFrom;
  if (s->markTop >= 0 && kept + k > kMaxMarkedText) return kCgmReadNoMemory;
  if (kept + room <= s->capacity) {
    if (keepFrom > 0 && kept > 0) std::memmove(s->base, s->base + keepFrom, kept);
  } else {
    // Grow geometrically: a long token read under a mark must not cost a
    // copy per byte.
    uint64_t cap = kept + room;
    if (cap < s->capacity * 2) cap = s->capacity * 2;
    uint8_t* block = static_cast<uint8_t*>(in->allocator->Alloc(cap));
    if (block == nullptr) return kCgmReadNoMemory;
    if (kept > 0) std::memcpy(block, s->base + keepFrom, kept);
    void* old = s->base;
    in->allocator->Free(&old);
    s->base = block;
    s->capacity = cap;
  }
  s->cursor -= keepFrom;
  s->length = kept;
  for (int32_t i = 0; i <= s->markTop; ++i) s->marks[i] -= keepFrom;
  return kCgmReadOk;
}

}  // namespace

namespace {

// A file source reads ahead straight into the buffer: at least the k missing
// bytes, as many more as the buffer has room for after making room for a
// read-ahead block. Clear text is read byte by byte and must not cost a
// system call each, nor binary a copy of the whole file.
int FillFromFile(CgmReader* r, WImportDataManager* file, uint64_t k) {
  CgmInputStream* in = r->stream;
  CgmBufferState* s = in->active;
  int st = MakeRoom(in, s, k, k > kCgmReadAhead ? k : kCgmReadAhead);
  if (st < 0) return CgmReaderFail(r, st);
  uint64_t got = 0;
  const uint32_t result = file->ReadInto(s->base + s->length, k, s->capacity - s->length, &got);
  st = MapSourceResult(result, got, k);
  if (st < 0) return CgmReaderFail(r, st);
  s->length += got;
  return kCgmReadOk;
}

}  // namespace

int CgmStreamFill(CgmReader* r, uint64_t n) {
  CgmInputStream* in = r->stream;
  CgmBufferState* s = in->active;
  uint64_t avail = s->length - s->cursor;
  if (avail >= n) return kCgmReadOk;
  if (s == &in->memory) return CgmReaderFail(r, kCgmReadSourceFailed);
  uint64_t k = n - avail;
  // The file source's own type record, compared by address rather than by a
  // cast that searches the hierarchy: this runs for every byte a clear-text
  // element takes from any other source. A class derived from the file
  // source, or one whose record lives elsewhere, is read like any source.
  if (in->source != nullptr && &typeid(*in->source) == &typeid(WImportDataManager))
    return FillFromFile(r, static_cast<WImportDataManager*>(in->source), k);
  const uint8_t* block = nullptr;
  uint64_t got = 0;
  int st = kCgmReadSourceFailed;  // a reader made without a source has nothing to read
  if (in->source != nullptr) {
    const uint32_t result = in->source->Read(k, &block, &got);
    st = MapSourceResult(result, got, k);
  }
  if (st == kCgmReadOk && block == nullptr) st = kCgmReadShort;
  if (st < 0) return CgmReaderFail(r, st);
  if (s->base == nullptr || s->length + k > s->capacity) {
    st = MakeRoom(in, s, k, k);
    if (st < 0) return CgmReaderFail(r, st);
  }
  // Clear text from a source without read-ahead comes one byte per fill.
  if (k == 1)
    s->base[s->length] = *block;
  else
    std::memcpy(s->base + s->length, block, k);
  s->length += k;
  return kCgmReadOk;
}

bool CgmStreamOpenMark(CgmReader* r) {
  CgmBufferState* s = r->stream->active;
  if (s->markTop + 1 >= kCgmMaxMarks) return false;
  s->marks[++s->markTop] = s->cursor;
  return true;
}

void CgmStreamRestoreMark(CgmReader* r) {
  CgmBufferState* s = r->stream->active;
  if (s->markTop >= 0) s->cursor = s->marks[s->markTop];
}

void CgmStreamCloseMark(CgmReader* r) {
  CgmBufferState* s = r->stream->active;
  if (s->markTop >= 0) s->marks[s->markTop--] = 0;
}

void CgmStreamBeginMemory(CgmReader* r, const uint8_t* data, uint64_t size, CgmMemoryScope* scope) {
  CgmInputStream* in = r->stream;
  scope->savedMemory = in->memory;
  scope->savedActive = in->active;
  CgmBufferState& m = in->memory;
  std::memset(&m, 0, sizeof m);
  m.base = const_cast<uint8_t*>(data);  // never written: the memory state is not refilled
  m.capacity = m.length = data ? size : 0;
  m.markTop = -1;
  in->active = r->input = &m;
}

void CgmStreamEndMemory(CgmReader* r, CgmMemoryScope* scope) {
  CgmInputStream* in = r->stream;
  in->memory = scope->savedMemory;
  in->active = r->input = scope->savedActive;
}
