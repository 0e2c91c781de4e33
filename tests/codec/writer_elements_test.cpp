// The writer's element functions, checked byte for byte against hand-worked
// encodings: headers, declared lengths under changed precisions, enumerations
// and their range checks, and the state each element records.
#include "codec/writer_elements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codec/data_manager.h"

namespace {

using Bytes = std::vector<uint8_t>;
using WriteFn = std::function<void(CgmWriter*)>;

// What one run leaves behind, kept apart from the writer, which is gone by the time the test looks
// at it.
struct Output {
  Bytes bytes;
  int status = 0;  // the writer's status after the calls
};

// Each call starts a new writer, so a case sees default modes and precisions unless it writes
// elements that change them. The status is read before the destroy call takes the handle, the
// bytes after it.
Output Write(bool binary, const WriteFn& fn) {
  WMemoryDataManagerF sink;
  CgmWriterHandle w = nullptr;
  EXPECT_EQ(CgmWriterCreate(&w, &sink, binary ? 1 : 0), 0);
  fn(w);
  Output out;
  out.status = w->status;
  EXPECT_EQ(CgmWriterDestroy(&w), 0);
  out.bytes = sink.data();
  return out;
}

// This and Txt drop the writer status; a test that needs it calls Write itself.
Bytes Bin(const WriteFn& fn) { return Write(true, fn).bytes; }
std::string Txt(const WriteFn& fn) {
  Bytes b = Write(false, fn).bytes;
  return std::string(b.begin(), b.end());
}

// The tag tells the writer which member holds the value. It need not match the VDC type in force:
// the writer converts, as the real-tagged width 2.0 written as an integer shows.
CgmVdc I(int32_t v) {
  CgmVdc d{};
  d.tag = kCgmVdcInteger;
  d.i = v;
  return d;
}
CgmVdc R(double v) {
  CgmVdc d{};
  d.tag = kCgmVdcReal;
  d.r = v;
  return d;
}
CgmPoint P(int32_t x, int32_t y) { return CgmPoint{I(x), I(y)}; }
// The record points at the characters without copying them and leaves out the terminating zero.
// The literals used here last for the whole run.
CgmString S(const char* s) { return CgmString{static_cast<uint32_t>(std::strlen(s)), reinterpret_cast<const uint8_t*>(s)}; }

// ---- Binary: headers, kinds and declared lengths ------------------------------------

struct BinaryCase {
  const char* name;
  WriteFn write;
  Bytes expected;
};

// Runs one row of the table below per test.
class BinaryBytes : public ::testing::TestWithParam<BinaryCase> {};

// The short header is one 16-bit word: class in 4 bits, id in 7, parameter length in 5. 0x5042 is
// class 5, id 2, 2 bytes. The length leaves out a pad byte, and 31 in that field announces a
// separate length word.
TEST_P(BinaryBytes, MatchHandWorkedEncoding) {
  const BinaryCase& c = GetParam();
  Output out = Write(true, c.write);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.bytes, c.expected);
}

// Shared by cases in the binary, range and text tables, so no case may change it.
CgmPoint kTwo[2] = {P(1, 2), P(3, 4)};
// Marked as an index but with three components filled. The writer's colour mode decides what goes
// out: 5 alone when indexed, or 5 6 7 when direct.
CgmColour kColour{0, {5, 6, 7}};

