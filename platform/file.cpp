/*
 * Wraps POSIX file calls behind UTF-16 paths and plain descriptors. Paths are checked and turned
 * into UTF-8 before they reach the system, and reads and writes loop until the whole count has
 * moved or the system stops them. On top of these, a streaming writer appends on the caller's
 * thread while a helper thread flushes, the two signalling through flags under a mutex. The
 * descriptor must stay open until that writer is finished or destroyed, because the helper uses it
 * too.
 */
#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/wide_text.h"

namespace platform {

namespace {

std::string Native(std::u16string_view path) { return Utf16ToUtf8(path); }

// An embedded NUL would silently cut the path short and name another file.
bool Usable(std::u16string_view path) { return !path.empty() && path.find(u'\0') == path.npos; }

// O_CLOEXEC keeps the descriptor out of programs started by exec. The mode matters only together
// with O_CREAT, and the system still takes the umask off it.
FileHandle OpenWith(std::u16string_view path, int flags, mode_t mode = 0) {
  if (!Usable(path)) return kInvalidFile;
  const std::string p = Native(path);
  int fd;
  do {
    fd = ::open(p.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? kInvalidFile : fd;
}

// One read or write call moves at most this much; POSIX leaves larger counts
// implementation-defined.
constexpr uint64_t kMaxTransfer = uint64_t{1} << 30;

}  // namespace

// Opened without blocking so that a FIFO named in place of a file cannot hang
// the caller; anything but a regular file is refused.
FileHandle OpenForRead(std::u16string_view path) {
  FileHandle fd = OpenWith(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd == kInvalidFile) return kInvalidFile;
  struct stat st;
  const int flags = ::fcntl(fd, F_GETFL);
  // The type is read from the open descriptor, not the path, so it describes the very file that
  // will be read. O_NONBLOCK served only the open and is taken off again.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return kInvalidFile;
  }
  return fd;
}
FileHandle CreateAlways(std::u16string_view path) { return OpenWith(path, O_RDWR | O_CREAT | O_TRUNC, 0644); }
FileHandle OpenForReadWrite(std::u16string_view path) { return OpenWith(path, O_RDWR); }

// True with *got below size means the end of the file. On failure *got stays 0, even if some bytes
// already reached buf.
bool ReadFile(FileHandle h, void* buf, uint64_t size, uint64_t* got) {
  if (got) *got = 0;
  if (h == kInvalidFile || (!buf && size)) return false;
  auto* p = static_cast<unsigned char*>(buf);
  uint64_t done = 0;
  while (done < size) {
    ssize_t n = ::read(h, p + done, std::min(size - done, kMaxTransfer));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  if (got) *got = done;
  return true;
}

// After a failure the file may hold the first part of the data, and its position has moved past
// that part.
bool WriteFile(FileHandle h, const void* buf, uint64_t size) {
  if (h == kInvalidFile || (!buf && size)) return false;
  const auto* p = static_cast<const unsigned char*>(buf);
  uint64_t done = 0;
  while (done < size) {
    ssize_t n = ::write(h, p + done, std::min(size - done, kMaxTransfer));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress on a nonzero count would otherwise repeat the loop forever.
    if (n == 0) return false;
    done += static_cast<uint64_t>(n);
  }
  return true;
}

bool SeekToStart(FileHandle h) { return h != kInvalidFile && ::lseek(h, 0, SEEK_SET) == 0; }
bool SeekToEnd(FileHandle h) { return h != kInvalidFile && ::lseek(h, 0, SEEK_END) >= 0; }

int64_t FileSize(FileHandle h) {
  struct stat st;
  if (h == kInvalidFile || ::fstat(h, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool SyncFile(FileHandle h) { return h != kInvalidFile && ::fsync(h) == 0; }

void StartWriteBack(FileHandle h, uint64_t offset, uint64_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
  // The result is ignored and nothing is waited for, so this call alone does not prove that the
  // data reached the device.
  if (h != kInvalidFile && size)
    ::sync_file_range(h, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
  (void)h, (void)offset, (void)size;
#endif
}

namespace {

// The process's umask, read where Linux shows it: setting it to read it
// back would change it for a moment under every other thread.
mode_t CurrentUmask() {
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    long mask = -1;
    // The value is octal text: "0022" parses to 022. A missing line leaves mask at -1 and leads to
    // the fallback below.
    while (mask < 0 && std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "Umask:", 6) == 0) mask = std::strtol(line + 6, nullptr, 8);
    std::fclose(f);
    if (mask >= 0) return static_cast<mode_t>(mask & 0777);
  }
  // umask can only be read by setting it, so the old value is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

// With a umask of 022 the result is 0666 & ~022 = 0644.
bool SetNewFileMode(FileHandle h) { return h != kInvalidFile && ::fchmod(h, 0666 & ~CurrentUmask()) == 0; }

StreamingFileWriter::StreamingFileWriter(FileHandle h, uint64_t pieceBytes)
    : h_(h), pieceBytes_(pieceBytes ? pieceBytes : kDefaultPieceBytes) {}

// Destroying a running std::thread would end the process, so the helper is joined first. Nothing
// is flushed here; only Finish does that.
StreamingFileWriter::~StreamingFileWriter() { StopFlusher(); }

bool StreamingFileWriter::Append(const void* data, uint64_t size) {
  // A failure sticks: part of the data may have been written, so later appends are refused and
  // Finish returns false.
  if (failed_ || !WriteFile(h_, data, size)) {
    failed_ = true;
    return false;
  }
  written_ += size;
  // With 4 MiB pieces, two appends of 3 MiB start nothing at 3 but hand over all 6 at the second,
  // and started_ becomes 6 MiB. Both counts begin at 0, so the offsets fit a file written from its
  // start.
  if (written_ - started_ >= pieceBytes_) {
    StartWriteBack(h_, started_, written_ - started_);
    started_ = written_;
    // The helper starts with the first piece, so a small file costs no
    // thread.
    if (!flusher_.joinable() && !noFlusher_) {
      try {
        flusher_ = std::thread(&StreamingFileWriter::Flusher, this);
      } catch (const std::system_error&) {
        noFlusher_ = true;  // the final flush does all the waiting
      }
    }
    {
      // Set under the mutex so that the helper cannot miss it between testing the flag and going
      // to sleep. Pieces that complete during a running flush share the next one.
      std::lock_guard<std::mutex> lock(m_);
      flushDue_ = true;
    }
    wake_.notify_one();
  }
  return true;
}

bool StreamingFileWriter::Finish() {
  // Joining first lets flushFailed_ be read below without the lock.
  StopFlusher();
  // A failed flush is reported once per open file, so the helper's failure
  // counts even when the last flush succeeds.
  return !failed_ && !flushFailed_ && SyncFile(h_);
}

void StreamingFileWriter::Flusher() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    wake_.wait(lock, [this] { return flushDue_ || stop_; });
    // Stopping wins over a flush still due; Finish syncs the whole file itself.
    if (stop_) return;
    flushDue_ = false;
    // Released during the slow flush so that Append can set flushDue_ without waiting for the
    // device.
    lock.unlock();
    const bool flushed = h_ != kInvalidFile && ::fdatasync(h_) == 0;
    lock.lock();
    if (!flushed) flushFailed_ = true;
  }
}

void StreamingFileWriter::StopFlusher() {
  // Covers a helper that never started and the destructor's second call after Finish.
  if (!flusher_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  wake_.notify_one();
  flusher_.join();
}

void CloseFile(FileHandle h) {
  if (h != kInvalidFile) ::close(h);
}

bool DeleteFile(std::u16string_view path) {
  return Usable(path) && ::unlink(Native(path).c_str()) == 0;
}

bool RenameFile(std::u16string_view from, std::u16string_view to) {
  return Usable(from) && Usable(to) && ::rename(Native(from).c_str(), Native(to).c_str()) == 0;
}

bool CopyFile(std::u16string_view from, std::u16string_view to) {
  // The source is opened first, so a missing one leaves the destination untouched. A later failure
  // can leave a partial copy there.
  UniqueFile in(OpenForRead(from));
  if (!in.valid()) return false;
  UniqueFile out(CreateAlways(to));
  if (!out.valid()) return false;
  char buf[65536];
  for (;;) {
    uint64_t got = 0;
    if (!ReadFile(in.get(), buf, sizeof buf, &got)) return false;
    if (got == 0) break;
    if (!WriteFile(out.get(), buf, got)) return false;
  }
  return true;
}

bool FileExists(std::u16string_view path) {
  std::error_code ec;
  return Usable(path) && std::filesystem::is_regular_file(Native(path), ec);
}

bool DirectoryExists(std::u16string_view path) {
  std::error_code ec;
  return Usable(path) && std::filesystem::is_directory(Native(path), ec);
}

bool CreateDirectories(std::u16string_view path) {
  std::error_code ec;
  if (!Usable(path)) return false;
  // The result is not used, since an existing folder also counts as success; the check below
  // decides.
  std::filesystem::create_directories(Native(path), ec);
  return DirectoryExists(path);
}

}  // namespace platform
