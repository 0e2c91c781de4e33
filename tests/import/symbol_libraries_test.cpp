// Symbol libraries named by SYMBOL LIBRARY LIST, read into the import's
// records and placed by SYMBOL; names that point anywhere they should not.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "filter/filter_messages.h"
#include "host/mbkresources/resource_texts.h"
#include "host/mbkutils/ini_parser.h"
#include "codec/vocabulary.h"
#include "import/import_callbacks.h"
#include "import/import_context.h"
#include "import/symbol_library_files.h"
#include "model/document.h"
#include "tests/host/document_import.h"
#include "tests/host/test_folders.h"
#include "tests/import/import_test_support.h"

namespace {

namespace fs = std::filesystem;
using importtest::ImportRun;
using importtest::MetafileOnDisk;
using importtest::PortCall;
using platform::Utf8ToUtf16;
using testing_support::ScopedEnv;
using testing_support::ScopedTempDir;

// A library of pictures, each one symbol, listing itself as the export does.
std::string Library(const std::vector<std::string>& pictures, const std::string& name = "Symbol:MetaFile",
                    const std::string& list = "'#'") {
  // The list goes in unchecked, quotes included, so a caller can close it and append further
  // descriptor elements, as the font test does with FONTLIST.
  std::string out = "BEGMF '" + name + "';\nMFVERSION 3;\nSYMBOLLIBLIST " + list + ";\n";
  // A symbol's number is its picture's position counted from 1, so pictures[0] is placed by SYMBOL
  // 1. Colours are direct, so bodies give them as three numbers, and each symbol has its own
  // extent of 100 by 100.
  for (size_t i = 0; i < pictures.size(); ++i)
    out += "BEGPIC 's" + std::to_string(i + 1) + "';\nCOLRMODE DIRECT;\nVDCEXT 0 0 100 100;\nBEGPICBODY;\n" +
           pictures[i] + "ENDPIC;\n";
  return out + "ENDMF;\n";
}

// A metafile of one 1000-unit picture that lists libraries (none: no list).
std::string Main(const std::string& list, const std::string& body) {
  // An empty list leaves the element out altogether. As in Library, the text is inserted as it
  // stands and may carry more elements after the list.
  const std::string listed = list.empty() ? "" : "SYMBOLLIBLIST " + list + ";\n";
  return "BEGMF 'main';\nMFVERSION 3;\n" + listed +
         "BEGPIC 'p';\nCOLRMODE DIRECT;\nVDCEXT 0 0 1000 1000;\nBEGPICBODY;\n" + body + "ENDPIC;\nENDMF;\n";
}

// Each of these two bodies reaches the port as one kPolyCurve call, which is what lets the tests
// count symbols by counting paths. The triangle alone has a fill.
const std::string kLine = "LINE 0 0 100 100;\n";
const std::string kTriangle = "INTSTYLE SOLID;\nFILLCOLR 255 0 0;\nPOLYGON 0 0 100 0 50 100;\n";
// Symbol 1 at (200, 200) and symbol 2 at (500, 500), each a tenth of the page.
const std::string kPlaceBoth =
    "SYMBOLLIBINDEX 1;\nSYMBOLSIZE BOTH 100 100;\nSYMBOL 1 (200,200);\nSYMBOL 2 (500,500);\n";

// Each test gets its own folder, settings and import run. The library index is held outside the
// fixture, so it is reset before and after; otherwise a lookup could be answered from files of an
// earlier test.
class SymbolLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { cgmimport::ResetSymbolLibraryIndex(); }
  void TearDown() override { cgmimport::ResetSymbolLibraryIndex(); }

  // Imports folder/name; the calls the port saw go to run_.
  int Import(const std::string& path) {
    MetafileOnDisk file(Utf8ToUtf16(path));
    return run_.Run(file);
  }
  // The pointers lead into run_'s own list of calls, so take them after the import and do not keep
  // them over another one.
  std::vector<const PortCall*> Paths() const {
    std::vector<const PortCall*> out;
    for (const PortCall& c : run_.port.calls)
      if (c.kind == PortCall::kPolyCurve) out.push_back(&c);
    return out;
  }
  std::u16string LibraryMessage() const { return host::GetResourceText(filter::kKeySymbolLibrary); }

