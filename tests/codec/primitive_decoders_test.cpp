// Graphical primitive decoders: hand-built binary and clear-text elements
// read through the reader, compared with the records the callbacks received.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "callback_capture.h"
#include "codec/vocabulary.h"
#include "codec_test_util.h"

using namespace cgmtest;

namespace {

// The default state reads VDC as 16-bit integers, which is why Pts writes 16-bit values.
const ReaderState kIso{};
// VDC become reals in the default fixed 16+16 format, the one that Reals writes.
const ReaderState kRealVdc{.vdcType = 1};
// Widens plain integers to 32 bits so that counts such as 0x7FFFFFFF can be written. VDC keep
// their own precision, so the points in these cases are still 16-bit.
const ReaderState kWideIntegers{.integerPrecision = 3};

// Takes single values rather than pairs, so an odd number is allowed. The cases use that for a
// radius after a centre and for a point cut short.
std::vector<uint8_t> Pts(std::initializer_list<int32_t> coords) {
  std::vector<uint8_t> out;
  for (int32_t v : coords) {
    auto b = I16(v);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Also supplies the knots, ranges and weights of splines under kIso, because those are read with
// the real precision whatever the VDC type.
std::vector<uint8_t> Reals(std::initializer_list<double> values) {
  std::vector<uint8_t> out;
  for (double v : values) {
    auto b = Fixed16(v);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

TEST(PrimitiveDecoders, BinaryPointLists) {
  // The partitioned line splits its second point, with 3 at the end of one partition and 4 alone
  // in the next, and then has an empty partition; none of this may show in the record. Leftover
  // bytes that do not make a whole point give -9 and no record, so the complete point (1,2) before
  // them is not delivered either. Edge flags are not checked here: 7 is passed on like 1 and 3.
  RunBinary({
      {"an empty line", kIso, Elements({El(kCgmLine, {})}), 0, {"Line 0 []"}},
      {"line, polygon, disjoint line and marker", kIso,
       Elements({El(kCgmLine, Pts({1, 2, 3, 4})), El(kCgmPolygon, Pts({0, 0, 5, 0, 5, 5})),
                 El(kCgmDisjtLine, Pts({-1, -2, 3, 4})), El(kCgmMarker, Pts({7, 8}))}),
       0,
       {"Line 2 [(1,2) (3,4)]", "Polygon 3 [(0,0) (5,0) (5,5)]", "DisjtLine 2 [(-1,-2) (3,4)]",
        "Marker 1 [(7,8)]"}},
      {"real VDC", kRealVdc, Elements({El(kCgmPolygon, Reals({0.5, -1.25, 2, 3}))}), 0,
       {"Polygon 2 [(r0.5,r-1.25) (r2,r3)]"}},
      {"points spread over partitions, one split in two", kIso,
       Elements({PartitionedElement(4, 1, {Pts({1, 2, 3}), Pts({4}), {}, Pts({5, 6})})}), 0,
       {"Line 3 [(1,2) (3,4) (5,6)]"}},
      {"a point cut short is -9", kIso, Elements({El(kCgmLine, Pts({1, 2, 3}))}), -9, {}},
      {"16-bit extremes in a long-form element", kIso,
       Elements({El(kCgmLine, Pts({-32768, 32767, 0, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}))}), 0,
       {"Line 8 [(-32768,32767) (0,-1) (1,2) (3,4) (5,6) (7,8) (9,10) (11,12)]"}},
      {"32-bit extremes", ReaderState{.vdcIntegerPrecision = 3},
       Elements({El(kCgmLine, Cat({I32(INT32_MIN), I32(-1), I32(INT32_MAX), I32(0)}))}), 0,
       {"Line 2 [(-2147483648,-1) (2147483647,0)]"}},
      {"a 32-bit point cut short is -9", ReaderState{.vdcIntegerPrecision = 3},
       Elements({El(kCgmLine, Cat({I32(1), I32(2), I32(3)}))}), -9, {}},
      {"8-bit points", ReaderState{.vdcIntegerPrecision = 0}, Elements({El(kCgmLine, Cat({I8(-1), I8(2)}))}), 0,
       {"Line 1 [(-1,2)]"}},
      {"polygon set with edge flags as read", kIso,
       Elements({El(kCgmPolygonSet, Cat({Pts({0, 0}), I16(1), Pts({10, 0}), I16(7), Pts({10, 10}), I16(3)}))}), 0,
       {"PolygonSet [(0,0):1 (10,0):7 (10,10):3]"}},
      {"polybezier", kIso, Elements({El(kCgmPolyBezier, Cat({I16(2), Pts({0, 0, 1, 1, 2, 1, 3, 0})}))}), 0,
       {"PolyBezier 2 [(0,0) (1,1) (2,1) (3,0)]"}},
      {"symbol", kIso, Elements({El(kCgmSymbol, Cat({I16(5), Pts({1, 1})}))}), 0, {"Symbol 5 [(1,1)]"}},
  });
}

// Thousands of short elements, as plotting programs write them, so that
// elements straddle the ends of the file source's read-ahead blocks: the
// buffered fast paths must hand over to the general ones there unnoticed.
TEST(PrimitiveDecoders, ShortElementsAcrossBufferRefills) {
  std::vector<uint8_t> input;
  std::vector<std::string> expected;
  auto append = [&input](const std::vector<uint8_t>& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); };
  for (int i = 0; i < 30000; ++i) {
    append(El(kCgmLineColr, I8(i % 251)));
    expected.push_back("LineColr #" + std::to_string(i % 251));
    // Lengths run from 1 to 8 points, 4 to 32 bytes of parameters, so the position of the elements
    // relative to the block ends keeps shifting.
    const int points = 1 + i % 8;
    std::vector<uint8_t> params;
    std::string line = "Line " + std::to_string(points) + " [";
    for (int k = 0; k < points; ++k) {
      // The x values are spread over the 16-bit range and the y values run from 0 down to -29999,
      // so a misplaced byte is likely to change the text. For i = 2 and k = 1, x is 75 - 32768 =
      // -32693 and y is -3.
      const int32_t x = (i * 37 + k) % 65536 - 32768, y = -(i + k) % 30000;
      for (const auto& b : {I16(x), I16(y)}) params.insert(params.end(), b.begin(), b.end());
      line += (k ? " (" : "(") + std::to_string(x) + "," + std::to_string(y) + ")";
    }
    append(El(kCgmLine, params));
    expected.push_back(line + "]");
  }
  append(Elements({}));
  // Without several blocks of input no element would straddle a refill and the comparison would
  // prove little, so the test ends here if the data is too small.
  ASSERT_GT(input.size(), 4 * kCgmReadAhead);
  // The same bytes are read from memory and from a file, and both must give identical records.
  for (auto read : {ReadElements, ReadElementsFromFile}) {
    ReadOutcome out = read(input, true, kIso, {});
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.records, expected);
  }
}

// Long point lists under every VDC coding, in partitions of odd lengths, so
// that values straddle partition boundaries, and some longer than one chunk.
TEST(PrimitiveDecoders, BinaryLongPointListsUnderEveryVdcCoding) {
  struct Coding {
    const char* name;
    ReaderState state;
    uint32_t bytes;  // per value
    bool real;
  };
  const Coding codings[] = {
      {"8-bit integers", ReaderState{.vdcIntegerPrecision = 0}, 1, false},
      {"16-bit integers", kIso, 2, false},
      {"24-bit integers", ReaderState{.vdcIntegerPrecision = 2}, 3, false},
      {"32-bit integers", ReaderState{.vdcIntegerPrecision = 3}, 4, false},
      {"fixed 16+16", ReaderState{.vdcType = 1, .vdcRealPrecision = 0}, 4, true},
      {"fixed 32+32", ReaderState{.vdcType = 1, .vdcRealPrecision = 1}, 8, true},
      {"IEEE single", ReaderState{.vdcType = 1, .vdcRealPrecision = 2}, 4, true},
      {"IEEE double", ReaderState{.vdcType = 1, .vdcRealPrecision = 3}, 8, true},
  };
  // 1500 points are 3000 values, from 3000 bytes in the 8-bit coding to 24000 in the 8-byte ones.
  const int count = 1500;
  for (const Coding& c : codings) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> params;
    std::string expected = "Line " + std::to_string(count) + " [";
    for (int i = 0; i < count; ++i) {
      for (int axis = 0; axis < 2; ++axis) {
        // One byte holds only -128 to 127, so that coding cycles through -100 to 99. The others
        // use x from -5000 to 5493 and y from 0 to -4497, which fit in 16 bits.
        int32_t whole = c.bytes == 1 ? (i % 200) - 100 : (axis ? -i * 3 : i * 7 - 5000);
        // Quarters are exact in each of the real formats, so the decoded value equals the original
        // and can be compared as text. For i = 1, x is -4993 + 0.25 = -4992.75.
        double real = whole + 0.25 * (i % 4);
        uint8_t b[8];
        if (c.real) {
          CgmEncodeReal(c.state.vdcRealPrecision, real, b);
        } else {
          // The most significant byte goes first. In the 24-bit coding, -3 becomes FF FF FD.
          for (uint32_t k = 0; k < c.bytes; ++k) b[k] = static_cast<uint8_t>(whole >> (8 * (c.bytes - 1 - k)));
        }
        params.insert(params.end(), b, b + c.bytes);
        char buf[64];
        // to_chars without a precision writes the shortest text that reads back to the same
        // double, for example "r-4992.75".
        std::string text = c.real ? "r" + std::string(buf, std::to_chars(buf, buf + 64, real).ptr) : std::to_string(whole);
        expected += (axis ? "," : std::string(i ? " (" : "(")) + text + (axis ? ")" : "");
      }
    }
    expected += "]";
    std::vector<std::vector<uint8_t>> partitions;
    for (size_t pos = 0, k = 0; pos < params.size(); ++k) {
      // Partitions alternate between 1001 and 9001 bytes. As 1001 is odd, the first boundary
      // splits any value of 2, 4 or 8 bytes: with 4-byte values, 250 fit and one byte of the next
      // is left over. The last partition takes what remains.
      size_t n = std::min(params.size() - pos, size_t{k % 2 ? 9001u : 1001u});
      partitions.emplace_back(params.begin() + pos, params.begin() + pos + n);
      pos += n;
    }
    ReadOutcome out = ReadElements(Elements({PartitionedElement(4, 1, partitions)}), true, c.state);
    EXPECT_EQ(out.status, 0);
    // Asserted because the next line reads the first record.
    ASSERT_EQ(out.records.size(), 1u);
    EXPECT_EQ(out.records[0], expected);
  }
}

TEST(PrimitiveDecoders, BinaryArcsAndEllipses) {
  // A circle is a centre and a radius, hence the three values in Pts({1, 2, 3}). The binary close
  // type is passed on without a range check, so 9 reaches the callback, but leaving it out gives
  // -9 instead of a default.
  RunBinary({
      {"three points", kIso,
       Elements({El(kCgmEllipse, Pts({0, 0, 10, 0, 0, 5})), El(kCgmArc3Pt, Pts({0, 0, 1, 1, 2, 0})),
                 El(kCgmParabArc, Pts({0, 0, 1, 1, 2, 0}))}),
       0, {"Ellipse (0,0) (10,0) (0,5)", "Arc3Pt (0,0) (1,1) (2,0)", "ParabArc (0,0) (1,1) (2,0)"}},
      {"five points", kIso,
       Elements({El(kCgmEllipArc, Pts({0, 0, 1, 0, 0, 1, 1, 0, 0, 1})),
                 El(kCgmHyperbArc, Pts({0, 0, 1, 0, 0, 1, 1, 1, 2, 2}))}),
       0, {"EllipArc (0,0) (1,0) (0,1) (1,0) (0,1)", "HyperbArc (0,0) (1,0) (0,1) (1,1) (2,2)"}},
      {"close types as read", kIso,
       Elements({El(kCgmArc3PtClose, Cat({Pts({0, 0, 1, 1, 2, 0}), I16(1)})),
                 El(kCgmArcCtrClose, Cat({Pts({0, 0, 1, 0, 0, 1}), I16(5), I16(0)})),
                 El(kCgmEllipArcClose, Cat({Pts({0, 0, 1, 0, 0, 1, 1, 0, 0, 1}), I16(9)}))}),
       0,
       {"Arc3PtClose (0,0) (1,1) (2,0) close 1", "ArcCtrClose (0,0) (1,0) (0,1) 5 close 0",
        "EllipArcClose (0,0) (1,0) (0,1) (1,0) (0,1) close 9"}},
      {"circle and centre arcs", kIso,
       Elements({El(kCgmCircle, Pts({1, 2, 3})), El(kCgmArcCtr, Pts({0, 0, 1, 0, 0, 1, 5})),
                 El(kCgmArcCtrRev, Pts({0, 0, 0, 1, 1, 0, 5}))}),
       0, {"Circle (1,2) 3", "ArcCtr (0,0) (1,0) (0,1) 5", "ArcCtrRev (0,0) (0,1) (1,0) 5"}},
      {"a missing close type is -9", kIso, Elements({El(kCgmArc3PtClose, Pts({0, 0, 1, 1, 2, 0}))}), -9, {}},
  });
}

TEST(PrimitiveDecoders, BinarySplinesReadKPlusNKnots) {
  // The number of knots is not stored but computed as k + n, so order 3 with 4 points reads 7
  // knots, then the two range values, then for the rational form one weight per point. With k = -3
  // and n = 1 the sum is -2 and no knots are read, though the range still is. The sum 0x7FFFFFFF +
  // 1 exceeds a signed 32-bit integer and must end in -9, as must a point count far beyond the
  // data.
  RunBinary({
      {"non-uniform B-spline of order 3 with 4 control points", kIso,
       Elements({El(kCgmNub, Cat({I16(3), I16(4), Pts({0, 0, 1, 1, 2, 0, 3, 1}), Reals({0, 0, 0, 0.5, 1, 1, 1}),
                                  Reals({0, 1})}))}),
       0, {"Nub k 3 n 4 [(0,0) (1,1) (2,0) (3,1)] knots [0 0 0 0.5 1 1 1] 0..1"}},
      {"rational B-spline reads 7 knots and 4 weights", kIso,
       Elements({El(kCgmNurb, Cat({I16(3), I16(4), Pts({0, 0, 1, 1, 2, 0, 3, 1}), Reals({0, 0, 0, 0.5, 1, 1, 1}),
                                   Reals({0, 1}), Reals({1, 0.5, 0.5, 1})}))}),
       0, {"Nurb k 3 n 4 [(0,0) (1,1) (2,0) (3,1)] knots [0 0 0 0.5 1 1 1] 0..1 weights [1 0.5 0.5 1]"}},
      {"no control points, k knots", kIso, Elements({El(kCgmNub, Cat({I16(2), I16(0), Reals({0, 1}), Reals({0, 1})}))}),
       0, {"Nub k 2 n 0 [] knots [0 1] 0..1"}},
      {"k + n below 1 reads no knots", kIso, Elements({El(kCgmNub, Cat({I16(-3), I16(1), Pts({1, 1}), Reals({0, 1})}))}),
       0, {"Nub k -3 n 1 [(1,1)] knots [] 0..1"}},
      {"a weight missing", kIso,
       Elements({El(kCgmNurb, Cat({I16(1), I16(1), Pts({0, 0}), Reals({0, 0}), Reals({0, 1})}))}), -9, {}},
      {"a control point count beyond the data", kWideIntegers,
       Elements({El(kCgmNurb, Cat({I32(3), I32(0x7FFFFFFF), Pts({0, 0, 1, 1})}))}), -9, {}},
      {"k + n beyond 32 bits", kWideIntegers,
       Elements({El(kCgmNub, Cat({I32(0x7FFFFFFF), I32(1), Pts({0, 0}), Reals({0, 1})}))}), -9, {}},
  });
}

// A binary string of n bytes in the continuation form, segments of at most
// 32767 bytes.
std::vector<uint8_t> LongString(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out{255};
  size_t pos = 0;
  // The body runs at least once, so empty input still yields one segment with length 0.
  do {
    size_t n = bytes.size() - pos > 30000 ? 30000 : bytes.size() - pos;
    bool more = pos + n < bytes.size();
    // The high bit of the length word says that another segment follows. 70001 bytes give the
    // words F530, F530 and 2711, for 30000, 30000 and 10001 bytes.
    uint32_t word = (more ? 0x8000u : 0u) | static_cast<uint32_t>(n);
    out.push_back(static_cast<uint8_t>(word >> 8));
    out.push_back(static_cast<uint8_t>(word));
    out.insert(out.end(), bytes.begin() + pos, bytes.begin() + pos + n);
    pos += n;
  } while (pos < bytes.size());
  return out;
}

TEST(PrimitiveDecoders, BinaryText) {
  std::vector<uint8_t> big(70001);
  uint64_t sum = 0;
  // The byte is assigned first and its value is then added. Long strings are recorded as length
  // and sum, so the test needs the same sum to build the expected record.
  for (size_t i = 0; i < big.size(); ++i) sum += big[i] = static_cast<uint8_t>('a' + i % 26);
  const std::string bigRecord = "<70001 bytes sum " + std::to_string(sum) + ">";
  // The append text after the long string shows that the reader found the next element at its
  // proper place. The final flag is passed on as read, so 4 is reported unchanged.
  RunBinary({
      {"text", kIso, Elements({El(kCgmText, Cat({Pts({1, 2}), I16(1), ShortString("Hello")}))}), 0,
       {"Text (1,2) final 1 'Hello'"}},
      {"final flag as read", kIso, Elements({El(kCgmText, Cat({Pts({1, 2}), I16(4), ShortString("")}))}), 0,
       {"Text (1,2) final 4 ''"}},
      {"restricted text", kIso, Elements({El(kCgmRestrText, Cat({Pts({10, 20, 1, 2}), I16(0), ShortString("ab")}))}),
       0, {"RestrText 10 20 (1,2) final 0 'ab'"}},
      {"append text", kIso, Elements({El(kCgmApndText, Cat({I16(1), ShortString("more")}))}), 0,
       {"ApndText final 1 'more'"}},
      {"a string longer than the scratch buffer, across partitions", kIso,
       Elements({El(kCgmText, Cat({Pts({1, 2}), I16(1), LongString(big)})), El(kCgmApndText, Cat({I16(1), ShortString("x")}))}),
       0, {"Text (1,2) final 1 " + bigRecord, "ApndText final 1 'x'"}},
      {"text cut inside its point", kIso, Elements({El(kCgmText, Pts({1}))}), -9, {}},
  });
}

TEST(PrimitiveDecoders, TextPointLists) {
  // Separators and parentheses may be mixed freely, and a list without points is valid.
  // Incremental lists are not added up: 1 2 3 4 5 6 is delivered as three pairs marked "incr",
  // which leaves the summing to the receiver. Half a point or a missing semicolon gives -6 with no
  // record, where the binary decoder reports -9.
  RunText({
      {"points in every spelling", kIso, "Line 1,2 (3,4)(5,6) ( 7 , 8 );", 0,
       {"Line 4 [(1,2) (3,4) (5,6) (7,8)]"}},
      {"an empty list", kIso, "Line ;", 0, {"Line 0 []"}},
      {"incremental forms reach the callback unchanged", kIso,
       "IncrLine 1 2 3 4 5 6; IncrDisjtLine 1 1; IncrMarker 2 2; IncrPolygon -1 -1 1 1;", 0,
       {"IncrLine incr 3 [(1,2) (3,4) (5,6)]", "IncrDisjtLine incr 1 [(1,1)]", "IncrMarker incr 1 [(2,2)]",
        "IncrPolygon incr 2 [(-1,-1) (1,1)]"}},
      {"real VDC", kRealVdc, "Polygon 1.5 2.5, 3E1 4;", 0, {"Polygon 2 [(r1.5,r2.5) (r30,r4)]"}},
      {"half a point", kIso, "Line 1,2 3;", -6, {}},
      {"a missing terminator", kIso, "Line 1,2 3,4 Line 5 6;", -6, {}},
      {"polybezier without points", kIso, "PolyBezier 2;", 0, {"PolyBezier 2 []"}},
      {"polybezier", kIso, "PolyBezier 1 (0,0) (1,1) (2,2) (3,3);", 0, {"PolyBezier 1 [(0,0) (1,1) (2,2) (3,3)]"}},
      {"symbol and incremental symbol", kIso, "Symbol 5 (0,0) (1,1); IncrSymbol 5 1 1;", 0,
       {"Symbol 5 [(0,0) (1,1)]", "IncrSymbol incr 5 [(1,1)]"}},
  });
}

TEST(PrimitiveDecoders, TextPolygonSetEdgeFlags) {
  // The keywords map to numbers: invis 0, vis 1, closeinvis 2 and closevis 3. An unknown word
  // gives -13, but a vertex followed directly by the terminator gives -6.
  RunText({
      {"edge keywords", kIso, "PolygonSet (0,0) vis (10,0) invis (10,10) closevis (0,5) closeinvis;", 0,
       {"PolygonSet [(0,0):1 (10,0):0 (10,10):3 (0,5):2]"}},
      {"incremental polygon set", kIso, "IncrPolygonSet 0 0 invis, 1 1 closevis;", 0,
       {"IncrPolygonSet incr [(0,0):0 (1,1):3]"}},
      {"a keyword not in the list", kIso, "PolygonSet 0 0 closed;", -13, {}},
      {"a vertex without its keyword", kIso, "PolygonSet 0 0 vis 1 1;", -6, {}},
  });
}

TEST(PrimitiveDecoders, TextArcsAndCloseTypes) {
  // The keyword pie becomes 0 and chord becomes 1, in either case. Unlike edge flags, an unknown
  // close keyword counts as a syntax error and gives -6 rather than -13. Two commas before the
  // keyword are rejected as well.
  RunText({
      {"ellipse and arcs", kIso, "Ellipse 0 0 10 0 0 5; Arc3Pt (0,0) (1,1) (2,0); Circle (1,2) 3;", 0,
       {"Ellipse (0,0) (10,0) (0,5)", "Arc3Pt (0,0) (1,1) (2,0)", "Circle (1,2) 3"}},
      {"pie and chord", kIso, "Arc3PtClose 0 0 1 1 2 0 pie; ArcCtrClose 0 0 1 0 0 1 5 chord;", 0,
       {"Arc3PtClose (0,0) (1,1) (2,0) close 0", "ArcCtrClose (0,0) (1,0) (0,1) 5 close 1"}},
      {"elliptical arc close", kIso, "EllipArcClose 0 0 1 0 0 1 1 0 0 1 CHORD;", 0,
       {"EllipArcClose (0,0) (1,0) (0,1) (1,0) (0,1) close 1"}},
      {"another close keyword is a syntax error", kIso, "Arc3PtClose 0 0 1 1 2 0 open;", -6, {}},
      {"a missing close type", kIso, "ArcCtrClose 0 0 1 0 0 1 5;", -6, {}},
      {"a close keyword without its separator", kIso, "EllipArcClose 0 0 1 0 0 1 1 0 0 1,,pie;", -6, {}},
      {"centre arcs", kIso, "ArcCtr 0 0 1 0 0 1 5; ArcCtrRev 0 0 0 1 1 0 5;", 0,
       {"ArcCtr (0,0) (1,0) (0,1) 5", "ArcCtrRev (0,0) (0,1) (1,0) 5"}},
  });
}

TEST(PrimitiveDecoders, TextSplines) {
  // The knot count again comes from the two leading numbers, so one missing weight leaves the
  // rational form incomplete. The last case asks for 2000000000 points and as many knots more; the
  // sum of 4000000000 does not fit a signed 32-bit integer, and the read must still end with -6
  // when the input runs out.
  RunText({
      {"non-uniform B-spline", kIso, "Nub 3 4 (0,0) (1,1) (2,0) (3,1) 0 0 0 0.5 1 1 1 0 1;", 0,
       {"Nub k 3 n 4 [(0,0) (1,1) (2,0) (3,1)] knots [0 0 0 0.5 1 1 1] 0..1"}},
      {"rational B-spline", kIso, "Nurb 3 4 (0,0) (1,1) (2,0) (3,1) 0 0 0 0.5 1 1 1 0 1 1 0.5 0.5 1;", 0,
       {"Nurb k 3 n 4 [(0,0) (1,1) (2,0) (3,1)] knots [0 0 0 0.5 1 1 1] 0..1 weights [1 0.5 0.5 1]"}},
      {"a weight missing", kIso, "Nurb 3 4 (0,0) (1,1) (2,0) (3,1) 0 0 0 0.5 1 1 1 0 1 1 0.5 0.5;", -6, {}},
      {"a huge order with few knots", kIso, "Nub 2000000000 2000000000 0 0 1;", -6, {}},
  });
}

TEST(PrimitiveDecoders, TextStrings) {
  // The word final becomes 1 and notfinal becomes 0. A comma may stand before the string of a text
  // element but not before that of append text. An unknown keyword gives -13, while an unquoted
  // string gives -6.
  RunText({
      {"final text", kIso, "Text (1,2) final 'Hello';", 0, {"Text (1,2) final 1 'Hello'"}},
      {"not final, comma before the string", kIso, "Text 1 2 notfinal, \"it's\";", 0,
       {"Text (1,2) final 0 'it's'"}},
      {"a comment before the string", kIso, "Text 1 2 final %c% 'x';", 0, {"Text (1,2) final 1 'x'"}},
      {"a keyword not in the list", kIso, "Text 1 2 done 'x';", -13, {}},
      {"a missing string", kIso, "Text 1 2 final x;", -6, {}},
      {"restricted text", kIso, "RestrText 10 20 (1,2) final 'ab';", 0, {"RestrText 10 20 (1,2) final 1 'ab'"}},
      {"append text", kIso, "ApndText notfinal 'more';", 0, {"ApndText final 0 'more'"}},
      {"append text takes no comma", kIso, "ApndText final, 'more';", -6, {}},
  });
}

TEST(PrimitiveDecoders, TextStringBeyondTheScratchBuffer) {
  std::string body(70000, 'q');
  // The first byte differs from the rest so that losing it and gaining another would change the
  // sum, which here is 97 + 69999 * 113 = 7909984.
  body[0] = 'a';
  ReadOutcome out = ReadText("Text 0 0 final '" + body + "'; ApndText final 'x';");
  EXPECT_EQ(out.status, 0);
  uint64_t sum = 0;
  for (char c : body) sum += static_cast<uint8_t>(c);
  EXPECT_EQ(out.records, (std::vector<std::string>{"Text (0,0) final 1 <70000 bytes sum " + std::to_string(sum) + ">",
                                                   "ApndText final 1 'x'"}));
}

TEST(PrimitiveDecoders, StopAndAbortAfterTheElement) {
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "clear text");
    // Builds the same circle and empty line in either encoding and makes the circle's callback
    // return the given result.
    auto read = [&](int32_t result) {
      return binary ? ReadElements(Elements({El(kCgmCircle, Pts({1, 2, 3})), El(kCgmLine, {})}), true, kIso,
                                   {{kCgmCircle, result}})
                    : ReadText("Circle 1 2 3; Line ;", kIso, {{kCgmCircle, result}});
    };
    // Result 3 ends the read after the circle, so the line that follows leaves no record.
    ReadOutcome stop = read(3);
    EXPECT_EQ(stop.status, -8);
    EXPECT_EQ(stop.records, std::vector<std::string>{"Circle (1,2) 3"});
    EXPECT_EQ(read(1).status, -7);
    // A result with no meaning to the reader, such as 9, does not interrupt it, and both elements
    // are delivered.
    EXPECT_EQ(read(9).records.size(), 2u);
  }
}

}  // namespace
