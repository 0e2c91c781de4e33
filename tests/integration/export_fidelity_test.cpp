// What an export keeps of a drawing on the host's whole road (cgmhost export
// and convert, through the host's export driver), read back with the codec
// (cgmhost dump) and with the import: colours under a stated COLOUR VALUE
// EXTENT in every setting, dashes as standard or defined line types, fonts
// by their PostScript names and styles, hatches with their colours and
// backgrounds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/document/host_document.h"
#include "tests/host/test_folders.h"
#include "tests/integration/run_program.h"

namespace {

using testing_support::RunProgram;

const std::string kCgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";

// Lets a test skip itself when an outside program isn't installed at the given path.
bool Have(const char* program) { return ::access(program, X_OK) == 0; }

// One way of exporting: the name goes to --setting and clearText adds --clear-text. The name is a
// borrowed pointer, here to string literals.
struct Setting {
  const char* name;
  bool clearText;
};

// Every setting in binary, and those that also write clear text.
const std::vector<Setting>& AllSettings() {
  // Built on the first call and kept, so the returned reference stays valid. There are 19 binary
  // entries and 3 clear text ones; a setting missing here escapes the tests that loop over the
  // whole list.
  static const std::vector<Setting> settings = {
      {"v1", false},         {"v2", false},         {"v3", false},          {"acgm", false},
      {"webcgm-1.0", false}, {"grex-2.4", false},   {"grex-2.6", false},    {"grex-2.8", false},
      {"grex-2.9", false},   {"grex-2.10", false},  {"grex-2.11", false},   {"grex-2.12", false},
      {"webcgm-2.0", false}, {"webcgm-2.1", false}, {"s1000d-2.3", false},  {"s1000d-3.0", false},
      {"s1000d-4.0", false}, {"s1000d-4.1", false}, {"s1000d-4.2", false},  {"v1", true},
      {"v3", true},          {"acgm", true},
  };
  return settings;
}

// Names the setting in failure traces, since the loops repeat the same assertions under each one.
std::string Describe(const Setting& s) { return std::string(s.name) + (s.clearText ? " clear text" : " binary"); }

// One dumped element: its name and the words after it.
struct Dumped {
  std::string name;
  std::vector<std::string> words;
};

// Turns the text of cgmhost dump into elements in file order, which the tests then pick from by
// name.
std::vector<Dumped> ParseDump(const std::string& text) {
  std::vector<Dumped> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string code;
    Dumped d;
    // An element line starts with a word made only of digits, followed by the name. Other lines
    // are passed over, so headings or notes in the dump do no harm.
    if (!(words >> code >> d.name) || code.find_first_not_of("0123456789") != std::string::npos) continue;
    // Words are split at blanks, so a quoted string with a blank in it becomes several words.
    for (std::string w; words >> w;) d.words.push_back(w);
    out.push_back(std::move(d));
  }
  return out;
}

// Keeps the file order and gives an empty list when the element is absent, so callers check the
// size before they index.
std::vector<Dumped> Named(const std::vector<Dumped>& all, const std::string& name) {
  std::vector<Dumped> out;
  for (const Dumped& d : all)
    if (d.name == name) out.push_back(d);
  return out;
}

// Makes a new style on each call and lets the callback fill it before it is handed out, so two
// nodes share a style only when a test passes the same pointer twice.
host::DocStylePtr Style(std::function<void(host::DocStyle&)> fill) {
  auto s = std::make_shared<host::DocStyle>();
  fill(*s);
  return s;
}

// points and nodes run in parallel: each point needs its node type at the same index.
host::DocNode PathNode(std::vector<tagPOINT> points, std::vector<NODETYPE> nodes, host::DocStylePtr style) {
  host::DocNode n;
  n.kind = host::NodeKind::Path;
  host::PathShape p;
  p.points = std::move(points);
  p.nodes = std::move(nodes);
  n.shape = std::move(p);
  n.style = std::move(style);
  return n;
}

// The size is fixed at 400000 x 300000 units, so a test that places several side by side needs
// centres more than 400000 apart.
host::DocNode RectangleNode(int32_t cx, int32_t cy, host::DocStylePtr style) {
  host::DocNode n;
  n.kind = host::NodeKind::Rectangle;
  host::RectangleShape r;
  r.cx = cx;
  r.cy = cy;
  r.width = 400000;
  r.height = 300000;
  n.shape = r;
  n.style = std::move(style);
  return n;
}

// At 10000 units per millimetre the page is 215.9 x 279.4 mm, a Letter sheet. The nodes become
// direct children of the page, with no layer between.
host::HostDocument OnePage(std::vector<host::DocNode> nodes) {
  host::HostDocument doc;
  doc.pages.resize(1);
  doc.pages[0].width = 2159000;
  doc.pages[0].height = 2794000;
  doc.pages[0].children = std::move(nodes);
  return doc;
}

