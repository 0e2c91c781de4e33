// Text through the export: host documents with text walked into the port by
// the host's driver, the metafile read back by the codec reader (cgmhost
// dump), and what each profile and encoding writes for fonts, character sets
// and strings.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/cgm_export.h"
#include "filter/export_options.h"
#include "filter/filter_entry.h"
#include "filter/profile_traits.h"
#include "host/document/host_document.h"
#include "host/exportdriver/export_driver.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fenfnt/font_faces.h"
#include "host/mbkutils/ini_parser.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"
#include "tests/integration/run_program.h"

namespace {

using namespace filter;
using platform::Utf8ToUtf16;
using testing_support::RunProgram;
using testing_support::ScopedEnv;
using testing_support::ScopedTempDir;

// Host font numbers of this test's own faces, far above what the font
// manager hands out.
constexpr int32_t kLatinFont = 7001;
constexpr int32_t kCyrillicFont = 7002;
constexpr int32_t kSymbolFont = 7003;
constexpr int32_t kBoldFont = 7004;

struct RunSpec {
  std::u16string text;
  int32_t font = kLatinFont;
  // 64 is the plain style and 4096 the bold one: with Helvetica they lead to "Helvetica" and
  // "Helvetica-Bold" in the font list.
  uint32_t style = 64;
  // With 254000 units to the inch, 12 / 72 of an inch is 42333.3, cut to 42333. The 84666 used
  // further down is 24 points in the same way.
  int32_t size = 42333;  // 12 points
  host::CLR_COLORSPEC colour = host::CLR_COLORSPEC::MakeRGB(0, 0, 0);
  uint16_t fillType = kFillUniform;
};

// One page with one text of one paragraph per entry of lines.
host::HostDocument TextDocument(const std::vector<std::vector<RunSpec>>& lines) {
  // Builds the smallest document the driver can walk: one page, one text node and one frame. Each
  // inner list becomes a paragraph, and each RunSpec in it a run with its own font, size and fill.
  host::HostDocument doc;
  host::DocPage page;
  page.width = 2540000;
  page.height = 2540000;
  host::DocNode node;
  node.kind = host::NodeKind::Text;
  host::TextShape shape;
  host::TextFrame frame;
  frame.height = 42333;
  // Elements 2 and 5 are the offset of a two-row matrix, so the text starts at (254000, 1270000).
  // LinesAndSizes relies on both numbers.
  frame.matrix.m[2] = 254000;
  frame.matrix.m[5] = 1270000;
  for (const auto& runs : lines) {
    host::TextParagraph paragraph;
    for (const RunSpec& r : runs) {
      host::TextRun run;
      run.text = r.text;
      run.info.slots[0].font = r.font;
      run.info.slots[0].style = r.style;
      run.info.slots[0].size = r.size;
      run.info.fill.type = r.fillType;
      run.info.fill.colour = r.colour;
      // With no outline, the fill alone decides whether a run is drawn, which
      // TextWithoutFillWritesNothing depends on.
      run.info.outline.type = kOutlineNone;
      // One attribute for each UTF-16 unit of the text, all zero; the two lengths must stay equal.
      run.attributes.assign(r.text.size(), 0);
      paragraph.runs.push_back(run);
    }
    frame.paragraphs.push_back(paragraph);
  }
  shape.frames.push_back(frame);
  node.shape = shape;
  page.children.push_back(node);
  doc.pages.push_back(page);
  return doc;
}

// The numbers are written to the settings file as they stand. The test table fills them by
// position, so {kExportWebCgm20, 0, 0, 1, 1} sets the fallback to 1 and leaves the character
// encoding at 0; a new field belongs at the end.
struct Settings {
  uint32_t version = kExportWebCgm20;
  uint32_t clearText = 0;
  uint32_t charEncoding = 0;
  uint32_t fallback = 0;
  uint32_t charSetMode = 1;
};

class TextExportTest : public ::testing::Test {
 protected:
  // The faces must be known before a document names their numbers. TextPortTest declares the Latin
  // one again, so that either suite can run alone.
  static void SetUpTestSuite() {
    VFMDeclareFontFace(kLatinFont, u"Helvetica", 0);
    VFMDeclareFontFace(kCyrillicFont, u"Arial", 204);
    VFMDeclareFontFace(kSymbolFont, u"Symbol", 2);
    VFMDeclareFontFace(kBoldFont, u"Times", 0);
  }

