// Wide text is UTF-16 throughout the module; the operating system speaks UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Invalid sequences become U+FFFD; neither direction fails.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// ASCII-only case folding, as file and ini-key comparisons need.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace platform