// The styled objects of a document in drawing order.
std::vector<const host::DocNode*> Drawn(const host::HostDocument& doc) {
  // The pointers lead into the document, which therefore has to outlive the list and stay
  // unchanged while it is in use.
  std::vector<const host::DocNode*> out;
  doc.ForEach([&](const host::DocNode& n, int) {
    if (n.style && n.kind != host::NodeKind::Layer && n.kind != host::NodeKind::Group) out.push_back(&n);
  });
  return out;
}

// Gives each test its own folder and the steps of the round trip: Export or Convert writes a
// metafile, Dump shows its elements and Import reads it back as a document. The helpers reuse
// doc.json and import.json in that folder, so they can't run side by side.
class ExportFidelity : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  static testing_support::ProgramResult Run(const std::vector<std::string>& args) {
    // The shell joins error output to standard output, so that a failed assertion can show the
    // messages. $0 is the host and $@ its arguments, passed on without being split again; exec
    // makes the exit status the host's own.
    std::vector<std::string> all = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", kCgmhost};
    all.insert(all.end(), args.begin(), args.end());
    // A fixed date keeps the output from depending on the day of the run.
    return RunProgram(all, {"CGMHOST_FIXED_DATE=2026-01-01"});
  }
  std::vector<std::string> SettingArgs(const Setting& s) const {
    // Real VDC, so that one host unit stays one VDC unit in what is compared.
    std::vector<std::string> args = {"--setting", s.name, "--settings-dir", dir_.path(), "--option",
                                     "Output Precision=1"};
    if (s.clearText) args.push_back("--clear-text");
    return args;
  }
  // Exports the document under the setting into out.
  void Export(const host::HostDocument& doc, const Setting& s, const std::string& out) {
    std::string error;
    // A fatal assertion leaves only this helper, not the test that called it. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with a stale or missing file.
    ASSERT_TRUE(host::SaveJson(doc, Path("doc.json"), &error)) << error;
    std::vector<std::string> args = {"export", Path("doc.json"), "-o", out};
    for (std::string& a : SettingArgs(s)) args.push_back(std::move(a));
    const auto r = Run(args);
    ASSERT_EQ(r.exitStatus, 0) << r.out;
  }
  // Goes from metafile to metafile in one command, where Export starts from a document built in
  // memory.
  void Convert(const std::string& in, const Setting& s, const std::string& out) {
    std::vector<std::string> args = {"convert", in, "-o", out};
    for (std::string& a : SettingArgs(s)) args.push_back(std::move(a));
    const auto r = Run(args);
    ASSERT_EQ(r.exitStatus, 0) << r.out;
  }
  // Imports through the program and loads the JSON it saved, so what a test sees has also passed
  // through saving and loading.
  void Import(const std::string& cgm, host::HostDocument* doc) {
    const auto r = Run({"import", cgm, "-o", Path("import.json")});
    ASSERT_EQ(r.exitStatus, 0) << r.out;
    std::string error;
    ASSERT_TRUE(host::LoadJson(Path("import.json"), doc, &error)) << error;
  }
  // Returns a value, which rules out a fatal assertion here: a failed dump is reported and the
  // parsed rest is returned. It doesn't go through Run, whose joined error output could mix with
  // the lines to be parsed.
  std::vector<Dumped> Dump(const std::string& cgm) {
    const auto r = RunProgram({kCgmhost, "dump", cgm});
    EXPECT_EQ(r.exitStatus, 0) << r.out;
    return ParseDump(r.out);
  }

  testing_support::ScopedTempDir dir_;
};

// ---- Colours -------------------------------------------------------------------

TEST_F(ExportFidelity, ColourValueExtentMatchesTheComponentsInEverySetting) {
  // Unequal components, with values near both ends of the range, so that a swapped channel or a
  // wrong scale would show.
  const std::vector<host::CLR_COLORSPEC> colours = {host::CLR_COLORSPEC::MakeRGB(255, 128, 0),
                                                    host::CLR_COLORSPEC::MakeRGB(12, 200, 99),
                                                    host::CLR_COLORSPEC::MakeRGB(1, 2, 254)};
  std::vector<host::DocNode> nodes;
  // The centres fall on -500000, 0 and 500000. With a width of 400000 the squares stay 100000
  // apart, and their order is the order of the colours.
  for (size_t i = 0; i < colours.size(); ++i)
    nodes.push_back(RectangleNode(static_cast<int32_t>(i) * 500000 - 500000, 0, Style([&](host::DocStyle& s) {
                                    s.fill.emplace();
                                    s.fill->type = kFillUniform;
                                    s.fill->colour = colours[i];
                                  })));
  const host::HostDocument doc = OnePage(std::move(nodes));
  for (const Setting& s : AllSettings()) {
    SCOPED_TRACE(Describe(s));
    const std::string out = Path("colours.cgm");
    ASSERT_NO_FATAL_FAILURE(Export(doc, s, out));
    const std::vector<Dumped> dump = Dump(out);
    const std::vector<Dumped> extent = Named(dump, "ColrValueExt");
    ASSERT_EQ(extent.size(), 1u);
    // The smallest values of the three components come first, then the largest.
    EXPECT_EQ(extent[0].words, (std::vector<std::string>{"0", "0", "0", "255", "255", "255"}));
    const std::vector<Dumped> precision = Named(dump, "ColrPrec");
    ASSERT_EQ(precision.size(), 1u);
    // The two encodings state precision differently: binary gives the number of bits, 8, and clear
    // text the largest component, 255.
    EXPECT_EQ(precision[0].words, (std::vector<std::string>{s.clearText ? "255" : "8"}));

    host::HostDocument again;
    ASSERT_NO_FATAL_FAILURE(Import(out, &again));
    std::vector<host::CLR_COLORSPEC> got;
    for (const host::DocNode* n : Drawn(again))
      if (n->style->fill && n->style->fill->type == kFillUniform) got.push_back(n->style->fill->colour);
    // Checked before the loop, which indexes both lists with the same i.
    ASSERT_EQ(got.size(), colours.size());
    for (size_t i = 0; i < colours.size(); ++i)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(got[i].c[c], colours[i].c[c]) << i << " component " << c;
  }
}

