// cgmhost export and convert: setting names and encodings, the host's
// settings file, and what a failed export leaves on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/document/host_document.h"
#include "host/exportdriver/export_settings.h"
#include "host/mbkutils/ini_parser.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"
#include "tests/integration/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

const std::string kCgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";

// A document of two pages: a layer holding a group with a triangle on the
// first, an ellipse and a rectangle on the second.
host::HostDocument TwoPages() {
  // One style object serves the triangle, the ellipse and the rectangle. Its fill and outline
  // start empty, so each is emplaced before a member is set through it.
  auto style = std::make_shared<host::DocStyle>();
  style->fill.emplace();
  style->fill->type = kFillUniform;
  style->fill->colour = host::CLR_COLORSPEC::MakeRGB(200, 30, 30);
  style->outline.emplace();
  style->outline->type = kOutlineSolid;
  style->outline->width = 2540;

  host::DocNode triangle;
  triangle.kind = host::NodeKind::Path;
  host::PathShape p;
  // Four points and four node bytes, one for each point. The last point repeats the first, which
  // brings the outline back to its start.
  p.points = {{0, 0}, {254000, 0}, {0, 254000}, {0, 0}};
  p.nodes = {0x0C, 0x44, 0x44, 0x48};
  triangle.shape = p;
  triangle.style = style;
  host::DocNode group;
  group.kind = host::NodeKind::Group;
  group.shape = host::GroupInfo{};
  // Children are held by value: this copies the triangle, so a node has to be finished before it
  // goes into its parent. A later change to triangle would not reach the document.
  group.children = {triangle};
  host::DocNode layer;
  layer.kind = host::NodeKind::Layer;
  host::LayerInfo info;
  info.name = u"Layer 1";
  layer.shape = info;
  layer.children = {group};

  host::DocNode ellipse;
  ellipse.kind = host::NodeKind::Ellipse;
  host::EllipseShape e;
  e.width = 300000;
  e.height = 200000;
  ellipse.shape = e;
  ellipse.style = style;
  host::DocNode rectangle;
  rectangle.kind = host::NodeKind::Rectangle;
  host::RectangleShape r;
  r.cx = 100000;
  r.width = 50000;
  r.height = 80000;
  rectangle.shape = r;
  rectangle.style = style;

  host::HostDocument doc;
  doc.pages.resize(2);
  // The pages differ in size so that their order can be told from the output. A page is centred on
  // the origin, so a width of 2159000 becomes an extent from -1079500 to 1079500, and 1000000
  // becomes -500000 to 500000.
  doc.pages[0].width = 2159000;
  doc.pages[0].height = 2794000;
  doc.pages[1].width = 1000000;
  doc.pages[1].height = 500000;
  doc.pages[0].children = {layer};
  doc.pages[1].children = {ellipse, rectangle};
  return doc;
}

// Gives a test its own folder with doc.json already in it, and the helpers that run the program
// and take its output apart. Lines picks lines out of what Run returns, while Read and Hidden look
// at what was left on disk.
class CgmhostExport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure here keeps googletest from running the test body, so tests may take doc.json
    // for granted.
    ASSERT_TRUE(host::SaveJson(TwoPages(), Path("doc.json"), &error)) << error;
  }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  // Runs cgmhost with what it prints on both streams; the metafile's date
  // is fixed so that output compares byte for byte.
  static testing_support::ProgramResult Run(const std::vector<std::string>& args) {
    // The shell is there only for 2>&1. Program and arguments come in as $0 and $@, so it never
    // splits them again and "Output Precision=1" stays one argument; exec puts cgmhost in the
    // shell's place, so the exit status is its own.
    std::vector<std::string> all = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", kCgmhost};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all, {"CGMHOST_FIXED_DATE=2026-01-01"});
  }
  // With containing left empty, find returns 0 for any line, so blank lines are kept too. A
  // newline at the end of the text adds no extra line.
  static std::vector<std::string> Lines(const std::string& text, const std::string& containing = {}) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
      if (l.find(containing) != std::string::npos) lines.push_back(l);
    return lines;
  }
  static std::string Read(const std::string& path) {
    // A file that cannot be opened reads as an empty string without an error, so a comparison of
    // two reads means something only once one of them is known not to be empty.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Files in the test folder whose name starts with a dot (left-over parts).
  std::vector<std::string> Hidden() const {
    std::vector<std::string> out;
    // The iterator leaves out . and .. by itself, so a name with a leading dot is a real entry. It
    // does not go down into subfolders.
    for (const auto& e : fs::directory_iterator(dir_.path()))
      if (e.path().filename().string().rfind('.', 0) == 0) out.push_back(e.path().filename().string());
    return out;
  }

  // googletest builds a new fixture object for each test, so tests can use the same names, such as
  // o.cgm, without meeting each other's files.
  testing_support::ScopedTempDir dir_;
};

