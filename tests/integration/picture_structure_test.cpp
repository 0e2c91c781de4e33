// Corpus drawings through command 1 into the stand-in's host document: the
// structure of a few known pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "filter/filter_entry.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/document/host_document.h"
#include "host/fengfx/udi_port.h"
#include "platform/file.h"
#include "platform/wide_text.h"

namespace {

struct Imported {
  host::HostDocument doc;
  int result = 0;
  bool present = false;
};

void Import(const std::string& name, Imported* out) {
  const std::u16string path = platform::Utf8ToUtf16(std::string(CGM_CORPUS_DIR) + "/" + name);
  platform::UniqueFile file(platform::OpenForRead(path));
  if (!file.valid()) return;
  out->present = true;
  UDIPORT port(&out->doc);
  FLTCLIPDATA record;
  record.SetFileName(path);
  record.SetFileHandle(file.get());
  record.SetUDIPort(&port);
  record.SetPageRect(HostRect{-1079500, 1397000, 1079500, -1397000});
  out->result = filter::FilterEntry(1, &record);
}

using Rgb = std::array<uint8_t, 3>;

std::map<Rgb, int> FillColours(const host::HostDocument& doc) {
  std::map<Rgb, int> out;
  doc.ForEach([&](const host::DocNode& n, int) {
    if (n.style && n.style->fill && n.style->fill->type == kFillUniform) {
      const auto& c = n.style->fill->colour.c;
      ++out[Rgb{c[0], c[1], c[2]}];
    }
  });
  return out;
}

RECT PointsBounds(const host::HostDocument& doc) {
  RECT r{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
  doc.ForEach([&](const host::DocNode& n, int) {
    if (n.kind != host::NodeKind::Path) return;
    for (const tagPOINT& p : n.As<host::PathShape>().points) {
      r.left = std::min(r.left, p.x);
      r.right = std::max(r.right, p.x);
      r.bottom = std::min(r.bottom, p.y);
      r.top = std::max(r.top, p.y);
    }
  });
  return r;
}

#define IMPORT_OR_SKIP(name, var)              \
  Imported var;                                \
  Import(name, &var);                          \
  if (!var.present) GTEST_SKIP() << "no corpus"; \
  ASSERT_EQ(var.result, 1)

TEST(PictureStructure, Axe) {
  IMPORT_OR_SKIP("AXE.CGM", axe);
  ASSERT_EQ(axe.doc.pages.size(), 1u);
  EXPECT_EQ(axe.doc.pages[0].width, 2159000);
  EXPECT_EQ(axe.doc.pages[0].height, 6985139);
  EXPECT_EQ(axe.doc.CountKind(host::NodeKind::Path), 4u);
  // 1000 of the colour value extent 0..1000: white.
  EXPECT_EQ(FillColours(axe.doc), (std::map<Rgb, int>{{Rgb{255, 255, 255}, 1}}));
  // The drawing fills the page from edge to edge, within a few units.
  const RECT b = PointsBounds(axe.doc);
  EXPECT_NEAR(b.left, -1064137, 2);
  EXPECT_NEAR(b.right, 1068864, 2);
  EXPECT_NEAR(b.bottom, -3480751, 2);
  EXPECT_NEAR(b.top, 3477207, 2);
}

TEST(PictureStructure, AllElementsSample) {
  IMPORT_OR_SKIP("allelm01.cgm", all);
  // Lines, polygons, three asterisk markers and six arcs are paths; the
  // circle and the ellipse host ellipses.
  EXPECT_EQ(all.doc.CountKind(host::NodeKind::Path), 14u);
  EXPECT_EQ(all.doc.CountKind(host::NodeKind::Rectangle), 1u);
  EXPECT_EQ(all.doc.CountKind(host::NodeKind::Ellipse), 2u);
  EXPECT_EQ(FillColours(all.doc), (std::map<Rgb, int>{{Rgb{0, 0, 255}, 8}}));
  // The clip rectangle holds every object.
  ASSERT_EQ(all.doc.clips.size(), 1u);
  EXPECT_EQ(all.doc.clips[0].rect, (RECT{-500000, 0, 500000, -500000}));
  // The clip rectangle holds every object after it; the three title texts
  // come before it.
  int unclippedTexts = 0;
  all.doc.ForEach([&](const host::DocNode& n, int) {
    if (n.kind == host::NodeKind::Text && n.clip == -1) ++unclippedTexts;
    else EXPECT_EQ(n.clip, 0);
  });
  EXPECT_EQ(all.doc.CountKind(host::NodeKind::Text), 6u);
  EXPECT_EQ(unclippedTexts, 3);
  // The rectangle has a visible yellow edge.
  all.doc.ForEach([&](const host::DocNode& n, int) {
    if (n.kind != host::NodeKind::Rectangle) return;
    ASSERT_TRUE(n.style->outline.has_value());
    EXPECT_EQ(n.style->outline->colour, host::CLR_COLORSPEC::MakeRGB(255, 255, 0));
  });
}

TEST(PictureStructure, ColouredTechnicalIllustration) {
  IMPORT_OR_SKIP("col_nav.cgm", nav);
  // 170 elliptical and centre arcs and the 633 cubics of its POLYBEZIER
  // elements among them.
  EXPECT_EQ(nav.doc.CountKind(host::NodeKind::Path), 2202u + 170u + 633u);
  EXPECT_EQ(nav.doc.CountKind(host::NodeKind::Ellipse), 61u);
  const auto fills = FillColours(nav.doc);
  EXPECT_EQ(fills.at(Rgb{204, 255, 255}), 13);
  EXPECT_EQ(fills.at(Rgb{0, 0, 255}), 6);
  EXPECT_EQ(fills.at(Rgb{255, 255, 204}), 3);
  const RECT b = PointsBounds(nav.doc);
  EXPECT_LE(b.right, nav.doc.pages[0].width / 2 + 1);
  EXPECT_GE(b.left, -(nav.doc.pages[0].width / 2) - 1);
}

}  // namespace
