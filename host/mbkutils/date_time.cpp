/*
 * Gives today's local date as text, or the text of an environment variable exactly as it stands.
 */
#include "host/mbkutils/date_time.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/wide_text.h"

namespace host {

std::u16string LocalDateISO8601() {
  if (const char* fixed = std::getenv("CGMHOST_FIXED_DATE")) return platform::Utf8ToUtf16(fixed);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!::localtime_r(&now, &local)) return u"1970-01-01";
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return platform::Utf8ToUtf16(text);
}

}  // namespace host