INSTANTIATE_TEST_SUITE_P(
    Writer, BinaryBytes,
    ::testing::Values(
        BinaryCase{"EndMf", [](CgmWriter* w) { CgmWriteNoParamElement(w, kCgmEndMf); }, {0x00, 0x40}},
        // class 5 id 2, 2 bytes, index precision 16
        BinaryCase{"LineType", [](CgmWriter* w) { CgmWriteIntegerElement(w, kCgmLineType, 3); },
                   {0x50, 0x42, 0x00, 0x03}},
        // colour index of 8 bits: odd length, pad byte
        BinaryCase{"MaxColrIndex", [](CgmWriter* w) { CgmWriteIntegerElement(w, kCgmMaxColrIndex, 255); },
                   {0x11, 0x21, 0xFF, 0x00}},
        // a pick name follows the name precision, as the reader takes it
        BinaryCase{"PickIdUnderNamePrecision8",
                   [](CgmWriter* w) {
                     // The width changes after the precision element: the name 7 then takes one
                     // byte, so its header 0x5481 declares length 1 and a pad byte follows.
                     CgmWriteIntegerPrecElement(w, kCgmNamePrec, 8, 0);
                     CgmWriteIntegerElement(w, kCgmPickId, 7);
                   },
                   {0x12, 0x02, 0x00, 0x08, 0x54, 0x81, 0x07, 0x00}},
        BinaryCase{"IntegerPrec32WidensIntegers",
                   [](CgmWriter* w) {
                     // The version grows from two bytes to four, which changes its header from
                     // 0x1022 to 0x1024.
                     CgmWriteIntegerPrecElement(w, kCgmIntegerPrec, 32, 0);
                     CgmWriteIntegerElement(w, kCgmMfVersion, 4);
                   },
                   {0x10, 0x82, 0x00, 0x20, 0x10, 0x24, 0x00, 0x00, 0x00, 0x04}},
        BinaryCase{"IntegerPrec12ChangesNothing",
                   [](CgmWriter* w) {
                     // 12 is not a width the writer codes. The element still goes out with the
                     // number given, but later integers keep their 16 bits.
                     CgmWriteIntegerPrecElement(w, kCgmIntegerPrec, 12, 0);
                     CgmWriteIntegerElement(w, kCgmMfVersion, 4);
                   },
                   {0x10, 0x82, 0x00, 0x0C, 0x10, 0x22, 0x00, 0x04}},
        BinaryCase{"VdcTypeReal", [](CgmWriter* w) { CgmWriteVdcType(w, 1); }, {0x10, 0x62, 0x00, 0x01}},
        // direct colour: three 8-bit components, then a pad byte
        BinaryCase{"DirectColour",
                   [](CgmWriter* w) {
                     // The mode element must precede the colour; without it the same record gives
                     // a single index byte, as IndexedColour shows.
                     CgmWriteModeElement(w, kCgmColrMode, 1);
                     CgmWriteColourElement(w, kCgmLineColr, &kColour);
                   },
                   {0x20, 0x42, 0x00, 0x01, 0x50, 0x83, 0x05, 0x06, 0x07, 0x00}},
        BinaryCase{"IndexedColour", [](CgmWriter* w) { CgmWriteColourElement(w, kCgmFillColr, &kColour); },
                   {0x52, 0xE1, 0x05, 0x00}},
        BinaryCase{"BackColrAlwaysDirect", [](CgmWriter* w) { CgmWriteColourElement(w, kCgmBackColr, &kColour); },
                   {0x20, 0xE3, 0x05, 0x06, 0x07, 0x00}},
        BinaryCase{"ColrPrec16WidensComponents",
                   [](CgmWriter* w) {
                     // Two bytes per component make 6, so the header changes from 0x20E3 to 0x20E6
                     // and the pad byte goes.
                     CgmWriteIntegerElement(w, kCgmColrPrec, 16);
                     CgmWriteColourElement(w, kCgmBackColr, &kColour);
                   },
                   {0x10, 0xE2, 0x00, 0x10, 0x20, 0xE6, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07}},
        // REAL PRECISION (0, 9, 23) switches REALs to IEEE single: 1.5 = 3FC00000
        BinaryCase{"RealPrecSingle",
                   [](CgmWriter* w) {
                     // The precision element has three 16-bit integers, 6 bytes. The factor after
                     // it takes 4 bytes as a single.
                     CgmWriteRealPrecElement(w, kCgmRealPrec, 0, 9, 23);
                     CgmWriteRealElement(w, kCgmCharExpan, 1.5);
                   },
                   {0x10, 0xA6, 0x00, 0x00, 0x00, 0x09, 0x00, 0x17, 0x51, 0x84, 0x3F, 0xC0, 0x00, 0x00}},
        // fixed 16+16: -1.25 is whole -2, fraction 0xC000
        BinaryCase{"FixedPointReal", [](CgmWriter* w) { CgmWriteRealElement(w, kCgmCharSpace, -1.25); },
                   {0x51, 0xA4, 0xFF, 0xFE, 0xC0, 0x00}},
        BinaryCase{"Polyline", [](CgmWriter* w) {
                     // Two points of two 16-bit coordinates are 8 bytes, so 0x4028 is class 4, id
                     // 1, length 8.
                     CgmPointList l{2, 0, kTwo};
                     CgmWritePointListElement(w, kCgmLine, &l);
                   },
                   {0x40, 0x28, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04}},
        BinaryCase{"PolylineRealVdc",
                   [](CgmWriter* w) {
                     // The default real VDC is fixed 16+16. 1.5 becomes whole 1 and fraction
                     // 0x8000; -1.25 becomes whole -2 and fraction 0xC000, because the fraction is
                     // added to the rounded-down whole.
                     CgmWriteVdcType(w, 1);
                     CgmPoint p[1] = {CgmPoint{R(1.5), R(-1.25)}};
                     CgmPointList l{1, 0, p};
                     CgmWritePointListElement(w, kCgmLine, &l);
                   },
                   {0x10, 0x62, 0x00, 0x01, 0x40, 0x28, 0x00, 0x01, 0x80, 0x00, 0xFF, 0xFE, 0xC0, 0x00}},
        BinaryCase{"VdcInteger8",
                   [](CgmWriter* w) {
                     // Coordinates shrink to one byte each, so the rectangle's four values take 4
                     // bytes.
                     CgmWriteIntegerPrecElement(w, kCgmVdcIntegerPrec, 8, 0);
                     CgmWriteTwoPointElement(w, kCgmRect, kTwo);
                   },
                   {0x30, 0x22, 0x00, 0x08, 0x41, 0x64, 0x01, 0x02, 0x03, 0x04}},
        // point, NOTFINAL/FINAL, string "Hi": 9 bytes and a pad
        BinaryCase{"Text", [](CgmWriter* w) {
                     // The 9 bytes are 4 for the point, 2 for the final flag, 1 for the string
                     // length and 2 for the characters.
                     CgmText t{P(1, 2), 1, S("Hi")};
                     CgmWriteText(w, &t);
                   },
                   {0x40, 0x89, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x02, 'H', 'i', 0x00}},
        // END METAFILE DEFAULTS has no binary pair: count 1, then (4, 1)
        BinaryCase{"ElementListDropsEndMfDefaults",
                   [](CgmWriter* w) {
                     // The stored count has to be the number of pairs written, 1, and not the 2
                     // entries passed in.
                     int32_t codes[] = {kCgmEndMfDefaults, kCgmLine};
                     CgmElementList l{2, codes};
                     CgmWriteMfElemList(w, &l);
                   },
                   {0x11, 0x66, 0x00, 0x01, 0x00, 0x04, 0x00, 0x01}},
        BinaryCase{"ElementListGroupName",
                   [](CgmWriter* w) {
                     // A group name is written as class -1 and its id, so DrawingPlus becomes FFFF
                     // 0001, the same pair the vocabulary lookup accepts.
                     int32_t codes[] = {kCgmDrawingPlus};
                     CgmElementList l{1, codes};
                     CgmWriteMfElemList(w, &l);
                   },
                   {0x11, 0x66, 0x00, 0x01, 0xFF, 0xFF, 0x00, 0x01}},
        // ALLLINE expands into LINE TYPE, LINE WIDTH and LINE COLOUR
        BinaryCase{"AsfGroupExpands",
                   [](CgmWriter* w) {
                     // The one entry becomes three pairs of type and value, (0, 1), (1, 1) and (2,
                     // 1): 12 bytes in all.
                     uint32_t types[] = {19};
                     uint32_t values[] = {1};
                     CgmAsfList l{1, types, values};
                     CgmWriteAsf(w, &l);
                   },
                   {0x54, 0x6C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01}},
        // LINE WIDTH (scaled: a fixed-point REAL) and LINE COLOUR (one
        // index byte, pad) become the data of one class 1 id 12 element
        BinaryCase{"MetafileDefaults",
                   [](CgmWriter* w) {
                     // The outer length, 10, covers the inner headers and the inner pad byte: 2 +
                     // 4 for the width and 2 + 1 + 1 for the colour. It is known only once the
                     // last inner element is complete.
                     CgmWriteBegMfDefaults(w);
                     CgmSizeSpec width{1, R(2.0)};
                     CgmWriteWidthElement(w, kCgmLineWidth, &width);
                     CgmWriteColourElement(w, kCgmLineColr, &kColour);
                     CgmWriteEndMfDefaults(w);
                   },
                   {0x11, 0x8A, 0x50, 0x64, 0x00, 0x02, 0x00, 0x00, 0x50, 0x81, 0x05, 0x00}},
        BinaryCase{"WidthAbsoluteIsVdc",
                   [](CgmWriter* w) {
                     // Mode 0 turns the width into a VDC value. VDCs are 16-bit integers here, so
                     // the real 2.0 is converted and goes out as 00 02.
                     CgmWriteModeElement(w, kCgmLineWidthMode, 0);
                     CgmSizeSpec width{1, R(2.0)};  // the record's own mode is not used
                     CgmWriteWidthElement(w, kCgmLineWidth, &width);
                   },
                   {0x20, 0x62, 0x00, 0x00, 0x50, 0x62, 0x00, 0x02}},
        // factor as IEEE single under fixed 16+16: 2.0 = 40000000
        BinaryCase{"ScaleModeSingleFactor", [](CgmWriter* w) { CgmWriteScaleMode(w, 1, 2.0); },
                   {0x20, 0x26, 0x00, 0x01, 0x40, 0x00, 0x00, 0x00}},
        BinaryCase{"ScaleModeDoubleFactor",
                   [](CgmWriter* w) {
                     // Under fixed 32+32 the factor takes 8 bytes as an IEEE double. With the
                     // 2-byte mode the length is 10, hence 0x202A.
                     CgmWriteRealPrecElement(w, kCgmRealPrec, 1, 32, 32);
                     CgmWriteScaleMode(w, 0, 2.0);
                   },
                   {0x10, 0xA6, 0x00, 0x01, 0x00, 0x20, 0x00, 0x20, 0x20, 0x2A, 0x00, 0x00, 0x40, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00}},
        BinaryCase{"ArcCtrClose",
                   [](CgmWriter* w) {
                     // Three points, the radius and the close type are 12 + 2 + 2 = 16 bytes,
                     // still within the short header.
                     CgmArcCentre a{P(1, 2), P(3, 4), P(5, 6), I(7), 1};
                     CgmWriteArcCtrClose(w, &a);
                   },
                   {0x42, 0x10, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00,
                    0x06, 0x00, 0x07, 0x00, 0x01}},
        BinaryCase{"ColrTable",
                   [](CgmWriter* w) {
                     // One start index byte and six component bytes are 7, an odd length, so a pad
                     // byte closes the element.
                     uint32_t rgb[] = {1, 2, 3, 4, 5, 6};
                     CgmColourTable t{8, 2, rgb};
                     CgmWriteColrTable(w, &t);
                   },
                   {0x54, 0x47, 0x08, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00}},
        BinaryCase{"CellArrayPackedCells",
                   [](CgmWriter* w) {
                     // Each row of three 1-bit cells takes two bytes. The element has 12 bytes of
                     // corner points, 8 for the two counts, the precision and the representation,
                     // and 4 of cells: 24, hence 0x4138.
                     uint8_t cells[] = {0xA0, 0x00, 0x40, 0x00};
                     CgmCellArray a{};
                     a.p = P(0, 0);
                     a.q = P(1, 1);
                     a.r = P(1, 0);
                     a.nx = 3;
                     a.ny = 2;
                     a.localPrecision = 1;
                     a.representation = 1;
                     a.dataSize = 4;
                     a.data = cells;
                     CgmWriteCellArray(w, &a);
                   },
                   {0x41, 0x38, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 3, 0, 2, 0, 1, 0, 1,
                    0xA0, 0x00, 0x40, 0x00}},
        BinaryCase{"BegTileArray",
                   [](CgmWriter* w) {
                     // The parameters come to 32 bytes, more than the 30 a short header can
                     // declare. The header therefore has 31 in its length field and the real
                     // length, 0x0020, follows. The record's first field does not appear in the
                     // output.
                     CgmBeginTileArray a{0, P(1, 2), 1, 1, 2, 3, 4, 5, 1.0, 0.5, 0, 0, 8, 15};
                     CgmWriteBegTileArray(w, &a);
                   },
                   {0x02, 0x7F, 0x00, 0x20, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02,
                    0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x0F}}),
    [](const ::testing::TestParamInfo<BinaryCase>& i) { return std::string(i.param.name); });

