/*
 * Checks how line, edge, marker, fill and colour state turns into the outline, fill and lens
 * handed to the drawing side. Some tests set the graphic state by hand in a Fixture and call the
 * attribute functions directly. Others run a small clear text metafile through the whole import
 * and read the attributes off the calls recorded by the port. The expected numbers are host units,
 * worked out from the VDC extent and the page width. Two tests compare an outline that may have
 * been kept from an earlier line with one made afresh, since both have to draw alike.
 */
#include <gtest/gtest.h>

#include <tuple>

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
  // ctx holds the addresses of doc and record, so a copied Fixture would still work on the
  // document of the one it was copied from. Tests build a new one in place instead.
  WCGMDocument doc{0};
  FLTCLIPDATA record;
  cgmimport::ImportCallbackContext ctx{&doc, &record, 0, nullptr, 0, nullptr};

  // The state is reset first and the scale put in afterwards, so that the resets cannot undo it.
  // The metric factor is s over 10000 because a host unit is a ten-thousandth of a millimetre:
  // with s = 5000 one VDC unit is 0.5 mm, the same pair as in the metric case of the width table
  // below.
  explicit Fixture(double s = 1.0) {
    doc.currentState.Reset();
    doc.metafile.Reset();
    doc.currentPicture.Reset();
    doc.widthMatrix = Matrix2x3{s, 0, 0, 0, s, 0};
    doc.currentPicture.scaleMode = 1;
    doc.currentPicture.metricScaleFactor = s / 10000.0;
  }
  // Builds the line outline from the state into an empty DispAttrib on each call. The
  // KeptLineAttributes tests use it as the yardstick for what LineAttributes hands out.
  OutlineAttr Line() {
    DispAttrib a;
    cgmimport::ApplyToDispAttrib(doc.currentState, ctx, a, cgmimport::kGroupLine);
    return *a.outline;
  }
};

TEST(Widths, ThinLinesAreDrawnAtLeast762Wide) {
  Fixture f(3000.0);  // 0.1 VDC is 300 host units
  f.doc.currentState.lineWidth = CgmSizeSpec{0, VdcReal(0.1)};
  // The flag marks the width as given. While it is 0 the value in lineWidth does not count and a
  // default width is used, which the "width not yet given" change further down relies on.
  f.doc.currentState.vdcTypeFlags.lineWidth = 1;
  EXPECT_EQ(cgmimport::GetLineWidthHost(f.doc.currentState, f.doc), 762);
  f.doc.currentState.lineWidth = CgmSizeSpec{0, VdcReal(1.0)};
  EXPECT_EQ(cgmimport::GetLineWidthHost(f.doc.currentState, f.doc), 3000);
}

