/*
 * Moves bytes between the codec and a platform file or an in-memory vector. The readers lend out a
 * pointer into a buffer they own, which a later read may overwrite or free, while ReadInto fills
 * the caller's memory. Reads return a kDataRead status and advance one shared position; the
 * writers return 0 for success and 1 for failure.
 */
#include "codec/data_manager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/temp_file.h"

// ---- WImportDataManager ------------------------------------------------------

WImportDataManager::WImportDataManager(platform::FileHandle file) : file_(file) {
  buffer_ = new (std::nothrow) uint8_t[kInitialCapacity];
  capacity_ = buffer_ ? kInitialCapacity : 0;
}

WImportDataManager::~WImportDataManager() { delete[] buffer_; }

uint32_t WImportDataManager::Read(uint64_t size, const uint8_t** block, uint64_t* got) {
  if (size == 0) return kDataReadOk;
  if (buffer_ == nullptr) return kDataReadFailed;
  // Growing frees the old buffer first, so blocks handed out earlier dangle. If the allocation
  // fails, the buffer stays null and later nonzero reads return kDataReadFailed.
  if (size > capacity_) {
    delete[] buffer_;
    capacity_ = 0;
    buffer_ = new (std::nothrow) uint8_t[size];
    if (buffer_ == nullptr) return kDataReadNoMemory;
    capacity_ = size;
  }
  // Clearing first makes the tail past a short read zero: with 10 of 16 bytes delivered, got is
  // still 16, the last 6 are zero and only kDataReadShort tells the caller.
  std::memset(buffer_, 0, capacity_);
  uint64_t delivered = 0;
  if (!platform::ReadFile(file_, buffer_, size, &delivered)) return kDataReadFailed;
  *block = buffer_;
  *got = size;
  return delivered < size ? kDataReadShort : kDataReadOk;
}

// Unlike Read, got is the count really delivered and nothing is zeroed, so bytes past got are
// stale. Coming up short of upTo is still kDataReadOk once atLeast bytes have arrived.
uint32_t WImportDataManager::ReadAhead(uint64_t atLeast, uint64_t upTo, const uint8_t** block, uint64_t* got) {
  *got = 0;
  if (buffer_ == nullptr) return kDataReadFailed;
  if (upTo < atLeast) upTo = atLeast;
  if (upTo > capacity_) {
    delete[] buffer_;
    capacity_ = 0;
    buffer_ = new (std::nothrow) uint8_t[upTo];
    if (buffer_ == nullptr) return kDataReadNoMemory;
    capacity_ = upTo;
  }
  *block = buffer_;
  return ReadInto(buffer_, atLeast, upTo, got);
}

uint32_t WImportDataManager::ReadInto(uint8_t* dest, uint64_t atLeast, uint64_t upTo, uint64_t* got) {
  *got = 0;
  if (dest == nullptr) return kDataReadFailed;
  if (upTo < atLeast) upTo = atLeast;
  uint64_t delivered = 0;
  if (!platform::ReadFile(file_, dest, upTo, &delivered)) return kDataReadFailed;
  *got = delivered;
  return delivered < atLeast ? kDataReadShort : kDataReadOk;
}

int WImportDataManager::Rewind() {
  if (file_ == platform::kInvalidFile) return 0;
  return platform::SeekToStart(file_) ? 1 : 0;
}

// ---- WExportDataManager ------------------------------------------------------

WExportDataManager::WExportDataManager(platform::FileHandle file, int makeTemporary) {
  if (!makeTemporary) {
    file_ = file;
    ownsFile_ = 0;
    return;
  }
  std::u16string path;
  platform::UniqueFile handle;
  if (!platform::CreateTempFile(u"CGM", &path, &handle)) return;
  tempPath_ = std::move(path);
  // Releasing the handle keeps it open when the local UniqueFile goes out of scope; from here the
  // destructor closes it, as ownsFile_ records.
  file_ = handle.release();
  ownsFile_ = 1;
}

WExportDataManager::~WExportDataManager() {
  if (ownsFile_ && file_ != platform::kInvalidFile) platform::CloseFile(file_);
}

uint32_t WExportDataManager::Write(const uint8_t* bytes, uint64_t size) {
  if (bytes == nullptr) return 1;
  if (size == 0) return 0;
  if (file_ == platform::kInvalidFile) return 1;
  return platform::WriteFile(file_, bytes, size) ? 0 : 1;
}

// ---- In-memory source and sink -----------------------------------------------

uint32_t WMemoryDataManager::Read(uint64_t size, const uint8_t** block, uint64_t* got) {
  ++readCalls_;
  if (failResult_ != kDataReadOk) return failResult_;
  if (size == 0) return kDataReadOk;
  uint64_t remaining = data_.size() - pos_;
  uint64_t n = std::min(size, remaining);
  // The gap is size - n, the bytes that would need zero fill.
  if (size - n > kMaxZeroFill) {
    // The caller reads nothing of a short block; no need to zero gigabytes.
    pos_ += n;
    *block = nullptr;
    *got = size;
    return kDataReadShort;
  }
  block_.assign(size, 0);
  if (n) std::memcpy(block_.data(), data_.data() + pos_, n);
  pos_ += n;
  *block = block_.data();
  *got = size;
  return n < size ? kDataReadShort : kDataReadOk;
}

uint32_t WMemoryDataManagerF::Write(const uint8_t* bytes, uint64_t size) {
  if (bytes == nullptr) return 1;
  if (size == 0) return 0;
  // Only accepted, nonempty writes count: with failAfter_ at 2, the third such write fails and so
  // does each later one, as the counter stops.
  if (writeCalls_ >= failAfter_) return 1;
  ++writeCalls_;
  sizes_.push_back(size);
  data_.insert(data_.end(), bytes, bytes + size);
  return 0;
}
