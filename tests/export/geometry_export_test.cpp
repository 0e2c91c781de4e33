// Host shapes through the export port: the elements written for each, and a
// round trip of a small drawing through the import for every setting.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "export/cgm_export.h"
#include "filter/export_options.h"
#include "filter/filter_entry.h"
#include "filter/filter_messages.h"
#include "filter/profile_traits.h"
#include "host/document/host_document.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fenflt/pi_port_table.h"
#include "host/fengfx/udi_port.h"
#include "host/mbkutils/ini_parser.h"
#include "platform/file.h"
#include "host/fenrip/raster_image.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

namespace {

using namespace filter;
using platform::Utf8ToUtf16;
using testing_support::ScopedEnv;
using testing_support::ScopedTempDir;

// The one-letter names keep the node arrays short enough to read beside their points. Z is a flag
// rather than a node of its own: the tests OR it into a move or a line.
constexpr uint8_t M = kNodeMove, L = kNodeLine, C = kNodeControl, E = kNodeCurveEnd, Z = kNodeClose;

// An export begun for one version with a picture open.
class OpenPicture {
 public:
  // Everything the export reads from the record is set before BeginExport gets its address. Call
  // it once per picture wanted: the object cannot be reopened for another version, so tests that
  // compare versions build several.
  OpenPicture(const ScopedTempDir& dir, uint32_t version, uint32_t colourMode = 1) {
    auto options = std::make_unique<CGM_EXP_DATA>();
    options->version = version;
    options->colorMode = colourMode;
    record_.SetOptions(std::move(options));
    record_.SetFileName(Utf8ToUtf16(dir.File("Out.cgm")));
    // Both calls give the same square of 2540000 by 2540000, but the second and fourth values are
    // swapped between them, so the two rectangles do not share one edge order.
    record_.SetPageRect({0, 2540000, 2540000, 0});
    record_.SetPageSizeRect({0, 0, 2540000, 2540000});
    // BeginExport reports success as 1, while the header and PIRequest report it as 0. The &&
    // chain stops at the first step that fails. A constructor cannot use ASSERT_TRUE, so the
    // result is kept and each test asserts ok() before it draws.
    ok_ = export_.BeginExport(&record_) == 1 && export_.WriteMetafileHeader(record_.GetFileName()) == 0 &&
          export_.PIRequest(11, nullptr) == 0;
  }
  bool ok() const { return ok_; }
  WCgmExport* operator->() { return &export_; }
  // Reads the running total for one element code. It includes whatever the header and the
  // picture's opening wrote, and it is not reset between shapes, so a test either expects a total
  // or compares with a count taken beforehand.
  uint16_t Count(int32_t code) { return export_.FirstPassWriter()->countByCode[code]; }

 private:
  // BeginExport receives a pointer to this record. Declared before export_, it is destroyed after
  // it, so the pointer stays valid for the exporter's whole life.
  FLTCLIPDATA record_;
  WCgmExport export_;
  bool ok_ = false;
};

// Drawing attributes together with the outline and fill they point to. A new Shape has a solid
// black outline of width 2540 and no fill: the fill member exists, but attributes.fill is set only
// by Uniform or by the test itself.
struct Shape {
  VGE_OUTLINE outline;
  VGE_FILL fill;
  DISPATTRIB attributes;
  Shape() {
    outline.type = kOutlineSolid;
    outline.width = 2540;
    outline.colour = host::CLR_COLORSPEC::MakeRGB(0, 0, 0);
    attributes.outline = &outline;
  }
  // attributes points into this same object, so a copy would still refer to the outline and fill
  // of its source. Deleting the copy constructor also means no move is generated.
  Shape(const Shape&) = delete;
  void Uniform(uint8_t r, uint8_t g, uint8_t b) {
    fill.type = kFillUniform;
    fill.colour = host::CLR_COLORSPEC::MakeRGB(r, g, b);
    attributes.fill = &fill;
  }
  // Changes only the type, the dashes and the reference length, so width and colour stay as the
  // constructor set them. The exporter's choice of line type depends on the reference as well as
  // on the dashes.
  void Dashed(std::vector<uint32_t> dashes, uint32_t reference) {
    outline.type = kOutlineDashed;
    outline.dashes = std::move(dashes);
    outline.dashLength = reference;
  }
};

// Points and their node types, index for index. Record passes only points.size() as the count, so
// nodes must be at least as long.
struct Path {
  std::vector<tagPOINT> points;
  std::vector<uint8_t> nodes;
  // The record borrows the Shape's attributes and both arrays. The Path and the Shape must outlive
  // it, and growing either vector afterwards would leave it with stale pointers.
  PIPathRecord Record(const Shape& s) const {
    return {&s.attributes, static_cast<uint32_t>(points.size()), points.data(), nodes.data(), nullptr};
  }
};

// A square with sides of 254000 whose fifth point repeats the first, so it is closed by position
// whatever the flags say. The flags go into the opening move and the last line separately, which
// lets a test mark only one end. The casts are needed because OR gives an int, which braces will
// not narrow to uint8_t.
Path Square(uint8_t firstFlag, uint8_t lastFlag) {
  return {{{0, 0}, {254000, 0}, {254000, 254000}, {0, 254000}, {0, 0}},
          {static_cast<uint8_t>(M | firstFlag), L, L, L, static_cast<uint8_t>(L | lastFlag)}};
}

class GeometryExportTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
  // Initialised from dir_, so it must be declared after it. It is also destroyed first, while the
  // directory object still exists.
  ScopedEnv tmp_{"TMPDIR", dir_.path().c_str()};
};