TEST(Widths, AScaleOfOneIsAThousandthOfTheLargerVdcSideAndAHundredthForMarkers) {
  // The host page is 2159000 wide; the picture fills it. A circle marker is
  // as wide as its size.
  struct Case {
    const char* name;
    std::string metafile, picture, scale;
    int32_t width, marker;
  };
  // Each width is scale x larger side / 1000 x host units per VDC unit, and the marker ten times
  // that. In "square" one VDC unit is 2159000 / 1000 = 2159, so scale 2 gives a line of 2 x 1 x
  // 2159 = 4318 and a marker of 2 x 10 x 2159 = 43180. In "tall" the width fills the page, but the
  // height of 2000 is the larger side. "mirrored" has its corners swapped and must come out like
  // "square", so the side counts by its length and not its sign.
  const Case cases[] = {
      {"square", "", "VDCEXT 0 0 1000 1000;\n", "2", 2 * 2159, 20 * 2159},
      // 3 x 32.767 x 2159000 / 32767
      {"default extent, as NCAR's plots", "", "", "3", 6477, 64770},
      {"tall", "", "VDCEXT 0 0 500 2000;\n", "1", 8636, 86360},  // 2 VDC units of 4318 each
      {"mirrored", "", "VDCEXT 1000 1000 0 0;\n", "2", 2 * 2159, 20 * 2159},
      {"real", "VDCTYPE REAL;\n", "VDCEXT 0.0 0.0 1.0 0.5;\n", "2.5", 5398, 53976},  // 2.5 x 0.001 x 2159000
      {"metric", "", "SCALEMODE METRIC 0.5;\nVDCEXT 0 0 1000 1000;\n", "1", 5000, 50000},
      // The thinnest line, but a marker still a hundredth of a scale 1 one.
      {"below the thinnest", "", "VDCEXT 0 0 1000 1000;\n", "0.1", 762, 2160},
  };
  for (const Case& c : cases) {
    ImportRun run;
    // One scale goes to line, edge and marker alike. The line and the visible polygon edge arrive
    // as the two poly curves, in that order, and marker type 4 arrives as an ellipse whose width
    // can be measured.
    const std::string body = "LINEWIDTH " + c.scale + ";\nEDGEWIDTH " + c.scale + ";\nMARKERSIZE " + c.scale +
                             ";\nEDGEVIS ON;\nMARKERTYPE 4;\nLINE 0 0 1 1;\nPOLYGON 0 0 1 0 1 1;\nMARKER 0 0;\n";
    const std::string picture = c.picture + "LINEWIDTHMODE SCALED;\nEDGEWIDTHMODE SCALED;\nMARKERSIZEMODE SCALED;\n";
    ASSERT_EQ(run.Run(ClearText(body, picture, c.metafile)), 1) << c.name;
    const auto paths = run.port.Of(PortCall::kPolyCurve);
    ASSERT_EQ(paths.size(), 2u) << c.name;
    // One host unit of slack covers rounding: scale 2.5 in the "real" case is exactly 5397.5 for
    // the line and 53975 for the marker.
    EXPECT_NEAR(paths[0]->attr.outline->width, c.width, 1) << c.name;
    EXPECT_NEAR(paths[1]->attr.outline->width, c.width, 1) << c.name;
    const auto markers = run.port.Of(PortCall::kEllipse);
    ASSERT_EQ(markers.size(), 1u) << c.name;
    EXPECT_NEAR(markers[0]->width, c.marker, 1) << c.name;
  }
}

// Absolute sizes are drawn as given; without one a line is a thousandth of
// the larger VDC side and a marker a hundredth, in either mode.
TEST(Widths, MissingSizesFollowThePictureAndGivenAbsoluteSizesStay) {
  struct Case {
    const char* name;
    std::string picture, body;
    int32_t line, marker;
  };
  // With 2159 host units per VDC unit, the missing line width is 1000 / 1000 = 1 unit, or 2159,
  // and the missing marker size 1000 / 100 = 10 units, or 21590. The given sizes are plain
  // multiples: 3 units are 6477, and 25 units are 53975, within the tolerance of 1.
  const Case cases[] = {
      {"absolute, none given", "LINEWIDTHMODE ABS;\nMARKERSIZEMODE ABS;\n", "", 2159, 21590},
      {"absolute, given", "LINEWIDTHMODE ABS;\nMARKERSIZEMODE ABS;\n", "LINEWIDTH 3;\nMARKERSIZE 25;\n", 3 * 2159,
       53976},
      {"scaled, none given", "LINEWIDTHMODE SCALED;\nMARKERSIZEMODE SCALED;\n", "", 2159, 21590},
  };
  for (const Case& c : cases) {
    ImportRun run;
    const std::string body = c.body + "MARKERTYPE 4;\nLINE 0 0 1 1;\nMARKER 0 0;\n";
    ASSERT_EQ(run.Run(ClearText(body, "VDCEXT 0 0 1000 1000;\n" + c.picture)), 1) << c.name;
    const auto paths = run.port.Of(PortCall::kPolyCurve);
    ASSERT_EQ(paths.size(), 1u) << c.name;
    EXPECT_NEAR(paths[0]->attr.outline->width, c.line, 1) << c.name;
    const auto markers = run.port.Of(PortCall::kEllipse);
    ASSERT_EQ(markers.size(), 1u) << c.name;
    EXPECT_NEAR(markers[0]->width, c.marker, 1) << c.name;
  }
}

