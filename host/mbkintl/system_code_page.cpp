/*
 * Keeps the process-wide ANSI code page and translates between code pages and Windows character
 * sets with one table read in both directions. The default character set has no row: it resolves
 * to the current ANSI setting, so its answer changes with that setting.
 */
#include "host/mbkintl/system_code_page.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/code_page.h"

namespace host {

namespace {

struct CharSetRow {
  int32_t charSet;
  uint32_t codePage;
};

// 42 is the symbol code page; 1252 stands first so that ANSI maps to it.
constexpr CharSetRow kCharSets[] = {
    {kCharSetAnsi, 1252},      {kCharSetSymbol, 42},       {kCharSetShiftJis, 932},
    {kCharSetHangul, 949},     {kCharSetGb2312, 936},      {kCharSetBig5, 950},
    {kCharSetGreek, 1253},     {kCharSetTurkish, 1254},    {kCharSetVietnamese, 1258},
    {kCharSetHebrew, 1255},    {kCharSetArabic, 1256},     {kCharSetBaltic, 1257},
    {kCharSetRussian, 1251},   {kCharSetThai, 874},        {kCharSetEastEurope, 1250},
};

uint32_t InitialAnsiCodePage() {
  const char* env = std::getenv("CGM_HOST_ANSI_CODE_PAGE");
  if (env) {
    uint32_t cp = 0;
    const char* end = env + std::strlen(env);
    // The whole value must be decimal digits: "1251" is taken if the platform knows it, while
    // "1251x", " 1251" and an empty value fall back to 1252.
    auto [p, ec] = std::from_chars(env, end, cp);
    if (ec == std::errc() && p == end && platform::IsCodePageKnown(cp)) return cp;
  }
  return platform::kCodePageWindows1252;
}

// The environment is read once, on first use by a getter or setter; later changes to the variable
// have no effect.
std::atomic<uint32_t>& AnsiCodePage() {
  static std::atomic<uint32_t> cp{InitialAnsiCodePage()};
  return cp;
}

}  // namespace

uint32_t GetSystemAnsiCodePage() { return AnsiCodePage().load(); }

void SetSystemAnsiCodePage(uint32_t codePage) { AnsiCodePage().store(codePage); }

bool WGlbSystemCodePage::GetCharSet(uint32_t codePage, int32_t* charSet) {
  for (const auto& row : kCharSets)
    if (row.codePage == codePage) {
      *charSet = row.charSet;
      return true;
    }
  // *charSet is left untouched for a page without a row, such as 65001.
  return false;
}

uint32_t WGlbSystemCodePage::GetCodePage(int32_t charSet) {
  if (charSet == kCharSetDefault) return GetSystemAnsiCodePage();
  for (const auto& row : kCharSets)
    if (row.charSet == charSet) return row.codePage;
  return 0;
}

}  // namespace host
