// Our picture of other producers' metafiles beside the producers' own
// pictures of the same drawings, made at test time: GNU plotutils writes each
// input as CGM and as PNG, gnuplot runs each script through its cgm and its
// pngcairo terminals. Our import is saved as SVG and drawn by rsvg-convert;
// the two pictures must show the same ink in the same places and colours,
// and a round trip through our export must draw what the first import drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/test_folders.h"
#include "tests/integration/picture_compare.h"
#include "tests/integration/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Grid;
using testing_support::MakePictureFolder;
using testing_support::Raster;
using testing_support::RemovePicturesUnlessFailed;
using testing_support::RunProgram;

const std::string kCgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";
const std::string kRsvg = "/usr/bin/rsvg-convert";

using testing_support::WriteAll;

// A colour grid of 16-bit components whose low bytes differ from their high
// bytes, in plotutils' own portable metafile: pen black, then per box a fill
// colour ("D") and a box ("3") in a 10 x 10 space.
struct GridBox {
  double x0, y0, x1, y1;
  int r, g, b;
};

std::vector<GridBox> ColourGridBoxes() {
  static const int kLevels[] = {0x0000, 0x3311, 0x66ee, 0x9922, 0xccdd, 0xffff};
  std::vector<GridBox> boxes;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 6; ++col) {
      const double x0 = 0.5 + col * 1.5, y0 = 1.0 + row * 2.0;
      boxes.push_back({x0, y0, x0 + 1.3, y0 + 1.8, kLevels[(col + row) % 6], kLevels[(col * 2 + row) % 6],
                       kLevels[(5 - col + row * 3) % 6]});
    }
  return boxes;
}

std::string ColourGridMetafile() {
  std::string m = "#PLOT 2\no\ne\nj 0.1 0 0 0.1 0 0\n- 0 0 0\nL 1\n";
  for (const GridBox& b : ColourGridBoxes())
    m += "D " + std::to_string(b.r) + " " + std::to_string(b.g) + " " + std::to_string(b.b) + "\n3 " +
         std::to_string(b.x0) + " " + std::to_string(b.y0) + " " + std::to_string(b.x1) + " " + std::to_string(b.y1) +
         "\n";
  return m + "x\n";
}

const char* kPic =
    ".PS\n"
    "B: box wid 1.2 ht 0.7 fill 0.3 \"filled box\"\n"
    "arrow right 0.6\n"
    "C: circle rad 0.4 fill 0.7 \"circle\"\n"
    "arrow right 0.6\n"
    "E: ellipse wid 1.2 ht 0.6 \"ellipse\"\n"
    "move to B.s down 0.6\n"
    "spline right 1 up 0.4 then right 1 down 0.8 then right 1 up 0.4\n"
    "line dashed right 1.5 from B.sw down 1.6\n"
    "line dotted thickness 2 right 1.5 from E.se down 1.6 left 1.5\n"
    ".PE\n";

// Three datasets: coloured lines of several styles and widths, markers, and
// a filled polygon.
std::string GraphData() {
  std::string d;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i <= 40; ++i) {
      const double x = i / 4.0;
      d += std::to_string(x) + " " + std::to_string(std::sin(x + k) * (1 + 0.3 * k)) + "\n";
    }
    d += "\n";
  }
  return d;
}

// Fixed margins, so that both terminals put the plot in the same place
// whatever their fonts measure.
const char* kGnuplotScript =
    "set lmargin at screen 0.12; set rmargin at screen 0.95; set tmargin at screen 0.9; set bmargin at screen 0.12\n"
    "set title 'Damped waves'\nset key top right\nset grid\nset xrange [0:10]\nset yrange [-1.2:1.2]\n"
    "set style fill solid 1.0 border\n"
    "plot exp(-x/4)*sin(2*x) with filledcurves y1=0 lc rgb '#3366cc' title 'filled', "
    "exp(-x/4)*cos(2*x) with lines lw 3 dt 2 lc rgb '#cc3311' title 'dashed', "
    "0.5*sin(x) with boxes fs pattern 2 lc rgb '#22aa44' title 'pattern', "
    "-exp(-x/4) with lines lw 2 lc rgb '#883399' title 'envelope'\n";

