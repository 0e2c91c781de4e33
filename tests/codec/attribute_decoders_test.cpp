// Attribute decoders: hand-built binary and clear-text elements read through
// the reader, compared with the records the callbacks received.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callback_capture.h"
#include "codec/vocabulary.h"
#include "codec_test_util.h"

using namespace cgmtest;

namespace {

const ReaderState kIso{};
// Mode 0 makes a line width an absolute VDC value; mode 1 makes it a real scale factor.
const ReaderState kAbsoluteLines{.lineWidthMode = 0};
// Mode 1 means a colour is three components; otherwise it is one index.
const ReaderState kDirect{.colourMode = 1};
// VDC values are then read as reals, so a record shows them with the r mark.
const ReaderState kRealVdc{.vdcType = 1};

// Each row holds a name, the reader state, the input, the expected status and the expected
// records. A record marks a real with r and leaves an integer bare, so "CharHeight 100" and
// "CharHeight r2.5" show which VDC type the decoder followed, not just the number it found.
TEST(AttributeDecoders, BinarySingleValues) {
  // The widths come from the state, not from the data: -70000 needs the 32-bit VDC of precision 3,
  // and with name precision 0 SegDispPri takes one byte for 7 and then two for 300. The last row
  // gives VdcExt three 16-bit values, 6 bytes where two points need 8, so the read ends with -9
  // before the callback is reached.
  RunBinary({
      {"enumerated values are handed on as read", kIso, Elements({El(kCgmClip, I16(5)), El(kCgmIntStyle, I16(1))}), 0,
       {"Clip 5", "IntStyle 1"}},
      {"real under the default fixed-point precision", kIso, Elements({El(kCgmCharExpan, Fixed16(-1.25))}), 0,
       {"CharExpan r-1.25"}},
      {"real under double precision", ReaderState{.realPrecision = 3}, Elements({El(kCgmMitreLimit, Float64(2.5))}),
       0, {"MitreLimit r2.5"}},
      {"VDC by the VDC type", kIso, Elements({El(kCgmCharHeight, I16(100))}), 0, {"CharHeight 100"}},
      {"real VDC", kRealVdc, Elements({El(kCgmCharHeight, Fixed16(2.5))}), 0, {"CharHeight r2.5"}},
      {"one point", kIso, Elements({El(kCgmFillRefPt, Cat({I16(1), I16(-2)}))}), 0, {"FillRefPt (1,-2)"}},
      {"two points", kIso, Elements({El(kCgmVdcExt, Cat({I16(0), I16(0), I16(100), I16(200)}))}), 0,
       {"VdcExt (0,0) (100,200)"}},
      {"rectangle is read like an extent", ReaderState{.vdcIntegerPrecision = 3},
       Elements({El(kCgmRect, Cat({I32(-70000), I32(1), I32(2), I32(3)}))}), 0, {"Rect (-70000,1) (2,3)"}},
      {"integer pairs by their kinds", ReaderState{.namePrecision = 0},
       Elements({El(kCgmSegPriExt, Cat({I16(1), I16(2)})), El(kCgmSegDispPri, Cat({I8(7), I16(300)})),
                 El(kCgmLineCap, Cat({I16(2), I16(3)}))}),
       0, {"SegPriExt 1 2", "SegDispPri 7 300", "LineCap 2 3"}},
      {"text alignment", kIso, Elements({El(kCgmTextAlign, Cat({I16(2), I16(4), Fixed16(0), Fixed16(0.5)}))}), 0,
       {"TextAlign 2 4 r0 r0.5"}},
      {"symbol size", kIso, Elements({El(kCgmSymbolSize, Cat({I16(2), I16(10), I16(20)}))}), 0,
       {"SymbolSize 2 10 20"}},
      {"transparent cell colour", kIso, Elements({El(kCgmTranspCellColr, Cat({I16(1), I8(3)}))}), 0,
       {"TranspCellColr 1 #3"}},
      {"a fixed parameter cut short is -9", kIso, Elements({El(kCgmVdcExt, Cat({I16(0), I16(0), I16(100)}))}), -9,
       {}},
  });
}

// A scaled size is read as a real and an absolute one as a VDC value, so the mode decides how many
// bytes are consumed. In the last row a decoder that followed the edge mode would take the first
// two bytes of the fixed-point 2 as "abs:2" and its fraction as a dash of 0, giving [0 3 4] in
// place of [3 4].
TEST(AttributeDecoders, BinarySizesFollowTheirOwnMode) {
  RunBinary({
      {"scaled line width is a real", kIso, Elements({El(kCgmLineWidth, Fixed16(2.5))}), 0,
       {"LineWidth scaled:r2.5"}},
      {"absolute line width keeps the VDC tag", kAbsoluteLines, Elements({El(kCgmLineWidth, I16(10))}), 0,
       {"LineWidth abs:10"}},
      {"absolute marker size under real VDC", ReaderState{.vdcType = 1, .markerSizeMode = 0},
       Elements({El(kCgmMarkerSize, Fixed16(1.5))}), 0, {"MarkerSize abs:r1.5"}},
      {"edge width follows the edge mode, not the line mode", ReaderState{.lineWidthMode = 1, .edgeWidthMode = 0},
       Elements({El(kCgmEdgeWidth, I16(3)), El(kCgmLineWidth, Fixed16(1))}), 0,
       {"EdgeWidth abs:3", "LineWidth scaled:r1"}},
      {"the repeat length of a line and edge type follows the line width mode",
       ReaderState{.lineWidthMode = 1, .edgeWidthMode = 0},
       Elements({El(kCgmLineEdgeTypeDef, Cat({I16(-1), Fixed16(2), I16(3), I16(4)}))}), 0,
       {"LineEdgeTypeDef -1 scaled:r2 [3 4]"}},
  });
}

// Colour selection mode decides between one index and three components, except for the background
// colour, which is three components even under indexed selection. Indexes are unsigned, so
// 0xFFFFFFFF is 4294967295. The 16-bit index split into partitions 01 and 02 must join to 1 * 256
// + 2 = 258. Surplus bytes after a colour do no harm, but two components out of three end the read
// with -9.
TEST(AttributeDecoders, BinaryColours) {
  RunBinary({
      {"indexed", kIso, Elements({El(kCgmLineColr, I8(5))}), 0, {"LineColr #5"}},
      {"direct", kDirect, Elements({El(kCgmFillColr, Cat({I8(1), I8(2), I8(3)}))}), 0, {"FillColr rgb(1,2,3)"}},
      {"32-bit index", ReaderState{.colourIndexPrecision = 3}, Elements({El(kCgmTextColr, I32(0xFFFFFFFF))}), 0,
       {"TextColr #4294967295"}},
      {"background colour is direct under indexed selection", kIso,
       Elements({El(kCgmBackColr, Cat({I8(10), I8(20), I8(30)}))}), 0, {"BackColr rgb(10,20,30)"}},
      {"16-bit direct components", ReaderState{.colourMode = 1, .colourPrecision = 1},
       Elements({El(kCgmFillColr, Cat({I16(65535), I16(0), I16(258)}))}), 0, {"FillColr rgb(65535,0,258)"}},
      {"bytes after the colour are passed over", kIso, Elements({El(kCgmLineColr, Cat({I8(7), I8(9), I8(9)}))}), 0,
       {"LineColr #7"}},
      {"an index split over two partitions", ReaderState{.colourIndexPrecision = 1},
       Elements({PartitionedElement(CgmElementTable[kCgmLineColr].elementClass, CgmElementTable[kCgmLineColr].elementId,
                                    {{0x01}, {0x02}})}),
       0, {"LineColr #258"}},
      {"a colour cut short is -9", ReaderState{.colourMode = 1}, Elements({El(kCgmFillColr, Cat({I8(1), I8(2)}))}),
       -9, {}},
  });
}

// These elements carry no entry count, so the decoder reads until the element has no data left. An
// empty element still reaches the callback, with an empty list. The empty partition between "ab"
// and "cd" must not be taken for the end of the element, as data may follow in the next partition.
TEST(AttributeDecoders, BinaryListsToTheEndOfTheElement) {
  RunBinary({
      {"font list", kIso, Elements({El(kCgmFontList, Cat({ShortString("Helvetica"), ShortString("Times")}))}), 0,
       {"FontList ['Helvetica' 'Times']"}},
      {"empty font list", kIso, Elements({El(kCgmFontList, {})}), 0, {"FontList []"}},
      {"symbol library list", kIso, Elements({El(kCgmSymbolLibList, ShortString("lib.cgm"))}), 0,
       {"SymbolLibList ['lib.cgm']"}},
      {"score types", kIso, Elements({El(kCgmTextScoreType, Cat({I16(1), I16(1), I16(2), I16(0)}))}), 0,
       {"TextScoreType [1:1 2:0]"}},
      {"empty score types", kIso, Elements({El(kCgmTextScoreType, {})}), 0, {"TextScoreType []"}},
      {"line and edge type without dashes", kIso, Elements({El(kCgmLineEdgeTypeDef, Cat({I16(2), Fixed16(1)}))}), 0,
       {"LineEdgeTypeDef 2 scaled:r1 []"}},
      {"strings spread over partitions", kIso,
       Elements({PartitionedElement(1, 13, {ShortString("ab"), {}, ShortString("cd")})}), 0, {"FontList ['ab' 'cd']"}},
  });
}

// Strings that no longer fit what the earlier ones left of the scratch
// buffer get blocks of their own, freed after the callback on every path.
TEST(AttributeDecoders, StringListsBeyondTheScratchBuffer) {
  // Builds the long string form: the byte 255, then a 16-bit length. 30000 is 0x7530, so the bytes
  // are 0x75 and 0x30; the top bit is clear, which means no further segment follows.
  auto longString = [](char c) {
    std::vector<uint8_t> out{255, static_cast<uint8_t>(30000 >> 8), static_cast<uint8_t>(30000 & 255)};
    out.insert(out.end(), 30000, static_cast<uint8_t>(c));
    return out;
  };
  // The three long strings need 90000 bytes together, more than the scratch buffer holds. The
  // short one comes last so that the list must keep its order whatever storage each entry ended up
  // in.
  const auto binary = Elements({El(kCgmFontList, Cat({longString('a'), longString('b'), longString('c'),
                                                      ShortString("d")}))});
  // Long strings are recorded as a length and a byte sum. For 'a' the sum is 30000 * 97 = 2910000,
  // and a single byte overwritten by a 'b' would make it 2910001, so strings that share storage by
  // mistake change the record.
  const uint64_t sumA = 30000ull * 'a', sumB = 30000ull * 'b', sumC = 30000ull * 'c';
  const std::string expected = "FontList [<30000 bytes sum " + std::to_string(sumA) + "> <30000 bytes sum " +
                               std::to_string(sumB) + "> <30000 bytes sum " + std::to_string(sumC) + "> 'd']";
  // The same four strings in clear text, so that one expected record serves for both decoders.
  std::string text = "FontList '" + std::string(30000, 'a') + "' '" + std::string(30000, 'b') + "' '" +
                     std::string(30000, 'c') + "' 'd';";
  // Result 0 lets reading go on and 1 ends it with -7. Both come after the callback has recorded
  // the list, so the record is the same while the decoder leaves by different ways.
  for (int32_t result : {0, 1}) {
    SCOPED_TRACE(result);
    ReadOutcome fromBinary = ReadElements(binary, true, kIso, {{kCgmFontList, result}});
    ReadOutcome fromText = ReadText(text, kIso, {{kCgmFontList, result}});
    for (const ReadOutcome& out : {fromBinary, fromText}) {
      EXPECT_EQ(out.status, result == 0 ? 0 : -7);
      EXPECT_EQ(out.records, std::vector<std::string>{expected});
    }
  }
}

// The table is a starting index followed by triples up to the end of the element. Six bytes after
// the index give two triples; five give one, and the two bytes left over are skipped so that the
// next element is still read. The index alone is accepted without a callback, but an index with
// some data and no complete triple is -9. Start and components are unsigned, hence 4294967295 and
// 2147483648 at 32 bits.
TEST(AttributeDecoders, BinaryColourTable) {
  RunBinary({
      {"two triples", kIso, Elements({El(kCgmColrTable, Cat({I8(0), I8(1), I8(2), I8(3), I8(4), I8(5), I8(6)}))}), 0,
       {"ColrTable 0 [1,2,3 4,5,6]"}},
      {"a last triple cut short is dropped", kIso,
       Elements({El(kCgmColrTable, Cat({I8(7), I8(1), I8(2), I8(3), I8(4), I8(5)})), El(kCgmLineColr, I8(1))}), 0,
       {"ColrTable 7 [1,2,3]", "LineColr #1"}},
      {"only the starting index calls no callback", kIso,
       Elements({El(kCgmColrTable, I8(4)), El(kCgmLineColr, I8(1))}), 0, {"LineColr #1"}},
      {"no complete triple fails", kIso, Elements({El(kCgmColrTable, Cat({I8(4), I8(1)}))}), -9, {}},
      {"32-bit start and components", ReaderState{.colourPrecision = 3, .colourIndexPrecision = 3},
       Elements({El(kCgmColrTable, Cat({I32(0xFFFFFFFF), I32(0xFFFFFFFF), I32(0), I32(0x80000000)}))}), 0,
       {"ColrTable 4294967295 [4294967295,0,2147483648]"}},
  });
}

// The counts in these elements come from the input, so they are held against the bytes really
// present before storage is sized. A negative hatch count is handed on as -3 with empty lists. For
// interpolation, style 1 has two sizes and one colour more than stages: 2 stages give 3 colours.
// Style 3 has four sizes and three colours even with 0 stages.
TEST(AttributeDecoders, BinaryHatchAndInterpolationCountsAreBoundedByTheData) {
  // 32-bit integers are needed to encode a count of 0x7FFFFFFF. The hatch row then has 8 bytes
  // left for its lists, and the interpolation row would need 2147483647 + 1 colours, which does
  // not fit a signed 32-bit count.
  const ReaderState wide{.integerPrecision = 3};
  RunBinary({
      {"hatch style with two lines", kIso,
       Elements({El(kCgmHatchStyleDef, Cat({I16(1), I16(2), I16(0), I16(0), I16(10), I16(10), I16(5), I16(2),
                                            I16(3), I16(4), I16(1), I16(2)}))}),
       0, {"HatchStyleDef 1 2 0 0 10 10 abs:5 2 [3 4] [1 2]"}},
      {"hatch style without lines", ReaderState{.interiorStyleMode = 1},
       Elements({El(kCgmHatchStyleDef, Cat({I16(1), I16(1), Fixed16(0), Fixed16(0), Fixed16(1), Fixed16(0.5),
                                            Fixed16(0.25), I16(-3)}))}),
       0, {"HatchStyleDef 1 1 r0 r0 r1 r0.5 scaled:r0.25 -3 [] []"}},
      {"a hatch count beyond the data fails without sizing anything by it", wide,
       Elements({El(kCgmHatchStyleDef, Cat({I16(1), I16(1), I16(0), I16(0), I16(1), I16(1), I16(1), I32(0x7FFFFFFF),
                                            I32(1), I32(2)}))}),
       -9, {}},
      {"interpolated interior, parallel", kIso,
       Elements({El(kCgmInterpInt, Cat({I16(1), I16(1), I16(2), I16(2), Fixed16(0.25), Fixed16(0.75), I8(1), I8(2),
                                        I8(3)}))}),
       0, {"InterpInt style 1 [abs:1 abs:2] 2 [r0.25 r0.75] [#1 #2 #3]"}},
      {"interpolated interior, triangular", kDirect,
       Elements({El(kCgmInterpInt, Cat({I16(3), I16(1), I16(2), I16(3), I16(4), I16(0), I8(1), I8(2), I8(3), I8(4),
                                        I8(5), I8(6), I8(7), I8(8), I8(9)}))}),
       0, {"InterpInt style 3 [abs:1 abs:2 abs:3 abs:4] 0 [] [rgb(1,2,3) rgb(4,5,6) rgb(7,8,9)]"}},
      {"the largest stage count does not overflow its colour count", wide,
       Elements({El(kCgmInterpInt, Cat({I16(1), I16(1), I16(2), I32(0x7FFFFFFF), Fixed16(0.5)}))}), -9, {}},
  });
}

// A local precision of 0 falls back to the colour index precision, or to the colour precision
// under direct colour. Any other value is passed on unchanged, and the size is what the element
// held: 9x9 cells of 24 bits would take 243 bytes, yet the record says 2.
TEST(AttributeDecoders, BinaryPatternTable) {
  std::vector<uint8_t> big(70000);
  // The cast wraps at 256, so the bytes run 0 to 255 again and again and a shifted join between
  // partitions would show at the start of the data.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  // Four 16-bit parameters precede the cells, so the first partition is 8 + 32696 = 32704 bytes.
  // The second then holds 32304 and the third 5000, which makes 70000 cell bytes in all.
  std::vector<uint8_t> first(big.begin(), big.begin() + 32704 - 8);
  std::vector<uint8_t> second(big.begin() + 32704 - 8, big.begin() + 65000);
  std::vector<uint8_t> third(big.begin() + 65000, big.end());
  // "scratch" or "own" in a record tells where the callback found the cells. The 70000 bytes of
  // the last row do not fit the scratch buffer, so they must have been moved to a separate block
  // and joined there from three partitions.
  RunBinary({
      {"default precision is the colour index precision", kIso,
       Elements({El(kCgmPatTable, Cat({I16(1), I16(2), I16(2), I16(0), {1, 2, 3, 4}}))}), 0,
       {"PatTable mode 0 index 1 2x2 bits 8 kind 1 size 4 scratch 01020304"}},
      {"default precision under direct colour is the colour precision", ReaderState{.colourMode = 1,
                                                                                     .colourPrecision = 3},
       Elements({El(kCgmPatTable, Cat({I16(1), I16(1), I16(1), I16(0), {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}}))}), 0,
       {"PatTable mode 1 index 1 1x1 bits 32 kind 3 size 12 scratch 000000010000000200000003"}},
      {"a given precision is handed on as read, the data size as found", kIso,
       Elements({El(kCgmPatTable, Cat({I16(2), I16(9), I16(9), I16(24), {1, 2}}))}), 0,
       {"PatTable mode 0 index 2 9x9 bits 24 kind 3 size 2 scratch 0102"}},
      {"cells beyond the scratch buffer lie in a block of their own", kIso,
       Elements({PartitionedElement(5, 32, {Cat({I16(1), I16(100), I16(700), I16(8), first}), second, third})}), 0,
       {"PatTable mode 0 index 1 100x700 bits 8 kind 1 size 70000 own "
        "000102030405060708090a0b0c0d0e0f1011121314151617..."}},
  });
}

// Result 3 ends the read with -8, and 1 and 2 end it with -7. The other values tried, 7 and -1,
// count as "go on", so a callback cannot stop the reader with an arbitrary non-zero result.
TEST(AttributeDecoders, CallbackResults) {
  // The second element is there to show whether reading went on: after a stop its record must be
  // missing.
  const auto input = Elements({El(kCgmTextColr, I8(1)), El(kCgmLineColr, I8(2))});
  struct Case {
    int32_t result;
    int status;
    std::vector<std::string> records;
  };
  for (const Case& c : std::vector<Case>{{3, -8, {"TextColr #1"}},
                                         {1, -7, {"TextColr #1"}},
                                         {2, -7, {"TextColr #1"}},
                                         {7, 0, {"TextColr #1", "LineColr #2"}},
                                         {-1, 0, {"TextColr #1", "LineColr #2"}}}) {
    SCOPED_TRACE(c.result);
    // The mapping from result to status has to be the same for both encodings.
    for (bool binary : {true, false}) {
      ReadOutcome out = binary ? ReadElements(input, true, kIso, {{kCgmTextColr, c.result}})
                               : ReadText("TextColr 1; LineColr 2;", kIso, {{kCgmTextColr, c.result}});
      EXPECT_EQ(out.status, c.status);
      EXPECT_EQ(out.records, c.records);
    }
  }
}

// Keywords turn into the numbers the binary form uses, such as hatch to 3 and ctr to 2. An unknown
// keyword gives -13, while a missing or surplus parameter is a syntax error, -6. "Clip on 1;"
// leaves no record, so the end of the element is checked before the callback runs; in binary,
// surplus bytes after a colour are passed over instead.
TEST(AttributeDecoders, TextEnumerations) {
  RunText({
      {"keyword in lower case", kIso, "Clip on;", 0, {"Clip 1"}},
      {"underscores and dollars are dropped", kIso, "CLIP O_N$;", 0, {"Clip 1"}},
      {"a further parameter is a syntax error", kIso, "Clip on 1;", -6, {}},
      {"a keyword not in the list", kIso, "Clip maybe;", -13, {}},
      {"no blank after the name", kIso, "Clip;", -6, {}},
      {"interior style", kIso, "IntStyle hatch; IntStyle interp;", 0, {"IntStyle 3", "IntStyle 6"}},
      {"text precision and path", kIso, "TextPrec stroke; TextPath down;", 0, {"TextPrec 2", "TextPath 3"}},
      {"comments around the keyword", kIso, "EdgeVis %c% off %d% ;", 0, {"EdgeVis 0"}},
      {"text alignment", kIso, "TextAlign ctr, base, 0.0, 0.5;", 0, {"TextAlign 2 4 r0 r0.5"}},
      {"text alignment, bad vertical keyword", kIso, "TextAlign ctr top2 0.0 0.5;", -13, {}},
      {"symbol size", kIso, "SymbolSize both 10 20;", 0, {"SymbolSize 2 10 20"}},
      {"transparent cell colour", kIso, "TranspCellColr on 3;", 0, {"TranspCellColr 1 #3"}},
  });
}

// Parentheses and commas around points are optional, so "(0,0) (100,200)" and "1 2, 3 4" both give
// two points. In a based integer the sign stands before the base: 16#FF is 255 and -2#11 is -3. A
// missing parameter is -6 here, where the binary decoder reports -9.
TEST(AttributeDecoders, TextValues) {
  RunText({
      {"one real", kIso, "CharExpan 1.5;", 0, {"CharExpan r1.5"}},
      {"a real that does not parse", kIso, "CharExpan x;", -6, {}},
      {"VDC", kIso, "CharHeight 12;", 0, {"CharHeight 12"}},
      {"real VDC", kRealVdc, "CharHeight 1.5E1;", 0, {"CharHeight r15"}},
      {"two points in any spelling", kIso, "VdcExt (0,0) (100,200); ClipRect 1 2, 3 4;", 0,
       {"VdcExt (0,0) (100,200)", "ClipRect (1,2) (3,4)"}},
      {"scaled line width", kIso, "LineWidth 2.5;", 0, {"LineWidth scaled:r2.5"}},
      {"absolute line width", kAbsoluteLines, "LineWidth 10;", 0, {"LineWidth abs:10"}},
      {"colours", kIso, "LineColr 5; BackColr 1 2 3;", 0, {"LineColr #5", "BackColr rgb(1,2,3)"}},
      {"direct colour", kDirect, "FillColr 1,2,3;", 0, {"FillColr rgb(1,2,3)"}},
      {"based integers", kIso, "SegPriExt 16#FF -2#11;", 0, {"SegPriExt 255 -3"}},
      {"missing second integer", kIso, "ProtRegion 1;", -6, {}},
  });
}

// Clear text is stricter than binary about empty lists: a font list, a colour table and a line and
// edge type each need at least one entry, or the result is -6. A doubled quote stands for one
// quote inside a string, so 'a''b' is a single string and the x after it is what fails.
TEST(AttributeDecoders, TextLists) {
  RunText({
      {"strings in both quotes", kIso, "FontList 'Times', \"Arial\" 'it''s';", 0,
       {"FontList ['Times' 'Arial' 'it's']"}},
      {"a list needs one entry", kIso, "FontList ;", -6, {}},
      {"strings need separators", kIso, "FontList 'a''b' x;", -6, {}},
      {"score types", kIso, "TextScoreType 1 on, 2 off;", 0, {"TextScoreType [1:1 2:0]"}},
      {"a bad score keyword anywhere", kIso, "TextScoreType 1 on 2 maybe;", -13, {}},
      {"colour table", kIso, "ColrTable 0 1 2 3, 4 5 6;", 0, {"ColrTable 0 [1,2,3 4,5,6]"}},
      {"colour table without triples", kIso, "ColrTable 0;", -6, {}},
      // The complete triples go to the callback; the input stays at the cut
      // triple, which the next element name then fails on.
      {"colour table cut short", kIso, "ColrTable 0 1 2 3 4 5;", -5, {"ColrTable 0 [1,2,3]"}},
      {"line and edge type", kIso, "LineEdgeTypeDef 1 2.0 3 4;", 0, {"LineEdgeTypeDef 1 scaled:r2 [3 4]"}},
      {"line and edge type needs a dash", kIso, "LineEdgeTypeDef 1 2.0;", -6, {}},
  });
}

// Counts are checked against the text in the same way as in binary: 2000000000 hatch lines with
// two numbers left is -6. In the last row style 2 takes four sizes, then 1 stage with its real,
// then 1 + 1 = 2 colours. Interior style mode 1 makes the sizes scaled reals.
TEST(AttributeDecoders, TextHatchAndInterpolation) {
  RunText({
      {"crosshatch is 2 as in binary", kIso, "HatchStyleDef 1 crosshatch 0 0 10 10 5 2 3 4 1 2;", 0,
       {"HatchStyleDef 1 2 0 0 10 10 abs:5 2 [3 4] [1 2]"}},
      {"parallel is 1", kIso, "HatchStyleDef 1 parallel 0 0 10 10 5 0;", 0,
       {"HatchStyleDef 1 1 0 0 10 10 abs:5 0 [] []"}},
      {"a bad hatch keyword", kIso, "HatchStyleDef 1 dotted 0 0 10 10 5 0;", -13, {}},
      {"a hatch count beyond the data", kIso, "HatchStyleDef 1 parallel 0 0 1 1 1 2000000000 1 2;", -6, {}},
      {"interpolated interior", ReaderState{.interiorStyleMode = 1}, "InterpInt 2 1 2 3 4 1 0.5 7 8;", 0,
       {"InterpInt style 2 [scaled:r1 scaled:r2 scaled:r3 scaled:r4] 1 [r0.5] [#7 #8]"}},
  });
}

// Clear text gives the largest cell value in place of a bit count, and the decoder packs the cells
// as binary data would hold them. The width is the smallest of 1, 2, 4, 8, 16 or 32 bits that
// holds that value, and each row is padded to an even number of bytes. Three 8-bit cells take 3 +
// 1 = 4 bytes, so two rows take 8.
TEST(AttributeDecoders, TextPatternTablePrecisions) {
  // Index precision 2 is 24 bits, a width the packing does not use, so the default is raised to
  // 32.
  const ReaderState wideIndex{.colourIndexPrecision = 2};
  // Cells are packed from the high bits down: 1 0 1 at one bit is 10100000, a0, and 3 2 1 0 at two
  // bits is 11100100, e4; a zero byte then pads the row. In the last row a single row of
  // 2000000000 cells at 32 bits is already 8000000000 bytes, which no 32-bit size can hold, so the
  // status is -1 and not the -6 of missing cells.
  RunText({
      {"largest value 255: 8 bits, rows of 3 bytes and a pad", kIso, "PatTable 1 3 2 255 1 2 3 4 5 6;", 0,
       {"PatTable mode 0 index 1 3x2 bits 8 kind 1 size 8 scratch 0102030004050600"}},
      {"largest value 1: 1 bit", kIso, "PatTable 1 3 1 1 1 0 1;", 0,
       {"PatTable mode 0 index 1 3x1 bits 1 kind 1 size 2 scratch a000"}},
      {"largest value 3: 2 bits", kIso, "PatTable 1 4 1 3 3 2 1 0;", 0,
       {"PatTable mode 0 index 1 4x1 bits 2 kind 1 size 2 scratch e400"}},
      {"largest value 15: 4 bits", kIso, "PatTable 1 2 1 15 10 11;", 0,
       {"PatTable mode 0 index 1 2x1 bits 4 kind 1 size 2 scratch ab00"}},
      {"largest value 65535: 16 bits", kIso, "PatTable 1 1 1 65535 258;", 0,
       {"PatTable mode 0 index 1 1x1 bits 16 kind 1 size 2 scratch 0102"}},
      {"largest value 65536: 32 bits", kIso, "PatTable 1 1 1 65536 258;", 0,
       {"PatTable mode 0 index 1 1x1 bits 32 kind 3 size 4 scratch 00000102"}},
      // The largest 32-bit value reads as -1 through a signed integer.
      {"largest value -1 is the largest 32-bit value", kIso, "PatTable 1 2 1 -1 1 2;", 0,
       {"PatTable mode 0 index 1 2x1 bits 32 kind 3 size 8 scratch 0000000100000002"}},
      {"0 is the default colour index precision", kIso, "PatTable 1 2 1 0 1 2;", 0,
       {"PatTable mode 0 index 1 2x1 bits 8 kind 1 size 2 scratch 0102"}},
      {"a default of 24 bits becomes 32", wideIndex, "PatTable 1 1 1 0 5;", 0,
       {"PatTable mode 0 index 1 1x1 bits 32 kind 3 size 4 scratch 00000005"}},
      {"direct rows hold three values per cell", kDirect, "PatTable 1 1 1 255 1 2 3;", 0,
       {"PatTable mode 1 index 1 1x1 bits 8 kind 1 size 4 scratch 01020300"}},
      {"no cells", kIso, "PatTable 1 0 5 255;", 0, {"PatTable mode 0 index 1 0x5 bits 8 kind 1 size 0 scratch "}},
      {"a cell missing", kIso, "PatTable 1 2 2 255 1 2 3;", -6, {}},
      {"huge dimensions with few cells fail without sizing anything by them", kIso,
       "PatTable 1 100000000 1 255 1 2;", -6, {}},
      {"dimensions beyond 32-bit data sizes", kIso, "PatTable 1 2000000000 2000000000 -1 1;", -1, {}},
  });
}

TEST(AttributeDecoders, TextPatternTableBeyondTheScratchBuffer) {
  // 300 x 300 cells of 8 bits: 90000 bytes, more than the scratch buffer.
  std::string text = "PatTable 4 300 300 255";
  // The remainder stays below the declared largest value of 255. As 300 is no multiple of 251,
  // neighbouring rows differ: the second starts at 300 - 251 = 49.
  for (int i = 0; i < 90000; ++i) text += " " + std::to_string(i % 251);
  text += ";";
  ReadOutcome out = ReadText(text);
  ASSERT_EQ(out.status, 0);
  // Rows of 300 bytes are even and need no pad, hence exactly 90000. The record prints the first
  // 24 bytes, 00 to 17 in hexadecimal.
  EXPECT_EQ(out.records, std::vector<std::string>{"PatTable mode 0 index 4 300x300 bits 8 kind 1 size 90000 own "
                                                  "000102030405060708090a0b0c0d0e0f1011121314151617..."});
}

// A property is two integers and a record, and the record is a type, a count and its values. The
// state says whether the record lies inside a string or directly among the parameters.
// "1/2/6x1:42" therefore reads as integers 1 and 2, type 6, one value, 42.
TEST(AttributeDecoders, FontProperties) {
  const ReaderState wrapped{.sdrForm = kSdrFormWrapped};
  const ReaderState inlined{.sdrForm = kSdrFormInline};
  // This form looks at the first byte: an inline record of type 6 begins with the high byte of a
  // 16-bit 6, which is 0, while the same record wrapped would begin with its length, 6.
  const ReaderState decide{.sdrForm = kSdrFormDecide};
  // The bytes are 00 06 00 01 00 2A.
  const auto integerRecord = Cat({I16(6), I16(1), I16(42)});
  const auto stringRecord = Cat({I16(13), I16(1), ShortString("Arial")});
  // An element without data still calls the callback, with an empty list, and an empty wrapped
  // string gives a record of type 0 with count 0.
  RunBinary({
      {"wrapped records", wrapped,
       Elements({El(kCgmFontProp, Cat({I16(1), I16(2), ShortString(std::string(integerRecord.begin(), integerRecord.end())),
                                       I16(4), I16(1),
                                       ShortString(std::string(stringRecord.begin(), stringRecord.end()))}))}),
       0, {"FontProp [1/2/6x1:42 4/1/13x1:'Arial']"}},
      {"inline records", inlined, Elements({El(kCgmFontProp, Cat({I16(1), I16(2), integerRecord, I16(4), I16(1), stringRecord}))}),
       0, {"FontProp [1/2/6x1:42 4/1/13x1:'Arial']"}},
      {"a record whose first byte is 0 is inline", decide,
       Elements({El(kCgmFontProp, Cat({I16(1), I16(2), integerRecord}))}), 0, {"FontProp [1/2/6x1:42]"}},
      {"no properties", wrapped, Elements({El(kCgmFontProp, {})}), 0, {"FontProp []"}},
      {"an empty record", wrapped, Elements({El(kCgmFontProp, Cat({I16(1), I16(2), ShortString("")}))}), 0,
       {"FontProp [1/2/0x0]"}},
  });
  // In the wrapped clear-text form the record is itself text inside a string, so its own string
  // uses the other kind of quote to avoid ending the outer one.
  RunText({
      {"wrapped records", wrapped, "FontProp 1 2 '6 1 42', 4 1 '13 1 \"Arial\"';", 0,
       {"FontProp [1/2/6x1:42 4/1/13x1:'Arial']"}},
      {"inline records", inlined, "FontProp 1 2 6 1 42, 4 1 13 1 'Arial';", 0,
       {"FontProp [1/2/6x1:42 4/1/13x1:'Arial']"}},
      {"a property without its record", wrapped, "FontProp 1 2;", -6, {}},
  });
}

TEST(AttributeDecoders, FontPropertiesShareOneArena) {
  // 300 properties of 250-byte strings need more than the 64 KiB arena.
  std::string name(240, 'n');
  // The record is 2 + 2 + 1 + 240 = 245 bytes, short enough for a one-byte length when it is
  // wrapped.
  auto record = Cat({I16(13), I16(1), ShortString(name)});
  std::vector<uint8_t> params;
  for (int i = 0; i < 300; ++i) {
    // Each entry adds 2 + 2 + 1 + 245 = 250 bytes. The names by themselves come to 300 * 240 =
    // 72000 bytes, above 65536.
    auto entry = Cat({I16(i), I16(1), ShortString(std::string(record.begin(), record.end()))});
    params.insert(params.end(), entry.begin(), entry.end());
  }
  // Running out of room fails the whole element with -12; the properties decoded up to then are
  // not handed to the callback.
  ReadOutcome out = ReadElements(Elements({El(kCgmFontProp, params)}), true, ReaderState{.sdrForm = kSdrFormWrapped});
  EXPECT_EQ(out.status, -12);
  EXPECT_TRUE(out.records.empty());
}

}  // namespace
