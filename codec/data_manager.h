// Input and output contracts of the codec, with the file implementations the
// import and export hand to it and in-memory ones for tests and second passes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

class MemManager;

// Results of DataManager::Read.
enum : uint32_t {
  kDataReadOk = 0,       // the block holds the requested bytes
  kDataReadFailed = 1,   // no buffer, or the operating system's read failed
  kDataReadNoMemory = 2,
  kDataReadShort = 3,    // the source ended first; the missing bytes are zero
};

// Input source of the reader.
class DataManager {
 public:
  DataManager() = default;
  DataManager(const DataManager&) = delete;
  DataManager& operator=(const DataManager&) = delete;
  virtual ~DataManager() = default;
  // The block stays owned by the source and is valid until the next call.
  virtual uint32_t Read(uint64_t size, const uint8_t** block, uint64_t* got) = 0;
};

// Output sink of the writer: 0 on success, 1 on failure.
class DataManagerF {
 public:
  DataManagerF() = default;
  DataManagerF(const DataManagerF&) = delete;
  DataManagerF& operator=(const DataManagerF&) = delete;
  virtual ~DataManagerF() = default;
  virtual uint32_t Write(const uint8_t* bytes, uint64_t size) = 0;
};

// Reads a file handle that the caller owns through a reusable buffer.
class WImportDataManager : public DataManager {
 public:
  static constexpr uint64_t kInitialCapacity = 1024;

  explicit WImportDataManager(platform::FileHandle file);
  ~WImportDataManager() override;

  uint32_t Read(uint64_t size, const uint8_t** block, uint64_t* got) override;
  // Reads what the file holds up to upTo bytes (*got is the real count): 0
  // when at least atLeast came, 3 when the file ended first, 1 or 2 as Read.
  // The reader uses it to read ahead instead of one call per clear-text byte.
  uint32_t ReadAhead(uint64_t atLeast, uint64_t upTo, const uint8_t** block, uint64_t* got);
  // ReadAhead straight into the caller's dest[0..upTo), with the same
  // answers: the reader's stream fills its own buffer so, without a copy.
  uint32_t ReadInto(uint8_t* dest, uint64_t atLeast, uint64_t upTo, uint64_t* got);
  // Back to the first byte: 1 on success, 0 without a handle or when the seek fails.
  int Rewind();

  uint64_t capacity() const { return capacity_; }

 private:
  platform::FileHandle file_;
  uint8_t* buffer_ = nullptr;
  uint64_t capacity_ = 0;
};

// Writes to a handle that the caller owns, or to a temporary file "CGM..." of
// its own, which it closes but never deletes (the export removes it).
class WExportDataManager : public DataManagerF {
 public:
  static constexpr size_t kMaxPath = 260;

  WExportDataManager(platform::FileHandle file, int makeTemporary);
  ~WExportDataManager() override;

  uint32_t Write(const uint8_t* bytes, uint64_t size) override;

  const std::u16string& temporaryPath() const { return tempPath_; }
  int ownsFile() const { return ownsFile_; }
  platform::FileHandle handle() const { return file_; }

 private:
  std::u16string tempPath_;  // set only for a file of its own
  int32_t ownsFile_ = 0;
  platform::FileHandle file_ = platform::kInvalidFile;
};

// A source over bytes in memory (a copy is kept). Behaves like the file
// source: a short read delivers the rest followed by zeros and answers 3.
class WMemoryDataManager : public DataManager {
 public:
  WMemoryDataManager() = default;
  WMemoryDataManager(const uint8_t* data, uint64_t size) : data_(data, data + size) {}
  explicit WMemoryDataManager(std::vector<uint8_t> data) : data_(std::move(data)) {}

  uint32_t Read(uint64_t size, const uint8_t** block, uint64_t* got) override;
  void Rewind() { pos_ = 0; }
  // Makes every later Read answer result (for tests of failing sources).
  void FailWith(uint32_t result) { failResult_ = result; }

  const std::vector<uint8_t>& data() const { return data_; }
  uint64_t position() const { return pos_; }
  static constexpr uint64_t kMaxZeroFill = 1 << 20;
  uint64_t readCalls() const { return readCalls_; }

 private:
  std::vector<uint8_t> data_;
  std::vector<uint8_t> block_;
  uint64_t pos_ = 0;
  uint64_t readCalls_ = 0;
  uint32_t failResult_ = kDataReadOk;
};

// A sink that collects the bytes in memory; it can be told to fail.
class WMemoryDataManagerF : public DataManagerF {
 public:
  uint32_t Write(const uint8_t* bytes, uint64_t size) override;

  // After limit more successful Write calls, every call fails.
  void FailAfter(uint64_t calls) { failAfter_ = calls; }

  const std::vector<uint8_t>& data() const { return data_; }
  std::vector<uint8_t>& data() { return data_; }
  uint64_t writeCalls() const { return writeCalls_; }
  const std::vector<uint64_t>& writeSizes() const { return sizes_; }

 private:
  std::vector<uint8_t> data_;
  std::vector<uint64_t> sizes_;
  uint64_t writeCalls_ = 0;
  uint64_t failAfter_ = UINT64_MAX;
};