// A drawing and, where the producer draws it too, the producer's picture.
struct Drawing {
  std::string name;
  fs::path cgm;
  fs::path ownPng;  // empty: none
};

class ProducerPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kRsvg)) GTEST_SKIP() << "needs " << kRsvg;
    dir_ = MakePictureFolder("producer_pictures_XXXXXX");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { RemovePicturesUnlessFailed(dir_, HasFailure()); }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  static bool Has(const char* program) { return fs::exists(std::string("/usr/bin/") + program); }

  // A shell line of fixed text and our own temporary paths.
  static bool Shell(const std::string& line) { return RunProgram({"/bin/sh", "-c", line}).exitStatus == 0; }

  // Each producer's drawings as CGM, with its own PNG of the same input.
  std::vector<Drawing> ProducerDrawings() {
    std::vector<Drawing> d;
    const std::string dir = dir_.string() + "/";
    if (Has("plot") && Has("pic2plot") && Has("graph")) {
      WriteAll(Path("grid.meta"), ColourGridMetafile());
      WriteAll(Path("shapes.pic"), kPic);
      WriteAll(Path("curves.dat"), GraphData());
      const std::string graph = "graph -C -L 'Three curves' -X x -Y y -W 0.004 -m 1 -S 3 -m 2 -S 5 -q 0.3 -m 3 ";
      struct Made {
        const char* name;
        std::string command;  // followed by " -T cgm" or " -T png" and the input
        const char* input;
      } made[] = {
          {"plotutils_grid", "plot", "grid.meta"},
          {"plotutils_shapes", "pic2plot", "shapes.pic"},
          {"plotutils_graph", graph, "curves.dat"},
      };
      for (const Made& m : made) {
        const std::string base = dir + m.name, input = dir + m.input;
        if (Shell(m.command + " -T cgm " + input + " > " + base + ".cgm") &&
            Shell(m.command + " -T png --bitmap-size 800x800 " + input + " > " + base + ".png"))
          d.push_back({m.name, base + ".cgm", base + ".png"});
        else
          ADD_FAILURE() << "plotutils did not draw " << m.name;
      }
    }
    if (Has("gnuplot")) {
      WriteAll(Path("waves.gp"), kGnuplotScript);
      // The cgm terminal's page is 32767 x 23660; the PNG has its shape, and
      // a font as big on it as the cgm terminal's default.
      if (Shell("gnuplot -e \"set terminal cgm color dashed; set output '" + dir + "gnuplot_waves.cgm'\" " + dir +
                "waves.gp") &&
          Shell("gnuplot -e \"set terminal pngcairo size 1108,800 font 'Helvetica,18'; set output '" + dir + "gnuplot_waves.png'\" " +
                dir + "waves.gp"))
        d.push_back({"gnuplot_waves", dir + "gnuplot_waves.cgm", dir + "gnuplot_waves.png"});
      else
        ADD_FAILURE() << "gnuplot did not draw";
    }
    return d;
  }

  static std::vector<Drawing> CorpusDrawings() {
    std::vector<Drawing> d;
    if (!fs::is_directory(CGM_CORPUS_DIR)) return d;
    for (const auto& e : fs::directory_iterator(CGM_CORPUS_DIR)) {
      std::string ext = e.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (e.is_regular_file() && ext == ".cgm") d.push_back({e.path().stem().string(), e.path(), {}});
    }
    std::sort(d.begin(), d.end(), [](const Drawing& a, const Drawing& b) { return a.name < b.name; });
    return d;
  }

  // Each drawing imported, exported under version 1 and WebCGM 2.1 and
  // imported again: the second import must draw what the first drew.
  void ExpectRoundTrips(const std::vector<Drawing>& drawings, bool withImages = false) {
    for (const Drawing& d : drawings) {
      const fs::path first = Path(d.name + "-first.svg");
      if (!Import(d.cgm, first)) continue;
      if (withImages) {
        std::ifstream in(first);
        const std::string svg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_NE(svg.find("<image"), std::string::npos) << d.name << " drew no image";
      }
      const double aspect = testing_support::SvgAspect(first);
      ASSERT_GT(aspect, 0) << d.name;
      const int width = 1200, height = std::max(1, static_cast<int>(std::lround(width / aspect)));
      const auto before = DrawOurs(first, width, height);
      if (!before) continue;
      const int gw = 400, gh = std::max(1, static_cast<int>(std::lround(gw / aspect)));
      const Grid beforeGrid = testing_support::Reduce(*before, gw, gh);
      for (const char* setting : {"v1", "webcgm-2.1"}) {
        const std::string name = d.name + "-" + setting;
        const fs::path exported = Path(name + ".cgm"), again = Path(name + ".svg");
        const auto r = RunProgram({kCgmhost, "convert", d.cgm.string(), "-o", exported.string(), "--setting", setting});
        ASSERT_EQ(r.exitStatus, 0) << name << ": " << r.out;
        if (!Import(exported, again)) continue;
        const auto after = DrawOurs(again, width, height);
        if (!after) continue;
        const testing_support::Agreement a =
            testing_support::CompareColours(beforeGrid, testing_support::Reduce(*after, gw, gh), "the first import");
        EXPECT_GE(a.worst, 0.9) << name << ": " << a.where << ", " << a.worst;
      }
    }
  }

  // Our import as SVG; false after a failure.
  bool Import(const fs::path& cgm, const fs::path& svg, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {kCgmhost, "import", cgm.string(), "-o", svg.string()};
    args.insert(args.end(), options.begin(), options.end());
    const auto r = RunProgram(args);
    EXPECT_EQ(r.exitStatus, 0) << cgm << ": " << r.out;
    return r.exitStatus == 0;
  }

  // Our picture at the size of theirs.
  std::optional<Raster> DrawOurs(const fs::path& svg, int width, int height) {
    std::string warnings;
    auto ours = testing_support::RenderSvg(svg, width, height, &warnings);
    EXPECT_TRUE(ours) << svg << ": " << warnings;
    EXPECT_EQ(warnings, "") << svg;
    return ours;
  }

  void CompareWithProducers(const std::vector<std::string>& names);

  fs::path dir_;
};