  // Must stay ahead of the two variables below, whose initialisers use its path; members are built
  // in declaration order. They send the settings and the cache into this folder, so the user's own
  // are neither read nor changed.
  ScopedTempDir dir_;
  ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};
  ScopedEnv data_{"XDG_DATA_HOME", (dir_.path() + "/data").c_str()};
  ImportRun run_;
};

TEST_F(SymbolLibraryTest, SymbolsLandWhereTheSameShapesDrawnDirectlyLand) {
  const std::string folder = "drawing/";
  dir_.Write(folder + "lib.cgm", Library({kLine, kTriangle}));
  // SYMBOLSIZE 100 on a 100 unit extent keeps the scale at one, so placing merely shifts: the line
  // from (0, 0) to (100, 100) placed at (200, 200) becomes 200 to 300, as in the direct drawing.
  const std::string placed = dir_.Write(folder + "placed.cgm", Main("'lib.cgm'", kPlaceBoth));
  const std::string direct = dir_.Write(
      folder + "direct.cgm",
      Main("", "LINE 200 200 300 300;\nINTSTYLE SOLID;\nFILLCOLR 255 0 0;\nPOLYGON 500 500 600 500 550 600;\n"));

  std::vector<PortCall> expected;
  {
    // A run of its own, with the calls copied out, because it ends with this block and run_ must
    // hold nothing but the placed drawing.
    ImportRun run;
    MetafileOnDisk file(Utf8ToUtf16(direct));
    ASSERT_EQ(run.Run(file), 1);
    for (const PortCall& c : run.port.calls)
      if (c.kind == PortCall::kPolyCurve) expected.push_back(c);
  }
  ASSERT_EQ(expected.size(), 2u);
  ASSERT_EQ(Import(placed), 1) << platform::Utf16ToUtf8(run_.Message());
  // A library that was found and read leaves no message behind.
  EXPECT_EQ(run_.record.GetErrorMsg(), nullptr);
  const auto got = Paths();
  // Each primitive once: the library's own "#" does not read it twice.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(got[i]->points.size(), expected[i].points.size());
    for (size_t k = 0; k < got[i]->points.size(); ++k) {
      EXPECT_NEAR(got[i]->points[k].x, expected[i].points[k].x, 2);
      EXPECT_NEAR(got[i]->points[k].y, expected[i].points[k].y, 2);
    }
    EXPECT_EQ(got[i]->nodes, expected[i].nodes);
    EXPECT_EQ(got[i]->attr.fill.has_value(), expected[i].attr.fill.has_value());
    if (got[i]->attr.fill && expected[i].attr.fill) {
      // The red is set inside the library, so this also shows that the symbol brings its own
      // attributes along.
      EXPECT_EQ(got[i]->attr.fill->colour, expected[i].attr.fill->colour);
    }
  }
  // The host's file, handle and page are its own again.
  EXPECT_EQ(run_.record.GetFileName(), Utf8ToUtf16(placed));
}