TEST(Widths, AnEmptyExtentGivesTheThinnestScaledLine) {
  Fixture f(1000.0);
  f.doc.currentPicture.vdcExtent[2] = VdcInteger(0);
  f.doc.currentPicture.vdcExtent[3] = VdcInteger(0);
  // The 1 makes this a scaled width of 2. A thousandth of an extent without size is 0, and twice
  // that is still 0, so only the lower bound of 762 is left.
  f.doc.currentState.lineWidth = CgmSizeSpec{1, VdcReal(2.0)};
  EXPECT_EQ(cgmimport::GetLineWidthHost(f.doc.currentState, f.doc), 762);
}

// The members of an outline that reach the drawing.
auto Shown(const OutlineAttr& o) {
  return std::make_tuple(o.type, o.width, o.dashes, o.dashLength, o.percentage, o.colour, o.cap, o.join, o.mitreLimit,
                         o.ends[0].has_value(), o.ends[1].has_value());
}

TEST(KeptLineAttributes, FollowEveryChangeOfWhatTheOutlineIsMadeOf) {
  int32_t userDashes[2] = {20, 40};
  // For the bundled start these two aspects, width and type, are switched to the bundle. The
  // colour is not in the list and stays individual.
  uint32_t asfTypes[2] = {kAsfLineWidth, kAsfLineType}, asfBundled[2] = {1, 1};
  // Each change writes straight into the document, with no element callback in between that could
  // announce it. LineAttributes therefore has to notice from the values themselves that its
  // outline is out of date.
  const struct {
    const char* name;
    void (*change)(Fixture&);
  } changes[] = {
      {"colour", [](Fixture& f) { f.doc.currentState.lineColour = DirectColour(10, 20, 30); }},
      {"absolute width", [](Fixture& f) { f.doc.currentState.lineWidth = CgmSizeSpec{0, VdcReal(5000.0)}; }},
      {"integer width", [](Fixture& f) { f.doc.currentState.lineWidth = CgmSizeSpec{0, VdcInteger(4000)}; }},
      {"scaled width", [](Fixture& f) { f.doc.currentState.lineWidth = CgmSizeSpec{1, VdcReal(3.0)}; }},
      {"width not yet given", [](Fixture& f) { f.doc.currentState.vdcTypeFlags.lineWidth = 0; }},
      {"VDC extent", [](Fixture& f) { f.doc.currentPicture.vdcExtent[2] = VdcInteger(90000); }},
      {"width matrix", [](Fixture& f) { f.doc.widthMatrix.a = 7.0; }},
      {"VDC type, width not yet given", [](Fixture& f) {
         // Two fields change in one step: with the width flag back at 0 the width has to be found
         // without a given value, and under the new VDC type.
         f.doc.metafile.vdcType = kCgmVdcInteger;
         f.doc.currentState.vdcTypeFlags.lineWidth = 0;
       }},
      {"dashed", [](Fixture& f) { f.doc.currentState.lineType = 4; }},
      {"line end", [](Fixture& f) { f.doc.currentState.lineType = 8; }},
      {"cap", [](Fixture& f) { f.doc.currentState.lineCap = 2; }},
      {"dash cap", [](Fixture& f) { f.doc.currentState.lineDashCap = 3; }},
      {"mitre join", [](Fixture& f) { f.doc.currentState.lineJoin = 2; }},
      {"mitre limit", [](Fixture& f) { f.doc.currentState.mitreLimit = 4.0; }},
      {"bundle width", [](Fixture& f) { f.doc.currentPicture.lineBundles[1].width = CgmSizeSpec{0, VdcReal(9000.0)}; }},
      {"bundle type", [](Fixture& f) { f.doc.currentPicture.lineBundles[1].lineType = 2; }},
      {"bundle index", [](Fixture& f) { f.doc.currentState.lineBundleIndex = 0; }},
      {"user type definition", [](Fixture& f) { f.doc.currentState.lineTypeDefinitions[0].dashes[0] = 80; }},
  };
  // Each starting point takes the outline from another source: individual
  // values, the bundle, a user-defined type.
  const struct {
    const char* name;
    bool bundled;
    int32_t lineType;
  } starts[] = {{"individual", false, 1}, {"dashed", false, 2}, {"bundled", true, 1}, {"user type", false, -1}};
  for (const auto& start : starts) {
    for (const auto& [name, change] : changes) {
      // A new fixture for each of the 4 x 18 pairs keeps the changes from piling up.
      Fixture f(100.0);
      WGraphicState& s = f.doc.currentState;
      s.lineType = start.lineType;
      s.lineWidth = CgmSizeSpec{1, VdcReal(2.0)};
      s.vdcTypeFlags.lineWidth = 1;
      s.lineJoin = 0;
      s.mitreLimit = 2.0;
      s.lineTypeDefinitions.push_back(
          LineTypeDefinition::FromRecord(CgmLineEdgeTypeDef{-1, {0, VdcInteger(50)}, 2, userDashes}));
      // Three entries make both index 1, used at the start, and index 0, chosen by the "bundle
      // index" change, valid.
      f.doc.currentPicture.lineBundles.resize(3);
      s.lineBundleIndex = 1;
      if (start.bundled) s.SetAspectSourceFlags(CgmAsfList{2, asfTypes, asfBundled});
      // This first call also gives LineAttributes an outline to keep. Without it the call after
      // the change would have nothing stale to hand back and the test would prove little. The
      // outline is copied out so that the second call cannot alter it.
      const OutlineAttr before = *cgmimport::LineAttributes(f.ctx).outline;
      EXPECT_EQ(Shown(before), Shown(f.Line())) << start.name << ", before " << name;
      change(f);
      const OutlineAttr after = *cgmimport::LineAttributes(f.ctx).outline;
      // Only agreement with a fresh outline is asked for, not a difference from the earlier one,
      // because some changes have no effect on some starts. A new bundle width, for instance, does
      // not matter to a line with individual values.
      EXPECT_EQ(Shown(after), Shown(f.Line())) << start.name << ", " << name;
    }
  }
}