  // Exports the document; the lines cgmhost dump prints for the result.
  std::vector<std::string> Export(const host::HostDocument& doc, const Settings& s, host::ExportWalkResult* walk) {
    // The settings travel through the file as they would for a user: they are written here, and
    // the options command below reads them into the record before the export begins.
    const std::u16string settings = Utf8ToUtf16(dir_.File("host.ini"));
    using host::IniParser;
    IniParser::WriteString(settings, u"CGM Export", u"Export Version", Utf8ToUtf16(std::to_string(s.version)));
    // Only the version lives in the common section. The other keys go into the section named after
    // that version, so both have to come from the same number.
    const std::u16string section(GetVersionSectionName(s.version));
    IniParser::WriteString(settings, section, u"Export Encoding", Utf8ToUtf16(std::to_string(s.clearText)));
    IniParser::WriteString(settings, section, kKeyCharEncoding, Utf8ToUtf16(std::to_string(s.charEncoding)));
    IniParser::WriteString(settings, section, kKeyFallbackEncoding, Utf8ToUtf16(std::to_string(s.fallback)));
    IniParser::WriteString(settings, section, kKeyCharSetMode, Utf8ToUtf16(std::to_string(s.charSetMode)));
    // Real VDC, so that sizes and orientations read back as the export wrote them.
    IniParser::WriteString(settings, section, kKeyOutputPrecision, u"1");
    const std::string out = dir_.File("text.cgm");
    FLTCLIPDATA record;
    record.SetAppIniFile(settings);
    // Lets the options command run without anyone there to answer a dialog.
    record.SetFlags(kFltFlagNoUserInterface);
    // A test may export twice under this name; truncating keeps the tail of a longer first
    // metafile from staying behind the second.
    const int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    record.SetFileName(Utf8ToUtf16(out));
    record.SetFileHandle(fd);
    int result = 0;
    // The order is fixed: options, begin, the driver's walk, end. If either of the first two
    // fails, the walk is skipped, the result stays 0 and the check below reports it.
    if (FilterEntry(kCmdExportOptionsDialog, &record) == 1 && FilterEntry(kCmdBeginExport, &record) == 1) {
      host::ExportDriver driver(doc, record);
      *walk = driver.Run();
      result = FilterEntry(kCmdEndExport, &record);
    }
    ::close(fd);
    EXPECT_EQ(result, 1);
    const auto dump = RunProgram({std::string(CGM_BIN_DIR) + "/cgmhost", "dump", out});
    EXPECT_EQ(dump.exitStatus, 0);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < dump.out.size(); ++i)
      if (dump.out[i] == '\n') {
        lines.push_back(dump.out.substr(start, i - start));
        start = i + 1;
      }
    return lines;
  }

  // Picks the dump lines of one element and cuts off the spaces and digits in front of its name.
  // The space after the name is compared too, so "RestrText" does not pick up "RestrTextType", and
  // the fixed start keeps "CharSetIndex" from matching inside "AltCharSetIndex".
  static std::vector<std::string> Named(const std::vector<std::string>& lines, const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      const size_t at = l.find_first_not_of(" 0123456789");
      if (at != std::string::npos && l.compare(at, name.size() + 1, name + " ") == 0) out.push_back(l.substr(at));
    }
    return out;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  ScopedTempDir dir_;
  ScopedEnv tmp_{"TMPDIR", dir_.path().c_str()};
};

// What one text in one font writes under a setting: the designations of the
// character-set list, and the string of the RESTRICTED TEXT.
struct EncodingCase {
  const char* name;
  Settings settings;
  RunSpec run;
  std::vector<std::string> charSets;  // substrings of the CHARACTER SET LIST line
  std::string text;                    // the string as dump prints it
};