// ---- Dashes --------------------------------------------------------------------

TEST_F(ExportFidelity, DashesBecomeStandardDefinedOrNearestLineTypes) {
  constexpr int32_t kWidth = 2540;
  // Builds a dashed black outline. The second argument is either the length of one unit in host
  // units or the marker that makes the pattern count in line widths.
  auto dashed = [&](std::vector<uint32_t> dashes, uint32_t reference) {
    return Style([=](host::DocStyle& s) {
      s.outline.emplace();
      s.outline->type = kOutlineDashed;
      s.outline->width = kWidth;
      s.outline->colour = host::CLR_COLORSPEC::MakeRGB(0, 0, 0);
      s.outline->dashes = dashes;
      s.outline->dashLength = reference;
    });
  };
  const host::DocStylePtr solid = Style([](host::DocStyle& s) {
    s.outline.emplace();
    s.outline->type = kOutlineSolid;
    s.outline->width = kWidth;
  });
  // 2540 + 8466 = 11006. A dash length equal to the width plus 8466 marks a pattern whose unit is
  // the line width, so it isn't a length to multiply by.
  const uint32_t standard = kWidth + 8466;
  // A standard dash, a standard dash-dot, a pattern of no standard type in
  // units of 500 host units, and one of nine elements; each followed by a
  // solid line so that every LINE TYPE is written.
  const std::vector<host::DocStylePtr> outlines = {
      dashed({4, 1}, standard), solid, dashed({8, 1, 1, 1}, standard), solid, dashed({6, 3, 2, 3}, 500), solid,
      dashed({3, 1, 3, 1, 3, 1, 3, 1, 1}, 500)};
  std::vector<host::DocNode> nodes;
  // The seven lines run from -800000 up to 400000 in steps of 200000, so none covers another.
  int32_t y = -800000;
  for (const host::DocStylePtr& style : outlines) {
    nodes.push_back(PathNode({{-800000, y}, {800000, y}}, {kNodeMove, kNodeLine}, style));
    y += 200000;
  }
  // A closed shape takes the edge type.
  nodes.push_back(PathNode({{0, 0}, {300000, 0}, {300000, 300000}, {0, 0}},
                           {kNodeMove | kNodeClose, kNodeLine, kNodeLine, kNodeLine | kNodeClose},
                           dashed({6, 3, 2, 3}, 500)));
  const host::HostDocument doc = OnePage(std::move(nodes));

  // What a group of settings must write. lineTypes lists the LINE TYPE elements in file order, one
  // for each outline, thanks to the solid lines between the dashed ones. edgeType is that of the
  // closed shape, and definitions counts the line types the file defines for itself.
  struct Case {
    std::vector<const char*> settings;
    std::vector<std::string> lineTypes;
    std::string edgeType;
    size_t definitions;
  } cases[] = {
      // Versions 1 and 2 and ActiveCGM: the nearest standard type.
      {{"v1", "v2", "acgm"}, {"2", "1", "4", "1", "4", "1", "4"}, "4", 0},
      // Definitions of any length.
      {{"v3", "webcgm-2.1"}, {"2", "1", "4", "1", "-1", "1", "-2"}, "-1", 2},
      // Definitions of at most eight elements.
      {{"webcgm-1.0", "webcgm-2.0", "grex-2.4", "grex-2.12", "s1000d-2.3", "s1000d-4.2"},
       {"2", "1", "4", "1", "-1", "1", "4"},
       "-1",
       1},
  };
  // The same document is exported under each setting of a group, always in binary.
  for (const Case& c : cases) {
    for (const char* name : c.settings) {
      const Setting s{name, false};
      SCOPED_TRACE(Describe(s));
      const std::string out = Path("dashes.cgm");
      ASSERT_NO_FATAL_FAILURE(Export(doc, s, out));
      const std::vector<Dumped> dump = Dump(out);
      std::vector<std::string> lineTypes;
      // The first word is the type: 1 solid, 2 dashed, 4 dash-dot, and a negative number for one
      // defined in the file.
      for (const Dumped& d : Named(dump, "LineType")) lineTypes.push_back(d.words.at(0));
      EXPECT_EQ(lineTypes, c.lineTypes);
      const std::vector<Dumped> edges = Named(dump, "EdgeType");
      ASSERT_FALSE(edges.empty());
      // The closed shape is drawn last, so the last EDGE TYPE is the one it uses.
      EXPECT_EQ(edges.back().words.at(0), c.edgeType);
      const std::vector<Dumped> definitions = Named(dump, "LineEdgeTypeDef");
      // Fatal, because the loop below indexes a table of two expected definitions.
      ASSERT_EQ(definitions.size(), c.definitions);
      // -1 holds the four elements, -2 the nine, each cycle as long as its
      // elements in units of 500 (one host unit is one VDC unit here).
      const std::vector<std::vector<std::string>> defined = {{"-1", "abs", "7000", "dashes[4]"},
                                                             {"-2", "abs", "8500", "dashes[9]"}};
      // The cycles are sums times 500: 6 + 3 + 2 + 3 = 14 gives 7000, and the nine elements add up
      // to 17, which gives 8500. Where only one definition is written, it is the four-element one.
      for (size_t i = 0; i < definitions.size(); ++i) EXPECT_EQ(definitions[i].words, defined[i]);

      // Outlines written as standard types come back dashed.
      host::HostDocument again;
      ASSERT_NO_FATAL_FAILURE(Import(out, &again));
      const std::vector<const host::DocNode*> drawn = Drawn(again);
      // Seven lines and the closed shape. The loop relies on the imported objects keeping this
      // order.
      ASSERT_EQ(drawn.size(), outlines.size() + 1);
      for (size_t i = 0; i < outlines.size(); ++i) {
        ASSERT_TRUE(drawn[i]->style->outline) << i;
        // Negative types are left out of this check. For the others only solid or dashed is
        // compared, since the nearest standard type may have another pattern.
        if (c.lineTypes[i][0] != '-') {
          EXPECT_EQ(drawn[i]->style->outline->type, outlines[i]->outline->type) << i;
        }
      }
    }
  }
}

