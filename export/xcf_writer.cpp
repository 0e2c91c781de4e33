/*
 * Builds the XML companion of an export in memory and puts it on disk as one file. Begin makes the
 * root, AddBinding hangs an element under it, and the caller fills that element through Set, Child
 * and Append. Host text goes through MakeXmlName or EscapeXmlValue, which both read it one code
 * point at a time and give UTF-8. Attribute names and values are converted when set, element names
 * when written. Serialize walks the tree depth first, and Save stages its text in a temporary file
 * before the rename.
 */
#include "export/xcf_writer.h"

#include "host/mbkutils/path.h"
#include "platform/file.h"
#include "platform/temp_file.h"

namespace {

constexpr std::u16string_view kXcfNamespace = u"http://www.cgmopen.org/schema/webcgm/";

// The code points of text; lone surrogates give nothing.
template <typename Fn>
void ForEachCodePoint(std::u16string_view text, Fn fn) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
      // high half without its low half is skipped alone, so the unit after it is still read in its
      // own right.
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        fn(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
        ++i;
      }
      continue;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) continue;
    fn(c);
  }
}

// Surrogates need no test here, since ForEachCodePoint passes none on.
bool XmlAllows(char32_t c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  return c != 0xFFFE && c != 0xFFFF;
}

// The range decides the length, from one to four bytes: 0xE9 becomes C3 A9 and 0x20AC becomes E2
// 82 AC.
void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Name characters of XML 1.0 fifth edition. Colons are left out: a name
// with one would claim a namespace prefix that the file never declares.
bool IsNameStart(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

void Indent(std::string* out, int depth) { out->append(static_cast<size_t>(depth) * 2, ' '); }

}  // namespace

std::string MakeXmlName(std::u16string_view text) {
  std::string out;
  bool first = true;
  ForEachCodePoint(text, [&](char32_t c) {
    // The first character is tested twice, as a start and as a name character: "1st" becomes
    // "_1st", but "#a" becomes "__a", one underscore for the start and one for the sign.
    if (first && !IsNameStart(c)) out.push_back('_');
    if (IsNameChar(c)) AppendUtf8(&out, c);
    else out.push_back('_');
    first = false;
  });
  // Empty text and text of lone surrogates end here, because a tag or attribute cannot go without
  // a name.
  if (out.empty()) out.assign(1, '_');
  return out;
}

std::string EscapeXmlValue(std::u16string_view text) {
  std::string out;
  ForEachCodePoint(text, [&](char32_t c) {
    if (!XmlAllows(c)) return;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // XML parsers turn a raw CR, LF or TAB in an attribute value into a space; as character
      // references they survive reading.
      case '\r': out += "&#13;"; break;
      case '\n': out += "&#10;"; break;
      case '\t': out += "&#9;"; break;
      default: AppendUtf8(&out, c);
    }
  });
  return out;
}

void XcfWriter::Element::Set(std::u16string_view name, std::u16string_view value, std::u16string_view from) {
  // The host's name is the key, not the XML name. Setting it again replaces the value in place and
  // keeps the XML name and position it got first.
  const std::u16string original(from.empty() ? name : from);
  if (auto it = byOriginal_.find(original); it != byOriginal_.end()) {
    attributes_[it->second].second = EscapeXmlValue(value);
    return;
  }
  const std::string base = MakeXmlName(name);
  std::string xmlName = base;
  // Different host names can meet in one XML name: once "a b" has taken a_b, "a#b" gets a_b_2.
  for (size_t n = 2;; ++n) {
    bool taken = false;
    for (const auto& a : attributes_) taken = taken || a.first == xmlName;
    // The namespace declarations of the root are not data.
    taken = taken || xmlName == "xmlns" || xmlName.rfind("xmlns", 0) == 0;
    if (!taken) break;
    xmlName = base + "_" + std::to_string(n);
  }
  // Taken before the pair is added, the size is the index of that pair. An index stays right when
  // the vector grows, where a pointer would not.
  byOriginal_.emplace(original, attributes_.size());
  attributes_.emplace_back(std::move(xmlName), EscapeXmlValue(value));
}

// Finds only what an earlier Child call made. An element added by Append is not in the map, so
// Child makes another beside it.
XcfWriter::Element* XcfWriter::Element::Child(std::u16string_view name) {
  const std::u16string key(name);
  if (auto it = childByName_.find(key); it != childByName_.end()) return it->second;
  Element* child = Append(name);
  childByName_.emplace(key, child);
  return child;
}

XcfWriter::Element* XcfWriter::Element::Append(std::u16string_view name) {
  children_.push_back(std::make_unique<Element>(std::u16string(name)));
  return children_.back().get();
}

void XcfWriter::Element::WriteChildren(std::string* out, int depth) const {
  for (const auto& c : children_) c->Write(out, depth);
}

void XcfWriter::Element::Write(std::string* out, int depth) const {
  Indent(out, depth);
  const std::string name = MakeXmlName(name_);
  *out += '<';
  *out += name;
  // Set has already escaped the values; a second pass here would escape the ampersands of the
  // first.
  for (const auto& [key, value] : attributes_) {
    *out += ' ';
    *out += key;
    *out += "=\"";
    *out += value;
    *out += '"';
  }
  if (children_.empty()) {
    *out += "/>\n";
    return;
  }
  *out += ">\n";
  WriteChildren(out, depth + 1);
  Indent(out, depth);
  *out += "</" + name + ">\n";
}

bool XcfWriter::Begin(std::u16string_view version) {
  // An empty version leaves the present tree alone. Any other replaces it, which ends the life of
  // the elements AddBinding returned before.
  if (version.empty()) return false;
  version_ = std::u16string(version);
  root_ = std::make_unique<Element>(u"webcgm");
  bindings_ = 0;
  return true;
}

XcfWriter::Element* XcfWriter::AddBinding(std::u16string_view apsid) {
  if (!root_) return nullptr;
  // Each structure has its own entry, even when two share an identifier.
  Element* e = root_->Append(u"bindById");
  ++bindings_;
  e->Set(u"apsid", apsid);
  return e;
}

std::string XcfWriter::Serialize(std::u16string_view fileName) const {
  // The root tag is written here, so root_ serves only as the holder of the children; its own name
  // and attributes do not reach the file.
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<webcgm xmlns=\"" + EscapeXmlValue(kXcfNamespace) + "\" version=\"" + EscapeXmlValue(version_) +
         "\" id=\"root-cgm\" filename=\"" + EscapeXmlValue(fileName) + "\"";
  if (!root_ || !root_->HasChildren()) return out + "/>\n";
  out += ">\n";
  root_->WriteChildren(&out, 1);
  return out + "</webcgm>\n";
}

bool XcfWriter::Save(const std::u16string& path, std::u16string_view fileName) const {
  const std::string text = Serialize(fileName);
  std::u16string folder = SystemIO::Path::GetDirectoryName(path);
  // A bare file name has no folder part. The temporary file then goes to the current folder, so
  // that the rename stays within one folder.
  if (folder.empty()) folder.assign(1, u'.');
  std::u16string staged;
  platform::UniqueFile file;
  if (!platform::CreateTempFileIn(folder, u".xcf-", &staged, &file)) return false;
  // The data is synced before the rename, so that path does not come to name a file whose contents
  // are still unwritten.
  const bool written = platform::WriteFile(file.get(), text.data(), text.size()) && platform::SyncFile(file.get());
  // Closed first, since an open file can block its own rename or deletion on Windows.
  file.reset();
  if (!written || !platform::RenameFile(staged, path)) {
    platform::DeleteFile(staged);
    return false;
  }
  return true;
}
