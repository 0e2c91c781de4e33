/*
 * Runs the raster, drawing primitive and application structure decoders from encoded bytes to
 * callbacks and checks what arrives. Each case builds a small binary or clear-text metafile, reads
 * it through a TestReader and compares the returned status and a text trace of the callbacks. The
 * callbacks copy the decoded fields into strings while they run, so the later comparison does not
 * touch decoder memory. RegisterAll installs them and RunCases gives each Case a reader of its
 * own. A few tests drive the reader directly, to feed a generated input, leave the hook slots
 * empty, or answer a callback with a stop or abort.
 */
#include "codec/raster_decoders.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codec/vocabulary.h"
#include "tests/codec/decoder_test_support.h"

using namespace dectest;

namespace {

// Expected strings show own0 for small payloads and own1 for those of 70000 or 90000 bytes, which
// get a block of their own. A null flag pointer prints as "own?", so it turns up as a text
// mismatch instead of a crash.
std::string OwnFlag(const uint8_t* own) { return own == nullptr ? "own?" : "own" + std::to_string(*own); }

// Keeps three results apart: a null pointer prints "null", a non-null buffer of size 0 prints
// nothing, and more than 16 bytes print as a length only. The empty case is why some expected cell
// array strings end in a space after own0.
std::string DataText(const uint8_t* data, uint32_t size) {
  if (data == nullptr) return "null";
  if (size > 16) return "len" + std::to_string(size);
  return Hex(data, size);
}

// Variadic arguments carry no type information, so the va_arg calls must use the types and the
// order in which the reader passes them: the structure first, then the ownership flag. Swapping
// them would be undefined behaviour, not a compile error. Record puts the element code in front,
// which gives the "55:" in the expected strings. The letters after the size are labels: p
// precision, m representation, s data bytes, k value kind, ip integer precision.
CgmCallbackResult OnCellArray(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmCellArray* c = va_arg(ap, const CgmCellArray*);
  const uint8_t* own = va_arg(ap, const uint8_t*);
  va_end(ap);
  return Record(info, std::string(c->colourMode ? "d " : "i ") + Pt(c->p) + Pt(c->q) + Pt(c->r) + " " +
                          std::to_string(c->nx) + "x" + std::to_string(c->ny) + " p" + std::to_string(c->localPrecision) +
                          " m" + std::to_string(c->representation) + " s" + std::to_string(c->dataSize) + " k" +
                          std::to_string(c->valueKind) + " ip" + std::to_string(c->integerPrecision) + " " +
                          OwnFlag(own) + " " + DataText(c->data, c->dataSize));
}

// Reads a single argument, since a tile array header comes with no data block and so no ownership
// flag. Cell sizes pass through Num, which lets the binary and the clear-text test expect the same
// "1.5 2" even though the text input says 2.0.
CgmCallbackResult OnTileArray(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmBeginTileArray* t = va_arg(ap, const CgmBeginTileArray*);
  va_end(ap);
  return Record(info, Pt(t->position) + " d" + std::to_string(t->cellPathDirection) + " l" +
                          std::to_string(t->lineProgressionDirection) + " " + std::to_string(t->tilesInPath) + " " +
                          std::to_string(t->tilesInLine) + " " + std::to_string(t->cellsPerTilePath) + " " +
                          std::to_string(t->cellsPerTileLine) + " " + Num(t->cellSizePath) + " " +
                          Num(t->cellSizeLine) + " " + std::to_string(t->imageOffsetPath) + " " +
                          std::to_string(t->imageOffsetLine) + " " + std::to_string(t->imageCellsPath) + " " +
                          std::to_string(t->imageCellsLine));
}

// The parameter record is one member printed in braces as type, count and values: {t6x1:5} is one
// value of type 6, and {t0x0:} is what an empty record gives.
CgmCallbackResult OnTile(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmTile* t = va_arg(ap, const CgmTile*);
  const uint8_t* own = va_arg(ap, const uint8_t*);
  va_end(ap);
  return Record(info, "c" + std::to_string(t->compressionType) + " pad" + std::to_string(t->rowPadding) + " p" +
                          std::to_string(t->cellColourPrecision) + " {" + MemberText(*t->parameters) + "} s" +
                          std::to_string(t->dataSize) + " " + DataText(t->data, t->dataSize) + " " + OwnFlag(own));
}

// Colours print as i0 or as rgb1,2,3, so the trace also shows which colour mode the decoder
// applied to the two colour fields.
CgmCallbackResult OnBitonalTile(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmBitonalTile* t = va_arg(ap, const CgmBitonalTile*);
  const uint8_t* own = va_arg(ap, const uint8_t*);
  va_end(ap);
  return Record(info, "c" + std::to_string(t->compressionType) + " pad" + std::to_string(t->rowPadding) + " " +
                          Colour(t->background) + " " + Colour(t->foreground) + " {" + MemberText(*t->parameters) +
                          "} s" + std::to_string(t->dataSize) + " " + DataText(t->data, t->dataSize) + " " +
                          OwnFlag(own));
}

// Loops over the count the decoder delivers, which can be lower than the count announced in the
// file. With no points the middle field is empty, leaving the two spaces seen in "56:3 n0  'x'".
CgmCallbackResult OnGdp(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmGdp* g = va_arg(ap, const CgmGdp*);
  va_end(ap);
  std::string pts;
  for (uint32_t i = 0; i < g->pointCount; ++i) pts += Pt(g->points[i]);
  return Record(info, std::to_string(g->identifier) + " n" + std::to_string(g->pointCount) + " " + pts + " " +
                          Quote(g->data));
}

CgmCallbackResult OnBegAps(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmBeginAps* a = va_arg(ap, const CgmBeginAps*);
  va_end(ap);
  return Record(info, Quote(a->identifier) + " " + Quote(a->type) + " " + std::to_string(a->inheritance));
}

// Names over 40 characters shrink to their length, so the case with a 70000-character name keeps a
// short expected string. Members print as a bracketed list, and [] stands for an empty record.
CgmCallbackResult OnApsAttr(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmApsAttr* a = va_arg(ap, const CgmApsAttr*);
  va_end(ap);
  std::string name = a->name.length > 40 ? "len" + std::to_string(a->name.length) : Quote(a->name);
  return Record(info, name + " " + MembersText(a->members, a->memberCount));
}

CgmCallbackResult OnNone(const CgmCallbackInfo* info, ...) { return Record(info, ""); }

// Hooks have a fixed signature and write to the event list themselves, so the element code comes
// after the "hook190:" label instead of in front as with Record.
CgmCallbackResult OnRowHook(const CgmCallbackInfo* info, const uint8_t* bytes, uint64_t count) {
  Cap(info)->events.push_back("hook190:" + std::to_string(info->elementCode) + " " + Hex(bytes, count));
  return 0;
}

// Prints the first and last value of each group in the block. A group read from a wrong offset
// therefore changes the text without all the values having to be listed.
CgmCallbackResult OnImageHook(const CgmCallbackInfo* info, const CgmGdpImageBlock* b) {
  Cap(info)->events.push_back("hook191:" + std::to_string(info->elementCode) + " a0=" + Num(b->a0_7[0]) + " a7=" +
                              Num(b->a0_7[7]) + " b0=" + std::to_string(b->b0) + " a8=" + Num(b->a8_13[0]) +
                              " a13=" + Num(b->a8_13[5]) + " b1=" + std::to_string(b->b1_3[0]) + " b3=" +
                              std::to_string(b->b1_3[2]) + " a14=" + Num(b->a14_15[0]) + " a15=" +
                              Num(b->a14_15[1]) + " b4=" + std::to_string(b->b4_7[0]) + " b7=" +
                              std::to_string(b->b4_7[3]));
  return 0;
}

// The picture body callback prints nothing but its code. It serves as a marker showing whether
// reading went on past the element under test, and where a waiting image block is delivered
// relative to the next element.
void RegisterAll(TestReader& t) {
  t.On(kCgmCellArray, OnCellArray);
  t.On(kCgmBegTileArray, OnTileArray);
  t.On(kCgmTile, OnTile);
  t.On(kCgmBitonalTile, OnBitonalTile);
  t.On(kCgmGdp, OnGdp);
  t.On(kCgmBegAps, OnBegAps);
  t.On(kCgmApsAttr, OnApsAttr);
  t.On(kCgmBegPicBody, OnNone);
  CgmReaderSetGdpRowHook(t.reader(), OnRowHook);
  CgmReaderSetGdpImageHook(t.reader(), OnImageHook);
}

// One table row: the input, the status Read must return and the events joined with " | ". An empty
// events string means no callback may run. sdrForm is wider than the reader's 32-bit field so that
// -1 can mean "not checked" without clashing with a real value.
struct Case {
  const char* name;
  Bytes input;
  int status;
  std::string events;
  int64_t sdrForm = -1;
};

// A new reader per case keeps precisions, colour mode and record form set by one input from
// leaking into the next. EXPECT is used instead of ASSERT so that one failing row does not hide
// the rows after it.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    TestReader t(c.input);
    RegisterAll(t);
    EXPECT_EQ(c.status, t.Read()) << c.name;
    EXPECT_EQ(c.events, Join(t.capture.events)) << c.name;
    if (c.sdrForm >= 0) {
      EXPECT_EQ(static_cast<uint32_t>(c.sdrForm), t.reader()->sdrForm) << c.name;
    }
  }
}

