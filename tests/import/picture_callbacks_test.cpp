/*
 * Checks what the import does around the drawing itself: sizing and opening the page, sending
 * document properties and setting the clip region. The tests read short clear-text metafiles
 * through ImportRun and then search the port's recorded calls, where page and property messages
 * sit in one list with the drawing calls. The host's page rectangle goes in through the record
 * before Run and the fitted one is read back from it afterwards. A read that succeeds returns 1
 * and an aborted one 0, with the reason left in the record.
 */
#include <gtest/gtest.h>

#include "filter/filter_messages.h"
#include "host/mbkresources/resource_texts.h"
#include "import/picture_callbacks.h"
#include "tests/import/import_test_support.h"

namespace {

using importtest::ClearText;
using importtest::ImportRun;
using importtest::PortCall;

// Finds the first begin-page message, or null when no page was begun. The pointer leads into the
// run's own call list, so the run must outlive it.
const PortCall* BeginPage(const ImportRun& run) {
  for (const auto& c : run.port.calls)
    if (c.kind == PortCall::kMessage && c.message == cgmimport::kUdiMsgBeginPage) return &c;
  return nullptr;
}

TEST(PictureBody, AbstractScaleFitsTheExtentToTheHostPageWidth) {
  ImportRun run;
  ASSERT_EQ(run.Run(ClearText("LINE 0 0 32767 32767;\n", "VDCEXT 0 0 32767 32767;\n")), 1);
  const double s = 2159000.0 / 32767.0;
  // Computed by the same multiply and truncate as the expected page side, because the product of
  // the rounded quotient may fall just below 2159000 and lose a unit.
  const int32_t side = static_cast<int32_t>(s * 32767.0);
  const PortCall* page = BeginPage(run);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->pageWidth, side);
  EXPECT_EQ(page->pageHeight, side);
  // The extent fills the page rectangle centred on the origin.
  const auto lines = run.port.Of(PortCall::kPolyCurve);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0]->points[0].x, -side / 2, 1);
  EXPECT_NEAR(lines[0]->points[0].y, -side / 2, 1);
  EXPECT_NEAR(lines[0]->points[1].x, side / 2, 1);
  EXPECT_NEAR(lines[0]->points[1].y, side / 2, 1);
  EXPECT_EQ(run.record.GetPageRect().right, side / 2);
}

TEST(PictureBody, AnExtentTooSmallForThePageIsFittedToLetterSize) {
  struct Case {
    const char* extent;
    int32_t width, height;
  };
  // Both sizes follow from 254000 host units to the inch: 8.5 * 254000 = 2159000 and 11 * 254000 =
  // 2794000. The other side keeps the extent's proportions, here half of it.
  const Case cases[] = {
      {"VDCEXT 0 0 2 1;\n", 2159000, 1079500},  // wider than tall: 8.5 inches wide
      {"VDCEXT 0 0 1 2;\n", 1397000, 2794000},  // else 11 inches tall
  };
  for (const Case& c : cases) {
    ImportRun run;
    run.record.SetPageRect(HostRect{});  // the host gives no page
    ASSERT_EQ(run.Run(ClearText("LINE 0 0 1 1;\n", c.extent)), 1) << c.extent;
    const PortCall* page = BeginPage(run);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pageWidth, c.width) << c.extent;
    EXPECT_EQ(page->pageHeight, c.height) << c.extent;
  }
}

TEST(PictureBody, DegenerateExtentsAndScalesDoNotDivideByZero) {
  // Zero width, zero height and both at once. The LINEWIDTH between the two lines makes the import
  // scale a width as well as points under such an extent.
  for (const char* extent : {"VDCEXT 0 0 0 100;\n", "VDCEXT 0 0 100 0;\n", "VDCEXT 5 5 5 5;\n"}) {
    ImportRun run;
    EXPECT_EQ(run.Run(ClearText("LINE 0 0 1 1;\nLINEWIDTH 2.0;\nLINE 0 0 1 1;\n", extent)), 1) << extent;
  }
  // A metric scale of 0 aborts the read, and the host learns why.
  ImportRun run;
  // Unlike a flat extent, which still reads with 1, this scale ends the read with 0.
  EXPECT_EQ(run.Run(ClearText("LINE 0 0 1 1;\n", "SCALEMODE METRIC 0.0;\nVDCEXT 0 0 10 10;\n")), 0);
  EXPECT_EQ(run.Message(), host::GetResourceText(filter::kKeyInvalidData));
}

