/*
 * Checks the default values, lookups and shared tables of the picture and metafile descriptors,
 * and the release of nested data records. Fonts, character sets and line type definitions are
 * added through methods that return the entry to use, which may be an existing one. Adding a font
 * can also produce a font properties record, whose family name is encoded according to the owning
 * document and passes through the system code page. Resetting a picture appends to its bundle
 * tables, so the number of earlier resets shows in their sizes.
 */
#include "model/descriptors.h"

#include <gtest/gtest.h>

#include <string>

#include "host/mbkintl/system_code_page.h"
#include "model/document.h"

namespace {

TEST(PictureDescriptor, ResetValuesAndTwoResets) {
  PictureDescriptor p;
  EXPECT_TRUE(p.lineBundles.empty());
  ASSERT_EQ(p.Reset(), 1);
  EXPECT_EQ(p.scaleMode, 0u);
  EXPECT_EQ(p.vdcExtent[2].i, 32767);
  EXPECT_EQ(p.backgroundColour.direct, 1u);
  EXPECT_EQ(p.backgroundColour.c[1], 255u);
  ASSERT_EQ(p.markerBundles.size(), 1u);
  EXPECT_EQ(p.markerBundles[0].markerType, 3);
  EXPECT_EQ(p.fillBundles[0].hatchIndex, 0);
  EXPECT_EQ(p.textBundles[0].charExpansionFactor, 0.0);
  // Reset sets the scalar values afresh but appends one default entry to the five bundle tables
  // without clearing them. Two resets therefore leave two entries in each.
  p.Reset();
  EXPECT_EQ(p.lineBundles.size(), 2u);
  EXPECT_EQ(p.markerBundles.size(), 2u);
  EXPECT_EQ(p.textBundles.size(), 2u);
  EXPECT_EQ(p.fillBundles.size(), 2u);
  EXPECT_EQ(p.edgeBundles.size(), 2u);
}

// Indices are one-based: 1 to 3 map to positions 0 to 2 once the table has three entries, and
// anything outside falls back to the first entry. An empty table has no first entry, so the lookup
// gives null. The pointers lead into a vector, so a later push_back or Reset can invalidate them.
TEST(PictureDescriptor, BundleLookupsAtAndBeyondTheEnds) {
  PictureDescriptor p;
  EXPECT_EQ(p.GetMarkerBundle(1), nullptr);
  EXPECT_EQ(p.GetEdgeBundle(1), nullptr);
  EXPECT_EQ(p.GetTextBundle(1), nullptr);
  p.Reset();
  EXPECT_EQ(p.GetMarkerBundle(2), &p.markerBundles[0]);  // one-entry table
  for (int i = 2; i <= 3; ++i) p.markerBundles.push_back({i, 10 + i, ScaledIntegerSize(1), IndexedColour(1)});
  struct Case {
    int32_t index;
    size_t position;
  };
  // INT32_MIN is included because subtracting one from it to get a position would overflow, so the
  // range has to be checked first.
  const Case cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 0}, {0, 0}, {-1, 0}, {INT32_MIN, 0}};
  for (const auto& c : cases) EXPECT_EQ(p.GetMarkerBundle(c.index), &p.markerBundles[c.position]) << c.index;
}

// A host unit is a ten-thousandth of a millimetre: 0.0254 mm * 10000 = 254, and a metric factor of
// 0.1 gives 1000. With 1e308 the product is no longer finite, and the result falls back to 1 so
// that callers never scale by infinity.
TEST(PictureDescriptor, HostUnitsPerVdcUnit) {
  PictureDescriptor p;
  p.Reset();
  EXPECT_DOUBLE_EQ(p.GetHostUnitsPerVdcUnit(), 254.0);  // abstract: 0.0254 mm per unit
  p.scaleMode = 1;
  p.metricScaleFactor = 0.1;
  EXPECT_DOUBLE_EQ(p.GetHostUnitsPerVdcUnit(), 1000.0);
  p.metricScaleFactor = 1e308;
  EXPECT_DOUBLE_EQ(p.GetHostUnitsPerVdcUnit(), 1.0);  // overflows to infinity
}

TEST(MetafileDescriptor, ResetValues) {
  WCGMDocument doc(0);
  MetafileDescriptor& m = doc.metafile;
  // Filled beforehand so that the check below proves Reset clears it, unlike the bundle tables of
  // the default picture, which grow.
  m.firstBytes = {1, 2};
  ASSERT_EQ(m.Reset(), 1);
  EXPECT_EQ(m.version, 1u);
  EXPECT_TRUE(m.firstBytes.empty());
  EXPECT_EQ(m.vdcType, kCgmVdcReal);
  EXPECT_EQ(m.maxColourIndex, 63);
  ASSERT_EQ(m.elementList.size(), 1u);
  EXPECT_EQ(m.elementList[0], (std::pair<uint32_t, uint32_t>{1, 97}));
  EXPECT_EQ(m.maxVdcExtent[3].tag, kCgmVdcReal);
  EXPECT_EQ(m.maxVdcExtent[3].r, 254000.0);
  EXPECT_EQ(m.defaultState.colourTableCount(), 25u);
  EXPECT_EQ(m.defaultPicture.lineBundles.size(), 2u);  // one from construction, one now
}