TEST_F(TextExportTest, EncodingsAndCharacterSetsPerProfile) {
  // In the expected strings the dump shows quotes and bytes outside plain ASCII as hex. U+0414 is
  // \xd0\x94 in UTF-8 and \x04\x14 in UTF-16 with the high byte first. Code page 1252 has no such
  // letter, so forcing that page gives "?". Symbol characters keep their low byte: 0xF061 becomes
  // 0x61, printed as "a", while 0xF085 and 0xF0A0 fall outside the two sets and become "?".
  const std::vector<EncodingCase> cases = {
      {"code page 1252: rows 2 and 3, curly quotes made plain", {kExportWebCgm20, 0, 0, 0, 1},
       {u"\u201cHi\u201d \u2013 ok", kLatinFont}, {"0 \"B\"", "1 \"A\""}, "\"\\x22Hi\\x22 - ok\""},
      {"clear text keeps the same bytes", {kExportCgm3, 1, 0, 0, 1}, {u"\u201cHi\u201d", kLatinFont}, {}, "Hi"},
      {"Cyrillic under WebCGM 2.0: UTF-8, row 6", {kExportWebCgm20, 0, 0, 0, 1},
       {u"\u0414\u0430", kCyrillicFont}, {"/I"}, "\\xd0\\x94\\xd0\\xb0"},
      {"Cyrillic under WebCGM 2.0, UTF-16 fallback: row 7", {kExportWebCgm20, 0, 0, 1, 1},
       {u"\u0414", kCyrillicFont}, {"/L"}, "\\x04\\x14"},
      {"Cyrillic under WebCGM 1.0: UTF-8 announced by row 0", {kExportWebCgm10, 0, 0, 0, 1},
       {u"\u0414", kCyrillicFont}, {"\"I\""}, "\\xd0\\x94"},
      {"Latin text in the Cyrillic font: code page 1252", {kExportWebCgm20, 0, 0, 0, 1},
       {u"Abc", kCyrillicFont}, {"B\"", "A\""}, "\"Abc\""},
      {"GREX 2.4 forces code page 1252", {kExportGrex24, 0, 0, 0, 0}, {u"\u0414x", kCyrillicFont}, {"B\"", "A\""},
       "\"?x\""},
      {"GREX 2.10 forces code page 1252", {kExportGrex210, 0, 0, 0, 0}, {u"\u0414", kCyrillicFont}, {"B\""},
       "\"?\""},
      {"GREX 2.11 does not force", {kExportGrex211, 0, 0, 0, 0}, {u"\u0414", kCyrillicFont}, {"\"I\""}, "\\xd0\\x94"},
      {"symbol font forced: bytes outside the sets become ?", {kExportGrex24, 0, 0, 0, 0},
       {std::u16string{char16_t(0xF061), char16_t(0xF085), char16_t(0xF0A0), char16_t(0xF062)}, kSymbolFont},
       {"*:", "&:"}, "\"a??b\""},
      {"symbol font in range: rows 4 and 5", {kExportWebCgm20, 0, 0, 0, 1},
       {std::u16string{u'a', char16_t(0xF061)}, kSymbolFont}, {"*:", "&:"}, "\"aa\""},
      {"Char Encoding 1: UTF-8 bytes", {kExportWebCgm20, 0, 1, 0, 1}, {u"\u00e9\u0414", kLatinFont}, {"/I"},
       "\\xc3\\xa9\\xd0\\x94"},
      {"Char Encoding 2: UTF-16 bytes", {kExportWebCgm20, 0, 2, 0, 1}, {u"A", kLatinFont}, {"L\""}, "\\x00A"},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    host::ExportWalkResult walk;
    const auto lines = Export(TextDocument({{c.run}}), c.settings, &walk);
    ASSERT_TRUE(walk.ok) << walk.error;
    const auto texts = Named(lines, "RestrText");
    // One run must give exactly one string; this also guards the texts[0] below.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(c.text), std::string::npos) << texts[0];
    // The space in front matters, since "notfinal" also ends in "final".
    EXPECT_NE(texts[0].find(" final "), std::string::npos) << texts[0];
    const auto sets = Named(lines, "CharSetList");
    ASSERT_EQ(sets.size(), 1u);
    for (const std::string& d : c.charSets) EXPECT_NE(sets[0].find(d), std::string::npos) << sets[0] << " " << d;
  }
}

TEST_F(TextExportTest, CodePageTextPointsBothIndexesAtItsRows) {
  host::ExportWalkResult walk;
  // The empty braces take the defaults of Settings: WebCGM 2.0, binary, with no character encoding
  // asked for.
  const auto lines = Export(TextDocument({{{u"plain", kLatinFont}}}), {}, &walk);
  ASSERT_TRUE(walk.ok) << walk.error;
  // The descriptor's list already holds rows 2 and 3 first.
  EXPECT_EQ(Named(lines, "CharSetList"), std::vector<std::string>{"CharSetList [2] 0 \"B\" 1 \"A\""});
  // The indexes count from 1 in the list above: 1 is the "B" entry for the lower bytes and 2 the
  // "A" entry for the upper ones.
  EXPECT_TRUE(Has(Named(lines, "CharSetIndex"), "CharSetIndex 1")) << Named(lines, "CharSetIndex").size();
  EXPECT_TRUE(Has(Named(lines, "AltCharSetIndex"), "AltCharSetIndex 2"));
  // The font in the list under its PostScript name; its index chosen.
  EXPECT_TRUE(Has(Named(lines, "FontList"), "\"Helvetica\""));
  // Comparing the whole list also proves that the index is written just once.
  EXPECT_EQ(Named(lines, "TextFontIndex"), std::vector<std::string>{"TextFontIndex 1"});
  EXPECT_EQ(Named(lines, "RestrTextType").size(), 1u);
  // The up vector comes first and then the base vector, so this is upright text running to the
  // right.
  EXPECT_EQ(Named(lines, "CharOri"), std::vector<std::string>{"CharOri (0,1000) (1000,0)"});
}

