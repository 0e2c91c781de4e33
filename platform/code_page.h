// Windows code-page numbers (the metafile and the host both name text
// encodings by them) converted on iconv.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint32_t kCodePageUtf8 = 65001;
inline constexpr uint32_t kCodePageLatin1 = 28591;
inline constexpr uint32_t kCodePageWindows1252 = 1252;

// The iconv name of a code page, or nullptr when it has none here.
const char* CodePageName(uint32_t codePage);
bool IsCodePageKnown(uint32_t codePage);

// Bytes in codePage to UTF-16. Bytes that are not valid in the code page
// become U+FFFD. False, with *out empty, only for an unknown code page.
bool MultiByteToWide(uint32_t codePage, std::string_view bytes, std::u16string* out);

// UTF-16 to bytes in codePage. Characters the code page lacks become '?'
// and set *lossy. False, with *out empty, only for an unknown code page.
bool WideToMultiByte(uint32_t codePage, std::u16string_view text, std::string* out, bool* lossy = nullptr);

}  // namespace platform