// The result is a one-based font index, with 0 for failure. A font matches an existing one if both
// name and code page agree, so the second Arial in 1252 returns 1 and adds nothing, while 1251
// makes a new entry.
TEST(MetafileDescriptor, AddFontByNameAndCodePage) {
  WCGMDocument doc(0);
  MetafileDescriptor& m = doc.metafile;
  auto font = [](const char16_t* name, uint32_t cp) {
    FontRecord f;
    f.name = name;
    f.codePage = cp;
    f.styleFlags = 0x1000;
    return f;
  };
  EXPECT_EQ(m.AddFont(font(u"Arial", 1252)), 1u);
  EXPECT_EQ(m.AddFont(font(u"Arial", 1252)), 1u);
  EXPECT_EQ(m.fonts.size(), 1u);
  EXPECT_EQ(m.AddFont(font(u"Arial", 1251)), 2u);
  EXPECT_EQ(m.AddFont(font(u"arial", 1252)), 3u);  // names compare exactly
  EXPECT_EQ(m.fontProperties.size(), 3u);

  FontRecord found = font(u"Times", 1252);
  found.found = true;
  EXPECT_EQ(m.AddFont(found), 4u);
  EXPECT_EQ(m.fontProperties.size(), 3u);  // base fonts carry no FONT PROPERTIES

  FontRecord tooLong = font(u"", 1252);
  tooLong.name.assign(300, u'x');
  EXPECT_EQ(m.AddFont(tooLong), 0u);
  // After a failure the list is longer than the highest index handed out: four fonts were accepted
  // and the fifth entry is the rejected one. The size of fonts is therefore no substitute for the
  // returned index.
  EXPECT_EQ(m.fonts.size(), 5u);  // the record stays in the list
}

TEST(MetafileDescriptor, FontPropertiesOfAFont) {
  WCGMDocument doc(0);
  doc.stringEncoding = kCgmStringUtf16Be;
  FontRecord f;
  f.name = u"Gill \u20AC";  // the euro sign goes through Windows-1252 and back
  f.codePage = 1252;
  f.styleFlags = 0x2000;
  ASSERT_EQ(doc.metafile.AddFont(f), 1u);
  ASSERT_EQ(doc.metafile.fontProperties.size(), 1u);
  // This refers into a vector, so adding another font while r is in use could leave it dangling.
  const FontPropertiesRecord& r = doc.metafile.fontProperties[0];
  EXPECT_EQ(r.count, 7);
  EXPECT_EQ(r.indicators, (std::vector<uint32_t>{1, 4, 5, 6, 7, 13, 14}));
  EXPECT_EQ(r.priorities, (std::vector<uint32_t>(7, 1)));
  // The slot is the position in the record, not the property indicator: slot 2 belongs to
  // indicator 5. The values are untyped, so the cast is valid just for slots that hold 32-bit
  // integers; slot 1 holds a string and must be read as CgmString.
  auto intValue = [&](int slot) { return static_cast<const int32_t*>(r.values[slot].values)[0]; };
  EXPECT_EQ(intValue(0), 1);
  EXPECT_EQ(intValue(2), 4);  // posture italic
  EXPECT_EQ(intValue(3), 7);  // weight bold
  EXPECT_EQ(intValue(4), 5);
  EXPECT_EQ(intValue(6), 1);
  EXPECT_EQ(r.values[5].dataType, 18u);
  EXPECT_EQ(r.values[5].count, 3u);
  ASSERT_EQ(r.values[1].dataType, 14u);
  const auto* family = static_cast<const CgmString*>(r.values[1].values);
  // The name has 6 characters at 2 bytes each, which makes 12, and the euro sign comes out as 20
  // AC. The terminator at byte 12 is not counted.
  ASSERT_EQ(family->length, 12u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(family->bytes), 12),
            std::string("\0G\0i\0l\0l\0 \x20\xAC", 12));
  EXPECT_EQ(family->bytes[12], 0);
}

TEST(MetafileDescriptor, FontNamesThroughWindows1252) {
  WCGMDocument doc(0);
  doc.stringEncoding = kCgmStringUtf8;
  FontRecord f;
  // The last character but one takes two UTF-16 units yet gives a single "-", so the replacement
  // works on whole characters and not on units.
  f.name = u"A\u0416\U0001F600B";  // characters 1252 lacks become "-"
  f.codePage = 1252;
  ASSERT_EQ(doc.metafile.AddFont(f), 1u);
  const auto* family = static_cast<const CgmString*>(doc.metafile.fontProperties[0].values[1].values);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(family->bytes), family->length), "A--B");

  // A system code page that cannot convert gives no index rather than stale bytes.
  const uint32_t ansi = host::GetSystemAnsiCodePage();
  host::SetSystemAnsiCodePage(4242);
  // A new code page is needed here, because the same name with 1252 would match the font already
  // in the list and return 1 without converting anything.
  f.codePage = 1251;
  EXPECT_EQ(doc.metafile.AddFont(f), 0u);
  host::SetSystemAnsiCodePage(ansi);
  EXPECT_EQ(doc.metafile.fontProperties.size(), 1u);
}

