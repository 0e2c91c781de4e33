// Reading the parameters of one element in either encoding, for the
// attribute and primitive decoders: one call per parameter, whatever the
// encoding, so that a decoder reads as the list of its parameters.
//
// Every function returns 0 or a negative status that it has also stored as
// the reader's status. In clear text a missing or malformed token gives -6
// (or the input's status when the input failed), a keyword outside the
// element's list -13.
#pragma once
#include <cstdint>
#include <cstring>

#include "codec/cgm_reader.h"
#include "codec/mem_manager.h"

// Returns from the calling decoder when a parameter read failed.
#define CGM_PARAM_TRY(expr)        \
  do {                             \
    const int cgmStatus_ = (expr); \
    if (cgmStatus_ < 0) return cgmStatus_; \
  } while (0)

struct CgmParams {
  CgmReader* reader;
  CgmElementHeader* header;
  uint8_t fail;  // the clear-text failure flag of the element
};

inline CgmParams CgmParamsOpen(CgmReader* reader, CgmElementHeader* header) { return {reader, header, 0}; }
inline bool CgmParamsBinary(const CgmParams* p) { return CgmIsBinary(p->reader); }

// The status for a failed clear-text token: the input's when it failed, else status.
int CgmParamsTextFail(CgmParams* p, int status);

// The clear-text halves of the three below, out of line: in binary, which
// most large files are, those cost no call.
int CgmParamsTextBegin(CgmParams* p);
int CgmParamsTextSeparator(CgmParams* p);
int CgmParamsTextEnd(CgmParams* p);

// Clear text: the blank that must follow the element name. Binary: nothing.
inline int CgmParamsBegin(CgmParams* p) { return CgmParamsBinary(p) ? 0 : CgmParamsTextBegin(p); }
// Clear text: a comma or blanks between two parameters. Binary: nothing.
inline int CgmParamsSeparator(CgmParams* p) { return CgmParamsBinary(p) ? 0 : CgmParamsTextSeparator(p); }
// Clear text: the element terminator. Binary: nothing (the finish reads away the rest).
inline int CgmParamsEnd(CgmParams* p) { return CgmParamsBinary(p) ? 0 : CgmParamsTextEnd(p); }

int CgmParamsInt(CgmParams* p, uint32_t kind, int32_t* value);
int CgmParamsReal(CgmParams* p, double* value);
int CgmParamsVdc(CgmParams* p, CgmVdc* value);
int CgmParamsPoint(CgmParams* p, CgmPoint* point);
int CgmParamsColour(CgmParams* p, int direct, CgmColour* colour);
// A REAL when mode is 1 (scaled), else a VDC; the record carries the mode.
int CgmParamsSizeSpec(CgmParams* p, uint32_t mode, CgmSizeSpec* spec);
// Binary: an enumerated value (kind 11). Clear text: a keyword of
// list[0..count), its position being the value.
int CgmParamsEnum(CgmParams* p, const int32_t* list, uint32_t count, int32_t* value);

// Lists read to the end of the element.
// Binary, before an entry: 1 when the element has data left, 0 when not.
int CgmParamsBinaryMore(CgmParams* p);
// Clear text, after an entry: 0 when the terminator followed (consumed),
// 1 when a separator leads to the next entry, -6 when neither.
int CgmParamsTextNext(CgmParams* p);

// A growing array in the reader's allocator for the values of one element.
// It grows only as values are actually read, so a count taken from the file
// never sizes it; it frees itself on every path.
template <typename T>
class CgmGrowArray {
 public:
  explicit CgmGrowArray(MemManager* allocator) : allocator_(allocator) {}
  CgmGrowArray(const CgmGrowArray&) = delete;
  CgmGrowArray& operator=(const CgmGrowArray&) = delete;
  ~CgmGrowArray() {
    if (data_) CgmFree(allocator_, data_);
  }

  // 0, or -1 when the array cannot grow.
  int Push(const T& value) {
    if (count_ == capacity_ && Grow() != 0) return kCgmReadNoMemory;
    std::memcpy(static_cast<void*>(&data_[count_]), &value, sizeof(T));
    ++count_;
    return 0;
  }
  T* data() { return data_; }
  uint32_t count() const { return count_; }

 private:
  int Grow() {
    uint64_t want = capacity_ == 0 ? 16 : static_cast<uint64_t>(capacity_) * 2;
    if (want > UINT32_MAX) want = UINT32_MAX;
    if (want <= capacity_) return kCgmReadNoMemory;
    void* grown = data_ ? allocator_->Realloc(data_, want * sizeof(T)) : allocator_->Alloc(want * sizeof(T));
    if (!grown) return kCgmReadNoMemory;
    data_ = static_cast<T*>(grown);
    capacity_ = static_cast<uint32_t>(want);
    return 0;
  }

  MemManager* allocator_;
  T* data_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

// Pushes into a CgmGrowArray and stores the status of a failure.
template <typename T>
int CgmParamsPush(CgmParams* p, CgmGrowArray<T>* array, const T& value) {
  return array->Push(value) == 0 ? 0 : CgmReaderFail(p->reader, kCgmReadNoMemory);
}

// Blocks taken from the reader's allocator for the strings of one element
// that did not fit into the scratch buffer; released together after the
// callback, on every path.
class CgmOwnedBlocks {
 public:
  explicit CgmOwnedBlocks(CgmReader* reader) : reader_(reader), blocks_(reader->allocator) {}
  ~CgmOwnedBlocks();
  CgmOwnedBlocks(const CgmOwnedBlocks&) = delete;
  CgmOwnedBlocks& operator=(const CgmOwnedBlocks&) = delete;

  // Keeps block unless it is null or lies in [buffer, buffer + size); a
  // block that cannot be kept is freed at once and -1 is stored and returned.
  int Keep(const void* block, const uint8_t* buffer, uint64_t size);

 private:
  CgmReader* reader_;
  CgmGrowArray<const void*> blocks_;
};

// One string read into buffer[0..size) or into a block of its own (kept in
// blocks): binary by the string coding, clear text a quoted string.
int CgmParamsString(CgmParams* p, uint8_t* buffer, uint64_t size, CgmOwnedBlocks* blocks, CgmString* text);
