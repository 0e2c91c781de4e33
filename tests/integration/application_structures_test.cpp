// Layers, groups and object data through cgmhost: a host document exported
// under the profiles with a companion file and imported back, and a real
// metafile's structures carried through import, JSON and export.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/document/host_document.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"
#include "tests/integration/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

// CGM_BIN_DIR must be defined as a string when this is compiled. The tests run the built program
// as a separate process, so they judge it by its exit status, its output and the files it leaves,
// and share only the JSON documents with it.
const std::string kCgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";

using testing_support::ReadAll;

// Makes an entry with behaviour NONE and category General. A test that needs another behaviour, a
// path or an element changes the returned copy. The kind is 0 unless given; the links here pass 25
// and the number fields 15.
host::ObjectDataEntry Field(const char16_t* name, const char16_t* value, int32_t kind = 0) {
  host::ObjectDataEntry e;
  e.name = name;
  e.value = value;
  e.kind = kind;
  e.behaviour = u"NONE";
  e.category = u"General";
  return e;
}

// Builds a filled square path with sides of 100000, its left edge at x. Square(0) and
// Square(200000) cover 0 to 100000 and 200000 to 300000, so they do not touch. Each call makes its
// own style object, so changing one square's fill leaves the others alone.
host::DocNode Square(int32_t x) {
  auto style = std::make_shared<host::DocStyle>();
  // The fill starts out absent, so it has to be created before its type and colour can be set.
  style->fill.emplace();
  style->fill->type = kFillUniform;
  style->fill->colour = host::CLR_COLORSPEC::MakeRGB(30, 120, 200);
  host::DocNode n;
  n.kind = host::NodeKind::Path;
  host::PathShape p;
  // The first corner is repeated at the end, which gives five points for four sides. The list of
  // node bytes below has one entry for each point, so a point added here needs a byte there.
  p.points = {{x, 0}, {x + 100000, 0}, {x + 100000, 100000}, {x, 100000}, {x, 0}};
  p.nodes = {0x0C, 0x44, 0x44, 0x44, 0x48};
  n.shape = p;
  n.style = style;
  return n;
}

// The ampersand, the less-than sign and the quote all need escaping in an XML attribute. The round
// trip expects them unchanged in the imported document and as &amp;, &lt; and &quot; in the
// companion file and the SVG.
const char16_t* const kWingName = u"Left Wing &<\"";

// A hidden layer holding a named group of two objects: one with a name,
// content, a screen tip, a region and a link with a target, the other with
// a link alone.
host::HostDocument Drawing() {
  host::DocNode first = Square(0);
  // The layer name repeats the name given to the layer below. The link value holds three quoted
  // strings: the address, an empty one and the target.
  first.data = {Field(u"name", u"Aileron"), Field(u"content", u"Moves up and down"),
                Field(u"screentip", u"Left aileron"), Field(u"region", u"1 0 0 100000 0 100000 100000"),
                Field(u"layername", u"Hidden parts"),
                Field(u"linkuri", u"\"http://example.org/aileron\" \"\" \"_blank\"", 25)};
  host::DocNode second = Square(200000);
  // Only the first of the three link strings is given here, to show what the round trip makes of
  // the other two.
  second.data = {Field(u"linkuri", u"\"http://example.org/flap\"", 25)};

  host::DocNode group;
  group.kind = host::NodeKind::Group;
  host::GroupInfo g;
  // The name is held twice, in the group's own info and as a data field. The round trip checks
  // both after import, so they must be changed together.
  g.name = kWingName;
  g.type = u"grobject";
  group.shape = g;
  group.data = {Field(u"apsid", u"wing-1"), Field(u"name", kWingName)};
  // The brace list copies the nodes, so the tree is built from the leaves up. A change made to
  // first or second after this line would not reach the group, and the same holds for the group in
  // the layer and the layer in the page.
  group.children = {first, second};

  host::DocNode layer;
  layer.kind = host::NodeKind::Layer;
  host::LayerInfo l;
  l.name = u"Hidden parts";
  l.visible = false;
  layer.shape = l;
  layer.children = {group};

  host::HostDocument doc;
  doc.pages.resize(1);
  doc.pages[0].width = 1000000;
  doc.pages[0].height = 1000000;
  doc.pages[0].children = {layer};
  return doc;
}