TEST(MetafileDescriptor, WeightAndPostureFromStyle) {
  struct Case {
    uint32_t style;
    int32_t weight, posture;
  };
  // 0x1040 carries two style bits and gives the weight 5 of 0x40, not the 7 of 0x1000. 0x40001
  // loses bit 18 and is read as 0x1. A style of zero yields weight 5 and posture 1.
  const Case cases[] = {{0x1, 1, 1},     {0x2, 1, 4},     {0x40, 5, 1},    {0x80, 4, 4},      {0x100, 5, 1},
                        {0x1000, 7, 1},  {0x2000, 7, 4},  {0x20000, 9, 4}, {0x1040, 5, 1},    {0, 5, 1},
                        {0x40001, 1, 1}};  // only the low 18 bits count
  for (const auto& c : cases) {
    const auto [w, p] = WeightAndPostureFromStyle(c.style);
    EXPECT_EQ(w, c.weight) << c.style;
    EXPECT_EQ(p, c.posture) << c.style;
  }
}

TEST(MetafileDescriptor, CharSetsAndTheirListParameters) {
  WCGMDocument doc(0);
  MetafileDescriptor& m = doc.metafile;
  EXPECT_EQ(m.BuildCharSetListParams(), nullptr);
  EXPECT_EQ(m.AddCharSet(*GetCharsetDesignation(2)), 1u);
  EXPECT_EQ(m.AddCharSet(*GetCharsetDesignation(2)), 1u);
  EXPECT_EQ(m.AddCharSet(*GetCharsetDesignation(4)), 2u);
  auto params = m.BuildCharSetListParams();
  ASSERT_NE(params, nullptr);
  CgmCharSetList list = params->AsRecord();
  ASSERT_EQ(list.count, 2u);
  EXPECT_EQ(list.types[0], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.designations[1].bytes), list.designations[1].length), "*:");
  // The list points at the designation bytes held in charSets, so it must not be used after those
  // entries change or the document is destroyed.
  EXPECT_EQ(list.designations[0].bytes, m.charSets[0].designation.data());  // not copied
}

// The caller must go on with the line type of the returned definition, not its own: b asks for -2
// and gets -1. Definition d has the same number and dashes as a but a different size mode, so it
// stays separate. Appending makes no comparison, which is why a second copy of a raises the count
// from 3 to 4.
TEST(MetafileDescriptor, LineEdgeTypeDefinitionsAreShared) {
  WCGMDocument doc(0);
  MetafileDescriptor& m = doc.metafile;
  LineEdgeTypeDef a{-1, ScaledIntegerSize(10), {1, 2}};
  LineEdgeTypeDef b{-2, CgmSizeSpec{1, VdcReal(10.0)}, {1, 2}};  // equal: line type and tag do not count
  LineEdgeTypeDef c{-3, ScaledIntegerSize(10), {1, 3}};
  LineEdgeTypeDef d{-4, CgmSizeSpec{0, VdcInteger(10)}, {1, 2}};
  EXPECT_EQ(m.FindOrAddLineEdgeTypeDef(a).lineType, -1);
  EXPECT_EQ(m.FindOrAddLineEdgeTypeDef(b).lineType, -1);
  EXPECT_EQ(m.FindOrAddLineEdgeTypeDef(c).lineType, -3);
  EXPECT_EQ(m.FindOrAddLineEdgeTypeDef(d).lineType, -4);
  EXPECT_EQ(m.lineEdgeTypeDefs.size(), 3u);
  m.AppendLineEdgeTypeDef(a);
  EXPECT_EQ(m.lineEdgeTypeDefs.size(), 4u);
}

// Ownership runs downwards: freeing a nested member frees its member array and what that holds,
// and a string array frees the bytes of its strings too. The arrays must be allocated with new[]
// in the type that the tag names. The outer array is on the stack, so the function may release its
// values but not the array itself. Null records are accepted just with a count of zero.
TEST(MetafileDescriptor, FreeDataRecords) {
  EXPECT_EQ(FreeDataRecords(nullptr, 1), 0);
  EXPECT_EQ(FreeDataRecords(nullptr, 0), 1);
  auto* inner = new CgmSdrMember[2];
  inner[0] = CgmSdrMember{11, 2, kSdrInt32, 0, new int32_t[2]{1, 2}};
  auto* strings = new CgmString[1];
  strings[0] = CgmString{1, new uint8_t[2]{'a', 0}};
  inner[1] = CgmSdrMember{14, 1, kSdrString, 0, strings};
  CgmSdrMember outer[2] = {CgmSdrMember{1, 2, kSdrNested, 0, inner},
                           CgmSdrMember{12, 1, kSdrDouble, 0, new double[1]{0.5}}};
  EXPECT_EQ(FreeDataRecords(outer, 2), 1);  // the leak checker sees anything left over
  EXPECT_EQ(outer[0].values, nullptr);
}

}  // namespace
