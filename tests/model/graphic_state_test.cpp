/*
 * Checks how a graphic state starts, resets, copies itself and resolves the values that drawing
 * code asks it for. The constructor leaves the tables empty and Reset fills them, so the cases
 * that depend on default tables call Reset first and then change single fields. Bundle and VDC
 * getters also take the document, since the bundle tables belong to its current picture and the
 * VDC type to its metafile. Some of these getters write back to the state: they correct a bundle
 * index or convert stored values, so the order of calls matters.
 */
#include "model/graphic_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/document.h"

namespace {

// The tag is compared before the value, so an integer 0 and a real 0.0 are told apart. The
// conversion checks further down rely on this.
bool IsInt(const CgmVdc& v, int32_t i) { return v.tag == kCgmVdcInteger && v.i == i; }
bool IsReal(const CgmVdc& v, double r) { return v.tag == kCgmVdcReal && v.r == r; }
// An indexed colour has direct == 0 and keeps its index in c[0], so a direct colour with the same
// first component does not match.
bool IsIndexed(const CgmColour& c, uint32_t i) { return c.direct == 0 && c.c[0] == i; }

// The tables are filled by Reset and not by the constructor. A state that was never reset has no
// colours and no aspect source flags to look up.
TEST(GraphicState, ConstructedStateHasNoTables) {
  WGraphicState s;
  EXPECT_TRUE(s.colourTable.empty());
  EXPECT_TRUE(s.asfTypes.empty());
  EXPECT_TRUE(s.textScoreTypes.empty());
  EXPECT_EQ(s.transparency, 0);
  EXPECT_EQ(s.mitreLimit, 0.0);
  EXPECT_EQ(s.symbolOrientationSet, 0u);
  EXPECT_EQ(s.clipRectangleEnabled, 0u);
}

TEST(GraphicState, ResetValues) {
  WGraphicState s;
  ASSERT_EQ(s.Reset(), 1);
  EXPECT_EQ(s.lineBundleIndex, 1);
  EXPECT_EQ(s.lineType, 1);
  EXPECT_EQ(s.lineWidth.mode, 1u);
  EXPECT_TRUE(IsInt(s.lineWidth.value, 1));
  EXPECT_TRUE(IsIndexed(s.lineColour, 1));
  EXPECT_EQ(s.markerType, 3);
  EXPECT_TRUE(IsInt(s.markerSize.value, 1));
  EXPECT_EQ(s.textFontIndex, 1);
  EXPECT_EQ(s.textPrecision, 0);
  EXPECT_EQ(s.charExpansionFactor, 1.0);
  EXPECT_EQ(s.charSpacing, 0.0);
  EXPECT_TRUE(IsInt(s.charHeight, 327));
  EXPECT_TRUE(IsInt(s.charOrientation[0], 0));
  EXPECT_TRUE(IsInt(s.charOrientation[1], 32767));
  EXPECT_TRUE(IsInt(s.charOrientation[2], 32767));
  EXPECT_TRUE(IsInt(s.charOrientation[3], 0));
  EXPECT_EQ(s.charSetIndex, 1);
  EXPECT_EQ(s.altCharSetIndex, 1);
  EXPECT_EQ(s.interiorStyle, 0);
  EXPECT_EQ(s.hatchIndex, 1);
  EXPECT_EQ(s.patternIndex, 1);
  EXPECT_TRUE(IsInt(s.symbolOrientation[1], 32767));
  EXPECT_EQ(s.edgeType, 1);
  EXPECT_EQ(s.edgeVisibility, 0);
  EXPECT_TRUE(IsInt(s.patternSize[2], 32767));
  ASSERT_EQ(s.colourTableCount(), 25u);
  EXPECT_EQ(s.colourTableFirst, 0u);
  EXPECT_EQ(s.colourTable[0], (RgbTriple{255, 255, 255}));
  EXPECT_EQ(s.colourTable[24], (RgbTriple{0, 0, 0}));
  // The 23 entries run up to type 23 because 14 is left out. Position 13 holds type 13 but
  // position 14 holds type 15, so a flag has to be found by its type and not by its position.
  ASSERT_EQ(s.asfTypes.size(), 23u);
  EXPECT_EQ(s.asfTypes[13], 13u);
  EXPECT_EQ(s.asfTypes[14], 15u);  // type 14 is not in the reset list
  EXPECT_EQ(s.asfTypes[22], 23u);
  // Value 0 means that an attribute comes from the state itself. After Reset no attribute is taken
  // from a bundle.
  for (uint32_t v : s.asfValues) EXPECT_EQ(v, 0u);
  EXPECT_EQ(s.lineCap, 4);
  EXPECT_EQ(s.lineJoin, 3);
  ASSERT_EQ(s.textScoreTypes.size(), 1u);
  EXPECT_EQ(s.textScoreTypes[0].type, 1);
  EXPECT_EQ(s.textScoreTypes[0].flag, 0);
  EXPECT_EQ(s.restrictedTextType, 1);
  EXPECT_EQ(s.edgeCap, 4);
  EXPECT_EQ(s.edgeJoin, 3);
  EXPECT_TRUE(IsInt(s.clipRectangle[2], 32767));
  EXPECT_EQ(s.clipIndicator, 1);
  EXPECT_EQ(s.transparentCellColour.indicator, 0);
}

// A second Reset meets a state with changed fields, which separates what it restores from what it
// leaves alone.
TEST(GraphicState, ResetKeepsWhatItDoesNotOwn) {
  WGraphicState s;
  s.Reset();
  // With this flag at 1, the orientation value 5 set on the next line has to survive Reset.
  s.symbolOrientationSet = 1;
  s.symbolOrientation[0] = VdcInteger(5);
  s.symbolLibraryIndex = 7;
  s.transparency = 2;
  s.transparentCellColour = {1, IndexedColour(9)};
  s.vdcTypeFlags.patternSize = 1;
  s.colourTable.resize(3);
  s.clipEntries.push_back(ClipEntry{});
  s.lineType = 4;
  ASSERT_EQ(s.Reset(), 1);
  EXPECT_TRUE(IsInt(s.symbolOrientation[0], 5));
  EXPECT_EQ(s.symbolLibraryIndex, 7);
  EXPECT_EQ(s.transparency, 2);
  // Reset switches the transparent cell colour off through its indicator but leaves the colour
  // stored, so index 9 is still there afterwards.
  EXPECT_EQ(s.transparentCellColour.indicator, 0);
  EXPECT_TRUE(IsIndexed(s.transparentCellColour.colour, 9));
  // The flag has to drop to 0 along with the values: Reset puts integer defaults back, and a flag
  // left at 1 would keep the getter from converting them again.
  EXPECT_EQ(s.vdcTypeFlags.patternSize, 0u);
  EXPECT_EQ(s.colourTableCount(), 25u);
  // Clip entries are not part of what Reset restores, so a caller that wants an empty clip list
  // has to clear it separately.
  EXPECT_EQ(s.clipEntries.size(), 1u);
  EXPECT_EQ(s.lineType, 1);
}

TEST(GraphicState, ResolveColourInsideAndOutsideTheTable) {
  WGraphicState s;
  s.Reset();
  // Entry 3 gets a colour unlike the black fallback, so a hit on it cannot be mistaken for a miss.
  s.colourTable[3] = {10, 20, 30};
  struct Case {
    CgmColour colour;
    host::CLR_COLORSPEC expected;
  };
  // The reset table has entries 0 to 24. Indexes 25, 30 and 0xFFFFFFFF lie past its end and
  // resolve to black instead of reading outside the vector.
  const Case cases[] = {
      {IndexedColour(0), host::CLR_COLORSPEC::MakeRGB(255, 255, 255)},
      {IndexedColour(1), host::CLR_COLORSPEC::MakeRGB(0, 0, 0)},
      {IndexedColour(3), host::CLR_COLORSPEC::MakeRGB(10, 20, 30)},
      {IndexedColour(24), host::CLR_COLORSPEC::MakeRGB(0, 0, 0)},
      {IndexedColour(25), host::CLR_COLORSPEC::MakeRGB(0, 0, 0)},
      {IndexedColour(30), host::CLR_COLORSPEC::MakeRGB(0, 0, 0)},
      {IndexedColour(0xFFFFFFFF), host::CLR_COLORSPEC::MakeRGB(0, 0, 0)},
      {DirectColour(0x1FF, 2, 3), host::CLR_COLORSPEC::MakeRGB(0xFF, 2, 3)},  // clamped to the extent
  };
  for (const auto& c : cases) EXPECT_EQ(s.ResolveColour(c.colour), c.expected) << c.colour.c[0];

  // A table that starts at 10: index 10 is its first entry, 9 lies before it.
  s.colourTableFirst = 10;
  EXPECT_EQ(s.ResolveColour(IndexedColour(10)), host::CLR_COLORSPEC::MakeRGB(255, 255, 255));
  // The entry is found by subtracting the first index: 13 - 10 = 3, the entry changed above.
  EXPECT_EQ(s.ResolveColour(IndexedColour(13)), host::CLR_COLORSPEC::MakeRGB(10, 20, 30));
  // Index 0 lies before the first entry. In unsigned arithmetic 0 - 10 wraps to a huge number, so
  // such an index must end up as a miss and give black.
  EXPECT_EQ(s.ResolveColour(IndexedColour(0)), host::CLR_COLORSPEC::MakeRGB(0, 0, 0));
  // The first index plus 25 entries no longer fits in 32 bits: 0xFFFFFFF0 + 25 wraps to 9. A range
  // check written as index < first + count would reject the valid first entry, while index - first
  // gives 0 and finds it.
  s.colourTableFirst = 0xFFFFFFF0;
  EXPECT_EQ(s.ResolveColour(IndexedColour(0xFFFFFFF0)), host::CLR_COLORSPEC::MakeRGB(255, 255, 255));
  // With no entries even the first index is a miss and gives black.
  s.colourTable.clear();
  EXPECT_EQ(s.ResolveColour(IndexedColour(0xFFFFFFF0)), host::CLR_COLORSPEC::MakeRGB(0, 0, 0));
}

TEST(GraphicState, TransparentCellColour) {
  WGraphicState s;
  s.transparentCellColour = {1, DirectColour(1, 2, 0x103)};
  // Through the default extent 0..255: a component above it is clamped.
  EXPECT_EQ(s.GetTransparentCellColour(), host::CLR_COLORSPEC::MakeRGB(1, 2, 255));
  s.colourValueExtent = ColourValueExtent{{0, 0, 0}, {65535, 65535, 65535}};
  // A 16-bit component is scaled by 255 / 65535, that is divided by 257: 32896 gives 128, and
  // 0x103 = 259 gives about 1.008, so 1.
  s.transparentCellColour = {1, DirectColour(65535, 32896, 0x103)};
  EXPECT_EQ(s.GetTransparentCellColour(), host::CLR_COLORSPEC::MakeRGB(255, 128, 1));
  // An indexed colour is not looked up in the colour table here. It is passed on as a palette
  // index, of which the low 16 bits remain: 0x12345 becomes 0x2345.
  s.transparentCellColour = {1, IndexedColour(0x12345)};
  EXPECT_EQ(s.GetTransparentCellColour(), host::CLR_COLORSPEC::MakeINDEX(0x2345));
}

// Each component is clamped to its own minimum and maximum and then mapped to 0..255, rounded to
// nearest. In the video range 126 gives (126 - 16) * 255 / 219 = 128.08, so 128; with 100..200,
// 150 gives 127.5, which rounds up to 128. Where the maximum is not above the minimum there is no
// range to divide by, and the low byte is used: 0x1234 gives 0x34.
TEST(ColourValueExtent, DirectComponentsAreScaledPerComponent) {
  struct Case {
    const char* name;
    ColourValueExtent extent;
    uint32_t in[3];
    uint8_t out[3];
  };
  const Case cases[] = {
      {"8 bits", {{0, 0, 0}, {255, 255, 255}}, {0, 128, 255}, {0, 128, 255}},
      {"16 bits", {{0, 0, 0}, {65535, 65535, 65535}}, {65535, 32767, 257}, {255, 127, 1}},
      {"16 bits, outside", {{0, 0, 0}, {65535, 65535, 65535}}, {70000, 0xFFFFFFFF, 128}, {255, 255, 0}},
      {"video range", {{16, 16, 16}, {235, 235, 235}}, {16, 126, 235}, {0, 128, 255}},
      {"video range, outside", {{16, 16, 16}, {235, 235, 235}}, {0, 15, 240}, {0, 0, 255}},
      {"degenerate keeps the low byte", {{0, 100, 7}, {0, 100, 3}}, {0x1234, 0x1FF, 0x80}, {0x34, 0xFF, 0x80}},
      {"different per component", {{0, 0, 100}, {255, 1023, 200}}, {255, 1023, 150}, {255, 255, 128}},
  };
  for (const Case& c : cases) {
    WGraphicState s;
    s.Reset();
    // The extent is set after Reset, because Reset puts back 0..255 and would undo it.
    s.colourValueExtent = c.extent;
    EXPECT_EQ(s.ResolveColour(DirectColour(c.in[0], c.in[1], c.in[2])),
              host::CLR_COLORSPEC::MakeRGB(c.out[0], c.out[1], c.out[2]))
        << c.name;
  }
}

TEST(ColourValueExtent, ResetRestoresEightBitsAndCopyKeepsTheExtent) {
  WGraphicState s;
  s.Reset();
  const ColourValueExtent wide{{0, 0, 0}, {65535, 65535, 65535}};
  s.colourValueExtent = wide;
  WGraphicState copy;
  copy.Reset();
  copy.CopyFrom(s);
  EXPECT_EQ(copy.colourValueExtent, wide);
  s.Reset();
  // A default-constructed extent is the 8-bit one, so it serves as the expected value after Reset.
  EXPECT_EQ(s.colourValueExtent, ColourValueExtent{});
  // The reset table is in 8-bit terms whatever the extent.
  s.colourValueExtent = wide;
  EXPECT_EQ(s.ResolveColour(IndexedColour(0)), host::CLR_COLORSPEC::MakeRGB(255, 255, 255));
}

// Gives the document three line bundles and three edge bundles with distinct numbers, so that a
// result tells which table and row it came from. Row i has line type 10 + i and line colour 20 +
// i, edge type 30 + i and edge colour 40 + i; line type 12 can only be row 2 of the line table.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.currentState.Reset();
    for (int i = 1; i <= 3; ++i) {
      doc.currentPicture.lineBundles.push_back({i, 10 + i, ScaledIntegerSize(1), IndexedColour(20 + i)});
      doc.currentPicture.edgeBundles.push_back({i, 30 + i, ScaledIntegerSize(1), IndexedColour(40 + i)});
    }
  }
  // Switches one attribute to its bundle by searching the type list, as type and position differ
  // past the gap at 14. A type that is not listed changes nothing, so this relies on the Reset in
  // SetUp having filled the lists.
  void Bundle(uint32_t asfType) {
    for (size_t i = 0; i < doc.currentState.asfTypes.size(); ++i)
      if (doc.currentState.asfTypes[i] == asfType) doc.currentState.asfValues[i] = 1;
  }
  WCGMDocument doc{0};
};

