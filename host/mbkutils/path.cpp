/*
 * Joins and splits paths purely as text, at '/' alone; "." and ".." are not resolved. Only the
 * existence tests and the temporary file touch the disk.
 */
#include "host/mbkutils/path.h"

#include "platform/file.h"
#include "platform/temp_file.h"

namespace SystemIO::Path {

namespace {

size_t LastSlash(std::u16string_view path) { return path.rfind(u'/'); }

}  // namespace

std::u16string Combine(std::u16string_view folder, std::u16string_view name) {
  if (folder.empty() || (!name.empty() && name.front() == u'/')) return std::u16string(name);
  std::u16string out(folder);
  // "/a" and "/a/" both give "/a/b" for "b"; an empty name leaves folder as it is.
  if (out.back() != u'/' && !name.empty()) out.push_back(u'/');
  out.append(name);
  return out;
}

std::u16string GetFileName(std::u16string_view path) {
  const size_t slash = LastSlash(path);
  return std::u16string(slash == path.npos ? path : path.substr(slash + 1));
}

// Starts from the file name, so a dot in a folder name does not count. "a.tar.gz" gives ".gz", and
// ".profile" is all extension.
std::u16string GetExtension(std::u16string_view path) {
  const std::u16string name = GetFileName(path);
  const size_t dot = name.rfind(u'.');
  return dot == name.npos ? std::u16string() : name.substr(dot);
}

std::u16string GetFileNameWithoutExtension(std::u16string_view path) {
  std::u16string name = GetFileName(path);
  const size_t dot = name.rfind(u'.');
  if (dot != name.npos) name.resize(dot);
  return name;
}

std::u16string GetDirectoryName(std::u16string_view path) {
  const size_t slash = LastSlash(path);
  if (slash == path.npos) return std::u16string();
  // Without this case "/a" would give an empty folder, just like a path with no slash.
  if (slash == 0) return u"/";
  return std::u16string(path.substr(0, slash));
}

// Either output may be null. path must not view *folder, which is overwritten before the name is
// read.
void Split(std::u16string_view path, std::u16string* folder, std::u16string* name) {
  if (folder) *folder = GetDirectoryName(path);
  if (name) *name = GetFileName(path);
}

bool FileExists(std::u16string_view path) { return platform::FileExists(path); }
bool DirectoryExists(std::u16string_view path) { return platform::DirectoryExists(path); }

std::u16string GetTempFileNameW() {
  std::u16string path;
  return platform::CreateTempFile(u"tmp", &path, nullptr) ? path : std::u16string();
}

}  // namespace SystemIO::Path
