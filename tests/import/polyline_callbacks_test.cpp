/*
 * Checks how lines, polygons, polygon sets and rectangles become host calls, and the path helpers
 * beneath them. BodyRun reads a clear-text body and keeps the port's calls, whose points are
 * compared with VDC values moved by Shift and whose node bytes are compared one by one. The
 * HostPaths tests call the helpers directly, holding the fused transform against the transform and
 * rounding done in two steps. Two of them use the real host port and a HostDocument instead of the
 * recorder, to see that its reused outline record leaves nothing behind in the next line.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <tuple>

#include "host/document/host_document.h"
#include "import/host_paths.h"
#include "tests/host/document_import.h"
#include "tests/host/test_folders.h"
#include "tests/import/import_test_support.h"

namespace {

using importtest::ClearText;
using importtest::ImportRun;
using importtest::PortCall;
using Nodes = std::vector<uint8_t>;
using Points = std::vector<HostPoint>;

// One unit of VDC is one host unit, VDC (0, 0) lands on host (-500, -500).
struct BodyRun : ImportRun {
  // The page rectangle must be in the record before the read starts, since the scale is taken from
  // it. A width of 1000 suits the extent that ClearText writes by default.
  explicit BodyRun(const std::string& body) {
    record.SetPageRect(HostRect{0, 0, 1000, 0});
    Run_(body);
  }
  void Run_(const std::string& body) { ImportRun::Run(ClearText(body)); }
  std::vector<const PortCall*> Curves() const { return port.Of(PortCall::kPolyCurve); }
};

// Lets the cases state points in VDC: works on its own copy and takes 500 from both coordinates,
// so (10, 0) becomes (-490, -500).
Points Shift(Points p) {
  for (auto& q : p) {
    q.x -= 500;
    q.y -= 500;
  }
  return p;
}

TEST(Polylines, NodesAndPointsByElement) {
  struct Case {
    std::string element;
    Points points;
    Nodes nodes;
  };
  // In these cases 0x04 starts a line and 0x44 continues it, while a closed path has 0x0C first
  // and 0x48 last. A polygon gets its first point again at the end unless the element already
  // repeats it, so both POLYGON rows give four points. INCRLINE adds up its pairs: (10, 0) plus
  // (-10, 10) is (0, 10). The odd fifth point of DISJTLINE is kept as a start with no line after
  // it.
  const Case cases[] = {
      {"LINE 0 0 10 0 10 10;", {{0, 0}, {10, 0}, {10, 10}}, {0x04, 0x44, 0x44}},
      {"POLYGON 0 0 10 0 10 10;", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, {0x0C, 0x44, 0x44, 0x48}},
      {"POLYGON 0 0 10 0 10 10 0 0;", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, {0x0C, 0x44, 0x44, 0x48}},
      {"INCRLINE 0 0 10 0 -10 10;", {{0, 0}, {10, 0}, {0, 10}}, {0x04, 0x44, 0x44}},
      {"DISJTLINE 0 0 1 1 2 2 3 3 4 4;", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, {0x04, 0x44, 0x04, 0x44, 0x04}},
  };
  for (const Case& c : cases) {
    BodyRun run(c.element + "\n");
    ASSERT_EQ(run.result, 1) << c.element;
    const auto curves = run.Curves();
    ASSERT_EQ(curves.size(), 1u) << c.element;
    EXPECT_EQ(curves[0]->points, Shift(c.points)) << c.element;
    EXPECT_EQ(curves[0]->nodes, c.nodes) << c.element;
  }
}

TEST(Polylines, OpenLinesCarryALineOutlineAndPolygonsAFill) {
  BodyRun run("LINE 0 0 10 10;\nPOLYGON 0 0 10 0 10 10;\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_TRUE(curves[0]->attr.outline.has_value());
  EXPECT_FALSE(curves[0]->attr.fill.has_value());
  EXPECT_TRUE(curves[1]->attr.fill.has_value());
  EXPECT_EQ(curves[1]->bounds.left, -500);
  // Top is the largest y: 10 in VDC, less 500.
  EXPECT_EQ(curves[1]->bounds.top, -490);
}

// Too few points is not an error: the element is skipped and the read still ends with 1.
TEST(Polylines, FewerThanTwoPointsDrawNothing) {
  BodyRun run("LINE 5 5;\nPOLYGON 1 1;\n");
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.port.Drawings(), 0u);
}

TEST(PolygonSets, ASquareWithAllEdgesVisibleIsOneCall) {
  // Four vertices give five points, because closing repeats the first one. With no gaps in the
  // edges, the fill and the outline can share one path and one call.
  BodyRun run("INTSTYLE SOLID;\nEDGEVIS ON;\nPOLYGONSET 0 0 VIS 10 0 VIS 10 10 VIS 0 10 CLOSEVIS;\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0]->points, Shift({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
  EXPECT_EQ(curves[0]->nodes, (Nodes{0x0D, 0x45, 0x45, 0x45, 0x49}));
}

TEST(PolygonSets, AnInvisibleEdgeIsBridgedForTheFillAndLeftOpenInTheOutline) {
  // A vertex's flag belongs to the edge that leaves it, so INVIS at (10, 0) hides the edge up to
  // (10, 10).
  BodyRun run("INTSTYLE SOLID;\nEDGEVIS ON;\nPOLYGONSET 0 0 VIS 10 0 INVIS 10 10 VIS 0 10 CLOSEVIS;\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 2u);
  // The first call is the fill: the hidden edge is an ordinary line here, so the area stays
  // closed, and the outline is switched off.
  EXPECT_EQ(curves[0]->nodes, (Nodes{0x0D, 0x45, 0x45, 0x45, 0x49}));
  EXPECT_EQ(curves[0]->attr.outline->type, cgmimport::kOutlineNone);
  EXPECT_EQ(curves[1]->attr.fill->type, cgmimport::kFillNone);
  EXPECT_EQ(curves[1]->points, Shift({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
  // The second call is the outline alone. Node 2 turns from 0x45 into the start 0x05, which leaves
  // the gap, and the first and last nodes lose their closed bit 0x08, since a path with a gap must
  // not be joined up.
  EXPECT_EQ(curves[1]->nodes, (Nodes{0x05, 0x45, 0x05, 0x45, 0x45}));
}

TEST(PolygonSets, AllInvisibleEdgesAreFilledWithoutAnEdge) {
  BodyRun run("INTSTYLE SOLID;\nEDGEVIS ON;\nPOLYGONSET 0 0 INVIS 10 0 INVIS 10 10 CLOSEINVIS;\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 1u);
  // Either form is accepted: no outline at all, or one of type none.
  const auto& outline = curves[0]->attr.outline;
  EXPECT_TRUE(!outline || outline->type == cgmimport::kOutlineNone);
}

TEST(PolygonSets, SeveralSubpathsAndAnUnclosedLastOne) {
  // The last subpath ends on VIS instead of a closing flag, yet it comes out closed like the
  // first: (20, 20) is repeated after (30, 30), making 4 + 4 points in a single call.
  BodyRun run("INTSTYLE SOLID;\nPOLYGONSET 0 0 VIS 10 0 VIS 10 10 CLOSEVIS 20 20 VIS 30 20 VIS 30 30 VIS;\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0]->points, Shift({{0, 0}, {10, 0}, {10, 10}, {0, 0}, {20, 20}, {30, 20}, {30, 30}, {20, 20}}));
  EXPECT_EQ(curves[0]->nodes, (Nodes{0x0D, 0x45, 0x45, 0x49, 0x0D, 0x45, 0x45, 0x49}));
}

TEST(Rectangles, CornersInAnyOrderGiveSignedSizes) {
  BodyRun run("RECT 10 10 0 0;\n");
  const auto rects = run.port.Of(PortCall::kRectangle);
  ASSERT_EQ(rects.size(), 1u);
  // Sizes are the second corner minus the first, 0 - 10 = -10, and are not made positive. The
  // centre is the same for either order: 5 - 500 = -495.
  EXPECT_EQ(rects[0]->width, -10);
  EXPECT_EQ(rects[0]->height, -10);
  EXPECT_EQ(rects[0]->cx, -495);
  EXPECT_EQ(rects[0]->cy, -495);
}

TEST(Rectangles, EdgesOnlyWhenVisible) {
  // The same rectangle is drawn before and after EDGEVIS ON, so the outline is the one thing that
  // may differ. It is absent from the first because edges start out hidden.
  BodyRun run("INTSTYLE SOLID;\nRECT 0 0 10 10;\nEDGEVIS ON;\nRECT 0 0 10 10;\n");
  const auto rects = run.port.Of(PortCall::kRectangle);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_FALSE(rects[0]->attr.outline.has_value());
  EXPECT_TRUE(rects[1]->attr.outline.has_value());
}

TEST(HostPaths, NormalizeAndSplit) {
  // A start in the middle (0x05) becomes a line node (0x45) and the final 0x4D becomes 0x49,
  // giving one closed path fit for filling. The answer is 0 for this path with a gap and 1 for the
  // whole polygon further down.
  const Nodes in = {0x0D, 0x45, 0x05, 0x45, 0x4D};
  Nodes fill;
  EXPECT_EQ(cgmimport::NormalizePathNodeFlags(in.data(), 5, &fill), 0);
  EXPECT_EQ(fill, (Nodes{0x0D, 0x45, 0x45, 0x45, 0x49}));
  const Nodes polygon = {0x0C, 0x44, 0x48};
  EXPECT_EQ(cgmimport::NormalizePathNodeFlags(polygon.data(), 3, &fill), 1);
  const Points pts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  Points outP;
  Nodes outN;
  // Node 0 is followed at once by another start and node 4 by nothing, so neither has a line to
  // draw. Their points go with them, which keeps the two output arrays in step.
  const Nodes lone = {0x0D, 0x05, 0x45, 0x45, 0x0D};  // isolated start nodes are dropped
  cgmimport::SplitClosedSubpaths(pts.data(), lone.data(), 5, &outP, &outN);
  EXPECT_EQ(outN, (Nodes{0x05, 0x45, 0x45}));
  EXPECT_EQ(outP, (Points{{1, 0}, {1, 1}, {0, 1}}));
}

TEST(HostPaths, VdcPointsRoundHalfAwayFromZero) {
  // The halves matter: rounding to even would turn -2.5 into -2, and adding a half and flooring
  // would turn -1.5 into -1. Integer coordinates pass through unchanged.
  const CgmPoint in[3] = {{VdcReal(1.5), VdcReal(-1.5)}, {VdcReal(2.49), VdcReal(-2.5)}, {VdcInteger(7), VdcInteger(-7)}};
  HostPoint out[3];
  cgmimport::VdcPointsToPoints(in, 3, out);
  EXPECT_EQ(out[0], (HostPoint{2, -2}));
  EXPECT_EQ(out[1], (HostPoint{2, -3}));
  EXPECT_EQ(out[2], (HostPoint{7, -7}));
}

TEST(HostPaths, VdcToHostPointsIsTheTransformThenTheRounding) {
  // The third and sixth terms are the offsets, so (3, -7) gives 2.5 * 3 - 3.25 = 4.25 and -1.5 *
  // -7 + 7 = 17.5, rounded to (4, 18). The huge values go beyond what a 32-bit host coordinate can
  // hold.
  const Matrix2x3 m{2.5, 0, -3.25, 0, -1.5, 7.0};
  const CgmPoint in[] = {{VdcInteger(3), VdcInteger(-7)},       {VdcReal(0.3), VdcReal(-0.3)},
                         {VdcReal(1e300), VdcReal(-1e300)},     {VdcInteger(INT32_MAX), VdcInteger(INT32_MIN)},
                         {VdcReal(-1.1), VdcReal(4.0 / 3.0)}};
  constexpr uint32_t n = sizeof in / sizeof in[0];
  CgmPoint copy[n];
  // TransformVdcPoints changes its points in place, so it gets a copy and the fused call still
  // sees the original input.
  std::copy(in, in + n, copy);
  TransformVdcPoints(&m, copy, n);
  HostPoint expected[n], fused[n];
  cgmimport::VdcPointsToPoints(copy, n, expected);
  cgmimport::VdcToHostPoints(m, in, n, fused);
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(fused[i], expected[i]) << i;
}

TEST(HostPaths, VdcToHostPointsGivesTheSamePointsAndBoxOnEveryPath) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    Matrix2x3 m;
  } matrices[] = {
      {"scale", {66.0, 0, -500, 0, 66.0, 1200}},
      {"mirrored", {-3.5, 0, 10, 0, -0.25, -7}},
      {"saturating", {1e6, 0, 0, 0, -1e6, 5}},
      {"negative zero terms", {0.0, -0.0, -0.0, -0.0, -1.0, 0.0}},
      {"infinite", {inf, 0, 0, 0, 1, 0}},
      {"NaN offset", {1, 0, nan, 0, 1, 0}},
      {"sheared", {2, 0.5, 0, -0.5, 2, 0}},
  };
  const std::vector<CgmPoint> lists[] = {
      {{VdcInteger(3), VdcInteger(-7)}, {VdcInteger(0), VdcInteger(0)}, {VdcInteger(-12), VdcInteger(40)}},
      {{VdcInteger(INT32_MAX), VdcInteger(INT32_MIN)}, {VdcInteger(INT32_MIN), VdcInteger(INT32_MAX)}},
      // Integer points, then real ones: the rest goes the general way.
      {{VdcInteger(5), VdcInteger(6)}, {VdcReal(0.5), VdcReal(-2.5)}, {VdcInteger(-9), VdcInteger(1)}},
      {{VdcInteger(4), VdcReal(1.5)}},
  };
  // Each matrix meets each list, 28 pairs in all. The two-step route sets the expected values even
  // for infinite and NaN terms, so the fused route has to match it bit for bit in the points and
  // in the box it returns.
  for (const auto& [name, m] : matrices) {
    for (size_t l = 0; l < std::size(lists); ++l) {
      std::vector<CgmPoint> copy = lists[l];
      const uint32_t n = static_cast<uint32_t>(copy.size());
      TransformVdcPoints(&m, copy.data(), n);
      Points expected(n), got(n);
      cgmimport::VdcPointsToPoints(copy.data(), n, expected.data());
      const HostRect box = cgmimport::VdcToHostPoints(m, lists[l].data(), n, got.data());
      EXPECT_EQ(got, expected) << name << " list " << l;
      const HostRect want = cgmimport::GetPointsBBox(expected.data(), n);
      EXPECT_EQ(std::make_tuple(box.left, box.top, box.right, box.bottom),
                std::make_tuple(want.left, want.top, want.right, want.bottom))
          << name << " list " << l;
    }
  }
}

// The host port keeps one outline record for plain lines: nothing of one
// line may stay in the next.
TEST(HostPaths, LinesThroughTheHostPortKeepNothingOfTheLineBefore) {
  testing_support::ScopedTempDir dir;
  // The order of the lines is the point of the test: dashed, plain in another colour, with line
  // ends, then plain again. Each plain line follows one that had something extra to leave behind.
  const std::string path = dir.Write(
      "lines.cgm", ClearText("COLRTABLE 3 255 0 0;\nLINETYPE 2;\nLINEWIDTH 3;\nLINE 0 0 10 10;\n"
                             "LINETYPE 1;\nLINECOLR 3;\nLINE 0 0 20 0;\n"
                             "LINETYPE 8;\nLINE 0 0 0 20;\nLINETYPE 1;\nLINE 0 0 5 5;\n"));
  host::HostDocument doc;
  ASSERT_EQ(testing_support::ImportIntoDocument(path, &doc), 1);
  std::vector<const host::DocStyle*> styles;
  // The style pointers belong to the document's nodes, so doc has to stay alive and unchanged
  // while they are used.
  doc.ForEach([&](const host::DocNode& n, int) {
    if (n.kind == host::NodeKind::Path) styles.push_back(n.style.get());
  });
  ASSERT_EQ(styles.size(), 4u);
  for (const host::DocStyle* s : styles) ASSERT_TRUE(s && s->outline);
  EXPECT_EQ(styles[0]->outline->type, kOutlineDashed);
  EXPECT_FALSE(styles[0]->outline->dashes.empty());
  EXPECT_EQ(styles[1]->outline->type, kOutlineSolid);
  EXPECT_TRUE(styles[1]->outline->dashes.empty());
  EXPECT_EQ(styles[1]->outline->dashLength, 0u);
  EXPECT_NE(styles[1]->outline->colour, styles[0]->outline->colour);
  EXPECT_FALSE(styles[2]->lineEnds[0].points.empty());
  EXPECT_TRUE(styles[3]->lineEnds[0].points.empty() && styles[3]->lineEnds[1].points.empty());
  // LINECOLR 3 is still in force, so the fourth line must equal the second in full, although a
  // line with ends was drawn between them.
  EXPECT_EQ(*styles[3]->outline, *styles[1]->outline);
}

// A line of the revision the port last drew only changes the colour of the
// kept record; any other call refills it.
TEST(HostPaths, TheHostPortRecoloursOnlyALineOfTheRevisionItDrewLast) {
  host::HostDocument doc;
  UDIPORT udi(&doc);
  std::unique_ptr<cgmimport::DrawingPort> port = cgmimport::MakeHostDrawingPort(&udi);
  ASSERT_TRUE(port);
  // Builds attributes with an outline only. The dashed kind gets two dash entries, so a list left
  // over from it would show in the size compared at the end.
  auto outline = [](uint32_t type, int32_t width, uint8_t red) {
    cgmimport::DispAttrib a;
    a.outline.emplace();
    a.outline->type = type;
    a.outline->width = width;
    a.outline->colour = host::CLR_COLORSPEC::MakeRGB(red, 0, 0);
    if (type == cgmimport::kOutlineDashed) a.outline->dashes = {4, 1};
    return a;
  };
  const Points pts = {{0, 0}, {10, 10}};
  const Nodes nodes = {0x04, 0x44};
  const HostRect box{0, 10, 10, 0};
  const uint64_t first = port->NewOutlineRevision(), second = port->NewOutlineRevision();
  EXPECT_NE(first, second);
  const cgmimport::DispAttrib solid = outline(cgmimport::kOutlineSolid, 1000, 10);
  // Differs from solid in colour alone, as a caller must ensure when it sends both under one
  // revision: the port takes the other values from the record it kept.
  const cgmimport::DispAttrib recoloured = outline(cgmimport::kOutlineSolid, 1000, 20);
  const cgmimport::DispAttrib dashed = outline(cgmimport::kOutlineDashed, 3000, 30);
  const cgmimport::DispAttrib wide = outline(cgmimport::kOutlineSolid, 5000, 40);
  ASSERT_EQ(port->LinePolyCurve(solid, first, 2, pts.data(), nodes.data(), box), cgmimport::kUdiOk);
  ASSERT_EQ(port->LinePolyCurve(recoloured, first, 2, pts.data(), nodes.data(), box), cgmimport::kUdiOk);
  ASSERT_EQ(port->PolyCurve(dashed, 2, pts.data(), nodes.data(), box), cgmimport::kUdiOk);
  // The revision is the same as two calls earlier, but the dashed call has since refilled the
  // record. Changing just the colour here would leave width 3000 and the dashes in place of width
  // 1000 and none.
  ASSERT_EQ(port->LinePolyCurve(recoloured, first, 2, pts.data(), nodes.data(), box), cgmimport::kUdiOk);
  ASSERT_EQ(port->LinePolyCurve(wide, second, 2, pts.data(), nodes.data(), box), cgmimport::kUdiOk);
  std::vector<const host::DocStyle*> styles;
  doc.ForEach([&](const host::DocNode& n, int) {
    if (n.kind == host::NodeKind::Path) styles.push_back(n.style.get());
  });
  ASSERT_EQ(styles.size(), 5u);
  // One entry for each call above, in the order sent; recoloured stands twice because it was drawn
  // on both sides of the dashed path.
  const cgmimport::DispAttrib* sent[] = {&solid, &recoloured, &dashed, &recoloured, &wide};
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(styles[i] && styles[i]->outline) << i;
    const VGE_OUTLINE& got = *styles[i]->outline;
    const cgmimport::OutlineAttr& want = *sent[i]->outline;
    EXPECT_EQ(std::make_tuple(uint32_t{got.type}, got.width, got.colour, got.dashes.size()),
              std::make_tuple(want.type, want.width, want.colour, want.dashes.size()))
        << i;
  }
}

// One node cannot form an edge, so DrawPolyCurve answers with an error code, unlike a LINE of one
// point, which is passed over quietly.
TEST(HostPaths, APolygonSetOfOneNodeIsRefused) {
  importtest::RecordingPort port;
  cgmimport::DispAttrib attr;
  const HostPoint p{0, 0};
  const uint8_t n = 0x0D;
  EXPECT_EQ(cgmimport::DrawPolyCurve(port, attr, 1, &p, &n, HostRect{}), cgmimport::kUdiDataMissing);
}

}  // namespace
