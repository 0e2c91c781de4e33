// The drawing port's conductor messages for application structures: every
// message is logged with its answer, a test can force one, object data sent
// inside a text goes to that text, and pages that end with containers open
// are counted.
#include <gtest/gtest.h>

#include "host/fengfx/udi_port.h"

namespace {

// Starts each test with an open page. The document is declared before the port because the port is
// built with its address and must be destroyed first.
struct StructurePortTest : ::testing::Test {
  host::HostDocument doc;
  UDIPORT port{&doc};

  void SetUp() override {
    // Recording starts before the page does, so the page message is the first entry in the log.
    port.RecordCalls(true);
    UDIPAGEINFO page;
    page.width = page.height = 1000000;
    ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_BEGIN_PAGE, &page), UDI_RC_OK);
  }
  // Keeps just the conductor calls, in order; UDIEndLayer therefore does not show up in the
  // expected list.
  std::vector<std::pair<UDIMSG_TYPE, UDI_RC>> Messages() const {
    std::vector<std::pair<UDIMSG_TYPE, UDI_RC>> out;
    for (const UdiCall& c : port.Calls())
      if (c.op == UdiOp::ObjectConductor) out.emplace_back(c.message, c.answer);
    return out;
  }
};

TEST_F(StructurePortTest, MessagesAreLoggedWithTheirAnswersAndCanBeForced) {
  UDILAYERINFO layer;
  layer.name = u"L";
  ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_BEGIN_LAYER, &layer), UDI_RC_OK);
  // A layer is opened by message but not closed by one: this answer leaves it open, and
  // UDIEndLayer has to end it.
  EXPECT_EQ(UDIObjectConductor(&port, UDIMSG_END_LAYER, nullptr), UDI_RC_NOT_HANDLED);
  ASSERT_EQ(UDIEndLayer(&port), UDI_RC_OK);
  // A forced answer replaces the work too: the second layer is logged as failed, but the document
  // still counts one layer and nothing stays open.
  port.ForceMessage(UDIMSG_BEGIN_LAYER, UDI_RC_FAILED);
  EXPECT_EQ(UDIObjectConductor(&port, UDIMSG_BEGIN_LAYER, &layer), UDI_RC_FAILED);
  const std::vector<std::pair<UDIMSG_TYPE, UDI_RC>> expected = {
      {UDIMSG_BEGIN_PAGE, UDI_RC_OK},
      {UDIMSG_BEGIN_LAYER, UDI_RC_OK},
      {UDIMSG_END_LAYER, UDI_RC_NOT_HANDLED},
      {UDIMSG_BEGIN_LAYER, UDI_RC_FAILED}};
  EXPECT_EQ(Messages(), expected);
  EXPECT_EQ(doc.CountKind(host::NodeKind::Layer), 1u);
  EXPECT_EQ(port.OpenContainers(), 0u);
}

TEST_F(StructurePortTest, ObjectDataInsideATextGoesToTheText) {
  // The curve stands ahead of the text so that the checks can tell the text from the object drawn
  // before it.
  const tagPOINT pts[] = {{0, 0}, {10, 0}};
  const NODETYPE nodes[] = {0x04, 0x44};
  ASSERT_EQ(UDIPolyCurve(&port, nullptr, 2, pts, nodes, nullptr, nullptr), UDI_RC_OK);
  TXT_Columns layout;
  MATRIX m;
  VGE_TXT_Attributes para;
  ASSERT_EQ(UDITXTBeginTextStream(&port, 1, nullptr), UDI_RC_OK);
  ASSERT_EQ(UDITXTTextFrameEx(&port, &layout, 1000, 0, &m, 0, 1), UDI_RC_OK);
  ASSERT_EQ(UDITXTBeginParagraph(&port, &para), UDI_RC_OK);
  const ObjectDataItem item{u"content", u"'label'", 0, nullptr, u"NONE", u"General", nullptr, nullptr};
  UDIOBJECTDATA data{1, &item};
  // Sent while the paragraph is still open, which is what ties the data to the text being built.
  ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_OBJECT_DATA, &data), UDI_RC_OK);
  ASSERT_EQ(UDITXTEndParagraph(&port), UDI_RC_OK);
  ASSERT_EQ(UDITXTEndTextStream(&port), UDI_RC_OK);
  // The page holds the curve at 0 and the text at 1. Only the text may carry the item, with its
  // value unchanged, quotes included.
  const auto& top = doc.pages.back().children;
  ASSERT_EQ(top.size(), 2u);
  EXPECT_TRUE(top[0].data.empty());
  ASSERT_EQ(top[1].data.size(), 1u);
  EXPECT_EQ(top[1].data[0].value, u"'label'");
}

TEST_F(StructurePortTest, PagesEndingWithOpenContainersAreCounted) {
  OBJECT_PROP prop;
  prop.name = u"g";
  ASSERT_EQ(UDIBeginGroup(&port, &prop), UDI_RC_OK);
  ASSERT_EQ(UDIEndGroup(&port), UDI_RC_OK);
  ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_END_PAGE, nullptr), UDI_RC_OK);
  // The count is taken when a page ends. The first page closed its group, so it adds nothing.
  EXPECT_EQ(port.UnbalancedPages(), 0u);
  UDIPAGEINFO page;
  page.width = page.height = 1000000;
  ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_BEGIN_PAGE, &page), UDI_RC_OK);
  ASSERT_EQ(UDIBeginGroup(&port, &prop), UDI_RC_OK);
  // Ending a page with a group still open is answered with OK all the same; only the counter tells
  // of it, going from 0 to 1.
  ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_END_PAGE, nullptr), UDI_RC_OK);
  EXPECT_EQ(port.UnbalancedPages(), 1u);
}

}  // namespace
