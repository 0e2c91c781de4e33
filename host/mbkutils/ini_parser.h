// Settings files in the ini format: "[Section]" lines, "key=value" lines,
// comments starting with ';' or '#'. Section and key names compare without
// regard to ASCII case; the first of duplicated sections or keys counts. The
// file is UTF-8 and is read afresh on every call.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/mbkutils/host_api.h"

namespace host {

class HOST_API IniParser {
 public:
  // The value of key; defaultValue when the file, the section or the key is
  // missing. Surrounding blanks and one pair of enclosing quotes are removed.
  static std::u16string ReadString(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                                   std::u16string_view defaultValue = u"");
  // The value as a decimal integer; defaultValue when it is missing or is not
  // an integer that fits.
  static int32_t ReadInt(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                         int32_t defaultValue);
  // Every key of the section with its value, in file order.
  static std::vector<std::pair<std::u16string, std::u16string>> ReadSection(std::u16string_view file,
                                                                            std::u16string_view section);
  // Sets key in section, adding either when missing and keeping the rest of
  // the file; the file and its folder are created when missing. The file is
  // replaced in one step, so a reader never sees half of it. False when the
  // file cannot be read or written, or when a name or the value would break
  // the line structure (line breaks, '=' in a key, ']' in a section).
  static bool WriteString(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                          std::u16string_view value);
};

}  // namespace host
