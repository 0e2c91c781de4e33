#include <gtest/gtest.h>

#include "import/attribute_callbacks.h"
#include "import/display_attributes.h"
#include "model/document.h"
#include "tests/import/import_test_support.h"

namespace {

using cgmimport::DispAttrib;
using cgmimport::OutlineAttr;
using importtest::ClearText;
using importtest::ImportRun;
using importtest::PortCall;

// A document as BEGIN PICTURE BODY leaves it, with s host units per VDC unit.
struct Fixture {
  WCGMDocument doc{0};
  FLTCLIPDATA record;
  cgmimport::ImportCallbackContext ctx{&doc, &record, 0, nullptr, 0, nullptr};

  explicit Fixture(double s = 1.0) {
    doc.currentState.Reset();
    doc.metafile.Reset();
    doc.currentPicture.Reset();
    doc.widthMatrix = Matrix2x3{s, 0, 0, 0, s, 0};
    doc.currentPicture.scaleMode = 1;
    doc.currentPicture.metricScaleFactor = s / 10000.0;
  }
  OutlineAttr Line() {
    DispAttrib a;
    cgmimport::ApplyToDispAttrib(doc.currentState, ctx, a, cgmimport::kGroupLine);
    return *a.outline;
  }
};

TEST(Widths, ThinLinesAreDrawnAtLeast762Wide) {
  Fixture f(3000.0);  // 0.1 VDC is 300 host units
  f.doc.currentState.lineWidth = CgmSizeSpec{0, VdcReal(0.1)};
  f.doc.currentState.vdcTypeFlags.lineWidth = 1;
  EXPECT_EQ(cgmimport::GetLineWidthHost(f.doc.currentState, f.doc), 762);
  f.doc.currentState.lineWidth = CgmSizeSpec{0, VdcReal(1.0)};
  EXPECT_EQ(cgmimport::GetLineWidthHost(f.doc.currentState, f.doc), 3000);
}

TEST(Widths, ScaledWidthIsInNominalUnitsOfTenThousandHostUnits) {
  ImportRun run;
  ASSERT_EQ(run.Run(ClearText("LINEWIDTH 2.0;\nLINE 0 0 1 1;\n")), 1);
  const auto lines = run.port.Of(PortCall::kPolyCurve);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->attr.outline->width, 20000);
}

TEST(Widths, AZeroMetricFactorGivesTheThinnestLineInsteadOfInfinity) {
  Fixture f(1000.0);
  f.doc.currentPicture.metricScaleFactor = 0.0;
  f.doc.currentState.lineWidth = CgmSizeSpec{1, VdcReal(2.0)};
  EXPECT_EQ(cgmimport::GetLineWidthHost(f.doc.currentState, f.doc), 762);
}

TEST(Colours, AnIndexOutsideTheColourTableIsBlack) {
  Fixture f;
  f.doc.currentState.lineColour = IndexedColour(5000);
  EXPECT_EQ(f.Line().colour, host::CLR_COLORSPEC::MakeRGB(0, 0, 0));
  f.doc.currentState.lineColour = IndexedColour(0);
  EXPECT_EQ(f.Line().colour, host::CLR_COLORSPEC::MakeRGB(255, 255, 255));
}

TEST(Colours, ColourTablesWithWildStartsStayBounded) {
  WGraphicState s;
  s.Reset();
  uint32_t rgb[6] = {1, 2, 3, 4, 5, 6};
  cgmimport::StoreColourTable(s, CgmColourTable{3000000000u, 2, rgb});  // a negative start
  EXPECT_EQ(s.colourTable.size(), 25u);
  cgmimport::StoreColourTable(s, CgmColourTable{2000000000u, 2, rgb});
  EXPECT_EQ(s.colourTable.size(), 25u);
  cgmimport::StoreColourTable(s, CgmColourTable{65535u, 2, rgb});
  EXPECT_EQ(s.colourTable.size(), cgmimport::kColourTableLimit);
  EXPECT_EQ(s.colourTable.back(), (RgbTriple{1, 2, 3}));
  cgmimport::StoreColourTable(s, CgmColourTable{30, 2, rgb});
  EXPECT_EQ(s.colourTable[31], (RgbTriple{4, 5, 6}));
  EXPECT_EQ(s.lastColourTableSize, 2u);
}