Bytes P16(int x, int y) { return Cat({Be16(x), Be16(y)}); }

// ---- Cell arrays --------------------------------------------------------------

TEST(RasterDecodersBinary, CellArrayPrecisionsAndValueKinds) {
  Bytes corners = Cat({P16(0, 0), P16(10, 0), P16(10, 10)});
  // Assembles an element in the order the decoder reads it: three corners, the two cell counts,
  // local precision, representation (0 run-length, 1 packed), then the cell data. The counts come
  // in ready encoded because their width depends on the integer precision.
  auto cells = [&](Bytes counts, int precision, int mode, Bytes data) {
    return Elem(4, 9, Cat({corners, counts, Be16(precision), Be16(mode), data}));
  };
  Bytes nx2ny1 = Cat({Be16(2), Be16(1)});
  // In the run-length case the data 00 02 05 00 is a 16-bit count of 2, the 8-bit value 5 and a
  // pad byte; value kind is 3 there, against 1 for packed 8-bit cells. Local precision 0 falls
  // back on the colour index precision or, under direct colour, on the colour precision. The last
  // case holds 6 of the 12 corner bytes and must end in -9 with no callback.
  RunCases({
      {"run-length 8 bits with 16-bit counts need 32-bit values", Metafile({cells(nx2ny1, 8, 0, {0, 2, 5, 0})}), 0,
       "55:i (0,0)(10,0)(10,10) 2x1 p8 m0 s4 k3 ip1 own0 00020500"},
      {"packed 8 bits", Metafile({cells(nx2ny1, 8, 1, {7, 9})}), 0, "55:i (0,0)(10,0)(10,10) 2x1 p8 m1 s2 k1 ip1 own0 0709"},
      {"packed 32 bits", Metafile({cells(nx2ny1, 32, 1, {})}), 0, "55:i (0,0)(10,0)(10,10) 2x1 p32 m1 s0 k3 ip1 own0 "},
      {"precision 0 is the colour index precision",
       Metafile({Elem(1, 8, Be16(16)), cells(nx2ny1, 0, 1, {0, 1, 0, 2})}), 0,
       "55:i (0,0)(10,0)(10,10) 2x1 p16 m1 s4 k1 ip1 own0 00010002"},
      {"precision 0 under direct colour is the colour precision",
       Metafile({Elem(2, 2, Be16(1)), Elem(1, 7, Be16(24)), cells(nx2ny1, 0, 1, {})}), 0,
       "55:d (0,0)(10,0)(10,10) 2x1 p24 m1 s0 k3 ip1 own0 "},
      {"cells beyond the scratch buffer", Metafile({cells(nx2ny1, 8, 1, Bytes(70000, 1))}), 0,
       "55:i (0,0)(10,0)(10,10) 2x1 p8 m1 s70000 k1 ip1 own1 len70000"},
      {"cut inside the corners", Metafile({Elem(4, 9, Cat({P16(0, 0), Be16(1)}))}), -9, ""},
  });
}