TEST_F(CgmhostExport, RefusesWhatItCannotExport) {
  struct Case {
    std::vector<std::string> args;
    // 2 where the command line itself is refused, 1 where it is accepted but a file stops the
    // work: a missing input, a folder as output, or an input that is no metafile.
    int status;
    // Looked for anywhere in the joined output. The convert of doc.json with V2 and clear text
    // also fixes an order: the encoding is refused before the input is found to be no metafile.
    const char* says;
  } cases[] = {
      {{"export", Path("doc.json"), "-o", Path("o.cgm"), "--setting", "v4"}, 2, "unknown setting 'v4'"},
      {{"export", Path("doc.json"), "-o", Path("o.cgm"), "--setting", "webcgm-3.0"}, 2, "unknown setting"},
      {{"export", Path("doc.json"), "-o", Path("o.cgm")}, 2, "no --setting given"},
      {{"export", Path("doc.json"), "-o", Path("o.cgm"), "--setting", "grex-2.12", "--clear-text"}, 2,
       "CGM_VERSION_4_GREX_2_12 writes only the binary encoding"},
      {{"convert", Path("doc.json"), "-o", Path("o.cgm"), "--setting", "V2", "--clear-text"}, 2,
       "CGM_VERSION_2 writes only the binary encoding"},
      {{"export", Path("doc.json"), "--setting", "v1"}, 2, "usage: cgmhost export"},
      {{"export", Path("doc.json"), "-o", Path("o.cgm"), "--setting"}, 2, "usage: cgmhost export"},
      {{"export", Path("doc.json"), "-o", Path("o.cgm"), "--setting", "v1", "--gzip"}, 2, "usage"},
      {{"export", Path("missing.json"), "-o", Path("o.cgm"), "--setting", "v1"}, 1, "missing.json"},
      {{"export", Path("doc.json"), "-o", dir_.path(), "--setting", "v1"}, 1, "not a regular file"},
      {{"convert", Path("doc.json"), "-o", Path("o.cgm"), "--setting", "v1"}, 1, "not a metafile"},
  };
  for (const Case& c : cases) {
    const auto r = Run(c.args);
    EXPECT_EQ(r.exitStatus, c.status) << c.args[0] << " " << c.args.back() << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  EXPECT_FALSE(fs::exists(Path("o.cgm")));
  EXPECT_TRUE(Hidden().empty());
}

TEST_F(CgmhostExport, HelpListsEverySettingWithItsShortName) {
  const auto r = Run({"--help"});
  EXPECT_EQ(r.exitStatus, 0);
  for (const host::ExportSetting& s : host::ExportSettings()) {
    EXPECT_NE(r.out.find(s.section), std::string::npos) << s.section;
    // The spaces around the name make it match as a column of its own: a bare "v1" could also be
    // found inside a longer word.
    EXPECT_NE(r.out.find(std::string("  ") + s.shortName + " "), std::string::npos) << s.shortName;
  }
  EXPECT_NE(r.out.find("cgmhost export"), std::string::npos);
  EXPECT_NE(r.out.find("cgmhost convert"), std::string::npos);
}

// Every setting, by either name in any case, reaches the settings file as
// its version with the encoding asked for, whatever the module then does.
TEST_F(CgmhostExport, SettingsReachTheHostSettingsFile) {
  const std::string settings = Path("settings");
  const std::u16string ini = platform::Utf8ToUtf16(settings + "/cgmhost.ini");
  for (const host::ExportSetting& s : host::ExportSettings()) {
    for (std::string name : {std::string(s.section), std::string(s.shortName)}) {
      // Odd versions are asked for in capitals and even ones in small letters, so both spellings
      // go through the lookup.
      for (char& ch : name) ch = static_cast<char>(s.version % 2 ? std::toupper(ch) : std::tolower(ch));
      std::vector<std::string> args = {"export", Path("doc.json"), "-o", Path("o.cgm"), "--setting", name,
                                       "--settings-dir", settings};
      if (s.allowsClearText) args.push_back("--clear-text");
      const auto r = Run(args);
      EXPECT_EQ(r.out.find("unknown setting"), std::string::npos) << name << ": " << r.out;
      // One file serves the whole loop. The version sits in the shared section and is overwritten
      // by the next setting, while the encoding sits in a section named after the setting and
      // stays.
      EXPECT_EQ(host::IniParser::ReadString(ini, u"CGM Export", u"Export Version"),
                platform::Utf8ToUtf16(std::to_string(s.version)))
          << name;
      EXPECT_EQ(host::IniParser::ReadString(ini, platform::Utf8ToUtf16(s.section), u"Export Encoding"),
                s.allowsClearText ? u"1" : u"0")
          << name;
    }
  }
  // Other options the user keeps there are left alone.
  ASSERT_TRUE(host::IniParser::WriteString(ini, u"CGM_VERSION_3", u"Color Mode", u"0"));
  Run({"export", Path("doc.json"), "-o", Path("o.cgm"), "--setting", "v3", "--settings-dir", settings});
  EXPECT_EQ(host::IniParser::ReadString(ini, u"CGM_VERSION_3", u"Color Mode"), u"0");
  // The loop ran v3 with --clear-text and left 1 here. A run without the option has to write 0
  // back, not keep the earlier choice.
  EXPECT_EQ(host::IniParser::ReadString(ini, u"CGM_VERSION_3", u"Export Encoding"), u"0");
}

// Until the whole export succeeds the output is not touched: a file that was
// there stays as it was, and no part of the new one is left beside it.
TEST_F(CgmhostExport, AFailedExportLeavesTheOutputAsItWas) {
  { std::ofstream(Path("old.cgm")) << "previous"; }
  // A setting folder that cannot be made fails before anything is exported.
  { std::ofstream(Path("blocker")) << "x"; }
  // blocker is an ordinary file, so no folder can be made below it, whatever rights the user has.
  auto r = Run({"export", Path("doc.json"), "-o", Path("old.cgm"), "--setting", "v1", "--settings-dir",
                Path("blocker") + "/sub"});
  EXPECT_EQ(r.exitStatus, 1) << r.out;
  EXPECT_NE(r.out.find("settings folder"), std::string::npos) << r.out;
  EXPECT_EQ(Read(Path("old.cgm")), "previous");
  // A convert whose import fails.
  r = Run({"convert", Path("old.cgm"), "-o", Path("old.cgm"), "--setting", "v1"});
  // Input and output are the same file, and its text is no metafile. The import fails, and a
  // program that opened its output first would have emptied the file by then.
  EXPECT_EQ(r.exitStatus, 1) << r.out;
  EXPECT_EQ(Read(Path("old.cgm")), "previous");
  EXPECT_TRUE(Hidden().empty());
}

// Every setting, and clear text where a setting has it: the two pages come
// back through the codec as a complete metafile of the setting's version and
// profile, one picture per page in page order.
TEST_F(CgmhostExport, EverySettingWritesAReadableMetafile) {
  struct Case {
    const char* setting;
    bool clearText;
    // Kept as text because it is matched against the dump. It is the metafile's version, not the
    // setting's number: the GREXCHANGE settings are numbered 5 to 11 and write version 4.
    const char* version;
    const char* elementList;
    // The dump writes a quote inside a string as \x22, so the doubled backslash here stands for
    // those four characters and not for a quote.
    const char* profile;  // the profile and edition fields of the description
  } cases[] = {
      {"v1", false, "1", "DrawingPlus", "Model-Profile\\x22 \\x22ProfileEd:1"},
      {"v1", true, "1", "DrawingPlus", "Model-Profile\\x22 \\x22ProfileEd:1"},
      {"v2", false, "2", "Version2", "Model-Profile\\x22 \\x22ProfileEd:1"},
      {"v3", false, "3", "Version3", "Model-Profile\\x22 \\x22ProfileEd:1"},
      {"v3", true, "3", "Version3", "Model-Profile\\x22 \\x22ProfileEd:1"},
      {"acgm", false, "4", "Version4", "ActiveCGM\\x22 \\x22ProfileEd:1.0"},
      {"acgm", true, "4", "Version4", "ActiveCGM\\x22 \\x22ProfileEd:1.0"},
      {"webcgm-1.0", false, "4", "Version4", "WebCGM\\x22 \\x22ProfileEd:1.0"},
      {"grex-2.4", false, "4", "Version4", "ATA GRAPHICS.GREXCHANGE\\x22 \\x22ProfileEd:2.4"},
      {"grex-2.6", false, "4", "Version4", "ATA GRAPHICS.GREXCHANGE\\x22 \\x22ProfileEd:2.6"},
      {"grex-2.8", false, "4", "Version4", "ATA GRAPHICS.GREXCHANGE\\x22 \\x22ProfileEd:2.8"},
      {"grex-2.9", false, "4", "Version4", "ATA GRAPHICS.GREXCHANGE\\x22 \\x22ProfileEd:2.9"},
      {"grex-2.10", false, "4", "Version4", "ATA GRAPHICS.GREXCHANGE\\x22 \\x22ProfileEd:2.10"},
      {"grex-2.11", false, "4", "Version4", "ATA GRAPHICS.GREXCHANGE\\x22 \\x22ProfileEd:2.11"},
      {"grex-2.12", false, "4", "Version4", "ATA GRAPHICS.GREXCHANGE\\x22 \\x22ProfileEd:2.12"},
      {"webcgm-2.0", false, "4", "Version4", "WebCGM\\x22 \\x22ProfileEd:2.0"},
      {"webcgm-2.1", false, "4", "Version4", "WebCGM\\x22 \\x22ProfileEd:2.1"},
      {"s1000d-2.3", false, "4", "Version4", "S1000D\\x22 \\x22ProfileEd:2.3"},
      {"s1000d-3.0", false, "4", "Version4", "S1000D\\x22 \\x22ProfileEd:3.0"},
      {"s1000d-4.0", false, "4", "Version4", "S1000D\\x22 \\x22ProfileEd:4.0"},
      {"s1000d-4.1", false, "4", "Version4", "S1000D\\x22 \\x22ProfileEd:4.1"},
      {"s1000d-4.2", false, "4", "Version4", "S1000D\\x22 \\x22ProfileEd:4.2"},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.setting) + (c.clearText ? " clear text" : "");
    // The metafile takes its name from the output file, so the file is called two.cgm in each case
    // and the folder tells the cases apart, as in v3 and v3-text.
    const std::string folder = Path(std::string(c.setting) + (c.clearText ? "-text" : ""));
    fs::create_directories(folder);
    const std::string out = folder + "/two.cgm";
    // Real VDC, so that the extents read back as the pages gave them.
    std::vector<std::string> args = {"export", Path("doc.json"), "-o", out, "--setting", c.setting,
                                     "--option", "Output Precision=1"};
    if (c.clearText) args.push_back("--clear-text");
    const auto r = Run(args);
    ASSERT_EQ(r.exitStatus, 0) << label << ": " << r.out;
    EXPECT_NE(r.out.find("exported 2 page(s)"), std::string::npos) << label << ": " << r.out;
    const std::string bytes = Read(out);
    EXPECT_EQ(bytes.rfind("BegMf", 0) == 0, c.clearText) << label;

    const auto dump = Run({"dump", out});
    EXPECT_EQ(dump.exitStatus, 0) << label << ": " << dump.out;
    const auto lines = Lines(dump.out);
    ASSERT_FALSE(lines.empty()) << label;
    EXPECT_EQ(lines.back().rfind("status 0 (complete)", 0), 0u) << label << ": " << lines.back();
    const host::ExportSetting* s = host::FindExportSetting(c.setting);
    ASSERT_NE(s, nullptr);
    // GREXCHANGE pads the name to 33 characters; S1000D puts "ICN-" before it.
    std::string name = "two";
    // "two" gets 30 spaces to reach 33 characters.
    if (s->version >= 5 && s->version <= 11) name.resize(33, ' ');
    if (s->version >= 14) name = "ICN-two";
    EXPECT_NE(dump.out.find(" 12 BegMf \"" + name + "\"\n"), std::string::npos) << label << ": " << dump.out;
    EXPECT_NE(dump.out.find(" 17 MfVersion " + std::string(c.version) + "\n"), std::string::npos) << label;
    EXPECT_NE(dump.out.find(" 27 MfElemList [1] " + std::string(c.elementList) + "\n"), std::string::npos)
        << label;
    EXPECT_NE(dump.out.find(std::string("ProfileId:") + c.profile), std::string::npos) << label << ": " << dump.out;
    EXPECT_EQ(Lines(dump.out, " 14 BegPic").size(), 2u) << label;
    EXPECT_EQ(Lines(dump.out, " 16 EndPic").size(), 2u) << label;
    const auto extents = Lines(dump.out, " 38 VdcExt");
    ASSERT_EQ(extents.size(), 2u) << label;
    // Half the page on either side of the origin: 2159000 / 2 is 1079500 and 2794000 / 2 is
    // 1397000. These seven-digit values are printed with an exponent, the six-digit ones of the
    // second page in full.
    EXPECT_NE(extents[0].find("(-1.0795e+06,-1.397e+06) (1.0795e+06,1.397e+06)"), std::string::npos)
        << label << ": " << extents[0];
    EXPECT_NE(extents[1].find("(-500000,-250000) (500000,250000)"), std::string::npos) << label << ": "
                                                                                         << extents[1];
  }
  EXPECT_TRUE(Hidden().empty());
}

