/*
 * Looks up a fixed table by linear scan, either from PostScript name to row or from family and
 * style back to a row; results point into static storage, so callers never free them.
 */
#include "model/base_fonts.h"

#include "platform/wide_text.h"

namespace {

// The array size is explicit, so a row removed without lowering the count leaves null names that
// the lookups would still read.
constexpr PostScriptFont kFonts[kPostScriptFontCount] = {
    {u"Times-Roman", 256, u"Times"},
    {u"Times-Bold", 4096, u"Times"},
    {u"Times-Italic", 512, u"Times"},
    {u"Times-BoldItalic", 8192, u"Times"},
    {u"Helvetica", 256, u"Helvetica"},
    {u"Helvetica-Bold", 4096, u"Helvetica"},
    {u"Helvetica-Oblique", 512, u"Helvetica"},
    {u"Helvetica-BoldOblique", 8192, u"Helvetica"},
    {u"Courier", 256, u"Courier"},
    {u"Courier-Bold", 4096, u"Courier"},
    {u"Courier-Oblique", 512, u"Courier"},
    {u"Courier-BoldOblique", 8192, u"Courier"},
    {u"Symbol", 64, u"Symbol"},
    {u"OCRB", 64, u"OCRB"},
};

// Drops bits 18 and up before the comparison: 0x41000 becomes 0x1000, which is 4096 and matches a
// bold row.
constexpr uint32_t kStyleMask = 0x3FFFF;

}  // namespace

const PostScriptFont* PostScriptFontTable() { return kFonts; }

const PostScriptFont* FindPostScriptFontByName(std::u16string_view name) {
  for (const auto& row : kFonts)
    if (platform::EqualsNoCase(name, std::u16string_view(row.postScriptName))) return &row;
  return nullptr;
}

// The style must match exactly, with no fallback: 4096 | 512 finds nothing, since bold italic is
// its own bit, 8192, and Symbol is found only with 64.
const PostScriptFont* FindPostScriptFontByFamily(std::u16string_view family, uint32_t styleFlags) {
  for (const auto& row : kFonts)
    if (row.styleFlags == (styleFlags & kStyleMask) && platform::EqualsNoCase(family, std::u16string_view(row.family)))
      return &row;
  return nullptr;
}
