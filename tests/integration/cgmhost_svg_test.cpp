// cgmhost svg draws a saved host document.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/document/host_document.h"
#include "host/fengfx/udi_port.h"
#include "tests/host/test_folders.h"
#include "tests/integration/run_program.h"

namespace {

using testing_support::RunProgram;

const std::string kCgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";

TEST(CgmhostSvg, DrawsASavedDocumentOrSaysWhyNot) {
  testing_support::ScopedTempDir dir;
  host::HostDocument doc;
  {
    UDIPORT port(&doc);
    UDIPAGEINFO page;
    page.width = 1000000;
    page.height = 500000;
    UDIObjectConductor(&port, UDIMSG_BEGIN_PAGE, &page);
    VGE_OUTLINE outline;
    outline.type = kOutlineSolid;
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
  EXPECT_EQ(ok.out, dir.File("doc.svg") + "\n");
  const std::string svg = testing_support::ReadAll(dir.File("doc.svg"));
  EXPECT_NE(svg.find("width=\"100mm\""), std::string::npos);
  EXPECT_NE(svg.find("d=\"M-10 0 L10 0\" fill=\"none\" fill-rule=\"evenodd\" stroke=\"#000000\" stroke-width=\"0.0762\""),
            std::string::npos);

  const auto perPage = RunProgram({kCgmhost, "svg", "--per-page", dir.File("doc.json"), "-o", dir.File("p.svg")});
  EXPECT_EQ(perPage.exitStatus, 0);
  EXPECT_EQ(perPage.out, dir.File("p-1.svg") + "\n");

  dir.Write("bad.json", "{\"format\":\"cgmhost-document\"");
  EXPECT_EQ(RunProgram({kCgmhost, "svg", dir.File("bad.json"), "-o", dir.File("bad.svg")}).exitStatus, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("bad.svg")));
  EXPECT_EQ(RunProgram({kCgmhost, "svg", dir.File("doc.json")}).exitStatus, 2);
  EXPECT_EQ(RunProgram({kCgmhost, "svg", "-x", dir.File("doc.json"), "-o", dir.File("x.svg")}).exitStatus, 2);
}

}  // namespace
