// Colours and line widths of metafiles from other producers, made on the
// spot, against what the producers themselves draw: GNU plotutils' 16-bit
// colours and NCAR's scaled line widths and marker sizes beside NCAR's own
// renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filter/filter_entry.h"
#include "host/document/host_document.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fengfx/udi_port.h"
#include "platform/file.h"
#include "platform/wide_text.h"
#include "tests/host/document_import.h"
#include "tests/integration/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

class ProducerAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("producer_attributes_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static int Import(const std::string& path, host::HostDocument* doc) {
    return testing_support::ImportIntoDocument(path, doc);
  }

  fs::path dir_;
};

bool Near(const host::CLR_COLORSPEC& c, int r, int g, int b) {
  return c.kind == host::kClrRgb && std::abs(c.c[0] - r) <= 1 && std::abs(c.c[1] - g) <= 1 && std::abs(c.c[2] - b) <= 1;
}

TEST_F(ProducerAttributes, PlotutilsSixteenBitColoursKeepTheirValues) {
  if (!fs::exists("/usr/bin/graph")) GTEST_SKIP() << "no plotutils";
  std::ofstream(Path("data.txt")) << "0 0\n1 1\n2 0\n";
  // orange is (255, 165, 0) and #336699 (51, 102, 153), written 0..65535;
  // the fill, orange half washed out, is (65535, 53970, 32768): 128 blue,
  // where the low byte of the component would give none.
  const auto made = RunProgram({"/usr/bin/graph", "-T", "cgm", "-C", "--pen-colors", "1=orange", "-q", "0.5",
                                "--frame-color", "blue", "--bg-color", "#336699", Path("data.txt")});
  ASSERT_EQ(made.exitStatus, 0);
  std::ofstream(Path("colours.cgm"), std::ios::binary) << made.out;
  host::HostDocument doc;
  ASSERT_EQ(Import(Path("colours.cgm"), &doc), 1);
  ASSERT_EQ(doc.pages.size(), 1u);
  ASSERT_TRUE(doc.pages[0].background.has_value());
  EXPECT_TRUE(Near(*doc.pages[0].background, 51, 102, 153));
  bool paleFill = false, orangeLine = false, blueFrame = false;
  doc.ForEach([&](const host::DocNode& n, int) {
    if (!n.style) return;
    if (n.style->fill && n.style->fill->type == kFillUniform && Near(n.style->fill->colour, 255, 210, 128))
      paleFill = true;
    if (n.style->outline && n.style->outline->type != kOutlineNone) {
      orangeLine = orangeLine || Near(n.style->outline->colour, 255, 165, 0);
      blueFrame = blueFrame || Near(n.style->outline->colour, 0, 0, 255);
    }
  });
  EXPECT_TRUE(paleFill);
  EXPECT_TRUE(orangeLine);
  EXPECT_TRUE(blueFrame);
}

// A line's width over its length, for each horizontal line in drawing order.
struct LineWeight {
  double width = 0, length = 0;
  double Ratio() const { return length > 0 ? width / length : 0; }
};

// ctrans' PostScript: "N w" sets the width, "x y m" and "x y l" draw.
std::vector<LineWeight> PostScriptLines(const std::string& ps) {
  std::vector<LineWeight> out;
  std::istringstream in(ps);
  std::string line;
  double width = 0, startX = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.size() == 2 && w[1] == "w") width = std::stod(w[0]);
    if (w.size() == 3 && w[2] == "m") startX = std::stod(w[0]);
    if (w.size() == 3 && w[2] == "l") out.push_back({width, std::fabs(std::stod(w[0]) - startX)});
  }
  return out;
}

std::vector<LineWeight> DocumentLines(const host::HostDocument& doc) {
  std::vector<LineWeight> out;
  doc.ForEach([&](const host::DocNode& n, int) {
    if (n.kind != host::NodeKind::Path || !n.style || !n.style->outline) return;
    const auto& points = n.As<host::PathShape>().points;
    if (points.size() != 2) return;
    out.push_back({double(n.style->outline->width), std::fabs(double(points[1].x) - points[0].x)});
  });
  return out;
}