// ---- Partitions of long elements ---------------------------------------------------

TEST(WriterPartitions, LongPolylineSplitsAt32704Bytes) {
  // 10000 points of 4 bytes are 40000 bytes, which split into 32704 and 7296.
  std::vector<CgmPoint> pts(10000);
  for (int i = 0; i < 10000; ++i) pts[i] = P(i, -i);
  Bytes b = Bin([&](CgmWriter* w) {
    CgmPointList l{10000, 0, pts.data()};
    EXPECT_EQ(CgmWritePointListElement(w, kCgmLine, &l), 0);
  });
  // The terms are the header, the first length word, its data, the second length word, and the
  // rest. Both parts are even, so no pad byte occurs.
  ASSERT_EQ(b.size(), 2u + 2 + 32704 + 2 + 7296);
  EXPECT_EQ(b[0], 0x40);
  EXPECT_EQ(b[1], 0x3F);
  // The top bit of a length word says that another partition follows; the other 15 bits are the
  // length.
  EXPECT_EQ((b[2] << 8) | b[3], 0x8000 | 32704);
  size_t second = 4 + 32704;
  // The last partition has its top bit clear, so the word equals the plain length.
  EXPECT_EQ((b[second] << 8) | b[second + 1], 7296);
  // The first point of the second partition is point 8176.
  EXPECT_EQ((b[second + 2] << 8) | b[second + 3], 8176);
}

