// Growable arrays and owned blocks for decoders, taken from the reader's
// allocator and released when the decoder returns, on every path.
#pragma once
#include <cstdint>

#include "codec/cgm_reader.h"
#include "codec/mem_manager.h"

// An array that grows as entries are read, never sized ahead from a count in
// the file: what it holds is bounded by the bytes actually read.
template <typename T>
class CgmReaderArray {
 public:
  explicit CgmReaderArray(CgmReader* reader) : reader_(reader) {}
  CgmReaderArray(const CgmReaderArray&) = delete;
  CgmReaderArray& operator=(const CgmReaderArray&) = delete;
  ~CgmReaderArray() {
    if (items_ != nullptr) CgmFree(reader_->allocator, items_);
  }

  // 0, or -1 (stored) when the array cannot grow.
  int Push(const T& value) {
    if (count_ == capacity_) {
      if (capacity_ >= UINT32_MAX / 2) return CgmReaderFail(reader_, kCgmReadNoMemory);
      uint32_t grown = capacity_ == 0 ? 16 : capacity_ * 2;
      void* block = reader_->allocator->Realloc(items_, static_cast<uint64_t>(grown) * sizeof(T));
      if (block == nullptr) return CgmReaderFail(reader_, kCgmReadNoMemory);
      items_ = static_cast<T*>(block);
      capacity_ = grown;
    }
    items_[count_++] = value;
    return kCgmReadOk;
  }

  T* data() { return count_ == 0 ? nullptr : items_; }
  uint32_t size() const { return count_; }

 private:
  CgmReader* reader_;
  T* items_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

// A block that a string or data reader may have put in place of the caller's
// buffer; freed unless it is that buffer.
class CgmReaderBlock {
 public:
  CgmReaderBlock(CgmReader* reader, const void* callerBuffer) : reader_(reader), callerBuffer_(callerBuffer) {}
  CgmReaderBlock(const CgmReaderBlock&) = delete;
  CgmReaderBlock& operator=(const CgmReaderBlock&) = delete;
  ~CgmReaderBlock() { CgmReaderReleaseBlock(reader_, block_, callerBuffer_); }

  // Takes over what the reader put in place of the caller's buffer.
  void Hold(const void* block) {
    if (block != block_) {
      CgmReaderReleaseBlock(reader_, block_, callerBuffer_);
      block_ = block;
    }
  }
  // The same for a reader given a buffer other than the one named at construction.
  void Hold(const void* block, const void* callerBuffer) {
    CgmReaderReleaseBlock(reader_, block_, callerBuffer_);
    block_ = block;
    callerBuffer_ = callerBuffer;
  }
  bool Owned() const { return block_ != nullptr && block_ != callerBuffer_; }

 private:
  CgmReader* reader_;
  const void* callerBuffer_;
  const void* block_ = nullptr;
};