TEST_F(TextExportTest, StyleChangesInsideALineContinueWithAppendText) {
  host::ExportWalkResult walk;
  // The bold piece differs from the first only in style, and the red one only in colour; either
  // difference must be enough to split the string.
  RunSpec bold{u"bold", kLatinFont, 4096};
  RunSpec red{u"red", kLatinFont, 64, 42333, host::CLR_COLORSPEC::MakeRGB(255, 0, 0)};
  const auto lines = Export(TextDocument({{{u"one ", kLatinFont}, bold, red}}), {}, &walk);
  ASSERT_TRUE(walk.ok) << walk.error;
  const auto restricted = Named(lines, "RestrText");
  ASSERT_EQ(restricted.size(), 1u);
  EXPECT_NE(restricted[0].find("notfinal \"one \""), std::string::npos) << restricted[0];
  const auto appended = Named(lines, "ApndText");
  ASSERT_EQ(appended.size(), 2u);
  EXPECT_NE(appended[0].find("notfinal \"bold\""), std::string::npos) << appended[0];
  EXPECT_NE(appended[1].find("final \"red\""), std::string::npos) << appended[1];
  // The check above would also accept "notfinal \"red\"", because the shorter text is part of it,
  // so the prefix has to be ruled out separately.
  EXPECT_EQ(appended[1].find("notfinal"), std::string::npos);
  // The box holds the whole text, as wide as the same text in one style.
  const auto plain = Named(Export(TextDocument({{{u"one boldred", kLatinFont}}}), {}, &walk), "RestrText");
  ASSERT_EQ(plain.size(), 1u);
  // "RestrText" and its space take 10 characters, so the conversion starts at the first number,
  // the width of the box, and stops at the first character that is no part of it.
  const double whole = std::stod(plain[0].substr(plain[0].find("RestrText") + 10));
  const double boxed = std::stod(restricted[0].substr(restricted[0].find("RestrText") + 10));
  // A tenth of the width is allowed because the bold letters have widths of their own. A box
  // around "one " alone would fall far outside that.
  EXPECT_NEAR(boxed, whole, whole * 0.1) << restricted[0] << " / " << plain[0];
  // Bold is a font of its own: Helvetica-Bold beside Helvetica.
  EXPECT_TRUE(Has(Named(lines, "FontList"), "\"Helvetica-Bold\""));
  // Black, then red for the last piece.
  const auto colours = Named(lines, "TextColr");
  ASSERT_GE(colours.size(), 2u);
  // Only the last two colours are compared, so it does not matter how often black was written
  // before them.
  EXPECT_NE(colours[colours.size() - 1], colours[colours.size() - 2]);
}

TEST_F(TextExportTest, LinesAndSizes) {
  host::ExportWalkResult walk;
  const auto lines = Export(TextDocument({{{u"first", kLatinFont}}, {{u"second", kLatinFont, 64, 84666}}}), {}, &walk);
  ASSERT_TRUE(walk.ok) << walk.error;
  const auto restricted = Named(lines, "RestrText");
  // A new paragraph starts a new string and does not continue the first as a style change does.
  ASSERT_EQ(restricted.size(), 2u);
  EXPECT_NE(restricted[0].find("\"first\""), std::string::npos);
  EXPECT_NE(restricted[1].find("\"second\""), std::string::npos);
  // The character height is 0.72 of the em (here one VDC a host unit).
  const auto heights = Named(lines, "CharHeight");
  // 0.72 * 42333 is 30479.76 and 0.72 * 84666 is 60959.52; the dump prints six significant digits
  // of each.
  EXPECT_TRUE(Has(heights, "CharHeight 30479.8")) << (heights.empty() ? "" : heights[0]);
  EXPECT_TRUE(Has(heights, "CharHeight 60959.5")) << (heights.empty() ? "" : heights.back());
  // The second line stands below the first.
  EXPECT_NE(restricted[1].find("(254000,1.2192e+06)"), std::string::npos) << restricted[1];
}