// A 24-bit point takes 6 bytes and 32704 is not a multiple of 6, so filling the first partition
// completely would cut a point in two. 5450 points, 32700 bytes, are the most that fit.
TEST(WriterPartitions, TwentyFourBitPointsNeverSpanAPartition) {
  std::vector<CgmPoint> pts(6000);
  for (int i = 0; i < 6000; ++i) pts[i] = P(i, i);
  Bytes b = Bin([&](CgmWriter* w) {
    CgmWriteIntegerPrecElement(w, kCgmVdcIntegerPrec, 24, 0);
    CgmPointList l{6000, 0, pts.data()};
    EXPECT_EQ(CgmWritePointListElement(w, kCgmLine, &l), 0);
  });
  // 36000 bytes of 3-byte values: the first partition ends early, at an
  // even value boundary, and the element still reads as 6000 points.
  size_t at = 4;  // after VDC INTEGER PRECISION
  ASSERT_EQ(b[at], 0x40);
  ASSERT_EQ(b[at + 1], 0x3F);
  uint32_t word = (b[at + 2] << 8) | b[at + 3];
  EXPECT_TRUE(word & 0x8000);
  uint32_t first = word & 0x7FFF;
  // A remainder here would mean that a point runs across the boundary.
  EXPECT_EQ(first % 6, 0u);
  EXPECT_LE(first, 32704u);
  size_t second = at + 4 + first;
  ASSERT_LT(second + 1, b.size());
  uint32_t rest = ((b[second] << 8) | b[second + 1]) & 0x7FFF;
  EXPECT_EQ(first + rest, 36000u);
  // Together with the sum above this shows that there are exactly two partitions and nothing after
  // them.
  EXPECT_EQ(b.size(), second + 2 + rest);
}

// Point lists go out in blocks of coded bytes; a POLYBEZIER, whose points
// follow an index, takes the value-by-value path. Both must code every
// point alike, under every VDC coding.
TEST(WriterPoints, BlockPathCodesLikeValuePath) {
  struct Coding {
    // 0 selects integer coordinates, which use intBits; 1 selects real ones, which use realForm.
    uint32_t vdcType;
    int32_t intBits;       // VDC INTEGER PRECISION
    int32_t realForm[3];   // VDC REAL PRECISION
  };
  // Four integer widths, two fixed-point forms and two IEEE forms.
  const Coding codings[] = {{0, 8, {}},  {0, 16, {}}, {0, 24, {}}, {0, 32, {}},
                            {1, 0, {1, 16, 16}}, {1, 0, {1, 32, 32}}, {1, 0, {0, 9, 23}}, {1, 0, {0, 12, 52}}};
  std::vector<CgmPoint> pts;
  // A fixed seed keeps the points the same from run to run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The result lies from -60 to 59 and so fits even 8-bit coordinates.
    int32_t a = static_cast<int32_t>(seed >> 8) % 120 - 60;
    seed = seed * 1103515245u + 12345u;
    // seed is unsigned, so the shift leaves 28 bits and the quotient runs from 0 to just under
    // 256. With 8-bit coordinates some values do not fit, and both paths must still agree on the
    // bytes.
    double b = static_cast<int32_t>(seed >> 4) / 1048576.0;  // about -2048 .. 2048
    // Integer and real tags alternate between x and y, so whichever VDC type is in force, half the
    // coordinates need converting on both paths.
    pts.push_back(i % 2 ? CgmPoint{I(a), R(b)} : CgmPoint{R(b), I(a)});
  }
  for (const Coding& c : codings) {
    // The trace number is different for each coding: 24 means 24-bit integers, 1600 fixed 16+16,
    // 900 IEEE single.
    SCOPED_TRACE(c.intBits + 100 * c.realForm[1]);
    // Builds the same set-up before either element, so the two outputs differ just from the
    // element under test onwards.
    auto body = [&](bool bezier) {
      Bytes b = Bin([&](CgmWriter* w) {
        CgmWriteVdcType(w, c.vdcType);
        if (c.vdcType == 0) CgmWriteIntegerPrecElement(w, kCgmVdcIntegerPrec, c.intBits, 0);
        if (c.vdcType == 1) CgmWriteRealPrecElement(w, kCgmVdcRealPrec, c.realForm[0], c.realForm[1], c.realForm[2]);
        if (bezier) {
          // The index written ahead of the points is what keeps this element off the block path.
          CgmPolyBezier z{1, static_cast<uint32_t>(pts.size()), pts.data()};
          EXPECT_EQ(CgmWritePolyBezier(w, &z), 0);
        } else {
          CgmPointList l{static_cast<uint32_t>(pts.size()), 0, pts.data()};
          EXPECT_EQ(CgmWritePointListElement(w, kCgmLine, &l), 0);
        }
      });
      return b;
    };
    Bytes line = body(false);
    Bytes bezier = body(true);
    // The set-up elements are identical; compare what follows them, taking
    // partition words out of both.
    auto params = [](const Bytes& all, size_t skipIndex) {
      // Skip VDC TYPE (4 bytes) and the precision element (its header says how long).
      size_t at = 4;
      uint32_t head = (all[at] << 8) | all[at + 1];
      // Adds the header, the declared length and a pad byte if that length is odd: the integer
      // precision element ends at 4 + 2 + 2 = 8, the real one at 4 + 2 + 6 = 12.
      at += 2 + (head & 31) + ((head & 31) & 1);
      Bytes out;
      uint32_t h = (all[at] << 8) | all[at + 1];
      at += 2;
      uint32_t len = h & 31;
      bool more = false;
      // 31 is no length but a sign that a length word follows, with its own continuation bit.
      if (len == 31) {
        uint32_t wd = (all[at] << 8) | all[at + 1];
        at += 2;
        len = wd & 0x7FFF;
        more = wd & 0x8000;
      }
      for (;;) {
        out.insert(out.end(), all.begin() + at, all.begin() + at + len);
        // The pad byte is skipped but not collected, as it is not part of the parameters.
        at += len + (len & 1);
        if (!more) break;
        uint32_t wd = (all[at] << 8) | all[at + 1];
        at += 2;
        len = wd & 0x7FFF;
        more = wd & 0x8000;
      }
      // Drops the leading bytes the other element lacks.
      return Bytes(out.begin() + skipIndex, out.end());
    };
    // The polyline has points alone; the polybezier starts with a 2-byte index, which is skipped.
    EXPECT_EQ(params(line, 0), params(bezier, 2));
  }
}