// With the flags at 0, a bundle index of 2 has no effect on the line type, which stays at the
// state's own 1.
TEST_F(BundleTest, IndividualFlagsIgnoreTheBundle) {
  WGraphicState& s = doc.currentState;
  EXPECT_EQ(s.GetLineType(doc), 1);
  EXPECT_EQ(s.GetEdgeType(doc), 1);
  s.lineBundleIndex = 2;
  EXPECT_EQ(s.GetLineType(doc), 1);
  EXPECT_TRUE(IsIndexed(s.GetBundledLineColour(doc), 22));  // colour comes from the bundle whatever the flag
}

// Bundle indexes count from 1. An index outside 1..3 falls back to the first bundle, and
// GetLineType also writes the 1 back into the state, so a later read sees the corrected index.
TEST_F(BundleTest, BundleIndexAtAndBeyondTheTableEnds) {
  Bundle(kAsfLineType);
  Bundle(kAsfEdgeType);
  struct Case {
    int32_t index;
    int32_t lineType;
    int32_t indexAfter;
  };
  // The last entry (index 3 of 3) is a valid bundle and is used as such.
  const Case cases[] = {{1, 11, 1}, {2, 12, 2}, {3, 13, 3}, {4, 11, 1}, {0, 11, 1}, {-7, 11, 1}, {INT32_MAX, 11, 1}};
  WGraphicState& s = doc.currentState;
  for (const auto& c : cases) {
    s.lineBundleIndex = c.index;
    EXPECT_EQ(s.GetLineType(doc), c.lineType) << c.index;
    EXPECT_EQ(s.lineBundleIndex, c.indexAfter) << c.index;
    s.edgeBundleIndex = c.index;
    // Edge types lie 20 above the line types of the same row: index 2 gives 12 + 20 = 32.
    EXPECT_EQ(s.GetEdgeType(doc), c.lineType + 20) << c.index;
    // The index is set again so that the colour getter meets the raw value, even if GetEdgeType
    // has corrected it. Edge colours lie 30 above the line types: index 2 gives 42.
    s.edgeBundleIndex = c.index;
    EXPECT_TRUE(IsIndexed(s.GetBundledEdgeColour(doc), static_cast<uint32_t>(c.lineType + 30))) << c.index;
  }
}

