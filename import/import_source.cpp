/*
 * Serves byte requests from one file handle through a growing buffer that is refilled in blocks. A
 * request is answered straight from the buffer when enough unread bytes are there; otherwise Fill
 * drops the consumed front and reads on. The block handed out points into that buffer, so it is
 * good only until the next Read or Rewind.
 */
#include "import/import_source.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace cgmimport {

bool ImportSource::Fill(uint64_t want) {
  if (cursor_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(cursor_));
    cursor_ = 0;
  }
  while (!ended_ && buffer_.size() < want) {
    const size_t had = buffer_.size();
    const uint64_t chunk = std::max<uint64_t>(kBlockSize, want - had);
    buffer_.resize(had + chunk);
    uint64_t delivered = 0;
    const bool ok = platform::ReadFile(file_, buffer_.data() + had, chunk, &delivered);
    buffer_.resize(had + (ok ? delivered : 0));
    if (!ok) return false;
    if (delivered == 0) ended_ = true;
  }
  return true;
}

uint32_t ImportSource::Read(uint64_t size, const uint8_t** block, uint64_t* got) {
  if (size == 0) return kDataReadOk;
  if (file_ == platform::kInvalidFile) return kDataReadFailed;
  if (buffer_.size() - cursor_ < size) {
    // A request beyond what a read can still bring is answered as the end of
    // the file without sizing anything by it.
    const int64_t fileSize = platform::FileSize(file_);
    // Compares with the whole file's length; a negative length skips the check and leaves the end
    // to Fill.
    if (fileSize >= 0 && size > static_cast<uint64_t>(fileSize)) return kDataReadShort;
    try {
      if (!Fill(size)) return kDataReadFailed;
    } catch (const std::bad_alloc&) {
      return kDataReadNoMemory;
    }
    // The file ended first: the cursor stays, so a smaller request can still get the bytes left.
    if (buffer_.size() - cursor_ < size) return kDataReadShort;
  }
  *block = buffer_.data() + cursor_;
  *got = size;
  cursor_ += size;
  return kDataReadOk;
}

int ImportSource::Rewind() {
  if (file_ == platform::kInvalidFile || !platform::SeekToStart(file_)) return 0;
  buffer_.clear();
  cursor_ = 0;
  ended_ = false;
  return 1;
}

}  // namespace cgmimport
