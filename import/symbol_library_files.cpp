#include "import/symbol_library_files.h"

#include <charconv>
#include <cstdarg>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "codec/cgm_reader.h"
#include "codec/data_manager.h"
#include "codec/vocabulary.h"
#include "filter/recognise_file.h"
#include "host/mbkutils/config_folders.h"
#include "host/mbkutils/file_find.h"
#include "host/mbkutils/ini_parser.h"
#include "host/mbkutils/path.h"
#include "model/cgm_string.h"
#include "platform/file.h"
#include "platform/wide_text.h"

namespace cgmimport {

namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view kLibraryPrefix = u"SYMLIB";
constexpr std::u16string_view kIdKey = u"METAID";
constexpr std::u16string_view kTimeKey = u"filetime";
constexpr std::u16string_view kSizeKey = u"filesize";
// Longer identifiers are not names anyone types into SYMBOL LIBRARY LIST.
constexpr size_t kMaxIdentifier = 1024;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool HasControlCharacter(std::u16string_view s) {
  for (char16_t c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// What may stand in the cache's section names and values without changing
// the meaning of its lines.
bool FitsCache(std::u16string_view s) { return !s.empty() && !HasControlCharacter(s) && s.find(u']') == s.npos; }

fs::path PathOf(std::u16string_view s) { return fs::path(platform::Utf16ToUtf8(s)); }
std::u16string TextOf(const fs::path& p) { return platform::Utf8ToUtf16(p.string()); }

fs::path CanonicalFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path c = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(c, ec)) return {};
  return c;
}

// The canonical regular file at base/name when it stays inside base.
fs::path FileInside(const fs::path& base, const fs::path& name) {
  const fs::path folder = CanonicalFolder(base);
  if (folder.empty()) return {};
  std::error_code ec;
  fs::path file = fs::canonical(folder / name, ec);
  if (ec || !IsInsideFolder(file, folder) || !fs::is_regular_file(file, ec)) return {};
  return file;
}

std::u16string CacheFilePath() {
  const std::u16string folder = host::ApplicationDataFolder();
  return folder.empty() ? std::u16string() : SystemIO::Path::Combine(folder, kSymbolCacheFileName);
}

bool FileStamp(const fs::path& file, int64_t* modified, uint64_t* size) {
  std::error_code ec;
  const auto time = fs::last_write_time(file, ec);
  if (ec) return false;
  const uintmax_t bytes = fs::file_size(file, ec);
  if (ec) return false;
  *modified = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  *size = bytes;
  return true;
}

template <typename T>
bool ParseNumber(std::u16string_view text, T* out) {
  const std::string s = platform::Utf16ToUtf8(text);
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

template <typename T>
std::u16string NumberText(T value) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? platform::Utf8ToUtf16(std::string_view(buf, static_cast<size_t>(end - buf))) : u"0";
}

// The identifier of a found file, from the cache when its entry matches the
// file as it is now, else from the file (and then cached).
bool IdentifierOf(const fs::path& file, std::u16string* id) {
  int64_t modified = 0;
  uint64_t size = 0;
  if (!FileStamp(file, &modified, &size)) return false;
  SymbolCacheEntry cached;
  // Any difference, older or newer, means the file is not the one cached.
  // An empty identifier is read again each time, as the file may have been
  // mid-write when it was cached.
  if (ReadSymbolCacheEntry(file, &cached) && !cached.identifier.empty() && cached.modified == modified &&
      cached.size == size) {
    *id = cached.identifier;
    return true;
  }
  if (!ReadLibraryIdentifier(file, id)) return false;
  WriteSymbolCacheEntry(file, SymbolCacheEntry{*id, modified, size});
  return true;
}

// The process-wide index: identifiers to library files, built once.
class SymbolLibraryIndex {
 public:
  fs::path Find(std::u16string_view id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!built_) Build();
    const auto it = files_.find(std::u16string(id));
    return it == files_.end() ? fs::path() : it->second;
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.clear();
    built_ = false;
  }

 private:
  void Build() {
    files_.clear();
    for (const fs::path& folder : ConfiguredLibraryFolders()) {
      for (const std::u16string& name :
           SystemIO::File::Find(TextOf(folder), u".cgm", true, kMaxFilesPerLibraryFolder)) {
        std::error_code ec;
        const fs::path file = fs::canonical(PathOf(name), ec);
        if (ec || !IsInsideFolder(file, folder)) continue;
        std::u16string id;
        if (IdentifierOf(file, &id)) files_.emplace(std::move(id), file);  // the first file keeps its identifier
      }
    }
    built_ = true;
  }

  std::mutex mutex_;
  bool built_ = false;
  std::map<std::u16string, fs::path> files_;
};

SymbolLibraryIndex& Index() {
  static SymbolLibraryIndex index;
  return index;
}

struct ReaderDeleter {
  void operator()(CgmReader* r) const { CgmReaderDestroy(&r); }
};

CgmCallbackResult TakeMetafileName(const CgmCallbackInfo* info, ...) {
  auto* out = reinterpret_cast<std::u16string*>(static_cast<uintptr_t>(info->userData));
  va_list ap;
  va_start(ap, info);
  const auto* name = va_arg(ap, const CgmString*);
  va_end(ap);
  if (out && name) *out = DecodeCgmString(*name);
  return 3;  // the name is all that is wanted: stop after it
}

}  // namespace

