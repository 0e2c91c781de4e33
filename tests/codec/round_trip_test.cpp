// What the writer produces under given precisions the reader reads back to
// the same values, in both encodings: one table row per set of precisions,
// each row one element holding values of every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "codec_test_util.h"

using namespace cgmtest;

namespace {

// Selects which fields of V are in use and which size, write and read function handles the value.
enum class K { Int, Real, Vdc, Point, Colour, String, Enum, Cells };

// One value to send through writer and reader, flat so that table rows stay short. Fields that the
// kind does not use keep their defaults.
struct V {
  K k;
  uint32_t kind = 0;  // integer or real kind; for colours the direct flag
  int32_t i = 0;
  double d = 0;
  CgmPoint p{};  // VDC values use p.x
  std::string s{};
  std::vector<uint8_t> cells{};
};

// Unsigned kinds use the same 32 bits: for kCgmIntU32 a -1 stands for 4294967295.
V Int(uint32_t kind, int32_t v) { return V{K::Int, kind, v}; }
V Real(uint32_t kind, double d) { return V{K::Real, kind, 0, d}; }
CgmVdc IV(int32_t i) {
  CgmVdc v{};
  v.tag = kCgmVdcInteger;
  v.i = i;
  return v;
}
CgmVdc RV(double d) {
  CgmVdc v{};
  v.tag = kCgmVdcReal;
  v.r = d;
  return v;
}
V Vdc(CgmVdc x) {
  V v{K::Vdc};
  v.p.x = x;
  return v;
}
V Point(CgmVdc x, CgmVdc y) {
  V v{K::Point};
  v.p = CgmPoint{x, y};
  return v;
}
// An indexed colour uses a alone; a direct one uses all three components. ColourOf must take them
// back out of the same fields. Passing c through a signed field keeps its bits, so 2147483648
// survives.
V Colour(bool direct, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
  V v{K::Colour, direct ? 1u : 0u};
  v.p.x.tag = a;  // components carried in spare fields
  v.p.y.tag = b;
  v.i = static_cast<int32_t>(c);
  return v;
}
V String(std::string s) {
  V v{K::String};
  v.s = std::move(s);
  return v;
}
V Enum(int32_t value) { return V{K::Enum, 0, value}; }  // value 0 OFF, 1 ON
V Cells(size_t n) {
  V v{K::Cells};
  // Steps of 37 modulo 256 run through all 256 byte values before repeating (11, 48, 85, ...), so
  // a lost, doubled or shifted byte breaks the comparison.
  for (size_t j = 0; j < n; ++j) v.cells.push_back(static_cast<uint8_t>(j * 37 + 11));
  return v;
}

// The defaults equal the state a reader resets to. The two digit counts concern the writer's clear
// text and are not part of Apply, since the reader has no use for them here.
struct Precisions {
  uint32_t colour = kCgmPrec8, colourIndex = kCgmPrec8, index = kCgmPrec16, integer = kCgmPrec16,
           vdcInteger = kCgmPrec16, name = kCgmPrec16, real = kCgmRealFixed16, vdcReal = kCgmRealFixed16, vdcType = 0,
           realDigits = 4, vdcDigits = 4;
};

// A template because writer and reader name these fields alike. Both sides must get the same set:
// the test streams contain no precision elements that would tell the reader.
template <typename C>
void Apply(const Precisions& p, C* c) {
  c->colourPrecision = p.colour;
  c->colourIndexPrecision = p.colourIndex;
  c->indexPrecision = p.index;
  c->integerPrecision = p.integer;
  c->vdcIntegerPrecision = p.vdcInteger;
  c->namePrecision = p.name;
  c->realPrecision = p.real;
  c->vdcRealPrecision = p.vdcReal;
  c->vdcType = p.vdcType;
}

// The position in this table is the enumeration value. Writing picks the keyword by it and reading
// returns it, so the order must stay OFF, ON.
const int32_t kOnOff[] = {kCgmKwOFF, kCgmKwON};

CgmColour ColourOf(const V& v) {
  return CgmColour{v.kind, {v.p.x.tag, v.p.y.tag, static_cast<uint32_t>(v.i)}};
}

// The VDC value the reader should see after writing x under the VDC type.
CgmVdc Expected(CgmVdc x, uint32_t vdcType) {
  // An integer becomes a real under real VDC. Under integer VDC a real loses its fraction towards
  // zero: 7.9 becomes 7 and -7.9 becomes -7, not -8.
  if (vdcType == 1) return RV(x.tag == kCgmVdcReal ? x.r : x.i);
  return IV(x.tag == kCgmVdcReal ? static_cast<int32_t>(std::trunc(x.r)) : x.i);
}

bool SameVdc(CgmVdc a, CgmVdc b) {
  // A right number under the wrong tag is a mismatch. Reals are compared exactly, so test values
  // must be ones that the chosen precision and digit count can hold.
  if (a.tag != b.tag) return false;
  return a.tag == kCgmVdcReal ? a.r == b.r : a.i == b.i;
}

// Gives the bytes a value takes in a binary element. The result depends on the writer's current
// precisions, so Apply must have run on it before.
int64_t BinarySize(CgmWriter* w, const V& v) {
  switch (v.k) {
    case K::Int: return CgmIntegerKindSize(w, v.kind);
    case K::Real: return CgmRealKindSize(w, v.kind);
    case K::Vdc: return CgmVdcValueSize(w);
    case K::Point: return CgmPointValueSize(w);
    case K::Colour: return CgmColourValueSize(w, static_cast<int>(v.kind));
    // More than the character count, as a binary string also stores its length.
    case K::String: return static_cast<int64_t>(CgmStringBinarySize(v.s.size()));
    case K::Enum: return CgmIntegerKindSize(w, kCgmIntEnum);
    case K::Cells: return static_cast<int64_t>(v.cells.size());
  }
  return 0;
}

int WriteValue(CgmWriter* w, CgmElementWriteState* s, const V& v) {
  switch (v.k) {
    case K::Int: return CgmWriteInteger(w, s, v.kind, v.i);
    case K::Real: return CgmWriteReal(w, s, v.kind, v.d);
    case K::Vdc: return CgmWriteVdc(w, s, v.p.x);
    case K::Point: return CgmWritePoint(w, s, v.p);
    case K::Colour: return CgmWriteColourValue(w, s, ColourOf(v), static_cast<int>(v.kind));
    case K::String: return CgmWriteString(w, s, Str(v.s));
    // Takes both the number and the keyword, so that one call suits either encoding; v.i must be 0
    // or 1 to stay inside the table.
    case K::Enum: return CgmWriteEnumKeyword(w, s, v.i, kOnOff[v.i]);
    case K::Cells: return CgmWriteCellData(w, s, v.cells.data(), v.cells.size());
  }
  // Reached only by a kind without a case; the caller expects 0, so such a value fails the test.
  return -99;
}

// Builds a metafile of BEGIN METAFILE, one ESCAPE holding all the values, and END METAFILE.
// Failures are noted with EXPECT, since ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> WriteMetafile(bool binary, const Precisions& p, const std::vector<V>& values) {
  WriterOver wo(binary);
  CgmWriter* w = wo.writer;
  EXPECT_EQ(WriteStringElement(w, kCgmBegMf, "round trip"), 0);
  // Set straight on the writer, without precision elements in the output. It has to happen before
  // the sizes are added up and the values written.
  Apply(p, w);
  w->realDigits = p.realDigits;
  w->vdcDigits = p.vdcDigits;
  uint64_t declared = 0;
  // A binary element states its length ahead of its data, so the sum must match what the loop
  // below writes. In clear text it stays 0.
  if (binary)
    for (const V& v : values) declared += static_cast<uint64_t>(BinarySize(w, v));
  CgmElementWriteState s;
  CgmInitWriteState(&s, kCgmEscape, declared);
  EXPECT_EQ(CgmWriteBeginElement(w, &s), 0);
  for (size_t j = 0; j < values.size(); ++j) EXPECT_EQ(WriteValue(w, &s, values[j]), 0) << "value " << j;
  EXPECT_EQ(CgmWriteEndElement(w, &s), 0);
  EXPECT_EQ(WriteEmptyElement(w, kCgmEndMf), 0);
  auto bytes = wo.Finish();
  EXPECT_EQ(wo.finishStatus, 0);
  return bytes;
}