// Every page of every file, ours and the producers', renders without a word
// from rsvg-convert (it refused fonts of tens of thousands of units once).
TEST_F(ProducerPictures, EveryPageRendersCleanly) {
  std::vector<Drawing> drawings = ProducerDrawings();
  const std::vector<Drawing> corpus = CorpusDrawings();
  drawings.insert(drawings.end(), corpus.begin(), corpus.end());
  for (const Drawing& d : drawings) {
    const fs::path svg = Path(d.name + "-page.svg");
    if (!Import(d.cgm, svg, {"--per-page"})) continue;
    int pages = 0;
    for (int n = 1; fs::exists(Path(d.name + "-page-" + std::to_string(n) + ".svg")); ++n, ++pages) {
      const fs::path page = Path(d.name + "-page-" + std::to_string(n) + ".svg");
      std::string warnings;
      EXPECT_TRUE(testing_support::RenderSvg(page, 400, 400, &warnings)) << page;
      EXPECT_EQ(warnings, "") << page;
    }
    EXPECT_GT(pages, 0) << d.name;
  }
  if (corpus.empty()) std::cout << "no corpus at " << CGM_CORPUS_DIR << ": only the producers' files were drawn\n";
}

// The colour grid's boxes, sampled at their centres, come out within a few
// levels of plotutils' own PNG: components are scaled from their 16-bit
// extent, not cut to their low byte.
TEST_F(ProducerPictures, PlotutilsColourGridKeepsItsColours) {
  if (!Has("plot")) GTEST_SKIP() << "needs plotutils";
  const std::vector<Drawing> drawings = ProducerDrawings();
  const auto grid = std::find_if(drawings.begin(), drawings.end(), [](const Drawing& d) { return d.name == "plotutils_grid"; });
  ASSERT_NE(grid, drawings.end());
  const auto theirs = testing_support::ReadPng(grid->ownPng);
  ASSERT_TRUE(theirs);
  ASSERT_TRUE(Import(grid->cgm, Path("grid.svg")));
  const auto ours = DrawOurs(Path("grid.svg"), theirs->width, theirs->height);
  ASSERT_TRUE(ours);
  for (const GridBox& b : ColourGridBoxes()) {
    // The 10 x 10 space fills the picture, y upwards.
    const int x = static_cast<int>((b.x0 + b.x1) / 20 * theirs->width);
    const int y = static_cast<int>((1 - (b.y0 + b.y1) / 20) * theirs->height);
    const int expected[] = {b.r, b.g, b.b};
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(theirs->At(x, y)[c], expected[c] >> 8, 2) << "plotutils' own picture, box at " << x << "," << y;
      EXPECT_NEAR(ours->At(x, y)[c], theirs->At(x, y)[c], 3)
          << "box at " << x << "," << y << " channel " << c << " of " << std::hex << expected[c];
    }
  }
}

