/*
 * Creates uniquely named temporary files and hands back the path and the open descriptor. The name
 * parts are checked first, then joined into a UTF-8 pattern whose six X's mkostemps replaces until
 * the name is unused.
 */
#include "platform/temp_file.h"

#include <cstdlib>
#include <stdlib.h>
#include <unistd.h>
#include <fcntl.h>

#include <vector>

#include "platform/wide_text.h"

namespace platform {

// A relative $TMPDIR would put temporary files wherever the process happens
// to run, so only an absolute one counts.
std::u16string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string d = (dir && dir[0] == '/') ? dir : "/tmp";
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return Utf8ToUtf16(d);
}

bool CreateTempFileIn(std::u16string_view folder, std::u16string_view prefix, std::u16string* path,
                      UniqueFile* file, std::u16string_view suffix) {
  // Cleared before any check, so that every failing return leaves both empty.
  if (path) path->clear();
  if (file) file->reset();
  if (folder.empty() || folder.find(u'\0') != folder.npos || prefix.find(u'/') != prefix.npos ||
      prefix.find(u'\0') != prefix.npos || suffix.find(u'/') != suffix.npos || suffix.find(u'\0') != suffix.npos)
    return false;
  std::string dir = Utf16ToUtf8(folder);
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string tail = Utf16ToUtf8(suffix);
  const std::string pattern = dir + "/" + Utf16ToUtf8(prefix) + "XXXXXX" + tail;
  // mkostemps writes the final name into this buffer, which must be writable and end in NUL. It
  // finds the X's by the suffix length in bytes, 4 for ".tmp".
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkostemps creates the file exclusively with mode 0600.
  int fd = ::mkostemps(buf.data(), static_cast<int>(tail.size()), O_CLOEXEC);
  if (fd < 0) return false;
  if (path) *path = Utf8ToUtf16(buf.data());
  // Ownership passes to file; without one the descriptor is closed, but the new file stays on
  // disk.
  if (file) file->reset(fd);
  else ::close(fd);
  return true;
}

bool CreateTempFile(std::u16string_view prefix, std::u16string* path, UniqueFile* file,
                    std::u16string_view suffix) {
  return CreateTempFileIn(TempFolder(), prefix, path, file, suffix);
}

}  // namespace platform