// Reads one value and says what is wrong with it ("" when it matches).
std::string ReadValue(CgmReader* r, CgmElementHeader* h, uint8_t* fail, const V& v, const Precisions& p) {
  bool bin = CgmIsBinary(r);
  // Numbers, points and colours need the separator consumed first. Cells, strings and enumerations
  // go directly to their own read functions.
  if (!bin && v.k != K::Cells && v.k != K::String && v.k != K::Enum && !CgmTxtSkipSeparator(r, fail))
    return "no separator";
  switch (v.k) {
    case K::Int: {
      int32_t got = 0;
      bool ok = bin ? CgmBinReadInt(r, h, v.kind, &got) == 0 : CgmTxtReadInt(r, fail, &got);
      if (!ok) return "unreadable integer";
      return got == v.i ? "" : "integer " + std::to_string(got) + " for " + std::to_string(v.i);
    }
    case K::Real: {
      double got = 0;
      bool ok = bin ? CgmBinReadReal(r, h, v.kind, &got) == 0 : CgmTxtReadReal(r, fail, &got);
      if (!ok) return "unreadable real";
      // Exact on purpose: the rows use reals that survive both the binary format and the writer's
      // number of decimals.
      return got == v.d ? "" : "real " + std::to_string(got) + " for " + std::to_string(v.d);
    }
    case K::Vdc:
    case K::Point: {
      CgmPoint got{};
      bool ok;
      if (v.k == K::Vdc)
        ok = bin ? CgmBinReadVdc(r, h, r->vdcType == 1, &got.x) == 0 : CgmTxtReadVdc(r, fail, r->vdcType, &got.x);
      else
        ok = bin ? CgmBinReadPoint(r, h, &got) == 0 : CgmTxtReadPoint(r, fail, &got);
      if (!ok) return "unreadable VDC";
      // The written value may have had the other VDC type, so it is converted with Expected before
      // the comparison.
      if (!SameVdc(got.x, Expected(v.p.x, p.vdcType))) return "VDC x differs";
      if (v.k == K::Point && !SameVdc(got.y, Expected(v.p.y, p.vdcType))) return "VDC y differs";
      return "";
    }
    case K::Colour: {
      CgmColour got{};
      bool ok = bin ? CgmBinReadColour(r, h, static_cast<int>(v.kind), &got) == 0
                    : CgmTxtReadColour(r, fail, static_cast<int>(v.kind), &got);
      if (!ok) return "unreadable colour";
      CgmColour want = ColourOf(v);
      // An indexed colour has one component that counts; the rest of got is not looked at.
      int n = v.kind ? 3 : 1;
      for (int j = 0; j < n; ++j)
        if (got.c[j] != want.c[j]) return "colour component " + std::to_string(j);
      return "";
    }
    case K::String: {
      // Starts out pointing at the reader's scratch buffer, with its size passed along as the room
      // available.
      CgmString got{0, r->scratch};
      bool ok = bin ? CgmBinReadString(r, h, &got, kCgmScratchSize) == 0
                    : CgmTxtReadString(r, fail, &got, kCgmScratchSize);
      if (!ok) return "unreadable string";
      std::string text(reinterpret_cast<const char*>(got.bytes), got.length);
      // The text is copied before the block is given back, because got.bytes may not be used
      // afterwards.
      CgmReaderReleaseBlock(r, got.bytes, r->scratch);
      return text == v.s ? "" : "string of " + std::to_string(text.size()) + " bytes";
    }
    case K::Enum: {
      // Starts at a value no row uses, so a read that reports success without storing anything is
      // noticed.
      int32_t got = -1;
      bool ok = bin ? CgmBinReadInt(r, h, kCgmIntEnum, &got) == 0 : CgmTxtReadEnumKeyword(r, fail, kOnOff, 2, &got) == 0;
      if (!ok) return "unreadable enumeration";
      return got == v.i ? "" : "enumeration differs";
    }
    case K::Cells: {
      uint8_t* buf = r->scratch;
      uint64_t len = 0;
      // Declared outside the branch because buf points into it until the comparison below.
      std::vector<uint8_t> exact(v.cells.size());
      int st;
      if (bin) {
        // Binary cells are raw bytes of a known count, anywhere in the element.
        st = CgmBinReadBytes(r, h, exact.size(), 0, exact.data());
        buf = exact.data();
        len = exact.size();
      } else {
        // Clear text gives no count in advance: the hex reader finds the end of the data itself
        // and returns block and length.
        st = CgmTxtReadHexData(r, fail, kCgmScratchSize, &buf, &len);
      }
      if (st < 0) return "unreadable cells";
      bool same = std::vector<uint8_t>(buf, buf + len) == v.cells;
      // Released after the comparison, and only for clear text; in binary, buf belongs to the
      // vector.
      if (!bin) CgmReaderReleaseBlock(r, buf, r->scratch);
      return same ? "" : "cells differ";
    }
  }
  return "unknown";
}