// Our picture of each producer's drawing shows the ink of the producer's own.
void ProducerPictures::CompareWithProducers(const std::vector<std::string>& names) {
  for (const Drawing& d : ProducerDrawings()) {
    if (std::find(names.begin(), names.end(), d.name) == names.end()) continue;
    const auto theirs = testing_support::ReadPng(d.ownPng);
    ASSERT_TRUE(theirs) << d.ownPng;
    const fs::path svg = Path(d.name + ".svg");
    if (!Import(d.cgm, svg)) continue;
    const auto ours = DrawOurs(svg, theirs->width, theirs->height);
    if (!ours) continue;
    const int gw = 160, gh = std::max(1, gw * theirs->height / theirs->width);
    const Grid theirGrid = testing_support::Reduce(*theirs, gw, gh);
    const testing_support::Agreement a =
        testing_support::CompareInk(theirGrid, testing_support::Reduce(*ours, gw, gh), d.name);
    EXPECT_GE(a.worst, 0.9) << d.name << ": " << a.where << ", " << a.worst;
    if (d.name == "plotutils_shapes") {
      // The comparison itself must see a drawing upside down or in the wrong
      // colours.
      const Grid upsideDown = testing_support::Reduce(testing_support::UpsideDown(*ours), gw, gh);
      EXPECT_LT(testing_support::CompareInk(theirGrid, upsideDown, d.name).worst, 0.9);
    }
    if (d.name == "gnuplot_waves") {
      const Grid swapped = testing_support::Reduce(testing_support::RedAndBlueSwapped(*ours), gw, gh);
      EXPECT_LT(testing_support::CompareInk(theirGrid, swapped, d.name).worst, 0.9);
    }
  }
}

TEST_F(ProducerPictures, DrawingsMatchTheProducersOwnPictures) {
  if (!Has("pic2plot") && !Has("gnuplot")) GTEST_SKIP() << "needs plotutils or gnuplot";
  CompareWithProducers({"plotutils_shapes", "gnuplot_waves"});
}

// plotutils' colour grid and its graph's fills in 16-bit colours.
TEST_F(ProducerPictures, PlotutilsColourDrawingsMatchTheirOwnPictures) {
  if (!Has("plot")) GTEST_SKIP() << "needs plotutils";
  CompareWithProducers({"plotutils_grid", "plotutils_graph"});
}

// Import, export under version 1 and WebCGM 2.1, import again: the second
// import draws what the first drew, dashes and hatches included (colour by
// colour on a finer grid, so that a dash drawn solid shows).
TEST_F(ProducerPictures, ARoundTripThroughTheExportDrawsTheSamePicture) {
  std::vector<Drawing> drawings = ProducerDrawings();
  const std::vector<Drawing> corpus = CorpusDrawings();
  drawings.insert(drawings.end(), corpus.begin(), corpus.end());
  if (drawings.empty()) GTEST_SKIP() << "needs plotutils, gnuplot or the corpus at " << CGM_CORPUS_DIR;
  ExpectRoundTrips(drawings);
}