TEST(PictureBody, AMirroredAxisKeepsThePictureOnThePage) {
  ImportRun run;
  run.record.SetPageRect(HostRect{0, 0, 1000, 0});
  ASSERT_EQ(run.Run(ClearText("LINE 1000 0 0 1000;\n", "VDCEXT 1000 0 0 1000;\n")), 1);
  const auto lines = run.port.Of(PortCall::kPolyCurve);
  ASSERT_EQ(lines.size(), 1u);
  // x runs right to left: the first corner (x 1000) is the page's left edge.
  EXPECT_EQ(lines[0]->points[0], (HostPoint{-500, -500}));
  EXPECT_EQ(lines[0]->points[1], (HostPoint{500, 500}));
}

TEST(Pictures, OnlyTheFirstPictureMakesAPage) {
  ImportRun run;
  const std::string file =
      "BEGMF 'two';\nBEGPIC 'a';\nVDCEXT 0 0 10 10;\nBEGPICBODY;\nLINE 0 0 10 10;\nENDPIC;\n"
      "BEGPIC 'b';\nVDCEXT 0 0 10 10;\nBEGPICBODY;\nLINE 0 0 5 5;\nENDPIC;\nENDMF;\n";
  // The second picture's line still counts among the two curves: it is drawn on the page the first
  // picture opened.
  ASSERT_EQ(run.Run(file), 1);
  EXPECT_EQ(run.port.MessageCount(cgmimport::kUdiMsgBeginPage), 1u);
  EXPECT_EQ(run.port.MessageCount(cgmimport::kUdiMsgEndPage), 1u);
  EXPECT_EQ(run.port.Count(PortCall::kPolyCurve), 2u);
}

TEST(Pictures, ARefusedPageAbortsWithAMessage) {
  ImportRun run;
  // The port refuses the begin-page message, so the read fails before the line matters.
  run.port.pageAnswer = cgmimport::kUdiFailed;
  EXPECT_EQ(run.Run(ClearText("LINE 0 0 1 1;\n")), 0);
  EXPECT_EQ(run.record.GetErrorNo(), filter::kErrorMessageSet);
}

TEST(Pictures, BackgroundColourFillsThePage) {
  ImportRun run;
  // The body is empty, so the fill checked below can come only from the page message.
  ASSERT_EQ(run.Run(ClearText("", "VDCEXT 0 0 10 10;\nBACKCOLR 10 20 30;\n")), 1);
  const PortCall* page = BeginPage(run);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->attr.fill.has_value());
  EXPECT_EQ(page->attr.fill->colour, host::CLR_COLORSPEC::MakeRGB(10, 20, 30));
}

// Collects the property messages as key and value pairs in the order they were sent, which the
// test below relies on.
std::vector<std::pair<std::u16string, std::u16string>> Properties(const ImportRun& run) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  for (const auto& c : run.port.calls)
    if (c.kind == PortCall::kMessage && c.message == cgmimport::kUdiMsgDocumentProperty) out.emplace_back(c.key, c.value);
  return out;
}

