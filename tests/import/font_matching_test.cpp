/*
 * Checks what the import derives from font names, font properties and character set designations.
 * The style, property and character set tests call the cgmimport functions directly, on tables of
 * cases or a hand-built WCGMDocument. The FontMapping tests instead send a small clear-text
 * metafile through ImportRun and read the requests its fake font mapper recorded.
 */
#include <gtest/gtest.h>

#include "import/font_matching.h"
#include "model/document.h"
#include "tests/import/import_test_support.h"

namespace {

using importtest::ClearText;
using importtest::ImportRun;

// The style is one value for weight and posture together, not a sum of bits: BoldOblique gives
// 8192, Semibold alone 4096 and Italic alone 128. A name without a style word, such as "Times",
// gives 64.
TEST(FontStyleWords, WeightAndPosture) {
  struct Case {
    const char16_t* name;
    uint32_t style;
  };
  const Case cases[] = {
      {u"Helvetica-BoldOblique", 8192}, {u"Arial Semibold", 4096}, {u"Futura Light Italic", 32},
      {u"Times", 64},                   {u"Gill Sans ExtraBold", 4096}, {u"Frutiger Black", 0x10000},
      {u"Univers Ultra Italic", 0x20000}, {u"Optima Italic", 128},  {u"Something Thin", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(cgmimport::ParseFontStyleWords(c.name), c.style) << platform::Utf16ToUtf8(c.name);
}

TEST(FontMapping, BaseFontsAreRequestedUnderTheirFamily) {
  ImportRun run;
  const std::string file = ClearText("TEXT 0 0 FINAL 'abc';\n", "VDCEXT 0 0 10 10;\n", "FONTLIST 'helvetica-bold';\n");
  ASSERT_EQ(run.Run(file), 1);
  // An ASSERT, since the lines below index the recorded vectors and would read past their end if
  // no font had been requested.
  ASSERT_EQ(run.fonts.queuedBeforeMapping, 1u);
  EXPECT_EQ(run.fonts.fonts[0], u"Helvetica");
  EXPECT_EQ(run.fonts.styles[0], 4096u);
  EXPECT_EQ(run.fonts.charSets[0], 0);  // Windows-1252: the ANSI character set
}

TEST(FontMapping, TheCurrentFontIndexPicksTheFont) {
  ImportRun run;
  // Font indexes count from 1: index 2 picks 'Courier Bold', while 9 exceeds the two listed names.
  const std::string file = ClearText("TEXTFONTINDEX 2;\nTEXT 0 0 FINAL 'a';\nTEXTFONTINDEX 9;\nTEXT 0 0 FINAL 'b';\n",
                                     "VDCEXT 0 0 10 10;\n", "FONTLIST 'Arial', 'Courier Bold';\n");
  ASSERT_EQ(run.Run(file), 1);
  ASSERT_EQ(run.fonts.queuedBeforeMapping, 2u);
  EXPECT_EQ(run.fonts.fonts[0], u"Courier Bold");
  EXPECT_EQ(run.fonts.styles[0], 4096u);
  EXPECT_EQ(run.fonts.fonts[1], u"Arial");  // out of range: the first
}

TEST(FontMapping, WithoutAFontListTheDefaultFontIsRequested) {
  ImportRun run;
  ASSERT_EQ(run.Run(ClearText("TEXT 0 0 FINAL 'a';\n")), 1);
  ASSERT_EQ(run.fonts.queuedBeforeMapping, 1u);
  EXPECT_EQ(run.fonts.fonts[0], u"Avant Garde Book BT");
}

TEST(FontProperties, WeightAndPostureSetTheStyle) {
  WCGMDocument doc(0);
  doc.fontMatch.fonts.resize(1);
  doc.fontMatch.fonts[0].name = u"X";
  int32_t index = 1, posture = 4, weight = 7;
  // The members point at the locals, so assigning index further down changes what the last call
  // sees without rebuilding the array.
  CgmSdrMember values[3] = {{11, 1, kSdrInt32, 0, &index}, {11, 1, kSdrInt32, 0, &posture}, {11, 1, kSdrInt32, 0, &weight}};
  int32_t indicators[3] = {1, 5, 6};
  int32_t priorities[3] = {1, 1, 1};
  cgmimport::ApplyFontProperties(doc.fontMatch, doc, CgmFontProperties{3, indicators, priorities, values});
  EXPECT_EQ(doc.fontMatch.fonts[0].styleFlags, 8192u);
  // Posture alone leaves the style as it was.
  doc.fontMatch.fonts[0].styleFlags = 64;
  // A count of 2 hides the weight entry that the arrays still hold.
  cgmimport::ApplyFontProperties(doc.fontMatch, doc, CgmFontProperties{2, indicators, priorities, values});
  EXPECT_EQ(doc.fontMatch.fonts[0].styleFlags, 64u);
  // An index outside the list changes nothing.
  index = 5;
  cgmimport::ApplyFontProperties(doc.fontMatch, doc, CgmFontProperties{3, indicators, priorities, values});
  EXPECT_EQ(doc.fontMatch.fonts[0].styleFlags, 64u);
}

// The same designation depends on its type: "B" gives 1252 for type 0 but 932 for type 3. The
// unknown type 9 ends at 1252.
TEST(CharacterSets, DesignationsToCodePages) {
  struct Case {
    int32_t type;
    const char* designation;
    uint32_t codePage;
  };
  const Case cases[] = {
      {0, "H", 20107}, {0, ":", 42}, {0, "*:", 42}, {0, "B", 1252}, {1, "M", 1254}, {2, "A", 936},
      {2, "C", 949},   {3, "@", 932}, {3, "B", 932}, {4, "I", 1252}, {9, "B", 1252},
  };
  for (const Case& c : cases) {
    const std::string d = c.designation;
    EXPECT_EQ(cgmimport::CharSetToCodePage(c.type, reinterpret_cast<const uint8_t*>(d.data()), d.size()), c.codePage)
        << c.type << " " << d;
  }
}

TEST(CharacterSets, CompleteCodesDecideUtf8AndUtf16) {
  WCGMDocument doc(0);
  // Starts at a value the test does not expect, so that a call which leaves kind untouched shows
  // up.
  uint32_t kind = 9, cp = 0;
  cgmimport::ResolveCharacterSet(doc, 1, &kind, &cp);
  EXPECT_EQ(kind, cgmimport::kTextCodePage);
  EXPECT_EQ(cp, 1252u);
  doc.fontMatch.charSets.push_back({4, {'%', '/', 'I'}});
  doc.fontMatch.charSets.push_back({4, {'%', '/', 'L'}});
  cgmimport::ResolveCharacterSet(doc, 1, &kind, &cp);
  EXPECT_EQ(kind, cgmimport::kTextUtf8);
  cgmimport::ResolveCharacterSet(doc, 2, &kind, &cp);
  EXPECT_EQ(kind, cgmimport::kTextUtf16Be);
  // The UTF-8 form of U+00E9. Index 1 selects the first set pushed above, so two bytes must become
  // one character.
  const uint8_t bytes[] = {0xC3, 0xA9};
  std::u16string text;
  cgmimport::DecodeTextString(CgmString{2, bytes}, doc, 1, &text);
  EXPECT_EQ(text, u"\u00e9");
}

}  // namespace
