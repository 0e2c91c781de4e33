// The fourteen PostScript base fonts: PostScript name to family and host
// style word, and back.
#pragma once
#include <cstdint>
#include <string_view>

struct PostScriptFont {
  const char16_t* postScriptName;
  uint32_t styleFlags;  // one host style bit
  const char16_t* family;
};

inline constexpr int kPostScriptFontCount = 14;
const PostScriptFont* PostScriptFontTable();

// The first row whose PostScript name equals name without regard to case.
const PostScriptFont* FindPostScriptFontByName(std::u16string_view name);
// The first row of the family (without regard to case) whose style equals
// the low 18 bits of styleFlags.
const PostScriptFont* FindPostScriptFontByFamily(std::u16string_view family, uint32_t styleFlags);
