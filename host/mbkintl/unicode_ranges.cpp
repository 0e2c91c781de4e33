/*
 * Picks a Windows character set for one UTF-16 code unit in two independent ways. The search
 * converts the character to each candidate's code page and back, and accepts the first set that
 * returns it unchanged. The estimate only compares the code unit with fixed block ranges and
 * converts nothing.
 */
#include "host/mbkintl/unicode_ranges.h"

#include <string>

#include "host/mbkintl/system_code_page.h"
#include "platform/code_page.h"

namespace host {

namespace {

// Whether the character survives a round trip through the set's code page.
bool CharSetHolds(int32_t charSet, char16_t ch) {
  // The symbol set is decided by range alone, without a conversion.
  if (charSet == kCharSetSymbol) return ch >= 0xF020 && ch <= 0xF0FF;
  const uint32_t cp = WGlbSystemCodePage::GetCodePage(charSet);
  if (cp == 0 || !platform::IsCodePageKnown(cp)) return false;
  std::string bytes;
  bool lossy = false;
  const std::u16string text(1, ch);
  // The lossy flag and the comparison below both keep a substituted character from passing as a
  // match.
  if (!platform::WideToMultiByte(cp, text, &bytes, &lossy) || lossy) return false;
  std::u16string back;
  return platform::MultiByteToWide(cp, bytes, &back) && back == text;
}

// The order settles ties. Greek and Cyrillic letters also exist in the East Asian code pages, so
// the single-byte sets come first: U+0416 is not in 1252 or 1250 and is found in the Russian set.
constexpr int32_t kSearchOrder[] = {
    kCharSetAnsi,    kCharSetEastEurope, kCharSetRussian, kCharSetGreek,  kCharSetTurkish,
    kCharSetHebrew,  kCharSetArabic,     kCharSetBaltic,  kCharSetVietnamese, kCharSetThai,
    kCharSetShiftJis, kCharSetGb2312,    kCharSetHangul,  kCharSetBig5,   kCharSetSymbol,
};

}  // namespace

int32_t WUnicodeRangesFontID::FindCharsetForChar(CGlbChar c, const int32_t* preferred, int32_t count, int32_t,
                                                 int32_t) {
  if (c.ch == 0) return -1;
  // A null list or a count of zero goes straight to the general search.
  for (int32_t i = 0; preferred && i < count; ++i)
    if (CharSetHolds(preferred[i], c.ch)) return preferred[i];
  for (int32_t cs : kSearchOrder)
    if (CharSetHolds(cs, c.ch)) return cs;
  return -1;
}

int32_t WUnicodeRangesFontID::EstimateCharsetForChar(CGlbChar c, int32_t) {
  const char16_t ch = c.ch;
  // Upper bounds are exclusive, and characters between the blocks give -1, for example U+2014. Han
  // characters always give GB2312, even in Japanese text.
  if (ch < 0x0250) return kCharSetAnsi;
  if (ch >= 0x0370 && ch < 0x0400) return kCharSetGreek;
  if (ch >= 0x0400 && ch < 0x0530) return kCharSetRussian;
  if (ch >= 0x0590 && ch < 0x0600) return kCharSetHebrew;
  if (ch >= 0x0600 && ch < 0x0700) return kCharSetArabic;
  if (ch >= 0x0E00 && ch < 0x0E80) return kCharSetThai;
  if (ch >= 0x3040 && ch < 0x3100) return kCharSetShiftJis;
  if ((ch >= 0x1100 && ch < 0x1200) || (ch >= 0xAC00 && ch < 0xD7B0)) return kCharSetHangul;
  if (ch >= 0x4E00 && ch < 0xA000) return kCharSetGb2312;
  if (ch >= 0xF000 && ch < 0xF100) return kCharSetSymbol;
  return -1;
}

}  // namespace host