// The library's own font list names its text's font, whatever the file
// that places it lists.
TEST_F(SymbolLibraryTest, ASymbolsTextLandsWhereTheTextDrawnDirectlyLands) {
  // The third argument closes the library list and adds the library's font list, giving Courier as
  // font 1. The placing file below lists Times-Roman in the same position, so a font looked up in
  // the wrong list would differ.
  dir_.Write("lib.cgm", Library({"CHARHEIGHT 20;\nTEXTCOLR 0 0 200;\nTEXT 10 10 FINAL 'Pump';\n"}, "Symbol:MetaFile",
                                "'#';\nFONTLIST 'Courier'"));
  const std::string placed = dir_.Write(
      "placed.cgm", Main("'lib.cgm';\nFONTLIST 'Times-Roman'",
                         "SYMBOLLIBINDEX 1;\nSYMBOLSIZE BOTH 100 100;\nSYMBOL 1 (200,300);\n"));
  // The text at (10, 10) in a symbol placed at (200, 300) belongs at (210, 310). The library named
  // here does not exist and nothing is placed from it; it is there because Main takes the font
  // list as part of the library list.
  const std::string direct = dir_.Write(
      "direct.cgm",
      Main("'none.cgm';\nFONTLIST 'Courier'", "CHARHEIGHT 20;\nTEXTCOLR 0 0 200;\nTEXT 210 310 FINAL 'Pump';\n"));
  // The shapes remain owned by the document, so want and got must outlive the vectors built from
  // them.
  auto texts = [](const host::HostDocument& doc) {
    std::vector<const host::TextShape*> out;
    doc.ForEach([&](const host::DocNode& n, int) {
      if (n.kind == host::NodeKind::Text) out.push_back(&n.As<host::TextShape>());
    });
    return out;
  };
  // Compared as finished host documents and not as port calls, so the font and paragraph
  // attributes are seen as the host stores them.
  host::HostDocument want, got;
  ASSERT_EQ(testing_support::ImportIntoDocument(direct, &want), 1);
  ASSERT_EQ(testing_support::ImportIntoDocument(placed, &got), 1);
  const auto a = texts(want), b = texts(got);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(b[0]->frames.size(), a[0]->frames.size());
  EXPECT_EQ(b[0]->frames[0].paragraphs, a[0]->frames[0].paragraphs);  // the characters, font, size and colour
  EXPECT_NEAR(b[0]->frames[0].matrix.m[2], a[0]->frames[0].matrix.m[2], 2);
  EXPECT_NEAR(b[0]->frames[0].matrix.m[5], a[0]->frames[0].matrix.m[5], 2);
  EXPECT_NEAR(b[0]->frames[0].height, a[0]->frames[0].height, 2);
}

// The image is shared by every placement of its symbol, each with its own
// placement matrix.
TEST_F(SymbolLibraryTest, ASymbolWithAnImageIsDrawnWholeAtEachPlace) {
  // Two direct-colour cells, red and blue, cover the whole symbol and a line follows. Each
  // placement therefore owes one image and one path.
  dir_.Write("lib.cgm", Library({"CELLARRAY 0 100 100 0 100 100 2 1 255 255 0 0 0 0 255;\n" + kLine}));
  const std::string placed = dir_.Write(
      "placed.cgm",
      Main("'lib.cgm'", "SYMBOLLIBINDEX 1;\nSYMBOLSIZE BOTH 100 100;\nSYMBOL 1 (200,200);\nSYMBOL 1 (500,200);\n"));
  ASSERT_EQ(Import(placed), 1) << platform::Utf16ToUtf8(run_.Message());
  std::vector<const PortCall*> images;
  for (const PortCall& c : run_.port.calls)
    if (c.kind == PortCall::kImage) images.push_back(&c);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(Paths().size(), 2u);
  EXPECT_EQ(images[0]->image.pixels, images[1]->image.pixels);
  EXPECT_NEAR(images[1]->matrix.c - images[0]->matrix.c, 300 * 2159.0, 2);  // 300 units apart on a 2159-unit scale
  // Both placements have y = 200, so the vertical shift has to agree.
  EXPECT_NEAR(images[1]->matrix.f, images[0]->matrix.f, 1e-6);
}

TEST_F(SymbolLibraryTest, SymbolColourHoldsForTheNextSymbolOnly) {
  dir_.Write("lib.cgm", Library({kTriangle}));
  // The blue is set once before two placements of the red triangle: the first uses it up, the
  // second shows the library's colour again.
  const std::string placed = dir_.Write(
      "placed.cgm", Main("'lib.cgm'", "SYMBOLLIBINDEX 1;\nSYMBOLSIZE BOTH 100 100;\nSYMBOLCOLR 0 0 255;\n"
                                      "SYMBOL 1 (200,200);\nSYMBOL 1 (500,500);\n"));
  ASSERT_EQ(Import(placed), 1);
  const auto got = Paths();
  ASSERT_EQ(got.size(), 2u);
  ASSERT_TRUE(got[0]->attr.fill && got[1]->attr.fill);
  EXPECT_EQ(got[0]->attr.fill->colour, host::CLR_COLORSPEC::MakeRGB(0, 0, 255));
  EXPECT_EQ(got[1]->attr.fill->colour, host::CLR_COLORSPEC::MakeRGB(255, 0, 0));
}