// ---- Range checks ------------------------------------------------------------------

struct RangeCase {
  // The cases expect -11 for a value out of range, -12 for a list with nothing left to write, -8
  // for an element refused in binary and -14 for a refused data type.
  const char* name;
  bool binary;
  std::function<int(CgmWriter*)> write;
  int expected;
};

class RangeChecks : public ::testing::TestWithParam<RangeCase> {};

// A check made after the element has begun would leave a header or keyword in the output. The test
// therefore asks for three things: the call returns the code, the writer keeps it as its status,
// and no byte comes out.
TEST_P(RangeChecks, FailBeforeAnythingIsWritten) {
  const RangeCase& c = GetParam();
  int result = 0;
  Output out = Write(c.binary, [&](CgmWriter* w) {
    result = c.write(w);
    // Looked at inside the callback, because the writer no longer exists when Write returns.
    EXPECT_EQ(w->elementsWritten, 0u);
  });
  EXPECT_EQ(result, c.expected);
  EXPECT_EQ(out.status, c.expected);
  EXPECT_TRUE(out.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Writer, RangeChecks,
    ::testing::Values(
        RangeCase{"VdcType2", true, [](CgmWriter* w) { return CgmWriteVdcType(w, 2); }, -11},
        RangeCase{"ColrMode2", false, [](CgmWriter* w) { return CgmWriteModeElement(w, kCgmColrMode, 2); }, -11},
        RangeCase{"ClipMode3", true, [](CgmWriter* w) { return CgmWriteClipModeElement(w, kCgmLineClipMode, 3); },
                  -11},
        RangeCase{"OnOff2", true, [](CgmWriter* w) { return CgmWriteOnOffElement(w, kCgmClip, 2); }, -11},
        RangeCase{"CharCoding4", true, [](CgmWriter* w) { return CgmWriteCharCoding(w, 4); }, -11},
        RangeCase{"IntStyle7", false, [](CgmWriter* w) { return CgmWriteIntStyle(w, 7); }, -11},
        RangeCase{"TextPath4", true, [](CgmWriter* w) { return CgmWriteTextPath(w, 4); }, -11},
        RangeCase{"TextPrec3", true, [](CgmWriter* w) { return CgmWriteTextPrec(w, 3); }, -11},
        RangeCase{"GenTextPathMode3", true, [](CgmWriter* w) { return CgmWriteGenTextPathMode(w, 3); }, -11},
        RangeCase{"ScaleMode2", true, [](CgmWriter* w) { return CgmWriteScaleMode(w, 2, 1.0); }, -11},
        RangeCase{"TextFinal2", true,
                  [](CgmWriter* w) {
                    // The final flag takes 0 or 1, so 2 is the first value past the range.
                    CgmText t{P(0, 0), 2, S("x")};
                    return CgmWriteText(w, &t);
                  },
                  -11},
        RangeCase{"ArcClose2", false,
                  [](CgmWriter* w) {
                    CgmArc3PtClose a{P(0, 0), P(1, 1), P(2, 0), 2};
                    return CgmWriteArc3PtClose(w, &a);
                  },
                  -11},
        RangeCase{"EllipArcCloseNegative", true,
                  [](CgmWriter* w) {
                    // A negative value shows that the lower bound is checked too, not just the
                    // upper one.
                    CgmEllipArcClose a{};
                    a.closeType = -1;
                    return CgmWriteEllipArcClose(w, &a);
                  },
                  -11},
        RangeCase{"TextAlignVertical7", true,
                  [](CgmWriter* w) {
                    // The highest accepted vertical alignment is 6, which the round-trip cases
                    // write.
                    CgmTextAlignment a{0, 7, 0, 0};
                    return CgmWriteTextAlign(w, &a);
                  },
                  -11},
        RangeCase{"ScoreType5", true,
                  [](CgmWriter* w) {
                    // The first entry is valid, so the whole list has to be checked before the
                    // element begins.
                    CgmScoreType t[] = {{1, 1}, {5, 0}};
                    CgmScoreTypeList l{2, t};
                    return CgmWriteTextScoreType(w, &l);
                  },
                  -11},
        RangeCase{"SymbolSize3", true,
                  [](CgmWriter* w) {
                    CgmSymbolSize s{3, I(1), I(1)};
                    return CgmWriteSymbolSize(w, &s);
                  },
                  -11},
        RangeCase{"TileCompression10", true,
                  [](CgmWriter* w) {
                    // The other fields stay zero, which leaves the compression type as the value
                    // under test.
                    CgmTile t{};
                    t.compressionType = 10;
                    return CgmWriteTile(w, &t);
                  },
                  -11},
        RangeCase{"TileArrayPath4", true,
                  [](CgmWriter* w) {
                    CgmBeginTileArray a{};
                    a.cellPathDirection = 4;
                    return CgmWriteBegTileArray(w, &a);
                  },
                  -11},
        RangeCase{"BegApsPic2", true,
                  [](CgmWriter* w) {
                    CgmBeginAps a{S("id"), S("grobject"), 2};
                    return CgmWriteBegAps(w, &a);
                  },
                  -11},
        RangeCase{"CharSetType5", false,
                  [](CgmWriter* w) {
                    // Set types 0 to 4 are accepted, so 5 is just past the end.
                    int32_t types[] = {5};
                    CgmString d[] = {S("4/2")};
                    CgmCharSetList l{1, types, d};
                    return CgmWriteCharSetList(w, &l);
                  },
                  -11},
        RangeCase{"InterpIntStyle0", true,
                  [](CgmWriter* w) {
                    // The zeroed record has style 0, so the accepted styles do not start at zero.
                    CgmInterpolatedInterior i{};
                    return CgmWriteInterpInt(w, &i);
                  },
                  -11},
        RangeCase{"AsfType24", true,
                  [](CgmWriter* w) {
                    // 24 lies past the known types and groups; the value beside it is valid.
                    uint32_t t[] = {24};
                    uint32_t v[] = {0};
                    CgmAsfList l{1, t, v};
                    return CgmWriteAsf(w, &l);
                  },
                  -11},
        RangeCase{"AsfValue2", false,
                  [](CgmWriter* w) {
                    // Here the type is valid and the value is not: 0 stands for individual, 1 for
                    // bundled.
                    uint32_t t[] = {0};
                    uint32_t v[] = {2};
                    CgmAsfList l{1, t, v};
                    return CgmWriteAsf(w, &l);
                  },
                  -11},
        RangeCase{"ElementListEmpty", false,
                  [](CgmWriter* w) {
                    // An empty list is refused even in clear text, where an empty string could
                    // have been written.
                    CgmElementList l{0, nullptr};
                    return CgmWriteMfElemList(w, &l);
                  },
                  -12},
        RangeCase{"ElementListOnlyEndMfDefaultsInBinary", true,
                  [](CgmWriter* w) {
                    // The single entry has no class and id pair and is dropped in binary. That
                    // leaves a count of zero, which is treated like an empty list.
                    int32_t c[] = {kCgmEndMfDefaults};
                    CgmElementList l{1, c};
                    return CgmWriteMfElemList(w, &l);
                  },
                  -12},
        RangeCase{"ElementListAlias", true,
                  [](CgmWriter* w) {
                    // An alias has a table row but is not accepted as an element code; a caller
                    // must pass kCgmSymbolLibList instead. It stands second so that a check of the
                    // first entry alone would miss it.
                    int32_t c[] = {kCgmLine, kCgmSymbolList};
                    CgmElementList l{2, c};
                    return CgmWriteMfElemList(w, &l);
                  },
                  -11},
        RangeCase{"IncrLineInBinary", true,
                  [](CgmWriter* w) {
                    // The same record is accepted in clear text, as the IncrLine case further down
                    // shows.
                    CgmPointList l{2, 1, kTwo};
                    return CgmWritePointListElement(w, kCgmIncrLine, &l);
                  },
                  -8},
        // a bad edge flag anywhere in the set is refused before the element
        // begins, so no half element reaches the output
        RangeCase{"PolygonSetLateFlag", true,
                  [](CgmWriter* w) {
                    CgmPolygonSetPoint v[] = {{P(0, 0), 1}, {P(1, 0), 1}, {P(1, 1), 4}};
                    CgmPolygonSet s{3, 0, v};
                    return CgmWritePolygonSet(w, &s);
                  },
                  -11},
        RangeCase{"ApsAttrReservedType", true,
                  [](CgmWriter* w) {
                    int32_t v[] = {1};
                    // Both members store their value alike, so it is the type number 7 that is
                    // refused. The valid first member must not have been written by then.
                    CgmSdrMember m[] = {{6, 1, kSdrInt32, 0, v}, {7, 1, kSdrInt32, 0, v}};
                    CgmApsAttr a{S("name"), 2, m};
                    return CgmWriteApsAttr(w, &a);
                  },
                  -14}),
    [](const ::testing::TestParamInfo<RangeCase>& i) { return std::string(i.param.name); });

// ---- Clear text ----------------------------------------------------------------------

struct TextCase {
  // The expected text is the whole output, including the semicolon and the newline that end each
  // element.
  const char* name;
  WriteFn write;
  const char* expected;
};

class ClearText : public ::testing::TestWithParam<TextCase> {};

// The status is checked first, so a refused call is reported as an error code and not only as
// missing text.
TEST_P(ClearText, MatchesExpectedText) {
  const TextCase& c = GetParam();
  Output out = Write(false, c.write);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Writer, ClearText,
    ::testing::Values(
        TextCase{"LineType", [](CgmWriter* w) { CgmWriteIntegerElement(w, kCgmLineType, 3); }, "LineType 3;\n"},
        TextCase{"VdcTypeReal", [](CgmWriter* w) { CgmWriteVdcType(w, 1); }, "VdcType REAL;\n"},
        TextCase{"GenTextPathModeNonAxis", [](CgmWriter* w) { CgmWriteGenTextPathMode(w, 1); },
                 "GenTextPathMode NONAXIS;\n"},
        TextCase{"IntegerPrecBothValues", [](CgmWriter* w) { CgmWriteIntegerPrecElement(w, kCgmIntegerPrec, -32768, 32767); },
                 "IntegerPrec -32768 32767;\n"},
        // the digits become the REAL digits of later reals
        TextCase{"RealPrecDigits",
                 [](CgmWriter* w) {
                   // The range bounds are printed as reals even when whole, and 1/3 after them
                   // stops at six digits.
                   CgmWriteRealPrecElement(w, kCgmRealPrec, -32767, 32767, 6);
                   CgmWriteRealElement(w, kCgmCharExpan, 1.0 / 3.0);
                 },
                 "RealPrec -32767.0 32767.0 6;\nCharExpan 0.333333;\n"},
        TextCase{"VdcRealDigits",
                 [](CgmWriter* w) {
                   // VDC reals have a digit count of their own. With two digits 0.125, halfway
                   // between 0.12 and 0.13, comes out as 0.12.
                   CgmWriteVdcType(w, 1);
                   CgmWriteRealPrecElement(w, kCgmVdcRealPrec, -1, 1, 2);
                   CgmVdc h = R(0.125);
                   CgmWriteCharHeight(w, &h);
                 },
                 "VdcType REAL;\nVdcRealPrec -1.0 1.0 2;\nCharHeight 0.12;\n"},
        TextCase{"IncrLine",
                 [](CgmWriter* w) {
                   // The coordinates are printed as given; the writer does not work out
                   // differences between the points.
                   CgmPointList l{2, 1, kTwo};
                   CgmWritePointListElement(w, kCgmIncrLine, &l);
                 },
                 "IncrLine 1 2 3 4;\n"},
        TextCase{"ElementListSeveral",
                 [](CgmWriter* w) {
                   // Clear text writes names, so EndMfDefaults stays in the list although binary
                   // has to drop it. The names share one quoted string.
                   int32_t c[] = {kCgmLine, kCgmEndMfDefaults, kCgmVersion4};
                   CgmElementList l{3, c};
                   CgmWriteMfElemList(w, &l);
                 },
                 "MfElemList \"Line EndMfDefaults Version4\";\n"},
        TextCase{"ElementListOne",
                 [](CgmWriter* w) {
                   int32_t c[] = {kCgmDrawingPlus};
                   CgmElementList l{1, c};
                   CgmWriteMfElemList(w, &l);
                 },
                 "MfElemList \"DrawingPlus\";\n"},
        TextCase{"AsfNamesAndGroups",
                 [](CgmWriter* w) {
                   // The group keeps its own name here and is not expanded into three types as in
                   // binary.
                   uint32_t t[] = {8, 19};
                   uint32_t v[] = {0, 1};
                   CgmAsfList l{2, t, v};
                   CgmWriteAsf(w, &l);
                 },
                 "Asf CharExpan INDIV ALLLINE BUNDLED;\n"},
        TextCase{"DefaultsNest",
                 [](CgmWriter* w) {
                   // Each open bracket, the metafile and then its defaults, indents what follows
                   // by two spaces; the end element returns to the level of its begin.
                   CgmString name = S("m");
                   CgmWriteStringElement(w, kCgmBegMf, &name);
                   CgmWriteBegMfDefaults(w);
                   CgmWriteIntegerElement(w, kCgmLineType, 1);
                   CgmWriteEndMfDefaults(w);
                 },
                 "BegMf \"m\";\n  BegMfDefaults;\n    LineType 1;\n  EndMfDefaults;\n"},
        TextCase{"PolygonSetFlags",
                 [](CgmWriter* w) {
                   // The flag is written as a word after its point: 1 is VIS, 3 is CLOSEVIS.
                   CgmPolygonSetPoint v[] = {{P(0, 0), 1}, {P(1, 1), 3}};
                   CgmPolygonSet s{2, 0, v};
                   CgmWritePolygonSet(w, &s);
                 },
                 "PolygonSet 0 0 VIS 1 1 CLOSEVIS;\n"},
        TextCase{"TextAlign",
                 [](CgmWriter* w) {
                   // 2 and 3 become the words CTR and HALF. The whole number 0 prints as 0.0, so
                   // it still reads as a real.
                   CgmTextAlignment a{2, 3, 0.5, 0};
                   CgmWriteTextAlign(w, &a);
                 },
                 "TextAlign CTR HALF 0.5 0.0;\n"},
        TextCase{"TileArrayDirections",
                 [](CgmWriter* w) {
                   // The two direction fields have separate codes: 3 in the first and 1 in the
                   // second both print as 270.
                   CgmBeginTileArray a{0, P(1, 2), 3, 1, 1, 1, 8, 8, 1.0, 1.0, 0, 0, 8, 8};
                   CgmWriteBegTileArray(w, &a);
                 },
                 "BegTileArray 1 2 270 270 1 1 8 8 1.0 1.0 0 0 8 8;\n"},
        // cells as integers; the precision as the largest value
        TextCase{"CellArrayOneBit",
                 [](CgmWriter* w) {
                   // A0 begins with the bits 1 0 1 and 40 with 0 1 0; the other 13 bits of each
                   // 2-byte row are padding and must not be printed. The precision prints as 1,
                   // the largest 1-bit value.
                   uint8_t cells[] = {0xA0, 0x00, 0x40, 0x00};
                   CgmCellArray a{};
                   a.p = P(0, 0);
                   a.q = P(1, 1);
                   a.r = P(1, 0);
                   a.nx = 3;
                   a.ny = 2;
                   a.localPrecision = 1;
                   a.representation = 1;
                   a.dataSize = 4;
                   a.data = cells;
                   CgmWriteCellArray(w, &a);
                 },
                 "CellArray 0 0 1 1 1 0 3 2 1 1 0 1 0 1 0;\n"},
        // 32-bit cells: a largest value that reads back as 32 bits, not -1
        TextCase{"CellArray32Bit",
                 [](CgmWriter* w) {
                   // The cell has all 32 bits set and is printed as a signed number, hence -1.
                   uint8_t cells[] = {0xFF, 0xFF, 0xFF, 0xFF};
                   CgmCellArray a{};
                   a.nx = 1;
                   a.ny = 1;
                   a.localPrecision = 32;
                   a.representation = 1;
                   a.dataSize = 4;
                   a.data = cells;
                   CgmWriteCellArray(w, &a);
                 },
                 "CellArray 0 0 0 0 0 0 1 1 2147483647 -1;\n"},
        // precision 0 takes the colour index precision for indexed cells
        TextCase{"CellArrayDefaultIndexPrecision",
                 [](CgmWriter* w) {
                   // Colour precision is set to 16 to show that it is not the one used: indexed
                   // cells follow the index precision, still 8 bits, so 255 is printed. The second
                   // data byte just fills the row to two bytes.
                   CgmWriteIntegerElement(w, kCgmColrPrec, 16);
                   uint8_t cells[] = {7, 0};
                   CgmCellArray a{};
                   a.nx = 1;
                   a.ny = 1;
                   a.localPrecision = 0;
                   a.representation = 1;
                   a.dataSize = 2;
                   a.data = cells;
                   CgmWriteCellArray(w, &a);
                 },
                 "ColrPrec 16;\nCellArray 0 0 0 0 0 0 1 1 255 7;\n"},
        // run-length cells are written out cell by cell: runs (2 of 5), (1 of 9)
        TextCase{"CellArrayRunLength",
                 [](CgmWriter* w) {
                   // A run is a 16-bit count and an 8-bit colour: 00 02 05 gives 5 5 and 00 01 09
                   // gives 9, together the three cells of the row.
                   uint8_t cells[] = {0x00, 0x02, 0x05, 0x00, 0x01, 0x09};
                   CgmCellArray a{};
                   a.nx = 3;
                   a.ny = 1;
                   a.localPrecision = 8;
                   a.representation = 0;
                   a.dataSize = 6;
                   a.data = cells;
                   // Tells the writer how wide the run counts in the data are; with another width
                   // the same bytes would split into different runs.
                   a.integerPrecision = kCgmPrec16;
                   CgmWriteCellArray(w, &a);
                 },
                 "CellArray 0 0 0 0 0 0 3 1 255 5 5 9;\n"},
        TextCase{"DirectPatternTable",
                 [](CgmWriter* w) {
                   // In direct mode a cell has three components, so two cells take six bytes and
                   // print as six numbers.
                   CgmWriteModeElement(w, kCgmColrMode, 1);
                   uint8_t cells[] = {1, 2, 3, 4, 5, 6};
                   CgmPatternTable t{};
                   t.index = 1;
                   t.nx = 2;
                   t.ny = 1;
                   t.localPrecision = 8;
                   t.dataSize = 6;
                   t.data = cells;
                   CgmWritePatTable(w, &t);
                 },
                 "ColrMode DIRECT;\nPatTable 1 2 1 255 1 2 3 4 5 6;\n"},
        TextCase{"TileHexData",
                 [](CgmWriter* w) {
                   // The data print as hexadecimal in groups of two bytes, so the odd third byte
                   // stands alone. No parameters are given, which leaves an empty quoted string
                   // before the data.
                   uint8_t data[] = {0x0A, 0x1B, 0xFF};
                   CgmTile t{};
                   t.compressionType = 2;
                   t.rowPadding = 0;
                   t.cellColourPrecision = 1;
                   t.dataSize = 3;
                   t.data = data;
                   CgmWriteTile(w, &t);
                 },
                 "Tile 2 0 1 \"\" 0a1b ff;\n"}),
    [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

// Forty points of two 5-digit numbers need about 480 characters, so the list has to be broken over
// several lines.
TEST(WriterClearText, LongParameterListsWrapBeforeColumn100) {
  std::vector<CgmPoint> pts(40);
  for (int i = 0; i < 40; ++i) pts[i] = P(10000 + i, 20000 + i);
  std::string t = Txt([&](CgmWriter* w) {
    CgmPointList l{40, 0, pts.data()};
    CgmWritePointListElement(w, kCgmLine, &l);
  });
  size_t start = 0;
  int lines = 0;
  while (start < t.size()) {
    size_t end = t.find('\n', start);
    // The newline itself is not counted, so a line may have up to 100 characters.
    EXPECT_LE(end - start, 100u);
    start = end + 1;
    ++lines;
  }
  // Guards against a list that came out short enough to pass the length check without any
  // wrapping.
  EXPECT_GT(lines, 1);
}

// ---- Recorded state ---------------------------------------------------------------------

TEST(WriterState, ElementsRecordWhatTheyAnnounce) {
  // Later elements are coded by these fields, so each call must change the state as well as write
  // its bytes. The widths and modes chosen differ from the writer's defaults, so an update that is
  // left out shows.
  Write(true, [](CgmWriter* w) {
    CgmWriteVdcType(w, 1);
    CgmWriteModeElement(w, kCgmColrMode, 1);
    CgmWriteModeElement(w, kCgmLineWidthMode, 0);
    CgmWriteModeElement(w, kCgmMarkerSizeMode, 0);
    CgmWriteModeElement(w, kCgmEdgeWidthMode, 0);
    CgmWriteModeElement(w, kCgmIntStyleMode, 0);
    CgmWriteIntegerElement(w, kCgmColrPrec, 24);
    CgmWriteIntegerElement(w, kCgmColrIndexPrec, 32);
    CgmWriteIndexPrec(w, 8, 0);
    CgmWriteIntegerPrecElement(w, kCgmVdcIntegerPrec, 32, 0);
    CgmWriteRealPrecElement(w, kCgmVdcRealPrec, 0, 12, 52);
    // The triple matches none of the four real codings. The element is written and counted, but
    // the REAL coding stays at its default, fixed 16+16.
    CgmWriteRealPrecElement(w, kCgmRealPrec, 0, 11, 53);  // not a known coding
    EXPECT_EQ(w->status, 0);
    EXPECT_EQ(w->vdcType, 1u);
    EXPECT_EQ(w->colourMode, 1u);
    EXPECT_EQ(w->lineWidthMode + w->markerSizeMode + w->edgeWidthMode + w->interiorStyleMode, 0u);
    EXPECT_EQ(w->colourPrecision, static_cast<uint32_t>(kCgmPrec24));
    EXPECT_EQ(w->colourIndexPrecision, static_cast<uint32_t>(kCgmPrec32));
    EXPECT_EQ(w->indexPrecision, static_cast<uint32_t>(kCgmPrec8));
    EXPECT_EQ(w->vdcIntegerPrecision, static_cast<uint32_t>(kCgmPrec32));
    EXPECT_EQ(w->vdcRealPrecision, static_cast<uint32_t>(kCgmRealFloat64));
    EXPECT_EQ(w->realPrecision, static_cast<uint32_t>(kCgmRealFixed16));
    // One count for each of the twelve calls above, including the one whose coding was not taken
    // over.
    EXPECT_EQ(w->elementsWritten, 12u);
    // The per-code counter separates elements written by the same function.
    EXPECT_EQ(w->countByCode[kCgmColrMode], 1u);
    EXPECT_EQ(w->countByCode[kCgmLineWidthMode], 1u);
  });
}

// A refused call must not leave the new value behind, or later coordinates would be coded under a
// type the output never announced.
TEST(WriterState, FailedRangeCheckKeepsState) {
  Write(false, [](CgmWriter* w) {
    EXPECT_EQ(CgmWriteVdcType(w, 1), 0);
    EXPECT_EQ(CgmWriteVdcType(w, 5), -11);
    EXPECT_EQ(w->vdcType, 1u);
    // The earlier success does not hide the failure: the writer's status keeps the code for a
    // caller that looks at it just once at the end.
    EXPECT_EQ(w->status, -11);
  });
}

}  // namespace
