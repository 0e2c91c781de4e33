/*
 * Looks up rows of the PostScript font table, by full PostScript name or by family and style bits,
 * and expects null where nothing matches.
 */
#include "model/base_fonts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Case is ignored but the whole name must match: a bare family name or a trailing blank finds
// nothing.
TEST(BaseFonts, ByPostScriptName) {
  struct Case {
    std::u16string name;
    int row;  // -1: none
  };
  const Case cases[] = {{u"Times-Roman", 0}, {u"times-bolditalic", 3}, {u"HELVETICA-OBLIQUE", 6},
                        {u"OCRB", 13},       {u"Symbol", 12},          {u"Times", -1},
                        {u"Times-Bold ", -1}, {u"", -1}};
  for (const auto& c : cases) {
    const PostScriptFont* f = FindPostScriptFontByName(c.name);
    if (c.row < 0) {
      EXPECT_EQ(f, nullptr);
    } else {
      // Compares addresses: the lookup must return the table's own row, not a copy.
      EXPECT_EQ(f, &PostScriptFontTable()[c.row]);
    }
  }
  const PostScriptFont* f = FindPostScriptFontByName(u"times-bolditalic");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::u16string(f->family), u"Times");
  EXPECT_EQ(f->styleFlags, 8192u);
}

TEST(BaseFonts, ByFamilyAndStyle) {
  struct Case {
    std::u16string family;
    uint32_t style;
    std::u16string postScript;  // empty: none
  };
  // A known family is not enough: Helvetica with 0x40 finds nothing, while Symbol is found with
  // 64, the same value.
  const Case cases[] = {
      {u"Helvetica", 0x40, u""},  {u"Helvetica", 4096, u"Helvetica-Bold"},
      {u"helvetica", 512, u"Helvetica-Oblique"}, {u"Symbol", 64, u"Symbol"},
      {u"Courier", 0x40000 | 8192, u"Courier-BoldOblique"},  // bits above 18 do not count
      {u"Times", 256, u"Times-Roman"},        {u"Arial", 256, u""},
  };
  for (const auto& c : cases) {
    const PostScriptFont* f = FindPostScriptFontByFamily(c.family, c.style);
    // Null becomes an empty string, which stands for "none" in the table.
    EXPECT_EQ(f ? std::u16string(f->postScriptName) : std::u16string(), c.postScript);
  }
}

}  // namespace