// The interior style decides whether a symbol's shape is filled: black is a
// fill like any other, and a hollow shape stays hollow.
TEST_F(SymbolLibraryTest, ABlackFillIsAFill) {
  // The second shape is hollow but still names a green fill colour, which must not turn it into a
  // filled one.
  dir_.Write("lib.cgm", Library({"INTSTYLE SOLID;\nFILLCOLR 0 0 0;\nPOLYGON 0 0 100 0 50 100;\n",
                                 "INTSTYLE HOLLOW;\nFILLCOLR 0 200 0;\nPOLYGON 0 0 100 0 50 100;\n"}));
  ASSERT_EQ(Import(dir_.Write("placed.cgm", Main("'lib.cgm'", kPlaceBoth))), 1);
  const auto got = Paths();
  ASSERT_EQ(got.size(), 2u);
  ASSERT_TRUE(got[0]->attr.fill);
  EXPECT_EQ(got[0]->attr.fill->type, cgmimport::kFillUniform);
  EXPECT_EQ(got[0]->attr.fill->colour, host::CLR_COLORSPEC::MakeRGB(0, 0, 0));
  // Two forms count as hollow: no fill attribute at all, or one of type none.
  EXPECT_TRUE(!got[1]->attr.fill || got[1]->attr.fill->type == cgmimport::kFillNone);
}

TEST_F(SymbolLibraryTest, AMissingLibraryIsReportedAndTheRestIsDrawn) {
  const std::string placed = dir_.Write("placed.cgm", Main("'gone.cgm'", kPlaceBoth + "LINE 0 0 10 10;\n"));
  // The import itself succeeds; the lost library is told through the message alone.
  ASSERT_EQ(Import(placed), 1);
  EXPECT_EQ(run_.Message(), LibraryMessage());
  EXPECT_EQ(Paths().size(), 1u);  // the line, and no symbol
}

// Names that must not reach a file outside the metafile's folder: each
// points at a real library, so a name that got through would draw.
TEST_F(SymbolLibraryTest, NamesThatLeaveTheFolderAreRefused) {
  dir_.Write("outside/lib.cgm", Library({kLine, kTriangle}));
  const std::string outside = dir_.File("outside/lib.cgm");
  fs::create_directories(dir_.File("inside"));
  // The link lies inside the folder but leads out of it, so judging the name's text is not enough;
  // the resolved path counts.
  fs::create_symlink(outside, dir_.File("inside/link.cgm"));
  // Opening a FIFO for reading normally waits for a writer, so an import that tried it could hang
  // instead of failing. The link below gives it the usual extension.
  ASSERT_EQ(::mkfifo(dir_.File("inside/fifo").c_str(), 0600), 0);
  fs::create_symlink(dir_.File("inside/fifo"), dir_.File("inside/fifo.cgm"));
  // A directory with a metafile's name exists but cannot be read as one.
  fs::create_directories(dir_.File("inside/dir.cgm"));
  // Climbing paths with either slash, an absolute path, drive letters and a network share, then
  // the entries made above, and lastly names that match nothing and a climb hidden behind a
  // subfolder.
  const std::vector<std::string> names = {
      "../outside/lib.cgm", "..\\outside\\lib.cgm", outside, "C:\\x.cgm", "c:lib.cgm",
      "\\\\host\\share\\lib.cgm", "../../etc/passwd", "../../../../../../etc/passwd.cgm",
      "link.cgm", "fifo.cgm", "dir.cgm", "missing.cgm", "missing-identifier", "sub/../../outside/lib.cgm",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Without this, what was learnt for one name could answer for the next.
    cgmimport::ResetSymbolLibraryIndex();
    ImportRun run;
    const std::string placed = dir_.Write("inside/placed.cgm", Main("'" + name + "'", kPlaceBoth));
    MetafileOnDisk file(Utf8ToUtf16(placed));
    // A refused name never fails the drawing: the import returns 1, with the message set and no
    // symbol drawn.
    ASSERT_EQ(run.Run(file), 1);
    EXPECT_EQ(run.Message(), LibraryMessage());
    EXPECT_EQ(run.port.Count(PortCall::kPolyCurve), 0u);
    // The record must still name the placing file after a refusal too.
    EXPECT_EQ(run.record.GetFileName(), Utf8ToUtf16(placed));
  }
}