TEST(Colours, ColourTableThroughTheReaderColoursTheFill) {
  ImportRun run;
  ASSERT_EQ(run.Run(ClearText("COLRTABLE 2 255 0 0 0 255 0;\nINTSTYLE SOLID;\nFILLCOLR 3;\nPOLYGON 0 0 10 0 10 10;\n")), 1);
  const auto polys = run.port.Of(PortCall::kPolyCurve);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0]->attr.fill->type, cgmimport::kFillUniform);
  EXPECT_EQ(polys[0]->attr.fill->colour, host::CLR_COLORSPEC::MakeRGB(0, 255, 0));
}

TEST(LineTypes, StandardTypesGiveTheirDashes) {
  struct Case {
    int32_t type;
    uint32_t outlineType;
    std::vector<uint32_t> dashes;
  };
  const Case cases[] = {
      {1, cgmimport::kOutlineSolid, {}},          {2, cgmimport::kOutlineDashed, {4, 1}},
      {3, cgmimport::kOutlineDashed, {1, 1}},     {4, cgmimport::kOutlineDashed, {4, 1, 1, 1}},
      {10, cgmimport::kOutlineDashed, {2, 1, 1, 1}}, {13, cgmimport::kOutlineDashed, {4, 1, 1, 1, 1, 1}},
  };
  Fixture f;
  for (const Case& c : cases) {
    OutlineAttr o;
    o.width = 1000;
    EXPECT_EQ(cgmimport::ApplyLineTypeToOutline(f.doc.currentState, c.type, o, f.doc), 1);
    EXPECT_EQ(o.type, c.outlineType) << c.type;
    EXPECT_EQ(o.dashes, c.dashes) << c.type;
    if (c.outlineType == cgmimport::kOutlineDashed) {
      EXPECT_EQ(o.dashLength, 1000 + 8466);
    }
  }
  OutlineAttr untouched;
  untouched.type = cgmimport::kOutlineDashed;
  untouched.dashes = {7};
  cgmimport::ApplyLineTypeToOutline(f.doc.currentState, 14, untouched, f.doc);
  EXPECT_EQ(untouched.dashes, std::vector<uint32_t>{7});
  OutlineAttr arrow;
  cgmimport::ApplyLineTypeToOutline(f.doc.currentState, 8, arrow, f.doc);
  ASSERT_TRUE(arrow.ends[0] && arrow.ends[1]);
  EXPECT_EQ(arrow.ends[1]->nodes, (std::vector<uint8_t>{0x0C, 0x44, 0x44, 0x48}));
}

TEST(LineTypes, UserDefinedTypes) {
  Fixture f;
  WGraphicState& s = f.doc.currentState;
  OutlineAttr o;
  EXPECT_EQ(cgmimport::ApplyLineTypeToOutline(s, -1, o, f.doc), 0);  // no definition
  int32_t dashes[2] = {20, 40};
  s.lineTypeDefinitions.push_back(LineTypeDefinition::FromRecord(CgmLineEdgeTypeDef{-1, {0, VdcInteger(0)}, 2, dashes}));
  EXPECT_EQ(cgmimport::ApplyLineTypeToOutline(s, -1, o, f.doc), 1);
  EXPECT_EQ(o.type, cgmimport::kOutlineDashed);
  EXPECT_EQ(o.dashLength, 0);  // a cycle of 0 host units
  EXPECT_EQ(o.dashes, (std::vector<uint32_t>{10, 20}));  // divided by a tenth of the smallest
  s.lineTypeDefinitions.push_back(LineTypeDefinition::FromRecord(CgmLineEdgeTypeDef{-2, {3, VdcReal(10.0)}, 2, dashes}));
  EXPECT_EQ(cgmimport::ApplyLineTypeToOutline(s, -2, o, f.doc), 1);
  EXPECT_EQ(o.dashLength, 3333);  // 100000 host units over a sum of 30
}

TEST(LineTypes, FitDashCountHalvesUntilTheCycleFits) {
  std::vector<uint32_t> e = {4, 4};
  EXPECT_EQ(cgmimport::FitDashCount(0.0, 8, e), 0);
  EXPECT_EQ(cgmimport::FitDashCount(100.0, 8, e), 12);
  e = {4, 4};
  EXPECT_EQ(cgmimport::FitDashCount(20.0, 8, e), 10);  // halved down to 1, 1: 20 / 2
  std::vector<uint32_t> none;
  EXPECT_EQ(cgmimport::FitDashCount(5.0, 8, none), 1);
}

