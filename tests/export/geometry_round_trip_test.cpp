// A small host drawing exported to every setting and imported again: the two
// documents agree on every path, its outline and its fill.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/cgm_export.h"
#include "filter/export_options.h"
#include "filter/filter_entry.h"
#include "filter/profile_traits.h"
#include "host/document/host_document.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fenflt/pi_port_table.h"
#include "host/fengfx/udi_port.h"
#include "host/mbkutils/ini_parser.h"
#include "platform/file.h"
#include "platform/wide_text.h"
#include "tests/export/port_export.h"
#include "tests/host/document_import.h"
#include "tests/host/test_folders.h"

namespace {

using namespace filter;
using platform::Utf8ToUtf16;
using testing_support::ScopedEnv;
using testing_support::ScopedTempDir;
using testing_support::DrawPath;
using testing_support::ExportThroughPort;
using testing_support::Number;
using testing_support::WriteExportSettings;

// One node byte goes with each point. The drawings flag a closed figure at both ends: its first
// node is M | Z, its last is L | Z, and the last point repeats the first.
constexpr uint8_t M = kNodeMove, L = kNodeLine, Z = kNodeClose;
// The members run left, top, right, bottom, with y growing upwards. Export and import are given
// this same rectangle, so a drawing comes back at its own scale.
const HostRect kPage{0, 2540000, 2540000, 0};

// points and nodes run in parallel and must have the same length. The vector order of the paths is
// also the order in which they are drawn and later compared.
struct DrawnPath {
  std::vector<tagPOINT> points;
  std::vector<uint8_t> nodes;
  VGE_OUTLINE outline;
  VGE_FILL fill;
};

// The drawing: an open red line, a dashed blue line, a green square with a
// black outline, and a yellow triangle without an outline.
std::vector<DrawnPath> Drawing() {
  std::vector<DrawnPath> out(4);
  // Sets every outline member used here except the dashes, so a caller that wants another type has
  // to change it after this call.
  auto solid = [](VGE_OUTLINE& o, uint8_t r, uint8_t g, uint8_t b, int32_t width) {
    o.type = kOutlineSolid;
    o.width = width;
    o.cap = kCapRound;
    o.join = kJoinRound;
    o.colour = host::CLR_COLORSPEC::MakeRGB(r, g, b);
  };
  out[0].points = {{254000, 254000}, {1270000, 508000}, {2032000, 254000}};
  out[0].nodes = {M, L, L};
  solid(out[0].outline, 255, 0, 0, 25400);
  out[1].points = {{254000, 2286000}, {2286000, 2286000}};
  out[1].nodes = {M, L};
  solid(out[1].outline, 0, 0, 255, 12700);
  // Has to follow solid(), which would set the type back to kOutlineSolid.
  out[1].outline.type = kOutlineDashed;
  out[1].outline.dashes = {8, 1, 1, 1};
  out[1].outline.dashLength = 12700 + 8466;
  // Five points for four corners: the fifth closes the square on the first.
  out[2].points = {{508000, 762000}, {1016000, 762000}, {1016000, 1270000}, {508000, 1270000}, {508000, 762000}};
  out[2].nodes = {M | Z, L, L, L, L | Z};
  solid(out[2].outline, 0, 0, 0, 5080);
  out[2].fill.type = kFillUniform;
  out[2].fill.colour = host::CLR_COLORSPEC::MakeRGB(0, 160, 0);
  out[3].points = {{1524000, 762000}, {2032000, 762000}, {1778000, 1270000}, {1524000, 762000}};
  out[3].nodes = {M | Z, L, L, L | Z};
  // No call to solid() here: the comparison takes its other branch for this path and accepts
  // either a missing outline or one that does not draw.
  out[3].outline.SetToNoOutline();
  out[3].fill.type = kFillUniform;
  out[3].fill.colour = host::CLR_COLORSPEC::MakeRGB(255, 255, 0);
  return out;
}

// Returns the result of the port export, which the tests expect to be 1. The drawing is taken by
// value, since DrawPath gets pointers to its mutable outlines and fills while the caller keeps its
// own vector as the reference.
int Export(const ScopedTempDir& dir, uint32_t version, uint32_t encoding, uint32_t colourMode, const std::string& path,
           std::vector<DrawnPath> drawing = Drawing()) {
  // Each call writes the same host.ini in the test's folder, before the export is given its path,
  // so each export runs with the settings passed here.
  const std::u16string settings = Utf8ToUtf16(dir.File("host.ini"));
  WriteExportSettings(settings, version, {{u"Export Encoding", Number(encoding)}, {u"Color Mode", Number(colourMode)}});
  return ExportThroughPort(settings, path, kPage, [&](const PIPortTable& table, FLTCLIPDATA&) {
    // Request 11 comes before the first path and request 12 after the last; all paths must be
    // drawn between the two.
    table.request(table.object, 11, nullptr);
    for (DrawnPath& p : drawing) DrawPath(table, &p.outline, &p.fill, p.points, p.nodes);
    table.request(table.object, 12, nullptr);
  });
}

int Import(const std::string& path, host::HostDocument* doc) {
  return testing_support::ImportIntoDocument(path, doc, kPage);
}

// Both pointers point into the document, so they hold only while it lives and keeps its nodes. The
// style is null for a node that has none.
struct ImportedPath {
  const host::PathShape* shape;
  const host::DocStyle* style;
};

// Collects the path nodes in the order ForEach visits them. The tests match them with the drawn
// paths by position, so that order must be the drawing order.
std::vector<ImportedPath> Paths(const host::HostDocument& doc) {
  std::vector<ImportedPath> out;
  doc.ForEach([&](const host::DocNode& n, int) {
    if (n.kind == host::NodeKind::Path) out.push_back({&n.As<host::PathShape>(), n.style.get()});
  });
  return out;
}

class GeometryRoundTripTest : public ::testing::Test {
 protected:
  // Must stay ahead of tmp_: members are initialised in the order of their declaration, and tmp_
  // reads this folder's path.
  ScopedTempDir dir_;
  ScopedEnv date_{"CGMHOST_FIXED_DATE", "2026-12-27"};
  ScopedEnv tmp_{"TMPDIR", dir_.path().c_str()};
};

TEST_F(GeometryRoundTripTest, EverySettingKeepsPathsOutlinesAndFills) {
  // The numbers are the raw setting values: encoding 0 is binary and 1 clear text, colour mode 0
  // is indexed and 1 direct.
  struct Case {
    uint32_t version, encoding, colourMode;
  };
  std::vector<Case> cases;
  // Not the full product of settings: every version runs once in binary with direct colour, then a
  // few are repeated in clear text and a few with indexed colour.
  for (uint32_t v = 0; v < kExportVersionCount; ++v) cases.push_back({v, 0, 1});
  for (uint32_t v : {0u, 2u, 3u, 12u}) cases.push_back({v, 1, 1});
  for (uint32_t v : {1u, 2u, 12u}) cases.push_back({v, 0, 0});
  const std::vector<DrawnPath> drawn = Drawing();
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + (c.encoding ? " clear text" : " binary") +
                 (c.colourMode ? " direct" : " indexed"));
    // The name holds the version alone, so a later case overwrites the file of an earlier one;
    // version 2 is written three times. Each file is imported before the next export.
    const std::string path = dir_.File("Drawing" + std::to_string(c.version) + ".cgm");
    ASSERT_EQ(Export(dir_, c.version, c.encoding, c.colourMode, path), 1);
    host::HostDocument doc;
    ASSERT_EQ(Import(path, &doc), 1);
    const std::vector<ImportedPath> got = Paths(doc);
    // Has to stop the test on a mismatch, because the loop below indexes both vectors with the
    // same i.
    ASSERT_EQ(got.size(), drawn.size());
    // The import places the picture about the page's centre: one shift for
    // the whole drawing.
    ASSERT_FALSE(got[0].shape->points.empty());
    // The shift is taken from the first point of the first path, so that point matches by
    // definition and all others are checked relative to it. If it came back at x 264000 instead of
    // 254000, dx would be 10000 and the point drawn at 1270000 would be expected at 1280000.
    const int32_t dx = got[0].shape->points[0].x - drawn[0].points[0].x;
    const int32_t dy = got[0].shape->points[0].y - drawn[0].points[0].y;
    for (size_t i = 0; i < drawn.size(); ++i) {
      SCOPED_TRACE("path " + std::to_string(i));
      const host::PathShape& shape = *got[i].shape;
      ASSERT_EQ(shape.points.size(), drawn[i].points.size());
      for (size_t k = 0; k < shape.points.size(); ++k) {
        // One host unit either way allows for rounding when coordinates are converted to the
        // file's and back.
        EXPECT_LE(std::abs(shape.points[k].x - dx - drawn[i].points[k].x), 1) << k;
        EXPECT_LE(std::abs(shape.points[k].y - dy - drawn[i].points[k].y), 1) << k;
      }
      ASSERT_NE(got[i].style, nullptr);
      const host::DocStyle& style = *got[i].style;
      if (drawn[i].outline.Draws()) {
        ASSERT_TRUE(style.outline.has_value());
        EXPECT_TRUE(style.outline->Draws());
        EXPECT_EQ(ToRgb(style.outline->colour), ToRgb(drawn[i].outline.colour));
        // Widths get a wider margin than points: the thinnest outline, 5080, may come back between
        // 4826 and 5334.
        EXPECT_NEAR(style.outline->width, drawn[i].outline.width, 254.0);
        // Compares the number of dash entries, not their lengths. A solid outline goes through the
        // same check.
        EXPECT_EQ(style.outline->GetDashCount(), drawn[i].outline.GetDashCount());
      } else {
        EXPECT_TRUE(!style.outline || !style.outline->Draws());
      }
      if (drawn[i].fill.type == kFillUniform) {
        ASSERT_TRUE(style.fill.has_value());
        EXPECT_EQ(style.fill->type, kFillUniform);
        EXPECT_EQ(ToRgb(style.fill->colour), ToRgb(drawn[i].fill.colour));
      }
    }
  }
}