// With the date fixed, the same export gives the same bytes; the compressed
// variant unpacks to them.
TEST_F(CgmhostExport, OutputIsReproducibleAndCompressedOutputUnpacksToIt) {
  // The three outputs share a file name and differ in folder, because the name is written into the
  // metafile and would change the bytes.
  fs::create_directories(Path("a"));
  fs::create_directories(Path("b"));
  fs::create_directories(Path("z"));
  // The compressed road is never rescaled: all three keep real VDC.
  ASSERT_EQ(Run({"export", Path("doc.json"), "-o", Path("a/two.cgm"), "--setting", "webcgm-2.0", "--option",
                 "Output Precision=1"}).exitStatus, 0);
  ASSERT_EQ(Run({"export", Path("doc.json"), "-o", Path("b/two.cgm"), "--setting", "WEBCGM-2.0", "--option",
                 "Output Precision=1"}).exitStatus, 0);
  const auto z = Run({"export", Path("doc.json"), "-o", Path("z/two.cgm"), "--setting", "webcgm-2.0",
                      "--compressed", "--option", "Output Precision=1"});
  ASSERT_EQ(z.exitStatus, 0) << z.out;
  EXPECT_NE(z.out.find("compressed"), std::string::npos);
  const std::string plain = Read(Path("a/two.cgm"));
  // Two files that could not be read would compare equal as empty strings.
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain, Read(Path("b/two.cgm")));
  const std::string packed = Read(Path("z/two.cgm"));
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
  // 0x1f 0x8b opens a gzip file. Where char is signed, 0x8b reads as -117, so the cast is needed
  // for the comparison with 139.
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
  const auto unpacked = RunProgram({"/bin/gzip", "-dc", Path("z/two.cgm")});
  ASSERT_EQ(unpacked.exitStatus, 0);
  EXPECT_EQ(unpacked.out, plain);
  // A finished export replaces what was there.
  { std::ofstream(Path("a/two.cgm")) << "previous"; }
  ASSERT_EQ(Run({"export", Path("doc.json"), "-o", Path("a/two.cgm"), "--setting", "webcgm-2.0", "--option",
                 "Output Precision=1"}).exitStatus, 0);
  EXPECT_EQ(Read(Path("a/two.cgm")), plain);
}

