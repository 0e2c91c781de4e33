// Direct colours, colour tables and the background read under the metafile's
// COLOUR VALUE EXTENT.
#include <gtest/gtest.h>

#include <string>

#include "tests/import/import_test_support.h"

namespace {

using host::CLR_COLORSPEC;
using importtest::ClearText;
using importtest::ImportRun;
using importtest::PortCall;

// The extent lists the three minima, then the three maxima. Both commands end with a newline so
// that further metafile commands can be appended directly.
constexpr const char* kSixteenBits = "COLRPREC 65535;\nCOLRVALUEEXT 0 0 0 65535 65535 65535;\n";

CLR_COLORSPEC Rgb(uint8_t r, uint8_t g, uint8_t b) { return CLR_COLORSPEC::MakeRGB(r, g, b); }

// Returns the first begin-page message, or null if there was none, so callers assert it before
// use. The pointer refers into run's call list and must not outlive it.
const PortCall* BeginPage(const ImportRun& run) {
  for (const auto& c : run.port.calls)
    if (c.kind == PortCall::kMessage && c.message == cgmimport::kUdiMsgBeginPage) return &c;
  return nullptr;
}

// The fill colour of the first filled polygon.
CLR_COLORSPEC FirstFill(const ImportRun& run) {
  for (const PortCall* c : run.port.Of(PortCall::kPolyCurve))
    if (c->attr.fill && c->attr.fill->type == cgmimport::kFillUniform) return c->attr.fill->colour;
  // A function that returns a value can't use ASSERT. The failure is recorded here, and the
  // returned colour matches no expected one.
  ADD_FAILURE() << "no filled polygon";
  return Rgb(1, 2, 3);
}

TEST(DirectColours, FillsLinesAndTheBackgroundFollowTheExtent) {
  struct Case {
    const char* name;
    std::string metafile;
    std::string fill, line, background;
    CLR_COLORSPEC fillRgb, lineRgb, backgroundRgb;
  };
  // Values are scaled from the extent to 0..255 and rounded: 32767 of 65535 gives 127.498, so 127,
  // and 512 of 1023 gives 127.6, so 128. In the video range 126 becomes 110 * 255 / 219 = 128,
  // while 0 and 255 lie outside 16..235 and are clamped.
  const Case cases[] = {
      {"no extent: 8 bits", "", "255 128 0", "0 0 255", "10 20 30", Rgb(255, 128, 0), Rgb(0, 0, 255), Rgb(10, 20, 30)},
      {"16 bits", kSixteenBits, "65535 32767 0", "0 32896 65535", "0 0 65535", Rgb(255, 127, 0), Rgb(0, 128, 255),
       Rgb(0, 0, 255)},
      {"video range", "COLRVALUEEXT 16 16 16 235 235 235;\n", "235 126 16", "0 0 255", "16 16 16",
       Rgb(255, 128, 0), Rgb(0, 0, 255), Rgb(0, 0, 0)},
      {"per component", "COLRPREC 65535;\nCOLRVALUEEXT 0 0 0 255 1023 65535;\n", "255 1023 65535",
       "128 512 257", "0 0 0", Rgb(255, 255, 255), Rgb(128, 128, 1), Rgb(0, 0, 0)},
  };
  for (const Case& c : cases) {
    ImportRun run;
    const std::string picture = "VDCEXT 0 0 100 100;\nCOLRMODE DIRECT;\nBACKCOLR " + c.background + ";\n";
    const std::string body = "INTSTYLE SOLID;\nFILLCOLR " + c.fill + ";\nLINECOLR " + c.line +
                             ";\nPOLYGON 0 0 10 0 10 10;\nLINE 0 0 5 5;\n";
    ASSERT_EQ(run.Run(ClearText(body, picture, c.metafile)), 1) << c.name;
    EXPECT_EQ(FirstFill(run), c.fillRgb) << c.name;
    const auto paths = run.port.Of(PortCall::kPolyCurve);
    // Calls arrive in drawing order, so index 0 is the polygon and index 1 the line whose outline
    // is read next.
    ASSERT_EQ(paths.size(), 2u) << c.name;
    EXPECT_EQ(paths[1]->attr.outline->colour, c.lineRgb) << c.name;
    const PortCall* page = BeginPage(run);
    ASSERT_TRUE(page && page->attr.fill) << c.name;
    EXPECT_EQ(page->attr.fill->colour, c.backgroundRgb) << c.name;
  }
}

TEST(DirectColours, ColourTableEntriesAreDirectColoursUnderTheExtent) {
  ImportRun run;
  // The table command starts at index 2, so its second triple, 0 65535 32767, is entry 3 and comes
  // out as (0, 255, 127).
  const std::string body =
      "COLRTABLE 2 65535 0 0 0 65535 32767;\nINTSTYLE SOLID;\n"
      "FILLCOLR 3;\nPOLYGON 0 0 10 0 10 10;\nFILLCOLR 0;\nPOLYGON 0 0 10 0 10 10;\n"
      "FILLCOLR 1;\nPOLYGON 0 0 10 0 10 10;\nFILLCOLR 5;\nPOLYGON 0 0 10 0 10 10;\n";
  // The defaults replace entry 5 before the first picture; 0 and 1 keep the
  // reset table's white and black.
  const std::string metafile = std::string(kSixteenBits) + "BEGMFDEFAULTS;\nCOLRTABLE 5 65535 65535 0;\nENDMFDEFAULTS;\n";
  ASSERT_EQ(run.Run(ClearText(body, "VDCEXT 0 0 100 100;\n", metafile)), 1);
  const auto polys = run.port.Of(PortCall::kPolyCurve);
  ASSERT_EQ(polys.size(), 4u);
  EXPECT_EQ(polys[0]->attr.fill->colour, Rgb(0, 255, 127));
  EXPECT_EQ(polys[1]->attr.fill->colour, Rgb(255, 255, 255));
  EXPECT_EQ(polys[2]->attr.fill->colour, Rgb(0, 0, 0));
  EXPECT_EQ(polys[3]->attr.fill->colour, Rgb(255, 255, 0));
}

TEST(DirectColours, TheResetBackgroundStaysWhiteUnderAnyExtent) {
  // Files that give no BACKGROUND COLOUR, as many with extent 0..1000 do.
  ImportRun run;
  // White must not pass through the extent as if it were file data: 255 on a scale of 1000 would
  // come out as 65, a dark grey.
  ASSERT_EQ(run.Run(ClearText("", "VDCEXT 0 0 100 100;\n", "COLRVALUEEXT 0 0 0 1000 1000 1000;\n")), 1);
  const PortCall* page = BeginPage(run);
  ASSERT_TRUE(page && page->attr.fill);
  EXPECT_EQ(page->attr.fill->colour, Rgb(255, 255, 255));
}

}  // namespace
