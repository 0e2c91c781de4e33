// cgmhost svg draws a saved host document.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "host/document/host_document.h"
#include "host/fengfx/udi_port.h"
#include "tests/host/test_folders.h"
#include "tests/integration/picture_compare.h"
#include "tests/integration/run_program.h"

namespace {

using testing_support::RunProgram;

const std::string kCgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";

// Records a one-line page through the port, saves it as JSON and has cgmhost draw it. After that
// come the per-page form, a broken document and two wrong command lines.
TEST(CgmhostSvg, DrawsASavedDocumentOrSaysWhyNot) {
  testing_support::ScopedTempDir dir;
  host::HostDocument doc;
  {
    // The port records into doc. Its scope ends after the end-of-page message, so the document is
    // complete when it is saved.
    UDIPORT port(&doc);
    UDIPAGEINFO page;
    // 1000000 units come out as a width of 100 mm, so 10000 units are one millimetre, and the line
    // from -100000 to 100000 becomes M-10 to L10.
    page.width = 1000000;
    page.height = 500000;
    UDIObjectConductor(&port, UDIMSG_BEGIN_PAGE, &page);
    VGE_OUTLINE outline;
    outline.type = kOutlineSolid;
    // At 10000 units per millimetre this is 0.0762 mm, yet the stroke below is expected at 0.2646
    // mm, which is 25.4 / 96, one pixel at 96 per inch.
    outline.width = 762;
    DISPATTRIB attrib;
    attrib.outline = &outline;
    const tagPOINT pts[] = {{-100000, 0}, {100000, 0}};
    const NODETYPE nodes[] = {0x04, 0x44};
    UDIPolyCurve(&port, &attrib, 2, pts, nodes, nullptr, nullptr);
    UDIObjectConductor(&port, UDIMSG_END_PAGE, nullptr);
  }
  std::string error;
  ASSERT_TRUE(host::SaveJson(doc, dir.File("doc.json"), &error)) << error;

  const auto ok = RunProgram({kCgmhost, "svg", dir.File("doc.json"), "-o", dir.File("doc.svg")});
  EXPECT_EQ(ok.exitStatus, 0);
  // On success the program prints the path of the file it wrote and nothing else.
  EXPECT_EQ(ok.out, dir.File("doc.svg") + "\n");
  const std::string svg = testing_support::ReadAll(dir.File("doc.svg"));
  EXPECT_NE(svg.find("width=\"100mm\""), std::string::npos);
  EXPECT_NE(svg.find("d=\"M-10 0 L10 0\" fill=\"none\" fill-rule=\"evenodd\" stroke=\"#000000\" stroke-width=\"0.2646\""),
            std::string::npos);

  // With --per-page the page number goes before the extension, p.svg becoming p-1.svg, even when
  // there is just one page.
  const auto perPage = RunProgram({kCgmhost, "svg", "--per-page", dir.File("doc.json"), "-o", dir.File("p.svg")});
  EXPECT_EQ(perPage.exitStatus, 0);
  EXPECT_EQ(perPage.out, dir.File("p-1.svg") + "\n");

  // The closing brace is missing, so the document can't be read. The run has to fail with 1 and
  // leave no output file behind.
  dir.Write("bad.json", "{\"format\":\"cgmhost-document\"");
  EXPECT_EQ(RunProgram({kCgmhost, "svg", dir.File("bad.json"), "-o", dir.File("bad.svg")}).exitStatus, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("bad.svg")));
  // A missing -o and an unknown option are usage errors, status 2, although the document itself is
  // good.
  EXPECT_EQ(RunProgram({kCgmhost, "svg", dir.File("doc.json")}).exitStatus, 2);
  EXPECT_EQ(RunProgram({kCgmhost, "svg", "-x", dir.File("doc.json"), "-o", dir.File("x.svg")}).exitStatus, 2);
}

// The ink of a band of rows: first and last dark column, -1 when none.
std::pair<int, int> InkColumns(const testing_support::Raster& r, int y0, int y1) {
  // Row y0 is included and y1 is not. A pixel counts as ink when its first channel is below 128,
  // which suits dark text on a light page.
  int first = -1, last = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < r.width; ++x)
      if (r.At(x, y)[0] < 128) {
        if (first < 0 || x < first) first = x;
        if (x > last) last = x;
      }
  return {first, last};
}

// CHARACTER SPACING adds that many character heights between characters:
// eight glyphs at 0.5 of a 50-unit height on a 1000-unit page drawn 500
// pixels wide are 7 x 12.5 pixels wider than the same glyphs unspaced.
TEST(CgmhostSvg, CharacterSpacingWidensTheDrawnText) {
  testing_support::ScopedTempDir dir;
  dir.Write("spacing.txt",
            "BEGMF \"spacing\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\nBEGPIC \"p\";\n"
            "VDCEXT (0,0) (1000,1000);\nBEGPICBODY;\nCHARHEIGHT 50;\n"
            "TEXT (100,700) FINAL \"MMMMMMMM\";\nCHARSPACE 0.5;\nTEXT (100,400) FINAL \"MMMMMMMM\";\n"
            "ENDPIC;\nENDMF;\n");
  ASSERT_EQ(RunProgram({kCgmhost, "import", dir.File("spacing.txt"), "-o", dir.File("spacing.svg")}).exitStatus, 0);
  // Two units make one pixel and y is turned over: the baseline at 700 lands on row 150 and the
  // one at 400 on row 300. The letters are 25 pixels high, so the bands 100 to 160 and 250 to 310
  // hold one text each.
  const auto picture = testing_support::RenderSvg(dir.File("spacing.svg"), 500, 500);
  ASSERT_TRUE(picture);
  const auto plain = InkColumns(*picture, 100, 160), spaced = InkColumns(*picture, 250, 310);
  // A band without ink gives -1 for both columns, and the differences below would then mean
  // nothing.
  ASSERT_GE(plain.first, 0);
  ASSERT_GE(spaced.first, 0);
  // Spacing goes between characters, not before the first, so both texts start in the same column.
  EXPECT_NEAR(spaced.first, plain.first, 2);
  EXPECT_NEAR((spaced.second - spaced.first) - (plain.second - plain.first), 7 * 12.5, 4);
}

}  // namespace