TEST(RasterDecodersBinary, RunLengthWithEightBitCountsKeepsSixteenBitValues) {
  // With integer precision 8 the two counts and the local precision shrink to one byte each, while
  // the corners and the representation stay at 16 bits. The data 02 05 is then a one-byte count of
  // 2 and the value 5, and ip0 records the narrower counts.
  Bytes cells = Elem(4, 9, Cat({P16(0, 0), P16(1, 0), P16(1, 1), Be8(2), Be8(1), Be8(8), Be16(0), Bytes{2, 5}}));
  RunCases({{"8-bit integer precision", Metafile({Elem(1, 4, Be16(8)), cells}), 0,
             "55:i (0,0)(1,0)(1,1) 2x1 p8 m0 s2 k1 ip0 own0 0205"}});
}

TEST(RasterDecodersClearText, CellRowsArePackedLikeBinary) {
  // Clear-text cells must come out in the packed layout of the binary encoding, each row padded to
  // an even number of bytes. In the first case row one is 10101010 11, giving AA C0, and row two
  // is nine zeros and a one, giving 00 40. The number after the cell counts is the largest value,
  // which sets the precision: 255 gives 8 bits, 65535 gives 16, and both -1 and 4294967295 give
  // 32. Zero takes the default, here 8 bits, or 32 where the default is 24.
  RunCases({
      {"1 bit, rows of 2 bytes",
       ClearText("CELLARRAY 0,0 10,0 10,10 10 2 1 1 0 1 0 1 0 1 0 1 1  0 0 0 0 0 0 0 0 0 1;"), 0,
       "55:i (0,0)(10,0)(10,10) 10x2 p1 m1 s4 k1 ip1 own0 AAC00040"},
      {"8 bits, rows of 3 bytes and a pad byte", ClearText("CELLARRAY (0,0) (3,0) (3,2) 3 2 255 1 2 3 4 5 6;"), 0,
       "55:i (0,0)(3,0)(3,2) 3x2 p8 m1 s8 k1 ip1 own0 0102030004050600"},
      {"direct colour has three values per cell",
       ClearText("COLRMODE DIRECT; CELLARRAY 0,0 1,0 1,1 1 1 255 10 20 30;"), 0,
       "55:d (0,0)(1,0)(1,1) 1x1 p8 m1 s4 k1 ip1 own0 0A141E00"},
      {"largest value 0 is the default precision", ClearText("CELLARRAY 0,0 1,0 1,1 1 1 0 7;"), 0,
       "55:i (0,0)(1,0)(1,1) 1x1 p8 m1 s2 k1 ip1 own0 0700"},
      {"a default of 24 bits reads as 32",
       ClearText("COLRINDEXPREC 16777215; CELLARRAY 0,0 1,0 1,1 1 1 0 7;"), 0,
       "55:i (0,0)(1,0)(1,1) 1x1 p32 m1 s4 k3 ip1 own0 00000007"},
      {"the 32-bit largest value as %ld writes it", ClearText("CELLARRAY 0,0 1,0 1,1 1 1 -1 7;"), 0,
       "55:i (0,0)(1,0)(1,1) 1x1 p32 m1 s4 k3 ip1 own0 00000007"},
      {"the 32-bit largest value spelled out", ClearText("CELLARRAY 0,0 1,0 1,1 1 1 4294967295 7;"), 0,
       "55:i (0,0)(1,0)(1,1) 1x1 p32 m1 s4 k3 ip1 own0 00000007"},
      {"16 bits", ClearText("CELLARRAY 0,0 1,0 1,1 2 1 65535 1 65535;"), 0,
       "55:i (0,0)(1,0)(1,1) 2x1 p16 m1 s4 k1 ip1 own0 0001FFFF"},
      {"a missing cell", ClearText("CELLARRAY 0,0 1,0 1,1 2 1 255 5;"), -6, ""},
      {"no cells", ClearText("CELLARRAY 0,0 1,0 1,1 0 5 255;"), 0, "55:i (0,0)(1,0)(1,1) 0x5 p8 m1 s0 k1 ip1 own0 "},
  });
}

