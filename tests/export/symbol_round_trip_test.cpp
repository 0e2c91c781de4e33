// Symbols the host defines go into a library beside the metafile; imported
// again, they land where the same shapes drawn directly land.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "filter/export_options.h"
#include "filter/filter_entry.h"
#include "filter/filter_messages.h"
#include "filter/profile_traits.h"
#include "host/document/host_document.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fenflt/pi_port_table.h"
#include "host/mbkresources/resource_texts.h"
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

// These flags combine: a closed contour carries Z on both its first and its last node, as Square()
// shows.
constexpr uint8_t M = kNodeMove, L = kNodeLine, Z = kNodeClose;
// The exports and the imports use this one rectangle, so any scaling to the page acts on both
// sides of the comparison alike.
const HostRect kPage{0, 2540000, 2540000, 0};

// The points and the nodes run in parallel: one node byte belongs to each point.
struct Shape {
  std::vector<tagPOINT> points;
  std::vector<uint8_t> nodes;
  VGE_OUTLINE outline;
  VGE_FILL fill;

  // Gives the direct drawing the same offset that an instance's matrix gives a symbol. The
  // receiver stays as it is, so one square can be moved twice.
  Shape Moved(int32_t dx, int32_t dy) const {
    Shape s = *this;
    for (tagPOINT& p : s.points) {
      p.x += dx;
      p.y += dy;
    }
    return s;
  }
};

// A red square with a black outline, and a blue open zigzag.
Shape Square() {
  Shape s;
  // Five points for four corners, because the last one repeats the first to close the contour.
  s.points = {{0, 0}, {254000, 0}, {254000, 254000}, {0, 254000}, {0, 0}};
  s.nodes = {M | Z, L, L, L, L | Z};
  s.outline.type = kOutlineSolid;
  s.outline.width = 12700;
  s.outline.colour = host::CLR_COLORSPEC::MakeRGB(0, 0, 0);
  s.fill.type = kFillUniform;
  s.fill.colour = host::CLR_COLORSPEC::MakeRGB(220, 0, 0);
  return s;
}
Shape Zigzag() {
  Shape s;
  s.points = {{0, 0}, {127000, 254000}, {254000, 0}, {381000, 254000}};
  s.nodes = {M, L, L, L};
  s.outline.type = kOutlineSolid;
  s.outline.width = 25400;
  s.outline.colour = host::CLR_COLORSPEC::MakeRGB(0, 0, 200);
  return s;
}

// The id is the place of the definition in the list, counted from 1, so id 2 places
// definitions[1]. x and y are the offset from the symbol's own origin.
struct Instance {
  uint32_t id;
  int32_t x, y;
};

class SymbolRoundTripTest : public ::testing::Test {
 protected:
  // One page: the symbols are defined first, then placed on the page; or,
  // with no definitions, the shapes are drawn where the instances go.
  int Export(const std::string& path, const std::vector<Shape>& definitions, const std::vector<Instance>& instances,
             const std::vector<Shape>& direct) {
    const std::u16string settings = Utf8ToUtf16(dir_.File("host.ini"));
    host::IniParser::WriteString(settings, u"CGM Export", u"Export Version", u"2");
    return ExportThroughPort(settings, path, kPage, [&](const PIPortTable& t, FLTCLIPDATA&) {
      // The shape is taken by value, so DrawPath gets pointers into a copy and not into the
      // caller's const lists.
      auto draw = [&](Shape s) { DrawPath(t, &s.outline, &s.fill, s.points, s.nodes); };
      int marker = 1;
      for (size_t i = 0; i < definitions.size(); ++i) {
        // The request receives a bare address, so the order and width of these fields must match
        // what it reads. Each definition passes the address of the same int, which leaves the id
        // to tell them apart.
        struct {
          uint32_t id;
          void* pointer;
        } definition{static_cast<uint32_t>(i + 1), &marker};
        // Request 1 opens a definition and request 2 closes it; what is drawn in between belongs
        // to the symbol and not to the page.
        EXPECT_EQ(t.request(t.object, 1, &definition), 0);
        draw(definitions[i]);
        EXPECT_EQ(t.request(t.object, 2, nullptr), 0);
      }
      t.request(t.object, 11, nullptr);
      for (const Instance& in : instances) {
        // Two rows of three, with the offset in the last column and no turn or scale. Instance {2,
        // 1270000, 1524000} takes the zigzag's point (127000, 254000) to (1397000, 1778000).
        double matrix[6] = {1, 0, static_cast<double>(in.x), 0, 1, static_cast<double>(in.y)};
        struct {
          uint32_t id;
          uint64_t word;
          double* matrix;
        } instance{in.id, 0, matrix};
        EXPECT_EQ(t.request(t.object, 3, &instance), 0);
      }
      for (const Shape& s : direct) draw(s);
      t.request(t.object, 12, nullptr);
    });
  }

  // Returns the paths in the order the document is walked. The pointers refer into the document,
  // so it must outlive the result.
  static std::vector<const host::DocNode*> Paths(const host::HostDocument& doc) {
    std::vector<const host::DocNode*> out;
    doc.ForEach([&](const host::DocNode& n, int) {
      if (n.kind == host::NodeKind::Path) out.push_back(&n);
    });
    return out;
  }