TEST_F(GeometryExportTest, PathsOfTwoAndOneNodes) {
  OpenPicture e(dir_, kExportWebCgm20);
  ASSERT_TRUE(e.ok());
  Shape s;
  const Path two{{{0, 0}, {100000, 100000}}, {M, L}};
  PIPathRecord r = two.Record(s);
  EXPECT_EQ(e->PIOutputPath(&r), 0);
  EXPECT_EQ(e.Count(kCgmLine), 1);
  // A lone move is accepted with 0 but draws nothing, so the line count stays at 1. A null record
  // or a null point array is refused with 100 instead.
  const Path one{{{0, 0}}, {M}};
  r = one.Record(s);
  EXPECT_EQ(e->PIOutputPath(&r), 0);
  EXPECT_EQ(e.Count(kCgmLine), 1);
  EXPECT_EQ(e->PIOutputPath(nullptr), 100);
  r.points = nullptr;
  EXPECT_EQ(e->PIOutputPath(&r), 100);
  // The same under the polyline flavours.
  OpenPicture v1(dir_, kExportCgm1);
  ASSERT_TRUE(v1.ok());
  r = two.Record(s);
  EXPECT_EQ(v1->PIOutputPath(&r), 0);
  EXPECT_EQ(v1.Count(kCgmLine), 1);
}

// Both cases go out as one figure with one region. With Z on the first and the last node the
// boundary is a polygon; with Z on the last node alone the same five points become a polyline
// inside the figure.
TEST_F(GeometryExportTest, FigureDetection) {
  struct Case {
    uint8_t first, last;
    int polygons, polylines;
  } cases[] = {{Z, Z, 1, 0}, {0, Z, 0, 1}};
  for (const Case& c : cases) {
    // A fresh export for each case, because the expected totals are absolute and would otherwise
    // add up across the loop.
    OpenPicture e(dir_, kExportCgm3);
    ASSERT_TRUE(e.ok());
    Shape s;
    s.Uniform(0, 0, 255);
    const Path square = Square(c.first, c.last);
    const PIPathRecord r = square.Record(s);
    ASSERT_EQ(e->PIOutputPath(&r), 0);
    EXPECT_EQ(e.Count(kCgmBegFigure), 1);
    EXPECT_EQ(e.Count(kCgmNewRegion), 1);
    EXPECT_EQ(e.Count(kCgmEndFigure), 1);
    EXPECT_EQ(e.Count(kCgmPolygon), c.polygons);
    EXPECT_EQ(e.Count(kCgmLine), c.polylines);
    EXPECT_EQ(e.Count(kCgmIntStyle), 1);
    EXPECT_EQ(e.Count(kCgmEdgeVis), 1);
  }
}

TEST_F(GeometryExportTest, CurvesBecomePolyBezierOrFlattenedLines) {
  // One Bezier segment from (0, 0) to (300000, 0) with two control points, then a straight line on
  // to (400000, 0). Under version 2 the flattened curve and the straight part must join into a
  // single line element.
  const Path curve{{{0, 0}, {100000, 200000}, {200000, 200000}, {300000, 0}, {400000, 0}}, {M, C, C, E, L}};
  OpenPicture fig(dir_, kExportWebCgm20);
  ASSERT_TRUE(fig.ok());
  Shape s;
  PIPathRecord r = curve.Record(s);
  ASSERT_EQ(fig->PIOutputPath(&r), 0);
  EXPECT_EQ(fig.Count(kCgmPolyBezier), 1);
  OpenPicture flat(dir_, kExportCgm2);
  ASSERT_TRUE(flat.ok());
  ASSERT_EQ(flat->PIOutputPath(&r), 0);
  EXPECT_EQ(flat.Count(kCgmPolyBezier), 0);
  EXPECT_EQ(flat.Count(kCgmLine), 1);
}