// With no bundles there is not even a first one to fall back to, so the getters return the state's
// own type and colours although the flag asks for a bundle.
TEST_F(BundleTest, EmptyTablesFallBackToTheState) {
  Bundle(kAsfLineType);
  doc.currentPicture.lineBundles.clear();
  doc.currentPicture.edgeBundles.clear();
  WGraphicState& s = doc.currentState;
  s.lineType = 5;
  s.lineBundleIndex = 2;
  s.lineColour = IndexedColour(6);
  s.edgeColour = IndexedColour(8);
  EXPECT_EQ(s.GetLineType(doc), 5);
  EXPECT_TRUE(IsIndexed(s.GetBundledLineColour(doc), 6));
  EXPECT_TRUE(IsIndexed(s.GetBundledEdgeColour(doc), 8));
}

TEST_F(BundleTest, AspectSourceFlagsReplaceTheLists) {
  // The two lists run in parallel: type 0 gets value 1, bundled, and type 15 gets value 0,
  // individual. They replace the 23 reset entries instead of being merged into them.
  uint32_t types[] = {0, 15};
  uint32_t values[] = {1, 0};
  ASSERT_EQ(doc.currentState.SetAspectSourceFlags(CgmAsfList{2, types, values}), 1);
  EXPECT_TRUE(doc.currentState.IsBundled(kAsfLineType));
  EXPECT_FALSE(doc.currentState.IsBundled(kAsfEdgeType));
  EXPECT_FALSE(doc.currentState.IsBundled(kAsfFillColour));  // not in the lists: individual
  doc.currentState.lineBundleIndex = 2;
  EXPECT_EQ(doc.currentState.GetLineType(doc), 12);
  // A count of 0 with null arrays is valid input and leaves the lists empty.
  ASSERT_EQ(doc.currentState.SetAspectSourceFlags(CgmAsfList{0, nullptr, nullptr}), 1);
  EXPECT_TRUE(doc.currentState.asfTypes.empty());
}