TEST(RasterDecodersClearText, CellCountsFromTheFileDoNotSizeMemory) {
  // 1.6 GB of cells announced, three present: the read fails at the fourth
  // without having taken memory for the rest.
  RunCases({
      {"huge but representable", ClearText("CELLARRAY 0,0 1,0 1,1 40000 40000 255 1 2 3;"), -6, ""},
      {"beyond what a cell array can carry", ClearText("CELLARRAY 0,0 1,0 1,1 2000000000 2000000000 65535 1;"), -1, ""},
      {"one 3.2 GB row of direct 32-bit cells", ClearText("COLRMODE DIRECT; CELLARRAY 0,0 1,0 1,1 268435455 1 -1 1;"),
       -6, ""},
  });
}

TEST(RasterDecodersClearText, LargeCellArraysGrowAsTheyAreRead) {
  // Writes 90000 one-digit cells with a line break at the start of each row, so both newlines and
  // spaces act as separators. Rows are 300 bytes, already even, so no padding is added and the
  // size stays exactly 90000. That is past the scratch buffer, hence own1.
  std::string body = "CELLARRAY 0,0 1,0 1,1 300 300 255";
  for (int i = 0; i < 300 * 300; ++i) body += (i % 300 == 0) ? "\n9" : " 9";
  body += ";";
  TestReader t(ClearText(body));
  RegisterAll(t);
  EXPECT_EQ(0, t.Read());
  EXPECT_EQ("55:i (0,0)(1,0)(1,1) 300x300 p8 m1 s90000 k1 ip1 own1 len90000", Join(t.capture.events));
}

// ---- Tiles --------------------------------------------------------------------

TEST(RasterDecodersBinary, TilesAndTileArrays) {
  Bytes record = Cat({Be16(6), Be16(1), Be16(5)});  // one integer member: 5
  // Tile fields come in the order compression type, row padding, colour precision, parameter
  // record, data. Precision 0 in the first case resolves to 8. Bitonal tiles carry a background
  // and a foreground instead of the precision: one byte each when indexed, three each when direct.
  // In the tile array the cell sizes are fixed point with 16 fraction bits, so 00 01 80 00 is 1 +
  // 32768/65536 = 1.5.
  RunCases({
      {"uncompressed tile has no data",
       Metafile({Elem(4, 29, Cat({Be16(0), Be16(0), Be16(0), Str("")}))}), 0, "106:c0 pad0 p8 {t0x0:} s0 null own0"},
      {"compressed tile with parameters and data",
       Metafile({Elem(4, 29, Cat({Be16(2), Be16(1), Be16(16), StrBytes(record), Bytes{0xAB, 0xCD}}))}), 0,
       "106:c2 pad1 p16 {t6x1:5} s2 ABCD own0", kSdrFormWrapped},
      {"compression type 9 hands the record on raw",
       Metafile({Elem(4, 29, Cat({Be16(9), Be16(0), Be16(8), StrBytes({1, 2, 3}), Bytes{0xEE}}))}), 0,
       "106:c9 pad0 p8 {t20x1:raw010203} s1 EE own0"},
      {"tile data beyond the scratch buffer",
       Metafile({Elem(4, 29, Cat({Be16(6), Be16(0), Be16(8), Str(""), Bytes(70000, 3)}))}), 0,
       "106:c6 pad0 p8 {t0x0:} s70000 len70000 own1"},
      {"bitonal tile with indexed colours",
       Metafile({Elem(4, 28, Cat({Be16(3), Be16(1), Be8(0), Be8(1), Str(""), Bytes{0xFF}}))}), 0,
       "105:c3 pad1 i0 i1 {t0x0:} s1 FF own0"},
      {"bitonal tile with direct colours",
       Metafile({Elem(2, 2, Be16(1)), Elem(4, 28, Cat({Be16(1), Be16(0), Bytes{1, 2, 3, 4, 5, 6}, Str("")}))}), 0,
       "105:c1 pad0 rgb1,2,3 rgb4,5,6 {t0x0:} s0 null own0"},
      {"tile array",
       Metafile({Elem(0, 19, Cat({P16(1, 2), Be16(1), Be16(1), Be16(2), Be16(3), Be16(64), Be16(64), Bytes{0, 1, 0x80, 0},
                                  Bytes{0, 2, 0, 0}, Be16(0), Be16(0), Be16(100), Be16(150)}))}),
       0, "103:(1,2) d1 l1 2 3 64 64 1.5 2 0 0 100 150"},
  });
}