TEST_F(TextExportTest, TextWithoutFillWritesNothing) {
  host::ExportWalkResult walk;
  RunSpec hollow{u"hidden", kLatinFont};
  hollow.fillType = kFillNone;
  const auto lines = Export(TextDocument({{hollow}}), {}, &walk);
  // Text that draws nothing is no error: the walk succeeds and simply leaves no string behind.
  ASSERT_TRUE(walk.ok) << walk.error;
  EXPECT_TRUE(Named(lines, "RestrText").empty());
  EXPECT_TRUE(Named(lines, "ApndText").empty());
}

// The port itself, without the driver.
class OpenTextPicture {
 public:
  // Brings the export to the point where text requests are accepted. Each step runs only if the
  // one before succeeded, and their codes differ: BeginExport answers 1 for success, the other two
  // answer 0. A test must check ok() before it goes on.
  explicit OpenTextPicture(const ScopedTempDir& dir) {
    auto options = std::make_unique<CGM_EXP_DATA>();
    options->version = kExportWebCgm20;
    options->colorMode = 1;
    record_.SetOptions(std::move(options));
    record_.SetFileName(Utf8ToUtf16(dir.File("Port.cgm")));
    record_.SetPageRect({0, 2540000, 2540000, 0});
    record_.SetPageSizeRect({0, 0, 2540000, 2540000});
    ok_ = export_.BeginExport(&record_) == 1 && export_.WriteMetafileHeader(record_.GetFileName()) == 0 &&
          export_.PIRequest(11, nullptr) == 0;
  }
  bool ok() const { return ok_; }
  WCgmExport* operator->() { return &export_; }
  // Reads how many elements of one code the first pass has counted so far, so a test can watch the
  // effect of a single request without reading a metafile.
  uint16_t Count(int32_t code) { return export_.FirstPassWriter()->countByCode[code]; }

 private:
  // Declared before the export, which is given its address, so that it is destroyed after the
  // export.
  FLTCLIPDATA record_;
  WCgmExport export_;
  bool ok_ = false;
};

class TextPortTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { VFMDeclareFontFace(kLatinFont, u"Helvetica", 0); }
  ScopedTempDir dir_;
  ScopedEnv tmp_{"TMPDIR", dir_.path().c_str()};
};

TEST_F(TextPortTest, ReversedRunPlacesItsFirstGlyphAtTheLastPoint) {
  WTextRunCollector collector(nullptr);
  const host::CGlbChar glyphs[3] = {{u'a', 0}, {u'b', 0}, {u'c', 0}};
  const tagPOINT points[3] = {{0, 0}, {10, 1}, {20, 2}};
  // An empty run is refused and leaves nothing behind, as the single run counted below confirms.
  EXPECT_FALSE(collector.AddGlyphRun(glyphs, 0, points, false));
  // Reversing changes the points and not the letters: of three glyphs, number i takes point 2 - i,
  // so "a" lands at (20,2) and "c" at (0,0).
  ASSERT_TRUE(collector.AddGlyphRun(glyphs, 3, points, true));
  const auto lines = collector.TakeLines();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].runs.size(), 1u);
  const auto& g = lines[0].runs[0].glyphs;
  EXPECT_EQ(g[0].glyph.ch, u'a');
  EXPECT_EQ(g[0].x, 20);
  EXPECT_EQ(g[2].x, 0);
  VGE_FILL fill;
  // No attributes were ever set and the lines have been taken, so there is nothing to hand out for
  // run 0.
  EXPECT_FALSE(collector.GetRunAttributes(0, &fill, nullptr));
}

TEST_F(TextPortTest, StylesDifferingOnlyInBit31ShareAFontIndex) {
  WTextRunCollector collector(nullptr);
  PIFontRecord font;
  font.fontId = kLatinFont;
  font.styleFlags = 64;
  collector.SetRunFont(font);
  const host::CGlbChar glyph[1] = {{u'x', 0}};
  // Points may be null. The font set last applies to the run being added, so SetRunFont has to
  // come first.
  ASSERT_TRUE(collector.AddGlyphRun(glyph, 1, nullptr, false));
  font.styleFlags = 64u | 0x80000000u;
  collector.SetRunFont(font);
  ASSERT_TRUE(collector.AddGlyphRun(glyph, 1, nullptr, false));
  font.styleFlags = 4096;
  collector.SetRunFont(font);
  ASSERT_TRUE(collector.AddGlyphRun(glyph, 1, nullptr, false));
  const auto lines = collector.TakeLines();
  ASSERT_EQ(lines.size(), 1u);
  // The runs stay apart although two of them share a font: sharing concerns the index only.
  ASSERT_EQ(lines[0].runs.size(), 3u);
  EXPECT_EQ(lines[0].runs[0].style.fontIndex, 0u);
  EXPECT_EQ(lines[0].runs[1].style.fontIndex, 0u);
  EXPECT_EQ(lines[0].runs[2].style.fontIndex, 1u);
  EXPECT_EQ(lines[0].runs[0].style.face, u"Helvetica");
}

