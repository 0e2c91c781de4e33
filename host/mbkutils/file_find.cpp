/*
 * Walks a folder, flat or with its subfolders, and collects the paths of regular files that end in
 * a given text. Both walks share one filter and stop at the end, at the first iteration error or
 * at the limit; whatever was found by then is sorted and returned.
 */
#include "host/mbkutils/file_find.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/wide_text.h"

namespace SystemIO::File {

namespace {

namespace fs = std::filesystem;

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

// Folds only A to Z, so other letters must match exactly. An empty tail matches every name.
bool EndsWithNoCase(std::u16string_view name, std::u16string_view tail) {
  if (name.size() < tail.size()) return false;
  const std::u16string_view end = name.substr(name.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i)
    if (Lower(end[i]) != Lower(tail[i])) return false;
  return true;
}

}  // namespace

std::vector<std::u16string> Find(std::u16string_view folder, std::u16string_view extension, bool recursive,
                                 size_t maxFiles) {
  std::vector<std::u16string> found;
  if (folder.empty()) return found;
  std::error_code ec;
  const fs::path root(platform::Utf16ToUtf8(folder));
  if (!fs::is_directory(root, ec)) return found;
  // recursive_directory_iterator does not follow folder links unless asked.
  const auto options = fs::directory_options::skip_permission_denied;
  auto take = [&](const fs::directory_entry& entry) {
    std::error_code e;
    // A link to a regular file counts; a link to anything else does not.
    if (!entry.is_regular_file(e)) return;
    // The full path is kept, beginning with folder as the caller gave it.
    const std::u16string name = platform::Utf8ToUtf16(entry.path().string());
    if (EndsWithNoCase(name, extension)) found.push_back(name);
  };
  if (recursive) {
    // With ec the iterator reports errors through it instead of throwing, and the loop condition
    // then ends the walk.
    fs::recursive_directory_iterator it(root, options, ec), end;
    for (; !ec && it != end && found.size() < maxFiles; it.increment(ec)) take(*it);
  } else {
    fs::directory_iterator it(root, options, ec), end;
    for (; !ec && it != end && found.size() < maxFiles; it.increment(ec)) take(*it);
  }
  // The order is by UTF-16 code unit, so "B.cgm" comes before "a.cgm".
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace SystemIO::File