bool IsInsideFolder(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return p != path.end();
}

std::vector<fs::path> ConfiguredLibraryFolders() {
  std::vector<fs::path> folders;
  const std::u16string options = filter::OptionsFilePath();
  if (options.empty() || !SystemIO::Path::FileExists(options)) return folders;
  for (const auto& [key, value] : host::IniParser::ReadSection(options, kSymbolLibraryPathSection)) {
    if (Trim(value) != u"1") continue;
    const fs::path folder = PathOf(Trim(key));
    if (!folder.is_absolute()) continue;  // relative to what the process runs in: meaningless
    fs::path c = CanonicalFolder(folder);
    if (!c.empty()) folders.push_back(std::move(c));
  }
  return folders;
}

fs::path ResolveSymbolFile(std::u16string_view referencingFile, std::u16string_view rawName) {
  std::u16string name(Trim(rawName));
  if (name.empty() || HasControlCharacter(name)) return {};
  for (char16_t& c : name)
    if (c == u'\\') c = u'/';
  // Rooted names (and \\host\share) and drive letters point outside every
  // folder the import may read.
  if (name.front() == u'/') return {};
  if (name.size() >= 2 && name[1] == u':') return {};
  const fs::path relative = PathOf(name);
  if (!relative.has_extension()) {
    const fs::path file = LookUpSymbolLibrary(name);
    if (file.empty()) return {};
    for (const fs::path& folder : ConfiguredLibraryFolders())
      if (IsInsideFolder(file, folder)) return FileInside(folder, file.lexically_relative(folder));
    return {};
  }
  if (!referencingFile.empty()) {
    if (fs::path file = FileInside(PathOf(referencingFile).parent_path(), relative); !file.empty()) return file;
  }
  for (const fs::path& folder : ConfiguredLibraryFolders())
    if (fs::path file = FileInside(folder, relative); !file.empty()) return file;
  return {};
}

fs::path LookUpSymbolLibrary(std::u16string_view identifier) { return Index().Find(Trim(identifier)); }

void ResetSymbolLibraryIndex() { Index().Reset(); }

bool ReadLibraryIdentifier(const fs::path& file, std::u16string* identifier) {
  platform::UniqueFile handle(platform::OpenForRead(TextOf(file)));
  if (!handle.valid()) return false;
  WImportDataManager data(handle.get());
  CgmReaderHandle raw = nullptr;
  if (CgmReaderCreate(&raw, &data) != 0) return false;
  std::unique_ptr<CgmReader, ReaderDeleter> reader(raw);
  CgmReaderSetCallback(raw, kCgmBegMf, TakeMetafileName);
  std::u16string name;
  const int status = CgmReaderRead(raw, 0, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&name)));
  if (status != kCgmReadStopped && status != kCgmReadOk) return false;
  const std::u16string_view trimmed = Trim(name);
  if (trimmed.substr(0, kLibraryPrefix.size()) != kLibraryPrefix) return false;
  std::u16string id;
  for (size_t pos = 0; pos < trimmed.size();) {
    if (trimmed.substr(pos, kLibraryPrefix.size()) == kLibraryPrefix) {
      pos += kLibraryPrefix.size();
    } else {
      id.push_back(trimmed[pos++]);
    }
  }
  id = std::u16string(Trim(id));
  if (id.size() > kMaxIdentifier) return false;
  *identifier = std::move(id);
  return true;
}

bool ReadSymbolCacheEntry(const fs::path& file, SymbolCacheEntry* entry) {
  const std::u16string cache = CacheFilePath();
  const std::u16string section = TextOf(file);
  if (cache.empty() || !FitsCache(section) || !SystemIO::Path::FileExists(cache)) return false;
  SymbolCacheEntry e;
  e.identifier = host::IniParser::ReadString(cache, section, kIdKey);
  if (HasControlCharacter(e.identifier) || e.identifier.find(u']') != std::u16string::npos ||
      e.identifier.size() > kMaxIdentifier)
    return false;
  if (!ParseNumber(host::IniParser::ReadString(cache, section, kTimeKey), &e.modified) ||
      !ParseNumber(host::IniParser::ReadString(cache, section, kSizeKey), &e.size))
    return false;
  *entry = std::move(e);
  return true;
}

bool WriteSymbolCacheEntry(const fs::path& file, const SymbolCacheEntry& entry) {
  const std::u16string cache = CacheFilePath();
  const std::u16string section = TextOf(file);
  if (cache.empty() || !FitsCache(section)) return false;
  // An empty identifier is a library too ("SYMLIB" alone); it is kept so.
  if (!entry.identifier.empty() && !FitsCache(entry.identifier)) return false;
  // Each write replaces the file in one step; the time goes last, so an
  // entry cut short keeps the old time and does not match the file.
  return host::IniParser::WriteString(cache, section, kIdKey, entry.identifier) &&
         host::IniParser::WriteString(cache, section, kSizeKey, NumberText(entry.size)) &&
         host::IniParser::WriteString(cache, section, kTimeKey, NumberText(entry.modified));
}

}  // namespace cgmimport