// The first value of a data field, or empty.
std::u16string ValueOf(const host::DocNode& n, std::u16string_view name) {
  // An entry without a name or without a value is passed over and the search goes on. The caller
  // cannot tell a missing field from one with an empty value, as both give an empty string.
  for (const auto& d : n.data)
    if (d.name && platform::EqualsNoCase(*d.name, name) && d.value) return *d.value;
  return {};
}

// A value without the quotes the import wraps a single string in.
std::u16string Unquoted(std::u16string v) {
  // The length is tested first because front and back need a character to look at, and because a
  // lone quote would otherwise count as both ends. For 'ab' the length is 4 and substr(1, 2) gives
  // ab. A value quoted at one end only is returned as it is.
  if (v.size() >= 2 && v.front() == u'\'' && v.back() == u'\'') return v.substr(1, v.size() - 2);
  return v;
}

// The quoted strings of a link value.
std::vector<std::string> LinkParts(const std::u16string& value) {
  std::vector<std::string> parts;
  const std::string v = platform::Utf16ToUtf8(value);
  // Each pass takes one pair of quotes and then looks for the next opening quote after the closing
  // one; text between pairs is ignored. A value of "u" "" "_blank" gives u, an empty string and
  // _blank. A quote that is never closed ends the search and keeps the parts found so far.
  for (size_t open = v.find('"'); open != std::string::npos;) {
    const size_t close = v.find('"', open + 1);
    if (close == std::string::npos) break;
    // For an empty pair the closing quote is at open + 1, so the length is 0 and an empty part is
    // kept. That keeps the later parts at their places.
    parts.push_back(v.substr(open + 1, close - open - 1));
    open = v.find('"', close + 1);
  }
  return parts;
}

// What an XCF must be for these tests: well-formed (xmllint), the root
// webcgm in the WebCGM namespace with the version and the metafile's name,
// and only binding elements below it, each naming its structure.
void CheckXcf(const fs::path& xml, const std::string& version, const std::string& metafile) {
  // This needs xmllint at exactly this path. The checks in this helper are EXPECTs, so one that
  // fails does not stop the rest.
  const testing_support::ProgramResult lint = RunProgram({"/usr/bin/xmllint", "--noout", xml.string()});
  EXPECT_EQ(lint.exitStatus, 0) << xml;
  const std::string text = ReadAll(xml);
  // This is a plain text search, so the namespace must come first in the root tag, directly after
  // one blank. The blank before version and filename in the next searches keeps them from matching
  // the tail of a longer attribute name.
  EXPECT_NE(text.find("<webcgm xmlns=\"http://www.cgmopen.org/schema/webcgm/\""), std::string::npos) << text;
  EXPECT_NE(text.find(" version=\"" + version + "\""), std::string::npos) << text;
  EXPECT_NE(text.find(" filename=\"" + metafile + "\""), std::string::npos) << text;
  // The root's children are the lines indented by exactly two blanks.
  size_t children = 0;
  // A line indented further has a blank where the pattern wants the bracket, so grandchildren are
  // not matched. A match at position at puts the bracket at at + 3 and the first letter of the
  // element's name at at + 4.
  for (size_t at = text.find("\n  <"); at != std::string::npos; at = text.find("\n  <", at + 1)) {
    // A slash here means the closing tag of a child that has content. Without this test that child
    // would be counted twice, the second time with an empty name.
    if (text[at + 4] == '/' || text[at + 4] == ' ') continue;
    ++children;
    // The name ends at a blank, a slash or the closing bracket, whichever comes first, so a tag
    // without attributes works too.
    const size_t end = text.find_first_of(" />", at + 4);
    const std::string name = text.substr(at + 4, end - at - 4);
    // The tag text includes both brackets: it starts at at + 3 and ends at the first closing
    // bracket, which makes its length that position minus at minus 2.
    const std::string tag = text.substr(at + 3, text.find('>', at) - at - 2);
    EXPECT_TRUE(name == "bindById" || name == "bindByName" || name == "layer" || name == "grobject" ||
                name == "para")
        << name;
    if (name == "bindById") {
      // Position 0 means that the identifier must be the first attribute of the tag.
      EXPECT_EQ(tag.find("<bindById apsid=\""), 0u) << tag;
    }
  }
  // Without this a root with no children would pass, as the loop would have had nothing to check.
  EXPECT_GT(children, 0u);
}

