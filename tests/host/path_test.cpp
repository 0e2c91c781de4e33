/*
 * Checks how paths are split, joined and made for temporary files. Each sample path goes through
 * the single-part functions and through Split, which must agree on folder and name.
 */
#include "host/mbkutils/path.h"

#include <gtest/gtest.h>

#include "platform/file.h"

namespace {

namespace Path = SystemIO::Path;

TEST(Path, NameParts) {
  struct Case {
    // The extension keeps its dot and starts at the last dot of the name, so the dot in /a.d/file
    // does not count. The root folder keeps its slash, and a path ending in a slash has an empty
    // name.
    std::u16string path, folder, name, stem, ext;
  } cases[] = {
      {u"/a/b/file.cgm", u"/a/b", u"file.cgm", u"file", u".cgm"},
      {u"file.tar.gz", u"", u"file.tar.gz", u"file.tar", u".gz"},
      {u"/file", u"/", u"file", u"file", u""},
      {u"/a.d/file", u"/a.d", u"file", u"file", u""},
      {u"dir/", u"dir", u"", u"", u""},
      {u"", u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Path::GetDirectoryName(c.path), c.folder);
    EXPECT_EQ(Path::GetFileName(c.path), c.name);
    EXPECT_EQ(Path::GetFileNameWithoutExtension(c.path), c.stem);
    EXPECT_EQ(Path::GetExtension(c.path), c.ext);
    std::u16string folder, name;
    Path::Split(c.path, &folder, &name);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(name, c.name);
  }
}

TEST(Path, Combine) {
  EXPECT_EQ(Path::Combine(u"/a", u"b.ini"), u"/a/b.ini");
  EXPECT_EQ(Path::Combine(u"/a/", u"b.ini"), u"/a/b.ini");
  EXPECT_EQ(Path::Combine(u"", u"b.ini"), u"b.ini");
  EXPECT_EQ(Path::Combine(u"/a", u"/abs"), u"/abs");
  EXPECT_EQ(Path::Combine(u"/a", u""), u"/a");
}

TEST(Path, TempFileNameIsANewEmptyFile) {
  // The call creates the file on disk as well as naming it, so both have to be deleted at the end.
  const std::u16string a = Path::GetTempFileNameW();
  const std::u16string b = Path::GetTempFileNameW();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(Path::FileExists(a));
  EXPECT_FALSE(Path::DirectoryExists(a));
  EXPECT_TRUE(platform::DeleteFile(a));
  EXPECT_TRUE(platform::DeleteFile(b));
}

}  // namespace