TEST_F(SymbolLibraryTest, ASubfolderOfTheMetafilesFolderIsAllowed) {
  dir_.Write("parts/lib.cgm", Library({kLine, kTriangle}));
  // The backslash is a separator here as well, so names written on Windows find the subfolder.
  const std::string placed = dir_.Write("placed.cgm", Main("'parts\\lib.cgm'", kPlaceBoth));
  ASSERT_EQ(Import(placed), 1);
  EXPECT_EQ(Paths().size(), 2u);
}

// Libraries that list each other, a file that lists itself, and a chain
// deeper than any drawing needs: each ends, each library read once.
TEST_F(SymbolLibraryTest, CyclesAndSelfListingsEndWithEachLibraryReadOnce) {
  dir_.Write("a.cgm", Library({kLine}, "Symbol:MetaFile", "'b.cgm', '#', 'a.cgm'"));
  dir_.Write("b.cgm", Library({kLine}, "Symbol:MetaFile", "'a.cgm', 'b.cgm'"));
  // The library index counts positions in this list from 1: 1 is a.cgm and 2 is b.cgm. The file's
  // own name and "#" come last, so they do not shift those numbers.
  const std::string placed =
      dir_.Write("placed.cgm", Main("'a.cgm', 'b.cgm', 'placed.cgm', '#'",
                                    "SYMBOLLIBINDEX 1;\nSYMBOL 1 (200,200);\n"
                                    "SYMBOLLIBINDEX 2;\nSYMBOL 1 (500,500);\n"));
  ASSERT_EQ(Import(placed), 1) << platform::Utf16ToUtf8(run_.Message());
  // Cycles are ordinary input, so they end without a message.
  EXPECT_EQ(run_.record.GetErrorMsg(), nullptr);
  EXPECT_EQ(Paths().size(), 2u);
}

TEST_F(SymbolLibraryTest, AChainDeeperThanTheCapIsCutWithAMessage) {
  // Twelve files, l0 to l11, each listing the next one.
  for (int i = 0; i < 12; ++i)
    dir_.Write("l" + std::to_string(i) + ".cgm",
               Library({kLine}, "Symbol:MetaFile", "'l" + std::to_string(i + 1) + ".cgm'"));
  const std::string placed = dir_.Write("placed.cgm", Main("'l0.cgm'", "SYMBOLLIBINDEX 1;\nSYMBOL 1 (200,200);\n"));
  ASSERT_EQ(Import(placed), 1);
  EXPECT_EQ(run_.Message(), LibraryMessage());
  // The placed symbol is in l0, at the head of the chain, so cutting the chain further down costs
  // the drawing nothing.
  EXPECT_EQ(Paths().size(), 1u);
}