// Exports one line whose pattern counts in line widths but fits no standard type, then reads the
// definition written for it.
TEST_F(ExportFidelity, DefinedStandardUnitPatternsCountInLineWidths) {
  // A pattern of no standard type in widths of the line (the import's line
  // type 10): its cycle is its elements times the width, not times the
  // marker value.
  const host::HostDocument doc = OnePage({PathNode({{0, 0}, {800000, 0}}, {kNodeMove, kNodeLine},
                                                   Style([](host::DocStyle& s) {
                                                     s.outline.emplace();
                                                     s.outline->type = kOutlineDashed;
                                                     s.outline->width = 2540;
                                                     s.outline->dashes = {2, 1, 1, 1};
                                                     // The marker for widths again, 11006 for this line.
                                                     s.outline->dashLength = 2540 + 8466;
                                                   }))});
  ASSERT_NO_FATAL_FAILURE(Export(doc, Setting{"v3", true}, Path("unit.cgm")));
  const std::vector<Dumped> definitions = Named(Dump(Path("unit.cgm")), "LineEdgeTypeDef");
  ASSERT_EQ(definitions.size(), 1u);
  // 2 + 1 + 1 + 1 = 5 widths of 2540 make 12700. Multiplying by the marker would give 55030.
  EXPECT_EQ(definitions[0].words, (std::vector<std::string>{"-1", "abs", "12700", "dashes[4]"}));
}

// The dashes of real files survive import, export and import again: the
// same outlines dashed, with the same patterns (the files use standard
// line types, which every setting keeps).
void ExpectSameDashes(const host::HostDocument& first, const host::HostDocument& again) {
  auto outlines = [](const host::HostDocument& doc) {
    // Takes the outlines that are really drawn, in drawing order. Text is left out, so that only
    // lines and shapes are compared.
    std::vector<VGE_OUTLINE> out;
    for (const host::DocNode* n : Drawn(doc))
      if (n->kind != host::NodeKind::Text && n->style->outline && n->style->outline->Draws())
        out.push_back(*n->style->outline);
    return out;
  };
  const std::vector<VGE_OUTLINE> a = outlines(first), b = outlines(again);
  // The lists are compared index by index, so a different length ends the comparison. This ends
  // the helper alone; the test goes on with its next setting.
  ASSERT_EQ(a.size(), b.size());
  // Counts dashed outlines in the source, so that a file without dashes fails instead of passing
  // with nothing compared.
  size_t dashed = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].type, b[i].type) << i;
    if (a[i].type == kOutlineDashed) ++dashed;
    // Compares the pattern but not the dash length, so a change of unit alone goes unnoticed here.
    EXPECT_EQ(a[i].dashes, b[i].dashes) << i;
  }
  EXPECT_GT(dashed, 0u) << "the source draws no dashes";
}