// Between lines read one after the other only the colour is taken anew; any
// other element between them makes the next line's outline afresh. Each
// change is read twice: as it is, and with a marker type (which no line
// reads) before every line, so that no line follows another directly. Both
// must draw alike, and the change must show.
TEST(KeptLineAttributes, FollowEveryElementBetweenLines) {
  const std::string line = "LINE 0 0 10 10;\n";
  const struct {
    const char* name;
    // "before" puts the state where the change can show: the new mitre limit is paired with join
    // 2, and the colour table case selects index 2 first and then redefines that entry, so that
    // the index stays the same while its colour does not.
    std::string before, change;
  } cases[] = {
      {"line width", "", "LINEWIDTH 6;\n"},
      {"line type", "", "LINETYPE 2;\n"},
      {"line cap", "", "LINECAP 3 1;\n"},
      {"line join", "", "LINEJOIN 2;\n"},
      {"mitre limit", "LINEJOIN 2;\n", "MITRELIMIT 9;\n"},
      {"colour table under the line's index", "LINECOLR 2;\n", "COLRTABLE 2 0 255 0;\n"},
      {"line colour", "COLRTABLE 2 255 0 0 0 0 255;\nLINECOLR 2;\n", "LINECOLR 3;\n"},
      {"another picture", "LINEWIDTH 5;\n", "ENDPIC;\nBEGPIC 'q';\nVDCEXT 0 0 100 100;\nBEGPICBODY;\n"},
  };
  for (const auto& c : cases) {
    // In this run the second line follows the first directly and the third comes after the change.
    // In the other run a marker type stands before each line, so none of its outlines comes by the
    // short way.
    const std::string together = c.before + line + line + c.change + line;
    const std::string apart = c.before + "MARKERTYPE 1;\n" + line + "MARKERTYPE 1;\n" + line + c.change +
                              "MARKERTYPE 1;\n" + line;
    ImportRun a, b;
    ASSERT_EQ(a.Run(ClearText(together)), 1) << c.name;
    ASSERT_EQ(b.Run(ClearText(apart)), 1) << c.name;
    const auto got = a.port.Of(PortCall::kPolyCurve), want = b.port.Of(PortCall::kPolyCurve);
    ASSERT_EQ(got.size(), 3u) << c.name;
    ASSERT_EQ(want.size(), 3u) << c.name;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Shown(*got[i]->attr.outline), Shown(*want[i]->attr.outline)) << c.name << i;
    EXPECT_NE(Shown(*got[2]->attr.outline), Shown(*got[1]->attr.outline)) << c.name;
  }
}