// Cell arrays from other producers, made here: an NCL raster contour plot
// (through ncgm2cgm) and a Dia drawing holding a PNG image.
TEST_F(ProducerPictures, ImagesOfOtherProducersSurviveTheRoundTrip) {
  std::vector<Drawing> drawings;
  const std::string dir = dir_.string() + "/";
  if (Has("ncl") && Has("ncgm2cgm")) {
    WriteAll(Path("raster.ncl"),
             "begin\n wks = gsn_open_wks(\"ncgm\",\"" + dir + "raster\")\n z = new((/20,30/),float)\n"
             " do j=0,19\n  do i=0,29\n   z(j,i) = sin(i*0.3)*cos(j*0.25)*10 + i*0.2\n  end do\n end do\n"
             " res = True\n res@cnFillOn = True\n res@cnFillMode = \"RasterFill\"\n res@cnLinesOn = False\n"
             " plot = gsn_csm_contour(wks,z,res)\nend\n");
    if (Shell("cd " + dir + " && ncl -Q raster.ncl >/dev/null 2>&1 && ncgm2cgm < raster.ncgm > ncl_raster.cgm"))
      drawings.push_back({"ncl_raster", dir + "ncl_raster.cgm", {}});
    else
      ADD_FAILURE() << "NCL made no raster plot";
  }
  if (Has("dia") && Has("xvfb-run") && Has("pnmtopng") && Has("ppmmake")) {
    // Three bands, so that a picture turned or mirrored shows.
    if (Shell("cd " + dir + " && ppmmake rgb:c0/20/20 40 12 > a.ppm && ppmmake rgb:20/a0/30 40 12 > b.ppm && "
                            "ppmmake rgb:20/30/c0 16 24 > c.ppm && pnmcat -tb a.ppm b.ppm > ab.ppm && "
                            "pnmcat -lr -jtop ab.ppm c.ppm | pnmtopng > pic.png 2>/dev/null")) {
      WriteAll(Path("img.dia"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dia:diagram xmlns:dia=\"http://www.lysator.liu.se/~alla/dia/\">"
               "<dia:layer name=\"Background\" visible=\"true\" active=\"true\">"
               "<dia:object type=\"Standard - Box\" version=\"0\" id=\"O1\">"
               "<dia:attribute name=\"elem_corner\"><dia:point val=\"0,0\"/></dia:attribute>"
               "<dia:attribute name=\"elem_width\"><dia:real val=\"12\"/></dia:attribute>"
               "<dia:attribute name=\"elem_height\"><dia:real val=\"8\"/></dia:attribute></dia:object>"
               "<dia:object type=\"Standard - Image\" version=\"0\" id=\"O0\">"
               "<dia:attribute name=\"elem_corner\"><dia:point val=\"1,1\"/></dia:attribute>"
               "<dia:attribute name=\"elem_width\"><dia:real val=\"7\"/></dia:attribute>"
               "<dia:attribute name=\"elem_height\"><dia:real val=\"3\"/></dia:attribute>"
               "<dia:attribute name=\"draw_border\"><dia:boolean val=\"false\"/></dia:attribute>"
               "<dia:attribute name=\"file\"><dia:string>#" + dir + "pic.png#</dia:string></dia:attribute>"
               "</dia:object></dia:layer></dia:diagram>\n");
      // Dia needs a display to export, and may crash on its way out after
      // writing the file: the file is judged.
      Shell("cd " + dir + " && xvfb-run -a dia -n -e " + dir + "dia_image.cgm -t cgm img.dia >/dev/null 2>&1");
      if (fs::exists(Path("dia_image.cgm")) && fs::file_size(Path("dia_image.cgm")) > 0)
        drawings.push_back({"dia_image", dir + "dia_image.cgm", {}});
    }
  }
  if (drawings.empty()) GTEST_SKIP() << "needs ncl-ncarg or dia";
  ExpectRoundTrips(drawings, true);
}

// The round trip's comparison still sees what a lossy export would do to
// a small pic2plot drawing: its long dashes drawn solid, its grey fills lost
// or in another grey.
TEST_F(ProducerPictures, TheRoundTripComparisonSeesLostDashesAndFills) {
  if (!Has("pic2plot")) GTEST_SKIP() << "needs plotutils";
  WriteAll(Path("losses.pic"),
           ".PS\nbox wid 1 ht 0.6 fill 0.3\nmove right 0.3\ncircle rad 0.3 fill 0.7\n"
           "line dashed 0.25 from (0,-0.8) right 3\n.PE\n");
  ASSERT_TRUE(Shell("pic2plot -T cgm " + Path("losses.pic").string() + " > " + Path("losses.cgm").string()));
  const fs::path first = Path("losses-first.svg");
  ASSERT_TRUE(Import(Path("losses.cgm"), first));
  std::ifstream in(first, std::ios::binary);
  const std::string svg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const double aspect = testing_support::SvgAspect(first);
  ASSERT_GT(aspect, 0);
  const int width = 1200, height = static_cast<int>(std::lround(width / aspect));
  const int gw = 400, gh = static_cast<int>(std::lround(gw / aspect));
  auto grid = [&](const std::string& name, const std::string& text) {
    WriteAll(Path(name + ".svg"), text);
    const auto r = DrawOurs(Path(name + ".svg"), width, height);
    return r ? testing_support::Reduce(*r, gw, gh) : Grid{};
  };
  const Grid before = grid("losses-again", svg);
  ASSERT_GE(testing_support::CompareColours(before, before, "the first import").worst, 0.99);
  // Each mutation replaces every occurrence of a text that the import writes.
  struct Mutation {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
  } mutations[] = {
      {"solid", {{"stroke-dasharray=", "data-dashes="}}},
      {"unfilled", {{"fill=\"#b3b3b3\"", "fill=\"none\""}, {"fill=\"#4c4c4c\"", "fill=\"none\""}}},
      {"regreyed", {{"fill=\"#b3b3b3\"", "fill=\"#737373\""}, {"fill=\"#4c4c4c\"", "fill=\"#8c8c8c\""}}},
  };
  for (const Mutation& m : mutations) {
    std::string text = svg;
    for (const auto& [from, to] : m.edits) {
      size_t count = 0;
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()), ++count)
        text.replace(at, from.size(), to);
      ASSERT_GT(count, 0u) << m.name << ": no " << from;
    }
    const testing_support::Agreement a = testing_support::CompareColours(before, grid(std::string("losses-") + m.name, text), "the first import");
    EXPECT_LT(a.worst, 0.9) << m.name << ": " << a.where;
  }
}