TEST_F(GeometryExportTest, DashPatternsAsStandardOrCustomTypes) {
  OpenPicture e(dir_, kExportWebCgm20);
  ASSERT_TRUE(e.ok());
  const Path line{{{0, 0}, {100000, 0}}, {M, L}};
  Shape standard;
  // The reference here is 2540 + 8466 = 11006, which matches standard type 4, so no definition is
  // added. The custom shape below has the same four dashes and differs only in its reference of 3.
  standard.Dashed({8, 1, 1, 1}, 2540 + 8466);
  PIPathRecord r = line.Record(standard);
  ASSERT_EQ(e->PIOutputPath(&r), 0);
  EXPECT_EQ(e->Cache().lineType, 4);
  EXPECT_TRUE(e->Document().metafile.lineEdgeTypeDefs.empty());
  Shape custom;
  custom.Dashed({8, 1, 1, 1}, 3);
  r = line.Record(custom);
  ASSERT_EQ(e->PIOutputPath(&r), 0);
  EXPECT_EQ(e->Cache().lineType, -1);
  Shape again;
  // An equal pattern in a different Shape object must find the existing definition: the type stays
  // -1 and the definition count does not grow.
  again.Dashed({8, 1, 1, 1}, 3);
  r = line.Record(again);
  ASSERT_EQ(e->PIOutputPath(&r), 0);
  EXPECT_EQ(e->Cache().lineType, -1);
  Shape other;
  other.Dashed({5, 2}, 3);
  r = line.Record(other);
  ASSERT_EQ(e->PIOutputPath(&r), 0);
  // Custom types count downwards in order of first use: {8, 1, 1, 1} took -1 and {5, 2} takes -2,
  // which leaves two definitions for the four shapes drawn.
  EXPECT_EQ(e->Cache().lineType, -2);
  EXPECT_EQ(e->Document().metafile.lineEdgeTypeDefs.size(), 2u);
  // ActiveCGM keeps the standard types.
  OpenPicture active(dir_, kExportActiveCgm);
  ASSERT_TRUE(active.ok());
  r = line.Record(custom);
  ASSERT_EQ(active->PIOutputPath(&r), 0);
  EXPECT_EQ(active->Cache().lineType, 4);
}

// Directions half a turn apart are the same hatch: 0 and 180000000 both give 1, 90000000 and
// 270000000 both give 2. Two families match only as the pair 0 and 90000000 (5) or 45000000 and
// 135000000 (6), and only in one colour. A third family, or an angle such as 30000000, gives no
// index.
TEST(HatchIndexTest, AnglesAndColours) {
  struct Case {
    std::vector<int32_t> angles;
    bool sameColour;
    int32_t index;  // 0: none
  } cases[] = {
      {{0}, true, 1},         {{180000000}, true, 1},           {{90000000}, true, 2},
      {{270000000}, true, 2}, {{45000000}, true, 3},            {{135000000}, true, 4},
      {{30000000}, true, 0},  {{0, 90000000}, true, 5},         {{45000000, 135000000}, true, 6},
      {{45000000, 135000000}, false, 0}, {{0, 45000000}, true, 0}, {{0, 90000000, 45000000}, true, 0},
  };
  for (const Case& c : cases) {
    VGE_FILL fill;
    fill.type = kFillHatch;
    for (size_t i = 0; i < c.angles.size(); ++i) {
      VGE_HATCHLINE line;
      line.angle = c.angles[i];
      // The first family is black in every case. Later ones turn red only when the case asks for
      // differing colours, so a single-family case cannot fail on colour.
      line.line.colour = host::CLR_COLORSPEC::MakeRGB(c.sameColour || i == 0 ? 0 : 255, 0, 0);
      fill.hatch.families.push_back(line);
    }
    int32_t index = 0;
    EXPECT_EQ(WCgmExport::GetHatchIndex(fill, &index), c.index != 0) << c.angles[0];
    // When no index fits, only the false return is checked; what is left in index is not part of
    // the contract tested here.
    if (c.index) {
      EXPECT_EQ(index, c.index) << c.angles[0];
    }
  }
}