TEST(Colours, AnIndexOutsideTheColourTableIsBlack) {
  Fixture f;
  // The fixture's table is much shorter than 5000 entries, so the lookup has to fall back to black
  // instead of reading past its end. Index 0 does exist after the reset and is white, which shows
  // that black is not simply the answer to everything.
  f.doc.currentState.lineColour = IndexedColour(5000);
  EXPECT_EQ(f.Line().colour, host::CLR_COLORSPEC::MakeRGB(0, 0, 0));
  f.doc.currentState.lineColour = IndexedColour(0);
  EXPECT_EQ(f.Line().colour, host::CLR_COLORSPEC::MakeRGB(255, 255, 255));
}

TEST(Colours, ColourTablesWithWildStartsStayBounded) {
  WGraphicState s;
  s.Reset();
  uint32_t rgb[6] = {1, 2, 3, 4, 5, 6};
  // Taken as a signed 32 bit number 3000000000 is -1294967296. The table keeps the 25 entries it
  // has after Reset, and so it does for the next start, which is positive but far past the limit.
  cgmimport::StoreColourTable(s, CgmColourTable{3000000000u, 2, rgb});  // a negative start
  EXPECT_EQ(s.colourTable.size(), 25u);
  cgmimport::StoreColourTable(s, CgmColourTable{2000000000u, 2, rgb});
  EXPECT_EQ(s.colourTable.size(), 25u);
  // Two colours from 65535 on would need the indices 65535 and 65536. The first one fills the last
  // place the limit allows and the second is dropped.
  cgmimport::StoreColourTable(s, CgmColourTable{65535u, 2, rgb});
  EXPECT_EQ(s.colourTable.size(), cgmimport::kColourTableLimit);
  EXPECT_EQ(s.colourTable.back(), (RgbTriple{1, 2, 3}));
  // A start inside the table overwrites entries 30 and 31 in place. The last size is the number of
  // colours in this table, 2, not the size of the whole table.
  cgmimport::StoreColourTable(s, CgmColourTable{30, 2, rgb});
  EXPECT_EQ(s.colourTable[31], (RgbTriple{4, 5, 6}));
  EXPECT_EQ(s.lastColourTableSize, 2u);
}

