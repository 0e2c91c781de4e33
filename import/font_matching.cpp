/*
 * Turns what a metafile says about fonts and character sets into what the host's font manager
 * takes: a name, style bits, a character set and a code page. ApplyFontProperties may give a font
 * its mapped name and style first; AddFontToMapping later fills in what is still unset, though a
 * base font row replaces both. For text, ResolveCharacterSet finds the encoding of a numbered set,
 * with CharSetToCodePage for the plain code pages, and DecodeTextString decodes with it.
 * FontRecord and the mapping session carry the state from call to call and are changed in place.
 */
#include "import/font_matching.h"

#include <algorithm>
#include <array>

#include "host/mbkintl/system_code_page.h"
#include "import/host_port.h"
#include "model/base_fonts.h"
#include "model/cgm_string.h"
#include "model/document.h"

namespace cgmimport {

namespace {

// Folds ASCII letters alone; other characters pass unchanged, so the length and positions of the
// name stay the same.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool IsStyleSeparator(char16_t c) { return c == u' ' || c == u'-' || c == u'_' || c == u':'; }

struct StyleWord {
  std::u16string_view word;
  uint32_t plain;
  uint32_t italic;  // 0: a posture word
};

// The posture rows must stay first: ParseFontStyleWords picks the plain or the italic column by
// whether a posture word was already found. In each weight row the italic bit is twice the plain
// one.
constexpr std::array<StyleWord, 11> kStyleWords = {{
    {u"ITALIC", 0, 0},
    {u"OBLIQUE", 0, 0},
    {u"BOLD", 4096, 8192},
    {u"SEMIBOLD", 1024, 2048},
    {u"EXTRABOLD", 16384, 32768},
    {u"THIN", 1, 2},
    {u"EXTRALIGHT", 4, 8},
    {u"LIGHT", 16, 32},
    {u"MEDIUM", 256, 512},
    {u"BLACK", 0x10000, 0x20000},
    {u"ULTRA", 0x10000, 0x20000},
}};

// The first value of a member as an integer; false when it has none.
bool MemberInteger(const CgmSdrMember& m, int64_t* out) {
  if (m.count == 0 || !m.values) return false;
  switch (m.storage) {
    case kSdrInt32: *out = *static_cast<const int32_t*>(m.values); return true;
    case kSdrUint32: *out = *static_cast<const uint32_t*>(m.values); return true;
    case kSdrDouble: {
      const double d = *static_cast<const double*>(m.values);
      // Written as a negated range test so that NaN is refused too; the cast below is only defined
      // for values that fit. A fraction is cut off, 2.9 gives 2.
      if (!(d > -2147483648.0 && d < 2147483648.0)) return false;
      *out = static_cast<int64_t>(d);
      return true;
    }
    default: return false;
  }
}

// Points into the member's own storage; nothing is copied, so it must not outlive the element.
const CgmString* MemberString(const CgmSdrMember& m) {
  if (m.count == 0 || !m.values || m.storage != kSdrString) return nullptr;
  return static_cast<const CgmString*>(m.values);
}

// Gives the plain column of kStyleWords; the caller doubles it for italic. Codes not listed, 4 and
// 5 among them, count as normal weight.
uint32_t WeightStyle(int64_t weight) {
  switch (weight) {
    case 1: return 1;
    case 2: return 4;
    case 3: return 16;
    case 6: return 1024;
    case 7: return 4096;
    case 8: return 16384;
    case 9: return 0x10000;
    default: return 64;
  }
}

int CountOf(const uint8_t* d, uint32_t n, uint8_t c) {
  return static_cast<int>(std::count(d, d + n, c));
}

}  // namespace

// Works on an upper-case copy and removes each word it finds, so its letters cannot match a later
// row; the last matching row decides. "Arial-BoldItalic" loses ITALIC first (128, italic set),
// then BOLD gives its italic bit, 8192. Without a style word the answer is 64.
uint32_t ParseFontStyleWords(std::u16string_view name) {
  uint32_t style = kStyleNormal;
  bool italic = false;
  std::u16string upper(name);
  for (auto& c : upper) c = Upper(c);
  for (const StyleWord& w : kStyleWords) {
    const size_t at = upper.find(w.word);
    if (at == std::u16string::npos) continue;
    size_t from = at;
    // One separator before the word goes with it: "ARIAL-BOLD" becomes "ARIAL".
    if (from > 0 && IsStyleSeparator(upper[from - 1])) --from;
    upper.erase(from, at + w.word.size() - from);
    if (w.plain == 0) {
      style = kStyleItalic;
      italic = true;
    } else {
      style = italic ? w.italic : w.plain;
    }
  }
  return style;
}

int32_t AddFontToMapping(FontMapSession& session, FontMapper* mapper, FontRecord& font, uint32_t codePage) {
  session.codePage = codePage;
  if (font.name.empty()) return -1;
  if (font.mappedName.empty()) font.mappedName = font.name;
  // Flags that FONT PROPERTIES set earlier are kept; the name is searched only when there are
  // none.
  if (!font.styleFlags) font.styleFlags = ParseFontStyleWords(font.name);
  // Marked as found, a font is not looked up again for the next text that uses it, when its name
  // is already the family name.
  if (!font.found) {
    if (const PostScriptFont* row = FindPostScriptFontByName(font.name)) {
      font.found = true;
      font.name = row->family;
      font.mappedName = row->family;
      font.styleFlags = row->styleFlags & kStyleMask;
    }
  }
  // The record is completed before this test, so it is filled in even when nothing can be queued.
  if (!session.active || !mapper) return -1;
  int32_t charSet = 0;
  // Unicode texts (UTF-8, UTF-16) have no Windows character set of their
  // own; refusing them would fail the whole import, so their fonts are asked
  // for in the default set.
  const bool unicode = codePage == 65001 || codePage == 1200 || codePage == 1201;
  if (unicode) charSet = host::kCharSetDefault;
  else if (!host::WGlbSystemCodePage::GetCharSet(codePage, &charSet)) return -1;
  return mapper->AddFontInfoToBeMapped(session.fontMapList, font.name, charSet, *font.styleFlags);
}

// Clears the session even without a mapper; a second call then does nothing more.
void EndFontMapping(FontMapSession& session, FontMapper* mapper) {
  if (session.active && mapper) mapper->EndMapFonts(session.fontMapList);
  session.active = 0;
  session.fontMapList = nullptr;
}

// Three passes over the members, since they may come in any order: first which font is meant, then
// its name and posture, then its weight.
void ApplyFontProperties(WFontMatchInfo& match, const WCGMDocument& doc, const CgmFontProperties& props) {
  if (props.count == 0 || !props.indicators || !props.values) return;
  FontRecord* font = nullptr;
  for (uint32_t i = 0; i < props.count; ++i) {
    if (props.indicators[i] != 1) continue;
    int64_t v = 0;
    if (MemberInteger(props.values[i], &v)) {
      // From a number counted from 1 to a list position: value 2 with font base 0 gives position
      // 1, the second font. Out of range leaves the fonts unchanged.
      const int64_t pos = v + static_cast<int64_t>(doc.fontBase) - 1;
      if (pos >= 0 && pos < static_cast<int64_t>(match.fonts.size())) font = &match.fonts[static_cast<size_t>(pos)];
    }
    // The first indicator 1 settles the font, whether or not its value could be used.
    break;
  }
  if (!font) return;
  bool italic = false;
  for (uint32_t i = 0; i < props.count; ++i) {
    const CgmSdrMember& m = props.values[i];
    int64_t v = 0;
    switch (props.indicators[i]) {
      case 4:
        if (const CgmString* s = MemberString(m)) font->mappedName = DecodeCgmBytes(*s, doc.stringEncoding);
        break;
      case 5:
        if (MemberInteger(m, &v)) italic = (v == 2 || v == 4);
        break;
      default: break;
    }
  }
  for (uint32_t i = 0; i < props.count; ++i) {
    int64_t v = 0;
    if (props.indicators[i] == 6 && MemberInteger(props.values[i], &v)) {
      const uint32_t style = WeightStyle(v);
      // Weight 7 with italic gives 4096 * 2 = 8192; a normal weight gives 64 * 2 = 128, which is
      // kStyleItalic.
      font->styleFlags = italic ? style * 2 : style;
    }
  }
}

// Types 0 and 4 compare the whole designation, types 1 to 3 its first byte. What is not recognised
// reads as 1252.
uint32_t CharSetToCodePage(int32_t type, const uint8_t* d, uint32_t n) {
  // A null designation counts as empty, and the view below still gets a valid pointer.
  if (!d) n = 0;
  const std::string_view des(reinterpret_cast<const char*>(d ? d : reinterpret_cast<const uint8_t*>("")), n);
  switch (type) {
    case 0:
      if (n == 1) {
        if (des == "H") return 20107;
        if (des == ":") return 42;
      } else if (des == "*:" || des == "&:") {
        return 42;
      }
      return 1252;
    case 1: return (n > 0 && des[0] == 'M') ? 1254 : 1252;
    case 2:
      if (n > 0 && des[0] == 'A') return 936;
      if (n > 0 && des[0] == 'C') return 949;
      return 1252;
    case 3: return (n > 0 && (des[0] == 0x40 || des[0] == 'B')) ? 932 : 1252;
    case 4:
      // Other complete codes are UTF-8 or UTF-16, which the text decoding
      // settles before it asks; whatever else comes reads as Windows-1252.
      return des == "WINDOWS-ANSI" ? host::GetSystemAnsiCodePage() : 1252;
    default: return 1252;
  }
}

void ResolveCharacterSet(const WCGMDocument& doc, int64_t number, uint32_t* kind, uint32_t* codePage) {
  *kind = kTextCodePage;
  const auto& sets = doc.fontMatch.charSets;
  if (sets.empty()) {
    static const uint8_t kB[1] = {'B'};
    *codePage = CharSetToCodePage(0, kB, 1);
    return;
  }
  const FontMatchCharSet& cs =
      (number >= 1 && number <= static_cast<int64_t>(sets.size())) ? sets[static_cast<size_t>(number - 1)] : sets.front();
  const uint8_t* d = cs.designation.data();
  const uint32_t n = static_cast<uint32_t>(cs.designation.size());
  // One 'I' means UTF-8 and one 'L' UTF-16. The count must be exactly one: "WINDOWS-ANSI" has two
  // 'I' and no 'L', so it goes on to CharSetToCodePage.
  if (cs.type == 4 && CountOf(d, n, '/') < 2) {
    if (CountOf(d, n, 'I') == 1) {
      *kind = kTextUtf8;
      *codePage = 65001;
      return;
    }
    if (CountOf(d, n, 'L') == 1) {
      *kind = kTextUtf16Be;
      *codePage = 1201;
      return;
    }
  }
  *codePage = CharSetToCodePage(cs.type, d, n);
}

uint32_t DecodeTextString(const CgmString& s, const WCGMDocument& doc, int64_t charSetNumber, std::u16string* text) {
  uint32_t kind = kTextCodePage, codePage = 1252;
  ResolveCharacterSet(doc, charSetNumber, &kind, &codePage);
  std::u16string decoded;
  if (s.length > 0 && s.bytes) {
    if (kind == kTextUtf8) decoded = DecodeCgmBytes(s, kCgmStringUtf8);
    else if (kind == kTextUtf16Be) decoded = DecodeCgmBytes(s, kCgmStringUtf16Be);
    else if (!MultiByteToWide(s, codePage, &decoded)) {
      // The bytes do not decode under the set's code page, so they are read as 1252, which also
      // becomes the code page reported.
      codePage = 1252;
      MultiByteToWide(s, codePage, &decoded);
    }
  }
  uint32_t result = codePage;
  if (!decoded.empty()) {
    // The first character may call for another code page than the set has; 0 means no answer and
    // keeps the set's own.
    const uint32_t cp = host::WGlbSystemCodePage::GetCodePage(GetCharsetForChar(decoded[0], codePage));
    if (cp != 0) result = cp;
  }
  if (text) *text = std::move(decoded);
  return result;
}

}  // namespace cgmimport