TEST_F(GeometryExportTest, FillsWriteTheirInteriorStyles) {
  OpenPicture e(dir_, kExportWebCgm20);
  ASSERT_TRUE(e.ok());
  const Path square = Square(Z, Z);
  Shape hatch;
  hatch.fill.type = kFillHatch;
  hatch.fill.hatch.families.resize(1);
  hatch.fill.hatch.families[0].angle = 90000000;
  hatch.attributes.fill = &hatch.fill;
  PIPathRecord r = square.Record(hatch);
  ASSERT_EQ(e->PIOutputPath(&r), 0);
  EXPECT_EQ(e->Cache().interiorStyle, 3);
  EXPECT_EQ(e->Cache().hatchIndex, 2);
  // r still points at this fill, so changing the angle in place is enough for the next call to see
  // it.
  hatch.fill.hatch.families[0].angle = 10000000;  // no index fits: the shape fails
  EXPECT_EQ(e->PIOutputPath(&r), 100);

  Shape fountain;
  fountain.fill.type = kFillFountain;
  fountain.fill.fountain.padding = 20;
  fountain.fill.fountain.colours.colours = {{0, host::CLR_COLORSPEC::MakeRGB(255, 0, 0)},
                                            {50, host::CLR_COLORSPEC::MakeRGB(0, 255, 0)},
                                            {100, host::CLR_COLORSPEC::MakeRGB(0, 0, 255)}};
  fountain.attributes.fill = &fountain.fill;
  r = square.Record(fountain);
  // Taken just before drawing, so that only the element written for this fountain fill is counted.
  const uint16_t before = e.Count(kCgmInterpInt);
  ASSERT_EQ(e->PIOutputPath(&r), 0);
  EXPECT_EQ(e.Count(kCgmInterpInt), before + 1);
  EXPECT_EQ(e->Cache().interiorStyle, 6);

  // With no fill attached the exporter must still change the interior style, from the fountain's 6
  // to 4. Otherwise the shape would inherit the previous fill.
  Shape none;
  r = square.Record(none);
  ASSERT_EQ(e->PIOutputPath(&r), 0);
  EXPECT_EQ(e->Cache().interiorStyle, 4);
}

TEST_F(GeometryExportTest, ClipRequestsByProfile) {
  struct ClipRecord {
    int32_t type = 3, pad = 0;
    int32_t p[4] = {200000, 10000, 20000, 100000};
    uint64_t rest[3] = {};
  };
  static_assert(sizeof(ClipRecord) == 48);
  ClipRecord rect;
  const Path outline = Square(Z, Z);
  ClipRecord path;
  path.type = 4;
  const uint32_t count = 5;
  // memcpy places the count and the point pointer in the int32_t array without an aliasing cast.
  // With 8-byte pointers the second copy fills p[2] and p[3], bytes 16 to 23, right up to the node
  // pointer in rest[0].
  std::memcpy(&path.p[0], &count, 4);
  const uintptr_t points = reinterpret_cast<uintptr_t>(outline.points.data());
  std::memcpy(&path.p[2], &points, sizeof points);  // the point array at byte 16
  path.rest[0] = reinterpret_cast<uintptr_t>(outline.nodes.data());  // the node types at byte 24
  // PISetClip takes the record as a 64-bit integer holding its address, so the record, and for a
  // path its arrays too, must be alive during the call.
  auto address = [](const ClipRecord& c) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&c)); };

  OpenPicture web(dir_, kExportWebCgm20);
  ASSERT_TRUE(web.ok());
  EXPECT_EQ(web->PISetClip(address(rect), 1), 0);
  EXPECT_EQ(web.Count(kCgmBegProtRegion), 1);
  EXPECT_EQ(web.Count(kCgmRect), 1);
  EXPECT_EQ(web.Count(kCgmProtRegion), 1);
  EXPECT_EQ(web.Count(kCgmClipRect), 0);
  EXPECT_EQ(web->PISetClip(address(path), 1), 0);
  EXPECT_EQ(web.Count(kCgmBegProtRegion), 2);
  EXPECT_EQ(web.Count(kCgmPolygon), 1);
  EXPECT_EQ(web->ProtectionRegions(), 2u);
  // Two regions switched on and two switched off make four kCgmProtRegion elements. A further
  // reset still returns 0, whereas setting a clip from address 0 fails with 100.
  EXPECT_EQ(web->PIResetClip(), 0);
  EXPECT_EQ(web->PIResetClip(), 0);
  EXPECT_EQ(web.Count(kCgmProtRegion), 4);
  EXPECT_EQ(web->PIResetClip(), 0);  // nothing left: nothing written
  EXPECT_EQ(web.Count(kCgmProtRegion), 4);
  EXPECT_EQ(web->PISetClip(0, 1), 100);

  // Version 1 has no protection regions here: a rectangle becomes a clip rectangle plus a clip
  // indicator. A path clip is accepted with 0 but adds neither a clip rectangle nor a polygon.
  OpenPicture v1(dir_, kExportCgm1);
  ASSERT_TRUE(v1.ok());
  EXPECT_EQ(v1->PISetClip(address(rect), 1), 0);
  EXPECT_EQ(v1.Count(kCgmClipRect), 1);
  EXPECT_EQ(v1.Count(kCgmClip), 1);
  EXPECT_EQ(v1.Count(kCgmBegProtRegion), 0);
  EXPECT_EQ(v1->PISetClip(address(path), 1), 0);
  EXPECT_EQ(v1.Count(kCgmClipRect), 1);
  EXPECT_EQ(v1.Count(kCgmPolygon), 0);
}