TEST_F(ProducerAttributes, NcarScaledLineWidthsFollowThePictureAsNcarDrawsThem) {
  for (const char* p : {"/usr/bin/ncl", "/usr/bin/ncgm2cgm", "/usr/bin/ctrans"})
    if (!fs::exists(p)) GTEST_SKIP() << "no " << p;
  // Two lines across 0.8 of the picture, three and one nominal widths thick.
  std::ofstream(Path("lines.ncl")) << "begin\n  wks = gsn_open_wks(\"ncgm\", \"" << Path("lines")
                                   << "\")\n  res = True\n  res@gsLineThicknessF = 3.0\n"
                                      "  gsn_polyline_ndc(wks, (/0.1,0.9/), (/0.5,0.5/), res)\n"
                                      "  res@gsLineThicknessF = 1.0\n"
                                      "  gsn_polyline_ndc(wks, (/0.1,0.9/), (/0.3,0.3/), res)\n"
                                      "  frame(wks)\nend\n";
  ASSERT_EQ(RunProgram({"/usr/bin/ncl", "-Q", Path("lines.ncl")}).exitStatus, 0);
  ASSERT_TRUE(fs::exists(Path("lines.ncgm")));
  // ncgm2cgm reads only its standard input.
  ASSERT_EQ(RunProgram({"/bin/sh", "-c", "/usr/bin/ncgm2cgm < '" + Path("lines.ncgm") + "' > '" + Path("lines.cgm") + "'"})
                .exitStatus,
            0);
  const auto ps = RunProgram({"/usr/bin/ctrans", "-d", "ps.color", Path("lines.ncgm")});
  ASSERT_EQ(ps.exitStatus, 0);

  const std::vector<LineWeight> theirs = PostScriptLines(ps.out);
  host::HostDocument doc;
  ASSERT_EQ(Import(Path("lines.cgm"), &doc), 1);
  const std::vector<LineWeight> ours = DocumentLines(doc);
  ASSERT_EQ(theirs.size(), 2u);
  ASSERT_EQ(ours.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // NCAR's nominal width is about half of a thousandth of the picture:
    // the same weight within a factor of three, where a millimetre per
    // unit would be ten times too heavy.
    const double factor = ours[i].Ratio() / theirs[i].Ratio();
    EXPECT_GT(factor, 1.0 / 3) << i;
    EXPECT_LT(factor, 3.0) << i;
  }
  EXPECT_NEAR(ours[0].width / ours[1].width, theirs[0].width / theirs[1].width, 0.05);
}

// A marker's middle and its larger extent, from the ends of its strokes.
struct MarkerExtent {
  double x = 0, y = 0, extent = 0;
};

// The points of a drawing of well-separated markers, gathered into markers:
// a point joins the first marker whose first point lies within `reach`.
std::vector<MarkerExtent> GatherMarkers(const std::vector<std::pair<double, double>>& points, double reach) {
  struct Box {
    double x0, y0, x1, y1, seedX, seedY;
  };
  std::vector<Box> boxes;
  for (const auto& [x, y] : points) {
    auto it = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) {
      return std::fabs(b.seedX - x) < reach && std::fabs(b.seedY - y) < reach;
    });
    if (it == boxes.end()) {
      boxes.push_back({x, y, x, y, x, y});
      continue;
    }
    it->x0 = std::min(it->x0, x), it->x1 = std::max(it->x1, x);
    it->y0 = std::min(it->y0, y), it->y1 = std::max(it->y1, y);
  }
  std::vector<MarkerExtent> out;
  for (const Box& b : boxes) out.push_back({(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, std::max(b.x1 - b.x0, b.y1 - b.y0)});
  return out;
}

// The span of all points, from the lowest to the highest x.
double SpanOf(const std::vector<std::pair<double, double>>& points) {
  const auto [lo, hi] = std::minmax_element(points.begin(), points.end());
  return hi->first - lo->first;
}

// Each marker's extent over the distance between the outer markers' middles
// of its row, rows from the bottom, markers left to right.
std::vector<double> RelativeExtents(std::vector<MarkerExtent> markers) {
  std::sort(markers.begin(), markers.end(), [](const MarkerExtent& a, const MarkerExtent& b) { return a.y < b.y; });
  std::vector<double> out;
  for (size_t row = 0; row + 3 <= markers.size(); row += 3) {
    std::sort(markers.begin() + row, markers.begin() + row + 3,
              [](const MarkerExtent& a, const MarkerExtent& b) { return a.x < b.x; });
    const double across = markers[row + 2].x - markers[row].x;
    for (size_t i = row; i < row + 3; ++i) out.push_back(across > 0 ? markers[i].extent / across : 0);
  }
  return out;
}

// The ends of every stroke of ctrans' PostScript ("x y m", "x y l").
std::vector<std::pair<double, double>> PostScriptPoints(const std::string& ps) {
  std::vector<std::pair<double, double>> out;
  std::istringstream in(ps);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.size() == 3 && (w[2] == "m" || w[2] == "l")) out.push_back({std::stod(w[0]), std::stod(w[1])});
  }
  return out;
}