TEST(Colours, ColourTableThroughTheReaderColoursTheFill) {
  ImportRun run;
  // The table starts at index 2, so red goes to 2 and green to 3, and fill colour 3 has to give
  // green.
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
  // The dash lists are relative lengths, dash and gap in turn, so {4, 1} is a dash four times as
  // long as its gap. A solid type has an empty list.
  const Case cases[] = {
      {1, cgmimport::kOutlineSolid, {}},          {2, cgmimport::kOutlineDashed, {4, 1}},
      {3, cgmimport::kOutlineDashed, {1, 1}},     {4, cgmimport::kOutlineDashed, {4, 1, 1, 1}},
      {10, cgmimport::kOutlineDashed, {2, 1, 1, 1}}, {13, cgmimport::kOutlineDashed, {4, 1, 1, 1, 1, 1}},
  };
  Fixture f;
  for (const Case& c : cases) {
    OutlineAttr o;
    // The width must be set before the line type is applied, because the dash length is the width
    // plus 8466: here 9466 for each dashed type, whatever its pattern.
    o.width = 1000;
    EXPECT_EQ(cgmimport::ApplyLineTypeToOutline(f.doc.currentState, c.type, o, f.doc), 1);
    EXPECT_EQ(o.type, c.outlineType) << c.type;
    EXPECT_EQ(o.dashes, c.dashes) << c.type;
    if (c.outlineType == cgmimport::kOutlineDashed) {
      EXPECT_EQ(o.dashLength, 1000 + 8466);
    }
  }
  // Type 14 must leave an outline as it found it. The odd pattern {7} is there so that any
  // rewriting would show.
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
  // The answer 0 tells the caller that no definition has this index; 1 means the type was applied.
  EXPECT_EQ(cgmimport::ApplyLineTypeToOutline(s, -1, o, f.doc), 0);  // no definition
  int32_t dashes[2] = {20, 40};
  s.lineTypeDefinitions.push_back(LineTypeDefinition::FromRecord(CgmLineEdgeTypeDef{-1, {0, VdcInteger(0)}, 2, dashes}));
  EXPECT_EQ(cgmimport::ApplyLineTypeToOutline(s, -1, o, f.doc), 1);
  EXPECT_EQ(o.type, cgmimport::kOutlineDashed);
  EXPECT_EQ(o.dashLength, 0);  // a cycle of 0 host units
  EXPECT_EQ(o.dashes, (std::vector<uint32_t>{10, 20}));  // divided by a tenth of the smallest
  // Size mode 3 with value 10 is a cycle of 100000 host units. The dashes reduce to 10 and 20 as
  // before, so one dash unit is 100000 / 30 = 3333, rounded down.
  s.lineTypeDefinitions.push_back(LineTypeDefinition::FromRecord(CgmLineEdgeTypeDef{-2, {3, VdcReal(10.0)}, 2, dashes}));
  EXPECT_EQ(cgmimport::ApplyLineTypeToOutline(s, -2, o, f.doc), 1);
  EXPECT_EQ(o.dashLength, 3333);  // 100000 host units over a sum of 30
}

