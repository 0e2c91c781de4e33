/*
 * Checks how the pieces collected between the begin and end of a figure, compound line, compound
 * text path or protection region become a single path, and what reaches the port. The first tests
 * hand made-up pieces straight to the merge and compare points and nodes one by one. The next ones
 * import whole clear text metafiles and look at the recorded calls and their order, also where
 * begins and ends do not pair. The last ones call single callbacks to see the document's
 * collecting state between elements, or read a real drawing. Points and nodes run in parallel
 * throughout, one node for each point.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <unistd.h>

#include "codec/cgm_reader.h"
#include "codec/vocabulary.h"
#include "import/host_paths.h"
#include "import/import_callbacks.h"
#include "import/path_merge.h"
#include "model/document.h"
#include "tests/import/import_test_support.h"

namespace {

using importtest::ImportRun;
using importtest::PortCall;
using Nodes = std::vector<uint8_t>;
using Points = std::vector<HostPoint>;

// ---- The merge over pieces made by hand ---------------------------------------

PathPiece Piece(uint32_t code, Points points, Nodes nodes) {
  PathPiece p;
  p.elementCode = code;
  p.points = std::move(points);
  p.nodes = std::move(nodes);
  return p;
}
PathPiece Marker(uint32_t code) { return Piece(code, {}, {}); }
PathPiece End() { return Marker(kCgmEndFigure); }
PathPiece Line(Points p) {
  // The nodes are sized from p before p is moved away in the last statement. There must be at
  // least one point, because the first node is overwritten with the start of an open line.
  Nodes n(p.size(), 0x44);
  n[0] = 0x04;
  return Piece(kCgmLine, std::move(p), std::move(n));
}
PathPiece Rect(HostPoint a, HostPoint b) {
  // Five points, with the first corner repeated at the end: from (0, 0) and (10, 10) the path runs
  // (0, 0), (10, 0), (10, 10), (0, 10), (0, 0).
  return Piece(kCgmRect, {a, {b.x, a.y}, b, {a.x, b.y}, a}, {0x0D, 0x45, 0x45, 0x45, 0x4D});
}
// An open arc and a closed circle as curve pieces, the way the curve
// callbacks hand them over: a start node, control points and curve ends.
PathPiece Arc(HostPoint from, HostPoint to) {
  // The control points do not describe a true arc, and need not: the merge goes by codes and nodes
  // and passes the coordinates on. Arc((10, 0), (10, 10)) therefore has the control points (10,
  // 10) and (10, 0), which return unchanged in the expected results.
  return Piece(kCgmArcCtr, {from, {from.x, to.y}, {to.x, from.y}, to}, {0x04, 0xC4, 0xC4, 0x84});
}
PathPiece Circle(HostPoint at) {
  return Piece(kCgmCircle, {at, {at.x + 1, at.y}, {at.x + 1, at.y + 1}, at}, {0x0C, 0xC4, 0xC4, 0x88});
}

struct Merged {
  Points points;
  Nodes nodes;
};

// Counting and filling go over the pieces separately and have to agree, so the count is checked
// against the real length for each merge made here, including the random ones below.
Merged MergeFigure(const std::vector<PathPiece>& pieces) {
  Merged m;
  cgmimport::FillFigurePath(pieces, &m.points, &m.nodes);
  EXPECT_EQ(cgmimport::CountFigurePoints(pieces), m.nodes.size());
  EXPECT_EQ(m.points.size(), m.nodes.size());
  return m;
}

TEST(FigureMerge, PiecesBecomeClosedSubpaths) {
  const HostPoint a{0, 0}, b{10, 0}, c{10, 10}, d{20, 20}, e{30, 20};
  struct Case {
    const char* name;
    std::vector<PathPiece> pieces;
    Points points;
    Nodes nodes;
  };
  // In the first case the line arrives with the open start 0x04. The merge turns that into the
  // closed start 0x0C and adds the first point once more at the end, so three points become four.
  // After two rectangles the very first start is added too, making 5 + 5 + 1 = 11 points. With a
  // connecting edge, d stands twice: once as the end of the joining line and once as the start of
  // the next piece.
  const Case cases[] = {
      {"one polyline is closed by its start", {Line({a, b, c}), End()}, {a, b, c, a}, {0x0C, 0x44, 0x44, 0x0C}},
      {"two rectangles, then the first start",
       {Rect(a, c), Rect(d, e), End()},
       {a, b, c, {0, 10}, a, d, {30, 20}, e, {20, 20}, d, a},
       {0x0D, 0x45, 0x45, 0x45, 0x4D, 0x0D, 0x45, 0x45, 0x45, 0x4D, 0x0C}},
      {"an open arc goes on from a line",
       {Line({a, b}), Arc(b, c), End()},
       {a, b, b, {10, 10}, {10, 0}, c, a},
       {0x0C, 0x44, 0x44, 0xC4, 0xC4, 0x84, 0x0C}},
      {"an open piece is closed before a closed one",
       {Line({a, b, c}), Circle(d), End()},
       {a, b, c, a, d, {21, 20}, {21, 21}, d},
       {0x0C, 0x44, 0x44, 0x48, 0x0C, 0xC4, 0xC4, 0x88}},
      {"a closed piece followed by an open one starts a subpath",
       {Rect(a, c), Line({d, e}), End()},
       {a, b, c, {0, 10}, a, d, e, d},
       {0x0D, 0x45, 0x45, 0x45, 0x4D, 0x0C, 0x44, 0x0C}},
      {"NEW REGION closes the open subpath",
       {Line({a, b, c}), Marker(kCgmNewRegion), Line({d, e}), End()},
       {a, b, c, a, d, e, d},
       {0x0C, 0x44, 0x44, 0x0C, 0x0C, 0x44, 0x0C}},
      {"CONNECTING EDGE draws a line to the next piece",
       {Line({a, b}), Marker(kCgmConnEdge), Line({d, e}), End()},
       {a, b, d, d, e, a},
       {0x0C, 0x44, 0x48, 0x04, 0x44, 0x0C}},
      {"CONNECTING EDGE before a closed piece closes the open one",
       {Line({a, b, c}), Marker(kCgmConnEdge), Rect(d, e), End()},
       {a, b, c, a, d, {30, 20}, e, {20, 20}, d},
       {0x0C, 0x44, 0x44, 0x48, 0x0D, 0x45, 0x45, 0x45, 0x49}},
      {"a CONNECTING EDGE before anything connects nothing",
       {Marker(kCgmConnEdge), Line({a, b, c}), End()},
       {a, b, c, a},
       {0x0C, 0x44, 0x44, 0x0C}},
      {"a closed polygon ends on its start: its last node closes",
       {Piece(kCgmPolygon, {a, b, c, a}, {0x0C, 0x44, 0x44, 0x48}), End()},
       {a, b, c, a},
       {0x0C, 0x44, 0x44, 0x48}},
      {"a piece of another code takes no part",
       {Line({a, b, c}), Piece(kCgmRestrText, {d}, {0x04}), End()},
       {a, b, c, a},
       {0x0C, 0x44, 0x44, 0x0C}},
      {"pieces after the end piece are not merged", {Line({a, b}), End(), Line({d, e})}, {a, b, a}, {0x0C, 0x44, 0x0C}},
      {"markers alone give nothing", {Marker(kCgmNewRegion), Marker(kCgmConnEdge), End()}, {}, {}},
  };
  for (const Case& c : cases) {
    const Merged m = MergeFigure(c.pieces);
    EXPECT_EQ(m.nodes, c.nodes) << c.name;
    EXPECT_EQ(m.points, c.points) << c.name;
  }
}

// The two sets have no code in common, so a code can be an open piece or a closed one but not
// both. A code in neither set takes no part in a merge, and a newly supported primitive has to be
// entered here as well as in the predicate.
TEST(FigureMerge, OnlyTheListedCodesAreOpenOrClosedPieces) {
  const std::set<uint32_t> open = {kCgmLine,     kCgmEllipArc, kCgmIncrLine,  kCgmDisjtLine, kCgmIncrDisjtLine,
                                   kCgmArc3Pt,   kCgmArcCtr,   kCgmArcCtrRev, kCgmHyperbArc, kCgmParabArc,
                                   kCgmNub,      kCgmNurb,     kCgmPolyBezier};
  const std::set<uint32_t> closed = {kCgmPolygon, kCgmEllipse, kCgmIncrPolygon, kCgmPolygonSet,  kCgmIncrPolygonSet,
                                     kCgmRect,    kCgmCircle,  kCgmArc3PtClose, kCgmArcCtrClose, kCgmEllipArcClose};
  for (uint32_t code = 0; code < 190; ++code) {
    EXPECT_EQ(cgmimport::IsOpenPrimitive(code), open.count(code) == 1) << code;
    EXPECT_EQ(cgmimport::IsClosedPrimitive(code), closed.count(code) == 1) << code;
    EXPECT_EQ(cgmimport::IsPieceMarker(code), code == kCgmConnEdge || code == kCgmNewRegion) << code;
  }
}

// Runs of markers are cut to their ends as they arrive; the merge must not
// tell the difference, whatever surrounds them.
TEST(FigureMerge, CuttingMarkerRunsChangesNothing) {
  // The seed is fixed and the numbers are reduced with % and not a library distribution, whose
  // results may differ between standard libraries. A failing round therefore comes back with the
  // same number.
  std::mt19937 random(12345);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 400; ++round) {
    std::vector<PathPiece> all, cut;
    const int length = 1 + pick(14);
    for (int i = 0; i < length; ++i) {
      const HostPoint p{pick(50), pick(50)}, q{pick(50), pick(50)};
      PathPiece piece;
      // Two of the five kinds are markers, so runs of several markers turn up often, also at the
      // very start and just before the end piece.
      switch (pick(5)) {
        case 0: piece = Line({p, q}); break;
        case 1: piece = Rect(p, q); break;
        case 2: piece = Arc(p, q); break;
        case 3: piece = Marker(kCgmNewRegion); break;
        default: piece = Marker(kCgmConnEdge); break;
      }
      // Trimming comes before the new marker is added and only when the new piece is a marker.
      // "all" gets the same piece without trimming, so the two lists differ in nothing but the
      // inside of marker runs.
      if (cgmimport::IsPieceMarker(piece.elementCode)) cgmimport::TrimMarkerRun(cut);
      all.push_back(piece);
      cut.push_back(piece);
    }
    all.push_back(End());
    cut.push_back(End());
    const Merged whole = MergeFigure(all), trimmed = MergeFigure(cut);
    ASSERT_EQ(whole.nodes, trimmed.nodes) << round;
    ASSERT_EQ(whole.points, trimmed.points) << round;
  }
}

TEST(CompoundMerge, OpenPiecesAreOneContinuousPath) {
  const HostPoint a{0, 0}, b{10, 0}, c{10, 10}, d{20, 20};
  Points points;
  Nodes nodes;
  // The rectangle is left out because it is closed. The pieces after the first lose their start
  // node to 0x44, which draws a line to them: b stands twice, as the end of the line and the start
  // of the arc, and the total is 2 + 4 + 2 = 8 points.
  cgmimport::MergeCompoundLine({Line({a, b}), Rect(c, d), Arc(b, c), Line({c, d})}, &points, &nodes);
  EXPECT_EQ(points, (Points{a, b, b, {10, 10}, {10, 0}, c, c, d}));
  EXPECT_EQ(nodes, (Nodes{0x04, 0x44, 0x44, 0xC4, 0xC4, 0x84, 0x44, 0x44}));
  // A closed piece first is dropped, and the path still begins with a start.
  cgmimport::MergeCompoundLine({Rect(c, d), Line({a, b}), Line({c, d})}, &points, &nodes);
  EXPECT_EQ(nodes, (Nodes{0x04, 0x44, 0x44, 0x44}));
  cgmimport::MergeCompoundLine({Rect(c, d)}, &points, &nodes);
  EXPECT_TRUE(points.empty() && nodes.empty());
}

// ---- Callbacks through an import ----------------------------------------------

// One unit of VDC is one host unit, VDC (0, 0) lands on host (-500, -500).
struct BodyRun : ImportRun {
  // The page is set before Run, since the import needs it to place the picture: 1000 host units
  // across for 1000 VDC units. The run happens in the constructor, so whatever must be set on the
  // port beforehand calls for a plain ImportRun instead.
  explicit BodyRun(const std::string& body, const std::string& version = "3", const std::string& picture = "") {
    record.SetPageRect(HostRect{0, 0, 1000, 0});
    Run("BEGMF 'test';\nMFVERSION " + version + ";\nBEGPIC 'p';\n" + picture + "VDCEXT 0 0 1000 1000;\nBEGPICBODY;\n" +
        body + "ENDPIC;\nENDMF;\n");
  }
  std::vector<const PortCall*> Curves() const { return port.Of(PortCall::kPolyCurve); }
  // Position of the first call of a kind or message, or -1.
  int IndexOf(PortCall::Kind kind, uint32_t message = 0) const {
    for (size_t i = 0; i < port.calls.size(); ++i)
      if (port.calls[i].kind == kind && (kind != PortCall::kMessage || port.calls[i].message == message))
        return static_cast<int>(i);
    return -1;
  }
};

// Expected points are written in VDC and moved to host coordinates here, so (10, 0) becomes (-490,
// -500).
Points Shift(Points p) {
  for (auto& q : p) {
    q.x -= 500;
    q.y -= 500;
  }
  return p;
}

TEST(Figures, APolylineIsFilledClosedAndOutlinedOpen) {
  // The open line cannot be filled and outlined in one call, as the fill needs the closing side
  // and the outline must not show it. The fill goes out first without an outline, and the open
  // path follows without a fill.
  BodyRun run("INTSTYLE SOLID;\nEDGEVIS ON;\nBEGFIGURE;\nLINE 0 0 10 0 10 10;\nENDFIGURE;\n");
  ASSERT_EQ(run.result, 1);
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_EQ(curves[0]->points, Shift({{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
  EXPECT_EQ(curves[0]->nodes, (Nodes{0x0C, 0x44, 0x44, 0x48}));
  EXPECT_EQ(curves[0]->attr.outline->type, cgmimport::kOutlineNone);
  EXPECT_EQ(curves[1]->nodes, (Nodes{0x04, 0x44, 0x44}));
  EXPECT_EQ(curves[1]->attr.fill->type, cgmimport::kFillNone);
}

TEST(Figures, TwoRectanglesAreOneCall) {
  BodyRun run("INTSTYLE SOLID;\nBEGFIGURE;\nRECT 0 0 10 10;\nRECT 20 20 30 30;\nENDFIGURE;\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(run.port.Count(PortCall::kRectangle), 0u);
  // Neither rectangle is drawn by itself. The path has both sets of five nodes and one more that
  // returns to the first start, VDC (0, 0).
  EXPECT_EQ(curves[0]->nodes, (Nodes{0x0D, 0x45, 0x45, 0x45, 0x49, 0x0D, 0x45, 0x45, 0x45, 0x49, 0x0C}));
  EXPECT_EQ(curves[0]->points.back(), (HostPoint{-500, -500}));
}

TEST(Figures, DrawnWithTheAttributesOfTheFirstPiece) {
  // The new colour and the edges set between the polygons must not reach the figure, but they must
  // not get lost either: the polygon after ENDFIGURE is blue. The path has 4 + 4 + 1 = 9 nodes.
  // Direct colour mode is set in the picture so that FILLCOLR takes three components.
  BodyRun run(
      "INTSTYLE SOLID;\nFILLCOLR 255 0 0;\nBEGFIGURE;\nPOLYGON 0 0 10 0 10 10;\n"
      "FILLCOLR 0 0 255;\nEDGEVIS ON;\nPOLYGON 20 20 30 20 30 30;\nENDFIGURE;\nPOLYGON 0 0 1 0 1 1;\n",
      "3", "COLRMODE DIRECT;\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_EQ(curves[0]->nodes.size(), 9u);
  EXPECT_EQ(curves[0]->attr.fill->colour, host::CLR_COLORSPEC::MakeRGB(255, 0, 0));
  EXPECT_FALSE(curves[0]->attr.outline && curves[0]->attr.outline->type != cgmimport::kOutlineNone);
  EXPECT_EQ(curves[1]->attr.fill->colour, host::CLR_COLORSPEC::MakeRGB(0, 0, 255));
}

TEST(Figures, AHatchedFigureHasItsHatch) {
  BodyRun run("INTSTYLE HATCH;\nHATCHINDEX 1;\nBEGFIGURE;\nPOLYGON 0 0 10 0 10 10;\nENDFIGURE;\n");
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0]->attr.fill->type, cgmimport::kFillHatch);
}

TEST(Figures, EmptyOrVersionOneFiguresLeavePrimitivesToThemselves) {
  struct Case {
    const char* body;
    const char* version;
    size_t curves;
  };
  // A figure with nothing to draw must still stop the collecting at its end, or the lines after it
  // would vanish. In a version 1 file the figure and region elements have no effect: both lines of
  // the third case are drawn singly, and the markers between them cause no failure.
  const Case cases[] = {
      {"BEGFIGURE;\nENDFIGURE;\nLINE 0 0 1 1;\nLINE 2 2 3 3;\n", "3", 2},
      {"BEGFIGURE;\nNEWREGION;\nCONNEDGE;\nENDFIGURE;\nLINE 0 0 1 1;\n", "3", 1},
      {"BEGFIGURE;\nLINE 0 0 1 1;\nCONNEDGE;\nLINE 2 2 3 3;\nNEWREGION;\nENDFIGURE;\n", "1", 2},
      {"BEGPROTREGION 1;\nLINE 0 0 1 1;\nENDPROTREGION;\n", "1", 1},
  };
  for (const Case& c : cases) {
    BodyRun run(std::string("EDGEVIS ON;\n") + c.body, c.version);
    EXPECT_EQ(run.result, 1) << c.body;
    EXPECT_EQ(run.Curves().size(), c.curves) << c.body;
  }
}

TEST(ProtectionRegions, DrawNothingAndClipWhatFollowsOnceTurnedOn) {
  // The rectangle only defines region 7 and is not drawn, which leaves the two lines as the
  // drawings. The value 2 in PROTREGION turns the region on and 1 turns it off again.
  BodyRun run(
      "BEGPROTREGION 7;\nRECT 0 0 100 100;\nENDPROTREGION;\nLINE 0 0 5 5;\nPROTREGION 7 2;\nLINE 1 1 6 6;\n"
      "PROTREGION 7 1;\n");
  ASSERT_EQ(run.result, 1);
  EXPECT_EQ(run.port.Drawings(), 2u);
  const auto clips = run.port.Of(PortCall::kAddClip);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0]->region.kind, 4u);
  EXPECT_EQ(clips[0]->mode, 1u);
  EXPECT_EQ(clips[0]->region.points, Shift({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}));
  EXPECT_EQ(clips[0]->region.nodes, (Nodes{0x0D, 0x45, 0x45, 0x45, 0x49}));
  // The region goes on before the second line and off after it.
  const auto& calls = run.port.calls;
  const int clipAt = run.IndexOf(PortCall::kAddClip);
  const auto curves = run.Curves();
  // The pointers from Of lead into port.calls, whose elements lie one after the other, so a lower
  // address means an earlier call.
  EXPECT_LT(&calls[static_cast<size_t>(clipAt)], curves[1]);
  EXPECT_GT(&calls[static_cast<size_t>(clipAt)], curves[0]);
  EXPECT_EQ(run.port.Count(PortCall::kClearClip), 2u);
}

TEST(Compounds, ACompoundLineIsOneLineInAGroup) {
  // The polygon is left out, and the three lines are joined to one path of six points although a
  // new line width comes before the last of them.
  BodyRun run(
      "INTSTYLE SOLID;\nBEGCOMPOLINE;\nLINE 0 0 10 0;\nPOLYGON 50 50 60 50 60 60;\nLINE 10 10 20 20;\n"
      "LINEWIDTH 9;\nLINE 30 30 40 40;\nENDCOMPOLINE;\n");
  ASSERT_EQ(run.result, 1);
  const auto curves = run.Curves();
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0]->points, Shift({{0, 0}, {10, 0}, {10, 10}, {20, 20}, {30, 30}, {40, 40}}));
  EXPECT_EQ(curves[0]->nodes, (Nodes{0x04, 0x44, 0x44, 0x44, 0x44, 0x44}));
  // A line, even under a solid interior style.
  EXPECT_TRUE(curves[0]->attr.outline.has_value());
  EXPECT_FALSE(curves[0]->attr.fill && curves[0]->attr.fill->type != cgmimport::kFillNone);
  const int begin = run.IndexOf(PortCall::kBeginGroup), end = run.IndexOf(PortCall::kEndGroup);
  ASSERT_GE(begin, 0);
  EXPECT_LT(&run.port.calls[static_cast<size_t>(begin)], curves[0]);
  EXPECT_GT(&run.port.calls[static_cast<size_t>(end)], curves[0]);
}

TEST(Compounds, ATextPathSendsItsDirectionAndAlignment) {
  struct Case {
    const char* attributes;
    uint32_t direction, vertical, horizontal;
  };
  // Up and down share direction 1, and left has the same 3 as the default. "Continuous" horizontal
  // alignment is sent as 1, like left. The messages go out even though there is no text between
  // begin and end.
  const Case cases[] = {
      {"", 3, 4, 1},
      {"TEXTPATH UP;\nTEXTALIGN CTR TOP 0 0;\n", 1, 2, 3},
      {"TEXTPATH DOWN;\nTEXTALIGN RIGHT HALF 0 0;\n", 1, 3, 2},
      {"TEXTPATH LEFT;\nTEXTALIGN LEFT BOTTOM 0 0;\n", 3, 1, 1},
      {"TEXTALIGN CONTHORIZ CAP 0 0;\n", 3, 4, 1},
  };
  for (const Case& c : cases) {
    BodyRun run(std::string(c.attributes) + "BEGCOMPOTEXTPATH;\nENDCOMPOTEXTPATH;\n");
    ASSERT_EQ(run.result, 1) << c.attributes;
    const int begin = run.IndexOf(PortCall::kMessage, cgmimport::kUdiMsgBeginCompoundTextPath);
    ASSERT_GE(begin, 0) << c.attributes;
    EXPECT_EQ(run.port.calls[static_cast<size_t>(begin)].words,
              (std::vector<uint32_t>{0, c.direction, 0, 0, 0, c.vertical, 0, c.horizontal, 0}))
        << c.attributes;
    EXPECT_EQ(run.port.MessageCount(cgmimport::kUdiMsgEndCompoundTextPath), 1u);
  }
}

TEST(Compounds, AGroupThePortRefusedIsNotEnded) {
  ImportRun run;
  // The answer has to be in place before the run. When the group is refused the line is drawn all
  // the same and the import succeeds, but no end may follow for a group that was not begun.
  run.port.groupAnswer = cgmimport::kUdiFailed;
  run.Run(importtest::ClearText("BEGCOMPOLINE;\nLINE 0 0 1 1;\nENDCOMPOLINE;\n"));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.port.Count(PortCall::kBeginGroup), 1u);
  EXPECT_EQ(run.port.Count(PortCall::kEndGroup), 0u);
  EXPECT_EQ(run.port.Count(PortCall::kPolyCurve), 1u);
}

// Begins and ends that do not pair: the import fails on a misplaced end, and
// whatever it opened on the port it closes, before the page ends.
TEST(UnbalancedElements, MisplacedEndsFailAndOpenOnesAreClosed) {
  struct Case {
    const char* body;
    int result;
    size_t curves, groupsBegun, groupsEnded, textPathsBegun, textPathsEnded;
  };
  // A misplaced end of a figure or region fails, while a spare end of a compound is passed over.
  // In the nested figure the first ENDFIGURE draws both lines as one path and the second is
  // misplaced: result 0 with one curve. Nested compound lines share one group that closes at the
  // first end, so the line after it is drawn alone, making two curves. A compound line inside a
  // compound text path opens no group of its own.
  const Case cases[] = {
      {"ENDFIGURE;\n", 0, 0, 0, 0, 0, 0},
      {"ENDPROTREGION;\n", 0, 0, 0, 0, 0, 0},
      {"CONNEDGE;\n", 0, 0, 0, 0, 0, 0},
      {"NEWREGION;\n", 0, 0, 0, 0, 0, 0},
      {"BEGFIGURE;\nENDCOMPOLINE;\n", 0, 0, 0, 0, 0, 0},
      {"ENDCOMPOLINE;\nENDCOMPOTEXTPATH;\nLINE 0 0 1 1;\n", 1, 1, 0, 0, 0, 0},
      {"BEGFIGURE;\nLINE 0 0 1 1;\nBEGFIGURE;\nLINE 2 2 3 3;\nENDFIGURE;\nENDFIGURE;\n", 0, 1, 0, 0, 0, 0},
      {"BEGCOMPOLINE;\nBEGCOMPOLINE;\nLINE 0 0 1 1;\nENDCOMPOLINE;\nLINE 2 2 3 3;\nENDCOMPOLINE;\n", 1, 2, 1, 1, 0, 0},
      {"BEGCOMPOTEXTPATH;\nBEGCOMPOLINE;\nENDCOMPOLINE;\nENDCOMPOTEXTPATH;\n", 1, 0, 0, 0, 1, 1},
      {"BEGFIGURE;\nLINE 0 0 1 1;\n", 1, 1, 0, 0, 0, 0},
      {"BEGPROTREGION 1;\nLINE 0 0 1 1;\n", 1, 0, 0, 0, 0, 0},
      {"BEGCOMPOLINE;\nLINE 0 0 1 1;\n", 1, 1, 1, 1, 0, 0},
      {"BEGCOMPOTEXTPATH;\n", 1, 0, 0, 0, 1, 1},
      {"BEGCOMPOLINE;\nBEGFIGURE;\nPOLYGON 0 0 1 0 1 1;\nENDFIGURE;\nLINE 2 2 3 3;\n", 1, 2, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    BodyRun run(std::string("INTSTYLE SOLID;\n") + c.body);
    EXPECT_EQ(run.result, c.result) << c.body;
    if (c.result == 0) {
      EXPECT_FALSE(run.Message().empty()) << c.body;
    }
    EXPECT_EQ(run.Curves().size(), c.curves) << c.body;
    EXPECT_EQ(run.port.Count(PortCall::kBeginGroup), c.groupsBegun) << c.body;
    EXPECT_EQ(run.port.Count(PortCall::kEndGroup), c.groupsEnded) << c.body;
    EXPECT_EQ(run.port.MessageCount(cgmimport::kUdiMsgBeginCompoundTextPath), c.textPathsBegun) << c.body;
    EXPECT_EQ(run.port.MessageCount(cgmimport::kUdiMsgEndCompoundTextPath), c.textPathsEnded) << c.body;
    if (c.result == 1) {
      // Nothing drawn or ended after the page.
      const int endPage = run.IndexOf(PortCall::kMessage, cgmimport::kUdiMsgEndPage);
      ASSERT_GE(endPage, 0) << c.body;
      // The end of the page must be the very last call. A group or text path closed later would
      // come after the page it belongs to.
      EXPECT_EQ(static_cast<size_t>(endPage), run.port.calls.size() - 1) << c.body;
    }
  }
}

TEST(UnbalancedElements, AFigureLeftOpenEndsWithItsPicture) {
  ImportRun run;
  // The open figure is drawn when picture 'a' ends, which is one curve. The two lines of 'b' must
  // then be drawn singly; if the collecting went on into the next picture they would be missing
  // from the total of 3.
  run.Run(
      "BEGMF 'two';\nMFVERSION 3;\nBEGPIC 'a';\nBEGPICBODY;\nINTSTYLE SOLID;\nBEGFIGURE;\nLINE 0 0 1 0 1 1;\nENDPIC;\n"
      "BEGPIC 'b';\nBEGPICBODY;\nINTSTYLE SOLID;\nLINE 5 5 6 6;\nLINE 7 7 8 8;\nENDPIC;\nENDMF;\n");
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.port.Count(PortCall::kPolyCurve), 3u);
}

TEST(UnbalancedElements, AFileCutInsideAFigureFailsWithoutDrawingIt) {
  ImportRun run;
  // There is no ENDPIC here, so nothing ends the figure in an orderly way: its piece is dropped
  // and the import reports failure.
  run.Run("BEGMF 'cut';\nMFVERSION 3;\nBEGPIC 'a';\nBEGPICBODY;\nINTSTYLE SOLID;\nBEGFIGURE;\nLINE 0 0 1 0 1 1;\n");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.port.Count(PortCall::kPolyCurve), 0u);
}

TEST(UnbalancedElements, ManyPiecesAreOneDrawing) {
  std::string body = "INTSTYLE SOLID;\nBEGFIGURE;\n";
  constexpr int kLines = 20000;
  for (int i = 0; i < kLines; ++i) {
    body += "LINE " + std::to_string(i % 1000) + " 0 " + std::to_string(i % 1000) + " 10;\n";
    // Each second line is followed by a run of four markers, so trimming and merging both work on
    // a long list. The 20000 lines of two points each alone make 40000 nodes, and all must arrive
    // in a single call.
    if (i % 2) body += "NEWREGION;\nCONNEDGE;\nNEWREGION;\nCONNEDGE;\n";
  }
  body += "ENDFIGURE;\n";
  BodyRun run(body);
  ASSERT_EQ(run.result, 1);
  ASSERT_EQ(run.Curves().size(), 1u);
  EXPECT_GT(run.Curves()[0]->nodes.size(), 2u * kLines);
}

// ---- Callbacks called one by one --------------------------------------------------

// A document with its callback context, and a call of one callback.
struct Direct {
  // services points to port, and ctx points to doc, record, pass and services, all in this same
  // object. A copied Direct would go on using the members of the original, so each test makes its
  // own.
  WCGMDocument doc;
  FLTCLIPDATA record;
  importtest::RecordingPort port;
  cgmimport::HostServices services{&port, nullptr, nullptr};
  cgmimport::ImportPassContext pass;
  cgmimport::ImportCallbackContext ctx;

  // The mode decides where primitives go: with 0 they are drawn on the port, with 1 they are
  // recorded in pass.primitives. Version 3 is set by hand because no MFVERSION element is read
  // here, and figures have no effect in a version 1 file.
  explicit Direct(int mode) : doc(mode) {
    doc.currentState.Reset();
    doc.metafile.version = 3;
    ctx.document = &doc;
    ctx.record = &record;
    ctx.pass = &pass;
    ctx.host = &services;
  }
  CgmCallbackInfo Info(int32_t code) { return CgmCallbackInfo{code, cgmimport::AsUserData(&ctx)}; }
  int Call(CgmElementCallback callback, int32_t code) {
    const CgmCallbackInfo info = Info(code);
    return callback(&info);
  }
  int Line(int32_t code = kCgmLine) {
    // The points live on the stack and are gone when this returns, so a polyline that is collected
    // for a figure must not depend on them afterwards.
    CgmPoint p[2] = {{VdcInteger(0), VdcInteger(0)}, {VdcInteger(4), VdcInteger(4)}};
    CgmPointList list{2, 0, p};
    const CgmCallbackInfo info = Info(code);
    return cgmimport::OnPolyline(&info, &list);
  }
};

TEST(FigureCallbacks, MarkersAloneKeepThePieceListSmall) {
  Direct d(0);
  ASSERT_EQ(d.Call(cgmimport::OnBeginFigure, kCgmBegFigure), 0);
  d.Line();
  for (int i = 0; i < 100000; ++i)
    ASSERT_EQ(d.Call(cgmimport::OnConnectingEdge, i % 3 ? kCgmConnEdge : kCgmNewRegion), 0);
  // What may remain is the line and the two ends of the marker run behind it, however many markers
  // came.
  EXPECT_LE(d.doc.pathPieces.size(), 3u);
  EXPECT_EQ(d.Call(cgmimport::OnEndFigure, kCgmEndFigure), 0);
  EXPECT_TRUE(d.doc.pathPieces.empty());
  EXPECT_EQ(d.doc.collectingPieces, 0u);
  EXPECT_EQ(d.doc.figureOpen, 0u);
}

TEST(FigureCallbacks, ASymbolLibraryDocumentRecordsInsteadOfDrawing) {
  using cgmimport::PrimitiveRecord;
  Direct d(1);
  d.Call(cgmimport::OnBeginFigure, kCgmBegFigure);
  d.Line();
  d.Line();
  // Inside a figure the lines are only collected. The record for them appears when the figure
  // ends.
  EXPECT_TRUE(d.pass.primitives.empty());
  d.Call(cgmimport::OnEndFigure, kCgmEndFigure);
  // Text path 2 must be set before the compound begins, because the begin record takes the
  // direction from the state at that moment; it comes out as 1.
  d.doc.currentState.textPath = 2;
  d.Call(cgmimport::OnBeginCompound, kCgmBegCompoTextPath);
  d.Line();
  d.Call(cgmimport::OnEndCompound, kCgmEndCompoTextPath);
  EXPECT_EQ(d.doc.compoundTextPathOpen, 0u);
  EXPECT_EQ(d.doc.collectingPieces, 0u);
  // This line comes after the text path has ended, so it must become a record of its own with its
  // own code. If collecting were still on it would be missing from the list.
  d.Line();
  d.Call(cgmimport::OnBeginCompound, kCgmBegCompoLine);
  d.Call(cgmimport::OnEndCompound, kCgmEndCompoLine);
  EXPECT_TRUE(d.port.calls.empty());

  const auto& r = d.pass.primitives;
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0].kind, cgmimport::kPrimPath);
  EXPECT_EQ(r[0].elementCode, static_cast<uint32_t>(kCgmEndFigure));
  // Two lines of two points and the return to the start give five nodes. The start of the second
  // line has become 0x44, so the open lines run on in one subpath.
  EXPECT_EQ(r[0].path.nodes, (Nodes{0x0C, 0x44, 0x44, 0x44, 0x0C}));
  EXPECT_EQ(r[1].kind, cgmimport::kPrimBeginCompoundTextPath);
  ASSERT_TRUE(r[1].textPath);
  EXPECT_EQ(r[1].textPath->words[cgmimport::CompoundTextPathRecord::kDirection], 1u);
  EXPECT_EQ(r[2].kind, cgmimport::kPrimPath);
  // The line from inside the text path carries the code of the end element, not of a line, and
  // stands between the begin and end records. The order of the records is the order in which they
  // would be drawn.
  EXPECT_EQ(r[2].elementCode, static_cast<uint32_t>(kCgmEndCompoTextPath));
  EXPECT_EQ(r[3].kind, cgmimport::kPrimEndCompoundTextPath);
  EXPECT_EQ(r[4].kind, cgmimport::kPrimPath);
  EXPECT_EQ(r[4].elementCode, static_cast<uint32_t>(kCgmLine));
  EXPECT_EQ(r[5].kind, cgmimport::kPrimBeginGroup);
  EXPECT_EQ(r[6].kind, cgmimport::kPrimEndGroup);
}

// ---- Real input ---------------------------------------------------------------------

// Each of the two figures of this GREX drawing is a pair of polygons; they
// are drawn as one path of two closed subpaths each, in place of four.
TEST(FigureCorpus, GrexFiguresAreDrawnAsOnePathEach) {
  const std::string path = std::string(CGM_CORPUS_DIR) + "/nav1.cgm";
  // The drawing is not needed for the other tests, so without it this one is skipped and does not
  // fail.
  if (::access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus: " << path;
  importtest::MetafileOnDisk file(importtest::U16(path));
  ImportRun run;
  ASSERT_EQ(run.Run(file), 1) << platform::Utf16ToUtf8(run.Message());
  size_t figures = 0;
  for (const PortCall* c : run.port.Of(PortCall::kPolyCurve)) {
    // A polygon drawn alone starts one closed subpath.
    if (std::count(c->nodes.begin(), c->nodes.end(), uint8_t{0x0C}) < 2) continue;
    ++figures;
    EXPECT_EQ(c->nodes.front(), 0x0C);
    // A figure of two polygons has 0x0C three times: at both starts and at this last return. The
    // count above therefore lets figures through and keeps single polygons out.
    EXPECT_EQ(c->nodes.back(), 0x0C);  // the first polygon's start ends the figure
    EXPECT_EQ(c->points.back(), c->points.front());
  }
  EXPECT_EQ(figures, 2u);
}

}  // namespace
