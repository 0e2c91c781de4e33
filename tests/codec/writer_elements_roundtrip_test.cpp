// Every writer function, written and read back, in both encodings, under
// integer precisions of 8, 16, 24 and 32 bits and every real coding.
//
// Each case writes its element(s) into a metafile. What the reader then
// delivers is copied through the writer functions twice: into a writer of
// the same encoding, which must give the same bytes, and into a clear-text
// writer, whose text must equal the text of the case written directly: the
// values read are the values written.
#include <gtest/gtest.h>

#include "codec_test_util.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codec/cgm_reader.h"
#include "codec/data_manager.h"
#include "codec/writer_elements.h"
#include "codec/writer_elements_copy.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What a case may use so that its values fit the precisions in force.
struct Limits {
  // The case bodies use the value limits below and not this width, so one body serves both
  // encodings.
  int32_t bits;       // integer, index, name, VDC integer, colour and colour index precision
  // Also the row number into kRealTriples, so the row order there must follow the enumeration.
  uint32_t realForm;  // CgmRealPrecision of REAL and VDC reals
  // Largest signed value of bits: 127 for 8 bits, 32767 for 16.
  int32_t maxInt;
  int32_t minInt;
  // Colours are unsigned, so this is 255 for 8 bits and 4294967295 for 32.
  uint32_t maxColour;
};

using CaseFn = std::function<void(CgmWriter*, const Limits&)>;

// The name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
struct Case {
  const char* name;
  CaseFn write;
};

using cgmtest::I;
using cgmtest::P;
using cgmtest::R;
using cgmtest::S;
// An index sits in the first component; the other two are zero.
CgmColour Indexed(uint32_t i) { return CgmColour{0, {i, 0, 0}}; }
CgmColour Rgb(uint32_t r, uint32_t g, uint32_t b) { return CgmColour{1, {r, g, b}}; }

// Each row is form, then two widths: form 1 is fixed point with whole and fraction bits, form 0 is
// floating point with exponent (sign included) and fraction bits.
constexpr int32_t kRealTriples[4][3] = {{1, 16, 16}, {1, 32, 32}, {0, 9, 23}, {0, 12, 52}};

// The precision elements that set up a run, as each encoding gives them.
void WritePrecisions(CgmWriter* w, const Limits& l) {
  // Binary states a precision as a bit count in the first value, with the second left 0; clear
  // text states the smallest and largest value. For 16 bits that is 16 and 0 against -32768 and
  // 32767.
  bool binary = CgmWriterIsBinary(w);
  int32_t lo = binary ? l.bits : l.minInt;
  int32_t hi = binary ? 0 : l.maxInt;
  CgmWriteIntegerPrecElement(w, kCgmIntegerPrec, lo, hi);
  CgmWriteIndexPrec(w, lo, hi);
  CgmWriteIntegerPrecElement(w, kCgmNamePrec, lo, hi);
  CgmWriteIntegerPrecElement(w, kCgmVdcIntegerPrec, lo, hi);
  // Colour precisions carry one number: the bit count in binary, the largest component or index in
  // clear text, such as 255 for 8 bits.
  CgmWriteIntegerElement(w, kCgmColrPrec, binary ? l.bits : static_cast<int32_t>(l.maxColour));
  CgmWriteIntegerElement(w, kCgmColrIndexPrec, binary ? l.bits : static_cast<int32_t>(l.maxColour));
  const int32_t* t = kRealTriples[l.realForm];
  if (binary) {
    CgmWriteRealPrecElement(w, kCgmRealPrec, t[0], t[1], t[2]);
    CgmWriteRealPrecElement(w, kCgmVdcRealPrec, t[0], t[1], t[2]);
  } else {
    // Clear text gives a range and a digit count instead of a coding, so its four real runs write
    // the same set-up. Eight digits still hold the longest real in the cases, -1000.0625.
    CgmWriteRealPrecElement(w, kCgmRealPrec, -32768, 32767, 8);
    CgmWriteRealPrecElement(w, kCgmVdcRealPrec, -32768, 32767, 8);
  }
}