// Returns the nth node of a kind in the order ForEach visits them, counting from 0, or null when
// there are too few. The pointer leads into the document, so it is good only while the document
// lives and its tree is unchanged.
const host::DocNode* Find(const host::HostDocument& doc, host::NodeKind kind, size_t nth = 0) {
  const host::DocNode* found = nullptr;
  size_t seen = 0;
  doc.ForEach([&](const host::DocNode& n, int) {
    // The count goes up only for nodes of the right kind, because the tests before it fail first
    // for the others. Once a node is found the remaining visits do nothing.
    if (!found && n.kind == kind && seen++ == nth) found = &n;
  });
  return found;
}

// One profile to run: the name passed to --setting, the version expected in the companion file and
// the section of cgmhost.ini that holds its options. The section is left empty where no settings
// folder is used.
struct Setting {
  const char* name;
  const char* version;
  const char* section;
};

TEST(ApplicationStructuresRoundTrip, HostDocumentComesBackFieldByField) {
  for (const Setting& s : {Setting{"webcgm-2.1", "2.1", "CGM_VERSION_4_WEBCGM_2_1"},
                           Setting{"s1000d-4.2", "2.1", "CGM_VERSION_4_WEBCGM_S1000D_ISSUE_4_2"}}) {
    SCOPED_TRACE(s.name);
    // Each pass has its own folder, so files from one profile cannot satisfy the checks of the
    // next.
    testing_support::ScopedTempDir dir;
    // S1000D writes layers only when asked to.
    const fs::path settings = fs::path(dir.path()) / "settings";
    fs::create_directories(settings);
    // The unnamed stream is closed at the end of this statement, so the settings are on disk
    // before the program starts. The folder has to exist already, since opening a file does not
    // create it.
    std::ofstream(settings / "cgmhost.ini") << "[" << s.section << "]\nExport Layers=1\n";
    const fs::path json = fs::path(dir.path()) / "in.json";
    std::string error;
    ASSERT_TRUE(host::SaveJson(Drawing(), json.string(), &error)) << error;
    const fs::path cgm = fs::path(dir.path()) / "out.cgm";
    const auto exported = RunProgram({kCgmhost, "export", json.string(), "-o", cgm.string(), "--setting", s.name,
                                      "--settings-dir", settings.string()});
    ASSERT_EQ(exported.exitStatus, 0) << exported.out;
    // The companion file takes the metafile's name with the extension replaced, while its filename
    // attribute still names out.cgm.
    CheckXcf(fs::path(dir.path()) / "out.xml", s.version, "out.cgm");

    const fs::path back = fs::path(dir.path()) / "back.json";
    const auto imported = RunProgram({kCgmhost, "import", cgm.string(), "-o", back.string()});
    ASSERT_EQ(imported.exitStatus, 0) << imported.out;
    host::HostDocument doc;
    ASSERT_TRUE(host::LoadJson(back.string(), &doc, &error)) << error;

    const host::DocNode* layer = Find(doc, host::NodeKind::Layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->As<host::LayerInfo>().name, u"Hidden parts");
    EXPECT_FALSE(layer->As<host::LayerInfo>().visible);

    const host::DocNode* group = Find(doc, host::NodeKind::Group);
    ASSERT_NE(group, nullptr);
    // An absent name turns into an empty one and fails the comparison, instead of being read from
    // an empty optional.
    EXPECT_EQ(group->As<host::GroupInfo>().name.value_or(u""), kWingName);
    EXPECT_EQ(ValueOf(*group, u"apsid"), u"wing-1");
    EXPECT_EQ(ValueOf(*group, u"name"), kWingName);

    // The objects' own structures are nested groups; their data is on them.
    const host::DocNode* first = Find(doc, host::NodeKind::Group, 1);
    const host::DocNode* second = Find(doc, host::NodeKind::Group, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ValueOf(*first, u"name"), u"Aileron");
    // The content may come back wrapped in single quotes, so they are taken off before comparing;
    // the name above is compared as it comes.
    EXPECT_EQ(Unquoted(ValueOf(*first, u"content")), u"Moves up and down");
    const auto link = LinkParts(ValueOf(*first, u"linkuri"));
    // This has to stop the test on failure, because the parts are read by index next.
    ASSERT_EQ(link.size(), 3u);
    EXPECT_EQ(link[0], "http://example.org/aileron");
    EXPECT_EQ(link[2], "_blank");
    const auto bare = LinkParts(ValueOf(*second, u"linkuri"));
    // The link went out with one string and comes back with three, the unset ones empty.
    ASSERT_EQ(bare.size(), 3u);
    EXPECT_EQ(bare[0], "http://example.org/flap");
    EXPECT_EQ(bare[1], "");
    EXPECT_EQ(bare[2], "");

    // The fields the metafile leaves to the companion file are there.
    const std::string xcf = ReadAll(fs::path(dir.path()) / "out.xml");
    // These three fields are looked for in the companion file only, not in the imported document.
    EXPECT_NE(xcf.find("screentip=\"Left aileron\""), std::string::npos) << xcf;
    EXPECT_NE(xcf.find("region=\"1 0 0 100000 0 100000 100000\""), std::string::npos) << xcf;
    EXPECT_NE(xcf.find("layername=\"Hidden parts\""), std::string::npos) << xcf;
    EXPECT_NE(xcf.find("name=\"Left Wing &amp;&lt;&quot;\""), std::string::npos) << xcf;

    // The SVG shows the structure: the layer hidden, the group named, the
    // link as a link.
    const fs::path svg = fs::path(dir.path()) / "back.svg";
    // The same import command is used, now with an output name ending in .svg.
    ASSERT_EQ(RunProgram({kCgmhost, "import", cgm.string(), "-o", svg.string()}).exitStatus, 0);
    const std::string picture = ReadAll(svg);
    EXPECT_NE(picture.find("display=\"none\""), std::string::npos);
    EXPECT_NE(picture.find("<title>Left Wing &amp;&lt;&quot;</title>"), std::string::npos);
    EXPECT_NE(picture.find("<a xlink:href=\"http://example.org/aileron\" target=\"_blank\">"), std::string::npos);
    // Only the exit status counts here: it shows that another program can read and draw the SVG.
    // The tool must be installed at this path.
    EXPECT_EQ(RunProgram({"/usr/bin/rsvg-convert", svg.string(), "-o", (fs::path(dir.path()) / "b.png").string()})
                  .exitStatus,
              0);
  }
}

