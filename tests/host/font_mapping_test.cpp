// The font manager: the mapping run with the answers a test can force on
// it, and character widths.
#include <gtest/gtest.h>

#include "host/fenfnt/font_access.h"
#include "host/fenfnt/font_faces.h"
#include "host/fenfnt/font_mapping.h"

namespace {

// Clears the forced answers on leaving the test, even when an ASSERT returns early; otherwise they
// would carry over into later tests.
struct ForcedReset {
  ~ForcedReset() { VFMSetForcedAnswers({}); }
};

TEST(FontMapping, RunMapsEachRequestOnceToAnInstalledFace) {
  // Counts are compared with this starting value, so runs already open elsewhere do not upset the
  // test.
  const int openBefore = VFMOpenRuns();
  FONTMAPINFO* list = VFMBeginMapFonts();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(VFMOpenRuns(), openBefore + 1);
  const int32_t helvetica = VFMAddFontInfoToBeMapped(list, u"Helvetica", 0, 64);
  // The same family with another style is a request of its own and gets its own index.
  const int32_t bold = VFMAddFontInfoToBeMapped(list, u"Helvetica", 0, 4096);
  EXPECT_GE(helvetica, 0);
  EXPECT_NE(helvetica, bold);
  EXPECT_EQ(VFMAddFontInfoToBeMapped(list, u"Helvetica", 0, 64), helvetica);  // the same request
  // An empty name, a null name and a null list are all refused with -1, which cannot be mistaken
  // for an index, since those start at 0.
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
  // Index 99 was never handed out, so the lookup reports failure.
  EXPECT_FALSE(VFMGetFontMapping(list, 99, &font, &style));

  // A font asked for after the mapping is mapped when first used.
  const int32_t late = VFMAddFontInfoToBeMapped(list, u"Times New Roman", 0, 128);
  ASSERT_TRUE(VFMGetFontMapping(list, late, &font, &style));
  EXPECT_GT(font, 0);
  EXPECT_EQ(style, 128u);
  // Font number 0 stands for no font; mapped fonts have numbers above it.
  EXPECT_TRUE(VFMGetHostFontFace(0).empty());

  VFMEndMapFonts(list);
  EXPECT_EQ(VFMOpenRuns(), openBefore);
  // Ending a null run is allowed and does nothing that the caller must guard against.
  VFMEndMapFonts(nullptr);
}

TEST(FontMapping, HostFontsKeepTheFamilyTheirSubstituteDrawsFor) {
  FONTMAPINFO* list = VFMBeginMapFonts();
  ASSERT_NE(list, nullptr);
  // Two missing families that fontconfig may draw with one face.
  const int32_t a = VFMAddFontInfoToBeMapped(list, u"Helvetica", 0, 512);
  const int32_t b = VFMAddFontInfoToBeMapped(list, u"No Such Family Here", 0, 512);
  ASSERT_EQ(VFMMapFonts(list, 0, 0, 0, nullptr), kVfmMapped);
  int32_t fontA = 0, fontB = 0;
  uint32_t style = 0;
  ASSERT_TRUE(VFMGetFontMapping(list, a, &fontA, &style));
  ASSERT_TRUE(VFMGetFontMapping(list, b, &fontB, &style));
  // The numbers must differ even if both requests are drawn with one face, or the requested family
  // could not be told from the number.
  EXPECT_NE(fontA, fontB);
  EXPECT_EQ(VFMGetHostFontFamily(fontA), u"Helvetica");
  EXPECT_EQ(VFMGetHostFontFamily(fontB), u"No Such Family Here");
  const std::unique_ptr<IVFMFONT> object = VFMCreateIVFMFONT(fontB, 512);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->GetFamilyName(), u"No Such Family Here");
  EXPECT_EQ(object->GetFaceName(), VFMGetHostFontFace(fontB));
  // Holds whatever fonts are installed: a font is a substitute exactly when its face name differs
  // from the family asked for.
  EXPECT_EQ(object->IsSubstitute(), object->GetFaceName() != object->GetFamilyName());
  EXPECT_FALSE(VFMCreateIVFMFONT(0, 64));
  VFMEndMapFonts(list);