// What the host holds beside the drawing reaches the export: the document's
// identifier property becomes a GREXCHANGE metafile's name; clips, object
// data and an empty text do not disturb the export.
TEST_F(CgmhostExport, DocumentPropertiesClipsAndDataGoAlong) {
  host::HostDocument doc = TwoPages();
  doc.properties = {{u"gnbr", u"A12"}};
  host::ClipRegion clip;
  clip.rect = {-100000, 100000, 100000, -100000};
  doc.clips.push_back(clip);
  // A reference into the page's children. The push_back of the text below may move them, so it
  // must not be used after that.
  host::DocNode& ellipse = doc.pages[1].children[0];
  // An index into doc.clips, here the region just added.
  ellipse.clip = 0;
  ellipse.data.push_back({u"name", u"wheel", 0, {}, {}, {}, {}});
  host::DocNode text;
  text.kind = host::NodeKind::Text;
  text.shape.emplace<host::TextShape>();
  doc.pages[1].children.push_back(text);
  std::string error;
  ASSERT_TRUE(host::SaveJson(doc, Path("rich.json"), &error)) << error;

  for (const char* setting : {"grex-2.12", "webcgm-2.1", "v1"}) {
    const std::string out = Path(std::string("rich-") + setting + ".cgm");
    const auto r = Run({"export", Path("rich.json"), "-o", out, "--setting", setting});
    ASSERT_EQ(r.exitStatus, 0) << setting << ": " << r.out;
    EXPECT_EQ(r.out.find("left out"), std::string::npos) << r.out;
    const auto dump = Run({"dump", out});
    EXPECT_EQ(dump.exitStatus, 0) << setting << ": " << dump.out;
    // The identifier, three characters and 30 spaces, replaces the file name for GREXCHANGE alone;
    // the other two settings keep the output's name, such as rich-v1.
    const std::string name = std::string(setting) == "grex-2.12" ? "A12" + std::string(30, ' ')
                                                                  : "rich-" + std::string(setting);
    EXPECT_NE(dump.out.find(" 12 BegMf \"" + name + "\"\n"), std::string::npos) << setting << ": " << dump.out;
  }
}