// plotutils draws its markers in the thinnest line: its own picture shows
// them one pixel black, and so must ours (drawn true, a quarter of a pixel
// wide, they came out faint grey).
TEST_F(ProducerPictures, HairlineMarkersAreAsDarkAsTheProducersOwn) {
  if (!Has("graph")) GTEST_SKIP() << "needs plotutils";
  WriteAll(Path("points.dat"), "0.5 1\n1 3\n2 2\n3 4\n3.5 0.5\n");
  const std::string graph = "graph -g 0 -S 3 0.08 -m 0 -x 0 4 -y 0 5 ", input = Path("points.dat").string();
  ASSERT_TRUE(Shell(graph + "-T cgm " + input + " > " + Path("points.cgm").string()));
  ASSERT_TRUE(Shell(graph + "-T png --bitmap-size 800x800 " + input + " > " + Path("points.png").string()));
  const auto theirs = testing_support::ReadPng(Path("points.png"));
  ASSERT_TRUE(theirs);
  ASSERT_TRUE(Import(Path("points.cgm"), Path("points.svg")));
  const auto ours = DrawOurs(Path("points.svg"), theirs->width, theirs->height);
  ASSERT_TRUE(ours);
  // Cells of four pixels keep their darkest value; each black cell of theirs
  // needs a dark one of ours next to it.
  const Grid t = testing_support::Reduce(*theirs, 200, 200), o = testing_support::Reduce(*ours, 200, 200);
  long black = 0, matched = 0;
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      if (t.Channel(x, y, 0) >= 64) continue;
      ++black;
      bool dark = false;
      for (int dy = -1; dy <= 1 && !dark; ++dy)
        for (int dx = -1; dx <= 1 && !dark; ++dx) {
          const int ox = x + dx, oy = y + dy;
          dark = ox >= 0 && oy >= 0 && ox < o.width && oy < o.height && o.Channel(ox, oy, 0) < 128;
        }
      matched += dark;
    }
  ASSERT_GT(black, 50);
  EXPECT_GE(static_cast<double>(matched) / static_cast<double>(black), 0.95) << matched << " of " << black;
}

}  // namespace
