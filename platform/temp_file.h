// Exclusive temporary files: created with O_EXCL and mode 0600, so no other
// user can pre-create or read them.
#pragma once
#include <string>
#include <string_view>

#include "platform/file.h"

namespace platform {

// $TMPDIR, else /tmp; no trailing slash.
std::u16string TempFolder();

// Creates a new empty file "<folder>/<prefix>XXXXXX<suffix>" and opens it for
// reading and writing. Returns false (and leaves both outputs empty) on
// failure, also when prefix or suffix would lead out of the folder.
bool CreateTempFileIn(std::u16string_view folder, std::u16string_view prefix, std::u16string* path,
                      UniqueFile* file, std::u16string_view suffix = u".tmp");
// The same in TempFolder().
bool CreateTempFile(std::u16string_view prefix, std::u16string* path, UniqueFile* file,
                    std::u16string_view suffix = u".tmp");

// A temporary file that is removed when it goes out of scope, unless kept.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile(TempFile&& o) noexcept : path_(std::move(o.path_)), file_(std::move(o.file_)) { o.path_.clear(); }
  ~TempFile() { Remove(); }

  bool Create(std::u16string_view prefix, std::u16string_view suffix = u".tmp") {
    Remove();
    return CreateTempFile(prefix, &path_, &file_, suffix);
  }
  const std::u16string& path() const { return path_; }
  FileHandle handle() const { return file_.get(); }
  UniqueFile& file() { return file_; }
  void Close() { file_.reset(); }
  // Closes and deletes the file now.
  void Remove() {
    file_.reset();
    if (!path_.empty()) DeleteFile(path_);
    path_.clear();
  }
  // Gives up ownership of the path: the file stays on disk.
  std::u16string Keep() {
    file_.reset();
    std::u16string p = std::move(path_);
    path_.clear();
    return p;
  }

 private:
  std::u16string path_;
  UniqueFile file_;
};

}  // namespace platform