TEST(GraphicState, VdcValuesBecomeRealOnce) {
  WCGMDocument doc(0);
  WGraphicState& s = doc.currentState;
  s.Reset();
  // Reset has stored integers while the metafile now declares real VDCs. The getter converts the
  // stored value in place and sets a flag for it, so the conversion happens at the first read.
  doc.metafile.vdcType = kCgmVdcReal;
  auto size = s.GetPatternSize(doc);
  EXPECT_TRUE(IsReal(size[0], 0.0));
  EXPECT_TRUE(IsReal(size[1], 32767.0));
  EXPECT_TRUE(IsReal(size[2], 32767.0));
  EXPECT_TRUE(IsReal(size[3], 0.0));
  EXPECT_EQ(s.vdcTypeFlags.patternSize, 1u);
  s.patternSize[0] = VdcInteger(5);  // not converted again once the flag is set
  EXPECT_TRUE(IsInt(s.GetPatternSize(doc)[0], 5));

  // The reference point has a flag of its own, so converting the pattern size has not marked it as
  // done.
  auto ref = s.GetFillReferencePoint(doc);
  EXPECT_TRUE(IsReal(ref[0], 0.0));
  EXPECT_EQ(s.vdcTypeFlags.fillReferencePoint, 1u);

  // When the metafile uses integer VDCs nothing is converted, and the flag stays 0.
  WCGMDocument intDoc(0);
  intDoc.currentState.Reset();
  intDoc.metafile.vdcType = kCgmVdcInteger;
  EXPECT_TRUE(IsInt(intDoc.currentState.GetPatternSize(intDoc)[1], 32767));
  EXPECT_EQ(intDoc.currentState.vdcTypeFlags.patternSize, 0u);
}