// The points of our drawn paths and the extreme points of our ellipses.
std::vector<std::pair<double, double>> DocumentPoints(const host::HostDocument& doc) {
  std::vector<std::pair<double, double>> out;
  doc.ForEach([&](const host::DocNode& n, int) {
    if (n.kind == host::NodeKind::Path) {
      for (const tagPOINT& p : n.As<host::PathShape>().points) out.push_back({double(p.x), double(p.y)});
    } else if (n.kind == host::NodeKind::Ellipse) {
      const auto& e = n.As<host::EllipseShape>();
      out.push_back({e.cx - e.width / 2.0, e.cy - e.height / 2.0});
      out.push_back({e.cx + e.width / 2.0, e.cy + e.height / 2.0});
    }
  });
  return out;
}

// NCAR's GKS writes a marker size as a scale of the nominal size, and no
// MARKER SIZE at all for a scale of 1: plus signs at 1 and 3, circles at 2
// and crosses at 4, three of each in a row, must come out as large against
// the picture as ctrans draws them.
TEST_F(ProducerAttributes, NcarScaledMarkerSizesMatchNcarsOwnDrawing) {
  const std::string lib = "/usr/lib/x86_64-linux-gnu/";
  for (const char* p : {"/usr/bin/gfortran", "/usr/bin/ncgm2cgm", "/usr/bin/ctrans"})
    if (!fs::exists(p)) GTEST_SKIP() << "no " << p;
  for (const std::string& p : {lib + "libNGgks.so.1", lib + "libNGc.so.1"})
    if (!fs::exists(p)) GTEST_SKIP() << "no " << p;
  std::ofstream(Path("markers.f")) << "      PROGRAM MK\n"
                                      "      INTEGER KINDS(4), J, I\n"
                                      "      REAL SCALES(4), X(3), Y(3)\n"
                                      "      DATA KINDS /2, 2, 4, 5/\n"
                                      "      DATA SCALES /1.0, 3.0, 2.0, 4.0/\n"
                                      "      CALL GOPKS (6, 0)\n"
                                      "      CALL GOPWK (1, 2, 1)\n"
                                      "      CALL GACWK (1)\n"
                                      "      DO 20 J = 1, 4\n"
                                      "        DO 10 I = 1, 3\n"
                                      "          X(I) = 0.3 * I - 0.1\n"
                                      "          Y(I) = 0.2 * J\n"
                                      "   10   CONTINUE\n"
                                      "        CALL GSMK (KINDS(J))\n"
                                      "        CALL GSMKSC (SCALES(J))\n"
                                      "        CALL GPM (3, X, Y)\n"
                                      "   20 CONTINUE\n"
                                      "      CALL GDAWK (1)\n"
                                      "      CALL GCLWK (1)\n"
                                      "      CALL GCLKS\n"
                                      "      END\n";
  ASSERT_EQ(RunProgram({"/usr/bin/gfortran", "-o", Path("markers"), Path("markers.f"), lib + "libNGgks.so.1",
                        lib + "libNGc.so.1"})
                .exitStatus,
            0);
  ASSERT_EQ(RunProgram({Path("markers")}, {"NCARG_GKS_OUTPUT=" + Path("markers.ncgm")}).exitStatus, 0);
  ASSERT_EQ(RunProgram({"/bin/sh", "-c",
                        "/usr/bin/ncgm2cgm < '" + Path("markers.ncgm") + "' > '" + Path("markers.cgm") + "'"})
                .exitStatus,
            0);
  const auto ps = RunProgram({"/usr/bin/ctrans", "-d", "ps.color", Path("markers.ncgm")});
  ASSERT_EQ(ps.exitStatus, 0);

  const auto theirPoints = PostScriptPoints(ps.out);
  ASSERT_FALSE(theirPoints.empty());
  const std::vector<double> theirs = RelativeExtents(GatherMarkers(theirPoints, SpanOf(theirPoints) / 10));
  host::HostDocument doc;
  ASSERT_EQ(Import(Path("markers.cgm"), &doc), 1);
  const auto ourPoints = DocumentPoints(doc);
  ASSERT_FALSE(ourPoints.empty());
  const std::vector<double> ours = RelativeExtents(GatherMarkers(ourPoints, SpanOf(ourPoints) / 10));
  ASSERT_EQ(theirs.size(), 12u);
  ASSERT_EQ(ours.size(), 12u);
  for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(ours[i] / theirs[i], 1.0, 0.1) << "marker " << i;
}

}  // namespace