// convert: a producer's metafile imported and exported again reads back.
TEST_F(CgmhostExport, ConvertImportsThenExports) {
  const std::string shapes = std::string(CGM_SAMPLES_DIR) + "/shapes.cgm";
  for (const char* setting : {"v1", "webcgm-2.1", "grex-2.12", "s1000d-4.2"}) {
    const std::string out = Path(std::string("shapes-") + setting + ".cgm");
    const auto r = Run({"convert", shapes, "-o", out, "--setting", setting});
    ASSERT_EQ(r.exitStatus, 0) << setting << ": " << r.out;
    EXPECT_NE(r.out.find("exported 1 page(s)"), std::string::npos) << r.out;
    const auto dump = Run({"dump", out});
    EXPECT_EQ(dump.exitStatus, 0) << setting << ": " << dump.out;
    EXPECT_EQ(Lines(dump.out, " 14 BegPic").size(), 1u) << setting;
  }
  // The output may be the input: the import has read it before the export
  // replaces it.
  fs::copy_file(shapes, Path("same.cgm"));
  ASSERT_EQ(Run({"convert", Path("same.cgm"), "-o", Path("same.cgm"), "--setting", "v3", "--clear-text"}).exitStatus,
            0);
  // The name comes from the output file, so finding "same" at the start shows that the export has
  // replaced the copied sample.
  EXPECT_EQ(Read(Path("same.cgm")).rfind("BegMf \"same\"", 0), 0u);
  EXPECT_TRUE(Hidden().empty());
}

}  // namespace

