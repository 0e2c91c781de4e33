/*
 * Checks the keyword tables of an XCF document, the independence of its copies and the search for
 * XML files beside a metafile. The keyword lookups work on a document with nothing loaded, while
 * the copy case loads one first. The file search runs on real folders and appends to the list it
 * is given.
 */
#include "model/xcf_document.h"

#include <gtest/gtest.h>

#include "tests/model/model_test_util.h"
#include "platform/wide_text.h"

namespace {

std::u16string Wide(const std::filesystem::path& p) { return platform::Utf8ToUtf16(p.string()); }

TEST(XcfDocument, KeywordMaps) {
  WCGMXcf xcf;
  EXPECT_FALSE(xcf.IsLoaded());
  EXPECT_EQ(xcf.NamesById().size(), 26u);
  EXPECT_EQ(xcf.KindsByName().size(), 26u);  // apstargetname and Apstargetname stay apart
  struct IdCase {
    int32_t id;
    std::u16string name;
  };
  const IdCase ids[] = {{0, u"webcgm"},  {6, u"apstargetname"},  {7, u"bindById"},
                        {21, u"stroke-weight"}, {25, u"Apstargetname"}, {26, u""},
                        {-1, u""},      {INT32_MAX, u""}};
  for (const auto& c : ids) EXPECT_EQ(xcf.GetNameForId(c.id), c.name) << c.id;
  // Names are matched with case. Kind 0 is the answer for an unknown name and also for a keyword
  // such as webcgm, so it does not prove that a name is unknown.
  struct KindCase {
    std::u16string name;
    int32_t kind;
  };
  const KindCase kinds[] = {{u"stroke-weight", 17}, {u"Stroke-weight", 0}, {u"text-size", 17},
                            {u"intensity", 17},     {u"raster-intensity", 0}, {u"webcgm", 0},
                            {u"unknown", 0},        {u"", 0}};
  for (const auto& c : kinds) EXPECT_EQ(xcf.GetKindForName(c.name), c.kind);
  // The table is ordered so that position and id agree.
  for (int32_t id = 0; id < kXcfKeywordCount; ++id) EXPECT_EQ(XcfKeywordTable()[id].id, id);
}

TEST(XcfDocument, CopiesAreIndependent) {
  WCGMXcf a;
  ASSERT_TRUE(a.LoadXml(u"<webcgm><bindById apsid='1'/></webcgm>"));
  WCGMXcf b(a);
  b.GetRootNode().AppendChild(u"bindById");
  EXPECT_EQ(a.GetRootNode().GetNumChildren(), 1u);
  EXPECT_EQ(b.GetRootNode().GetNumChildren(), 2u);
  WCGMXcf c;
  c = b;
  // Self-assignment must not release the document before copying it.
  c = c;
  EXPECT_EQ(c.GetRootNode().GetNumChildren(), 2u);
  EXPECT_EQ(c.GetKindForName(u"intensity"), 17);
}

TEST(XcfDocument, FindXmlFilesBesideKeepsOnlyDotXmlFiles) {
  TempFolder dir;
  for (const char* name : {"b.xml", "a.xml", "B.XML", "c.xmlx", "d.xml.bak", "m.cgm", "z.Xml", "a.b.xml"})
    dir.Write(name, "<x/>");
  // A folder and a dangling link both end in .xml, but neither is a regular file, so they are left
  // out.
  std::filesystem::create_directory(dir.path() / "d.xml");
  std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "dangling.xml");
  std::vector<std::u16string> found = {u"kept"};
  EXPECT_EQ(FindXmlFilesBeside(Wide(dir.path() / "m.cgm"), &found), 1);
  const std::u16string folder = Wide(dir.path()) + u"/";
  // The entry already in the list stays in front and the new ones follow in sorted order; a.b.xml
  // precedes a.xml because b sorts before x. B.XML and z.Xml are missing since the extension is
  // compared with case.
  EXPECT_EQ(found, (std::vector<std::u16string>{u"kept", folder + u"a.b.xml", folder + u"a.xml", folder + u"b.xml"}));
}

// A folder that does not exist still returns 1, so callers have to look at the list to learn
// whether there was a match.
TEST(XcfDocument, FindXmlFilesBesideInAFolderThatCannotBeSearched) {
  std::vector<std::u16string> found;
  EXPECT_EQ(FindXmlFilesBeside(u"/nonexistent-folder-of-cgm-tests/x.cgm", &found), 1);
  EXPECT_TRUE(found.empty());
}

}  // namespace