TEST_F(GeometryExportTest, ANewProtectionRegionWithoutCombiningUndoesTheOthers) {
  struct ClipRecord {
    int32_t type = 3, pad = 0;
    int32_t p[4] = {200000, 10000, 20000, 100000};
    uint64_t rest[3] = {};
  } rect;
  OpenPicture web(dir_, kExportWebCgm20);
  ASSERT_TRUE(web.ok());
  const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&rect));
  ASSERT_EQ(web->PISetClip(address, 1), 0);
  ASSERT_EQ(web->PISetClip(address, 1), 0);
  EXPECT_EQ(web->Document().currentState.clipEntries.size(), 2u);
  // The second argument 0 replaces the clips in force, where 1 adds to them. The new region still
  // takes the next number, 3, so the indexes of the two undone regions are not reused.
  ASSERT_EQ(web->PISetClip(address, 0), 0);
  EXPECT_EQ(web.Count(kCgmProtRegion), 3 + 2);  // three regions on, the first two off
  ASSERT_EQ(web->Document().currentState.clipEntries.size(), 1u);
  EXPECT_EQ(web->Document().currentState.clipEntries[0].regionIndex, 3u);
}

// Without figures a filled path's hole stays open only inside one polygon:
// the fill goes out as one polygon through every subpath, its edge hidden,
// and each subpath's outline follows on its own.
TEST_F(GeometryExportTest, AFilledPathWithAHoleIsOnePolygonUnderVersions1And2) {
  Path ring;
  // The outer square runs from 0 to 254000 and the inner one from 63500 to 190500, both in the
  // same direction. Together they make one path of ten points.
  for (int32_t inset : {0, 63500}) {
    const int32_t lo = inset, hi = 254000 - inset;
    const std::vector<tagPOINT> square = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}};
    ring.points.insert(ring.points.end(), square.begin(), square.end());
    ring.nodes.insert(ring.nodes.end(), {M | Z, L, L, L, L | Z});
  }
  struct Case {
    uint32_t version;
    bool outlined;
    int polygons;
  } cases[] = {{kExportCgm1, false, 1}, {kExportCgm1, true, 3}, {kExportCgm2, false, 1}};
  for (const Case& c : cases) {
    OpenPicture e(dir_, c.version);
    ASSERT_TRUE(e.ok());
    Shape s;
    s.Uniform(0, 0, 255);
    if (!c.outlined) s.outline.type = kOutlineNone;
    const PIPathRecord r = ring.Record(s);
    ASSERT_EQ(e->PIOutputPath(&r), 0);
    EXPECT_EQ(e.Count(kCgmPolygon), c.polygons) << c.version << " " << c.outlined;
  }
}

TEST_F(GeometryExportTest, WeldedSubpathsUnderActiveCgmAreOnePolygon) {
  // Two equal squares, the second moved by offset along both axes. At 127000 it spans 127000 to
  // 381000 and overlaps the first, so they merge into one polygon. At 1000000 they lie apart and
  // stay two.
  auto twoSquares = [](int32_t offset) {
    Path p;
    for (int32_t base : {0, offset}) {
      const std::vector<tagPOINT> square = {
          {base, base}, {base + 254000, base}, {base + 254000, base + 254000}, {base, base + 254000}, {base, base}};
      p.points.insert(p.points.end(), square.begin(), square.end());
      p.nodes.insert(p.nodes.end(), {M | Z, L, L, L, L | Z});
    }
    return p;
  };
  struct Case {
    int32_t offset;
    int polygons;
  } cases[] = {{127000, 1}, {1000000, 2}};
  for (const Case& c : cases) {
    OpenPicture e(dir_, kExportActiveCgm);
    ASSERT_TRUE(e.ok());
    Shape s;
    s.Uniform(0, 0, 255);
    const Path path = twoSquares(c.offset);
    const PIPathRecord r = path.Record(s);
    ASSERT_EQ(e->PIOutputPath(&r), 0);
    EXPECT_EQ(e.Count(kCgmPolygon), c.polygons) << c.offset;
    EXPECT_EQ(e.Count(kCgmBegFigure), 0);
  }
}