struct Row {
  const char* name;
  Precisions p;
  std::vector<V> values;
};

std::vector<Row> Rows() {
  std::string quotes = "He said \"it's\" twice: \"it's\"";
  std::string big(40000, 'x');
  // Puts a character that is special in clear text at each multiple of 97: an apostrophe at 0, a
  // double quote at 97, a semicolon at 194, then round again. With 40000 characters the string
  // also exceeds the 32767 bytes of one partition.
  for (size_t j = 0; j < big.size(); j += 97) big[j] = (j / 97) % 3 == 0 ? '\'' : (j / 97) % 3 == 1 ? '"' : ';';
  Precisions defaults;
  Precisions p8;
  p8.colour = p8.colourIndex = p8.index = p8.integer = p8.vdcInteger = p8.name = kCgmPrec8;
  Precisions p24;
  p24.colour = p24.colourIndex = p24.index = p24.integer = p24.vdcInteger = p24.name = kCgmPrec24;
  Precisions p32;
  p32.colour = p32.colourIndex = p32.index = p32.integer = p32.vdcInteger = p32.name = kCgmPrec32;
  Precisions fixed32 = defaults, float32 = defaults, float64 = defaults;
  fixed32.real = fixed32.vdcReal = kCgmRealFixed32;
  float32.real = float32.vdcReal = kCgmRealFloat32;
  float64.real = float64.vdcReal = kCgmRealFloat64;
  // 0.15625 has five decimals, so the default of four would already lose it in clear text, before
  // any reading.
  float32.realDigits = float32.vdcDigits = 5;
  float64.realDigits = float64.vdcDigits = 6;
  // Same formats as the rows above, but with VDC stored as reals. Copies are taken only after the
  // real formats and digits have been set.
  Precisions realVdc16 = defaults, realVdc32 = fixed32, realVdcF = float32, realVdcD = float64;
  for (Precisions* q : {&realVdc16, &realVdc32, &realVdcF, &realVdcD}) q->vdcType = 1;

  // Integer rows sit at the ends of their ranges, where a wrong width or sign shows first. The
  // strings of 254 and 255 characters lie on both sides of the point where the binary length
  // changes from one byte to the long form. 70001 cells need more than two partitions.
  return {
      {"default precisions",
       defaults,
       {Int(kCgmIntU8, 255), Int(kCgmIntU16, 65535), Int(kCgmIntU24, 16777215), Int(kCgmIntU32, -1), Int(kCgmIntS8, -128),
        Int(kCgmIntS16, -32768), Int(kCgmIntS24, -8388608), Int(kCgmIntS32, INT32_MIN), Int(kCgmIntColourComponent, 200),
        Int(kCgmIntColourIndex, 255), Int(kCgmIntIndex, -5), Int(kCgmIntEnum, 3), Int(kCgmIntInteger, 32767),
        Int(kCgmIntVdcInteger, -32768), Int(kCgmIntName, 1234), Real(kCgmRealReal, -1.25), Real(kCgmRealReal, 2.5),
        Real(kCgmRealVdc, 0.125), Vdc(IV(-7)), Vdc(RV(7.9)), Vdc(RV(-7.9)), Point(IV(10), IV(-20)),
        Colour(false, 17), Colour(true, 1, 2, 255), String("hello"), String(""), Enum(1), Enum(0)}},
      {"8-bit integers", p8,
       {Int(kCgmIntInteger, -128), Int(kCgmIntInteger, 127), Int(kCgmIntIndex, -1), Int(kCgmIntName, 100),
        Int(kCgmIntVdcInteger, -100), Point(IV(127), IV(-128)), Colour(true, 255, 0, 128), Colour(false, 255)}},
      {"24-bit integers", p24,
       {Int(kCgmIntInteger, -8388608), Int(kCgmIntInteger, 8388607), Int(kCgmIntIndex, -2), Int(kCgmIntName, -3),
        Int(kCgmIntColourIndex, 16777215), Point(IV(8388607), IV(-8388608)), Colour(true, 16777215, 1, 65536)}},
      {"32-bit integers", p32,
       {Int(kCgmIntInteger, INT32_MIN), Int(kCgmIntInteger, INT32_MAX), Int(kCgmIntVdcInteger, -1),
        Point(IV(INT32_MAX), IV(INT32_MIN)), Colour(true, 4294967295u, 0, 2147483648u), Colour(false, 4000000000u)}},
      {"fixed 32+32 reals", fixed32, {Real(kCgmRealReal, 100000.25), Real(kCgmRealReal, -2.5), Real(kCgmRealVdc, 0.125)}},
      {"single reals", float32, {Real(kCgmRealReal, 0.15625), Real(kCgmRealReal, -3500.5), Real(kCgmRealVdc, 1.0)}},
      {"double reals", float64, {Real(kCgmRealReal, 123456.789), Real(kCgmRealReal, -0.001), Real(kCgmRealVdc, 0.5)}},
      {"real VDC fixed 16+16", realVdc16, {Vdc(RV(-1.25)), Vdc(IV(3)), Point(RV(32767.5), RV(-32768.0))}},
      {"real VDC fixed 32+32", realVdc32, {Vdc(RV(100000.25)), Point(RV(-1.5), IV(-2))}},
      {"real VDC single", realVdcF, {Vdc(RV(0.15625)), Point(RV(-3500.5), RV(2.0))}},
      {"real VDC double", realVdcD, {Vdc(RV(123456.789)), Point(RV(0.5), RV(-0.25))}},
      {"strings", defaults, {String(std::string(254, 'a')), String(std::string(255, 'b')), String(quotes), String("'")}},
      {"a string beyond one partition", defaults, {Int(kCgmIntIndex, 9), String(big), Int(kCgmIntIndex, 10)}},
      {"cell data", defaults, {Int(kCgmIntInteger, 4), Cells(1001)}},
      {"cell data beyond one partition", defaults, {Cells(70001)}},
  };
}