// Draws one small curve in four line modes over a dashed grid and follows the dashes through three
// settings.
TEST_F(ExportFidelity, PlotutilsLineModesAndGridKeepTheirDashes) {
  if (!Have("/usr/bin/graph")) GTEST_SKIP() << "no plotutils";
  // The temporary stream closes at the end of the statement, so the data is on disk before graph
  // reads it.
  std::ofstream(Path("d.txt")) << "0 0\n1 1\n2 0.5\n3 2\n";
  // The shell is needed for the redirection. $0 is the data file, given four times, once for each
  // line mode from 2 to 5, and $1 is the metafile.
  const auto r = RunProgram({"/bin/sh", "-c",
                             "exec /usr/bin/graph -T cgm -g 3 --grid-style 2 -m 2 \"$0\" -m 3 \"$0\" -m 4 \"$0\" "
                             "-m 5 \"$0\" > \"$1\"",
                             Path("d.txt"), Path("modes.cgm")});
  ASSERT_EQ(r.exitStatus, 0);
  host::HostDocument first;
  ASSERT_NO_FATAL_FAILURE(Import(Path("modes.cgm"), &first));
  for (const Setting& s : {Setting{"v1", false}, Setting{"v3", true}, Setting{"webcgm-2.1", false}}) {
    SCOPED_TRACE(Describe(s));
    // Starts from the original metafile for each setting, so losses under one can't carry over to
    // the next.
    ASSERT_NO_FATAL_FAILURE(Convert(Path("modes.cgm"), s, Path("again.cgm")));
    host::HostDocument again;
    ASSERT_NO_FATAL_FAILURE(Import(Path("again.cgm"), &again));
    ExpectSameDashes(first, again);
  }
}

// Writes a small diagram by hand, lets dia export it as CGM and checks the dashes under three
// settings, one of them in clear text.
TEST_F(ExportFidelity, DiaLineStylesKeepTheirDashes) {
  // dia exports only with a display, so it runs under a virtual one.
  if (!Have("/usr/bin/dia") || !Have("/usr/bin/xvfb-run")) GTEST_SKIP() << "no dia or xvfb-run";
  std::ofstream dia(Path("lines.dia"));
  dia << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<dia:diagram xmlns:dia=\"http://www.lysator.liu.se/~alla/dia/\">"
         "<dia:layer name=\"Background\" visible=\"true\" active=\"true\">";
  // Dashed, dash-dot, dash-dot-dot and dotted lines, and a dashed box.
  for (int style = 1; style <= 4; ++style)
    dia << "<dia:object type=\"Standard - Line\" version=\"0\" id=\"O" << style << "\">"
        << "<dia:attribute name=\"conn_endpoints\"><dia:point val=\"1," << 2 * style
        << "\"/><dia:point val=\"10," << 2 * style << "\"/></dia:attribute>"
        << "<dia:attribute name=\"line_style\"><dia:enum val=\"" << style
        << "\"/><dia:real val=\"1\"/></dia:attribute></dia:object>";
  // The box adds a closed shape, and its dash length of 0.5 differs from the 1 of the lines.
  dia << "<dia:object type=\"Standard - Box\" version=\"0\" id=\"O9\">"
         "<dia:attribute name=\"elem_corner\"><dia:point val=\"12,1\"/></dia:attribute>"
         "<dia:attribute name=\"elem_width\"><dia:real val=\"4\"/></dia:attribute>"
         "<dia:attribute name=\"elem_height\"><dia:real val=\"3\"/></dia:attribute>"
         "<dia:attribute name=\"line_style\"><dia:enum val=\"1\"/><dia:real val=\"0.5\"/></dia:attribute>"
         "</dia:object></dia:layer></dia:diagram>\n";
  // The stream is a named variable that lives until the end of the test, so it has to be closed
  // here for dia to find the whole file.
  dia.close();
  // -a lets xvfb-run choose a free display number, so a display already in use doesn't make the
  // test fail.
  const auto made = RunProgram({"/usr/bin/xvfb-run", "-a", "/usr/bin/dia", "-n", "-e", Path("lines.cgm"), "-t",
                                "cgm", Path("lines.dia")});
  ASSERT_EQ(made.exitStatus, 0) << made.out;
  host::HostDocument first;
  ASSERT_NO_FATAL_FAILURE(Import(Path("lines.cgm"), &first));
  for (const Setting& s : {Setting{"v1", false}, Setting{"acgm", true}, Setting{"webcgm-2.1", false}}) {
    SCOPED_TRACE(Describe(s));
    ASSERT_NO_FATAL_FAILURE(Convert(Path("lines.cgm"), s, Path("again.cgm")));
    host::HostDocument again;
    ASSERT_NO_FATAL_FAILURE(Import(Path("again.cgm"), &again));
    ExpectSameDashes(first, again);
  }
}

