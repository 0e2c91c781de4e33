// Files and handles. A handle is a POSIX descriptor; the host owns the handles
// it passes in, so the plain functions never close what they did not open.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

using FileHandle = int;
inline constexpr FileHandle kInvalidFile = -1;

// Opens an existing regular file for reading; other openers may read and
// write it meanwhile. Folders, FIFOs and devices are refused.
FileHandle OpenForRead(std::u16string_view path);
// Opens for reading and writing, created anew (truncated) each time, mode 0644.
FileHandle CreateAlways(std::u16string_view path);
// Opens an existing file for reading and writing.
FileHandle OpenForReadWrite(std::u16string_view path);

// Reads up to size bytes; *got receives what was delivered (less at the end
// of the file). Retries on EINTR. False on an operating-system failure.
bool ReadFile(FileHandle h, void* buf, uint64_t size, uint64_t* got);
// Writes all size bytes; false when any of them could not be written.
bool WriteFile(FileHandle h, const void* buf, uint64_t size);
bool SeekToStart(FileHandle h);
bool SeekToEnd(FileHandle h);
// Size of the open file, or -1.
int64_t FileSize(FileHandle h);
// Flushes written data to the device; false when the device refused it.
bool SyncFile(FileHandle h);
// Starts writing bytes [offset, offset + size) of the file to the device
// without waiting for them, so that a later SyncFile has little left to
// wait for. Only a hint: nothing happens where the system cannot do it.
void StartWriteBack(FileHandle h, uint64_t offset, uint64_t size);
// Gives the file the permissions of an ordinary new file, 0666 less the
// process's umask: for a file made private first (a temporary file) that
// then takes the place of a document.
bool SetNewFileMode(FileHandle h);
void CloseFile(FileHandle h);

bool DeleteFile(std::u16string_view path);
// Renames over an existing destination atomically (same file system).
bool RenameFile(std::u16string_view from, std::u16string_view to);
// Copies the bytes of one file to another path (created anew).
bool CopyFile(std::u16string_view from, std::u16string_view to);
bool FileExists(std::u16string_view path);        // a regular file
bool DirectoryExists(std::u16string_view path);
bool CreateDirectories(std::u16string_view path);

// An owned descriptor, closed on destruction.
class UniqueFile {
 public:
  UniqueFile() = default;
  explicit UniqueFile(FileHandle h) : h_(h) {}
  UniqueFile(const UniqueFile&) = delete;
  UniqueFile& operator=(const UniqueFile&) = delete;
  UniqueFile(UniqueFile&& o) noexcept : h_(o.release()) {}
  UniqueFile& operator=(UniqueFile&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~UniqueFile() { reset(); }

  FileHandle get() const { return h_; }
  bool valid() const { return h_ != kInvalidFile; }
  FileHandle release() {
    FileHandle h = h_;
    h_ = kInvalidFile;
    return h;
  }
  void reset(FileHandle h = kInvalidFile) {
    if (h_ != kInvalidFile) CloseFile(h_);
    h_ = h;
  }

 private:
  FileHandle h_ = kInvalidFile;
};

// Appends to a file that is flushed to the device at the end, and keeps the
// device writing meanwhile: each complete piece is handed to the disk at
// once and flushed by a helper thread, so that Finish waits for the last
// piece only instead of for the whole of a large file.
class StreamingFileWriter {
 public:
  static constexpr uint64_t kDefaultPieceBytes = uint64_t{4} << 20;

  explicit StreamingFileWriter(FileHandle h, uint64_t pieceBytes = kDefaultPieceBytes);
  StreamingFileWriter(const StreamingFileWriter&) = delete;
  StreamingFileWriter& operator=(const StreamingFileWriter&) = delete;
  ~StreamingFileWriter();

  // Writes all size bytes after those written before; false when any of
  // them could not be written.
  bool Append(const void* data, uint64_t size);
  // Flushes everything to the device; false when a write or any flush,
  // the helper's included, failed.
  bool Finish();

 private:
  void Flusher();
  void StopFlusher();

  FileHandle h_;
  uint64_t pieceBytes_;
  uint64_t written_ = 0;  // bytes in the file
  uint64_t started_ = 0;  // bytes handed to the disk
  bool failed_ = false;
  bool noFlusher_ = false;  // the helper could not be started
  std::mutex m_;
  std::condition_variable wake_;
  bool flushDue_ = false, stop_ = false, flushFailed_ = false;  // under m_
  std::thread flusher_;
};

}  // namespace platform
