// The system code page settings and the code-page to character-set service.
#pragma once
#include <cstdint>

#include "host/mbkxml/host_api.h"

namespace host {

// The system ANSI code page. A setting of the stand-in: 1252 unless the
// environment variable CGM_HOST_ANSI_CODE_PAGE names another known code page,
// or a test sets it.
HOST_API uint32_t GetSystemAnsiCodePage();
HOST_API void SetSystemAnsiCodePage(uint32_t codePage);

// Windows character-set numbers.
enum : int32_t {
  kCharSetAnsi = 0,
  kCharSetDefault = 1,
  kCharSetSymbol = 2,
  kCharSetShiftJis = 128,
  kCharSetHangul = 129,
  kCharSetGb2312 = 134,
  kCharSetBig5 = 136,
  kCharSetGreek = 161,
  kCharSetTurkish = 162,
  kCharSetVietnamese = 163,
  kCharSetHebrew = 177,
  kCharSetArabic = 178,
  kCharSetBaltic = 186,
  kCharSetRussian = 204,
  kCharSetThai = 222,
  kCharSetEastEurope = 238,
};

class HOST_API WGlbSystemCodePage {
 public:
  // The character set of a code page; false when the code page has none.
  static bool GetCharSet(uint32_t codePage, int32_t* charSet);
  // The code page of a character set, or 0 when it has none.
  static uint32_t GetCodePage(int32_t charSet);
};

}  // namespace host