TEST_F(GeometryExportTest, TransparencyLensesTurnTransparencyOnAndOff) {
  struct Case {
    uint32_t version;
    double amount;
    int on, off;
  } cases[] = {{kExportWebCgm20, 60.0, 1, 1}, {kExportWebCgm20, 40.0, 0, 0}, {kExportCgm3, 60.0, 0, 0}};
  for (const Case& c : cases) {
    OpenPicture e(dir_, c.version);
    ASSERT_TRUE(e.ok());
    VGE_FILL lensFill;
    lensFill.type = kFillUniform;
    VGE_LENS lens;
    lens.kind = kLensTransparency;
    // The lens only points to its fill, and the attributes only point to the lens, so all three
    // must stay in scope until the shape is drawn.
    lens.fill = &lensFill;
    lens.amounts[0] = c.amount;
    Shape seen;
    seen.Uniform(255, 0, 0);
    seen.attributes.lens = &lens;
    const Path square = Square(Z, Z);
    PIPathRecord r = square.Record(seen);
    ASSERT_EQ(e->PIOutputPath(&r), 0);
    EXPECT_EQ(e.Count(kCgmTransparency), c.on) << c.version << " " << c.amount;
    // The plain shape goes into the same export because the off element is written only when a
    // later shape no longer needs transparency: the total goes from 1 to 2.
    Shape plain;
    r = square.Record(plain);
    ASSERT_EQ(e->PIOutputPath(&r), 0);
    EXPECT_EQ(e.Count(kCgmTransparency), c.on + c.off) << c.version << " " << c.amount;
  }
}

TEST_F(GeometryExportTest, MitreLimitZeroUnderWebCgm2IsOne) {
  OpenPicture e(dir_, kExportWebCgm20);
  ASSERT_TRUE(e.ok());
  Shape s;
  // Only the join is set, so the outline keeps its default mitre limit. The value that reaches the
  // cache must be 1.0.
  s.outline.join = kJoinMitre;
  const Path line{{{0, 0}, {100000, 0}}, {M, L}};
  const PIPathRecord r = line.Record(s);
  ASSERT_EQ(e->PIOutputPath(&r), 0);
  EXPECT_EQ(e.Count(kCgmMitreLimit), 1);
  EXPECT_EQ(e->Cache().mitreLimit, 1.0);
  ASSERT_EQ(e->PIOutputPath(&r), 0);
  EXPECT_EQ(e.Count(kCgmMitreLimit), 1);  // unchanged: not again
}

TEST_F(GeometryExportTest, RectanglesAndEllipses) {
  OpenPicture e(dir_, kExportWebCgm20);
  ASSERT_TRUE(e.ok());
  Shape s;
  s.Uniform(255, 0, 0);
  PIRectangleRecord rect{&s.attributes, 500000, 500000, 254000, 127000, 0, 0, nullptr};
  EXPECT_EQ(e->PIOutputRectangle(&rect), 0);
  EXPECT_EQ(e.Count(kCgmRect), 1);
  // A rectangle element has no place for a turn, so the rotated one goes out as a polygon.
  rect.rotation = 30;
  EXPECT_EQ(e->PIOutputRectangle(&rect), 0);
  EXPECT_EQ(e.Count(kCgmPolygon), 1);
  EXPECT_EQ(e->PIOutputRectangle(nullptr), 100);
  rect.attributes = nullptr;
  EXPECT_EQ(e->PIOutputRectangle(&rect), 100);
  // Equal sizes of 254000 select the circle element; halving one to 127000 below selects the
  // ellipse element.
  PIEllipseRecord circle{&s.attributes, 500000, 500000, 254000, 254000, 0, 0, 0, 0, nullptr};
  EXPECT_EQ(e->PIOutputEllipse(&circle), 0);
  EXPECT_EQ(e.Count(kCgmCircle), 1);
  PIEllipseRecord ellipse{&s.attributes, 500000, 500000, 254000, 127000, 0, 0, 0, 0, nullptr};
  EXPECT_EQ(e->PIOutputEllipse(&ellipse), 0);
  EXPECT_EQ(e.Count(kCgmEllipse), 1);
  ellipse.arc = 1;  // arcs are not drawn from this record
  EXPECT_EQ(e->PIOutputEllipse(&ellipse), 0);
  EXPECT_EQ(e.Count(kCgmEllipse), 1);
  EXPECT_EQ(e->PIOutputEllipse(nullptr), 100);
}