// The record points into the caller's vector and does not own the cells, so the vector has to
// outlive the use of the record.
CgmPatternTable Pattern(int32_t index, const std::vector<uint8_t>& cells) {
  return CgmPatternTable{0, index, 2, 2, 8, static_cast<uint32_t>(cells.size()), cells.data(), 1};
}

TEST(GraphicState, PatternTableReplacesByIndex) {
  WGraphicState s;
  s.Reset();
  EXPECT_EQ(s.GetCurrentPattern(), nullptr);
  std::vector<uint8_t> a = {1, 2, 3, 4}, b = {5, 6, 7, 8}, c = {9, 9, 9, 9};
  int destroyed = 0;
  // The deleter counts its calls, which shows when the last reference to the image goes away.
  HostImageHandle image(new int(1), [&destroyed](void* p) {
    ++destroyed;
    delete static_cast<int*>(p);
  });
  ASSERT_EQ(s.SetPatternTableEntry(Pattern(2, a), image), 1);
  // Once the local handle is dropped, the table entry holds the remaining reference, so replacing
  // that entry has to run the deleter.
  image.reset();
  ASSERT_EQ(s.SetPatternTableEntry(Pattern(3, b), nullptr), 1);
  a.assign(4, 0);  // the state owns its copy
  ASSERT_EQ(s.SetPatternTableEntry(Pattern(2, c), nullptr), 1);
  EXPECT_EQ(destroyed, 1);  // the replaced entry's host image is gone
  ASSERT_EQ(s.patternTable.size(), 2u);
  // Replacing index 2 removes the old entry and appends the new one, so the order becomes 3, 2 and
  // not 2, 3.
  EXPECT_EQ(s.patternTable[0].record.index, 3);
  EXPECT_EQ(s.patternTable[1].record.index, 2);
  EXPECT_EQ(s.patternTable[1].record.data[0], 9);

  s.patternIndex = 2;
  EXPECT_EQ(s.GetCurrentPattern()->record.index, 2);
  s.patternIndex = 99;
  EXPECT_EQ(s.GetCurrentPattern()->record.index, 3);  // none of that index: the first entry
}

