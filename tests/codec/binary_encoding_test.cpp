/*
 * Checks the binary encoding from both ends: values are written through a CgmWriter and compared
 * with hand-made bytes, then read back through a CgmReader and compared with the source. Writing
 * goes through begin, values and end on one CgmElementWriteState, whose declared length must match
 * what is written. For reading, ReadWith runs a lambda as the decoder of one element code, and a
 * successful lambda finishes with CgmDecoderEnd so that the input stands at the next element.
 * Precisions are state of the writer and the reader, so a test has to set the same ones on both
 * sides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codec_test_util.h"

using namespace cgmtest;

namespace {

// Parameter bytes of one element written by fn (short form expected).
std::vector<uint8_t> WrittenParams(const std::function<int(CgmWriter*, CgmElementWriteState*)>& fn, uint64_t declared,
                                   const std::function<void(CgmWriter*)>& setup = nullptr) {
  WriterOver wo(true);
  // Precisions must be in place before values are written, since they set each value's size.
  if (setup) setup(wo.writer);
  CgmElementWriteState s;
  // The declared length has to equal what fn writes, or ending the element fails.
  CgmInitWriteState(&s, kCgmEscape, declared);
  EXPECT_EQ(CgmWriteBeginElement(wo.writer, &s), 0);
  EXPECT_EQ(fn(wo.writer, &s), 0);
  EXPECT_EQ(CgmWriteEndElement(wo.writer, &s), 0);
  auto bytes = wo.Finish();
  // Drops the two header bytes. From 31 bytes on a partition word would follow them and stay in
  // the result. The pad byte of an odd length stays as well, so callers have to expect it.
  return std::vector<uint8_t>(bytes.begin() + 2, bytes.end());
}

struct PartitionLayout {
  uint64_t declared;
  uint64_t headerBytes;
  // Data lengths in order, without pad bytes.
  std::vector<uint64_t> partitions;
};

// Splits a binary element back into its partition lengths, checking pads.
PartitionLayout Layout(const std::vector<uint8_t>& b) {
  PartitionLayout out{0, 0, {}};
  uint32_t w = (b[0] << 8) | b[1];
  // The low five bits hold the length. 31 is no length but the mark of the long form, so the short
  // form ends at 30.
  if ((w & 31) < 31) {
    out.headerBytes = 2;
    out.partitions.push_back(w & 31);
    return out;
  }
  out.headerBytes = 4;
  size_t pos = 2;
  bool more = true;
  while (more) {
    uint32_t p = (b[pos] << 8) | b[pos + 1];
    // The top bit of a partition word says that another partition follows; the other 15 bits are
    // the length.
    more = (p & 0x8000) != 0;
    uint64_t n = p & 0x7FFF;
    out.partitions.push_back(n);
    // Steps over the word, the data and the pad: for n = 3 that is 2 + 3 + 1 = 6.
    pos += 2 + n + (n & 1);
  }
  // Holds when b contains exactly one element and its last pad byte is present.
  EXPECT_EQ(pos, b.size());
  return out;
}

// Tries both sides of each limit: 30 is the last short form, 31 the first long one, and 32767 the
// most a single partition can state. One byte more is split into 32704 + 64, with a second
// partition word, so the total is 2 + 2 + 32704 + 2 + 64.
TEST(BinaryHeader, PartitionsAtTheEdgeLengths) {
  struct Case {
    uint64_t length;
    std::vector<uint64_t> partitions;
    uint64_t total;
  } cases[] = {
      {0, {0}, 2},
      {30, {30}, 32},
      {31, {31}, 2 + 2 + 31 + 1},
      {32767, {32767}, 2 + 2 + 32767 + 1},
      {32768, {32704, 64}, 2 + 2 + 32704 + 2 + 64},
      {65536, {32704, 32704, 128}, 2 + 2 + 32704 + 2 + 32704 + 2 + 128},
  };
  for (const Case& c : cases) {
    WriterOver wo(true);
    std::vector<uint8_t> data(c.length);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    CgmElementWriteState s;
    CgmInitWriteState(&s, kCgmCellArray, c.length);
    ASSERT_EQ(CgmWriteBeginElement(wo.writer, &s), 0);
    ASSERT_EQ(CgmWriteCellData(wo.writer, &s, data.data(), data.size()), 0);
    ASSERT_EQ(CgmWriteEndElement(wo.writer, &s), 0);
    auto bytes = wo.Finish();
    ASSERT_EQ(bytes.size(), c.total) << c.length;
    // Class 4 in the top four bits and id 9 in the next seven give 0x4120 before the length, so
    // the first byte is 0x41.
    EXPECT_EQ(bytes[0], 0x41) << "class 4 id 9";
    EXPECT_EQ(Layout(bytes).partitions, c.partitions) << c.length;

    // The reader gets every byte back.
    std::vector<uint8_t> got;
    int st = ReadWith(BinaryMetafile({bytes}), kCgmCellArray, [&](CgmReader* r, CgmElementHeader* h) {
      // The pointer starts at the scratch buffer, and the call may replace it with a block when
      // the data is longer than the given capacity.
      uint8_t* buf = r->scratch;
      uint64_t len = 0;
      int s2 = CgmBinReadRemaining(r, h, kCgmScratchSize, &buf, &len);
      if (s2 < 0) return s2;
      // The copy has to be taken before the block is released.
      got.assign(buf, buf + len);
      // Passing the scratch buffer as well lets the call tell a separate block from the reader's
      // own storage.
      CgmReaderReleaseBlock(r, buf, r->scratch);
      return CgmDecoderEnd(r, h, 0);
    });
    EXPECT_EQ(st, 0);
    EXPECT_EQ(got, data) << c.length;
  }
}

// Fixed kinds ignore the precision, and so does the enumeration, which stays at 16 bits under
// precision 3. The other kinds follow their own field, where 0 to 3 mean 8 to 32 bits. Writing
// keeps the low bytes, so signedness shows on reading: FF FF FE is -2 as a signed 24-bit value and
// 16777214 as an unsigned one. An unsigned 32-bit value comes back in an int32_t, so FFFFFFFF
// reads as -1.
TEST(BinaryIntegers, KindsAndPrecisionsBothWays) {
  struct Case {
    uint32_t kind;
    uint32_t precision;  // applied to every precision field
    int32_t value;
    std::vector<uint8_t> bytes;
    int32_t readBack;
  } cases[] = {
      {kCgmIntS24, 1, -2, {0xFF, 0xFF, 0xFE}, -2},
      {kCgmIntU24, 1, -2, {0xFF, 0xFF, 0xFE}, 16777214},
      {kCgmIntS8, 1, -1, {0xFF}, -1},
      {kCgmIntU8, 1, 255, {0xFF}, 255},
      {kCgmIntS16, 1, -32768, {0x80, 0x00}, -32768},
      {kCgmIntU16, 1, 65535, {0xFF, 0xFF}, 65535},
      {kCgmIntS32, 1, INT32_MIN, {0x80, 0, 0, 0}, INT32_MIN},
      {kCgmIntU32, 1, -1, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {kCgmIntEnum, 3, -1, {0xFF, 0xFF}, -1},
      {kCgmIntInteger, 2, -8388608, {0x80, 0, 0}, -8388608},
      {kCgmIntInteger, 2, 8388607, {0x7F, 0xFF, 0xFF}, 8388607},
      {kCgmIntInteger, 0, -128, {0x80}, -128},
      {kCgmIntColourComponent, 3, -1, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {kCgmIntColourComponent, 2, 0xFFFFFE, {0xFF, 0xFF, 0xFE}, 0xFFFFFE},
      {kCgmIntColourIndex, 0, 200, {200}, 200},
      {kCgmIntIndex, 1, -3, {0xFF, 0xFD}, -3},
      {kCgmIntVdcInteger, 2, -5, {0xFF, 0xFF, 0xFB}, -5},
      {kCgmIntName, 0, -128, {0x80}, -128},
  };
  for (const Case& c : cases) {
    // Writer and reader are different types, so the fields are passed as pointers and one lambda
    // sets both.
    auto setPrecisions = [&](uint32_t* fields[6]) {
      for (int i = 0; i < 6; ++i) *fields[i] = c.precision;
    };
    auto params = WrittenParams([&](CgmWriter* w, CgmElementWriteState* s) { return CgmWriteInteger(w, s, c.kind, c.value); },
                                c.bytes.size(), [&](CgmWriter* w) {
                                  uint32_t* f[6] = {&w->colourPrecision, &w->colourIndexPrecision, &w->indexPrecision,
                                                    &w->integerPrecision, &w->vdcIntegerPrecision, &w->namePrecision};
                                  setPrecisions(f);
                                });
    std::vector<uint8_t> expected = c.bytes;
    // The declared length leaves out the pad, but the output has it: FF FF FE is followed by 00.
    if (expected.size() & 1) expected.push_back(0);
    EXPECT_EQ(params, expected) << "kind " << c.kind << " value " << c.value;

    int32_t got = 0;
    int st = ReadWith(BinaryMetafile({BinaryElement(6, 1, c.bytes)}), kCgmEscape, [&](CgmReader* r, CgmElementHeader* h) {
      uint32_t* f[6] = {&r->colourPrecision, &r->colourIndexPrecision, &r->indexPrecision,
                        &r->integerPrecision, &r->vdcIntegerPrecision, &r->namePrecision};
      setPrecisions(f);
      int s2 = CgmBinReadInt(r, h, c.kind, &got);
      // A failed read returns its own status; finishing the element is left to the successful
      // path.
      return s2 < 0 ? s2 : CgmDecoderEnd(r, h, 0);
    });
    EXPECT_EQ(st, 0);
    EXPECT_EQ(got, c.readBack) << "kind " << c.kind;
  }
}

// Kind 15 and precision 4 lie outside the tables. The writer also keeps the failure in its status,
// which the last writer check looks at.
TEST(BinaryIntegers, BadKindOrPrecisionFails) {
  WriterOver wo(true);
  EXPECT_EQ(CgmIntegerKindSize(wo.writer, 15), kCgmWriteBadIntPrecision);
  wo.writer->integerPrecision = 4;
  EXPECT_EQ(CgmIntegerKindSize(wo.writer, kCgmIntInteger), kCgmWriteBadIntPrecision);
  EXPECT_EQ(wo.writer->status, kCgmWriteBadIntPrecision);
  int st = ReadWith(BinaryMetafile({BinaryElement(6, 1, {1, 2})}), kCgmEscape, [](CgmReader* r, CgmElementHeader* h) {
    r->integerPrecision = 7;
    int32_t v;
    return CgmBinReadInt(r, h, kCgmIntInteger, &v);
  });
  EXPECT_EQ(st, kCgmReadBadIntPrecision);
}

// Fixed point stores the whole part rounded down and a fraction that is never negative: -1.25 is
// -2 + 0.75, so FFFE is followed by 0.75 * 65536 = 49152, C000. In the 32-bit form 100000.5 is
// 000186A0 and 80000000.
TEST(BinaryReals, FourPrecisionsBothWays) {
  struct Case {
    uint32_t precision;
    double value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {kCgmRealFixed16, -1.25, {0xFF, 0xFE, 0xC0, 0x00}},
      {kCgmRealFixed16, 1.5, {0x00, 0x01, 0x80, 0x00}},
      {kCgmRealFixed16, 32767.75, {0x7F, 0xFF, 0xC0, 0x00}},
      {kCgmRealFixed32, -1.25, {0xFF, 0xFF, 0xFF, 0xFE, 0xC0, 0, 0, 0}},
      {kCgmRealFixed32, 100000.5, {0x00, 0x01, 0x86, 0xA0, 0x80, 0, 0, 0}},
      {kCgmRealFloat32, 1.5, {0x3F, 0xC0, 0x00, 0x00}},
      {kCgmRealFloat32, -0.125, {0xBE, 0x00, 0x00, 0x00}},
      {kCgmRealFloat64, 1.5, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
      {kCgmRealFloat64, -2.0, {0xC0, 0x00, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Reals and VDC reals have separate precision fields, so the same bytes are tried through
    // both.
    for (uint32_t kind : {kCgmRealReal, kCgmRealVdc}) {
      auto params = WrittenParams([&](CgmWriter* w, CgmElementWriteState* s) { return CgmWriteReal(w, s, kind, c.value); },
                                  c.bytes.size(), [&](CgmWriter* w) { w->realPrecision = w->vdcRealPrecision = c.precision; });
      EXPECT_EQ(params, c.bytes) << c.precision << " " << c.value;
      double got = 0;
      int st = ReadWith(BinaryMetafile({BinaryElement(6, 1, c.bytes)}), kCgmEscape, [&](CgmReader* r, CgmElementHeader* h) {
        r->realPrecision = r->vdcRealPrecision = c.precision;
        int s2 = CgmBinReadReal(r, h, kind, &got);
        return s2 < 0 ? s2 : CgmDecoderEnd(r, h, 0);
      });
      EXPECT_EQ(st, 0);
      // Exact comparison is right here, because each value is a sum of powers of two that its
      // format holds in full.
      EXPECT_EQ(got, c.value);
    }
  }
}

TEST(BinaryReals, BadPrecisionAndUnrepresentableValues) {
  WriterOver wo(true);
  EXPECT_EQ(CgmRealKindSize(wo.writer, 6), kCgmWriteBadRealPrecision);
  CgmElementWriteState s;
  CgmInitWriteState(&s, kCgmEscape, 4);
  ASSERT_EQ(CgmWriteBeginElement(wo.writer, &s), 0);
  EXPECT_EQ(CgmWriteBinaryReal(wo.writer, &s, 7, 1.0), kCgmWriteBadRealPrecision);
  // The whole part is a signed 16-bit number, so it ends at 32767.
  EXPECT_EQ(CgmWriteBinaryReal(wo.writer, &s, kCgmRealReal, 40000.0), kCgmWriteOutOfRange);  // beyond 16+16
  EXPECT_EQ(CgmWriteBinaryReal(wo.writer, &s, kCgmRealReal, std::nan("")), kCgmWriteOutOfRange);
  int st = ReadWith(BinaryMetafile({BinaryElement(6, 1, {1, 2, 3, 4})}), kCgmEscape, [](CgmReader* r, CgmElementHeader* h) {
    r->realPrecision = 4;
    double d;
    return CgmBinReadReal(r, h, kCgmRealReal, &d);
  });
  EXPECT_EQ(st, kCgmReadBadRealPrecision);
}

// Up to 254 bytes the length is one byte. From 255 on, the byte 255 is followed by segments, each
// with a 16-bit word whose top bit means "another segment follows". 32768 bytes therefore begin
// with 255 and 0x8000 + 32767 = FFFF.
TEST(BinaryStrings, LengthFormsAndContinuation) {
  struct Case {
    size_t length;
    std::vector<uint8_t> prefix;
  } cases[] = {
      {0, {0}},
      {254, {254}},
      {255, {255, 0x00, 0xFF}},
      {32767, {255, 0x7F, 0xFF}},
      {32768, {255, 0xFF, 0xFF}},  // continued: 32767 bytes, then one more segment
      {40000, {255, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    std::string text(c.length, 'a');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    // The division rounds up to the number of segments, two bytes each: 255 gives 1 + 255 + 2 =
    // 258, and 32768 gives 1 + 32768 + 4 = 32773.
    EXPECT_EQ(CgmStringBinarySize(c.length), c.length < 255 ? 1 + c.length : 1 + c.length + 2 * ((c.length + 32766) / 32767));
    WriterOver wo(true);
    ASSERT_EQ(WriteStringElement(wo.writer, kCgmMessage, text), 0) << c.length;
    auto bytes = wo.Finish();
    ASSERT_EQ(wo.finishStatus, 0);
    // The prefix follows the header (and the first partition word in the long form).
    size_t at = CgmStringBinarySize(c.length) < 31 ? 2 : 4;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + c.prefix.size()), c.prefix) << c.length;
    std::string got;
    int st = ReadWith(BinaryMetafile({bytes}), kCgmMessage, [&](CgmReader* r, CgmElementHeader* h) {
      CgmString s{0, r->scratch};
      int s2 = CgmBinReadString(r, h, &s, 100);  // a small buffer: long strings move to a block
      if (s2 < 0) return s2;
      got.assign(reinterpret_cast<const char*>(s.bytes), s.length);
      CgmReaderReleaseBlock(r, s.bytes, r->scratch);
      return CgmDecoderEnd(r, h, 0);
    });
    EXPECT_EQ(st, 0);
    EXPECT_EQ(got, text) << c.length;
  }
}

// A stated length of 20 with 7 bytes left yields those 7 and no error, and an element without data
// yields an empty string. Segments are joined without their length words.
TEST(BinaryStrings, ReadingEdgeCases) {
  struct Case {
    const char* name;
    std::vector<uint8_t> params;
    std::string expected;
  } cases[] = {
      {"cut to the bytes left", {20, 'a', 'b', 'c', 'd', 'e', 'f', 'g'}, "abcdefg"},
      {"empty by length byte", {0}, ""},
      {"no parameters", {}, ""},
      {"continued segments", {255, 0x80, 0x02, 'a', 'b', 0x00, 0x03, 'c', 'd', 'e'}, "abcde"},
  };
  for (const Case& c : cases) {
    // A start value that no case expects, so an empty result shows the lambda really ran.
    std::string got = "unset";
    int st = ReadWith(BinaryMetafile({BinaryElement(7, 1, c.params)}), kCgmMessage, [&](CgmReader* r, CgmElementHeader* h) {
      CgmString s{0, r->scratch};
      int s2 = CgmBinReadString(r, h, &s, kCgmScratchSize);
      if (s2 < 0) return s2;
      got.assign(reinterpret_cast<const char*>(s.bytes), s.length);
      return CgmDecoderEnd(r, h, 0);
    });
    EXPECT_EQ(st, 0) << c.name;
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(BinaryReading, FinishLeavesTheInputAtTheNextHeader) {
  // Three partitions (two of them odd, with their pad bytes); the decoder reads
  // one byte of the first only.
  std::vector<uint8_t> e = {0x41, 0x3F};  // class 4 id 9 long form
  // Top bit set: three data bytes, then a pad byte, then a further partition.
  PutWord(e, 0x8000 | 3);
  e.insert(e.end(), {1, 2, 3, 0});
  PutWord(e, 0x8000 | 2);
  e.insert(e.end(), {4, 5});
  PutWord(e, 1);
  e.insert(e.end(), {6, 0});
  int calls = 0;
  // With the same element twice, the second call is reached only if finishing the first skipped
  // its unread bytes, pads and partition words correctly.
  std::vector<uint8_t> mf = BinaryMetafile({e, e});
  int st = ReadWith(mf, kCgmCellArray, [&](CgmReader* r, CgmElementHeader* h) {
    ++calls;
    uint8_t b;
    int s2 = CgmBinReadBytes(r, h, 1, 0, &b);
    if (s2 < 0) return s2;
    return CgmDecoderEnd(r, h, 0);
  });
  EXPECT_EQ(st, 0);
  EXPECT_EQ(calls, 2);
  // Reading across partitions joins the data and passes the pad bytes.
  std::vector<uint8_t> joined;
  st = ReadWith(BinaryMetafile({e}), kCgmCellArray, [&](CgmReader* r, CgmElementHeader* h) {
    uint8_t b[6];
    // The argument 1 asks for reversed order, over the whole run and not per partition, so 1 to 6
    // arrive as 6 to 1. The first read passed 0.
    int s2 = CgmBinReadBytes(r, h, 6, 1, b);
    if (s2 < 0) return s2;
    joined.assign(b, b + 6);
    return CgmDecoderEnd(r, h, 0);
  });
  EXPECT_EQ(st, 0);
  EXPECT_EQ(joined, (std::vector<uint8_t>{6, 5, 4, 3, 2, 1}));
}

// A 32-bit value needs four bytes and the element has two; the read must not go on into what
// follows.
TEST(BinaryReading, ValueBeyondTheElementIsDataExhausted) {
  int st = ReadWith(BinaryMetafile({BinaryElement(6, 1, {1, 2})}), kCgmEscape, [](CgmReader* r, CgmElementHeader* h) {
    int32_t v;
    return CgmBinReadInt(r, h, kCgmIntS32, &v);
  });
  EXPECT_EQ(st, kCgmReadDataExhausted);
}

TEST(BinaryWriting, MoreDataThanDeclaredFails) {
  WriterOver wo(true);
  CgmElementWriteState s;
  // Three bytes are declared. The first 16-bit value leaves one, so the second does not fit and is
  // refused, and ending the element then fails because one byte is still owed.
  CgmInitWriteState(&s, kCgmEscape, 3);
  ASSERT_EQ(CgmWriteBeginElement(wo.writer, &s), 0);
  ASSERT_EQ(CgmWriteInteger(wo.writer, &s, kCgmIntS16, 1), 0);
  EXPECT_EQ(CgmWriteInteger(wo.writer, &s, kCgmIntS16, 2), kCgmWriteTooMuchData);
  EXPECT_EQ(CgmWriteEndElement(wo.writer, &s), kCgmWriteTooMuchData) << "less written than declared";
  EXPECT_EQ(wo.writer->status, kCgmWriteTooMuchData);
  CgmElementWriteState t;
  // This element code cannot be written in binary. The call reports that even though the writer
  // already holds an earlier failure.
  CgmInitWriteState(&t, kCgmIncrLine, 0);
  EXPECT_EQ(CgmWriteBeginElement(wo.writer, &t), kCgmWriteNotInEncoding);
}

// Values that do not divide the partition size: every partition but the last
// stays even and ends at a value boundary, and the reader gets every value back.
TEST(BinaryWriting, LargeElementsEndPartitionsAtValueBoundaries) {
  struct Case {
    const char* name;
    uint32_t vdcPrecision;
    uint32_t indexPrecision;
    int valuesPerItem;  // a point (two VDC) and, for a polygon set, an edge flag
    bool edgeFlag;
    bool indexByte;
    int items;
  } cases[] = {
      {"24-bit point list", kCgmPrec24, kCgmPrec16, 2, false, false, 30000},
      {"24-bit polygon set", kCgmPrec24, kCgmPrec16, 2, true, false, 25000},
      {"32-bit polygon set", kCgmPrec32, kCgmPrec16, 2, true, false, 12000},
      {"24-bit points with an 8-bit index", kCgmPrec24, kCgmPrec8, 2, false, true, 20000},
  };
  for (const Case& c : cases) {
   // Elements before it move where its partitions lie in the output block.
   for (size_t prefix : {0, 45, 1000, 32700}) {
    WriterOver wo(true);
    CgmWriter* w = wo.writer;
    std::string before(prefix, 'p');
    if (prefix) {
      ASSERT_EQ(WriteStringElement(w, kCgmMessage, before), 0);
    }
    // Set after the message and before the sizes are computed, since CgmVdcValueSize depends on
    // it.
    w->vdcIntegerPrecision = c.vdcPrecision;
    w->indexPrecision = c.indexPrecision;
    // The items are 6, 8, 10 and 7 bytes, so the 24-bit point list declares 6 * 30000 = 180000
    // bytes.
    uint64_t item = 2 * uint64_t(CgmVdcValueSize(w)) + (c.edgeFlag ? 2 : 0) + (c.indexByte ? 1 : 0);
    uint64_t declared = item * c.items;
    CgmElementWriteState s;
    CgmInitWriteState(&s, kCgmPolygonSet, declared);
    ASSERT_EQ(CgmWriteBeginElement(w, &s), 0);
    for (int i = 0; i < c.items; ++i) {
      CgmPoint p{};
      // At 24 bits these reach -89997 and 149996, too large for 16 bits, so a lost or shifted byte
      // shows up.
      p.x.i = -i * 3;
      p.y.i = i * 5 + 1;
      ASSERT_EQ(CgmWritePoint(w, &s, p), 0) << c.name << " " << i;
      if (c.edgeFlag) {
        ASSERT_EQ(CgmWriteInteger(w, &s, kCgmIntEnum, i & 3), 0);
      }
      if (c.indexByte) {
        // The range -100 to 99 fits a signed byte, as the 8-bit index precision needs.
        ASSERT_EQ(CgmWriteInteger(w, &s, kCgmIntIndex, (i % 200) - 100), 0);
      }
    }
    ASSERT_EQ(CgmWriteEndElement(w, &s), 0) << c.name;
    auto all = wo.Finish();
    ASSERT_EQ(wo.finishStatus, 0);
    // Length of the message in front: header word, a partition word from 31 bytes on, and the
    // string with its prefix. For 1000 that is 2 + 2 + 1003 = 1007, and the next line adds the pad
    // to reach 1008. One partition word is enough, since 32700 gives 32703, still below 32768.
    size_t skip = prefix ? 2 + (CgmStringBinarySize(prefix) < 31 ? 0 : 2) + CgmStringBinarySize(prefix) : 0;
    skip += skip & 1;
    std::vector<uint8_t> bytes(all.begin() + skip, all.end());
    PartitionLayout layout = Layout(bytes);
    uint64_t sum = 0;
    for (size_t i = 0; i < layout.partitions.size(); ++i) {
      sum += layout.partitions[i];
      // The last partition is left out, as it may be odd and takes whatever remains.
      if (i + 1 < layout.partitions.size()) {
        EXPECT_EQ(layout.partitions[i] % 2, 0u) << c.name;
        EXPECT_LE(layout.partitions[i], 32704u) << c.name;
      }
    }
    EXPECT_EQ(sum, declared) << c.name;

    int bad = -1;
    int st = ReadWith(BinaryMetafile({bytes}), kCgmPolygonSet, [&](CgmReader* r, CgmElementHeader* h) {
      r->vdcIntegerPrecision = c.vdcPrecision;
      r->indexPrecision = c.indexPrecision;
      for (int i = 0; i < c.items; ++i) {
        CgmPoint p;
        int s2 = CgmBinReadPoint(r, h, &p);
        if (s2 < 0) return s2;
        // Both start at the expected value, so cases without a flag or an index pass the
        // comparison below.
        int32_t flag = i & 3, index = (i % 200) - 100;
        if (c.edgeFlag && CgmBinReadInt(r, h, kCgmIntEnum, &flag) < 0) return r->status;
        if (c.indexByte && CgmBinReadInt(r, h, kCgmIntIndex, &index) < 0) return r->status;
        // Keeps the first wrong item, which is the most useful one for finding a bad partition
        // join.
        if (bad < 0 && (p.x.i != -i * 3 || p.y.i != i * 5 + 1 || flag != (i & 3) || index != (i % 200) - 100)) bad = i;
      }
      // Data left after the last item is a fault too; c.items marks it, a number no item has.
      if (CgmBinHasData(r, h) != 0) bad = c.items;
      return CgmDecoderEnd(r, h, 0);
    });
    EXPECT_EQ(st, 0) << c.name << " after " << prefix;
    EXPECT_EQ(bad, -1) << c.name << " after " << prefix;
   }
  }
}

}  // namespace
