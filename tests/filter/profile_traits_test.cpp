/*
 * Checks the table of traits per export version in three ways. BuildProfileTraitsTable gets two
 * optional precisions and is compared row by row with literal values, ReadWebCgm2Precision is run
 * on small options files, and the process-wide getters must keep the values of their first
 * reading. What those getters hold depends on the machine's own options file, so the tests that
 * use them compare with values or row addresses from the same process, not with literals.
 */
#include "filter/profile_traits.h"

#include "filter/recognise_file.h"

#include <gtest/gtest.h>

#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

namespace {

using namespace filter;
using platform::Utf8ToUtf16;
using testing_support::ScopedEnv;
using testing_support::ScopedTempDir;

// The flag bytes 0 to 11 of every row, as the settings need them.
constexpr const char* kFlags[kExportVersionCount] = {
    "000000000100", "000000000100", "000000100110", "000100010100", "100101111110",
    "001101110010", "001101110010", "001101110010", "001101111010", "001101111010",
    "001101111110", "011101111110", "110101111110", "110101111110", "110111110110",
    "110111110110", "110111110110", "110111110110", "110111110110",
};
// Integer precision, then index precision, for rows 0 to 10. Later rows are left out because the
// options file can change their precision; without one they hold 16 and 16.
constexpr uint32_t kFixedPrecisions[11][2] = {{32, 8}, {32, 8}, {32, 8}, {16, 8},   {16, 16}, {16, 16},
                                              {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}};

TEST(ProfileTraitsTest, RowsWithoutOptionsFile) {
  const ProfileTraitsTable table = BuildProfileTraitsTable(std::nullopt, std::nullopt);
  for (uint32_t row = 0; row < kExportVersionCount; ++row) {
    const ProfileTraits& t = table[row];
    // Each digit stands for one flag byte, so subtracting '0' gives the 0 or 1 expected in the
    // table.
    for (size_t b = 0; b < kProfileTraitBytes; ++b)
      EXPECT_EQ(t.flags[b], kFlags[row][b] - '0') << "row " << row << " byte " << b;
    EXPECT_FALSE(t.Has(kTraitGrexName) && t.Has(kTraitS1000DName)) << "row " << row;
    EXPECT_EQ(t.maxColourTable, 256u);
    const uint32_t intPrec = row < 11 ? kFixedPrecisions[row][0] : 16;
    const uint32_t idxPrec = row < 11 ? kFixedPrecisions[row][1] : 16;
    EXPECT_EQ(t.integerPrecision, intPrec) << "row " << row;
    EXPECT_EQ(t.indexPrecision, idxPrec) << "row " << row;
  }
}

TEST(ProfileTraitsTest, OptionsFilePrecisionsReachOnlyTheLaterRows) {
  const ProfileTraitsTable plain = BuildProfileTraitsTable(std::nullopt, std::nullopt);
  // With an integer precision alone, row 10 keeps its 16, row 11 goes from 16 to 32, and the index
  // precision of both stays 16.
  const ProfileTraitsTable wide = BuildProfileTraitsTable(32, std::nullopt);
  for (uint32_t row = 0; row < kExportVersionCount; ++row) {
    EXPECT_EQ(wide[row].flags, plain[row].flags);
    EXPECT_EQ(wide[row].integerPrecision, row < 11 ? plain[row].integerPrecision : 32u) << row;
    EXPECT_EQ(wide[row].indexPrecision, plain[row].indexPrecision) << row;
  }
}

TEST(ProfileTraitsTest, OnlySixteenAndThirtyTwoCount) {
  ScopedTempDir dir;
  const std::u16string missing = Utf8ToUtf16(dir.File("none.ini"));
  EXPECT_EQ(ReadWebCgm2Precision(missing, kIntegerPrecisionKey), std::nullopt);
  struct Case {
    const char* text;
    std::optional<uint32_t> integer, index;
  } cases[] = {
      {"[WebCgm2]\nIntegerPrecision=32\nIndexPrecision=24\n", 32, std::nullopt},
      {"[webcgm2]\nIntegerPrecision=8\nIndexPrecision=32\n", std::nullopt, 32},
      {"[WebCgm2]\nIntegerPrecision=16\nIndexPrecision=abc\n", 16, std::nullopt},
      {"[Other]\nIntegerPrecision=32\n", std::nullopt, std::nullopt},
  };
  // One file name is rewritten for each case, so the function has to read the file anew at each
  // call. A value such as 8, 24 or abc gives no value, not the nearest accepted one.
  for (const auto& c : cases) {
    const std::u16string path = Utf8ToUtf16(dir.Write("CGMOptions.ini", c.text));
    EXPECT_EQ(ReadWebCgm2Precision(path, kIntegerPrecisionKey), c.integer) << c.text;
    EXPECT_EQ(ReadWebCgm2Precision(path, kIndexPrecisionKey), c.index) << c.text;
  }
}

TEST(ProfileTraitsTest, TheOptionsFileIsReadOncePerProcess) {
  // These calls come before the environment changes, so the values are cached by now whichever
  // test ran first.
  const auto integerBefore = GetWebCgm2IntegerPrecision();
  const auto indexBefore = GetWebCgm2IndexPrecision();
  // A different file in a different folder changes nothing for this process.
  ScopedTempDir dir;
  ScopedEnv env("XDG_CONFIG_HOME", dir.path().c_str());
  // Picks a value unlike the cached one, 16 if that is 32 and otherwise 32, so that a second
  // reading would show.
  const std::string text = integerBefore == 32u ? "IntegerPrecision=16\n" : "IntegerPrecision=32\n";
  const std::string path = platform::Utf16ToUtf8(OptionsFilePath());
  // rfind at position 0 tests for a prefix. The substr below relies on it when it cuts off the
  // folder and one separator.
  ASSERT_EQ(path.rfind(dir.path(), 0), 0u);
  dir.Write(path.substr(dir.path().size() + 1), "[WebCgm2]\n" + text + "IndexPrecision=32\n");
  EXPECT_EQ(GetWebCgm2IntegerPrecision(), integerBefore);
  EXPECT_EQ(GetWebCgm2IndexPrecision(), indexBefore);
  const ProfileTraitsTable expected = BuildProfileTraitsTable(integerBefore, indexBefore);
  for (uint32_t row = 0; row < kExportVersionCount; ++row) {
    EXPECT_EQ(GetProfileTraitsTable()[row].integerPrecision, expected[row].integerPrecision);
    EXPECT_EQ(GetProfileTraitsTable()[row].indexPrecision, expected[row].indexPrecision);
  }
}

TEST(ProfileTraitsTest, VersionsWithoutARowGetRowZero) {
  // Comparing addresses shows that row 0 itself is returned. 19 is the first version past the last
  // row, 18.
  for (uint32_t version : {19u, 25u, 0x80000000u, 0xFFFFFFFFu})
    EXPECT_EQ(&TraitsOfVersion(version), &GetProfileTraitsTable()[0]) << version;
  EXPECT_EQ(&TraitsOfVersion(18), &GetProfileTraitsTable()[18]);
  EXPECT_EQ(ClampExportVersion(-1), 0u);
  EXPECT_EQ(ClampExportVersion(18), 18u);
  EXPECT_EQ(ClampExportVersion(19), 0u);
}

}  // namespace