TEST(RoundTrip, ValuesOfEveryKindInBothEncodings) {
  for (const Row& row : Rows()) {
    for (bool binary : {true, false}) {
      std::vector<uint8_t> bytes = WriteMetafile(binary, row.p, row.values);
      std::vector<std::string> problems;
      // Without this flag a decoder that was never called would leave the list of problems empty
      // and the row would pass.
      bool decoded = false;
      int st = ReadWith(bytes, kCgmEscape, [&](CgmReader* r, CgmElementHeader* h) {
        decoded = true;
        // Done inside the decoder because starting a read resets the precisions to their defaults.
        Apply(row.p, r);
        uint8_t fail = 0;
        for (size_t j = 0; j < row.values.size(); ++j) {
          std::string why = ReadValue(r, h, &fail, row.values[j], row.p);
          if (!why.empty()) {
            problems.push_back("value " + std::to_string(j) + ": " + why);
            // After a mismatch the read position can no longer be relied on, so later values would
            // add only misleading messages.
            break;
          }
        }
        // Each value may read back well and the element still be too long; this catches a declared
        // size larger than the data.
        if (binary && CgmBinHasData(r, h) != 0) problems.push_back("bytes left over");
        // A row ending in cells is exempt from the terminator check, as the hex reader has run to
        // the end of the data by itself.
        bool endsWithCells = !row.values.empty() && row.values.back().k == K::Cells;
        if (!binary && !endsWithCells && !CgmTxtEndElement(r, &fail)) problems.push_back("no terminator");
        // Ends with 0 even after problems, so that a difference in values is reported through the
        // list and st speaks for the read itself.
        return CgmDecoderEnd(r, h, 0);
      });
      EXPECT_EQ(st, 0) << row.name << (binary ? " binary" : " clear text");
      EXPECT_TRUE(decoded) << row.name;
      EXPECT_TRUE(problems.empty()) << row.name << (binary ? " binary: " : " clear text: ")
                                    << (problems.empty() ? "" : problems[0]);
    }
  }
}

