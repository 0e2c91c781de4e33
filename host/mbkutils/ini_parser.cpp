/*
 * Reads and changes ini files by splitting the text into lines and classifying each line on its
 * own. Every read loads the file, finds the first matching section header and visits the entries
 * up to the next header. A write loads the lines the same way, changes or inserts a single entry
 * and hands the whole list to WriteLines, which replaces the file. Lines the parser does not
 * understand are skipped on reading but stay in the list, which is how a write preserves them.
 */
#include "host/mbkutils/ini_parser.h"

#include <sys/stat.h>

#include <charconv>
#include <optional>

#include "host/mbkutils/path.h"
#include "platform/file.h"
#include "platform/temp_file.h"
#include "platform/wide_text.h"

namespace host {

namespace {

// A settings file larger than this is not a settings file.
constexpr int64_t kMaxIniBytes = 16 * 1024 * 1024;

// The result is a view into s, so the text behind s must outlive it.
std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\f\v";
  const size_t b = s.find_first_not_of(blanks);
  if (b == s.npos) return {};
  const size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// Takes off one matching pair only. The size test keeps a lone quote, which is both front and
// back, from counting as a pair.
std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
    return v.substr(1, v.size() - 2);
  return v;
}

// One line of the file as the parser sees it.
struct Line {
  // kOther covers blank lines, comments and lines that are neither header nor entry.
  enum Kind { kOther, kSection, kEntry } kind = kOther;
  // Both views point into the text given to Classify and are valid only as long as it is.
  std::string_view name;   // section or key
  std::string_view value;  // entry only
};

Line Classify(std::string_view raw) {
  Line line;
  const std::string_view t = Trim(raw);
  // A comment sign counts only at the start of a line: "a=1 ;x" has the value "1 ;x".
  if (t.empty() || t.front() == ';' || t.front() == '#') return line;
  if (t.front() == '[') {
    const size_t close = t.find(']');
    // Text after the ']' is ignored. Without a ']' the line is kOther, even if it contains '='.
    if (close != t.npos) {
      line.kind = Line::kSection;
      line.name = Trim(t.substr(1, close - 1));
    }
    return line;
  }
  // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c".
  const size_t eq = t.find('=');
  if (eq == t.npos) return line;
  line.kind = Line::kEntry;
  line.name = Trim(t.substr(0, eq));
  line.value = Unquote(Trim(t.substr(eq + 1)));
  return line;
}

// The file's lines; nullopt when it exists but cannot be read, an empty list
// when it does not exist.
std::optional<std::vector<std::string>> ReadLines(std::u16string_view file, bool* exists = nullptr) {
  std::vector<std::string> lines;
  if (exists) *exists = platform::FileExists(file);
  if (!platform::FileExists(file)) {
    // A folder of that name is a failure, not a missing file; otherwise WriteString would go on as
    // if it could create the file.
    if (platform::DirectoryExists(file)) return std::nullopt;
    return lines;
  }
  platform::UniqueFile f(platform::OpenForRead(file));
  if (!f.valid()) return std::nullopt;
  const int64_t size = platform::FileSize(f.get());
  // The limit is checked before the buffer is allocated.
  if (size < 0 || size > kMaxIniBytes) return std::nullopt;
  std::string text(static_cast<size_t>(size), '\0');
  uint64_t got = 0;
  if (!platform::ReadFile(f.get(), text.data(), text.size(), &got)) return std::nullopt;
  // The file may have shrunk since its size was taken, so only the bytes really read are kept.
  text.resize(got);
  // A byte order mark left in place would stick to the first line and hide a '[' there.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    // A last line without a line break still counts: "a\nb" gives two lines, and so does "a\nb\n".
    if (nl == text.npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = nl + 1;
  }
  return lines;
}

// Index of the first line of the section's header, or npos.
size_t FindSection(const std::vector<std::string>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line l = Classify(lines[i]);
    if (l.kind == Line::kSection && platform::EqualsNoCase(l.name, section)) return i;
  }
  return std::string::npos;
}

// Calls visit(index, line) for each entry of the section until it answers true.
template <typename Visit>
void ForEachEntry(const std::vector<std::string>& lines, std::string_view section, Visit visit) {
  const size_t head = FindSection(lines, section);
  if (head == std::string::npos) return;
  for (size_t i = head + 1; i < lines.size(); ++i) {
    const Line l = Classify(lines[i]);
    // Any header ends the section, so entries under a second header of the same name are not
    // visited.
    if (l.kind == Line::kSection) return;
    if (l.kind == Line::kEntry && visit(i, l)) return;
  }
}

std::optional<std::string> Lookup(std::u16string_view file, std::u16string_view section, std::u16string_view key) {
  const auto lines = ReadLines(file);
  if (!lines) return std::nullopt;
  const std::string s = platform::Utf16ToUtf8(section), k = platform::Utf16ToUtf8(key);
  std::optional<std::string> found;
  ForEachEntry(*lines, s, [&](size_t, const Line& l) {
    if (!platform::EqualsNoCase(l.name, k)) return false;
    // The value is copied because l.value points into lines, which is gone after the return.
    found.emplace(l.value);
    return true;
  });
  return found;
}

bool HasLineBreak(std::u16string_view s) { return s.find_first_of(u"\r\n") != s.npos || s.find(u'\0') != s.npos; }