TEST(RasterDecodersClearText, TilesAndTileArrays) {
  // The precision again comes from a largest value: 65536 needs 17 bits and is rounded up to 24.
  // Hex digits pair up across blanks, so "0a 1 b" is the two bytes 0A 1B. Directions are given in
  // degrees, and 90 and 270 must yield the same codes, 1 and 1, as the binary test; 45 is refused
  // with -13 before any callback.
  RunCases({
      {"uncompressed tile", ClearText("TILE 0 0 255 '';"), 0, "106:c0 pad0 p8 {t0x0:} s0 null own0"},
      {"largest value 65536 gives 24 bits", ClearText("TILE 0 0 65536 '';"), 0, "106:c0 pad0 p24 {t0x0:} s0 null own0"},
      {"largest value 0 is the colour precision", ClearText("COLRPREC 65535; TILE 0 0 0 '';"), 0,
       "106:c0 pad0 p16 {t0x0:} s0 null own0"},
      {"hex data", ClearText("TILE 2 0 255 '6 1 5' 0a 1 b;"), 0, "106:c2 pad0 p8 {t6x1:5} s2 0A1B own0"},
      {"bitonal tile", ClearText("BITONALTILE 2 1 0 1 '' ff00;"), 0, "105:c2 pad1 i0 i1 {t0x0:} s2 FF00 own0"},
      {"uncompressed tile with something after its record", ClearText("TILE 0 0 255 '' 12;"), -6, ""},
      {"tile array", ClearText("BEGTILEARRAY (1,2) 90 270 2 3 64 64 1.5 2.0 0 0 100 150;"), 0,
       "103:(1,2) d1 l1 2 3 64 64 1.5 2 0 0 100 150"},
      {"tile array with a bad direction", ClearText("BEGTILEARRAY (1,2) 45 270 2 3 64 64 1.5 2.0 0 0 100 150;"), -13, ""},
  });
}

// ---- Generalized drawing primitives ---------------------------------------------

Bytes ImageBlock(float first) {
  Bytes b;
  for (int i = 0; i < 8; ++i) b = Cat({b, Float32Be(first + static_cast<float>(i))});
  b = Cat({b, Be16(0x1234)});
  for (int i = 0; i < 6; ++i) b = Cat({b, Float32Be(static_cast<float>(9 + i))});
  b = Cat({b, Be16(1), Be16(2), Be16(3)});
  b = Cat({b, Float32Be(15.5f), Float32Be(16.5f)});
  b = Cat({b, Be16(4), Be16(5), Be16(6), Be16(7)});
  return b;
}