// ---- Fonts ---------------------------------------------------------------------

TEST_F(ExportFidelity, PlotutilsFontListComesBackByPostScriptName) {
  // The label needs graph to write it, so the test has nothing to do without plotutils.
  if (!Have("/usr/bin/graph")) GTEST_SKIP() << "no plotutils";
  std::ofstream(Path("d.txt")) << "0 0\n1 1\n";
  // One label changes font inside: \fI turns to italic, \fB to bold and \fR back to roman. The
  // backslashes are doubled for C++, and the single quotes keep the shell from touching them.
  const auto r = RunProgram({"/bin/sh", "-c",
                             "exec /usr/bin/graph -T cgm -F Helvetica -L 'R\\fIItalic\\fBBold\\fRx' \"$0\" > \"$1\"",
                             Path("d.txt"), Path("fonts.cgm")});
  ASSERT_EQ(r.exitStatus, 0);
  host::HostDocument first;
  ASSERT_NO_FATAL_FAILURE(Import(Path("fonts.cgm"), &first));
  // Lists family and style of each text run in document order. The comparison at the end thus
  // covers which font each piece has and also how the text is cut into runs.
  auto runs = [](const host::HostDocument& doc) {
    std::vector<std::pair<std::u16string, uint32_t>> out;  // family, style
    doc.ForEach([&](const host::DocNode& n, int) {
      if (n.kind != host::NodeKind::Text) return;
      for (const auto& f : n.As<host::TextShape>().frames)
        for (const auto& p : f.paragraphs)
          for (const auto& run : p.runs) out.push_back({run.family, run.info.slots[0].style});
    });
    return out;
  };
  const auto firstRuns = runs(first);
  ASSERT_FALSE(firstRuns.empty());
  // The family has to be the plain name, with italic and bold carried by the style, although the
  // font list holds separate PostScript names.
  EXPECT_EQ(firstRuns.front().first, u"Helvetica");

  for (const Setting& s : {Setting{"webcgm-2.1", false}, Setting{"v1", false}}) {
    SCOPED_TRACE(Describe(s));
    ASSERT_NO_FATAL_FAILURE(Convert(Path("fonts.cgm"), s, Path("again.cgm")));
    // The dump prints font names in quotes, so the names looked for below include them.
    const std::vector<Dumped> lists = Named(Dump(Path("again.cgm")), "FontList");
    ASSERT_EQ(lists.size(), 1u);
    const std::vector<std::string>& names = lists[0].words;
    for (const char* want : {"\"Helvetica\"", "\"Helvetica-Oblique\"", "\"Helvetica-Bold\""})
      EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
    // Compares each word from index 1 on with those before it, so a font written twice into the
    // list is found.
    for (size_t i = 1; i < names.size(); ++i)
      for (size_t k = 1; k < i; ++k) EXPECT_NE(names[i], names[k]);
    host::HostDocument again;
    ASSERT_NO_FATAL_FAILURE(Import(Path("again.cgm"), &again));
    // Both the families and the styles have to match the first import, run by run.
    EXPECT_EQ(runs(again), firstRuns);
  }
}