// A library symbol that places symbols before it, and one whose placements
// multiply past what any drawing holds.
TEST_F(SymbolLibraryTest, NestedSymbolsArePlacedAndTheirGrowthIsCapped) {
  // Symbol 2 is nothing but two placements of symbol 1, so placing it once must give two lines.
  dir_.Write("lib.cgm", Library({kLine, "SYMBOLLIBINDEX 1;\nSYMBOL 1 (0,0) (50,50);\n"}));
  const std::string placed = dir_.Write("placed.cgm", Main("'lib.cgm'", "SYMBOLLIBINDEX 1;\nSYMBOL 2 (200,200);\n"));
  ASSERT_EQ(Import(placed), 1);
  EXPECT_EQ(Paths().size(), 2u);

  std::vector<std::string> pictures = {kLine};
  std::string tenTimes = "SYMBOLLIBINDEX 1;\nSYMBOL @";
  for (int i = 0; i < 10; ++i) tenTimes += " (" + std::to_string(i) + "," + std::to_string(i) + ")";
  // Symbol n + 1 places symbol n ten times, so symbol k stands for 10 to the power k - 1 lines:
  // 100 for symbol 3, and 10 to the power 11 for symbol 12. The @ holds the place of the number.
  for (int n = 1; n < 12; ++n) {
    std::string p = tenTimes;
    p.replace(p.find('@'), 1, std::to_string(n));
    pictures.push_back(p + ";\n");
  }
  dir_.Write("big.cgm", Library(pictures));
  const std::string many = dir_.Write("many.cgm", Main("'big.cgm'", "SYMBOLLIBINDEX 1;\nSYMBOL 3 (200,200);\n"));
  // A fresh run, since run_ already holds the two lines of the first import.
  ImportRun run;
  MetafileOnDisk file(Utf8ToUtf16(many));
  ASSERT_EQ(run.Run(file), 1);
  EXPECT_EQ(run.Message(), LibraryMessage());
  // The symbols recorded before the cap still draw.
  EXPECT_EQ(run.port.Count(PortCall::kPolyCurve), 100u) << platform::Utf16ToUtf8(run.Message());
}

// Identifiers resolve through the configured folders and the cache.
class SymbolLibraryIndexTest : public SymbolLibraryTest {
 protected:
  // In the settings each folder is a key of its own in the section, with "1" as its value. The
  // file must be in the folder set through XDG_CONFIG_HOME by the fixture.
  void Configure(const std::string& folder) {
    host::IniParser::WriteString(Utf8ToUtf16(dir_.File("config/cgmhost/CGMOptions.ini")), u"Symbol Library Path",
                                 Utf8ToUtf16(folder), u"1");
  }
  std::u16string Cache() const { return Utf8ToUtf16(dir_.File("data/cgmhost/CGMSymbolsFileCache.ini")); }
};

TEST_F(SymbolLibraryIndexTest, AnIdentifierNamesTheLibraryOfAConfiguredFolder) {
  // The identifier is what follows SYMLIB in the metafile's name, with spaces around it dropped;
  // the drawing asks for ' parts ' and must match all the same. The library lies one folder down,
  // so the search has to descend.
  dir_.Write("libraries/deep/parts.cgm", Library({kLine, kTriangle}, "SYMLIB parts"));
  dir_.Write("libraries/other.cgm", Library({kLine}, "not a library"));
  Configure(dir_.File("libraries"));
  const std::string placed = dir_.Write("drawing/placed.cgm", Main("' parts '", kPlaceBoth));
  ASSERT_EQ(Import(placed), 1) << platform::Utf16ToUtf8(run_.Message());
  EXPECT_EQ(Paths().size(), 2u);
  const std::string file = fs::canonical(dir_.File("libraries/deep/parts.cgm")).string();
  // The cache has one section per library, headed by its canonical path, so the expected key is
  // made canonical too.
  EXPECT_EQ(host::IniParser::ReadString(Cache(), Utf8ToUtf16(file), u"METAID"), u"parts");
  // An empty path means not found. A file name is no identifier: other.cgm does not have the
  // SYMLIB prefix in its metafile name.
  EXPECT_EQ(cgmimport::LookUpSymbolLibrary(u"other"), fs::path());
}