// Expects n to be no larger than the block; a larger n would append zero bytes instead of cutting.
Bytes Truncated(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

TEST(RasterDecodersBinary, GdpHooks) {
  Bytes image = Elem(4, 10, Cat({Be16(-4), ImageBlock(1.0f)}));
  Bytes picBody = Elem(0, 4, {});
  // The hook reports element code 15, that of the picture body, and comes before the picture
  // body's own event: the block waits and is handed over when the next element is met.
  const std::string delivered =
      "hook191:15 a0=1 a7=8 b0=4660 a8=9 a13=14 b1=1 b3=3 a14=15.5 a15=16.5 b4=4 b7=7 | 15:";
  // Identifiers -5 and -4 bypass the ordinary callback even though OnGdp is registered. Another -4
  // does not release the waiting block but overwrites it, so a0 is 1 and not 100, and the hook
  // runs once. A block of 79 bytes gives -9, while bytes beyond the 80th are ignored. An ordinary
  // primitive announcing 32767 points but holding two delivers those two and an empty data record.
  RunCases({
      {"ordinary GDP", Metafile({Elem(4, 10, Cat({Be16(7), Be16(2), P16(1, 2), P16(3, 4), Str("dd")}))}), 0,
       "56:7 n2 (1,2)(3,4) 'dd'"},
      {"fewer points than announced", Metafile({Elem(4, 10, Cat({Be16(7), Be16(0x7FFF), P16(1, 2), P16(3, 4)}))}), 0,
       "56:7 n2 (1,2)(3,4) ''"},
      {"identifier -5 goes to the row hook only", Metafile({Elem(4, 10, Cat({Be16(-5), Bytes{1, 2, 3}}))}), 0,
       "hook190:56 010203"},
      {"identifier -4 waits for the next element", Metafile({image, picBody}), 0, delivered},
      {"a second -4 replaces the block",
       Metafile({Elem(4, 10, Cat({Be16(-4), ImageBlock(100.0f)})), image, picBody}), 0, delivered},
      {"a -4 block shorter than 80 bytes fails cleanly",
       Metafile({Elem(4, 10, Cat({Be16(-4), Truncated(ImageBlock(1.0f), 79)})), picBody}),
       -9, ""},
      {"a -4 block with more than 80 bytes", Metafile({Elem(4, 10, Cat({Be16(-4), ImageBlock(1.0f), Bytes{9, 9}})), picBody}),
       0, delivered},
  });
}

// Registers the two callbacks but neither hook. The -5 and -4 elements must then pass without an
// event and without falling back to OnGdp, and the read must still succeed.
TEST(RasterDecodersBinary, GdpHooksUnregistered) {
  TestReader t(Metafile({Elem(4, 10, Cat({Be16(-5), Bytes{1}})), Elem(4, 10, Cat({Be16(-4), ImageBlock(1.0f)})),
                         Elem(0, 4, {})}));
  t.On(kCgmGdp, OnGdp);
  t.On(kCgmBegPicBody, OnNone);
  EXPECT_EQ(0, t.Read());
  EXPECT_EQ("15:", Join(t.capture.events));
  EXPECT_EQ(1u, t.reader()->imagePending);  // never delivered while slot 191 is empty
}

TEST(RasterDecodersClearText, GdpIdentifiersAreOrdinary) {
  // Both hooks are registered by RunCases, yet the clear-text identifiers -5 and -4 reach OnGdp
  // like any other. The special handling belongs to the binary encoding alone. A primitive may
  // have no points, but its data record is required.
  RunCases({
      {"identifier -5", ClearText("GDP -5 (1,2) (3,4) 'x';"), 0, "56:-5 n2 (1,2)(3,4) 'x'"},
      {"identifier -4", ClearText("GDP -4, 1 2, 3 4, \"\";"), 0, "56:-4 n2 (1,2)(3,4) ''"},
      {"no points", ClearText("GDP 3 'x';"), 0, "56:3 n0  'x'"},
      {"no data record", ClearText("GDP 3 (1,2);"), -6, ""},
  });
}

// ---- Application structures ------------------------------------------------------

Bytes BinaryRecord() {
  // Each member is a 16-bit type, a 16-bit count and then the values in that type's width. Several
  // values are chosen to expose a wrong sign: FD must read as -3 for type 8, while 4000000000 and
  // 65535 must stay positive for types 19 and 22. Changing a member here means changing
  // kBinaryRecordText in the same position.
  return Cat({Be16(6), Be16(2), Be16(5), Be16(-1),          // I
              Be16(13), Be16(1), Str("ab"),                 // S
              Be16(12), Be16(1), Bytes{0, 1, 0x80, 0},      // R, fixed 16+16
              Be16(3), Be16(1), Bytes{1, 2, 3},             // CD
              Be16(16), Be16(1), Be16(7),                   // VDC
              Be16(2), Be16(1), Be8(9),                     // CI
              Be16(18), Be16(1), Be8(200),                  // UI8
              Be16(19), Be16(1), Be32(4000000000LL),        // UI32
              Be16(8), Be16(1), Be8(0xFD),                  // IF8
              Be16(22), Be16(2), Be16(65535), Be16(1)});    // UI16
}
const char* kBinaryRecordText =
    "[t6x2:5,-1 t13x1:'ab' t12x1:1.5 t3x1:1/2/3 t16x1:7 t2x1:9 t18x1:200 t19x1:4000000000 t8x1:-3 t22x2:65535,1]";

// The caller decides the record form: raw member bytes make an inline record, and StrBytes around
// them makes a wrapped one.
Bytes Aps(const Bytes& name, const Bytes& record) { return Elem(9, 1, Cat({name, record})); }
// Gives the metafile a description under which inline records are possible. It does not force
// them: the first record met can still settle the form as wrapped.
Bytes Inline() { return Elem(1, 2, Str("METALINK")); }

TEST(RasterDecodersBinary, ApplicationStructures) {
  // Wrapped and inline forms of the same members must print the same text. Inside a wrapped record
  // a reserved type 7 or a nested member (type 1) ends the list quietly: the members before it are
  // delivered and the status stays 0. The 70000-character name exceeds the scratch buffer by
  // itself, and the record after it must still decode.
  RunCases({
      {"begin application structure", Metafile({Elem(0, 21, Cat({Str("id1"), Str("layer"), Be16(1)}))}), 0,
       "99:'id1' 'layer' 1"},
      {"every kind of member, wrapped", Metafile({Aps(Str("n"), StrBytes(BinaryRecord()))}), 0,
       std::string("102:'n' ") + kBinaryRecordText, kSdrFormWrapped},
      {"the same inline", Metafile({Inline(), Aps(Str("n"), BinaryRecord())}), 0,
       std::string("102:'n' ") + kBinaryRecordText, kSdrFormInline},
      {"reserved type 7 ends a wrapped record",
       Metafile({Aps(Str("n"), StrBytes(Cat({Be16(6), Be16(1), Be16(5), Be16(7), Be16(1), Be16(0)})))}), 0,
       "102:'n' [t6x1:5]"},
      {"nesting inside a wrapped record is refused",
       Metafile({Aps(Str("n"), StrBytes(Cat({Be16(6), Be16(1), Be16(5), Be16(1), Be16(1), Be16(6), Be16(1), Be16(7)})))}),
       0, "102:'n' [t6x1:5]"},
      {"a long name puts the record in the whole scratch buffer",
       Metafile({Aps(LongStr(std::string(70000, 'n')), StrBytes(Cat({Be16(6), Be16(1), Be16(5)})))}), 0,
       "102:len70000 [t6x1:5]"},
      {"an empty record", Metafile({Aps(Str("n"), Str(""))}), 0, "102:'n' []"},
      {"an empty inline record", Metafile({Inline(), Aps(Str("n"), {})}), 0, "102:'n' []"},
  });
}

TEST(RasterDecodersBinary, RecordFormIsDecidedOnceAndSticks) {
  // The six bytes 00 06 00 01 00 05 are one inline member. Once the form is settled as wrapped,
  // the same bytes are taken as a string whose length byte is 0, hence the empty list and status
  // 0. The opposite mix-up puts a length byte in front of the type, which shifts the fields and
  // ends in -14 after the first attribute has already been delivered.
  Bytes inlineMember = Cat({Be16(6), Be16(1), Be16(5)});
  RunCases({
      {"decided inline: a later wrapped record is misread as inline",
       Metafile({Inline(), Aps(Str("a"), inlineMember), Aps(Str("b"), StrBytes(inlineMember))}), -14,
       "102:'a' [t6x1:5]", kSdrFormInline},
      {"decided wrapped: a later inline record reads as an empty string",
       Metafile({Inline(), Aps(Str("a"), StrBytes(inlineMember)), Aps(Str("b"), inlineMember)}), 0,
       "102:'a' [t6x1:5] | 102:'b' []", kSdrFormWrapped},
      {"8-bit index precision always means wrapped",
       Metafile({Inline(), Elem(1, 6, Be16(8)), Aps(Str("a"), Str(""))}), 0, "102:'a' []", kSdrFormWrapped},
      {"a record met before any description is wrapped", Metafile({Aps(Str("a"), StrBytes(inlineMember))}), 0,
       "102:'a' [t6x1:5]", kSdrFormWrapped},
  });
}

TEST(RasterDecodersBinary, InlineRecordFailures) {
  Bytes nested;
  // Each pass adds type 1, count 1, a member whose value is again a member. Twenty levels are past
  // the accepted depth, while one level is fine.
  for (int i = 0; i < 20; ++i) nested = Cat({nested, Be16(1), Be16(1)});
  nested = Cat({nested, Be16(6), Be16(1), Be16(7)});
  // Unlike the wrapped form, an inline record with a bad type fails the read, with -14 and no
  // callback. The case of 20000 values supplies just one and still returns -12, so the arena limit
  // is met before the data runs out. For the overflow case integer precision is raised to 32, so
  // the count FFFFFFFF is read as 4294967295. A count of 0 is legal and gives a member without
  // values.
  RunCases({
      {"nested members inline", Metafile({Inline(), Aps(Str("n"), Cat({Be16(1), Be16(1), Be16(6), Be16(1), Be16(7)}))}),
       0, "102:'n' [t1x1:[t6x1:7]]"},
      {"nesting too deep", Metafile({Inline(), Aps(Str("n"), nested)}), -14, ""},
      {"values beyond the arena", Metafile({Inline(), Aps(Str("n"), Cat({Be16(6), Be16(20000), Be16(1)}))}), -12, ""},
      {"a count that would overflow 32 bits of bytes",
       Metafile({Inline(), Elem(1, 4, Be16(32)), Aps(Str("n"), Cat({Be16(13), Be32(-1)}))}), -12, ""},
      {"data type 23", Metafile({Inline(), Aps(Str("n"), Cat({Be16(23), Be16(1), Be16(0)}))}), -14, ""},
      {"data type 0", Metafile({Inline(), Aps(Str("n"), Cat({Be16(0), Be16(1), Be16(0)}))}), -14, ""},
      {"data type 7", Metafile({Inline(), Aps(Str("n"), Cat({Be16(7), Be16(1), Be16(0)}))}), -14, ""},
      {"a count of 0", Metafile({Inline(), Aps(Str("n"), Cat({Be16(6), Be16(0)}))}), 0, "102:'n' [t6x0:]"},
      {"cut inside a value", Metafile({Inline(), Aps(Str("n"), Cat({Be16(6), Be16(2), Be16(1)}))}), -9, ""},
  });
}

TEST(RasterDecodersClearText, ApplicationStructures) {
  const std::string inlineDesc = "MFDESC 'ActiveCGM';\n";
  // The closing keyword maps to the inheritance value, PIC to 1 and stlist to 0, in either letter
  // case. A wrapped record is quoted text parsed for members, so strings inside it use the other
  // quote mark. As in binary, the first record fixes the form: after an inline one, a quoted
  // record is a syntax error (-6), though the earlier attribute was already reported. Under real
  // VDC the values of type 16 print with an r.
  RunCases({
      {"begin application structure", ClearText("BEGAPS 'id' 'type' PIC;"), 0, "99:'id' 'type' 1"},
      {"state list", ClearText("BEGAPS \"id\", \"\", stlist;"), 0, "99:'id' '' 0"},
      {"keyword not at the end", ClearText("BEGAPS 'id' 'type' PIC 3;"), -6, ""},
      {"wrapped record", ClearText("APSATTR 'name' '6 1 5 13 1 \"ab\" 12 2 1.5 -2 3 1 1 2 3';"), 0,
       "102:'name' [t6x1:5 t13x1:'ab' t12x2:1.5,-2 t3x1:1/2/3]", kSdrFormWrapped},
      {"wrapped record without terminator", ClearText("APSATTR 'n' '6 1 5' 7;"), -6, ""},
      {"type 7 ends a wrapped record", ClearText("APSATTR 'n' '6 1 5 7 1 2';"), 0, "102:'n' [t6x1:5]"},
      {"inline record", ClearText(inlineDesc + "APSATTR 'n' 6 2 1 2, 13 1 'x'; APSATTR 'm' 16 1 4;"), 0,
       "102:'n' [t6x2:1,2 t13x1:'x'] | 102:'m' [t16x1:4]", kSdrFormInline},
      {"inline record decided once: a later string is not a member",
       ClearText(inlineDesc + "APSATTR 'n' 6 1 5; APSATTR 'm' '6 1 5';"), -6, "102:'n' [t6x1:5]", kSdrFormInline},
      {"wrapped record decided once", ClearText(inlineDesc + "APSATTR 'n' '6 1 5'; APSATTR 'm' '6 1 6';"), 0,
       "102:'n' [t6x1:5] | 102:'m' [t6x1:6]", kSdrFormWrapped},
      {"inline record that does not parse", ClearText(inlineDesc + "APSATTR 'n' 2 1 16.5;"), -6, ""},
      {"inline nested member", ClearText(inlineDesc + "APSATTR 'n' 1 1 6 1 7;"), 0, "102:'n' [t1x1:[t6x1:7]]"},
      {"inline VDC under real VDC", ClearText(inlineDesc + "VDCTYPE REAL; APSATTR 'n' 16 2 1.5 2;"), 0,
       "102:'n' [t16x2:1.5r,2r]"},
  });
}

}  // namespace