// A text with CHARACTER SPACING 0.5 beside one without: exported, imported
// and exported again, it keeps its spacing, and its text comes out as wide
// against the distance between the two texts each time.
TEST_F(ExportFidelity, CharacterSpacingSurvivesARoundTrip) {
  // Written by hand in clear text. The spaced text comes first, at y 500, and the plain one at
  // 300, an order the checks on widths[0] and widths[1] depend on.
  std::ofstream(Path("spacing.cgm")) << "BEGMF \"spacing\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\n"
                                        "FONTLIST \"Helvetica\";\nBEGPIC \"p\";\nVDCEXT 0 0 1000 1000;\n"
                                        "BEGPICBODY;\nCHARHEIGHT 50;\nCHARSPACE 0.5;\n"
                                        "TEXT 100 500 FINAL \"Spacing\";\nCHARSPACE 0;\n"
                                        "TEXT 100 300 FINAL \"Spacing\";\nENDPIC;\nENDMF;\n";
  // Each exported text's width over the distance between the two texts.
  struct Exported {
    // Widths are kept as ratios, because the exported files may use another scale than the source;
    // dividing by the distance between the texts takes the scale out.
    std::vector<double> spacings, widths;
  };
  auto read = [&](const std::string& cgm) {
    Exported e;
    // Collects the CHARACTER SPACING values in file order. Both metafiles are later required to
    // hold the same sequence.
    for (const Dumped& d : Named(Dump(cgm), "CharSpace"))
      if (!d.words.empty()) e.spacings.push_back(std::stod(d.words[0]));
    std::vector<std::pair<double, double>> texts;  // width, y
    for (const Dumped& d : Named(Dump(cgm), "RestrText")) {
      if (d.words.size() < 3) continue;
      // The third word is the position as x,y. The part after the comma is taken, so 100,500 would
      // give 500.
      const std::string& at = d.words[2];
      texts.push_back({std::stod(d.words[0]), std::stod(at.substr(at.find(',') + 1))});
    }
    // With any other number of texts widths stays empty, and the size checks in the test catch
    // that.
    if (texts.size() == 2) {
      const double apart = std::fabs(texts[0].second - texts[1].second);
      // Two texts at the same height would divide by zero, so they get 0 instead.
      for (const auto& t : texts) e.widths.push_back(apart > 0 ? t.first / apart : 0);
    }
    return e;
  };
  // Takes the six spacing values of each text run, to compare them exactly between two imports.
  auto spacingsOf = [](const host::HostDocument& doc) {
    std::vector<std::array<int32_t, 6>> out;
    doc.ForEach([&](const host::DocNode& n, int) {
      if (n.kind != host::NodeKind::Text) return;
      for (const auto& f : n.As<host::TextShape>().frames)
        for (const auto& p : f.paragraphs)
          for (const auto& run : p.runs)
            out.push_back({run.info.spacing[0], run.info.spacing[1], run.info.spacing[2], run.info.spacing[3],
                           run.info.spacing[4], run.info.spacing[5]});
    });
    return out;
  };
  host::HostDocument first;
  ASSERT_NO_FATAL_FAILURE(Import(Path("spacing.cgm"), &first));
  // One run for each text; more would mean that the import had split them.
  ASSERT_EQ(spacingsOf(first).size(), 2u);
  for (const Setting& s : {Setting{"v1", false}, Setting{"webcgm-2.1", false}}) {
    SCOPED_TRACE(Describe(s));
    ASSERT_NO_FATAL_FAILURE(Convert(Path("spacing.cgm"), s, Path("once.cgm")));
    host::HostDocument again;
    ASSERT_NO_FATAL_FAILURE(Import(Path("once.cgm"), &again));
    EXPECT_EQ(spacingsOf(again), spacingsOf(first));
    // The second conversion starts from the first one's result, so an error that builds up with
    // each pass shows between once and twice.
    ASSERT_NO_FATAL_FAILURE(Convert(Path("once.cgm"), s, Path("twice.cgm")));
    const Exported once = read(Path("once.cgm")), twice = read(Path("twice.cgm"));
    ASSERT_EQ(once.widths.size(), 2u);
    ASSERT_EQ(twice.widths.size(), 2u);
    // The value from the source has to be in the file itself; wider text alone would not prove
    // that.
    EXPECT_NE(std::find(once.spacings.begin(), once.spacings.end(), 0.5), once.spacings.end());
    EXPECT_EQ(once.spacings, twice.spacings);
    // The spaced text is wider than the plain one, and neither grows.
    EXPECT_GT(once.widths[0], 1.5 * once.widths[1]);
    // Allows 2 percent, enough for rounding but not for spacing that is added again on each pass.
    for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(twice.widths[i] / once.widths[i], 1.0, 0.02) << i;
  }
}

// ---- Hatches -------------------------------------------------------------------

TEST_F(ExportFidelity, Fig2devHatchedSquaresKeepTheirColours) {
  if (!Have("/usr/bin/fig2dev")) GTEST_SKIP() << "no fig2dev";
  // Red squares, one hatched diagonally in black, one vertically in blue.
  std::ofstream(Path("hatch.fig")) << "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n"
                                      "2 2 0 1 0 4 50 -1 45 0.000 0 0 -1 0 0 5\n"
                                      "\t 1200 1200 3000 1200 3000 3000 1200 3000 1200 1200\n"
                                      "2 2 0 1 1 4 50 -1 50 0.000 0 0 -1 0 0 5\n"
                                      "\t 3600 1200 5400 1200 5400 3000 3600 3000 3600 1200\n";
  // fig2dev writes the metafile that the rest of the test takes as its source.
  ASSERT_EQ(RunProgram({"/usr/bin/fig2dev", "-L", "cgm", Path("hatch.fig"), Path("hatch.cgm")}).exitStatus, 0);
  host::HostDocument first;
  ASSERT_NO_FATAL_FAILURE(Import(Path("hatch.cgm"), &first));
  // What the picture shows of each object: its fill's kind and colours.
  auto fills = [](const host::HostDocument& doc) {
    // Describes each visible fill as text, which makes a failed comparison readable. Objects
    // without a fill are passed over, so extra outline objects don't disturb the result.
    std::vector<std::string> out;
    auto rgb = [](const host::CLR_COLORSPEC& c) {
      return std::to_string(c.c[0]) + "," + std::to_string(c.c[1]) + "," + std::to_string(c.c[2]);
    };
    for (const host::DocNode* n : Drawn(doc)) {
      const auto& f = n->style->fill;
      if (!f || f->type == kFillNone) continue;
      if (f->type == kFillUniform) out.push_back("solid " + rgb(f->colour));
      // Only the first family of lines is described. A missing background is spelled out as
      // nothing, so an added background would change the text.
      if (f->type == kFillHatch && !f->hatch.families.empty())
        out.push_back("hatch " + rgb(f->hatch.families[0].line.colour) + " over " +
                      (f->hatch.hasBackground ? rgb(f->hatch.background) : "nothing"));
    }
    return out;
  };
  const std::vector<std::string> want = fills(first);
  // Fixes what the source holds: each square arrives as a solid red object followed by a hatch
  // with no background of its own. Without this a poor first import would be compared with itself.
  ASSERT_EQ(want, (std::vector<std::string>{"solid 255,0,0", "hatch 0,0,0 over nothing", "solid 255,0,0",
                                            "hatch 0,0,255 over nothing"}));
  for (const Setting& s : AllSettings()) {
    SCOPED_TRACE(Describe(s));
    ASSERT_NO_FATAL_FAILURE(Convert(Path("hatch.cgm"), s, Path("again.cgm")));
    host::HostDocument again;
    ASSERT_NO_FATAL_FAILURE(Import(Path("again.cgm"), &again));
    // The same list in the same order, so the red has to stay under its hatch in every setting.
    EXPECT_EQ(fills(again), want);
  }
}