  // Must stay the first member: the variables below take their values from its path, and they are
  // destroyed before the folder is.
  ScopedTempDir dir_;
  ScopedEnv date_{"CGMHOST_FIXED_DATE", "2026-12-27"};
  ScopedEnv tmp_{"TMPDIR", dir_.path().c_str()};
  ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};
  ScopedEnv data_{"XDG_DATA_HOME", (dir_.path() + "/data").c_str()};
};

TEST_F(SymbolRoundTripTest, PlacedSymbolsMatchTheShapesDrawnDirectly) {
  // Symbol 1 is placed twice, so one definition must serve two instances. The direct drawing lists
  // its shapes in the same order, which lets the paths be compared by index.
  const std::vector<Instance> instances = {{1, 508000, 508000}, {2, 1270000, 1524000}, {1, 1778000, 508000}};
  const std::string placed = dir_.File("Plan.cgm");
  ASSERT_EQ(Export(placed, {Square(), Zigzag()}, instances, {}), 1);
  ASSERT_TRUE(std::filesystem::exists(dir_.File("PlanSymbol.cgm")));
  const std::string direct = dir_.File("Direct.cgm");
  ASSERT_EQ(Export(direct, {}, {},
                   {Square().Moved(508000, 508000), Zigzag().Moved(1270000, 1524000), Square().Moved(1778000, 508000)}),
            1);

  host::HostDocument want, got;
  ASSERT_EQ(testing_support::ImportIntoDocument(direct, &want, kPage), 1);
  ASSERT_EQ(testing_support::ImportIntoDocument(placed, &got, kPage), 1);
  const auto a = Paths(want), b = Paths(got);
  // Each primitive once: the library lists itself, and is read once all the same.
  ASSERT_EQ(b.size(), a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& pa = a[i]->As<host::PathShape>();
    const auto& pb = b[i]->As<host::PathShape>();
    ASSERT_EQ(pb.points.size(), pa.points.size());
    for (size_t k = 0; k < pa.points.size(); ++k) {
      // Three units allow for rounding on the two routes and are tiny beside a square of 254000.
      EXPECT_NEAR(pb.points[k].x, pa.points[k].x, 3);
      EXPECT_NEAR(pb.points[k].y, pa.points[k].y, 3);
    }
    ASSERT_TRUE(a[i]->style && b[i]->style);
    const host::DocStyle& sa = *a[i]->style;
    const host::DocStyle& sb = *b[i]->style;
    // Once both sides agree on having a fill, testing one of them is enough before both are read.
    ASSERT_EQ(sb.fill.has_value(), sa.fill.has_value());
    if (sa.fill) {
      EXPECT_EQ(sb.fill->type, sa.fill->type);
      EXPECT_EQ(sb.fill->colour, sa.fill->colour);
    }
    ASSERT_EQ(sb.outline.has_value(), sa.outline.has_value());
    if (sa.outline) {
      EXPECT_EQ(sb.outline->type, sa.outline->type);
      EXPECT_EQ(sb.outline->colour, sa.outline->colour);
      EXPECT_NEAR(sb.outline->width, sa.outline->width, 2);
    }
  }
  // Writes both documents as pictures for a person to compare, only when the variable is set; no
  // check depends on them.
  if (const char* out = std::getenv("CGM_SYMBOL_SVG_DIR")) {
    std::string error;
    std::vector<std::string> written;
    host::SaveSvg(want, std::string(out) + "/direct.svg", {}, &written, &error);
    host::SaveSvg(got, std::string(out) + "/placed.svg", {}, &written, &error);
  }
}

TEST_F(SymbolRoundTripTest, WithoutItsLibraryTheMetafileImportsWithAMessage) {
  const std::string placed = dir_.File("Plan.cgm");
  // The page holds one placed symbol and one shape of its own, so the import can lose the first
  // and still show the second.
  ASSERT_EQ(Export(placed, {Square()}, {{1, 508000, 508000}}, {Zigzag()}), 1);
  ASSERT_TRUE(std::filesystem::remove(dir_.File("PlanSymbol.cgm")));
  host::HostDocument doc;
  const std::u16string name = Utf8ToUtf16(placed);
  // The record gets only the raw handle; this object keeps the file open until the import is over.
  platform::UniqueFile file(platform::OpenForRead(name));
  UDIPORT port(&doc);
  FLTCLIPDATA record;
  record.SetFileName(name);
  record.SetFileHandle(file.get());
  record.SetUDIPort(&port);
  record.SetPageRect(kPage);
  // A missing library still counts as success: the result is 1 and the message alone reports the
  // loss.
  ASSERT_EQ(FilterEntry(1, &record), 1);
  ASSERT_NE(record.GetErrorMsg(), nullptr);
  EXPECT_EQ(std::u16string(record.GetErrorMsg()), host::GetResourceText(kKeySymbolLibrary));
  EXPECT_EQ(Paths(doc).size(), 1u);  // the zigzag drawn on the page
}

}  // namespace