// The target starts with values that differ from the source, so each check shows whether a field
// was taken over or kept. Symbol orientation, symbol library index and interpolated interior stay
// as they were in the target.
TEST(GraphicState, CopyFromCopiesTablesButNotSymbolState) {
  WGraphicState src;
  src.Reset();
  src.lineType = 7;
  src.colourTableFirst = 4;
  src.colourTable.assign(2, RgbTriple{1, 2, 3});
  std::vector<uint8_t> cells = {1, 2, 3, 4};
  src.SetPatternTableEntry(Pattern(2, cells), HostImageHandle(new int(0), [](void* p) { delete static_cast<int*>(p); }));
  src.hatchStyles.push_back(HatchStyleDefinition{});
  src.lineTypeDefinitions.push_back(LineTypeDefinition{});
  src.symbolOrientationSet = 1;
  src.symbolOrientation[0] = VdcInteger(111);
  src.symbolLibraryIndex = 5;
  src.mitreLimit = 4.5;
  src.vdcTypeFlags.lineWidth = 1;
  src.interpolatedInterior.stages = {0.5};

  WGraphicState dst;
  dst.Reset();
  std::vector<uint8_t> old = {7, 7, 7, 7};
  dst.SetPatternTableEntry(Pattern(2, old), nullptr);
  dst.symbolOrientation[0] = VdcInteger(222);
  dst.CopyFrom(src);

  EXPECT_EQ(dst.lineType, 7);
  EXPECT_EQ(dst.colourTableFirst, 4u);
  EXPECT_EQ(dst.colourTableCount(), 2u);
  ASSERT_EQ(dst.patternTable.size(), 1u);  // replaced, not appended after the old entry
  EXPECT_EQ(dst.patternTable[0].record.data[0], 1);
  // The pointers must differ: each state owns its pattern cells, and a shared pointer would dangle
  // once one of the states released them.
  EXPECT_NE(dst.patternTable[0].record.data, src.patternTable[0].record.data);
  EXPECT_EQ(dst.patternTable[0].image, nullptr);  // host images are not shared
  EXPECT_EQ(dst.hatchStyles.size(), 1u);
  EXPECT_EQ(dst.lineTypeDefinitions.size(), 1u);
  EXPECT_TRUE(IsInt(dst.symbolOrientation[0], 222));
  EXPECT_EQ(dst.symbolLibraryIndex, 0);
  EXPECT_TRUE(dst.interpolatedInterior.stages.empty());
  EXPECT_EQ(dst.mitreLimit, 4.5);
  EXPECT_EQ(dst.vdcTypeFlags.lineWidth, 1u);
}