TEST(LineTypes, UserDefinedTypesThroughTheReaderWhereverTheirDefinitionStands) {
  // VDC 0..1000 on a page 2159000 wide: 2159 host units per VDC unit.
  constexpr const char* kAbsolute = "LINEEDGETYPEDEF -1 60 20 40;\n";  // a 60 VDC cycle
  struct Case {
    const char* name;
    std::string metafile, picture, body;
    int32_t dashLength;
  };
  const std::string extent = "VDCEXT 0 0 1000 1000;\nLINEWIDTHMODE ABS;\nEDGEWIDTHMODE ABS;\n";
  // The dash length is the cycle in host units over the sum of the reduced dashes: 60 x 2159 / (10
  // + 20) = 4318. In the first case the definition is read before the picture gives its extent,
  // yet the result is the same, so the cycle cannot be turned into host units when the definition
  // is read.
  const Case cases[] = {
      {"metafile defaults", std::string("BEGMFDEFAULTS;\n") + kAbsolute + "ENDMFDEFAULTS;\n", extent, "", 60 * 2159 / 30},
      {"picture descriptor", "", extent + kAbsolute, "", 60 * 2159 / 30},
      {"body", "", extent, kAbsolute, 60 * 2159 / 30},
      // A scaled cycle counts nominal widths: a thousandth of the picture.
      {"scaled", "", "VDCEXT 0 0 1000 1000;\nLINEWIDTHMODE SCALED;\nEDGEWIDTHMODE SCALED;\n",
       "LINEEDGETYPEDEF -1 30 20 40;\n", 30 * 2159 / 30},
  };
  for (const Case& c : cases) {
    ImportRun run;
    // Line and polygon edge both use type -1, so the one definition has to serve both and the two
    // paths can share the same expectations.
    const std::string body = c.body + "LINETYPE -1;\nLINE 0 0 100 100;\nEDGEVIS ON;\nEDGETYPE -1;\n"
                             "POLYGON 0 0 10 0 10 10;\n";
    ASSERT_EQ(run.Run(ClearText(body, c.picture, c.metafile)), 1) << c.name;
    const auto paths = run.port.Of(PortCall::kPolyCurve);
    ASSERT_EQ(paths.size(), 2u) << c.name;
    for (const PortCall* p : paths) {
      const OutlineAttr& o = *p->attr.outline;
      EXPECT_EQ(o.type, cgmimport::kOutlineDashed) << c.name;
      EXPECT_EQ(o.dashes, (std::vector<uint32_t>{10, 20})) << c.name;
      EXPECT_EQ(o.dashLength, c.dashLength) << c.name;
    }
  }
}

TEST(LineTypes, AnUndefinedUserTypeDrawsSolid) {
  ImportRun run;
  // The dashed type 2 comes first so that a pattern left over from it would show in the result.
  ASSERT_EQ(run.Run(ClearText("LINETYPE 2;\nLINETYPE -7;\nLINE 0 0 100 100;\n")), 1);
  // The vector of pointers is gone after this statement, but the calls it points to live in run,
  // so the reference stays good.
  const OutlineAttr& o = *run.port.Of(PortCall::kPolyCurve).at(0)->attr.outline;
  EXPECT_EQ(o.type, cgmimport::kOutlineSolid);
  EXPECT_TRUE(o.dashes.empty());
}

TEST(LineTypes, FitDashCountHalvesUntilTheCycleFits) {
  std::vector<uint32_t> e = {4, 4};
  EXPECT_EQ(cgmimport::FitDashCount(0.0, 8, e), 0);
  EXPECT_EQ(cgmimport::FitDashCount(100.0, 8, e), 12);
  e = {4, 4};
  // 20 / 8 gives 2 cycles and 20 / 4 gives 5, both too few, so the pattern is halved twice. The
  // list is set to {4, 4} again above so that this case does not depend on what the earlier call
  // left in it.
  EXPECT_EQ(cgmimport::FitDashCount(20.0, 8, e), 10);  // halved down to 1, 1: 20 / 2
  std::vector<uint32_t> none;
  // An empty pattern cannot be halved or fitted and counts as one.
  EXPECT_EQ(cgmimport::FitDashCount(5.0, 8, none), 1);
}

TEST(CapsAndJoins, MapToTheHost) {
  EXPECT_EQ(cgmimport::MapCapOrJoin(2), 0u);
  EXPECT_EQ(cgmimport::MapCapOrJoin(3), 1u);
  EXPECT_EQ(cgmimport::MapCapOrJoin(4), 2u);
  // The values 2 to 4 map to themselves less 2. The value 1 would fall below zero that way and
  // gets 1 instead.
  EXPECT_EQ(cgmimport::MapCapOrJoin(1), 1u);
  ImportRun run;
  ASSERT_EQ(run.Run(ClearText("LINECAP 3 1;\nLINEJOIN 2;\nMITRELIMIT 4.5;\nLINE 0 0 1 1;\n")), 1);
  const OutlineAttr& o = *run.port.Of(PortCall::kPolyCurve)[0]->attr.outline;
  EXPECT_EQ(o.cap, 1u);
  EXPECT_EQ(o.join, 0u);
  EXPECT_EQ(o.mitreLimit, 4.5);
}

