/*
 * Checks reading and writing of INI files against real files in a temporary folder of each test.
 * Reading tests write a text and ask for keys, telling a refused value from a found one by the
 * default that comes back. Writing tests compare the whole file afterwards, so that comments,
 * order and other sections are seen to survive, or read the value again through the parser.
 */
#include "host/mbkutils/ini_parser.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

namespace {

using host::IniParser;
using platform::Utf8ToUtf16;
using testing_support::ReadAll;
using testing_support::ScopedTempDir;

// Write, Text and Path work on the same file name, so a test can write through the parser and then
// look at the raw bytes. Path does not create the file.
class IniTest : public ::testing::Test {
 protected:
  std::u16string Write(const std::string& text) { return Utf8ToUtf16(dir_.Write("CGMOptions.ini", text)); }
  std::string Text() const { return ReadAll(dir_.File("CGMOptions.ini")); }
  std::u16string Path() const { return Utf8ToUtf16(dir_.File("CGMOptions.ini")); }
  ScopedTempDir dir_;
};

TEST_F(IniTest, ReadIntTakesOnlyWholeIntegers) {
  struct Case {
    const char* line;
    // 99 is the default passed in, so it marks a refused line. Spaces, a plus sign and surrounding
    // quotes are accepted; trailing letters, hex and a number beyond 32 bits are refused whole,
    // not cut or clamped.
    int32_t expected;
  } cases[] = {
      {"SimplifyMode=7", 7},          {"SimplifyMode = -3 ", -3},         {"SimplifyMode=+4", 4},
      {"SimplifyMode=\"5\"", 5},      {"SimplifyMode=", 99},              {"SimplifyMode=abc", 99},
      {"SimplifyMode=12abc", 99},     {"SimplifyMode=99999999999", 99},   {"SimplifyMode=0x10", 99},
      {"simplifymode=2", 2},          {"OtherKey=1", 99},
  };
  for (const auto& c : cases) {
    // The section is written in lower case and asked for in mixed case, and the carriage return
    // must not end up in the value.
    const auto path = Write(std::string("[cgm import]\r\n") + c.line + "\r\n");
    EXPECT_EQ(IniParser::ReadInt(path, u"CGM Import", u"SimplifyMode", 99), c.expected) << c.line;
  }
}

TEST_F(IniTest, MissingFileOrSectionGivesTheDefault) {
  EXPECT_EQ(IniParser::ReadInt(Path(), u"CGM Import", u"SimplifyMode", 1), 1);
  EXPECT_EQ(IniParser::ReadString(Path(), u"CGM Import", u"SimplifyMode", u"d"), u"d");
  // Neither a key ahead of the first section nor one in another section may answer for the missing
  // section.
  const auto path = Write("SimplifyMode=0\n[Other]\nSimplifyMode=0\n");
  EXPECT_EQ(IniParser::ReadInt(path, u"CGM Import", u"SimplifyMode", 1), 1);
}

TEST_F(IniTest, ReadsFirstOfDuplicatesAndStopsAtTheNextSection) {
  const auto path = Write(
      "\xEF\xBB\xBF; options\n[A]\nk=first\nk=second\n# note\n[B]\nj=1\n[a]\nk=third\nm=late\n");
  EXPECT_EQ(IniParser::ReadString(path, u"a", u"K"), u"first");
  EXPECT_EQ(IniParser::ReadString(path, u"A", u"j"), u"");
  EXPECT_EQ(IniParser::ReadString(path, u"A", u"m"), u"");  // only the first [A] counts
  // Of the duplicates only k=first is listed, and the second [a] adds nothing, which leaves one
  // entry.
  const auto section = IniParser::ReadSection(path, u"A");
  ASSERT_EQ(section.size(), 1u);
  EXPECT_EQ(section[0].first, u"k");
  EXPECT_EQ(section[0].second, u"first");
}

TEST_F(IniTest, WriteReplacesInPlaceAndKeepsTheRest) {
  const auto path = Write("; keep me\n[CGM Export]\nExport Version = 3\nOther=x\n\n[Next]\nz=1\n");
  // The key keeps the spelling it has in the file, not the caller's, and the spaces around the
  // equals sign go.
  ASSERT_TRUE(IniParser::WriteString(path, u"cgm export", u"EXPORT VERSION", u"12"));
  EXPECT_EQ(Text(), "; keep me\n[CGM Export]\nExport Version=12\nOther=x\n\n[Next]\nz=1\n");
  // A new key goes after the section's last entry and ahead of the blank line, so the gap before
  // [Next] stays.
  ASSERT_TRUE(IniParser::WriteString(path, u"CGM Export", u"New", u"v"));
  EXPECT_EQ(Text(), "; keep me\n[CGM Export]\nExport Version=12\nOther=x\nNew=v\n\n[Next]\nz=1\n");
  ASSERT_TRUE(IniParser::WriteString(path, u"CGM XCF Import", u"FileName", u"/d/\u00E9.xcf"));
  EXPECT_EQ(IniParser::ReadString(path, u"CGM XCF Import", u"FileName"), u"/d/\u00E9.xcf");
  EXPECT_EQ(IniParser::ReadString(path, u"Next", u"z"), u"1");
}

TEST_F(IniTest, WriteCreatesFileAndFolders) {
  const auto path = Utf8ToUtf16(dir_.File("deep/er/CGMOptions.ini"));
  ASSERT_TRUE(IniParser::WriteString(path, u"CGM Import", u"SimplifyMode", u"0"));
  EXPECT_EQ(IniParser::ReadInt(path, u"CGM Import", u"SimplifyMode", 1), 0);
  EXPECT_EQ(ReadAll(dir_.File("deep/er/CGMOptions.ini")), "[CGM Import]\nSimplifyMode=0\n");
}

TEST_F(IniTest, ValuesReadBackAsWritten) {
  const auto path = Path();
  // Plain reading trims spaces and strips quotes, so the writer has to protect such values. The
  // empty one must come back as empty and not as the default.
  for (const char16_t* v : {u"", u"  padded  ", u"\"quoted\"", u"a=b;c", u"'x'"}) {
    ASSERT_TRUE(IniParser::WriteString(path, u"S", u"k", v));
    EXPECT_EQ(IniParser::ReadString(path, u"S", u"k", u"default"), v);
  }
}

// A line break in a value would start lines of its own, an equals sign in a key would move the
// split, and a bracket in a section name would close it early. Each is refused before the file
// changes, as the last check shows.
TEST_F(IniTest, WriteRefusesWhatWouldBreakTheLines) {
  const auto path = Write("[S]\nk=1\n");
  EXPECT_FALSE(IniParser::WriteString(path, u"S", u"k", u"1\n[Evil]\nx=1"));
  EXPECT_FALSE(IniParser::WriteString(path, u"S", u"k=x", u"1"));
  EXPECT_FALSE(IniParser::WriteString(path, u"S]x", u"k", u"1"));
  EXPECT_FALSE(IniParser::WriteString(path, u"S", u"", u"1"));
  EXPECT_FALSE(IniParser::WriteString(path, u"S", u"k\r", u"1"));
  EXPECT_EQ(Text(), "[S]\nk=1\n");
}

TEST_F(IniTest, WriteKeepsPermissionsAndLeavesNoTemporaryFile) {
  const auto path = Write("[S]\nk=1\n");
  // Set explicitly so that the result does not depend on the umask; a file swapped in for the old
  // one must take over this mode.
  ASSERT_EQ(::chmod(dir_.File("CGMOptions.ini").c_str(), 0640), 0);
  ASSERT_TRUE(IniParser::WriteString(path, u"S", u"k", u"2"));
  struct stat st;
  ASSERT_EQ(::stat(dir_.File("CGMOptions.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) (void)e, ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(IniTest, WriteFailsWhenTheFileCannotBeRead) {
  // A folder where the file should be: neither read as empty nor replaced.
  std::filesystem::create_directory(dir_.File("CGMOptions.ini"));
  EXPECT_FALSE(IniParser::WriteString(Path(), u"S", u"k", u"1"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("CGMOptions.ini")));
}

}  // namespace