TEST(GraphicState, ScoreTypesAndClipEntries) {
  WGraphicState s;
  s.Reset();
  CgmScoreType scores[] = {{1, 1}, {2, 0}};
  ASSERT_EQ(s.SetTextScoreTypes(CgmScoreTypeList{2, scores}), 1);
  ASSERT_EQ(s.textScoreTypes.size(), 2u);
  EXPECT_EQ(s.textScoreTypes[1].type, 2);

  ClipEntry rect1, region, rect2;
  rect1.region.left = 1;
  region.flags = 1;
  region.regionIndex = 4;
  rect2.region.left = 2;
  s.AddClipEntry(rect1);
  s.AddClipEntry(region);
  s.AddClipEntry(rect2);
  // A rectangle replaces the earlier rectangle, while regions accumulate. Adding rect1, region,
  // rect2, region gives first rect1, region, then region, rect2 and at last region, rect2, region.
  s.AddClipEntry(region);
  ASSERT_EQ(s.clipEntries.size(), 3u);
  EXPECT_EQ(s.clipEntries[0].regionIndex, 4u);
  EXPECT_EQ(s.clipEntries[1].region.left, 2);
  EXPECT_EQ(s.clipEntries[2].flags, 1u);
}

TEST(GraphicState, DefinitionsCopyTheirArrays) {
  int32_t gaps[] = {3, 4};
  int32_t types[] = {1, 2};
  CgmHatchStyleDef hatch{7, 1, VdcInteger(0), VdcInteger(0), VdcInteger(1), VdcInteger(1),
                         ScaledIntegerSize(1), 2, gaps, types};
  auto h = HatchStyleDefinition::FromRecord(hatch);
  // Changing the source array after the conversion shows that the definition holds its own copy.
  gaps[0] = 0;
  EXPECT_EQ(h.gaps, (std::vector<int32_t>{3, 4}));
  // A negative count yields an empty list instead of being turned into a huge unsigned size.
  hatch.lineCount = -3;
  EXPECT_TRUE(HatchStyleDefinition::FromRecord(hatch).gaps.empty());

  int32_t dashes[] = {5, 6, 7};
  CgmLineEdgeTypeDef def{-2, ScaledIntegerSize(10), 3, dashes};
  auto l = LineTypeDefinition::FromRecord(def);
  EXPECT_EQ(l.lineType, -2);
  EXPECT_EQ(l.dashes, (std::vector<int32_t>{5, 6, 7}));
}

}  // namespace