namespace {

// The callback for the given element code answers with a nonzero value: 3 stops the read with -8,
// and 1 or 2 abort it with -7. The inputs cover payloads in a block of their own as well as small
// clear-text elements, as both must be released on this early way out.
TEST(RasterDecoders, StopAndAbortFreeWhatTheElementTook) {
  struct Stop {
    const char* name;
    dectest::Bytes input;
    int32_t code;
    int32_t answer;
    int status;
  } cases[] = {
      {"stop at a tile in a block of its own",
       Metafile({Elem(4, 29, Cat({Be16(6), Be16(0), Be16(8), Str(""), Bytes(70000, 3)})), Elem(0, 4, {})}), kCgmTile, 3,
       -8},
      {"abort at a cell array in a block of its own",
       Metafile({Elem(4, 9, Cat({P16(0, 0), P16(1, 0), P16(1, 1), Be16(1), Be16(1), Be16(8), Be16(1), Bytes(70000, 1)}))}),
       kCgmCellArray, 1, -7},
      {"stop at a clear-text application structure", ClearText("BEGAPS 'a' 'b' PIC; BEGPICBODY;"), kCgmBegAps, 3, -8},
      {"abort at a clear-text attribute", ClearText("APSATTR 'n' '6 1 5'; BEGPICBODY;"), kCgmApsAttr, 2, -7},
  };
  for (const Stop& c : cases) {
    TestReader t(c.input);
    RegisterAll(t);
    t.capture.answerCode = c.code;
    t.capture.answer = c.answer;
    EXPECT_EQ(c.status, t.Read()) << c.name;
    // Exactly one event means the callback did run and nothing was reported after its answer;
    // where a picture body follows, its marker would otherwise be the second.
    EXPECT_EQ(1u, t.capture.events.size()) << c.name;
  }
}

}  // namespace