// Takes a real metafile through two routes: import to JSON to learn its groups, then convert under
// each profile and import again. The groups read first are the reference for both passes.
TEST(ApplicationStructuresRoundTrip, ProducerGrobjectsBecomeNamedGroupsAndAreWrittenAgain) {
  const fs::path source = fs::path(CGM_CORPUS_DIR) / "col_disassembly.cgm";
  if (!fs::exists(source)) GTEST_SKIP() << "the corpus is not here: " << source;
  testing_support::ScopedTempDir dir;
  const fs::path json = fs::path(dir.path()) / "col.json";
  ASSERT_EQ(RunProgram({kCgmhost, "import", source.string(), "-o", json.string()}).exitStatus, 0);
  host::HostDocument doc;
  std::string error;
  ASSERT_TRUE(host::LoadJson(json.string(), &doc, &error)) << error;
  // Groups with the same identifier would fall together in this map, so the number of groups is
  // checked on the document itself and not on the map.
  std::map<std::u16string, std::u16string> groups;  // apsid -> name
  doc.ForEach([&](const host::DocNode& n, int) {
    if (n.kind == host::NodeKind::Group) groups[ValueOf(n, u"apsid")] = n.As<host::GroupInfo>().name.value_or(u"");
  });
  EXPECT_EQ(doc.CountKind(host::NodeKind::Group), 21u);
  EXPECT_EQ(groups[u"IREF_50_1"], u"ITEM_REFERENCE");
  EXPECT_EQ(groups[u"DETI_B"], u"DETAIL_IDENTIFIER");

  for (const Setting& s : {Setting{"webcgm-2.1", "2.1", ""}, Setting{"s1000d-4.2", "2.1", ""}}) {
    SCOPED_TRACE(s.name);
    // The output is named after the profile because both passes share one folder; again.json is
    // simply overwritten.
    const fs::path cgm = fs::path(dir.path()) / (std::string(s.name) + ".cgm");
    ASSERT_EQ(RunProgram({kCgmhost, "convert", source.string(), "-o", cgm.string(), "--setting", s.name}).exitStatus,
              0);
    const std::string dump = RunProgram({kCgmhost, "dump", cgm.string()}).out;
    // Each identifier must be followed directly by the type grobject, so a structure written with
    // another type fails even if its identifier survived.
    for (const auto& [id, name] : groups)
      EXPECT_NE(dump.find("BegAps \"" + platform::Utf16ToUtf8(id) + "\" \"grobject\""), std::string::npos) << dump;
    CheckXcf(fs::path(dir.path()) / (std::string(s.name) + ".xml"), s.version, std::string(s.name) + ".cgm");

    const fs::path again = fs::path(dir.path()) / "again.json";
    ASSERT_EQ(RunProgram({kCgmhost, "import", cgm.string(), "-o", again.string()}).exitStatus, 0);
    host::HostDocument back;
    ASSERT_TRUE(host::LoadJson(again.string(), &back, &error)) << error;
    std::map<std::u16string, std::u16string> backGroups;
    back.ForEach([&](const host::DocNode& n, int) {
      if (n.kind == host::NodeKind::Group)
        backGroups[ValueOf(n, u"apsid")] = n.As<host::GroupInfo>().name.value_or(u"");
    });
    // The maps are equal only if neither side has an identifier or a name that the other lacks.
    EXPECT_EQ(backGroups, groups);
  }
}