// Random sequences of values in long binary elements behind elements of
// random size: whatever the values, partitions and strings, the reader gets
// every value back.
TEST(RoundTrip, RandomBinaryElementsAcrossPartitions) {
  // The fixed seed lets a failing iteration be repeated. The iteration number in the messages
  // tells which one it was.
  std::mt19937 rng(20261227);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  for (int iteration = 0; iteration < 40; ++iteration) {
    Precisions p;
    // The picks are used directly as precision codes, where 0 to 3 mean one to four bytes for the
    // integers.
    p.colour = pick(4), p.colourIndex = pick(4), p.index = pick(4), p.integer = pick(4), p.vdcInteger = pick(4);
    p.name = pick(4), p.real = pick(4), p.vdcReal = pick(4), p.vdcType = pick(2);
    std::vector<V> values;
    int count = 2000 + pick(12000);
    for (int j = 0; j < count; ++j) {
      int what = pick(100);
      if (what < 40) {
        uint32_t kind = static_cast<uint32_t>(pick(15));
        // Finds the width of the chosen kind, as bytes minus one, so that the value drawn fits.
        // Kinds 0 to 7 have fixed widths, repeating after four; kind 11 is always two bytes; the
        // others follow the precisions drawn above.
        uint32_t prec = kind < 8 ? kind % 4 : kind == 8 ? p.colour : kind == 9 ? p.colourIndex : kind == 10 ? p.index
                        : kind == 11 ? 1 : kind == 12 ? p.integer : kind == 13 ? p.vdcInteger : p.name;
        bool isSigned = (kind >= 4 && kind <= 7) || kind >= 10;
        uint32_t bits = 8 * (prec + 1);
        // 32 bits are handled apart, because shifting a 32-bit value by 32 is undefined.
        uint32_t raw = static_cast<uint32_t>(rng()) & (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1);
        int32_t v = static_cast<int32_t>(raw);
        // Extends the sign as the reader will: with 8 bits, raw 0xFB has its top bit set, becomes
        // 0xFFFFFFFB and is stored as -5.
        if (isSigned && bits < 32 && (raw >> (bits - 1))) v = static_cast<int32_t>(raw | ~((1u << bits) - 1));
        values.push_back(Int(kind, v));
      } else if (what < 55) {
        // Eighths from -1000 to 999.875, which each of the real formats represents exactly.
        values.push_back(Real(pick(2) ? kCgmRealReal : kCgmRealVdc, (pick(16000) - 8000) / 8.0));
      } else if (what < 80) {
        // Both ranges, -50 to 49 and 0 to 119, fit a signed byte, so any VDC precision will do.
        values.push_back(Point(IV(pick(100) - 50), IV(pick(120))));
      } else if (what < 90) {
        values.push_back(Colour(pick(2) != 0, pick(2), pick(2), 1));
      } else if (what < 98) {
        // About one string in fifty has 255 to 40254 characters and can span partitions. The rest
        // have 0 to 299, on both sides of the 254 limit.
        size_t n = pick(50) == 0 ? 255 + pick(40000) : pick(300);
        values.push_back(String(std::string(n, static_cast<char>('a' + pick(26)))));
      } else {
        values.push_back(Cells(1 + pick(5000)));
      }
    }
    WriterOver wo(true);
    CgmWriter* w = wo.writer;
    // A MESSAGE of random length moves the start of the ESCAPE, so that values meet buffer and
    // partition ends at different offsets.
    size_t prefix = static_cast<size_t>(pick(33000));
    ASSERT_EQ(WriteStringElement(w, kCgmMessage, std::string(prefix, 'p')), 0);
    Apply(p, w);
    uint64_t declared = 0;
    for (const V& v : values) declared += static_cast<uint64_t>(BinarySize(w, v));
    CgmElementWriteState s;
    CgmInitWriteState(&s, kCgmEscape, declared);
    ASSERT_EQ(CgmWriteBeginElement(w, &s), 0);
    for (size_t j = 0; j < values.size(); ++j) ASSERT_EQ(WriteValue(w, &s, values[j]), 0) << iteration << " value " << j;
    ASSERT_EQ(CgmWriteEndElement(w, &s), 0) << iteration;
    ASSERT_EQ(WriteEmptyElement(w, kCgmEndMf), 0);
    // This writer was not asked for a BEGIN METAFILE, so an empty one is put in front: 0x0020 is
    // class 0, element 1, length 0.
    std::vector<uint8_t> bytes = {0x00, 0x20};  // BEGIN METAFILE
    auto body = wo.Finish();
    bytes.insert(bytes.end(), body.begin(), body.end());
    std::string problem;
    int st = ReadWith(bytes, kCgmEscape, [&](CgmReader* r, CgmElementHeader* h) {
      Apply(p, r);
      uint8_t fail = 0;
      // Stops at the first problem, which also keeps the check for leftover bytes from hiding the
      // real cause.
      for (size_t j = 0; j < values.size() && problem.empty(); ++j) {
        std::string why = ReadValue(r, h, &fail, values[j], p);
        if (!why.empty()) problem = "value " + std::to_string(j) + ": " + why;
      }
      if (problem.empty() && CgmBinHasData(r, h) != 0) problem = "bytes left over";
      return CgmDecoderEnd(r, h, 0);
    });
    EXPECT_EQ(st, 0) << iteration;
    EXPECT_EQ(problem, "") << "iteration " << iteration;
  }
}

}  // namespace