// Exports one hatch with a background and one without, on two pages, and checks that the
// background becomes an object of its own under the lines.
TEST_F(ExportFidelity, HatchOverABackgroundDrawsTheBackgroundUnderIt) {
  host::HostDocument doc = OnePage({RectangleNode(0, 0, Style([](host::DocStyle& s) {
    s.fill.emplace();
    s.fill->type = kFillHatch;
    s.fill->hatch.families.resize(1);
    s.fill->hatch.families[0].angle = 45000000;
    s.fill->hatch.families[0].line.type = kOutlineSolid;
    s.fill->hatch.families[0].line.colour = host::CLR_COLORSPEC::MakeRGB(0, 0, 200);
    s.fill->hatch.hasBackground = true;
    s.fill->hatch.background = host::CLR_COLORSPEC::MakeRGB(255, 255, 0);
    s.outline.emplace();
    s.outline->type = kOutlineSolid;
    s.outline->width = 2540;
  }))});
  // A second page opens with the same hatch without a background: every
  // picture starts with the reader's own TRANSPARENCY again.
  doc.pages.push_back(doc.pages[0]);
  // The style is copied before it is changed, because the copied page refers to the style of the
  // first one. Changing that one would take the background from both pages.
  auto plain = std::make_shared<host::DocStyle>(*doc.pages[1].children[0].style);
  plain->fill->hatch.hasBackground = false;
  doc.pages[1].children[0].style = plain;
  for (const Setting& s : AllSettings()) {
    SCOPED_TRACE(Describe(s));
    ASSERT_NO_FATAL_FAILURE(Export(doc, s, Path("hatch.cgm")));
    host::HostDocument again;
    ASSERT_NO_FATAL_FAILURE(Import(Path("hatch.cgm"), &again));
    const std::vector<const host::DocNode*> drawn = Drawn(again);
    // Three objects from two nodes: the background and the hatch of the first page, then the hatch
    // of the second.
    ASSERT_EQ(drawn.size(), 3u);
    // The background, solid and without an outline, then the hatch lines
    // with nothing of their own under them, and the outline.
    const host::DocStyle& under = *drawn[0]->style;
    ASSERT_TRUE(under.fill);
    EXPECT_EQ(under.fill->type, kFillUniform);
    EXPECT_EQ(under.fill->colour, host::CLR_COLORSPEC::MakeRGB(255, 255, 0));
    // The outline belongs to the hatch above. If the background had one too, it would be drawn
    // twice.
    EXPECT_FALSE(under.outline && under.outline->Draws());
    // Index 1 is the hatch over the background and index 2 the one on the second page. Both have
    // to look alike, since the background is now separate.
    for (size_t at : {1u, 2u}) {
      SCOPED_TRACE("hatch " + std::to_string(at));
      const host::DocStyle& hatch = *drawn[at]->style;
      ASSERT_TRUE(hatch.fill);
      ASSERT_EQ(hatch.fill->type, kFillHatch);
      ASSERT_EQ(hatch.fill->hatch.families.size(), 1u);
      EXPECT_EQ(hatch.fill->hatch.families[0].angle, 45000000);
      EXPECT_EQ(hatch.fill->hatch.families[0].line.colour, host::CLR_COLORSPEC::MakeRGB(0, 0, 200));
      // On the first page a background here would repeat the solid object below; on the second it
      // would mean that the transparency had been carried over from the page before.
      EXPECT_FALSE(hatch.fill->hatch.hasBackground);
      EXPECT_TRUE(hatch.outline && hatch.outline->Draws());
    }
  }
}

}  // namespace