// One object with data in a page, exported under a setting; the dump of the
// metafile and the companion file (when written) are searched for texts.
TEST(ApplicationStructuresExport, StructuresAttributesAndCompanionEntries) {
  auto behaving = [](const char16_t* name, const char16_t* value, int32_t kind, const char16_t* behaviour) {
    host::ObjectDataEntry e = Field(name, value, kind);
    e.behaviour = behaviour;
    return e;
  };
  // The path a/b and the element c d should become nested elements a, b and c_d, with the weight
  // as an attribute of the innermost; the blank turns into an underscore.
  host::ObjectDataEntry nested = Field(u"weight", u"12");
  nested.path = u"a/b";
  nested.element = u"c d";
  struct Case {
    const char* what;
    const char* setting;
    bool group;  // the data on a group around the square, else on the square
    std::vector<host::ObjectDataEntry> data;
    // Each text is searched for as it stands, line breaks included. An empty list checks nothing,
    // so an empty inXcf does not claim that no companion file was written.
    std::vector<std::string> inDump, notInDump, inXcf;
  };
  // With RANGE 1 10 the value 5 gives four records: the value, the integers 2 and 1, and one
  // record with both bounds. With RANGES only two remain, and the line break ending that text
  // rules out more. Two EndAps lines in a row show one structure closing inside another. In the
  // last case @part no becomes part_no, so the real part_no gets the suffix _2, and the control
  // character at the end of the value is dropped.
  const Case cases[] = {
      {"a group without data is a grnode", "webcgm-2.1", true, {},
       {"BegAps \"FennetDraftonObject0\" \"grnode\""}, {"ApsAttr"}, {}},
      {"content makes a paragraph; names are found whatever their case", "webcgm-2.1", false,
       {Field(u"Name", u"Flap"), Field(u"CONTENT", u"Moves")},
       {"BegAps \"FennetDraftonObject0\" \"para\"", "ApsAttr \"name\" sdr[1] type14x1",
        "ApsAttr \"CONTENT\" sdr[1] type14x1"},
       {},
       {"Name=\"Flap\"", "CONTENT=\"Moves\""}},
      {"an Iso identifier with data is wrapped in an automatic structure", "webcgm-2.1", false,
       {Field(u"apsid", u"IsoA1"), Field(u"name", u"Rib")},
       {"BegAps \"FennetDraftonAutomatic0\" \"grobject\"", "BegAps \"IsoA1\" \"grobject\"",
        "101 EndAps\n101 EndAps"},
       {},
       {"apsid=\"FennetDraftonAutomatic0\" name=\"Rib\""}},
      {"a range on a number: the value, I 2, I 1 and the bounds", "acgm", false,
       {behaving(u"width", u"5", 15, u"RANGE 1 10")},
       {"ApsAttr \"width\" sdr[4] type12x1 type6x1 type6x1 type12x2"}, {}, {}},
      {"a word that is no behaviour marks a number only as a number", "acgm", false,
       {behaving(u"width", u"5", 15, u"RANGES 1 10")}, {"ApsAttr \"width\" sdr[2] type12x1 type6x1\n"}, {}, {}},
      {"-1 is a number like any other", "acgm", false, {behaving(u"list", u"3 -1 4", 15, u"NONE")},
       {"ApsAttr \"list\" sdr[2] type12x3 type6x1"}, {}, {}},
      {"a numeric colour field is an integer", "acgm", false, {Field(u"Color", u"7")},
       {"ApsAttr \"Color\" sdr[1] type6x1"}, {}, {}},
      {"a field with a path sits on nested elements of its entry", "webcgm-2.1", false, {nested},
       {"BegAps \"FennetDraftonObject0\" \"grobject\""}, {"ApsAttr"},
       {"<bindById apsid=\"FennetDraftonObject0\">\n    <a>\n      <b>\n        <c_d weight=\"12\"/>"}},
      {"names made from data become XML names and stay apart", "webcgm-2.1", false,
       {Field(u"@part no", u"1"), Field(u"part_no", u"2"), Field(u"9 lives", u"<&>\r\n\t\x0001")},
       {}, {}, {"part_no=\"1\"", "part_no_2=\"2\"", "_9_lives=\"&lt;&amp;&gt;&#13;&#10;&#9;\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::HostDocument doc;
    doc.pages.resize(1);
    doc.pages[0].width = doc.pages[0].height = 1000000;
    host::DocNode square = Square(0);
    // The data goes on the group or on the square, never on both, so the structure found in the
    // dump comes from the node under test.
    if (c.group) {
      host::DocNode group;
      group.kind = host::NodeKind::Group;
      group.shape = host::GroupInfo{};
      group.data = c.data;
      group.children = {square};
      doc.pages[0].children = {group};
    } else {
      square.data = c.data;
      doc.pages[0].children = {square};
    }
    testing_support::ScopedTempDir dir;
    const fs::path json = fs::path(dir.path()) / "in.json";
    std::string error;
    ASSERT_TRUE(host::SaveJson(doc, json.string(), &error)) << error;
    const fs::path cgm = fs::path(dir.path()) / "out.cgm";
    const auto exported = RunProgram({kCgmhost, "export", json.string(), "-o", cgm.string(), "--setting", c.setting});
    ASSERT_EQ(exported.exitStatus, 0) << exported.out;
    const std::string dump = RunProgram({kCgmhost, "dump", cgm.string()}).out;
    for (const std::string& t : c.inDump) EXPECT_NE(dump.find(t), std::string::npos) << t << "\n" << dump;
    for (const std::string& t : c.notInDump) EXPECT_EQ(dump.find(t), std::string::npos) << t << "\n" << dump;
    const fs::path xml = fs::path(dir.path()) / "out.xml";
    if (!c.inXcf.empty()) {
      // The version can be fixed here because every case that lists companion texts uses
      // webcgm-2.1.
      CheckXcf(xml, "2.1", "out.cgm");
      const std::string xcf = ReadAll(xml);
      for (const std::string& t : c.inXcf) EXPECT_NE(xcf.find(t), std::string::npos) << t << "\n" << xcf;
    }
  }
}

// The companion file goes beside the file the host keeps, named after it,
// even when that name has no extension; an export that writes no structure
// writes no companion.
TEST(ApplicationStructuresExport, CompanionFileBesideTheTarget) {
  testing_support::ScopedTempDir dir;
  const fs::path json = fs::path(dir.path()) / "in.json";
  std::string error;
  ASSERT_TRUE(host::SaveJson(Drawing(), json.string(), &error)) << error;
  const fs::path target = fs::path(dir.path()) / "drawing";
  ASSERT_EQ(RunProgram({kCgmhost, "export", json.string(), "-o", target.string(), "--setting", "webcgm-2.1"})
                .exitStatus,
            0);
  CheckXcf(fs::path(dir.path()) / "drawing.xml", "2.1", "drawing");
  // Nothing but the metafile and its companion: no temporary file is left.
  size_t files = 0;
  // The comparison adds 1 for each entry other than the input. The metafile and its companion make
  // 2, and a leftover temporary file would make 3.
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.path().filename() != "in.json";
  EXPECT_EQ(files, 2u);

  host::HostDocument plain = Drawing();
  // Replacing the layer with a square that has no data leaves nothing to write as a structure. The
  // page keeps its size, and in.json is overwritten for the second export.
  plain.pages[0].children = {Square(0)};
  ASSERT_TRUE(host::SaveJson(plain, json.string(), &error)) << error;
  const fs::path bare = fs::path(dir.path()) / "bare.cgm";
  ASSERT_EQ(RunProgram({kCgmhost, "export", json.string(), "-o", bare.string(), "--setting", "webcgm-2.1"}).exitStatus,
            0);
  EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "bare.xml"));
}

}  // namespace
