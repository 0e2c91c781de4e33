// The metafile as the import's reader sees it: the host's file handle read
// ahead in large blocks, so that the reader's many small requests do not
// each become a system call, and never asked for more memory than the file
// still holds.
#pragma once
#include <cstdint>
#include <vector>

#include "codec/data_manager.h"
#include "platform/file.h"

namespace cgmimport {

class ImportSource final : public DataManager {
 public:
  static constexpr uint64_t kBlockSize = 256 * 1024;

  explicit ImportSource(platform::FileHandle file) : file_(file) {}

  uint32_t Read(uint64_t size, const uint8_t** block, uint64_t* got) override;
  // Back to the first byte: 1 on success, 0 without a handle or when the seek fails.
  int Rewind();

 private:
  // Fills the buffer so that at least want bytes follow the cursor, or the
  // file ends; false when the system refused the read.
  bool Fill(uint64_t want);

  platform::FileHandle file_;
  std::vector<uint8_t> buffer_;
  uint64_t cursor_ = 0;  // first unread byte of buffer_
  bool ended_ = false;
};

}  // namespace cgmimport