// 300 triangles of different colours, more than the 256 that an 8-bit index can tell apart.
TEST_F(GeometryRoundTripTest, IndexedColoursPastOneTableKeepTheirColours) {
  std::vector<DrawnPath> drawing(300);
  for (size_t i = 0; i < drawing.size(); ++i) {
    DrawnPath& p = drawing[i];
    // Twenty to a row at a pitch of 100000, each 50000 wide, so none overlap. The last, i = 299,
    // starts at 1900000, 1400000 and is still on the page.
    const int32_t x = static_cast<int32_t>(i % 20) * 100000, y = static_cast<int32_t>(i / 20) * 100000;
    p.points = {{x, y}, {x + 50000, y}, {x + 50000, y + 50000}, {x, y}};
    p.nodes = {M | Z, L, L, L | Z};
    p.outline.SetToNoOutline();
    p.fill.type = kFillUniform;
    // Red wraps at 256 and green takes the carry: i = 0 gives 0, 0, 99 and i = 256 gives 0, 1, 99,
    // so no two triangles share a colour.
    p.fill.colour = host::CLR_COLORSPEC::MakeRGB(static_cast<uint8_t>(i), static_cast<uint8_t>(i / 256), 99);
  }
  for (uint32_t version : {kExportCgm2, kExportWebCgm20}) {
    SCOPED_TRACE(version);
    const std::string path = dir_.File("Colours.cgm");
    ASSERT_EQ(Export(dir_, version, 0, 0, path, drawing), 1);
    host::HostDocument doc;
    ASSERT_EQ(Import(path, &doc), 1);
    const std::vector<ImportedPath> got = Paths(doc);
    ASSERT_EQ(got.size(), drawing.size());
    // Matched by position in the drawing order, so a triangle that shows another's colour fails
    // under its own number.
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_TRUE(got[i].style && got[i].style->fill) << i;
      EXPECT_EQ(ToRgb(got[i].style->fill->colour), ToRgb(drawing[i].fill.colour)) << i;
    }
  }
}