TEST(CapsAndJoins, MapToTheHost) {
  EXPECT_EQ(cgmimport::MapCapOrJoin(2), 0u);
  EXPECT_EQ(cgmimport::MapCapOrJoin(3), 1u);
  EXPECT_EQ(cgmimport::MapCapOrJoin(4), 2u);
  EXPECT_EQ(cgmimport::MapCapOrJoin(1), 1u);
  ImportRun run;
  ASSERT_EQ(run.Run(ClearText("LINECAP 3 1;\nLINEJOIN 2;\nMITRELIMIT 4.5;\nLINE 0 0 1 1;\n")), 1);
  const OutlineAttr& o = *run.port.Of(PortCall::kPolyCurve)[0]->attr.outline;
  EXPECT_EQ(o.cap, 1u);
  EXPECT_EQ(o.join, 0u);
  EXPECT_EQ(o.mitreLimit, 4.5);
}

TEST(Fills, HatchSixGivesTwoDiagonalFamilies) {
  ImportRun run;
  ASSERT_EQ(run.Run(ClearText("INTSTYLE HATCH;\nHATCHINDEX 6;\nPOLYGON 0 0 10 0 10 10;\n")), 1);
  const auto& fill = *run.port.Of(PortCall::kPolyCurve)[0]->attr.fill;
  EXPECT_EQ(fill.type, cgmimport::kFillHatch);
  ASSERT_EQ(fill.families.size(), 2u);
  EXPECT_EQ(fill.families[0].angle, 45000000);
  EXPECT_EQ(fill.families[1].angle, 135000000);
  EXPECT_EQ(fill.families[0].spacing, 19050);
  EXPECT_EQ(fill.families[0].line.width, 762);
}

TEST(Fills, HollowAndEmptyInteriorsHaveNoFill) {
  for (const char* style : {"HOLLOW", "EMPTY"}) {
    ImportRun run;
    ASSERT_EQ(run.Run(ClearText(std::string("INTSTYLE ") + style + ";\nPOLYGON 0 0 10 0 10 10;\n")), 1);
    EXPECT_EQ(run.port.Of(PortCall::kPolyCurve)[0]->attr.fill->type, cgmimport::kFillNone) << style;
  }
}

TEST(Fills, EdgesFollowEdgeVisibility) {
  ImportRun run;
  ASSERT_EQ(run.Run(ClearText("INTSTYLE SOLID;\nPOLYGON 0 0 10 0 10 10;\nEDGEVIS ON;\nEDGECOLR 2;\n"
                              "EDGETYPE 2;\nPOLYGON 0 0 10 0 10 10;\n")),
            1);
  const auto polys = run.port.Of(PortCall::kPolyCurve);
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_EQ(polys[0]->attr.outline->type, cgmimport::kOutlineNone);
  EXPECT_EQ(polys[1]->attr.outline->type, cgmimport::kOutlineDashed);
}

TEST(Fills, TransparencyAddsALensOnlyWhenOn) {
  Fixture f;
  DispAttrib a;
  cgmimport::ApplyToDispAttrib(f.doc.currentState, f.ctx, a, cgmimport::kGroupTransparency);
  EXPECT_FALSE(a.lens.has_value());
  f.doc.currentState.transparency = 1;
  cgmimport::ApplyToDispAttrib(f.doc.currentState, f.ctx, a, cgmimport::kGroupTransparency);
  ASSERT_TRUE(a.lens.has_value());
  EXPECT_EQ(a.lens->kind, 5u);
  EXPECT_EQ(a.lens->amounts[0], 50.0);
}

TEST(Fills, ParallelInterpolationIsALinearFountain) {
  Fixture f;
  WGraphicState& s = f.doc.currentState;
  s.interiorStyle = 6;
  s.interpolatedInterior.style = 1;
  s.interpolatedInterior.geometry = {CgmSizeSpec{0, VdcReal(0.0)}, CgmSizeSpec{0, VdcReal(10.0)}};
  s.interpolatedInterior.stageCount = 1;
  s.interpolatedInterior.stages = {5.0};
  s.interpolatedInterior.colours = {DirectColour(255, 0, 0), DirectColour(0, 0, 255)};
  DispAttrib a;
  cgmimport::ApplyToDispAttrib(s, f.ctx, a, cgmimport::kGroupFill);
  ASSERT_EQ(a.fill->type, cgmimport::kFillFountain);
  EXPECT_DOUBLE_EQ(a.fill->fountainAngle, 90.0);
  ASSERT_EQ(a.fill->stops.size(), 3u);
  EXPECT_EQ(a.fill->stops[0].position, 0.0);
  EXPECT_EQ(a.fill->stops[1].position, 50.0);
  EXPECT_EQ(a.fill->stops[2].position, 100.0);
  EXPECT_EQ(a.fill->stops[2].colour, host::CLR_COLORSPEC::MakeRGB(0, 0, 255));
}

}  // namespace