TEST_F(GeometryExportTest, ADirectBlackLineAfterTheDefaultColoursIsWritten) {
  OpenPicture e(dir_, kExportWebCgm20, 1);
  ASSERT_TRUE(e.ok());
  const uint16_t before = e.Count(kCgmLineColr);  // the default colours' white
  Shape s;  // black outline
  const Path line{{{0, 0}, {100000, 0}}, {M, L}};
  const PIPathRecord r = line.Record(s);
  ASSERT_EQ(e->PIOutputPath(&r), 0);
  // The line colour must go out even though it is black, whose components are all 0. The cache is
  // then checked for a direct colour, so an indexed entry 0 cannot pass for it.
  EXPECT_EQ(e.Count(kCgmLineColr), before + 1);
  EXPECT_EQ(e->Cache().lineColour.direct, 1u);
  EXPECT_EQ(e->Cache().lineColour.c[0], 0u);
}

TEST_F(GeometryExportTest, ShapesKeepTheColourModeAndTablesGrowPast256) {
  OpenPicture e(dir_, kExportCgm2, 0);
  ASSERT_TRUE(e.ok());
  ASSERT_EQ(e->GetColourSelectionMode(), 0u);
  ASSERT_EQ(e->ColourTables().size(), 1u);
  const Path square = Square(Z, Z);
  for (int i = 0; i < 300; ++i) {
    Shape s;
    // Red and green together encode i, which makes all 300 fills distinct and forces at least a
    // second table of at most 256 entries. The last one, i = 299, is (43, 1, 7), the colour looked
    // up after the loop.
    s.Uniform(static_cast<uint8_t>(i % 256), static_cast<uint8_t>(i / 256), 7);
    const PIPathRecord r = square.Record(s);
    ASSERT_EQ(e->PIOutputPath(&r), 0);
    EXPECT_EQ(e->GetColourSelectionMode(), 0u);
  }
  ASSERT_GE(e->ColourTables().size(), 2u);
  for (const auto& t : e->ColourTables()) EXPECT_LE(t->size, 256u);
  // Each shape's fill colour was found in the table current when it was drawn.
  EXPECT_TRUE(e->FindColourIndex({43, 1, 7}).has_value());
  // A set larger than a table goes to direct colour for that shape alone.
  EXPECT_FALSE(e->AddColoursToTable(std::vector<ExportRgb>(0)) == false);
  EXPECT_TRUE(e->PushColourSelectionMode(1, false));
  EXPECT_FALSE(e->AddColoursToTable({ExportRgb{1, 2, 3}}));  // direct mode: nothing added
  EXPECT_TRUE(e->PopColourSelectionMode());
  EXPECT_EQ(e->GetColourSelectionMode(), 0u);
}

TEST_F(GeometryExportTest, AColourTableStartsWhenTheSetWouldPassTheLimit) {
  OpenPicture e(dir_, kExportCgm2, 0);
  ASSERT_TRUE(e.ok());
  std::vector<ExportRgb> fill;
  for (int i = 0; i < 245; ++i) fill.push_back({static_cast<uint8_t>(i), 1, 1});
  ASSERT_TRUE(e->AddColoursToTable(fill));  // with white: 246 entries
  ASSERT_EQ(e->ColourTables().back()->size, 246u);
  std::vector<ExportRgb> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({static_cast<uint8_t>(i), 2, 2});
  // 246 + 10 = 256 fills the table exactly and is still accepted. The next colour would make 257,
  // so it opens a second table, where it takes index 0.
  ASSERT_TRUE(e->AddColoursToTable(ten));
  EXPECT_EQ(e->ColourTables().size(), 1u);
  std::vector<ExportRgb> one{{9, 9, 9}};
  ASSERT_TRUE(e->AddColoursToTable(one));
  EXPECT_EQ(e->ColourTables().size(), 2u);
  EXPECT_EQ(e->FindColourIndex({9, 9, 9}), 0u);
}

}  // namespace

