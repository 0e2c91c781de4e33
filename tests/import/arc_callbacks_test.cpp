/*
 * Checks how circle, ellipse and arc elements turn into host ellipses and Bezier paths, at three
 * depths. The first tests call the path arithmetic with plain numbers. The next import small
 * clear-text metafiles from start to end and compare the calls that a recording port received. The
 * rest hand records straight to the callbacks, to reach figure collection and symbol recording, or
 * import what an installed plotting program writes. Many expected values depend on one placement
 * rule: a half is added and the sum truncated, so a computed -100 is stored as -99.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "codec/vocabulary.h"
#include "import/arc_paths.h"
#include "import/import_context.h"
#include "import/import_callbacks.h"
#include "model/document.h"
#include "tests/import/import_test_support.h"

namespace {

using cgmimport::BuildEllipticArcBezier;
using importtest::ClearText;
using importtest::ImportRun;
using importtest::PortCall;
using Nodes = std::vector<uint8_t>;
using Points = std::vector<HostPoint>;

constexpr double kPi = 3.14159265358979323846;

// One unit of VDC is one host unit, VDC (500, 500) lands on host (0, 0).
struct BodyRun : ImportRun {
  // The constructor runs the whole import, so the page rectangle and the port's answer must be set
  // before Run; afterwards a test only reads the result and the recorded calls. Answer 0 lets
  // drawings pass, another value such as 100 makes the port refuse them.
  explicit BodyRun(const std::string& body, int32_t answer = 0) {
    record.SetPageRect(HostRect{0, 0, 1000, 0});
    port.drawAnswer = answer;
    Run(ClearText(body));
  }
  std::vector<const PortCall*> Curves() const { return port.Of(PortCall::kPolyCurve); }
  std::vector<const PortCall*> Ellipses() const { return port.Of(PortCall::kEllipse); }
};

// Direction of p seen from c in degrees, anticlockwise from the positive x axis. atan2 answers
// between -180 and 180, so negative results get a full turn added: (0, -5) gives -90 and comes out
// as 270.
double Angle(const HostPoint& p, const HostPoint& c = {0, 0}) {
  double a = std::atan2(double(p.y) - c.y, double(p.x) - c.x) * 180.0 / kPi;
  return a < 0 ? a + 360.0 : a;
}

// Compares x and y separately, so the tolerance is a square and not a distance: with 1, (99, 1)
// matches (100, 0). The slack takes up truncated negatives and rounded transforms.
bool Near(const HostPoint& a, const HostPoint& b, int tolerance = 1) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

// ---- The arc path builder ------------------------------------------------------

TEST(ArcPaths, AQuarterArcIsOnePieceWithTheQuarterControlDistance) {
  Points p;
  Nodes n;
  // Width 512000: the unit circle of radius 256000 unscaled.
  ASSERT_EQ(BuildEllipticArcBezier(0, 0, 512000, 512000, 0.0, 90.0, 0, 0.0, &p, &n), 4u);
  // One node byte belongs to each point, in the same order. A path of n cubic pieces has 1 + 3n of
  // both, here the start, two controls and the end.
  EXPECT_EQ(n, (Nodes{0x04, 0xC0, 0xC0, 0x94}));
  // h is half the sweep. (1 - cos h) / sin h equals tan(h / 2), so the next line is the usual
  // control distance 4/3 * tan(sweep / 4) * radius, with 1024000 = 4 * 256000. It gives 141384.9,
  // cut to 141384. The cut has to come before placement, because adding a half to 141384.9 first
  // would yield 141385.
  const double h = 45.0 * kPi / 180.0;
  const int32_t k = static_cast<int32_t>((1 - std::cos(h)) * 1024000 / 3 / std::sin(h));
  EXPECT_EQ(k, 141384);
  EXPECT_EQ(p, (Points{{256000, 0}, {256000, k}, {k, 256000}, {0, 256000}}));
}

// Closure 0 leaves the path open, 1 adds two nodes for a pie and 2 adds one for a chord. The
// number of pieces does not follow the sweep alone: 350 to 370 covers 20 degrees in two pieces (7
// nodes), while 0 to 90 needs one (4 nodes), which fits a cut where the arc crosses an axis.
TEST(ArcPaths, NodeBytesAndShapeByAnglesAndClosure) {
  struct Case {
    const char* name;
    double a0, a1;
    int32_t closure;
    Nodes nodes;
    // Directions about the origin, 0 to 360. Pies and chords have 0 for both, because their last
    // point is the start point again.
    double firstAngle, lastAngle;
  };
  // Equal start and end angles mean a full turn and not an empty arc: four pieces, 1 + 4 * 3 = 13
  // nodes.
  const Nodes circle = {0x2C, 0xC0, 0xC0, 0xA4, 0xC0, 0xC0, 0xA4, 0xC0, 0xC0, 0xA4, 0xC0, 0xC0, 0xA8};
  const Case cases[] = {
      {"whole circle", 0, 0, 0, circle, 0, 0},
      // The long way round from 10 to 350, drawn from 350 back to 10.
      {"350 to 10", 350, 10, 0, {0x04, 0xC0, 0xC0, 0x94, 0xC0, 0xC0, 0xA4, 0xC0, 0xC0, 0x94, 0xC0, 0xC0, 0x94}, 350, 10},
      {"350 to 370", 350, 370, 0, {0x04, 0xC0, 0xC0, 0x94, 0xC0, 0xC0, 0x94}, 350, 10},
      {"-10 to 10", -10, 10, 0, {0x04, 0xC0, 0xC0, 0x94, 0xC0, 0xC0, 0x94}, 350, 10},
      {"pie", 0, 90, 1, {0x0C, 0xC0, 0xC0, 0x94, 0x44, 0x68}, 0, 0},
      {"chord", 0, 90, 2, {0x0C, 0xC0, 0xC0, 0x94, 0x68}, 0, 0},
      {"chord off the axes", 0, 45, 2, {0x0C, 0xC0, 0xC0, 0x94, 0x58}, 0, 0},
  };
  for (const Case& c : cases) {
    Points p;
    Nodes n;
    const uint32_t count = BuildEllipticArcBezier(0, 0, 512000, 512000, c.a0, c.a1, c.closure, 0.0, &p, &n);
    // This has to stop the test on a mismatch: after a refused arc the lists are empty, and
    // front() and back() below would be undefined.
    ASSERT_EQ(count, c.nodes.size()) << c.name;
    EXPECT_EQ(n, c.nodes) << c.name;
    EXPECT_EQ(p.size(), n.size()) << c.name;
    // At radius 256000 one unit is about 0.0002 degrees, so 0.01 leaves room for some 45 units,
    // far more than placement can shift a point.
    EXPECT_NEAR(Angle(p.front()), c.firstAngle, 0.01) << c.name;
    EXPECT_NEAR(Angle(p.back()), c.lastAngle, 0.01) << c.name;
  }
}

TEST(ArcPaths, TheLongArcFrom350To10PassesTheLeftAndTheWholeCircleRunsClockwise) {
  Points p;
  Nodes n;
  // A start above the end gives a falling sweep: 350 down to 10 is 340 degrees in four pieces.
  // Index 6 ends the second piece and lies at 180 degrees. To get the short arc across 0, the end
  // has to be passed as 370.
  BuildEllipticArcBezier(0, 0, 512000, 512000, 350.0, 10.0, 0, 0.0, &p, &n);
  // Placement adds a half and truncates: negative values come out one
  // unit nearer zero.
  EXPECT_EQ(p[6], (HostPoint{-255999, 0}));
  // Reusing p and n relies on the builder replacing their contents. If it appended, p[12] would
  // still be the end of the previous arc at 10 degrees and would differ from p[0].
  BuildEllipticArcBezier(0, 0, 512000, 512000, 0.0, 0.0, 0, 0.0, &p, &n);
  EXPECT_EQ(p[3], (HostPoint{0, -255999}));  // from angle 0 downwards first
  EXPECT_EQ(p[12], p[0]);
}

TEST(ArcPaths, PiesEndAtTheCentreAndBackAtTheStart) {
  Points p;
  Nodes n;
  // Width and height are full diameters: 1000 and 500 give radii 500 and 250 about (100, 200), so
  // the quarter runs from (600, 200) to (100, 450). The pie then visits the centre at index 4
  // before closing, while the chord below closes at index 4 directly.
  ASSERT_EQ(BuildEllipticArcBezier(100, 200, 1000, 500, 0.0, 90.0, 1, 0.0, &p, &n), 6u);
  EXPECT_EQ(p[0], (HostPoint{600, 200}));  // scaled to half the width and height
  EXPECT_EQ(p[3], (HostPoint{100, 450}));
  EXPECT_EQ(p[4], (HostPoint{100, 200}));
  EXPECT_EQ(p[5], p[0]);
  ASSERT_EQ(BuildEllipticArcBezier(100, 200, 1000, 500, 0.0, 90.0, 2, 0.0, &p, &n), 5u);
  EXPECT_EQ(p[4], p[0]);
}

TEST(ArcPaths, AnglesThatCannotBeDrawnGiveNothing) {
  // Both lists start filled, so the emptiness check shows that a refusal clears them and leaves no
  // stale path for the caller.
  Points p{{1, 1}};
  Nodes n{1};
  EXPECT_EQ(BuildEllipticArcBezier(0, 0, 10, 10, std::nan(""), 90.0, 0, 0.0, &p, &n), 0u);
  EXPECT_TRUE(p.empty() && n.empty());
  // Being finite is not enough. The equal angles 1e300 would otherwise count as a whole circle,
  // and a sweep of 100000 degrees, over 277 turns, is refused too. The start of -36000 further
  // down is exactly 100 turns, so it becomes 0 and leaves a plain quarter of four nodes.
  EXPECT_EQ(BuildEllipticArcBezier(0, 0, 10, 10, 0.0, INFINITY, 0, 0.0, &p, &n), 0u);
  EXPECT_EQ(BuildEllipticArcBezier(0, 0, 10, 10, 1e300, 1e300, 0, 0.0, &p, &n), 0u);
  EXPECT_EQ(BuildEllipticArcBezier(0, 0, 10, 10, 0.0, 100000.0, 0, 0.0, &p, &n), 0u);
  // A far negative start is brought round in whole turns.
  EXPECT_EQ(BuildEllipticArcBezier(0, 0, 512000, 512000, -36000.0, 90.0, 0, 0.0, &p, &n), 4u);
}

// The vector is divided by the scales before its angle is taken, which turns a ray's direction
// into the angle on the unscaled circle. (1, 1) with scales 2 and 1 becomes (0.5, 1), and atan 2
// is 63.43 degrees. The zero vector has no direction and answers 90.
TEST(ArcPaths, VectorAngles) {
  struct Case {
    double x, y, sx, sy, angle;
  };
  const Case cases[] = {
      {1, 0, 1, 1, 0},   {0, 1, 1, 1, 90},    {-1, 0, 1, 1, 180}, {0, -1, 1, 1, 270}, {-1, -1, 1, 1, 225},
      {1, -1, 1, 1, 315}, {0, 0, 1, 1, 90},   {1, 1, 2, 1, 63.43494882}, {-1, 1, 1, 2, 180 - 26.56505118},
  };
  for (const Case& c : cases) {
    const CgmPoint v{VdcReal(c.x), VdcReal(c.y)};
    EXPECT_NEAR(cgmimport::VectorAngle(v, c.sx, c.sy), c.angle, 1e-6) << c.x << "," << c.y;
  }
}

TEST(ArcPaths, CircleCentresFromThreePoints) {
  struct Case {
    Points in;
    // Straightness is a separate question from the centre. For (0, 0), (1, 1), (3, 3) the centre
    // function still answers 1 and gives the middle (1.5, 1.5) cut to (1, 1), so an answer of 1
    // alone does not prove that a circle exists.
    bool straight;
    HostPoint centre;
  };
  const Case cases[] = {
      {{{0, 0}, {0, 10}, {5, 5}}, false, {0, 5}},    // a vertical first chord
      {{{0, 0}, {10, 0}, {10, 10}}, false, {5, 5}},  // horizontal then vertical
      {{{-5, 0}, {0, 5}, {5, 0}}, false, {0, 0}},    // two sloped bisectors
      {{{0, 0}, {1, 1}, {3, 3}}, true, {1, 1}},      // one sloped line: the middle of P1 and P3
  };
  for (const Case& c : cases) {
    const CgmPoint in[3] = {{VdcReal(c.in[0].x), VdcReal(c.in[0].y)},
                            {VdcReal(c.in[1].x), VdcReal(c.in[1].y)},
                            {VdcReal(c.in[2].x), VdcReal(c.in[2].y)}};
    // No case expects (-99, -99), so a centre that was never written fails the comparison.
    HostPoint centre{-99, -99};
    EXPECT_EQ(cgmimport::CircleFromThreePoints(in, &centre), 1);
    EXPECT_EQ(centre, c.centre) << c.in[1].x << "," << c.in[1].y;
    EXPECT_EQ(cgmimport::ThreePointsAreStraight(c.in[0], c.in[1], c.in[2]), c.straight);
  }
}

TEST(ArcPaths, PointsWithoutACircleAreStraightAndHaveNoCentre) {
  const Points cases[] = {
      {{0, 0}, {10, 0}, {20, 0}},  // one horizontal line
      {{0, 0}, {0, 10}, {0, 30}},  // one vertical line
      {{0, 0}, {10, 7}, {0, 0}},   // back at the start
      {{4, 4}, {4, 4}, {4, 4}},
  };
  for (const Points& c : cases) {
    EXPECT_TRUE(cgmimport::ThreePointsAreStraight(c[0], c[1], c[2]));
    const CgmPoint in[3] = {{VdcInteger(c[0].x), VdcInteger(c[0].y)},
                            {VdcInteger(c[1].x), VdcInteger(c[1].y)},
                            {VdcInteger(c[2].x), VdcInteger(c[2].y)}};
    HostPoint centre;
    // Two of the four cases get here, the horizontal and the vertical line. Where the third point
    // equals the first, only the straightness answer is pinned down.
    if (!(c[0] == c[2])) {
      EXPECT_EQ(cgmimport::CircleFromThreePoints(in, &centre), 0);
    }
  }
}

// ---- Circles and ellipses ---------------------------------------------------------

TEST(Circles, AWholeCircleIsAHostEllipseWithItsBoundingBox) {
  // The radius is doubled into width and height. Host y grows upwards, so top is 200 + 50 = 250
  // and bottom 150. A circle of radius 0 still reaches the port, unlike an ellipse with a zero
  // diameter or an arc of radius 0.
  BodyRun run("EDGEVIS ON;\nCIRCLE 600 700 50;\nCIRCLE 500 500 0;\n");
  ASSERT_EQ(run.result, 1);
  const auto e = run.Ellipses();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0]->cx, 100);
  EXPECT_EQ(e[0]->cy, 200);
  EXPECT_EQ(e[0]->width, 100);
  EXPECT_EQ(e[0]->height, 100);
  EXPECT_EQ(e[0]->bounds.left, 50);
  EXPECT_EQ(e[0]->bounds.top, 250);
  EXPECT_EQ(e[0]->bounds.right, 150);
  EXPECT_EQ(e[0]->bounds.bottom, 150);
  EXPECT_TRUE(e[0]->attr.fill.has_value());
  EXPECT_TRUE(e[0]->attr.outline.has_value());
  // Radius 0: width and height 0.
  EXPECT_EQ(e[1]->width, 0);
  EXPECT_EQ(e[1]->height, 0);
  EXPECT_EQ(run.Curves().size(), 0u);
}

TEST(Circles, APatternFillDrawsTheEllipseInsideAClipGroupOfItsPath) {
  BodyRun run("INTSTYLE PAT;\nCIRCLE 600 700 50;\n");
  ASSERT_EQ(run.result, 1);
  // Messages are left out, so the comparison covers group, clip and drawing calls alone, and their
  // exact order counts.
  std::vector<PortCall::Kind> kinds;
  for (const auto& c : run.port.calls)
    if (c.kind != PortCall::kMessage) kinds.push_back(c.kind);
  EXPECT_EQ(kinds, (std::vector<PortCall::Kind>{PortCall::kBeginGroup, PortCall::kAddClip, PortCall::kClearClip,
                                                 PortCall::kEllipse, PortCall::kEndGroup}));
  const auto clip = run.port.Of(PortCall::kAddClip);
  ASSERT_EQ(clip.size(), 1u);
  // The clip region is the path of the whole circle: 13 points, starting at angle 0, that is at
  // (100 + 50, 200).
  EXPECT_EQ(clip[0]->region.points.size(), 13u);
  EXPECT_EQ(clip[0]->region.points[0], (HostPoint{150, 200}));
}

TEST(Circles, ARefusedEllipseAbortsTheRead) {
  // The second, identical circle is there to show that nothing more is sent after the first
  // refusal.
  BodyRun run("CIRCLE 600 700 50;\nCIRCLE 600 700 50;\n", 100);
  EXPECT_NE(run.result, 1);
  EXPECT_EQ(run.Ellipses().size(), 1u);
}

TEST(Ellipses, SwappedDiametersDrawTheSameEllipse) {
  // In host units the first element has end points (100, 0) and (0, 50), the second has them
  // exchanged. Both must come out 200 wide and 100 high with an identity matrix.
  BodyRun run("ELLIPSE 500 500 600 500 500 550;\nELLIPSE 500 500 500 550 600 500;\n");
  ASSERT_EQ(run.result, 1);
  const auto e = run.Ellipses();
  ASSERT_EQ(e.size(), 2u);
  const auto t = run.port.Of(PortCall::kAddTransform);
  ASSERT_EQ(t.size(), 2u);
  // Each added transform needs its restore, even an identity one; a missing restore would let the
  // matrix act on later drawings.
  EXPECT_EQ(run.port.Count(PortCall::kRestoreTransform), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(e[i]->cx, 0);
    EXPECT_EQ(e[i]->cy, 0);
    EXPECT_EQ(e[i]->width, 200);
    EXPECT_EQ(e[i]->height, 100);
    EXPECT_EQ(e[i]->bounds.left, -100);
    EXPECT_EQ(e[i]->bounds.top, 50);
    EXPECT_EQ(t[i]->matrix, (Matrix2x3{1, 0, 0, 0, 1, 0}));
  }
}

TEST(Ellipses, TheTransformTurnsTheHostEllipseOntoTheConjugateDiameters) {
  // Diameters along the diagonals, the centre away from the origin.
  BodyRun run("ELLIPSE 600 700 700 900 550 750;\n");
  ASSERT_EQ(run.result, 1);
  const auto e = run.Ellipses();
  const auto t = run.port.Of(PortCall::kAddTransform);
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(t.size(), 1u);
  const Matrix2x3& m = t[0]->matrix;
  // The matrix is stored by rows: a, b, c produce x and d, e, f produce y, with c and f as the
  // shifts. That is why the identity is written {1, 0, 0, 0, 1, 0}.
  auto map = [&](double x, double y) {
    return HostPoint{RoundToInt32(m.a * x + m.b * y + m.c), RoundToInt32(m.d * x + m.e * y + m.f)};
  };
  const double cx = e[0]->cx, cy = e[0]->cy;
  // Three points fix such a map completely. The centre must stay at (100, 200), the right end of
  // the upright ellipse must land on the first given point (200, 400), and its top on the second,
  // (50, 250).
  EXPECT_TRUE(Near(map(cx, cy), {100, 200}));
  EXPECT_TRUE(Near(map(cx + e[0]->width / 2.0, cy), {200, 400}));
  EXPECT_TRUE(Near(map(cx, cy + e[0]->height / 2.0), {50, 250}));
}

TEST(Ellipses, AZeroDiameterDrawsNothingAndTheReadGoesOn) {
  // Each diameter is zero once, and the circle shows that reading continues. The transform count
  // of 0 means that the skip happens before a transform is added, so nothing is left to restore.
  BodyRun run("ELLIPSE 500 500 500 500 500 550;\nELLIPSE 500 500 600 500 500 500;\nCIRCLE 500 500 5;\n");
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.Ellipses().size(), 1u);
  EXPECT_EQ(run.port.Count(PortCall::kAddTransform), 0u);
}

// ---- Arcs --------------------------------------------------------------------------

TEST(CentreArcs, TheReversedFormDrawsTheComplementaryArc) {
  // The vectors (1, 0) and (0, 1) only give directions, the radius 100 sets the size. The plain
  // form runs anticlockwise from 0 to 90 in one piece. The reversed form takes the rest, 90 to
  // 360, in three pieces with 1 + 3 * 3 = 10 points, and the two meet at both ends.
  BodyRun run("ARCCTR 500 500 1 0 0 1 100;\nARCCTRREV 500 500 1 0 0 1 100;\n");
  ASSERT_EQ(run.result, 1);
  const auto c = run.Curves();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0]->nodes, (Nodes{0x04, 0xC0, 0xC0, 0x94}));
  EXPECT_EQ(c[0]->points.front(), (HostPoint{100, 0}));
  EXPECT_EQ(c[0]->points.back(), (HostPoint{0, 100}));
  ASSERT_EQ(c[1]->points.size(), 10u);
  EXPECT_EQ(c[1]->points.front(), (HostPoint{0, 100}));
  EXPECT_EQ(c[1]->points[3], (HostPoint{-99, 0}));  // placement truncates after adding a half
  EXPECT_EQ(c[1]->points[6], (HostPoint{0, -99}));
  EXPECT_EQ(c[1]->points.back(), (HostPoint{100, 0}));
  // Open arcs are lines: an outline, no fill.
  EXPECT_TRUE(c[0]->attr.outline.has_value());
  EXPECT_FALSE(c[0]->attr.fill.has_value());
  EXPECT_EQ(c[0]->bounds.left, 0);
  EXPECT_EQ(c[0]->bounds.top, 100);
}

TEST(CentreArcs, AMirroredAxisTurnsTheArcClockwiseOnTheHost) {
  // y runs downwards: anticlockwise in VDC is clockwise on the host.
  ImportRun run;
  run.record.SetPageRect(HostRect{0, 0, 1000, 0});
  // The vector (0, 1) points to host (0, -1) here, so the sense of rotation has to flip with the
  // axis. Four points prove a single quarter; keeping the anticlockwise sense would give the other
  // three quarters and ten points.
  ASSERT_EQ(run.Run(ClearText("ARCCTR 500 500 1 0 0 1 100;\n", "VDCEXT 0 1000 1000 0;\n")), 1);
  const auto c = run.port.Of(PortCall::kPolyCurve);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0]->points.size(), 4u);
  EXPECT_EQ(c[0]->points.front(), (HostPoint{100, 0}));
  EXPECT_EQ(c[0]->points.back(), (HostPoint{0, -99}));
}

TEST(CentreArcs, PiesAndChordsAreClosedAndFilled) {
  BodyRun run("INTSTYLE SOLID;\nEDGEVIS ON;\nARCCTRCLOSE 500 500 1 0 0 1 100 PIE;\n"
              "ARCCTRCLOSE 500 500 1 0 0 1 100 CHORD;\nARCCTR 500 500 1 0 0 1 0;\n");
  ASSERT_EQ(run.result, 1);
  const auto c = run.Curves();
  ASSERT_EQ(c.size(), 2u);  // radius 0 draws nothing
  EXPECT_EQ(c[0]->nodes, (Nodes{0x0C, 0xC0, 0xC0, 0x94, 0x44, 0x68}));
  EXPECT_EQ(c[0]->points[4], (HostPoint{0, 0}));
  EXPECT_EQ(c[1]->nodes, (Nodes{0x0C, 0xC0, 0xC0, 0x94, 0x68}));
  // Closed arcs are areas: the fill follows INTSTYLE and the outline follows the edge settings, so
  // both must be switched on to be seen here.
  for (const PortCall* p : c) {
    ASSERT_TRUE(p->attr.fill.has_value());
    EXPECT_EQ(p->attr.fill->type, cgmimport::kFillUniform);
    ASSERT_TRUE(p->attr.outline.has_value());
    EXPECT_EQ(p->points.back(), p->points.front());
  }
}

TEST(ThreePointArcs, AVerticalFirstChordRunsClockwiseThroughTheMiddlePoint) {
  // Host points (0, 0), (0, 10), (5, 5): centre (0, 5), radius 5.
  BodyRun run("ARC3PT 500 500 500 510 505 505;\n");
  ASSERT_EQ(run.result, 1);
  const auto c = run.Curves();
  ASSERT_EQ(c.size(), 1u);
  // The start is at 270 degrees and the end at 0 about the centre. Anticlockwise that is one
  // quarter which misses (0, 10), so the arc must go clockwise over 180 and 90 degrees, in three
  // pieces.
  EXPECT_EQ(c[0]->nodes, (Nodes{0x04, 0xC0, 0xC0, 0xA4, 0xC0, 0xC0, 0xA4, 0xC0, 0xC0, 0x94}));
  const Points& p = c[0]->points;
  ASSERT_EQ(p.size(), 10u);
  EXPECT_EQ(p[0], (HostPoint{0, 0}));
  EXPECT_EQ(p[3], (HostPoint{-4, 5}));  // placement truncates after adding a half
  EXPECT_EQ(p[6], (HostPoint{0, 10}));
  EXPECT_EQ(p[9], (HostPoint{5, 5}));
}

TEST(ThreePointArcs, AnArcThroughThreePointsPassesThemAll) {
  // P1 (100, 0), P2 (0, 100), P3 (-100, 0) about the origin: anticlockwise.
  BodyRun run("ARC3PT 600 500 500 600 400 500;\nARC3PT 400 500 500 400 600 500;\n");
  const auto c = run.Curves();
  ASSERT_EQ(c.size(), 2u);
  ASSERT_EQ(c[0]->points.size(), 7u);
  EXPECT_EQ(c[0]->points[0], (HostPoint{100, 0}));
  // The middle point lies on an axis and therefore is the end of a piece, at index 3, where it can
  // be compared exactly.
  EXPECT_EQ(c[0]->points[3], (HostPoint{0, 100}));
  EXPECT_EQ(c[0]->points[6], (HostPoint{-99, 0}));
  // From (-100, 0) through (0, -100) to (100, 0).
  ASSERT_EQ(c[1]->points.size(), 7u);
  EXPECT_EQ(c[1]->points[0], (HostPoint{-99, 0}));
  EXPECT_EQ(c[1]->points[3], (HostPoint{0, -99}));
  EXPECT_EQ(c[1]->points[6], (HostPoint{100, 0}));
}

// Without a circle the element still sends one path of two points, even of length zero when the
// end is back at the start.
TEST(ThreePointArcs, PointsWithoutACircleDrawTheLineFromStartToEnd) {
  struct Case {
    std::string element;
    HostPoint from, to;
    bool outline;
  };
  const Case cases[] = {
      {"ARC3PT 500 500 510 510 520 520;", {0, 0}, {20, 20}, true},          // one sloped line
      {"ARC3PT 500 500 510 500 530 500;", {0, 0}, {30, 0}, true},           // one horizontal line
      {"ARC3PT 500 500 500 520 500 510;", {0, 0}, {0, 10}, true},           // one vertical line
      {"ARC3PT 500 500 520 510 500 500;", {0, 0}, {0, 0}, true},            // back at the start
      {"ARC3PTCLOSE 500 500 510 510 520 520 PIE;", {0, 0}, {20, 20}, false},  // closed, edge off
  };
  for (const Case& c : cases) {
    BodyRun run(c.element + "\n");
    ASSERT_EQ(run.result, 1) << c.element;
    const auto curves = run.Curves();
    ASSERT_EQ(curves.size(), 1u) << c.element;
    // The middle point plays no part: in the vertical case it lies at y = 20, beyond the end at
    // 10, and the line still stops at 10.
    EXPECT_EQ(curves[0]->points, (Points{c.from, c.to})) << c.element;
    EXPECT_EQ(curves[0]->nodes, (Nodes{0x05, 0x45})) << c.element;
    EXPECT_FALSE(curves[0]->attr.fill.has_value()) << c.element;
    // For a closed form the edge visibility decides about the outline. With the edge off the path
    // is still sent, carrying neither outline nor fill, and the run below repeats it with the edge
    // on.
    EXPECT_EQ(curves[0]->attr.outline.has_value(), c.outline) << c.element;
  }
  BodyRun edged("EDGEVIS ON;\nARC3PTCLOSE 500 500 510 510 520 520 CHORD;\n");
  ASSERT_EQ(edged.Curves().size(), 1u);
  EXPECT_TRUE(edged.Curves()[0]->attr.outline.has_value());
  EXPECT_FALSE(edged.Curves()[0]->attr.fill.has_value());
}

TEST(EllipticalArcs, TheArcRunsFromTheFirstDiameterTowardsTheSecond) {
  struct Case {
    std::string element;
    HostPoint first, last, through;  // through: a point the arc must pass
  };
  // Radii 100 along x and 50 along y about host (0, 0); the rays (1, 1) and
  // (-1, 1) meet the ellipse at (±44.7, 44.7).
  const Case cases[] = {
      {"ELLIPARC 500 500 600 500 500 550 1 1 -1 1;", {45, 45}, {-45, 45}, {0, 50}},
      // Diameters swapped: the other way round, through the bottom.
      {"ELLIPARC 500 500 500 550 600 500 1 1 -1 1;", {45, 45}, {-45, 45}, {0, -50}},
      // A second diameter along x: P1 (100, 100) to P2 (50, 0) is clockwise,
      // from P1 through P2 to -P1.
      {"ELLIPARC 500 500 600 600 550 500 1 1 -1 -1;", {100, 100}, {-100, -100}, {50, 0}},
  };
  for (const Case& c : cases) {
    BodyRun run(c.element + "\n");
    ASSERT_EQ(run.result, 1) << c.element;
    const auto curves = run.Curves();
    ASSERT_EQ(curves.size(), 1u) << c.element;
    const Points& p = curves[0]->points;
    EXPECT_TRUE(Near(p.front(), c.first)) << c.element << " first " << p.front().x << "," << p.front().y;
    EXPECT_TRUE(Near(p.back(), c.last)) << c.element << " last " << p.back().x << "," << p.back().y;
    bool passes = false;
    // Every third point is the end of a piece and lies on the curve, the ones between are
    // controls. The points to pass are chosen where pieces join: in the first case the arc is
    // split at (0, 50).
    for (size_t i = 0; i < p.size(); i += 3) passes = passes || Near(p[i], c.through, 2);
    EXPECT_TRUE(passes) << c.element;
  }
}

TEST(EllipticalArcs, ClosedArcsAndZeroDiameters) {
  BodyRun run("INTSTYLE SOLID;\n"
              "ELLIPARCCLOSE 500 500 600 500 500 550 1 0 0 1 PIE;\n"
              "ELLIPARC 500 500 500 500 500 550 1 0 0 1;\n"    // first diameter of length 0
              "ELLIPARC 500 500 600 500 700 500 1 0 0 1;\n"    // both diameters along x
              "ELLIPARCCLOSE 500 500 600 500 500 550 1 0 0 1 CHORD;\n");
  // The two unusable elements stand between usable ones, so a result of 1 and two curves show that
  // they are skipped without ending the read.
  ASSERT_EQ(run.result, 1);
  const auto c = run.Curves();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0]->nodes, (Nodes{0x0C, 0xC0, 0xC0, 0x94, 0x44, 0x68}));
  EXPECT_EQ(c[0]->points.front(), (HostPoint{100, 0}));
  EXPECT_EQ(c[0]->points[3], (HostPoint{0, 50}));
  EXPECT_EQ(c[0]->points[4], (HostPoint{0, 0}));
  EXPECT_TRUE(c[0]->attr.fill.has_value());
  EXPECT_EQ(c[1]->nodes, (Nodes{0x0C, 0xC0, 0xC0, 0x94, 0x68}));
}

// ---- Figures and symbol libraries ----------------------------------------------

// A callback context over a document of its own, for the states a metafile of
// this test cannot open yet.
struct DirectCall {
  // The context and the services keep addresses of members of this object, so it must stay where
  // it was built; a copy would still point into the old one. The states are reset here, so tests
  // set their own fields afterwards.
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
  // The callbacks find their context through the user data, and the code says which element is
  // being delivered. It ends up in the recorded piece, so each call needs an info with its own
  // code.
  CgmCallbackInfo Info(int32_t code) { return CgmCallbackInfo{code, cgmimport::AsUserData(&ctx)}; }

  WCGMDocument doc;
  FLTCLIPDATA record;
  importtest::RecordingPort port;
  cgmimport::HostServices services;
  cgmimport::ImportPassContext pass;
  cgmimport::ImportCallbackContext ctx;
};

TEST(ArcCollection, InsideAFigureEveryShapeBecomesAPiece) {
  DirectCall f(0);
  f.doc.collectingPieces = 1;
  f.doc.figureOpen = 1;
  CgmCircle circle{{VdcReal(0), VdcReal(0)}, VdcReal(10)};
  CgmPoint ellipse[3] = {{VdcReal(0), VdcReal(0)}, {VdcReal(20), VdcReal(0)}, {VdcReal(0), VdcReal(10)}};
  // The last field is the closure as the record stores it. Its 0 yields a pie of six nodes below,
  // whereas the path builder takes 1 for a pie and 0 for an open arc.
  CgmArcCentre arc{{VdcReal(0), VdcReal(0)}, {VdcReal(1), VdcReal(0)}, {VdcReal(0), VdcReal(1)}, VdcReal(5), 0};
  CgmCallbackInfo info = f.Info(kCgmCircle);
  EXPECT_EQ(cgmimport::OnCircle(&info, &circle), 0);
  info = f.Info(kCgmEllipse);
  EXPECT_EQ(cgmimport::OnEllipse(&info, ellipse), 0);
  info = f.Info(kCgmArcCtrClose);
  EXPECT_EQ(cgmimport::OnArcCentreClose(&info, &arc), 0);
  EXPECT_EQ(f.port.Drawings(), 0u);
  ASSERT_EQ(f.doc.pathPieces.size(), 3u);
  EXPECT_EQ(f.doc.pathPieces[0].elementCode, uint32_t{kCgmCircle});
  EXPECT_EQ(f.doc.pathPieces[0].points.size(), 13u);
  EXPECT_EQ(f.doc.pathPieces[0].points[0], (HostPoint{10, 0}));
  EXPECT_EQ(f.doc.pathPieces[1].elementCode, uint32_t{kCgmEllipse});
  // A whole ellipse runs clockwise from its first end point, so index 3 is the lowest point, -10
  // stored as -9.
  EXPECT_EQ(f.doc.pathPieces[1].points[3], (HostPoint{0, -9}));
  EXPECT_EQ(f.doc.pathPieces[2].elementCode, uint32_t{kCgmArcCtrClose});
  EXPECT_EQ(f.doc.pathPieces[2].nodes.size(), 6u);  // a pie
}

TEST(ArcCollection, ASymbolLibraryRecordsTheArcWithTheStateAtTheElement) {
  DirectCall f(1);
  // Set before the callback, because the primitive keeps the edge visibility found when the
  // element arrives.
  f.doc.currentState.edgeVisibility = 1;
  CgmPoint arc[3] = {{VdcReal(10), VdcReal(0)}, {VdcReal(0), VdcReal(10)}, {VdcReal(-10), VdcReal(0)}};
  CgmCallbackInfo info = f.Info(kCgmArc3Pt);
  EXPECT_EQ(cgmimport::OnArc3Pt(&info, arc), 0);
  EXPECT_EQ(f.port.Drawings(), 0u);
  ASSERT_EQ(f.pass.primitives.size(), 1u);
  EXPECT_EQ(f.pass.primitives[0].elementCode, uint32_t{kCgmArc3Pt});
  EXPECT_EQ(f.pass.primitives[0].path.points.size(), 7u);
  EXPECT_EQ(f.pass.primitives[0].path.edgeVisibility, 1u);
}

TEST(ArcCollection, NullRecordsDrawNothing) {
  DirectCall f(0);
  CgmCallbackInfo info = f.Info(kCgmCircle);
  EXPECT_EQ(cgmimport::OnCircle(&info, static_cast<CgmCircle*>(nullptr)), 0);
  info = f.Info(kCgmEllipArcClose);
  EXPECT_EQ(cgmimport::OnEllipticalArcClose(&info, static_cast<CgmEllipArcClose*>(nullptr)), 0);
  // The reversed form shares its callback with the plain centre arc; the code in the info tells
  // them apart.
  info = f.Info(kCgmArcCtrRev);
  EXPECT_EQ(cgmimport::OnArcCentre(&info, static_cast<CgmArcCentre*>(nullptr)), 0);
  EXPECT_EQ(f.port.Drawings(), 0u);
}

// ---- Real input ---------------------------------------------------------------------

// A metafile made by a program of the machine, or empty when it is missing.
std::string Made(const std::string& command, const std::string& name) {
  const std::string path = ::testing::TempDir() + name;
  // In a pipeline the redirection and the exit status belong to the last command. A failure of
  // that program therefore gives an empty string, which the caller takes as a reason to skip.
  if (std::system((command + " > " + path + " 2>/dev/null").c_str()) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::remove(path.c_str());
  return bytes.str();
}

TEST(ArcsFromPic2plot, ACircleAnArcAndAnEllipse) {
  const std::string cgm = Made("printf '.PS\\ncircle; arc; ellipse\\n.PE\\n' | pic2plot -T cgm", "pic.cgm");
  if (cgm.empty()) GTEST_SKIP() << "pic2plot is not installed";
  ImportRun run;
  ASSERT_EQ(run.Run(cgm), 1);
  // CIRCLE, ARC CENTRE and ELLIPSE: a host ellipse, a quarter arc, an ellipse
  // one and a half times as wide as high.
  const auto e = run.port.Of(PortCall::kEllipse);
  const auto c = run.port.Of(PortCall::kPolyCurve);
  ASSERT_EQ(e.size(), 2u);
  ASSERT_EQ(c.size(), 1u);
  // Equal width and height identify the first ellipse as the circle; the second is told from it by
  // its ratio of 1.5.
  EXPECT_EQ(e[0]->width, e[0]->height);
  EXPECT_NEAR(double(e[1]->width) / e[1]->height, 1.5, 0.001);
  EXPECT_EQ(c[0]->nodes, (Nodes{0x04, 0xC0, 0xC0, 0x94}));
  // The arc starts where the circle ends on the right and ends at the
  // ellipse's lowest point.
  EXPECT_TRUE(Near(c[0]->points.front(), {e[0]->cx + e[0]->width / 2, e[0]->cy}, 2));
  EXPECT_TRUE(Near(c[0]->points.back(), {e[1]->cx, e[1]->cy - e[1]->height / 2}, 2));
  const HostRect& b = c[0]->bounds;
  // The quarter starts at its leftmost point and ends at its highest, so the bounds must share
  // exactly these coordinates with the path's ends.
  EXPECT_EQ(b.left, c[0]->points.front().x);
  EXPECT_EQ(b.top, c[0]->points.back().y);
}

}  // namespace
