// The font manager's mapping run, and the answers a test can force on it.
#include "host/fenfnt/font_mapping.h"

#include <gtest/gtest.h>

namespace {

struct ForcedReset {
  ~ForcedReset() { VFMSetForcedAnswers({}); }
};

TEST(FontMapping, RunMapsEachRequestOnceToAnInstalledFace) {
  const int openBefore = VFMOpenRuns();
  FONTMAPINFO* list = VFMBeginMapFonts();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(VFMOpenRuns(), openBefore + 1);
  const int32_t helvetica = VFMAddFontInfoToBeMapped(list, u"Helvetica", 0, 64);
  const int32_t bold = VFMAddFontInfoToBeMapped(list, u"Helvetica", 0, 4096);
  EXPECT_GE(helvetica, 0);
  EXPECT_NE(helvetica, bold);
  EXPECT_EQ(VFMAddFontInfoToBeMapped(list, u"Helvetica", 0, 64), helvetica);  // the same request
  EXPECT_EQ(VFMAddFontInfoToBeMapped(list, u"", 0, 64), -1);
  EXPECT_EQ(VFMAddFontInfoToBeMapped(list, nullptr, 0, 64), -1);
  EXPECT_EQ(VFMAddFontInfoToBeMapped(nullptr, u"Helvetica", 0, 64), -1);

  ASSERT_EQ(VFMMapFonts(list, 1, 0, 0, nullptr), kVfmMapped);
  int32_t font = 0;
  uint32_t style = 0;
  ASSERT_TRUE(VFMGetFontMapping(list, bold, &font, &style));
  EXPECT_GT(font, 0);
  EXPECT_EQ(style, 4096u);
  EXPECT_FALSE(VFMGetHostFontFace(font).empty());
  EXPECT_EQ(VFMGetRequestedName(list, bold), u"Helvetica");
  EXPECT_FALSE(VFMGetFontMapping(list, 99, &font, &style));

  // A font asked for after the mapping is mapped when first used.
  const int32_t late = VFMAddFontInfoToBeMapped(list, u"Times New Roman", 0, 128);
  ASSERT_TRUE(VFMGetFontMapping(list, late, &font, &style));
  EXPECT_GT(font, 0);
  EXPECT_EQ(style, 128u);
  EXPECT_TRUE(VFMGetHostFontFace(0).empty());

  VFMEndMapFonts(list);
  EXPECT_EQ(VFMOpenRuns(), openBefore);
  VFMEndMapFonts(nullptr);
}

TEST(FontMapping, ForcedAnswers) {
  ForcedReset reset;
  VfmForcedAnswers forced;
  forced.beginFails = true;
  VFMSetForcedAnswers(forced);
  EXPECT_EQ(VFMBeginMapFonts(), nullptr);

  forced = {};
  forced.mapAnswer = kVfmCancelled;
  forced.addAnswer = -1;
  VFMSetForcedAnswers(forced);
  FONTMAPINFO* list = VFMBeginMapFonts();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(VFMAddFontInfoToBeMapped(list, u"Arial", 0, 64), -1);
  EXPECT_EQ(VFMMapFonts(list, 0, 0, 0, nullptr), kVfmCancelled);
  VFMEndMapFonts(list);

  VFMSetForcedAnswers({});
  EXPECT_EQ(VFMMapFonts(nullptr, 0, 0, 0, nullptr), -1);
}

}  // namespace