// Dashes end flat unless the file asks them to match the line cap: a square
// or round cap on every dash would close the gaps of a wide dashed line.
TEST(CapsAndJoins, DashesEndFlatUnlessTheyMatchTheLineCap) {
  struct Case {
    const char* attributes;
    uint32_t cap;
  };
  const Case cases[] = {
      {"LINETYPE 2;\n", 0u},                  // the reset cap 4 with an unspecified dash cap
      {"LINETYPE 2;\nLINECAP 3 2;\n", 0u},    // butt dashes
      {"LINETYPE 2;\nLINECAP 3 3;\n", 1u},    // dashes match the round cap
      {"LINETYPE 2;\nLINECAP 4 3;\n", 2u},
      {"LINETYPE 1;\n", 2u},                  // a solid line keeps its square ends
  };
  for (const Case& c : cases) {
    ImportRun run;
    ASSERT_EQ(run.Run(ClearText(std::string(c.attributes) + "LINE 0 0 1 1;\n")), 1) << c.attributes;
    EXPECT_EQ(run.port.Of(PortCall::kPolyCurve)[0]->attr.outline->cap, c.cap) << c.attributes;
  }
  // The same rule holds for edges: edge cap 3 with a matching dash cap gives 1. The edge has to be
  // visible, or there would be no outline to look at.
  ImportRun edge;
  ASSERT_EQ(edge.Run(ClearText("EDGEVIS ON;\nEDGETYPE 3;\nEDGECAP 3 3;\nPOLYGON 0 0 1 0 1 1;\n")), 1);
  EXPECT_EQ(edge.port.Of(PortCall::kPolyCurve)[0]->attr.outline->cap, 1u);
}

TEST(Fills, HatchSixGivesTwoDiagonalFamilies) {
  ImportRun run;
  ASSERT_EQ(run.Run(ClearText("INTSTYLE HATCH;\nHATCHINDEX 6;\nPOLYGON 0 0 10 0 10 10;\n")), 1);
  const auto& fill = *run.port.Of(PortCall::kPolyCurve)[0]->attr.fill;
  EXPECT_EQ(fill.type, cgmimport::kFillHatch);
  ASSERT_EQ(fill.families.size(), 2u);
  // Angles are in millionths of a degree, so the two families lie at 45 and 135 degrees. The hatch
  // lines have the least width, 762.
  EXPECT_EQ(fill.families[0].angle, 45000000);
  EXPECT_EQ(fill.families[1].angle, 135000000);
  EXPECT_EQ(fill.families[0].spacing, 19050);
  EXPECT_EQ(fill.families[0].line.width, 762);
}

TEST(Fills, HollowAndEmptyInteriorsHaveNoFill) {
  for (const char* style : {"HOLLOW", "EMPTY"}) {
    ImportRun run;
    ASSERT_EQ(run.Run(ClearText(std::string("INTSTYLE ") + style + ";\nPOLYGON 0 0 10 0 10 10;\n")), 1);
    // The fill is present and says "none"; it is not simply left out. Code that reads it may count
    // on that for these two styles.
    EXPECT_EQ(run.port.Of(PortCall::kPolyCurve)[0]->attr.fill->type, cgmimport::kFillNone) << style;
  }
}

TEST(Fills, EdgesFollowEdgeVisibility) {
  ImportRun run;
  // The first polygon is drawn before EDGEVIS, when edges are still off after the reset. Its
  // outline must stay empty although edges are turned on later.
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
  // The same DispAttrib is used again, so the lens can only come from this second call with the
  // switch on.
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
  // The two sizes are the vector along which the colours run: 0 across and 10 up, so the angle is
  // 90 degrees and the length 10. The stage at 5 lies at 5 / 10, which is the stop at 50 percent
  // between the ends at 0 and 100.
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