namespace {

// A page with a text of two lines, the first in two styles.
host::HostDocument TextPage() {
  // Starts from TwoPages and drops the second page, so the text joins the triangle of the first.
  host::HostDocument doc = TwoPages();
  doc.pages.resize(1);
  auto run = [](std::u16string text, std::u16string face, int32_t font, uint32_t style) {
    host::TextRun r;
    r.text = std::move(text);
    r.face = std::move(face);
    r.info.slots[0].font = font;
    r.info.slots[0].style = style;
    r.info.slots[0].size = 42333;
    r.info.fill.type = kFillUniform;
    r.info.fill.colour = host::CLR_COLORSPEC::MakeRGB(0, 0, 200);
    r.info.outline.type = kOutlineNone;
    // One attribute for each UTF-16 unit, five for the first run. The count is taken from r.text,
    // as the text parameter has already been moved from.
    r.attributes.assign(r.text.size(), 0);
    return r;
  };
  host::TextParagraph first, second;
  // Same face and font number but another style value: these runs must come out as two fonts,
  // Helvetica and Helvetica-Bold. The space belongs to the first run and has to survive.
  first.runs = {run(u"Caf\u00e9 ", u"Helvetica", 7201, 64), run(u"bold", u"Helvetica", 7201, 4096)};
  second.runs = {run(u"Times", u"Times", 7202, 64)};
  host::TextFrame frame;
  frame.height = 42333;
  frame.paragraphs = {first, second};
  host::TextShape shape;
  shape.frames = {frame};
  host::DocNode text;
  text.kind = host::NodeKind::Text;
  text.shape = shape;
  doc.pages[0].children.push_back(text);
  return doc;
}

}  // namespace