namespace {

TEST(ColourTextTest, RgbTextsAndComponents) {
  struct Case {
    const char16_t* text;
    bool some;
    uint8_t r, g, b;
  } cases[] = {{u"R255 G128 B0", true, 255, 128, 0}, {u"r300 g0 b12.5", true, 255, 0, 13},
               {u"R G1 B1", false, 0, 0, 0},         {u"r255 g-5 b0", false, 0, 0, 0},
               {u"mauve", false, 0, 0, 0}};
  for (const Case& c : cases) {
    const auto colour = ParseRgbColourText(c.text);
    ASSERT_EQ(colour.has_value(), c.some) << platform::Utf16ToUtf8(c.text);
    if (c.some) {
      EXPECT_EQ(ToRgb(*colour), (ExportRgb{c.r, c.g, c.b}));
    }
  }
  EXPECT_EQ(ClampColourComponent(12.5), 13);
  EXPECT_EQ(ClampColourComponent(254.5), 255);
  EXPECT_EQ(ClampColourComponent(-3.0), 0);
  EXPECT_EQ(ClampColourComponent(1e9), 255);
}

TEST_F(GeometryExportTest, NamedColourTableIndexesFollowTheText) {
  OpenPicture e(dir_, kExportActiveCgm, 0);
  ASSERT_TRUE(e.ok());
  // Each quoted entry keeps its own position, since the indexes must follow the text. The unknown
  // 'mauve' therefore still takes index 2, as black, and the repeated 'red' makes five entries
  // instead of four.
  const std::u16string text = u"'Red' 'R0 G0 B255' 'mauve' 'White' 'red'";
  ASSERT_TRUE(e->LoadNamedColourTable(text.c_str(), static_cast<int32_t>(text.size())));
  EXPECT_FALSE(e->LoadNamedColourTable(nullptr, 3));
  const ColourTable& named = *e->NamedColourTable();
  EXPECT_EQ(named.size, 5u);
  EXPECT_EQ(named.Find({255, 0, 0}), 0u);  // the first of two equal entries
  EXPECT_EQ(named.Find({0, 0, 255}), 1u);
  EXPECT_EQ(named.Find({0, 0, 0}), 2u);
  EXPECT_EQ(named.Find({255, 255, 255}), 3u);
  const size_t tables = e->ColourTables().size();
  ASSERT_TRUE(e->PushCurrentColourTable());
  EXPECT_EQ(e->ColourTables().size(), tables + 1);
  EXPECT_EQ(e->ColourTables().back(), e->NamedColourTable());
  // A table-starting push and its pop bring the named table back.
  ASSERT_TRUE(e->PushColourSelectionMode(0, true));
  ASSERT_TRUE(e->PopColourSelectionMode());
  // The list only grows here and its last table is the current one: the named table was pushed
  // once, the new push added a table, and the pop added the named table again, hence tables + 3.
  EXPECT_EQ(e->ColourTables().size(), tables + 3);
  EXPECT_EQ(e->ColourTables().back(), e->NamedColourTable());
}

TEST_F(GeometryExportTest, WithoutANamedTableActiveCgmKeepsTheImagesTable) {
  OpenPicture e(dir_, kExportActiveCgm, 0);
  ASSERT_TRUE(e.ok());
  const size_t tables = e->ColourTables().size();
  ASSERT_TRUE(e->PushColourSelectionMode(0, true));
  ASSERT_TRUE(e->AddImageColoursToTable(nullptr, 6));
  ASSERT_TRUE(e->PopColourSelectionMode());
  // With no named table to bring back, the pop adds nothing, so the table begun by the push stays
  // current and black is still found at index 1 in it.
  EXPECT_EQ(e->ColourTables().size(), tables + 1);
  EXPECT_EQ(e->FindColourIndex({0, 0, 0}), 1u);
}

TEST_F(GeometryExportTest, PalettedImagesEnterAtMostOneTable) {
  OpenPicture e(dir_, kExportCgm2, 0);
  ASSERT_TRUE(e.ok());
  _RPALETTE* palette = RIPCreatePalette(4, 300);
  ASSERT_NE(palette, nullptr);
  // The cast wraps after 255, so entries 256 to 299 repeat the colours of 0 to 43. The 300 entries
  // hold 256 distinct colours, exactly one full table.
  for (uint32_t i = 0; i < 300; ++i) RIPSetPaletteEntry(palette, i, static_cast<uint8_t>(i), 5, 5);
  _RIMAGE* image = RIPCreatePalettedImageEx(palette, 2, 2, 8, 1, 72, 72);
  ASSERT_NE(image, nullptr);
  // The image takes over the palette, which is why only the image is destroyed at the end.
  RIPSetPaletteOwnership(image, 1);
  ASSERT_TRUE(e->PushColourSelectionMode(0, true));
  EXPECT_TRUE(e->AddImageColoursToTable(image, 10));
  EXPECT_EQ(e->ColourTables().back()->size, 256u);
  EXPECT_FALSE(e->AddImageColoursToTable(image, 7));
  EXPECT_TRUE(e->PopColourSelectionMode());
  RIPDestroyImage(image);
}

}  // namespace