  // A loaded document declares its fonts with the family it asked for.
  VFMDeclareFontFace(9001, u"Nimbus Sans", -1, u"Helvetica");
  const std::unique_ptr<IVFMFONT> declared = VFMCreateIVFMFONT(9001, 64);
  ASSERT_TRUE(declared);
  EXPECT_TRUE(declared->IsSubstitute());
  EXPECT_EQ(declared->GetFamilyName(), u"Helvetica");
  // With no family given, the face counts as its own family and is not a substitute, unlike 9001
  // above.
  VFMDeclareFontFace(9002, u"Nimbus Sans");
  EXPECT_FALSE(VFMCreateIVFMFONT(9002, 64)->IsSubstitute());
  // Declarations belong to no run, so ending a run is not what removes them; they are cleared here
  // for the tests that follow.
  VFMClearDeclaredFaces();
}

TEST(FontMapping, ForcedAnswers) {
  ForcedReset reset;
  VfmForcedAnswers forced;
  forced.beginFails = true;
  VFMSetForcedAnswers(forced);
  EXPECT_EQ(VFMBeginMapFonts(), nullptr);

  // Resetting first drops beginFails, so a run can begin and the forced add and map answers can be
  // reached.
  forced = {};
  forced.mapAnswer = kVfmCancelled;
  forced.addAnswer = -1;
  VFMSetForcedAnswers(forced);
  FONTMAPINFO* list = VFMBeginMapFonts();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(VFMAddFontInfoToBeMapped(list, u"Arial", 0, 64), -1);
  EXPECT_EQ(VFMMapFonts(list, 0, 0, 0, nullptr), kVfmCancelled);
  VFMEndMapFonts(list);

  // With nothing forced, the -1 for a null list is the function's own answer.
  VFMSetForcedAnswers({});
  EXPECT_EQ(VFMMapFonts(nullptr, 0, 0, 0, nullptr), -1);
}

}  // namespace

namespace {

TEST(FontAccess, WidthsScaleWithTheSizeAndDifferByCharacter) {
  FONTMAPINFO* list = VFMBeginMapFonts();
  const int32_t mapping = VFMAddFontInfoToBeMapped(list, u"DejaVu Sans", 0, 64);
  ASSERT_EQ(VFMMapFonts(list, 0, 0, 0, nullptr), kVfmMapped);
  int32_t font = 0;
  uint32_t style = 0;
  ASSERT_TRUE(VFMGetFontMapping(list, mapping, &font, &style));
  // The run ends before the font is used: the font number and style remain usable for width access
  // afterwards.
  VFMEndMapFonts(list);

  const host::CGlbChar text[] = {{u'i', 0}, {u'W', 0}};
  int32_t small[2] = {}, large[2] = {};
  // The two accesses differ only in size, the second being double the first.
  FONTACCESS* a = VFMBeginFontAccess(nullptr, font, style, 100000);
  FONTACCESS* b = VFMBeginFontAccess(nullptr, font, style, 200000);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(VFMGetCharWidths(a, text, 2, small));
  ASSERT_TRUE(VFMGetCharWidths(b, text, 2, large));
  EXPECT_GT(small[0], 0);
  // Allows for rounding to whole units: an error of 0.5 in the small width doubles to 1, and the
  // large width can add 0.5 of its own.
  EXPECT_NEAR(large[0], 2 * small[0], 2);
  EXPECT_LT(small[0], small[1]);  // from the font file: i is narrower than W
  VFMEndFontAccess(a);
  VFMEndFontAccess(b);
  // Font number 0 gives no access object, and asking a null access for widths fails instead of
  // filling the array.
  EXPECT_EQ(VFMBeginFontAccess(nullptr, 0, 64, 1000), nullptr);
  EXPECT_FALSE(VFMGetCharWidths(nullptr, text, 2, small));
}

}  // namespace