// A saved document with text comes out as RESTRICTED TEXT with its fonts,
// in both encodings.
TEST_F(CgmhostExport, TextReachesTheMetafile) {
  std::string error;
  ASSERT_TRUE(host::SaveJson(TextPage(), Path("text.json"), &error)) << error;
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "clear text" : "binary");
    const std::string out = Path(clear ? "text-clear.cgm" : "text.cgm");
    // The table of settings above has webcgm-2.0 in binary only, so clear text goes through v3.
    std::vector<std::string> args = {"export", Path("text.json"), "-o", out, "--setting", clear ? "v3" : "webcgm-2.0"};
    if (clear) args.push_back("--clear-text");
    const auto r = Run(args);
    ASSERT_EQ(r.exitStatus, 0) << r.out;
    const auto dump = Run({"dump", out});
    ASSERT_EQ(dump.exitStatus, 0) << dump.out;
    // The paragraph's runs become one text in pieces: the first is marked notfinal and the next is
    // appended as final. The accented letter is the single byte e9, which the dump writes as the
    // four characters \xe9.
    EXPECT_NE(dump.out.find("notfinal \"Caf\\xe9 \""), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("ApndText final \"bold\""), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("final \"Times\""), std::string::npos) << dump.out;
    // Regular Times goes by its PostScript name.
    EXPECT_NE(dump.out.find("\"Helvetica\" \"Helvetica-Bold\" \"Times-Roman\""), std::string::npos) << dump.out;
    // Fonts are counted from 1 in the list checked above, so 3 is Times-Roman.
    EXPECT_NE(dump.out.find("TextFontIndex 3"), std::string::npos) << dump.out;
  }
}
