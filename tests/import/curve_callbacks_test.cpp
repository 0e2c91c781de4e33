// The curve callbacks through a whole import of small clear-text metafiles,
// called directly for the hand-off to figures and symbol recordings, and on
// metafiles of other producers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "codec/vocabulary.h"
#include "import/import_callbacks.h"
#include "import/import_context.h"
#include "model/document.h"
#include "tests/import/import_test_support.h"
#include "tests/integration/run_program.h"

namespace {

using importtest::ClearText;
using importtest::ImportRun;
using importtest::PortCall;
using Nodes = std::vector<uint8_t>;
using Points = std::vector<HostPoint>;

// Node bytes expected for a single four-point cubic, whichever of the Bezier, parabolic,
// hyperbolic and spline callbacks produced it. Comparing with the whole list also fixes the number
// of points.
const Nodes kOneCubic = {0x05, 0xC1, 0xC1, 0x85};

// One unit of VDC is one host unit, VDC (0, 0) lands on host (-500, -500).
struct BodyRun : ImportRun {
  // A page 1000 wide against an extent of 1000 gives the scale of 1. The import runs inside the
  // constructor, so the page must be set first. The second argument carries elements for the
  // metafile's own description, such as VDCTYPE REAL, which must come before any picture.
  explicit BodyRun(const std::string& body, const std::string& metafile = "") {
    record.SetPageRect(HostRect{0, 0, 1000, 0});
    ImportRun::Run(ClearText(body, "VDCEXT 0 0 1000 1000;\n", metafile));
  }
  std::vector<const PortCall*> Curves() const { return port.Of(PortCall::kPolyCurve); }
};

// Converts expected points from VDC to host units, so the tables can repeat the numbers of the
// element: (3, 0) becomes (-497, -500).
Points Shift(Points p) {
  for (auto& q : p) {
    q.x -= 500;
    q.y -= 500;
  }
  return p;
}

// With indicator 1, eight points make two separate objects of four. Seven points do not divide
// into fours and come out as one continuous path despite the indicator. With indicator 2 there is
// one object, and surplus points stay in it: six points keep the two left over after the first
// cubic. Fewer than four points draw nothing, and the import still succeeds.
TEST(PolyBeziers, ObjectsAndNodesByContinuityAndCount) {
  struct Drawn {
    Points points;
    Nodes nodes;
  };
  const struct {
    std::string element;
    std::vector<Drawn> drawn;
  } cases[] = {
      {"POLYBEZIER 1 (0,0) (1,1) (2,1) (3,0) (10,0) (11,1) (12,1) (13,0);",
       {{{{0, 0}, {1, 1}, {2, 1}, {3, 0}}, kOneCubic}, {{{10, 0}, {11, 1}, {12, 1}, {13, 0}}, kOneCubic}}},
      {"POLYBEZIER 1 (0,0) (1,1) (2,1) (3,0) (4,1) (5,1) (6,0);",
       {{{{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {6, 0}}, {0x05, 0xC1, 0xC1, 0x85, 0xC1, 0xC1, 0x85}}}},
      {"POLYBEZIER 2 (0,0) (1,1) (2,1) (3,0) (4,1) (5,1);",
       {{{{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}}, {0x05, 0xC1, 0xC1, 0x85, 0xC1, 0xC1}}}},
      {"POLYBEZIER 2 (0,0) (1,1) (2,1) (3,0) (4,1) (5,1) (6,0) (7,7);",
       {{{{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {6, 0}, {7, 7}}, {0x05, 0xC1, 0xC1, 0x85, 0xC1, 0xC1, 0x85, 0xC1}}}},
      {"POLYBEZIER 2 (0,0) (1,1) (2,1);", {}},
      {"POLYBEZIER 1;", {}},
  };
  for (const auto& c : cases) {
    BodyRun run(c.element + "\n");
    ASSERT_EQ(run.result, 1) << c.element;
    const auto curves = run.Curves();
    // The counts have to agree before the loop, because it indexes the expected list by the drawn
    // curves.
    ASSERT_EQ(curves.size(), c.drawn.size()) << c.element;
    for (size_t i = 0; i < curves.size(); ++i) {
      EXPECT_EQ(curves[i]->points, Shift(c.drawn[i].points)) << c.element;
      EXPECT_EQ(curves[i]->nodes, c.drawn[i].nodes) << c.element;
    }
  }
}

TEST(PolyBeziers, DrawnWithTheLineAttributesAndTheirBounds) {
  BodyRun run("INTSTYLE SOLID;\nLINEWIDTH 4;\nPOLYBEZIER 2 (10,20) (30,80) (60,-10) (90,40);\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 1u);
  ASSERT_TRUE(curves[0]->attr.outline.has_value());
  EXPECT_FALSE(curves[0]->attr.fill.has_value());
  // The box spans all control points and not just the curve: the top comes from the control at y =
  // 80 (80 - 500 = -420) and the bottom from the one at -10 (-510).
  EXPECT_EQ(curves[0]->bounds.left, -490);
  EXPECT_EQ(curves[0]->bounds.right, -410);
  EXPECT_EQ(curves[0]->bounds.bottom, -510);
  EXPECT_EQ(curves[0]->bounds.top, -420);
}

TEST(PolyBeziers, ARefusedGroupStopsTheElementAndTheImport) {
  ImportRun run;
  run.port.drawAnswer = cgmimport::kUdiFailed;
  // The first drawing succeeds and the second is refused. Of the three groups in the element the
  // last is therefore never sent, which leaves two recorded calls and a result of 0.
  run.port.failAfterDraws = 1;
  EXPECT_EQ(run.Run(ClearText("POLYBEZIER 1 (0,0) (1,1) (2,1) (3,0) (4,0) (5,1) (6,1) (7,0) (8,0) (9,1) (10,1) (11,0);\n")), 0);
  EXPECT_EQ(run.port.Count(PortCall::kPolyCurve), 2u);
}

TEST(Curves, Version3ElementsAreIgnoredInOlderMetafiles) {
  const std::string body =
      "POLYBEZIER 2 (0,0) (1,1) (2,1) (3,0);\nHYPERBARC (0,0) (100,0) (0,100) (2,-1) (2,1);\n"
      "PARABARC (150,300) (0,0) (300,0);\nNUB 4 4 (0,0) (1,1) (2,1) (3,0) 0 0 0 0 1 1 1 1 0 1;\n";
  ImportRun old;
  old.Run("BEGMF 'v2';\nMFVERSION 2;\nBEGPIC 'p';\nBEGPICBODY;\n" + body + "ENDPIC;\nENDMF;\n");
  // Version 2 drops POLYBEZIER and HYPERBARC without an error. This metafile is written out by
  // hand to set its version, and only counts are compared.
  EXPECT_EQ(old.result, 1);
  EXPECT_EQ(old.port.Count(PortCall::kPolyCurve), 2u);  // the parabolic arc and the spline
  BodyRun current(body);
  EXPECT_EQ(current.port.Count(PortCall::kPolyCurve), 4u);
}

TEST(ParabolicArcs, ControlsAtTwoThirdsTowardTheTangentsMeeting) {
  BodyRun run("PARABARC (150,300) (0,0) (300,0);\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 1u);
  // Each control lies two thirds of the way from its end to the meeting point (150, 300): from (0,
  // 0) that is (100, 200), from (300, 0) it is (200, 200). This cubic is exactly the parabola and
  // no approximation.
  EXPECT_EQ(curves[0]->points, Shift({{0, 0}, {100, 200}, {200, 200}, {300, 0}}));
  EXPECT_EQ(curves[0]->nodes, kOneCubic);
  EXPECT_TRUE(curves[0]->attr.outline.has_value());
}

TEST(HyperbolicArcs, ASymmetricArcAboutTheTransverseAxis) {
  BodyRun run("HYPERBARC (500.0,500.0) (600.0,500.0) (500.0,600.0) (1.0,-0.5) (1.0,0.5);\n", "VDCTYPE REAL;\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 1u);
  const Points& p = curves[0]->points;
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(curves[0]->nodes, kOneCubic);
  // Ends where y = ±x/2 meets x² - y² = 100², about the centre at host (0, 0).
  const double x = 100 / std::sqrt(0.75);
  // x is 115.47 and x / 2 is 57.7; the casts cut towards zero, so the ends are (115, -57) and
  // (115, 57).
  EXPECT_EQ(p[0], (HostPoint{static_cast<int32_t>(x), static_cast<int32_t>(-x / 2)}));
  EXPECT_EQ(p[3], (HostPoint{static_cast<int32_t>(x), static_cast<int32_t>(x / 2)}));
  // The two vectors mirror each other in the x axis, so the controls must do the same.
  EXPECT_EQ(p[1].x, p[2].x);
  EXPECT_EQ(p[1].y, -p[2].y);
  // The middle of the cubic is the vertex (100, 0).
  EXPECT_NEAR((p[0].x + 3.0 * p[1].x + 3.0 * p[2].x + p[3].x) / 8, 100, 1);
}

TEST(HyperbolicArcs, VectorsThatMissTheHyperbolaDrawNothing) {
  // The first hyperbola has asymptotes of slope 0.5, and rays of slope 1 are steeper, so they
  // never meet it. In the second the transverse end point equals the centre, which leaves an axis
  // of length zero.
  BodyRun run("HYPERBARC (0,0) (100,0) (0,50) (1,-1) (1,1);\nHYPERBARC (0,0) (0,0) (0,50) (1,0) (1,0);\n");
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.port.Drawings(), 0u);
}

TEST(BSplines, AClampedCubicNubIsOneSegmentOfItsControlPoints) {
  // The numbers are order, point count, points, then order + count = 8 knots and the range to
  // draw. Four equal knots at each end make the control points the Bezier points themselves.
  BodyRun run("NUB 4 4 (0,0) (100,300) (400,300) (500,0) 0 0 0 0 1 1 1 1 0 1;\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0]->points, Shift({{0, 0}, {100, 300}, {400, 300}, {500, 0}}));
  EXPECT_EQ(curves[0]->nodes, kOneCubic);
  EXPECT_TRUE(curves[0]->attr.outline.has_value());
}

TEST(BSplines, ANurbWithEqualWeightsIsTheNub) {
  // The inner knot 0.5 splits the range 0 to 1 into two spans, so both curves have 1 + 2 * 3 = 7
  // points. Equal weights cancel in the rational form, whatever their size.
  const std::string points = "(0,0) (100,300) (400,300) (500,0) (700,200) 0 0 0 0 0.5 1 1 1 1 0 1";
  BodyRun nub("NUB 4 5 " + points + ";\n");
  BodyRun nurb("NURB 4 5 " + points + " 2 2 2 2 2;\n");
  ASSERT_EQ(nub.Curves().size(), 1u);
  ASSERT_EQ(nurb.Curves().size(), 1u);
  EXPECT_EQ(nurb.Curves()[0]->points, nub.Curves()[0]->points);
  EXPECT_EQ(nurb.Curves()[0]->nodes, (Nodes{0x05, 0xC1, 0xC1, 0x85, 0xC1, 0xC1, 0x85}));
}

TEST(BSplines, ANurbQuarterCircle) {
  BodyRun run("NURB 3 3 (900.0,500.0) (900.0,900.0) (500.0,900.0) 0 0 0 1 1 1 0 1 1 0.7071067811865476 1;\n",
              "VDCTYPE REAL;\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 1u);
  const Points& p = curves[0]->points;
  ASSERT_EQ(p.size(), 4u);
  // About the centre at host (0, 0): the middle of the cubic at 45 degrees on the circle.
  const double mx = (p[0].x + 3.0 * p[1].x + 3.0 * p[2].x + p[3].x) / 8;
  const double my = (p[0].y + 3.0 * p[1].y + 3.0 * p[2].y + p[3].y) / 8;
  // The circle has radius 400, so its point at 45 degrees is (282.8, 282.8). If the weight 0.707
  // were ignored, the middle would be (400 + 2 * 400 + 0) / 4 = 300, well outside the tolerance.
  EXPECT_NEAR(mx, 400 * std::sqrt(0.5), 1);
  EXPECT_NEAR(my, 400 * std::sqrt(0.5), 1);
}

TEST(BSplines, HostileRecordsDrawNothingAndTheImportGoesOn) {
  const char* elements[] = {
      "NUB 5 5 (0,0) (1,1) (2,0) (3,1) (4,0) 0 0 0 0 0 1 1 1 1 1 0 1;",  // order 5
      "NUB 1 2 (0,0) (1,1) 0 1 2 0 2;",                                  // order 1
      "NUB -3 1 (1,1) 0 1;",                                              // negative order, no knots
      "NUB 2 0 0 1 0 1;",                                                 // no control points
      "NUB 4 3 (0,0) (1,1) (2,0) 0 0 0 0 1 1 1 0 1;",                     // fewer points than the order
      "NUB 4 4 (0,0) (1,1) (2,0) (3,1) 0 0 0 0 1 1 0.5 1 0 1;",           // decreasing knots
      "NUB 4 4 (0,0) (1,1) (2,0) (3,1) 0 0 0 0 1 1 1 1 1 0;",             // start after end
      "NUB 4 4 (0,0) (1,1) (2,0) (3,1) 0 0 0 0 1 1 1 1 2 3;",             // range outside the knots
      "NUB 4 4 (0,0) (1,1) (2,0) (3,1) 1 1 1 1 1 1 1 1 0 1;",             // all knots equal
      "NURB 3 3 (0,0) (1,1) (2,0) 0 0 0 1 1 1 0 1 1 0 1;",                // a zero weight
      "NURB 3 3 (0,0) (1,1) (2,0) 0 0 0 1 1 1 0 1 1 -2 1;",               // a negative weight
  };
  // Each bad element gets an import of its own with a line after it. One drawing with the line's
  // two nodes proves both that the spline drew nothing and that reading continued.
  for (const char* element : elements) {
    BodyRun run(std::string(element) + "\nLINE 0 0 1 1;\n");
    EXPECT_EQ(run.result, 1) << element;
    ASSERT_EQ(run.port.Drawings(), 1u) << element;  // the line after it
    EXPECT_EQ(run.Curves()[0]->nodes, (Nodes{0x04, 0x44})) << element;
  }
}

// ---- Called directly ------------------------------------------------------------

struct DirectCall {
  WCGMDocument doc;
  FLTCLIPDATA record;
  importtest::RecordingPort port;
  cgmimport::HostServices services{&port, nullptr, nullptr};
  cgmimport::ImportPassContext pass;
  cgmimport::ImportCallbackContext ctx;

  explicit DirectCall(int mode) : doc(mode) {
    // Set to 3 because the callbacks look at the version: under 2 a POLYBEZIER would be ignored
    // and the tests would see nothing.
    doc.metafile.version = 3;
    // The context points at members of this object, and so do the services at the port, which is
    // declared before them. The object must not be copied or moved after this.
    ctx.document = &doc;
    ctx.record = &record;
    ctx.pass = &pass;
    ctx.host = &services;
  }
  CgmCallbackInfo Info(int32_t code) { return {code, cgmimport::AsUserData(&ctx)}; }
};

CgmPoint P(int32_t x, int32_t y) { return {VdcInteger(x), VdcInteger(y)}; }

TEST(CurveHandOff, InsideAFigureEachPathBecomesAPiece) {
  DirectCall call(0);
  // This flag alone diverts paths from the port to the document's pieces. With no picture set up,
  // VDC values arrive unchanged, so the pieces hold the numbers given here.
  call.doc.collectingPieces = 1;
  CgmPoint bezier[8] = {P(0, 0), P(1, 1), P(2, 1), P(3, 0), P(3, 0), P(4, 1), P(5, 1), P(6, 0)};
  CgmPolyBezier poly{1, 8, bezier};
  const CgmCallbackInfo polyInfo = call.Info(kCgmPolyBezier);
  EXPECT_EQ(cgmimport::OnPolyBezier(&polyInfo, &poly), 0);
  CgmPoint parabola[3] = {P(150, 300), P(0, 0), P(300, 0)};
  const CgmCallbackInfo parabInfo = call.Info(kCgmParabArc);
  EXPECT_EQ(cgmimport::OnParabolicArc(&parabInfo, parabola), 0);
  CgmPoint controls[4] = {P(0, 0), P(100, 300), P(400, 300), P(500, 0)};
  double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  CgmNub nub{4, 4, 4, controls, 8, knots, 0, 1};
  const CgmCallbackInfo nubInfo = call.Info(kCgmNub);
  EXPECT_EQ(cgmimport::OnBSpline(&nubInfo, &nub), 0);

  EXPECT_EQ(call.port.calls.size(), 0u);
  const auto& pieces = call.doc.pathPieces;
  ASSERT_EQ(pieces.size(), 4u);
  // The eight points with indicator 1 leave two pieces carrying the same element code, one for
  // each group; with the parabola and the spline that makes four.
  EXPECT_EQ(pieces[0].elementCode, static_cast<uint32_t>(kCgmPolyBezier));
  EXPECT_EQ(pieces[1].elementCode, static_cast<uint32_t>(kCgmPolyBezier));
  EXPECT_EQ(pieces[1].points, (Points{{3, 0}, {4, 1}, {5, 1}, {6, 0}}));
  EXPECT_EQ(pieces[2].elementCode, static_cast<uint32_t>(kCgmParabArc));
  EXPECT_EQ(pieces[2].points, (Points{{0, 0}, {100, 200}, {200, 200}, {300, 0}}));
  EXPECT_EQ(pieces[3].elementCode, static_cast<uint32_t>(kCgmNub));
  for (const auto& piece : pieces) EXPECT_EQ(piece.nodes, kOneCubic);
}

TEST(CurveHandOff, ASymbolLibraryRecordsTheCurves) {
  // In mode 1 the path is stored as a primitive of the pass, and neither the port nor a figure
  // receives it.
  DirectCall call(1);
  CgmPoint bezier[4] = {P(0, 0), P(1, 1), P(2, 1), P(3, 0)};
  CgmPolyBezier poly{2, 4, bezier};
  const CgmCallbackInfo info = call.Info(kCgmPolyBezier);
  EXPECT_EQ(cgmimport::OnPolyBezier(&info, &poly), 0);
  EXPECT_EQ(call.port.calls.size(), 0u);
  ASSERT_EQ(call.pass.primitives.size(), 1u);
  EXPECT_EQ(call.pass.primitives[0].kind, cgmimport::kPrimPath);
  EXPECT_EQ(call.pass.primitives[0].elementCode, static_cast<uint32_t>(kCgmPolyBezier));
  EXPECT_EQ(call.pass.primitives[0].path.nodes, kOneCubic);
}

TEST(CurveCounts, EveryDrawnCurveCountsInTheOpenStructure) {
  DirectCall call(0);
  call.doc.apsStack.push_back(std::make_unique<ApsRecord>());
  CgmPoint bezier[8] = {P(0, 0), P(1, 1), P(2, 1), P(3, 0), P(3, 0), P(4, 1), P(5, 1), P(6, 0)};
  CgmPolyBezier poly{1, 8, bezier};
  const CgmCallbackInfo polyInfo = call.Info(kCgmPolyBezier);
  EXPECT_EQ(cgmimport::OnPolyBezier(&polyInfo, &poly), 0);
  // The count grows once for the element, while the port sees its two groups as two drawings.
  EXPECT_EQ(call.doc.apsStack.back()->objectCount, 1u);  // one element, however many groups
  CgmPoint controls[4] = {P(0, 0), P(100, 300), P(400, 300), P(500, 0)};
  double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  CgmNub nub{4, 4, 4, controls, 8, knots, 0, 1};
  const CgmCallbackInfo nubInfo = call.Info(kCgmNub);
  EXPECT_EQ(cgmimport::OnBSpline(&nubInfo, &nub), 0);
  EXPECT_EQ(call.doc.apsStack.back()->objectCount, 2u);
  // A record that the reader could not have delivered: more points than read.
  CgmNub liar{4, 400, 4, controls, 404, knots, 0, 1};
  // Its 400 points and 404 knots agree with order 4, so only the third field, the 4 points really
  // read, gives it away. Without that comparison the evaluation would run past the array of four.
  EXPECT_EQ(cgmimport::OnBSpline(&nubInfo, &liar), 0);
  CgmNub missing{4, 4, 4, nullptr, 8, knots, 0, 1};
  EXPECT_EQ(cgmimport::OnBSpline(&nubInfo, &missing), 0);
  EXPECT_EQ(cgmimport::OnBSpline(&nubInfo, static_cast<const CgmNub*>(nullptr)), 0);
  EXPECT_EQ(call.doc.apsStack.back()->objectCount, 2u);
  // Two Bezier groups and one valid spline; the three bad records added neither a drawing nor an
  // object.
  EXPECT_EQ(call.port.Count(PortCall::kPolyCurve), 3u);
}

// ---- Metafiles of other producers ------------------------------------------------

size_t CubicObjects(const importtest::RecordingPort& port) {
  size_t n = 0;
  // The comparison counts as 1 when true, so only paths made of exactly one cubic are added up.
  for (const PortCall* c : port.Of(PortCall::kPolyCurve)) n += c->nodes == kOneCubic;
  return n;
}

TEST(CurveProducers, AnIllustrationsPolyBeziersAreDrawnGroupByGroup) {
  // 64 discontinuous POLYBEZIER elements of 4 to 1244 points: 633 cubics.
  const std::string path = std::string(CGM_CORPUS_DIR) + "/col_nav.cgm";
  if (::access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus: " << path;
  importtest::MetafileOnDisk file(importtest::U16(path));
  ImportRun run;
  ASSERT_EQ(run.Run(file), 1);
  // A lower bound, so other single cubics in the picture do not break the test.
  EXPECT_GE(CubicObjects(run.port), 633u);
}

// The program's full path on PATH, or empty.
std::string FindOnPath(const std::string& program) {
  // PATH may be unset, and building a string from a null pointer is undefined, so two common
  // directories stand in. Empty entries between colons are passed over.
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
  return {};
}

TEST(CurveProducers, APic2plotSplineIsOneContinuousPath) {
  const std::string pic2plot = FindOnPath("pic2plot");
  if (pic2plot.empty()) GTEST_SKIP() << "pic2plot (plotutils) is not installed";
  // mkstemp replaces the six X in place, so this must be a writable array and not a pointer to a
  // literal. It also creates the file, whose name the stream below opens again.
  char name[] = "/tmp/cgmcurvesXXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program reads it.
  std::ofstream(name) << ".PS\nspline from 0,0 to 1,1 then to 2,0 then to 3,1\n.PE\n";
  const auto made = testing_support::RunProgram({pic2plot, "-T", "cgm", name});
  ::unlink(name);
  // Checked after the input file has been removed, so a failing run leaves nothing behind in the
  // temporary directory.
  ASSERT_EQ(made.exitStatus, 0);
  ImportRun run;
  ASSERT_EQ(run.Run(made.out), 1);
  // plotutils writes a continuous POLYBEZIER of seven points for this spline.
  const auto curves = run.port.Of(PortCall::kPolyCurve);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0]->nodes, (Nodes{0x05, 0xC1, 0xC1, 0x85, 0xC1, 0xC1, 0x85}));
  // The spline goes from x = 0 to x = 3, so the path must keep its direction from left to right.
  EXPECT_LT(curves[0]->points.front().x, curves[0]->points.back().x);
}

}  // namespace