TEST_F(GeometryRoundTripTest, LinearFountainAsInterpolatedInterior) {
  std::vector<DrawnPath> drawing(1);
  DrawnPath& square = drawing[0];
  square.points = {{508000, 508000}, {1524000, 508000}, {1524000, 1524000}, {508000, 1524000}, {508000, 508000}};
  square.nodes = {M | Z, L, L, L, L | Z};
  square.outline.SetToNoOutline();
  square.fill.type = kFillFountain;
  square.fill.fountain.padding = 20;
  // Red, green and blue at positions 0, 50 and 100; the different end colours reveal a fountain
  // that comes back reversed.
  square.fill.fountain.colours.colours = {{0, host::CLR_COLORSPEC::MakeRGB(255, 0, 0)},
                                          {50, host::CLR_COLORSPEC::MakeRGB(0, 255, 0)},
                                          {100, host::CLR_COLORSPEC::MakeRGB(0, 0, 255)}};
  for (uint32_t version : {kExportCgm3, kExportWebCgm20, kExportGrex212}) {
    SCOPED_TRACE(version);
    const std::string path = dir_.File("Fountain.cgm");
    ASSERT_EQ(Export(dir_, version, 0, 1, path, drawing), 1);
    host::HostDocument doc;
    ASSERT_EQ(Import(path, &doc), 1);
    const std::vector<ImportedPath> got = Paths(doc);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0].style && got[0].style->fill);
    const VGE_FILL& fill = *got[0].style->fill;
    EXPECT_EQ(fill.type, kFillFountain);
    const auto& stops = fill.fountain.colours.colours;
    // The import may return more stops than were drawn, so only the first and last are compared by
    // colour.
    ASSERT_GE(stops.size(), 3u);
    EXPECT_EQ(ToRgb(stops.front().colour), (ExportRgb{255, 0, 0}));
    EXPECT_EQ(ToRgb(stops.back().colour), (ExportRgb{0, 0, 255}));
  }
}

}  // namespace