// The status is read before the destroy call, which takes the handle, and the bytes afterwards,
// when the writer has finished with the sink. The sink is a local that outlives the writer.
Bytes Collect(bool binary, const std::function<void(CgmWriter*)>& fn, int* status) {
  WMemoryDataManagerF sink;
  CgmWriterHandle w = nullptr;
  EXPECT_EQ(CgmWriterCreate(&w, &sink, binary ? 1 : 0), 0);
  // Set before fn runs, so a precision element written by fn can still replace these digits for
  // the reals after it.
  if (!binary) w->realDigits = w->vdcDigits = 32;  // canonical text: every value exactly
  fn(w);
  *status = w->status;
  EXPECT_EQ(CgmWriterDestroy(&w), 0);
  return sink.data();
}

// Reads bytes with the copy callbacks into a new writer; the read status.
int CopyInto(const Bytes& in, bool binary, const uint8_t* leaveOut, Bytes* out) {
  // The reader works on this local, so it must be destroyed before the function returns.
  WMemoryDataManager source(in);
  CgmReaderHandle r = nullptr;
  EXPECT_EQ(CgmReaderCreate(&r, &source), 0);
  // Has to precede the read: these callbacks turn each decoded element into a writer call.
  CgmCopyRegisterCallbacks(r);
  int st = 0;
  int writeStatus = 0;
  *out = Collect(
      binary,
      [&](CgmWriter* w) {
        // The record is how the callbacks find their writer. It lives on this lambda's stack and
        // is reached through the integer user value of the read call.
        CgmElementCopy copy;
        copy.target = w;
        copy.source = r;
        // Null copies everything; otherwise it is a table indexed by element code in which a
        // nonzero byte leaves the element out.
        copy.leaveOut = leaveOut;
        st = CgmReaderRead(r, 0, reinterpret_cast<uint64_t>(&copy));
        // An element the reader delivers but the copy cannot write would just be absent from the
        // output, so the count must be zero and the message names the first such code.
        EXPECT_EQ(copy.withoutWriter, 0u) << "first element without a writer: " << copy.firstWithoutWriter;
        EXPECT_EQ(copy.status, 0);
      },
      &writeStatus);
  EXPECT_EQ(writeStatus, 0);
  CgmReaderDestroy(&r);
  // This is the read status; writer and copy failures have been reported above.
  return st;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// ---- The cases: every writer function the reader has a decoder for --------------------

std::vector<Case> Cases() {
  return {
      {"NoParam", [](CgmWriter* w, const Limits&) {
         CgmWriteNoParamElement(w, kCgmBegFigure);
         CgmWriteNoParamElement(w, kCgmEndFigure);
         CgmWriteNoParamElement(w, kCgmNewRegion);
       }},
      {"Integers", [](CgmWriter* w, const Limits& l) {
         // Values at both ends of the range show a wrong width or a lost sign that small numbers
         // would hide.
         CgmWriteIntegerElement(w, kCgmLineType, l.minInt);
         CgmWriteIntegerElement(w, kCgmTextFontIndex, l.maxInt);
         // The function takes an int32_t, so at 32 bits the largest index, 4294967295, is passed
         // as -1 with the same bit pattern.
         CgmWriteIntegerElement(w, kCgmMaxColrIndex, static_cast<int32_t>(l.maxColour));
         CgmWriteIntegerElement(w, kCgmMfVersion, 4);
         CgmWriteIntegerElement(w, kCgmPickId, l.maxInt);
         CgmWriteIntegerElement(w, kCgmSavePrimCont, -2);
       }},
      {"VdcTypeReal", [](CgmWriter* w, const Limits&) {
         // The type goes out as an element, so writer and reader both switch to real coordinates
         // before the line.
         CgmWriteVdcType(w, 1);
         // Multiples of 1/16, which fixed 16+16, fixed 32+32 and both IEEE forms hold exactly; a
         // value such as 0.1 would come back changed.
         CgmPoint p[2] = {CgmPoint{R(-1000.0625), R(3.5)}, CgmPoint{R(0.25), R(-0.125)}};
         CgmPointList list{2, 0, p};
         CgmWritePointListElement(w, kCgmLine, &list);
       }},
      {"DirectColour", [](CgmWriter* w, const Limits& l) {
         // In direct mode the writer puts out three components where it would otherwise write one
         // index.
         CgmWriteModeElement(w, kCgmColrMode, 1);
         CgmColour c = Rgb(l.maxColour, 0, 1);
         CgmWriteColourElement(w, kCgmLineColr, &c);
         CgmTransparentCellColour t{1, Rgb(2, l.maxColour, 3)};
         CgmWriteTranspCellColr(w, &t);
       }},
      {"SpecificationModes", [](CgmWriter* w, const Limits& l) {
         // Mode 0 makes a width an absolute VDC value and mode 1 a scale factor coded as a REAL.
         // The sizes below therefore carry an integer for line and marker and a real for the edge.
         CgmWriteModeElement(w, kCgmLineWidthMode, 0);
         CgmWriteModeElement(w, kCgmMarkerSizeMode, 0);
         CgmWriteModeElement(w, kCgmEdgeWidthMode, 1);
         CgmWriteModeElement(w, kCgmIntStyleMode, 1);
         CgmSizeSpec a{0, I(l.maxInt)};
         CgmWriteWidthElement(w, kCgmLineWidth, &a);
         CgmWriteWidthElement(w, kCgmMarkerSize, &a);
         CgmSizeSpec b{1, R(2.5)};
         CgmWriteWidthElement(w, kCgmEdgeWidth, &b);
       }},
      {"Enumerations", [](CgmWriter* w, const Limits&) {
         // Interior style 6, text path 3 and text precision 2 are the highest values accepted; the
         // next number up is refused.
         CgmWriteOnOffElement(w, kCgmClip, 1);
         CgmWriteOnOffElement(w, kCgmTransparency, 0);
         CgmWriteOnOffElement(w, kCgmEdgeVis, 1);
         CgmWriteCharCoding(w, 2);
         CgmWriteIntStyle(w, 6);
         CgmWriteTextPath(w, 3);
         CgmWriteTextPrec(w, 2);
       }},
      {"Strings", [](CgmWriter* w, const Limits&) {
         // Both kinds of quote appear, so whichever one delimits the string in clear text must be
         // escaped by the writer and restored by the reader.
         CgmString d = S("a \"quoted\" 'desc'");
         CgmWriteStringElement(w, kCgmMfDesc, &d);
         CgmString p = S("picture 1");
         CgmWriteStringElement(w, kCgmBegPic, &p);
         CgmString f[2] = {S("Helvetica"), S("Times-Roman")};
         CgmStringList list{2, f};
         CgmWriteStringListElement(w, kCgmFontList, &list);
         CgmWriteStringListElement(w, kCgmSymbolLibList, &list);
       }},
      {"ScaleMode", [](CgmWriter* w, const Limits&) { CgmWriteScaleMode(w, 1, 0.5); }},
      {"CharSetList", [](CgmWriter* w, const Limits&) {
         // 0 and 4 are the ends of the accepted set types; 5 is refused.
         int32_t types[] = {0, 4};
         CgmString d[] = {S("4/2"), S("%/G")};
         CgmCharSetList list{2, types, d};
         CgmWriteCharSetList(w, &list);
       }},
      {"FontProp", [](CgmWriter* w, const Limits& l) {
         CgmString name = S("Helvetica");
         int32_t v = l.maxInt;
         // Indicators, priorities and members are parallel arrays of two entries, matching the
         // count in the record.
         int32_t indicators[] = {4, 5};
         int32_t priorities[] = {1, 2};
         // A member gives its data type number, its value count, how the values are stored in
         // memory, and a pointer to them.
         CgmSdrMember members[] = {{13, 1, kSdrString, 0, &name}, {6, 1, kSdrInt32, 0, &v}};
         CgmFontProperties props{2, indicators, priorities, members};
         CgmWriteFontProp(w, &props);
       }},
      {"MfElemList", [](CgmWriter* w, const Limits&) {
         // Two ordinary elements and two group names; the groups go into binary with class -1.
         int32_t codes[] = {kCgmLine, kCgmPolygon, kCgmDrawingPlus, kCgmVersion4};
         CgmElementList list{4, codes};
         CgmWriteMfElemList(w, &list);
       }},
      {"Asf", [](CgmWriter* w, const Limits&) {
         // These have to be single types. A group such as 19 is expanded in binary, so the text
         // copied from it would differ from the text written directly.
         uint32_t types[] = {0, 8, 17};
         uint32_t values[] = {1, 0, 1};
         CgmAsfList list{3, types, values};
         CgmWriteAsf(w, &list);
       }},
      {"MetafileDefaults", [](CgmWriter* w, const Limits& l) {
         // In binary the elements up to the end call become the data of one element. The reader
         // has to unpack them into begin, contents and end again for the two texts to agree.
         CgmWriteBegMfDefaults(w);
         CgmSizeSpec width{1, R(2.0)};
         CgmWriteWidthElement(w, kCgmLineWidth, &width);
         CgmColour c = Indexed(l.maxColour);
         CgmWriteColourElement(w, kCgmLineColr, &c);
         CgmWriteEndMfDefaults(w);
       }},
      {"IntegerPairs", [](CgmWriter* w, const Limits& l) {
         // Each pair holds two different numbers, so swapped values would show.
         CgmWriteIntegerPairElement(w, kCgmLineCap, 2, 3);
         CgmWriteIntegerPairElement(w, kCgmEdgeCap, l.maxInt, 1);
         CgmWriteIntegerPairElement(w, kCgmProtRegion, 1, 2);
         CgmWriteIntegerPairElement(w, kCgmSegPriExt, l.minInt, l.maxInt);
       }},
      {"ColrValueExt", [](CgmWriter* w, const Limits& l) {
         uint32_t lo[3] = {0, 0, 0};
         uint32_t hi[3] = {l.maxColour, l.maxColour, l.maxColour};
         CgmWriteColrValueExt(w, lo, hi);
       }},
      {"MessageEscape", [](CgmWriter* w, const Limits& l) {
         CgmMessage m{1, S("hello")};
         CgmWriteMessage(w, &m);
         CgmEscape e{l.minInt, S("data")};
         CgmWriteEscapeElement(w, kCgmEscape, &e);
         CgmWriteEscapeElement(w, kCgmApplData, &e);
       }},
      {"Colours", [](CgmWriter* w, const Limits& l) {
         // Line, fill and text colours follow the colour mode, here still indexed. The background
         // colour is direct in either mode and so needs three components.
         CgmColour i = Indexed(l.maxColour);
         CgmWriteColourElement(w, kCgmFillColr, &i);
         CgmWriteColourElement(w, kCgmTextColr, &i);
         CgmColour b = Rgb(l.maxColour, 1, 2);
         CgmWriteColourElement(w, kCgmBackColr, &b);
       }},
      {"Reals", [](CgmWriter* w, const Limits&) {
         // Again multiples of 1/16, exact in each real coding.
         CgmWriteRealElement(w, kCgmCharExpan, 1.5);
         CgmWriteRealElement(w, kCgmCharSpace, -0.0625);
         CgmWriteRealElement(w, kCgmMitreLimit, 4.0);
         CgmWriteRealElement(w, kCgmLineTypeInitOffset, 0.5);
       }},
      {"Geometry", [](CgmWriter* w, const Limits& l) {
         CgmVdc h = I(l.maxInt);
         CgmWriteCharHeight(w, &h);
         CgmPoint p = P(l.minInt, l.maxInt);
         CgmWriteFillRefPt(w, &p);
         // Two points per element, with the full coordinate width used in x.
         CgmPoint two[2] = {P(l.minInt, 0), P(l.maxInt, 1)};
         CgmWriteTwoPointElement(w, kCgmVdcExt, two);
         CgmWriteTwoPointElement(w, kCgmRect, two);
         CgmWriteTwoPointElement(w, kCgmMaxVdcExt, two);
       }},
      {"TextAttributes", [](CgmWriter* w, const Limits&) {
         // Vertical value 6 is the highest accepted, as are score type 4 and symbol size form 2
         // below.
         CgmTextAlignment a{4, 6, 0.5, -0.25};
         CgmWriteTextAlign(w, &a);
         CgmScoreType t[] = {{1, 1}, {4, 0}};
         CgmScoreTypeList list{2, t};
         CgmWriteTextScoreType(w, &list);
         CgmSymbolSize z{2, I(10), I(-5)};
         CgmWriteSymbolSize(w, &z);
       }},
      {"ColrTable", [](CgmWriter* w, const Limits& l) {
         // The table starts at index 3 and has two entries, hence six components.
         uint32_t rgb[] = {0, 1, 2, l.maxColour, l.maxColour, 0};
         CgmColourTable t{3, 2, rgb};
         CgmWriteColrTable(w, &t);
       }},
      {"LineEdgeTypeDef", [](CgmWriter* w, const Limits& l) {
         int32_t dashes[] = {3, 1, l.maxInt};
         CgmLineEdgeTypeDef d{-2, CgmSizeSpec{1, R(12.5)}, 3, dashes};
         CgmWriteLineEdgeTypeDef(w, &d);
       }},
      // The writer starts with a scaled interior style mode
      // and the reader with an absolute one, so the mode is set first.
      {"InterpInt", [](CgmWriter* w, const Limits& l) {
         CgmWriteModeElement(w, kCgmIntStyleMode, 1);
         // The record is given one count, that of the stages, so the number of sizes and colours
         // has to follow from the style and that count. The arrays are long enough for both styles
         // used.
         CgmSizeSpec geometry[4] = {{1, R(1.0)}, {1, R(2.0)}, {0, I(l.minInt)}, {0, I(l.maxInt)}};
         double stages[] = {0.25, 0.75};
         CgmColour colours[] = {Indexed(1), Indexed(2), Indexed(l.maxColour)};
         CgmInterpolatedInterior i{1, geometry, 2, stages, colours};
         CgmWriteInterpInt(w, &i);
         CgmWriteModeElement(w, kCgmIntStyleMode, 0);
         CgmInterpolatedInterior t{3, geometry + 0, 1, stages, colours};
         // t points at this same array, so the change reaches it; the first record has already
         // been written. The sizes become integers because mode 0 just made them absolute.
         geometry[0] = geometry[1] = {0, I(3)};
         CgmWriteInterpInt(w, &t);
       }},
      {"PatTable", [](CgmWriter* w, const Limits&) {
         // Two 8-bit cells fill a 2-byte row, so the four bytes contain no row padding.
         uint8_t cells[] = {1, 2, 3, 4};
         CgmPatternTable t{};
         t.index = 1;
         t.nx = 2;
         t.ny = 2;
         t.localPrecision = 8;
         t.dataSize = 4;
         t.data = cells;
         CgmWritePatTable(w, &t);
       }},
      {"PointLists", [](CgmWriter* w, const Limits& l) {
         // The extremes appear in x and y with opposite signs, which shows swapped coordinates.
         CgmPoint p[3] = {P(l.minInt, l.maxInt), P(0, -1), P(l.maxInt, l.minInt)};
         CgmPointList list{3, 0, p};
         CgmWritePointListElement(w, kCgmLine, &list);
         CgmWritePointListElement(w, kCgmPolygon, &list);
         CgmWritePointListElement(w, kCgmDisjtLine, &list);
         CgmWritePointListElement(w, kCgmMarker, &list);
         // A list of no points with a null pointer must survive as an element without parameters.
         CgmPointList empty{0, 0, nullptr};
         CgmWritePointListElement(w, kCgmLine, &empty);
       }},
      {"PolygonSet", [](CgmWriter* w, const Limits& l) {
         // The flags are 0, 1 and 3; 3 is the highest accepted.
         CgmPolygonSetPoint v[] = {{P(0, 0), 0}, {P(l.maxInt, 0), 1}, {P(0, l.minInt), 3}};
         CgmPolygonSet s{3, 0, v};
         CgmWritePolygonSet(w, &s);
       }},
      {"Symbol", [](CgmWriter* w, const Limits& l) {
         CgmPoint p[2] = {P(1, 2), P(l.maxInt, 3)};
         CgmSymbolPoints s{l.maxInt, 2, 0, p};
         CgmWriteSymbol(w, &s);
       }},
      {"Arcs", [](CgmWriter* w, const Limits& l) {
         CgmPoint three[3] = {P(0, 0), P(1, l.maxInt), P(2, 0)};
         CgmWriteArc3Pt(w, three);
         CgmArc3PtClose a{P(0, 0), P(1, 1), P(l.minInt, 0), 1};
         CgmWriteArc3PtClose(w, &a);
         // One record serves both arc elements; its close type is changed before the closed arc is
         // written.
         CgmArcCentre c{P(5, 5), P(1, 0), P(0, 1), I(l.maxInt), 0};
         CgmWriteArcCtr(w, &c);
         c.closeType = 1;
         CgmWriteArcCtrClose(w, &c);
         CgmCircle k{P(l.minInt, 3), I(7)};
         CgmWriteCircle(w, &k);
       }},
      {"Ellipses", [](CgmWriter* w, const Limits& l) {
         // CGM gives an ellipse three points and an elliptical arc five, so one array covers both.
         CgmPoint five[5] = {P(0, 0), P(10, 0), P(0, l.maxInt), P(1, 0), P(0, 1)};
         CgmWriteEllipse(w, five);
         CgmWriteEllipArc(w, five);
         CgmEllipArcClose e{five[0], five[1], five[2], five[3], five[4], 0};
         CgmWriteEllipArcClose(w, &e);
       }},
      {"PolyBezier", [](CgmWriter* w, const Limits& l) {
         CgmPoint p[4] = {P(0, 0), P(1, 1), P(2, l.minInt), P(3, 0)};
         CgmPolyBezier b{2, 4, p};
         CgmWritePolyBezier(w, &b);
       }},
      {"Texts", [](CgmWriter* w, const Limits& l) {
         // The restricted text contains an apostrophe and the appended text is empty, to cover
         // quoting and a zero-length string.
         CgmText t{P(1, l.minInt), 0, S("Hello, world")};
         CgmWriteText(w, &t);
         CgmRestrictedText r{I(100), I(l.maxInt), P(2, 3), 1, S("it's")};
         CgmWriteRestrText(w, &r);
         CgmAppendText a{1, S("")};
         CgmWriteApndText(w, &a);
       }},
      {"CellArrays", [](CgmWriter* w, const Limits& l) {
         uint8_t bytes8[] = {1, 2, 3, 4};
         CgmCellArray a{};
         a.p = P(0, 0);
         a.q = P(l.maxInt, l.maxInt);
         a.r = P(l.maxInt, 0);
         a.nx = 2;
         a.ny = 2;
         a.localPrecision = 8;
         a.representation = 1;
         a.dataSize = 4;
         a.data = bytes8;
         CgmWriteCellArray(w, &a);
         // Three 1-bit cells take one byte, but each row is filled up to two bytes: A0 00 is 1 0 1
         // and 40 00 is 0 1 0. The data size therefore stays 4.
         uint8_t bits[] = {0xA0, 0x00, 0x40, 0x00};
         a.nx = 3;
         a.localPrecision = 1;
         a.data = bits;
         CgmWriteCellArray(w, &a);
       }},
      {"Tiles", [](CgmWriter* w, const Limits& l) {
         CgmBeginTileArray ta{0, P(1, 2), 1, 1, 2, 3, 4, 5, 1.0, 0.5, 0, 0, l.maxInt, 15};
         // Tiles belong between the begin and end elements of their array, so that order must be
         // kept.
         CgmWriteBegTileArray(w, &ta);
         int32_t v[2] = {7, l.maxInt};
         // One parameter member with two integers, shared by both kinds of tile.
         CgmSdrMember parameters{6, 2, kSdrInt32, 0, v};
         uint8_t data[] = {0x0A, 0x1B, 0xFF};
         CgmTile t{0, 2, 1, 8, &parameters, 3, data};
         CgmWriteTile(w, &t);
         CgmBitonalTile b{0, 3, 0, Indexed(0), Indexed(l.maxColour), &parameters, 3, data};
         CgmWriteBitonalTile(w, &b);
         CgmWriteNoParamElement(w, kCgmEndTileArray);
       }},
      {"ApplicationStructures", [](CgmWriter* w, const Limits& l) {
         CgmBeginAps a{S("obj1"), S("grobject"), 1};
         CgmWriteBegAps(w, &a);
         CgmString s = S("linkuri");
         int32_t v[3] = {l.minInt, 0, l.maxInt};
         // The last member has a count of zero and no data, so an empty member must be kept rather
         // than dropped.
         CgmSdrMember members[] = {{13, 1, kSdrString, 0, &s}, {6, 3, kSdrInt32, 0, v}, {6, 0, kSdrInt32, 0, nullptr}};
         CgmApsAttr attr{S("name"), 3, members};
         CgmWriteApsAttr(w, &attr);
         CgmWriteNoParamElement(w, kCgmBegApsBody);
         CgmWriteNoParamElement(w, kCgmEndAps);
       }},
  };
}

// Left out of the clear-text comparison: what the set-up writes.
std::vector<uint8_t> SetUpCodes() {
  std::vector<uint8_t> leave(kCgmElementCount, 0);
  // The directly written text has neither the metafile brackets nor the precisions, so they would
  // appear in the copy alone and spoil the comparison.
  for (int32_t c : {kCgmBegMf, kCgmEndMf, kCgmIntegerPrec, kCgmRealPrec, kCgmIndexPrec, kCgmColrPrec, kCgmColrIndexPrec,
                    kCgmVdcIntegerPrec, kCgmVdcRealPrec, kCgmNamePrec})
    leave[c] = 1;
  return leave;
}

// The decoders come in families; a build without them cannot read back.
bool ReaderDecodesEveryFamily() {
  // Nothing is read from this empty source; creating a reader is enough to fill its decoder table.
  WMemoryDataManager source;
  CgmReaderHandle r = nullptr;
  if (CgmReaderCreate(&r, &source) != 0) return false;
  // One element stands for each family: geometry, colours, strings and structured data.
  bool all = r->decoders[kCgmLine] && r->decoders[kCgmLineColr] && r->decoders[kCgmMfDesc] && r->decoders[kCgmApsAttr];
  CgmReaderDestroy(&r);
  return all;
}

class WriterRoundTrip : public ::testing::TestWithParam<Case> {};

// Two encodings, four widths and four real codings make 32 runs of each case.
TEST_P(WriterRoundTrip, ReadsBackUnderEveryPrecision) {
  if (!ReaderDecodesEveryFamily()) GTEST_SKIP() << "the reader has no decoders for some families yet";
  const Case& c = GetParam();
  const std::vector<uint8_t> leave = SetUpCodes();
  for (bool binary : {true, false}) {
    for (int32_t bits : {8, 16, 24, 32}) {
      for (uint32_t real = 0; real < 4; ++real) {
        SCOPED_TRACE(std::string(binary ? "binary" : "clear text") + ", " + std::to_string(bits) +
                     " bits, real coding " + std::to_string(real));
        Limits l{bits, real, 0, 0, 0};
        // The shifts are done in 64 bits because 1 << 31 and 1 << 32 do not fit an int. For 8 bits
        // the results are 127, -128 and 255.
        l.maxInt = static_cast<int32_t>((int64_t{1} << (bits - 1)) - 1);
        l.minInt = static_cast<int32_t>(-(int64_t{1} << (bits - 1)));
        l.maxColour = static_cast<uint32_t>((uint64_t{1} << bits) - 1);
        int status = 0;
        Bytes metafile = Collect(binary,
                                 [&](CgmWriter* w) {
                                   CgmString name = S("round trip");
                                   CgmWriteStringElement(w, kCgmBegMf, &name);
                                   // The precisions must come before the case, since its values
                                   // are chosen to fill them.
                                   WritePrecisions(w, l);
                                   c.write(w, l);
                                   CgmWriteNoParamElement(w, kCgmEndMf);
                                 },
                                 &status);
        ASSERT_EQ(status, 0);
        // The reference text is written without set-up, so it keeps the 32 digits that Collect
        // gives a clear-text writer.
        Bytes direct = Collect(false, [&](CgmWriter* w) { c.write(w, l); }, &status);
        ASSERT_EQ(status, 0);

        Bytes same;
        EXPECT_EQ(CopyInto(metafile, binary, nullptr, &same), 0);
        // Compared as a bool so that a failure does not print long byte vectors; the text is shown
        // for the clear-text run.
        EXPECT_TRUE(same == metafile) << "copy differs:\n" << (binary ? "" : Text(same));
        Bytes text;
        // The set-up is left out here, so this writer also stays at 32 digits and prints what the
        // reader delivered without further rounding.
        EXPECT_EQ(CopyInto(metafile, false, leave.data(), &text), 0);
        EXPECT_EQ(Text(text), Text(direct));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWriterFunction, WriterRoundTrip, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
