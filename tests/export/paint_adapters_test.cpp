// The port entries that paint a path in one colour.
#include <gtest/gtest.h>

#include <vector>

#include "export/abstract_port.h"

namespace {

// Stands in for a real export: the port table's painting entries end in PIOutputPath, which keeps
// what the latest call delivered.
class PathPort : public CAbstractPI {
 public:
  using CAbstractPI::FillPortTable;
  int32_t PIOutputPath(const PIPathRecord* r) override {
    count = r->count;
    // Nodes, fill and outline are copied by value, so the checks do not depend on the record after
    // the call.
    nodes.assign(r->nodes, r->nodes + r->count);
    fill = *r->attributes->fill;
    outline = *r->attributes->outline;
    bounds = r->bounds;
    return 0;
  }
  uint32_t count = 0;
  std::vector<uint8_t> nodes;
  VGE_FILL fill;
  VGE_OUTLINE outline;
  // Starts as a non-null marker that is only compared, so finding nullptr later proves that the
  // call set it.
  const HostRect* bounds = reinterpret_cast<const HostRect*>(1);
};

TEST(PaintAdaptersTest, FillPolygonClosesThePath) {
  PathPort port;
  const PIPortTable& t = *port.FillPortTable();
  const tagPOINT points[3] = {{0, 0}, {10, 0}, {10, 10}};
  const host::CLR_COLORSPEC red = host::CLR_COLORSPEC::MakeRGB(255, 0, 0);
  EXPECT_EQ(t.fillPolygon(t.object, points, 3, &red), 0);
  // Three points give three nodes; the last is 0x44 with bit 0x08 added, so closing adds no fourth
  // point.
  EXPECT_EQ(port.nodes, (std::vector<uint8_t>{0x04, 0x44, 0x4C}));
  EXPECT_EQ(port.fill.type, kFillUniform);
  EXPECT_EQ(port.fill.colour, red);
  EXPECT_EQ(port.outline.type, kOutlineNone);
  EXPECT_EQ(port.bounds, nullptr);
}

TEST(PaintAdaptersTest, FillAndStrokeKeepTheCallersNodes) {
  PathPort port;
  const PIPortTable& t = *port.FillPortTable();
  const tagPOINT points[2] = {{0, 0}, {10, 0}};
  const uint8_t nodes[2] = {0x00, 0x40};
  const host::CLR_COLORSPEC blue = host::CLR_COLORSPEC::MakeRGB(0, 0, 255);
  EXPECT_EQ(t.fillPath(t.object, points, nodes, 2, &blue), 0);
  EXPECT_EQ(port.nodes, (std::vector<uint8_t>{0x00, 0x40}));
  EXPECT_EQ(port.fill.type, kFillUniform);
  EXPECT_EQ(port.outline.type, kOutlineNone);
  // The same port is reused, so kFillNone here shows that the uniform fill of the previous call
  // was replaced.
  EXPECT_EQ(t.strokePath(t.object, points, nodes, 2, &blue), 0);
  EXPECT_EQ(port.fill.type, kFillNone);
  EXPECT_EQ(port.outline.type, kOutlineSolid);
  EXPECT_EQ(port.outline.colour, blue);
  // The caller passes only a colour; width, percentage, cap and join come from the adapter.
  EXPECT_EQ(port.outline.width, 762);
  EXPECT_EQ(port.outline.percentage, 100);
  EXPECT_EQ(port.outline.cap, 0);
  EXPECT_EQ(port.outline.join, 0);
}

}  // namespace