// A value that reading would change (blanks at its ends, enclosing quotes)
// is written in quotes so that it reads back as written.
std::string EncodeValue(std::u16string_view value) {
  std::string v = platform::Utf16ToUtf8(value);
  if (v.empty()) return v;
  // The value " a" is stored as "\" a\"". A value already in quotes gets a second pair, of which
  // reading removes only the outer one.
  if (Trim(v).size() != v.size() || Unquote(v).size() != v.size()) return "\"" + v + "\"";
  return v;
}

// Writes the lines to a temporary file and renames it over the target. The temporary file lies in
// the target's own folder because a rename cannot cross file systems.
bool WriteLines(std::u16string_view file, const std::vector<std::string>& lines, bool existed) {
  const std::u16string folder = SystemIO::Path::GetDirectoryName(file);
  if (!folder.empty() && !platform::CreateDirectories(folder)) return false;
  std::string text;
  // Every line gets "\n", whatever ending it was read with.
  for (const auto& l : lines) text += l + "\n";
  std::u16string tmpPath;
  platform::UniqueFile out;
  if (!platform::CreateTempFileIn(folder.empty() ? u"." : folder, u".ini-", &tmpPath, &out)) return false;
  // The rename below replaces the file; keep the permissions it had.
  if (existed) {
    struct stat st;
    if (::stat(platform::Utf16ToUtf8(file).c_str(), &st) == 0) ::fchmod(out.get(), st.st_mode & 07777);
  }
  // The data is synced before the rename, so the final name does not come to stand for contents
  // that have not reached the disk.
  const bool ok = platform::WriteFile(out.get(), text.data(), text.size()) && platform::SyncFile(out.get());
  out.reset();
  if (!ok || !platform::RenameFile(tmpPath, file)) {
    platform::DeleteFile(tmpPath);
    return false;
  }
  return true;
}

}  // namespace

std::u16string IniParser::ReadString(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                                     std::u16string_view defaultValue) {
  const auto v = Lookup(file, section, key);
  return v ? platform::Utf8ToUtf16(*v) : std::u16string(defaultValue);
}

int32_t IniParser::ReadInt(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                           int32_t defaultValue) {
  const auto v = Lookup(file, section, key);
  if (!v) return defaultValue;
  std::string_view digits = *v;
  // from_chars accepts a leading '-' but not a '+'.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int32_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n, 10);
  // Parsing must use up the whole value: "12px" stops early and gives the default, and so does a
  // number too large for int32_t.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return defaultValue;
  return n;
}

std::vector<std::pair<std::u16string, std::u16string>> IniParser::ReadSection(std::u16string_view file,
                                                                              std::u16string_view section) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  const auto lines = ReadLines(file);
  if (!lines) return out;
  ForEachEntry(*lines, platform::Utf16ToUtf8(section), [&](size_t, const Line& l) {
    const std::u16string k = platform::Utf8ToUtf16(l.name);
    // A key already listed is skipped, which makes the first duplicate win. The visitor answers
    // false throughout so that the walk covers the whole section.
    for (const auto& [seen, v] : out)
      if (platform::EqualsNoCase(seen, k)) return false;
    out.emplace_back(k, platform::Utf8ToUtf16(l.value));
    return false;
  });
  return out;
}

bool IniParser::WriteString(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                            std::u16string_view value) {
  if (file.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  const std::string s(Trim(platform::Utf16ToUtf8(section))), k(Trim(platform::Utf16ToUtf8(key)));
  // Such names would read back as something else: "[k" as a header, ";k" or "#k" as a comment, and
  // "a=b" as key "a".
  if (s.empty() || k.empty() || s.find(']') != s.npos || k.find('=') != k.npos || k.front() == '[' ||
      k.front() == ';' || k.front() == '#')
    return false;
  bool existed = false;
  auto lines = ReadLines(file, &existed);
  if (!lines) return false;
  const std::string entry = k + "=" + EncodeValue(value);

  const size_t head = FindSection(*lines, s);
  if (head == std::string::npos) {
    // A blank line sets the new section off from the text before it, unless the file already ends
    // in one.
    if (!lines->empty() && !Trim(lines->back()).empty()) lines->push_back("");
    lines->push_back("[" + s + "]");
    lines->push_back(entry);
    return WriteLines(file, *lines, existed);
  }
  std::optional<size_t> at;
  ForEachEntry(*lines, s, [&](size_t i, const Line& l) {
    if (!platform::EqualsNoCase(l.name, k)) return false;
    at = i;
    return true;
  });
  if (at) {
    // The rest of the line is rebuilt: setting "key" to 2 turns "Key = 1" into "Key=2".
    const std::string spelling(Classify((*lines)[*at]).name);  // keep the key as the file spells it
    (*lines)[*at] = spelling + "=" + EncodeValue(value);
  } else {
    // After the section's last entry, before the blank lines that part it
    // from the next section.
    size_t insert = head + 1;
    // With the header at index 3, entries at 4 and 5, a blank line at 6 and the next header at 7,
    // insert ends as 6. A section without entries gets the new one right below its header.
    for (size_t i = head + 1; i < lines->size(); ++i) {
      const Line l = Classify((*lines)[i]);
      if (l.kind == Line::kSection) break;
      if (l.kind == Line::kEntry) insert = i + 1;
    }
    lines->insert(lines->begin() + static_cast<std::ptrdiff_t>(insert), entry);
  }
  return WriteLines(file, *lines, existed);
}

}  // namespace host