TEST_F(SymbolLibraryIndexTest, ACacheEntryCountsOnlyForTheFileAsItIs) {
  const std::string lib = dir_.Write("libraries/parts.cgm", Library({kLine}, "SYMLIBparts"));
  Configure(dir_.File("libraries"));
  // Lookups answer with the canonical path, which can differ from the temporary folder's path
  // where that goes through a link.
  const fs::path file = fs::canonical(lib);
  const auto stamp = fs::last_write_time(file).time_since_epoch();
  // The time is compared as a count of nanoseconds, so a file changed within the same second is
  // still noticed.
  const int64_t modified = std::chrono::duration_cast<std::chrono::nanoseconds>(stamp).count();
  const uint64_t size = fs::file_size(file);

  // An entry that matches the file is believed: the file is not read again.
  ASSERT_TRUE(cgmimport::WriteSymbolCacheEntry(file, {u"cached", modified, size}));
  EXPECT_EQ(cgmimport::LookUpSymbolLibrary(u"cached"), file);
  // One that differs in time or size, either way, is not.
  for (auto [t, s] : {std::pair{modified + 1, size}, {modified - 1, size}, {modified, size + 1}}) {
    // The index has to be forgotten before the entry is rewritten, so that the next lookup goes
    // back to the cache.
    cgmimport::ResetSymbolLibraryIndex();
    ASSERT_TRUE(cgmimport::WriteSymbolCacheEntry(file, {u"stale", t, s}));
    EXPECT_EQ(cgmimport::LookUpSymbolLibrary(u"stale"), fs::path());
    // Once the entry is rejected the file is read, and its real identifier is found.
    EXPECT_EQ(cgmimport::LookUpSymbolLibrary(u"parts"), file);
  }
  // An entry for a file outside the folders leads nowhere.
  cgmimport::ResetSymbolLibraryIndex();
  // Written straight into the cache for a path under no configured folder. The identifier matches,
  // yet the lookup must come back empty.
  host::IniParser::WriteString(Cache(), u"/etc/passwd", u"METAID", u"passwd");
  EXPECT_EQ(cgmimport::LookUpSymbolLibrary(u"passwd"), fs::path());
}

TEST_F(SymbolLibraryIndexTest, NamesThatWouldBreakTheCacheAreNotWritten) {
  const std::string lib = dir_.Write("libraries/parts.cgm", Library({kLine}, "SYMLIBparts"));
  // A bracket could end a section heading early, a line break could start a new line in the file,
  // and control characters are refused likewise.
  for (const char16_t* id : {u"a]b", u"a\nb", u"a\x01"})
    EXPECT_FALSE(cgmimport::WriteSymbolCacheEntry(lib, {id, 1, 1}));
  // The path becomes the section heading, so it is held to the same rule as the identifier.
  EXPECT_FALSE(cgmimport::WriteSymbolCacheEntry("/tmp/a]b.cgm", {u"ok", 1, 1}));
  EXPECT_FALSE(cgmimport::WriteSymbolCacheEntry("/tmp/a\nb.cgm", {u"ok", 1, 1}));
  // A hand-made entry with such an identifier is not believed.
  host::IniParser::WriteString(Cache(), Utf8ToUtf16(lib), u"METAID", u"x\x02y");
  cgmimport::SymbolCacheEntry entry;
  EXPECT_FALSE(cgmimport::ReadSymbolCacheEntry(lib, &entry));
}

// OnSymbol over records made by hand: what a damaged record may claim.
struct SymbolCall {
  // Mode 0 draws placed symbols, mode 1 records them. The library index is set after the resets so
  // that they cannot clear it, and picks the first of libraryFiles. That file need not exist,
  // because the tests fill the pass by hand. The context points at members, so the object must not
  // be copied.
  explicit SymbolCall(int mode) : doc(mode) {
    doc.currentState.Reset();
    doc.currentPicture.Reset();
    doc.metafile.Reset();
    doc.currentState.symbolLibraryIndex = 1;
    ctx.document = &doc;
    ctx.record = &record;
    ctx.pass = &pass;
    ctx.host = &services;
    services.port = &port;
    ctx.libraryFiles = {u"/lib.cgm"};
  }
  // Numbers follow the order of the calls, starting at 1. The range is stored unchecked, which
  // lets a test claim primitives that are not there.
  void AddSymbol(uint32_t first, uint32_t count) {
    cgmimport::SymbolRecord s;
    s.libraryFile = u"/lib.cgm";
    s.symbolNumber = static_cast<uint32_t>(pass.symbols.size() + 1);
    s.firstPrimitive = first;
    s.primitiveCount = count;
    s.width = s.height = 1000.0;
    pass.symbols.push_back(s);
  }
  // One primitive of two points 100 units apart. Points and nodes run side by side, so their
  // counts must match.
  void AddLine() {
    cgmimport::PrimitiveRecord rec;
    rec.elementCode = kCgmLine;
    rec.path.points = {{0, 0}, {100, 100}};
    rec.path.nodes = {0x04, 0x44};
    pass.primitives.push_back(rec);
  }
  // The vector is taken by value and stays alive through the call, as the record carries a bare
  // pointer to its points.
  int Place(int32_t number, std::vector<CgmPoint> at) {
    CgmSymbolPoints points{number, static_cast<uint32_t>(at.size()), 0, at.data()};
    const CgmCallbackInfo info{kCgmSymbol, cgmimport::AsUserData(&ctx)};
    return cgmimport::OnSymbol(&info, &points);
  }

