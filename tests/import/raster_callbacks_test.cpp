/*
 * Cell arrays are pushed through the importer by two routes and checked where they come out. Whole
 * clear-text metafiles go through RasterRun, which imports in its constructor and leaves image
 * calls on the recording port; hand-built records go to OnCellArray through CellHarness, or to
 * LayoutOf and ReadCells when just the unpacking matters. Pixel then hides which storage kind was
 * chosen, so colours are compared the same way for bitonal, paletted and RGB images. Row 0 is the
 * lowest row throughout, so the first data row is found at height - 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "codec/vocabulary.h"
#include "import/cell_array_cells.h"
#include "import/import_context.h"
#include "import/raster_callbacks.h"
#include "import/raster_images.h"
#include "host/fenflt/flt_clip_data.h"
#include "model/document.h"
#include "tests/import/import_test_support.h"

namespace {

using cgmimport::RasterImage;
using importtest::ClearText;
using importtest::ImportRun;
using importtest::PortCall;

// VDC (0, 0) to (1000, 1000) maps one to one onto host units, y up.
struct RasterRun : ImportRun {
  // The import runs inside the constructor, so a test reads result, Message() and Images()
  // straight after declaring the object. The page has to be set first, because the placement
  // matrices checked later depend on it.
  explicit RasterRun(const std::string& body, const std::string& picture = "", const std::string& mf = "") {
    record.SetPageRect(HostRect{0, 0, 1000, 0});
    Run(ClearText(body, "VDCEXT 0 0 1000 1000;\n" + picture, mf));
  }
  // The pointers refer to calls held by this object's port, so they must not outlive the run.
  std::vector<const PortCall*> Images() const { return port.Of(PortCall::kImage); }
};

// A plain double pair, so that expected and transformed corners can be compared without rounding
// to host units.
struct Pt {
  double x, y;
};
// The matrix is taken as two rows, a b c and d e f, with c and f as the shift.
Pt Apply(const Matrix2x3& m, double x, double y) { return {m.a * x + m.b * y + m.c, m.d * x + m.e * y + m.f}; }

// The colour of image pixel (x, row) with row 0 the lowest.
cgmimport::Rgb Pixel(const RasterImage& im, int x, int row) {
  // Pixels run along a row and then upwards: in a 3 wide image, x = 2 in row 1 is entry 1 * 3 + 2
  // = 5. RGB images hold three bytes for that entry, the other kinds one.
  const size_t i = static_cast<size_t>(row) * static_cast<size_t>(im.width) + static_cast<size_t>(x);
  switch (im.kind) {
    case cgmimport::kRasterRgb: return {im.pixels[3 * i], im.pixels[3 * i + 1], im.pixels[3 * i + 2]};
    case cgmimport::kRasterPaletted: return im.palette.at(im.pixels[i]);
    // Bitonal pixels hold 0 or 1 in a whole byte, so multiplying by 255 gives black or white.
    default: return {static_cast<uint8_t>(im.pixels[i] * 255), static_cast<uint8_t>(im.pixels[i] * 255),
                     static_cast<uint8_t>(im.pixels[i] * 255)};
  }
}

// Three by two labelled cells: first row red green blue, second row white
// black yellow, so that a flip or shift shows.
const char* kTable = "COLRTABLE 0 255 0 0 0 255 0 0 0 255 255 255 255 0 0 0 255 255 0;\n";
// The index limits leave room for the six table entries, 0 to 5, that the cell data names.
const char* kMf = "COLRPREC 255;\nCOLRINDEXPREC 127;\nMAXCOLRINDEX 255;\n";
const cgmimport::Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0},
    kYellow{255, 255, 0};

// The same three points twice: as clear text for the CELLARRAY element, and as numbers to compare
// with. Both must be edited together, and both are in the order P, Q, R, where Q is the corner
// opposite P.
struct Placement {
  const char* name;
  const char* corners;  // P Q R
  Pt p, q, r;
};

class CellArrayPlacement : public testing::TestWithParam<Placement> {};

TEST_P(CellArrayPlacement, FirstCellLandsAtPAndRowsRunToR) {
  const Placement& c = GetParam();
  // After the corners come 3 cells per row, 2 rows, the local precision, then the six indexes row
  // by row from P.
  RasterRun run(std::string(kTable) + "CELLARRAY " + c.corners + " 3 2 255 0 1 2 3 4 5;\n", "", kMf);
  ASSERT_EQ(run.result, 1);
  const auto images = run.Images();
  ASSERT_EQ(images.size(), 1u);
  const PortCall& call = *images[0];
  const RasterImage& im = call.image;
  ASSERT_EQ(im.width, 3);
  ASSERT_EQ(im.height, 2);
  EXPECT_EQ(im.kind, cgmimport::kRasterPaletted);
  // The image's top row is the first data row.
  EXPECT_EQ(Pixel(im, 0, 1), kRed);
  EXPECT_EQ(Pixel(im, 1, 1), kGreen);
  EXPECT_EQ(Pixel(im, 2, 1), kBlue);
  EXPECT_EQ(Pixel(im, 0, 0), kWhite);
  EXPECT_EQ(Pixel(im, 2, 0), kYellow);
  // Corners of image space: top-left at P, top-right at R, bottom-right at Q.
  const double w = call.bounds.right, h = call.bounds.top;
  // Image space has y upwards, so the first data row's start is (0, h) and the end of the last row
  // is (w, 0). Three corners settle the whole affine matrix, mirroring and rotation included.
  const Pt tl = Apply(call.matrix, 0, h), tr = Apply(call.matrix, w, h), br = Apply(call.matrix, w, 0);
  const Pt want[] = {c.p, c.r, c.q};
  const Pt got[] = {tl, tr, br};
  for (int i = 0; i < 3; ++i) {
    // The port's origin is the middle of the 1000 unit page, hence the 500: P at (100, 900) is
    // expected at (-400, 400).
    EXPECT_NEAR(got[i].x, want[i].x - 500, 1.0) << c.name << " corner " << i;
    EXPECT_NEAR(got[i].y, want[i].y - 500, 1.0) << c.name << " corner " << i;
  }
}

// In "mirrored" R lies left of P, so rows run leftwards. In "rotated_90" the row goes up from
// (500, 500) to (500, 800) and further rows follow to the left, a quarter turn anticlockwise.
INSTANTIATE_TEST_SUITE_P(
    Corners, CellArrayPlacement,
    testing::Values(Placement{"top_left", "100 900 400 700 400 900", {100, 900}, {400, 700}, {400, 900}},
                    Placement{"bottom_left", "100 700 400 900 400 700", {100, 700}, {400, 900}, {400, 700}},
                    Placement{"mirrored", "400 900 100 700 100 900", {400, 900}, {100, 700}, {100, 900}},
                    Placement{"rotated_90", "500 500 300 800 500 800", {500, 500}, {300, 800}, {500, 800}},
                    // atan(3/4): R = P + 300 (0.8, 0.6), Q = R + 200 (0.6, -0.8).
                    Placement{"rotated_37", "200 600 560 620 440 780", {200, 600}, {560, 620}, {440, 780}}),
    [](const testing::TestParamInfo<Placement>& i) { return std::string(i.param.name); });

// OnCellArray over a document of its own, for records a clear-text file
// cannot carry.
struct CellHarness {
  // A mode 0 document draws at once. A mode 1 document is a symbol library, whose elements are
  // recorded in the pass instead.
  WCGMDocument doc{0};
  FLTCLIPDATA record;
  cgmimport::ImportPassContext pass;
  importtest::RecordingPort port;
  cgmimport::HostServices services{&port, nullptr, nullptr, nullptr};
  cgmimport::ImportCallbackContext ctx;
  CgmCallbackInfo info{55, 0};
  // The context and the user data point at this object's own members, so a harness must stay where
  // it was built and not be copied.
  CellHarness() {
    doc.metafile.version = 3;
    ctx.document = &doc;
    ctx.record = &record;
    ctx.pass = &pass;
    ctx.host = &services;
    info.userData = cgmimport::AsUserData(&ctx);
  }
  // Puts P at the top left of a 200 by 100 area and returns the callback's result: 0 when the
  // element was handled, 1 when it failed.
  int Draw(CgmCellArray rec) {
    const auto corner = [](double x, double y) {
      CgmPoint p{};
      // The tag tells which member of a coordinate is valid, so it is set along with the real
      // value.
      p.x.tag = p.y.tag = kCgmVdcReal;
      p.x.r = x;
      p.y.r = y;
      return p;
    };
    rec.p = corner(0, 100);
    rec.q = corner(200, 0);
    rec.r = corner(200, 100);
    return cgmimport::OnCellArray(&info, &rec);
  }
};

// Declared ahead of its definition because the tests above that use it, and the default mode 0 for
// indexed colour belongs to this first declaration. Mode 1 is direct colour.
CgmCellArray Record(int32_t nx, int32_t ny, int32_t precision, int32_t representation, const std::vector<uint8_t>& data,
                    uint32_t mode = 0);

TEST(CellArray, DirectColourScalesThroughTheExtentAtEveryPrecision) {
  struct Case {
    int32_t precision;
    uint32_t maximum;
    std::vector<uint8_t> data;  // two cells
  };
  // At 16 bits 0x8000 is 32768 of 65535, which scales to 127.501 and rounds to 128, the value the
  // 8-bit case gives directly. At one bit 0x8C is 100 011 00: red, then cyan, then two unused
  // bits.
  const Case cases[] = {
      {16, 65535, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xFF, 0xFF}},
      {8, 255, {255, 0, 0, 0, 128, 255}},
      // One bit per component: three bits per cell, not three bytes.
      {1, 1, {0x8C, 0}},
  };
  for (const Case& c : cases) {
    CellHarness h;
    // The maximum is the component value that becomes 255, so it has to follow the precision of
    // the case.
    for (int i = 0; i < 3; ++i) h.doc.currentState.colourValueExtent.maximum[i] = c.maximum;
    ASSERT_EQ(h.Draw(Record(2, 1, c.precision, 1, c.data, 1)), 0) << c.precision;
    const auto images = h.port.Of(PortCall::kImage);
    ASSERT_EQ(images.size(), 1u);
    const RasterImage& im = images[0]->image;
    ASSERT_EQ(im.kind, cgmimport::kRasterRgb);
    EXPECT_EQ(Pixel(im, 0, 0), (cgmimport::Rgb{255, 0, 0})) << c.precision;
    // One bit cannot hold a half, so the second cell's green is full there.
    const cgmimport::Rgb second = c.precision == 1 ? cgmimport::Rgb{0, 255, 255} : cgmimport::Rgb{0, 128, 255};
    EXPECT_EQ(Pixel(im, 1, 0), second) << c.precision;
  }
}

TEST(CellArray, BadRecordsFailTheElementWithoutDrawing) {
  CellHarness h;
  const std::vector<uint8_t> ten(10, 1);
  // Ten bytes cannot back ten billion cells, and the next record has no data at all. Both must
  // fail before an image reaches the port.
  EXPECT_EQ(h.Draw(Record(100000, 100000, 8, 1, ten)), 1);
  EXPECT_EQ(h.Draw(Record(3, 3, 8, 1, {})), 1);
  EXPECT_TRUE(h.port.Of(PortCall::kImage).empty());
  // The same in a symbol library is recorded, not drawn.
  WCGMDocument library(1);
  // Swapping the document pointer is enough to change from drawing to recording; the pass and the
  // port remain the same, so the port staying empty is meaningful.
  h.ctx.document = &library;
  EXPECT_EQ(h.Draw(Record(2, 1, 8, 1, {0, 1})), 0);
  EXPECT_TRUE(h.port.Of(PortCall::kImage).empty());
  ASSERT_EQ(h.pass.primitives.size(), 1u);
  EXPECT_EQ(h.pass.primitives[0].kind, cgmimport::kPrimImage);
  ASSERT_TRUE(h.pass.primitives[0].image);
  EXPECT_EQ(h.pass.primitives[0].image->image.width, 2);
}

TEST(CellArray, IndexesAboveAByteAreLookedUp) {
  std::string table = "COLRTABLE 0";
  // Entry 299 is (43, 1, 7) and entry 43 is (43, 0, 7). An index cut down to a byte would turn 299
  // into 43 and show up in the green component.
  for (int i = 0; i < 300; ++i) table += " " + std::to_string(i % 256) + " " + std::to_string(i / 256) + " 7";
  RasterRun run(table + ";\nCELLARRAY 0 100 200 0 200 100 2 1 65535 299 5;\n", "",
                "COLRINDEXPREC 32767;\nMAXCOLRINDEX 299;\n");
  ASSERT_EQ(run.result, 1);
  ASSERT_EQ(run.Images().size(), 1u);
  const RasterImage& im = run.Images()[0]->image;
  EXPECT_EQ(Pixel(im, 0, 0), (cgmimport::Rgb{43, 1, 7}));
  EXPECT_EQ(Pixel(im, 1, 0), (cgmimport::Rgb{5, 0, 7}));
}

TEST(CellArray, WhiteAndBlackTwoColourArraysAreOneBitOthersKeepTheirColours) {
  RasterRun bw("COLRTABLE 0 255 255 255 0 0 0;\nCELLARRAY 0 100 200 0 200 100 2 1 1 0 1;\n", "", kMf);
  ASSERT_EQ(bw.Images().size(), 1u);
  const PortCall& b = *bw.Images()[0];
  EXPECT_EQ(b.image.kind, cgmimport::kRasterBitonal);
  // A set pixel is white, so index 0, white in this table, becomes 1 and index 1 becomes 0. The
  // white is carried by the fill colour checked below.
  EXPECT_EQ(b.image.pixels, (std::vector<uint8_t>{1, 0}));
  ASSERT_TRUE(b.attr.outline && b.attr.fill);
  EXPECT_EQ(b.attr.fill->colour, host::CLR_COLORSPEC::MakeRGB(255, 255, 255));

  // The same one-bit data with a red and blue table: the colours have to survive, whichever kind
  // of image holds them.
  RasterRun red("COLRTABLE 0 255 0 0 0 0 255;\nCELLARRAY 0 100 200 0 200 100 2 1 1 0 1;\n", "", kMf);
  ASSERT_EQ(red.Images().size(), 1u);
  const RasterImage& im = red.Images()[0]->image;
  EXPECT_EQ(Pixel(im, 0, 0), kRed);
  EXPECT_EQ(Pixel(im, 1, 0), kBlue);
}

TEST(CellArray, TransparentIndexedCellColourMasksItsCells) {
  RasterRun run(std::string(kTable) + "TRANSPCELLCOLR ON 1;\nCELLARRAY 0 100 300 0 300 100 3 1 255 0 1 2;\n", "", kMf);
  ASSERT_EQ(run.result, 1) << platform::Utf16ToUtf8(run.Message());
  ASSERT_EQ(run.Images().size(), 1u);
  // One mask byte per cell, 0 where the cell is transparent: index 1 sits in the middle.
  EXPECT_EQ(run.Images()[0]->image.mask, (std::vector<uint8_t>{1, 0, 1}));
}

TEST(CellArray, TwoAndFourBitArraysAreSkippedAndTheDrawingKept) {
  // A local precision of 3 means two bits per cell. Such an array is passed over without failing
  // the import, so the line after it must still arrive.
  RasterRun run(std::string(kTable) + "CELLARRAY 0 100 200 0 200 100 2 1 3 0 1;\nLINE 0 0 10 10;\n", "", kMf);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.Images().empty());
  EXPECT_EQ(run.port.Count(PortCall::kPolyCurve), 1u);
}

// Layouts straight from records, as the binary decoder delivers them.
CgmCellArray Record(int32_t nx, int32_t ny, int32_t precision, int32_t representation, const std::vector<uint8_t>& data,
                    uint32_t mode) {
  CgmCellArray r{};
  r.colourMode = mode;
  r.nx = nx;
  r.ny = ny;
  r.localPrecision = precision;
  r.representation = representation;
  r.dataSize = static_cast<uint32_t>(data.size());
  // The bytes are not copied, so the vector must live as long as the record is used. A temporary
  // passed within one call expression lasts until that expression ends.
  r.data = data.data();
  r.integerPrecision = 1;  // 16-bit run counts
  return r;
}

std::vector<uint32_t> Cells(const CgmCellArray& rec) {
  cgmimport::CellLayout l;
  EXPECT_EQ(cgmimport::LayoutOf(rec, &l), cgmimport::kCellsUsable);
  // Cells start as 99, a value no test uses, so one that ReadCells never reports is noticed. A
  // callback covers n cells from the given start; v[0] suffices because these records have one
  // component per cell.
  std::vector<uint32_t> out(l.cells(), 99);
  cgmimport::ReadCells(l, rec.data, rec.dataSize, [&](uint64_t cell, const uint32_t* v, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) out[cell + i] = v[0];
  });
  return out;
}

TEST(CellLayout, RowsAreWordAlignedUnlessTheDataIsExactlyUnpadded) {
  // Odd rows of 3 cells carry one pad byte each.
  const std::vector<uint8_t> padded{1, 2, 3, 0, 4, 5, 6, 0};
  EXPECT_EQ(Cells(Record(3, 2, 8, 1, padded)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  const std::vector<uint8_t> tight{1, 2, 3, 4, 5, 6};
  // Six bytes are exactly 3 x 2 cells, so no padding is assumed; the eight bytes above can only
  // fit with it.
  EXPECT_EQ(Cells(Record(3, 2, 8, 1, tight)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  // Run length: 16-bit counts, each row padded to a word.
  const std::vector<uint8_t> runs{0, 2, 7, 0, 1, 8, 0, 3, 9, 0};
  // The first row is 2 of 7 and 1 of 8, six bytes and already even; the second is 3 of 9, three
  // bytes and one of padding.
  EXPECT_EQ(Cells(Record(3, 2, 8, 0, runs)), (std::vector<uint32_t>{7, 7, 8, 9, 9, 9}));
  // One bit per cell, rows on 16-bit boundaries.
  const std::vector<uint8_t> bits{0xA0, 0x00, 0x40, 0x00};
  // 0xA0 starts with the bits 1 0 1 and 0x40 with 0 1 0; the other thirteen bits of each word are
  // padding.
  EXPECT_EQ(Cells(Record(3, 2, 1, 1, bits)), (std::vector<uint32_t>{1, 0, 1, 0, 1, 0}));
}

TEST(CellLayout, SizesNoDataCanBackAreRefusedBeforeAnythingIsSized) {
  const std::vector<uint8_t> ten(10, 0);
  cgmimport::CellLayout l;
  struct Case {
    int32_t nx, ny, precision, representation;
    cgmimport::CellLayoutCheck want;
  };
  // 100000 x 100000 does not fit in 32 bits, while 5000 x 5000 does, so both the product and its
  // backing are tested. A run needs three bytes here, so ten bytes cannot start 1000 rows. The
  // last case uses exactly all ten.
  const Case cases[] = {
      {100000, 100000, 8, 1, cgmimport::kCellsBad},  // ten bytes for ten billion cells
      {5000, 5000, 8, 1, cgmimport::kCellsBad},
      {1, 1000, 8, 0, cgmimport::kCellsBad},  // more rows than run entries
      {0, 3, 8, 1, cgmimport::kCellsBad},
      {-2, 3, 8, 1, cgmimport::kCellsBad},
      {3, 3, 4, 1, cgmimport::kCellsSkipped},
      {3, 3, 12, 1, cgmimport::kCellsBad},
      {10, 1, 8, 1, cgmimport::kCellsUsable},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cgmimport::LayoutOf(Record(c.nx, c.ny, c.precision, c.representation, ten), &l), c.want)
        << c.nx << " x " << c.ny << " at " << c.precision;
}

TEST(CellArray, CorpusCellArrayIsDrawn) {
  const std::string path = std::string(CGM_CORPUS_DIR) + "/allelm01.cgm";
  // Opened just to learn whether the corpus is there; without it the test is skipped, not failed.
  if (FILE* f = std::fopen(path.c_str(), "rb")) std::fclose(f);
  else GTEST_SKIP() << "corpus not found at " << path;
  ImportRun run;
  importtest::MetafileOnDisk file(importtest::U16(path));
  run.Run(file);
  ASSERT_EQ(run.result, 1) << platform::Utf16ToUtf8(run.Message());
  const auto images = run.port.Of(PortCall::kImage);
  ASSERT_EQ(images.size(), 1u);
  // A 2 x 2 run-length array: red, green over blue, yellow, P at the top left.
  const RasterImage& im = images[0]->image;
  ASSERT_EQ(im.width, 2);
  ASSERT_EQ(im.height, 2);
  EXPECT_EQ(Pixel(im, 0, 1), kRed);
  EXPECT_EQ(Pixel(im, 1, 1), kGreen);
  EXPECT_EQ(Pixel(im, 0, 0), kBlue);
  EXPECT_EQ(Pixel(im, 1, 0), kYellow);
}

}  // namespace
