/*
 * Checks how an export version setting leads to a flavour, and the flavour to its traits row, XCF
 * version and metafile version. Versions without a row, such as 19, fall back to flavour 1.
 */
#include "export/export_flavour.h"

#include <gtest/gtest.h>

namespace {

using namespace filter;

TEST(ExportFlavourTest, EachVersionItsFlavourRowAndXcf) {
  struct Case {
    uint32_t version;
    uint32_t flavour;
    const char16_t* xcf;
    int32_t metafileVersion;
  } cases[] = {
      {0, 1, u"", 1},      {1, 2, u"", 2},      {2, 3, u"", 3},      {3, 5, u"", 4},
      {4, 6, u"", 4},      {5, 14, u"", 4},     {6, 15, u"", 4},     {7, 16, u"", 4},
      {8, 17, u"", 4},     {9, 18, u"", 4},     {10, 19, u"", 4},    {11, 20, u"2.12", 4},
      {12, 7, u"2.0", 4},  {13, 8, u"2.1", 4},  {14, 9, u"2.0", 4},  {15, 10, u"2.0", 4},
      {16, 11, u"2.0", 4}, {17, 12, u"2.0", 4}, {18, 13, u"2.1", 4}, {19, 1, u"", 1},
      {0xFFFFFFFF, 1, u"", 1},
  };
  for (const auto& c : cases) {
    const uint32_t flavour = FlavourOfVersion(c.version);
    EXPECT_EQ(flavour, c.flavour) << c.version;
    EXPECT_EQ(XcfRootVersion(c.version), c.xcf) << c.version;
    EXPECT_EQ(MetafileVersionOfFlavour(flavour), c.metafileVersion) << c.version;
    // A flavour's row is the row of the version it came from.
    EXPECT_EQ(&GetProfileTraits(flavour), &TraitsOfVersion(c.version)) << c.version;
  }
}

TEST(ExportFlavourTest, FlavoursWithoutASetting) {
  // No version in the test above gives flavour 4. It still has a traits row, but its metafile
  // version is 0.
  EXPECT_EQ(&GetProfileTraits(4), &GetProfileTraitsTable()[kExportActiveCgm]);
  EXPECT_EQ(MetafileVersionOfFlavour(4), 0);
  // Zero and flavours past the last one, 20, take the first row, so a lookup does not run outside
  // the table.
  for (uint32_t flavour : {0u, 21u, 1000u}) {
    EXPECT_EQ(&GetProfileTraits(flavour), &GetProfileTraitsTable()[0]) << flavour;
    EXPECT_EQ(MetafileVersionOfFlavour(flavour), 0) << flavour;
  }
}

}  // namespace