TEST_F(TextPortTest, TextEntryAndRequestErrors) {
  OpenTextPicture e(dir_);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->PISetTextAttributes(nullptr), 100);
  // With no text open there is no run font, and the size is 0 rather than an error.
  EXPECT_EQ(e->PIGetRunFontSize(), 0);
  // The whole text through the port's text entry.
  VGE_FILL fill;
  fill.type = kFillUniform;
  DISPATTRIB attributes;
  attributes.fill = &fill;
  const host::CGlbChar glyphs[2] = {{u'o', 0}, {u'k', 0}};
  PITextRecord text;
  // The record carries the address as a number, and the attributes point on to the fill. Both must
  // live through the call, and changing the fill later is enough to change the next text.
  text.attributes = reinterpret_cast<uintptr_t>(&attributes);
  text.fontId = kLatinFont;
  text.styleFlags = 64;
  text.size = 42333;
  text.glyphs = glyphs;
  text.glyphCount = 2;
  EXPECT_EQ(e->PIOutputText(&text), 0);
  EXPECT_EQ(e.Count(kCgmRestrText), 1);
  // The text entry opens and ends its own text, so no collector is left for the caller to close.
  EXPECT_EQ(e->TextCollector(), nullptr);
  // A text whose fill is none draws nothing, up to the next attributes.
  fill.type = kFillNone;
  // Success again, but the count stays at 1.
  EXPECT_EQ(e->PIOutputText(&text), 0);
  EXPECT_EQ(e.Count(kCgmRestrText), 1);
}

// Requests without the text attributes first still keep their runs, and a
// failed end still leaves no collector behind.
TEST_F(TextPortTest, RequestsWithoutTextAttributesStillWriteTheirText) {
  OpenTextPicture e(dir_);
  ASSERT_TRUE(e.ok());
  VGE_FILL fill;
  fill.type = kFillUniform;
  DISPATTRIB attributes;
  attributes.fill = &fill;
  const double matrix[6] = {1, 0, 1000, 0, 1, 2000};
  const PIBeginTextRecord begin{&attributes, matrix, 0};
  // PISetTextAttributes is left out on purpose: the attributes come with this record alone.
  ASSERT_EQ(e->PIBeginTextObject(&begin), 0);
  PIFontRecord font;
  font.fontId = kLatinFont;
  font.styleFlags = 64;
  font.size = 42333;
  ASSERT_EQ(e->PISetTextFont(&font), 0);
  EXPECT_EQ(e->PIGetRunFontSize(), 42333);
  const host::CGlbChar glyphs[2] = {{u'h', 0}, {u'i', 0}};
  const tagPOINT points[2] = {{0, 0}, {20000, 0}};
  const PI_ATEXT runs{2, glyphs, 0, points};
  ASSERT_EQ(e->PIOutputGlyphRuns(&runs), 0);
  // A line break after the last run must not produce a second, empty string; the count below stays
  // at 1.
  ASSERT_EQ(e->PINewTextLine(), 0);
  ASSERT_EQ(e->PIEndTextObject(), 0);
  EXPECT_EQ(e.Count(kCgmRestrText), 1);
  EXPECT_EQ(e->TextCollector(), nullptr);

  // An unknown host font has no code page: the end fails, and cleans up.
  ASSERT_EQ(e->PIBeginTextObject(&begin), 0);
  font.fontId = 999999;
  // The unknown font is accepted here and with the glyphs. It fails only at the end, where the
  // text is turned into bytes, so a caller must check the result of the end request too.
  ASSERT_EQ(e->PISetTextFont(&font), 0);
  ASSERT_EQ(e->PIOutputGlyphRuns(&runs), 0);
  EXPECT_EQ(e->PIEndTextObject(), 100);
  EXPECT_EQ(e->TextCollector(), nullptr);
  EXPECT_EQ(e.Count(kCgmRestrText), 1);
}

}  // namespace