  WCGMDocument doc;
  FLTCLIPDATA record;
  importtest::RecordingPort port;
  cgmimport::HostServices services;
  cgmimport::ImportPassContext pass;
  cgmimport::ImportCallbackContext ctx;
};

TEST(SymbolPlacement, ARangeBeyondTheRecordsDrawsNothing) {
  SymbolCall call(0);
  call.AddLine();
  call.AddSymbol(0, 2);                  // one too many
  // 0xFFFFFFFF + 2 is 1 in 32 bits, which would pass a plain test of the sum against the one
  // record held. The next range wraps likewise, to 0.
  call.AddSymbol(0xFFFFFFFFu, 2);        // wraps in 32 bits
  call.AddSymbol(1, 0xFFFFFFFFu);
  call.AddSymbol(0, 1);                  // the one sound record
  const CgmPoint at{VdcReal(10), VdcReal(10)};
  // A bad range returns 0 like a good one: the symbol is left out and the drawing goes on.
  for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(call.Place(n, {at}), 0) << n;
  EXPECT_EQ(call.port.Count(PortCall::kPolyCurve), 0u);
  // The last symbol shows that the earlier ones drew nothing because of their ranges, not because
  // of the setup.
  EXPECT_EQ(call.Place(4, {at}), 0);
  EXPECT_EQ(call.port.Count(PortCall::kPolyCurve), 1u);
  EXPECT_EQ(call.Place(9, {at}), 0);  // no such symbol
  EXPECT_EQ(call.port.Count(PortCall::kPolyCurve), 1u);
}

// Inside a library, placing a symbol records placed copies of its
// primitives, one set per point, while the records grow under the placement.
TEST(SymbolPlacement, InsideALibraryEachPointRecordsPlacedCopies) {
  SymbolCall call(1);
  // Three primitives in the symbol, so a mix-up of order or count between the copies can show.
  for (int i = 0; i < 3; ++i) call.AddLine();
  call.AddSymbol(0, 3);
  // Fifty points add 150 records to the three being copied. The list outgrows its storage on the
  // way, so a reference to a source record held while copies are appended would be left dangling.
  std::vector<CgmPoint> at;
  for (int i = 0; i < 50; ++i) at.push_back({VdcReal(i * 1000.0), VdcReal(0)});
  ASSERT_EQ(call.Place(1, at), 0);
  // The three originals stay in front, because the symbol's range still refers to them by
  // position.
  ASSERT_EQ(call.pass.primitives.size(), 3u + 150u);
  for (size_t i = 3; i < call.pass.primitives.size(); ++i) {
    const auto& p = call.pass.primitives[i].path.points;
    ASSERT_EQ(p.size(), 2u);
    // Both ends of a line must move by the same amount: a copy placed at x = 49000 is still 100
    // wide.
    EXPECT_EQ(p[1].x - p[0].x, 100) << i;
  }
  EXPECT_EQ(call.port.calls.size(), 0u);  // recorded, not drawn
}

}  // namespace
