#include "platform/temp_file.h"

#include <cstdlib>
#include <stdlib.h>
#include <unistd.h>
#include <fcntl.h>

#include <vector>

#include "platform/wide_text.h"

namespace platform {

std::u16string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string d = (dir && *dir) ? dir : "/tmp";
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return Utf8ToUtf16(d);
}

bool CreateTempFile(std::u16string_view prefix, std::u16string* path, UniqueFile* file,
                    std::u16string_view suffix) {
  if (path) path->clear();
  if (file) file->reset();
  const std::string pattern = Utf16ToUtf8(TempFolder()) + "/" + Utf16ToUtf8(prefix) + "XXXXXX" +
                              Utf16ToUtf8(suffix);
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkostemps creates the file exclusively with mode 0600.
  int fd = ::mkostemps(buf.data(), static_cast<int>(Utf16ToUtf8(suffix).size()), O_CLOEXEC);
  if (fd < 0) return false;
  if (path) *path = Utf8ToUtf16(buf.data());
  if (file) file->reset(fd);
  else ::close(fd);
  return true;
}

}  // namespace platform
