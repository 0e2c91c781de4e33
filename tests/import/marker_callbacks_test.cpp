/*
 * Checks how CGM marker elements reach the host port: which call a marker type turns into, with
 * what points, nodes, size and attributes, and when nothing is drawn. Most tests write a small
 * clear-text metafile, read it whole through MarkerRun and then look at the calls the recording
 * port kept. DirectCall goes around the reader and hands one point to OnMarker, so a test can set
 * document state by hand. The last test reads a metafile written by the plotting program graph and
 * compares marker centres with the vertices of the plotted line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "codec/vocabulary.h"
#include "import/display_attributes.h"
#include "import/import_context.h"
#include "import/import_callbacks.h"
#include "model/document.h"
#include "tests/import/import_test_support.h"

namespace {

using importtest::ClearText;
using importtest::ImportRun;
using importtest::PortCall;
using Nodes = std::vector<uint8_t>;
using Points = std::vector<HostPoint>;

// One unit of VDC is one host unit, VDC (500, 500) lands on host (0, 0), and
// marker sizes are in VDC.
struct MarkerRun : ImportRun {
  // The page rectangle and the port's answers have to be set before Run, because the whole read,
  // drawing included, happens inside it. A page 1000 wide against an extent of 1000 units gives
  // the scale of 1.
  explicit MarkerRun(const std::string& body, int32_t answer = 0, int32_t failAfter = -1) {
    record.SetPageRect(HostRect{0, 0, 1000, 0});
    port.drawAnswer = answer;
    port.failAfterDraws = failAfter;
    Run(ClearText(body, "VDCEXT 0 0 1000 1000;\nMARKERSIZEMODE ABS;\n"));
  }
  std::vector<const PortCall*> Curves() const { return port.Of(PortCall::kPolyCurve); }
  std::vector<const PortCall*> Ellipses() const { return port.Of(PortCall::kEllipse); }
};

TEST(Markers, DotsAndCirclesAreHostEllipses) {
  MarkerRun run("MARKERTYPE 1;\nMARKERSIZE 1000;\nMARKER 500 500;\n"
                "MARKERTYPE 4;\nMARKERSIZE 1500;\nMARKER 1500 2500;\n");
  ASSERT_EQ(run.result, 1);
  const auto e = run.Ellipses();
  ASSERT_EQ(e.size(), 2u);
  // A dot is a tenth of the marker size.
  EXPECT_EQ(e[0]->cx, 0);
  EXPECT_EQ(e[0]->cy, 0);
  EXPECT_EQ(e[0]->width, 100);
  EXPECT_EQ(e[0]->height, 100);
  EXPECT_EQ(e[1]->cx, 1000);
  EXPECT_EQ(e[1]->cy, 2000);
  EXPECT_EQ(e[1]->width, 1500);
  EXPECT_EQ(e[1]->height, 1500);
  // Host y grows upwards, so top is the larger value: centre 2000 plus half of 1500 gives 2750,
  // minus half gives 1250.
  EXPECT_EQ(e[1]->bounds.left, 250);
  EXPECT_EQ(e[1]->bounds.top, 2750);
  EXPECT_EQ(e[1]->bounds.right, 1750);
  EXPECT_EQ(e[1]->bounds.bottom, 1250);
  // Marker colour and a thin solid outline, no fill.
  ASSERT_TRUE(e[1]->attr.outline.has_value());
  EXPECT_EQ(e[1]->attr.outline->width, cgmimport::kMinimumHostWidth);
  EXPECT_FALSE(e[1]->attr.fill.has_value());
}

TEST(Markers, StrokedShapesAreLoneStartsThenStrokes) {
  struct Case {
    int type;
    Points points;
    Nodes nodes;
  };
  // Node 0 is a start at the marker's centre with no line leaving it. The strokes follow in pairs,
  // a start (0x00) and the end of its line (0x40), so a plus has 1 + 2 * 2 = 5 points and an
  // asterisk 1 + 3 * 2 = 7.
  const Case cases[] = {
      {2, {{0, 0}, {-500, 0}, {500, 0}, {0, -500}, {0, 500}}, {0x00, 0x00, 0x40, 0x00, 0x40}},
      {3,
       {{0, 0}, {-500, -250}, {500, 250}, {-500, 250}, {500, -250}, {0, -500}, {0, 500}},
       {0x00, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40}},
      {5, {{0, 0}, {-500, -500}, {500, 500}, {-500, 500}, {500, -500}}, {0x00, 0x00, 0x40, 0x00, 0x40}},
  };
  for (const Case& c : cases) {
    MarkerRun run("MARKERTYPE " + std::to_string(c.type) + ";\nMARKERSIZE 1000;\nMARKER 500 500;\n");
    ASSERT_EQ(run.result, 1) << c.type;
    const auto curves = run.Curves();
    ASSERT_EQ(curves.size(), 1u) << c.type;
    EXPECT_EQ(curves[0]->points, c.points) << c.type;
    EXPECT_EQ(curves[0]->nodes, c.nodes) << c.type;
    EXPECT_FALSE(curves[0]->attr.fill.has_value()) << c.type;
  }
}

TEST(Markers, AnAsterisksSlantedStrokesRiseAtHalfTheirRun) {
  MarkerRun run("MARKERTYPE 3;\nMARKERSIZE 1000;\nMARKER 500 500;\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 1u);
  const Points& p = curves[0]->points;
  // Point 0 is the lone centre, so the first slanted stroke runs from point 1 to point 2: run
  // 1000, rise 500, and atan(0.5) is 26.565 degrees, not the 30 of an evenly spread star.
  const double rise = std::atan2(p[2].y - p[1].y, p[2].x - p[1].x) * 180.0 / 3.14159265358979;
  EXPECT_NEAR(rise, 26.565, 0.01);
  const double fall = std::atan2(p[4].y - p[3].y, p[4].x - p[3].x) * 180.0 / 3.14159265358979;
  EXPECT_NEAR(fall, -26.565, 0.01);
}

TEST(Markers, IncrementalPointsAreDisplacementsFromThePreviousOne) {
  MarkerRun run("MARKERTYPE 4;\nMARKERSIZE 2;\nINCRMARKER 10 10 5 0 0 5;\n");
  ASSERT_EQ(run.result, 1);
  const auto e = run.Ellipses();
  ASSERT_EQ(e.size(), 3u);
  // The pairs add up to (10, 10), (15, 10) and (15, 15) in VDC; subtracting 500 gives these
  // centres.
  const HostPoint expected[3] = {{-490, -490}, {-485, -490}, {-485, -485}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ((HostPoint{e[i]->cx, e[i]->cy}), expected[i]) << i;
}

TEST(Markers, ARefusedMarkerStopsTheElementAndTheRead) {
  // The port accepts one draw and answers 100 to the next, which it still records. Two ellipses
  // out of a possible four show that neither the third point nor the second MARKER was tried.
  MarkerRun run("MARKERTYPE 4;\nMARKER 500 500 510 510 520 520;\nMARKER 500 500;\n", 100, 1);
  EXPECT_NE(run.result, 1);
  EXPECT_EQ(run.Ellipses().size(), 2u);
}

// A callback context over a document of its own.
struct DirectCall {
  // ctx and services hold the addresses of sibling members, so the object has to stay where it was
  // built; a copy would still point into the old one.
  explicit DirectCall(int mode) : doc(mode) {
    doc.currentState.Reset();
    doc.currentPicture.Reset();
    doc.metafile.Reset();
    ctx.document = &doc;
    ctx.record = &record;
    ctx.pass = &pass;
    ctx.host = &services;
    services.port = &port;
  }
  // Writes the type straight into the state, past the attribute callback. The list points at the
  // parameter itself and is good only until the call returns.
  int Mark(int32_t type, CgmPoint at) {
    doc.currentState.markerType = type;
    CgmPointList list{1, 0, &at};
    const CgmCallbackInfo info{kCgmMarker, cgmimport::AsUserData(&ctx)};
    return cgmimport::OnMarker(&info, &list);
  }

  WCGMDocument doc;
  FLTCLIPDATA record;
  importtest::RecordingPort port;
  cgmimport::HostServices services;
  cgmimport::ImportPassContext pass;
  cgmimport::ImportCallbackContext ctx;
};

TEST(Markers, OtherTypesDrawNothing) {
  // The attribute callback keeps types 1 to 5 only; a state set otherwise
  // still draws nothing.
  DirectCall f(0);
  // The types share one context, so the zero count below covers all four calls. The answer is 0,
  // as for a drawn marker, so an unknown type does not fail the element.
  for (int32_t type : {0, 6, 7, -1}) EXPECT_EQ(f.Mark(type, {VdcReal(0), VdcReal(0)}), 0) << type;
  EXPECT_EQ(f.port.Drawings(), 0u);
  MarkerRun run("MARKERTYPE 6;\nMARKER 500 500;\n");  // the default asterisk stays
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.Curves().size(), 1u);
}

TEST(Markers, InsideAFigureAMarkerIsDrawnAtOnceAndAddsNoPiece) {
  DirectCall f(0);
  f.doc.collectingPieces = 1;
  f.doc.figureOpen = 1;
  EXPECT_EQ(f.Mark(4, {VdcReal(0), VdcReal(0)}), 0);
  EXPECT_EQ(f.Mark(2, {VdcReal(0), VdcReal(0)}), 0);
  EXPECT_EQ(f.port.Count(PortCall::kEllipse), 1u);
  EXPECT_EQ(f.port.Count(PortCall::kPolyCurve), 1u);
  EXPECT_TRUE(f.doc.pathPieces.empty());
}

TEST(Markers, ASymbolLibraryRecordsThemAsPaths) {
  // Mode 1 is what differs from the drawing tests: the same calls now fill pass.primitives and
  // leave the port untouched.
  DirectCall f(1);
  EXPECT_EQ(f.Mark(4, {VdcReal(0), VdcReal(0)}), 0);
  EXPECT_EQ(f.Mark(3, {VdcReal(0), VdcReal(0)}), 0);
  EXPECT_EQ(f.port.Drawings(), 0u);
  ASSERT_EQ(f.pass.primitives.size(), 2u);
  // Four cubic pieces share their joints, hence 1 + 4 * 3 = 13 points.
  EXPECT_EQ(f.pass.primitives[0].path.points.size(), 13u);  // the circle as Bézier pieces
  EXPECT_EQ(f.pass.primitives[1].path.points.size(), 7u);
  EXPECT_EQ(f.pass.primitives[1].elementCode, uint32_t{kCgmMarker});
}

// A metafile made by a program of the machine, or empty when it is missing.
std::string Made(const std::string& command, const std::string& name) {
  const std::string path = ::testing::TempDir() + name;
  // The shell reports the status of the last command of a pipeline, so a missing graph shows here
  // even though the echo before it succeeds.
  if (std::system((command + " > " + path + " 2>/dev/null").c_str()) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::remove(path.c_str());
  return bytes.str();
}

TEST(MarkersFromGraph, OneMarkerOnEveryVertexOfThePlot) {
  struct Case {
    const char* symbol;
    bool ellipses;
  };
  for (const Case& c : {Case{"4", true}, Case{"3", false}}) {
    const std::string cgm =
        Made(std::string("echo '0 0 1 1 2 0' | graph -T cgm -m 3 -S ") + c.symbol, "graph.cgm");
    if (cgm.empty()) GTEST_SKIP() << "graph is not installed";
    ImportRun run;
    ASSERT_EQ(run.Run(cgm), 1);
    // The plotted line is the one polyline of three points.
    const PortCall* line = nullptr;
    for (const PortCall* p : run.port.Of(PortCall::kPolyCurve))
      if (p->points.size() == 3) line = p;
    ASSERT_NE(line, nullptr);
    std::vector<HostPoint> centres;
    if (c.ellipses) {
      for (const PortCall* e : run.port.Of(PortCall::kEllipse)) centres.push_back({e->cx, e->cy});
    } else {
      // Asterisks and the plotted line arrive through the same call and are told apart by their
      // point count, 7 against 3. Point 0 of an asterisk is its centre.
      for (const PortCall* p : run.port.Of(PortCall::kPolyCurve))
        if (p->points.size() == 7) centres.push_back(p->points[0]);
    }
    ASSERT_EQ(centres.size(), 3u) << c.symbol;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(centres[i].x, line->points[i].x, 1) << c.symbol << " " << i;
      EXPECT_NEAR(centres[i].y, line->points[i].y, 1) << c.symbol << " " << i;
    }
  }
}

}  // namespace