TEST(DocumentProperties, TheProfileOfTheDescriptionNamesTheIdentifier) {
  struct Case {
    std::string description;
    std::u16string key;  // empty: only ProfileID
  };
  // The profile picks the key under which the metafile's name is sent. The last case has the
  // profile in its second token and a profile without such a key.
  const Case cases[] = {
      {"\"profileid:S1000D\" \"ProfileEd:4.0\"", u"ICN"},
      {"\"profileid:ata graphics.grexchange\"", u"gnbr"},
      {"\"ProfileEd:2.0\" \"profileid:WebCGM\"", u""},
  };
  for (const Case& c : cases) {
    ImportRun run;
    const std::string file = "BEGMF 'name';\nMFDESC '" + c.description + "';\nBEGPIC 'p';\nVDCEXT 0 0 10 10;\n"
                             "BEGPICBODY;\nENDPIC;\nENDMF;\n";
    ASSERT_EQ(run.Run(file), 1) << c.description;
    const auto props = Properties(run);
    const std::u16string description = importtest::U16(c.description);
    if (c.key.empty()) {
      ASSERT_EQ(props.size(), 1u);
    } else {
      ASSERT_EQ(props.size(), 2u) << c.description;
      EXPECT_EQ(props[0].first, c.key);
      EXPECT_EQ(props[0].second, u"name");
    }
    // ProfileID comes last and carries the whole description, quotes included, not just the
    // profile found in it.
    EXPECT_EQ(props.back().first, u"ProfileID");
    EXPECT_EQ(props.back().second, description);
  }
}

TEST(DocumentProperties, FindProfileIdScansQuotedTokens) {
  // Blanks inside the quotes are trimmed at both ends, and a token may follow another with no gap.
  // Text outside quotes or after a quote that is not closed yields an empty result, as does a long
  // run of bare quotes.
  EXPECT_EQ(cgmimport::FindProfileId(u"\" profileid:S1000D \""), u"S1000D");
  EXPECT_EQ(cgmimport::FindProfileId(u"\"a\"\"profileid:X\""), u"X");
  EXPECT_EQ(cgmimport::FindProfileId(u"profileid:X"), u"");
  EXPECT_EQ(cgmimport::FindProfileId(u"\"profileid:never closed"), u"");
  EXPECT_EQ(cgmimport::FindProfileId(std::u16string(100000, u'"')), u"");
}

TEST(Clipping, ASecondClipRectangleReplacesTheFirst) {
  ImportRun run;
  run.record.SetPageRect(HostRect{0, 0, 1000, 0});
  ASSERT_EQ(run.Run(ClearText("CLIPRECT 0 0 100 100;\nCLIPRECT 200 200 300 400;\nLINE 0 0 1 1;\n",
                              "VDCEXT 0 0 1000 1000;\n")),
            1);
  const auto clips = run.port.Of(PortCall::kAddClip);
  ASSERT_EQ(clips.size(), 2u);
  const cgmimport::UdiRegion& r = clips[1]->region;
  EXPECT_EQ(r.kind, 3u);
  // The extent is 1000 units on a page 1000 wide, so 500 comes off each coordinate: (200, 200)
  // becomes left and bottom -300, (300, 400) becomes right -200 and top -100.
  EXPECT_EQ(r.left, -300);
  EXPECT_EQ(r.bottom, -300);
  EXPECT_EQ(r.right, -200);
  EXPECT_EQ(r.top, -100);
  EXPECT_EQ(clips[1]->mode, 0u);
  // One clear goes with each of the two rectangles, so the regions do not add up on the host.
  EXPECT_EQ(run.port.Count(PortCall::kClearClip), 2u);
}

TEST(Clipping, OffClipIndicatorLeavesOnlyTheClear) {
  ImportRun run;
  ASSERT_EQ(run.Run(ClearText("CLIPRECT 0 0 100 100;\nCLIP OFF;\n")), 1);
  // CLIPRECT makes one clear and one add; CLIP OFF makes the second clear and adds nothing.
  EXPECT_EQ(run.port.Count(PortCall::kAddClip), 1u);
  EXPECT_EQ(run.port.Count(PortCall::kClearClip), 2u);
}

TEST(Clipping, AClipRectangleInTheMetafileDefaultsIsIgnored) {
  ImportRun run;
  // The third argument places the defaults block in the metafile's header, ahead of any picture.
  ASSERT_EQ(run.Run(ClearText("LINE 0 0 1 1;\n", "VDCEXT 0 0 10 10;\n",
                              "BEGMFDEFAULTS;\nCLIPRECT 0 0 5 5;\nENDMFDEFAULTS;\n")),
            1);
  EXPECT_EQ(run.port.Count(PortCall::kAddClip), 0u);
}

}  // namespace
