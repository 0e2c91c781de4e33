/*
 * Feeds hand-built CGM tiles and raster columns to the import code and checks the pixels,
 * placement and return codes that come out. TileHarness goes through the callbacks: Begin, Tile
 * once per tile, then End, after which the finished image is found among the calls its recording
 * port has kept. Decoder skips the callbacks and hands single TileRequest objects to
 * DecompressTile, so each compression type can be compared with the picture it was made from.
 * Those pictures are built in memory and coded by the project's own encoders, the tiffcp tool,
 * libjpeg or the PNG test helper. The LZW decoder and the PNG file assembly are also called on
 * their own.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "host/fenflt/flt_clip_data.h"
#include "import/import_context.h"
#include "import/lzw_decoder.h"
#include "import/raster_callbacks.h"
#include "import/tile_decompression.h"
#include "model/bitonal_codec.h"
#include "model/document.h"
#include "tests/import/import_test_support.h"
#include "tests/import/png_bytes.h"

namespace {

using cgmimport::Rgb;
using cgmimport::TileCells;
using cgmimport::TileRequest;
using importtest::PortCall;

// The callbacks over a document of their own: VDC is host units.
struct TileHarness {
  WCGMDocument doc{0};
  FLTCLIPDATA record;
  cgmimport::ImportPassContext pass;
  importtest::RecordingPort port;
  // Members are initialised in the order they are declared: the importer is built over `record`,
  // and `services` takes the addresses of `port` and the importer, so these two lines have to stay
  // below what they use.
  std::unique_ptr<cgmimport::RasterImporter> images = cgmimport::MakeHostRasterImporter(record);
  cgmimport::HostServices services{&port, nullptr, nullptr, images.get()};
  cgmimport::ImportCallbackContext ctx;
  CgmCallbackInfo info{};

  // Sets up what the tests count on: version 3, since version 2 makes the tile callbacks do
  // nothing, and five colours for indices 0 to 4. `ctx` and `info` hold pointers to members of
  // this same object, so a harness must stay where it was constructed.
  TileHarness() {
    doc.metafile.version = 3;
    doc.currentState.colourTable = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ctx.document = &doc;
    ctx.record = &record;
    ctx.pass = &pass;
    ctx.host = &services;
    info.userData = cgmimport::AsUserData(&ctx);
  }
  // Takes the array by value so that a temporary from Grid can be passed and still has an address
  // for the callback.
  int Begin(CgmBeginTileArray b) {
    info.elementCode = 103;
    return cgmimport::OnBeginTileArray(&info, &b);
  }
  // Sends one tile with colour mode 0, so at the default precision of 8 each byte is one index
  // into the colour table. Empty data goes out as a null pointer with size 0. The tile only
  // borrows `data` for the length of the call.
  int Tile(int32_t compression, const std::vector<uint8_t>& data, CgmSdrMember* params = nullptr,
           int32_t precision = 8) {
    CgmTile t{};
    t.colourMode = 0;
    t.compressionType = compression;
    t.cellColourPrecision = precision;
    t.parameters = params;
    t.dataSize = static_cast<uint32_t>(data.size());
    t.data = data.empty() ? nullptr : data.data();
    info.elementCode = 106;
    return cgmimport::OnTile(&info, &t);
  }
  int End() {
    info.elementCode = 104;
    return cgmimport::OnEndTileArray(&info);
  }
  std::vector<const PortCall*> Images() const { return port.Of(PortCall::kImage); }
};

// The image size is given apart from the tile grid because offsets cut cells away: two tiles of 2
// cells with an offset of 1 leave 3. The members not set here are zero.
CgmBeginTileArray Grid(int32_t tilesX, int32_t tilesY, int32_t w0, int32_t h0, int32_t cellsX, int32_t cellsY,
                       int32_t offX = 0, int32_t offY = 0, uint32_t mode = 0) {
  CgmBeginTileArray b{};
  b.colourMode = mode;
  // The tag marks the real member `r` as the one holding the coordinate, so the two are set
  // together.
  b.position.x.tag = b.position.y.tag = kCgmVdcReal;
  b.position.x.r = b.position.y.r = 100.0;
  b.cellPathDirection = 0;
  b.lineProgressionDirection = 1;  // rows go down the page
  b.tilesInPath = tilesX;
  b.tilesInLine = tilesY;
  b.cellsPerTilePath = w0;
  b.cellsPerTileLine = h0;
  b.cellSizePath = 0.1;  // ten VDC units per cell
  b.cellSizeLine = 0.1;
  b.imageOffsetPath = offX;
  b.imageOffsetLine = offY;
  b.imageCellsPath = cellsX;
  b.imageCellsLine = cellsY;
  return b;
}

// Pixel at column x of image row y counted from the top.
Rgb TopPixel(const cgmimport::RasterImage& im, int x, int y) {
  // RasterImage keeps its bottom row first and has no padding between rows. In a 3 x 3 image,
  // column 1 of the top row starts at byte (2 * 3 + 1) * 3 = 21.
  const size_t i = (static_cast<size_t>(im.height - 1 - y) * im.width + x) * 3;
  return {im.pixels[i], im.pixels[i + 1], im.pixels[i + 2]};
}

TEST(TileArray, OffsetsCropTheFirstTileRowAndColumnAcrossTwoTileRows) {
  TileHarness h;
  // 2 x 2 tiles of 2 x 2 indexed cells, offset one cell each way: a 3 x 3 image.
  ASSERT_EQ(h.Begin(Grid(2, 2, 2, 2, 3, 3, 1, 1)), 0);
  // Tiles come along the path first, then line by line. Put together, their rows read 0 1 4 0, 2 3
  // 1 2, 3 4 2 3 and 0 1 4 0. Dropping the first row and column leaves the image 3 1 2, 4 2 3, 1 4
  // 0.
  const std::vector<uint8_t> tiles[4] = {{0, 1, 2, 3}, {4, 0, 1, 2}, {3, 4, 0, 1}, {2, 3, 4, 0}};
  for (const auto& t : tiles) ASSERT_EQ(h.Tile(cgmimport::kTileBitmap, t), 0);
  ASSERT_EQ(h.End(), 0);
  ASSERT_EQ(h.Images().size(), 1u);
  const auto& im = h.Images()[0]->image;
  ASSERT_EQ(im.width, 3);
  ASSERT_EQ(im.height, 3);
  // The colours by index: black white red green blue.
  const Rgb c[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Top row: tile 0's cell (1,1) = 3, then tile 1's second row 1, 2.
  EXPECT_EQ(TopPixel(im, 0, 0), c[3]);
  EXPECT_EQ(TopPixel(im, 1, 0), c[1]);
  EXPECT_EQ(TopPixel(im, 2, 0), c[2]);
  // Second tile row starts at image row 1, not below it.
  EXPECT_EQ(TopPixel(im, 0, 1), c[4]);
  EXPECT_EQ(TopPixel(im, 1, 1), c[2]);
  EXPECT_EQ(TopPixel(im, 2, 2), c[0]);
}

struct Direction {
  // The path counts quarter turns counterclockwise from +x, with y pointing up. Progression 0 puts
  // the next row a quarter turn counterclockwise from the path, and 1 puts it clockwise. Path 1
  // with progression 0 therefore goes up to (100, 120) and then left to (80, 120).
  int32_t path, progression;
  bool mirrored;
  // Where the first cell and the end of the first row land (host units).
  double px, py, rx, ry, qx, qy;
};

// Runs one body for the four paths with both progressions, and again for four of these
// combinations with x mirrored.
class TileDirections : public testing::TestWithParam<Direction> {};

TEST_P(TileDirections, CornersFollowPathProgressionAndExtent) {
  const Direction& d = GetParam();
  TileHarness h;
  // Negates x on the way from VDC to host units, so the start (100, 100) lands at (-100, 100) and
  // path 0 runs on to x = -120.
  if (d.mirrored) h.doc.vdcToHost.a = -1;
  CgmBeginTileArray b = Grid(1, 1, 2, 2, 2, 2);
  b.cellPathDirection = d.path;
  b.lineProgressionDirection = d.progression;
  ASSERT_EQ(h.Begin(b), 0);
  ASSERT_EQ(h.Tile(cgmimport::kTileBitmap, {2, 3, 4, 0}), 0);
  ASSERT_EQ(h.End(), 0);
  ASSERT_EQ(h.Images().size(), 1u);
  const PortCall& c = *h.Images()[0];
  const Matrix2x3& m = c.matrix;
  // The lower left corner of the bounds is taken to be the origin, so `right` and `top` serve as
  // the width and height of the image in its own space.
  const double w = c.bounds.right, ht = c.bounds.top;
  auto at = [&](double x, double y) { return std::pair{m.a * x + m.b * y + m.c, m.d * x + m.e * y + m.f}; };
  // These are the start of the first row, its end, and the end of the last row; y grows upwards,
  // so the first row lies at `ht`. Three corners that are not on one line fix all six matrix
  // coefficients, so a wrong turn, flip or scale shows in at least one of them.
  const auto p = at(0, ht), r = at(w, ht), q = at(w, 0);
  EXPECT_NEAR(p.first, d.px, 1e-6);
  EXPECT_NEAR(p.second, d.py, 1e-6);
  EXPECT_NEAR(r.first, d.rx, 1e-6);
  EXPECT_NEAR(r.second, d.ry, 1e-6);
  EXPECT_NEAR(q.first, d.qx, 1e-6);
  EXPECT_NEAR(q.second, d.qy, 1e-6);
}

// The image is 20 x 20 VDC units at (100, 100).
INSTANTIATE_TEST_SUITE_P(AllPaths, TileDirections,
                         testing::Values(Direction{0, 0, false, 100, 100, 120, 100, 120, 120},
                                         Direction{0, 1, false, 100, 100, 120, 100, 120, 80},
                                         Direction{1, 0, false, 100, 100, 100, 120, 80, 120},
                                         Direction{1, 1, false, 100, 100, 100, 120, 120, 120},
                                         Direction{2, 0, false, 100, 100, 80, 100, 80, 80},
                                         Direction{2, 1, false, 100, 100, 80, 100, 80, 120},
                                         Direction{3, 0, false, 100, 100, 100, 80, 120, 80},
                                         Direction{3, 1, false, 100, 100, 100, 80, 80, 80},
                                         Direction{0, 0, true, -100, 100, -120, 100, -120, 120},
                                         Direction{1, 1, true, -100, 100, -100, 120, -120, 120},
                                         Direction{2, 0, true, -100, 100, -80, 100, -80, 80},
                                         Direction{3, 1, true, -100, 100, -100, 80, -80, 80}));

// Each block has a harness of its own, so no state passes from one case to the next. A return of 0
// lets the import go on and 1 reports a failure.
TEST(TileArray, HarmlessElementsAreSkippedAndBadOnesFailCleanly) {
  {
    TileHarness h;  // version 2: nothing happens, END included
    h.doc.metafile.version = 2;
    EXPECT_EQ(h.Begin(Grid(1, 1, 2, 2, 2, 2)), 0);
    EXPECT_EQ(h.Tile(cgmimport::kTileBitmap, {1, 2, 3, 4}), 0);
    EXPECT_EQ(h.End(), 0);
    EXPECT_TRUE(h.Images().empty());
  }
  {
    TileHarness h;  // an empty array
    EXPECT_EQ(h.Begin(Grid(0, 1, 2, 2, 2, 2)), 0);
    EXPECT_EQ(h.End(), 0);
    EXPECT_TRUE(h.Images().empty());
  }
  {
    TileHarness h;  // a bitmap tile shorter than one row
    ASSERT_EQ(h.Begin(Grid(1, 1, 4, 2, 4, 2)), 0);
    // Four cells of 8 bits need 4 bytes per row, and only 3 are given.
    EXPECT_EQ(h.Tile(cgmimport::kTileBitmap, {1, 2, 3}), 1);
  }
  {
    TileHarness h;  // compression type beyond the known ones
    ASSERT_EQ(h.Begin(Grid(1, 1, 2, 2, 2, 2)), 0);
    EXPECT_EQ(h.Tile(10, {1, 2, 3, 4}), 1);
  }
  {
    TileHarness h;  // sizes past the caps
    // The image would have 10,000,000,000 cells, more than 32 bits can count. The refusal already
    // comes from Begin, before any tile data is seen.
    EXPECT_EQ(h.Begin(Grid(1, 1, 100000, 100000, 100000, 100000)), 1);
  }
  {
    TileHarness h;  // a new array drops the unfinished one's image
    ASSERT_EQ(h.Begin(Grid(1, 1, 2, 2, 2, 2)), 0);
    ASSERT_EQ(h.Tile(cgmimport::kTileBitmap, {1, 1, 1, 1}), 0);
    // There is no End before this second Begin. The one image that is recorded is the 1 x 1
    // picture, so the 2 x 2 cells are neither drawn nor mixed into it.
    ASSERT_EQ(h.Begin(Grid(1, 1, 1, 1, 1, 1)), 0);
    ASSERT_EQ(h.Tile(cgmimport::kTileBitmap, {2}), 0);
    ASSERT_EQ(h.End(), 0);
    ASSERT_EQ(h.Images().size(), 1u);
    EXPECT_EQ(h.Images()[0]->image.width, 1);
  }
}

TEST(GdpRaster, ColumnsFormOneImageAndAreDroppedAfterIt) {
  TileHarness h;
  // Two columns of three big-endian samples; the second is one sample short.
  const std::vector<uint8_t> first{0, 2, 0, 3, 0, 4}, second{0, 1, 0, 0};
  // A copy with its own element code. The user data pointer in it is the same, so the callbacks
  // still work on the harness's document.
  CgmCallbackInfo info = h.info;
  info.elementCode = 56;
  // Each call adds one column, not a row: the two calls give an image 2 wide, and the samples of a
  // call run from top to bottom.
  EXPECT_EQ(cgmimport::OnGdpRasterRow(&info, first.data(), first.size()), 0);
  EXPECT_EQ(cgmimport::OnGdpRasterRow(&info, second.data(), second.size()), 0);
  CgmGdpImageBlock block{};
  block.a0_7[0] = 10;     // top-left corner
  block.a0_7[1] = 50;
  block.a8_13[0] = 5;     // cell height
  block.a8_13[2] = 4;     // cell width
  block.b1_3[2] = 3;      // samples per column
  EXPECT_EQ(cgmimport::OnGdpRasterImage(&info, &block), 0);
  ASSERT_EQ(h.Images().size(), 1u);
  const PortCall& c = *h.Images()[0];
  ASSERT_EQ(c.image.width, 2);
  ASSERT_EQ(c.image.height, 3);
  // Sample 0 is the top row; the missing sample stays black.
  EXPECT_EQ(TopPixel(c.image, 0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(TopPixel(c.image, 0, 2), (Rgb{0, 0, 255}));
  EXPECT_EQ(TopPixel(c.image, 1, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(TopPixel(c.image, 1, 2), (Rgb{0, 0, 0}));
  const Matrix2x3& m = c.matrix;
  // The top left corner must land on (10, 50). Two columns of width 4 end at x = 10 + 8 = 18, and
  // three cells of height 5 reach down to y = 50 - 15 = 35, which is the matrix offset `f` because
  // the image's own origin is its lower left corner.
  EXPECT_NEAR(m.b * c.bounds.top + m.c, 10, 1e-9);
  EXPECT_NEAR(m.e * c.bounds.top + m.f, 50, 1e-9);
  EXPECT_NEAR(m.a * c.bounds.right + m.b * c.bounds.top + m.c, 18, 1e-9);
  EXPECT_NEAR(m.f, 35, 1e-9);
  // The columns wait in the document between callbacks. Any that stayed behind would turn up as
  // extra columns in the next image.
  EXPECT_TRUE(h.doc.gdpColumns.empty());
  // A zero cell size draws nothing and still drops the columns.
  EXPECT_EQ(cgmimport::OnGdpRasterRow(&info, first.data(), first.size()), 0);
  block.a8_13[2] = 0;
  EXPECT_EQ(cgmimport::OnGdpRasterImage(&info, &block), 1);
  EXPECT_EQ(h.Images().size(), 1u);
  EXPECT_TRUE(h.doc.gdpColumns.empty());
}

// ---- Decompression, each type against its source image ------------------

struct Decoder {
  WGraphicState state;
  std::unique_ptr<FLTCLIPDATA> record = std::make_unique<FLTCLIPDATA>();
  // Built over `*record`, so `record` has to be declared first.
  std::unique_ptr<cgmimport::RasterImporter> images = cgmimport::MakeHostRasterImporter(*record);
  Decoder() { state.colourTable = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}}; }
  // A status other than `want` is reported without stopping the test, and the cells come back as
  // DecompressTile left them. Tests of bad data pass the expected status and ignore the result.
  TileCells Run(TileRequest t, cgmimport::TileStatus want = cgmimport::kTileDecoded) {
    TileCells out;
    EXPECT_EQ(cgmimport::DecompressTile({&state, images.get()}, t, &out), want);
    return out;
  }
};

// A request over its own copy of the data, kept for the whole program so
// that temporaries can be passed.
TileRequest Request(int32_t compression, int32_t w, int32_t h, const std::vector<uint8_t>& bytes, bool bitonal,
                    uint32_t mode = 1) {
  // A deque does not move its elements when it grows at the end, so `data` and the pointers in
  // requests made earlier stay valid.
  static std::deque<std::vector<uint8_t>> kept;
  const std::vector<uint8_t>& data = kept.emplace_back(bytes);
  TileRequest t;
  t.compression = compression;
  t.width = w;
  t.height = h;
  t.bitonal = bitonal;
  t.colourMode = mode;
  t.data = data.data();
  t.size = data.size();
  // The colours for clear and set bits. Neither is in Decoder's colour table, so a tile painted
  // from the table, or with the two swapped, does not pass.
  t.zero = {10, 20, 30};
  t.one = {200, 100, 0};
  return t;
}

// An asymmetric 1-bit picture: an L in a 13 x 5 frame.
std::vector<uint8_t> LetterL(uint32_t w, uint32_t h) {
  // Rows are rounded up to whole bytes, so 13 pixels take 2 bytes and 5 rows take 10. The leftmost
  // pixel is the highest bit: row 0 has columns 1 and 12 set, which gives 0x40 0x08. The three
  // spare bits of a row stay clear.
  const uint32_t stride = (w + 7) / 8;
  std::vector<uint8_t> bits(stride * h, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if (x == 1 || y == h - 1 || (x == w - 1 && y == 0)) bits[y * stride + x / 8] |= 0x80 >> (x % 8);
  return bits;
}

// Compares decoded cells with packed bits, where a set bit stands for `one`. The size is asserted
// first because the loops index into `rgb` without further checks. ASSERT leaves only this helper,
// not the test that called it.
void ExpectBits(const TileCells& c, const std::vector<uint8_t>& bits, const Rgb& zero, const Rgb& one) {
  const uint32_t stride = (static_cast<uint32_t>(c.width) + 7) / 8;
  ASSERT_EQ(c.rgb.size(), static_cast<size_t>(c.width) * c.height * 3);
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x) {
      const bool set = bits[y * stride + x / 8] & (0x80 >> (x % 8));
      // TileCells has its top row first, the same order as the bits, so no flip is needed here as
      // it is in TopPixel.
      const uint8_t* p = &c.rgb[(static_cast<size_t>(y) * c.width + x) * 3];
      EXPECT_EQ((Rgb{p[0], p[1], p[2]}), set ? one : zero) << x << "," << y;
    }
}

TEST(TileDecompression, CcittTilesDecodeToTheSourceBitsInTheTilesColours) {
  Decoder d;
  const uint32_t w = 13, h = 5;
  const auto bits = LetterL(w, h);
  uint32_t size = 0;
  auto t6 = EncodeT6(h, w, (w + 7) / 8, bits.data(), &size);
  ASSERT_TRUE(t6);
  // Copied out at once, because the EncodeT4 call below writes its own length into `size`.
  const std::vector<uint8_t> t6data(t6.get(), t6.get() + size);
  auto t4 = EncodeT4(h, w, (w + 7) / 8, bits.data(), &size);
  ASSERT_TRUE(t4);
  const std::vector<uint8_t> t4data(t4.get(), t4.get() + size);
  ExpectBits(d.Run(Request(cgmimport::kTileT6, w, h, t6data, true)), bits, {10, 20, 30}, {200, 100, 0});
  ExpectBits(d.Run(Request(cgmimport::kTileT4OneDimensional, w, h, t4data, true)), bits, {10, 20, 30}, {200, 100, 0});
  // Bitmap and constant bitonal tiles.
  std::vector<uint8_t> padded;
  // Stretches each row from 2 to 3 bytes. The request names no row length, so the 3 can only be
  // had from the 15 bytes spread over 5 rows. Reading rows as 2 bytes would take 0xEE for pixels
  // from row 1 on.
  for (uint32_t y = 0; y < h; ++y) {
    padded.insert(padded.end(), bits.begin() + y * 2, bits.begin() + y * 2 + 2);
    padded.push_back(0xEE);  // row padding
  }
  ExpectBits(d.Run(Request(cgmimport::kTileBitmap, w, h, padded, true)), bits, {10, 20, 30}, {200, 100, 0});
  // This tile has no data at all, and each cell takes the `zero` colour. Ten zero bytes are the
  // same 13 x 5 frame with no bit set.
  ExpectBits(d.Run(Request(cgmimport::kTileNullBackground, w, h, {}, true)), std::vector<uint8_t>(10, 0),
             {10, 20, 30}, {200, 100, 0});
  d.Run(Request(cgmimport::kTileT6, w, h, {0xFF, 0xFF}, true), cgmimport::kTileBadData);
}

// A little-endian bilevel TIFF of one uncompressed strip, 0 white.
std::vector<uint8_t> BilevelTiff(uint32_t rows, uint32_t width, const std::vector<uint8_t>& image) {
  // The header gives the byte order, the number 42 and the offset 8 of the directory that follows
  // directly. Everything `put` appends is written low byte first to match.
  std::vector<uint8_t> t{'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) t.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const uint16_t entries = 9;
  put(entries, 2);
  // Each row is tag, type and value, with the tags rising as TIFF requires. The strip starts after
  // the header, entry count, entries and end marker: 8 + 2 + 9 * 12 + 4 = 122. `entries` must
  // equal the number of rows here, or that offset points to the wrong place.
  const uint32_t tags[][3] = {{256, 4, width}, {257, 4, rows}, {258, 3, 1}, {259, 3, 1}, {262, 3, 0},
                              {273, 4, 8 + 2 + entries * 12 + 4}, {277, 3, 1}, {278, 4, rows},
                              {279, 4, static_cast<uint32_t>(image.size())}};
  // Each value is written as 4 bytes even for type 3, a 16-bit number. In little-endian order its
  // two bytes come first in the field, which is where TIFF wants them.
  for (const auto& e : tags) put(e[0], 2), put(e[1], 2), put(1, 4), put(e[2], 4);
  // A next-directory offset of 0 ends the list of directories.
  put(0, 4);
  t.insert(t.end(), image.begin(), image.end());
  return t;
}

// Reads `n` bytes, lowest first. Bytes past the end count as 0, so a file cut short gives wrong
// numbers but no read outside the buffer.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | (at + i < b.size() ? b[at + i] : 0);
  return v;
}

// The strip tiffcp codes with the given compression, or empty.
std::vector<uint8_t> TiffcpStrip(uint32_t rows, uint32_t width, const std::vector<uint8_t>& image,
                                 const std::string& compression) {
  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's files.
  const std::string base = testing::TempDir() + "/tile_t4_" + std::to_string(::getpid());
  const auto tiff = BilevelTiff(rows, width, image);
  if (FILE* f = std::fopen((base + "_in.tif").c_str(), "wb")) {
    std::fwrite(tiff.data(), 1, tiff.size(), f);
    std::fclose(f);
  }
  // `-r` with the full row count puts the picture into a single strip, so the directory holds one
  // offset and one length directly in their entries.
  const std::string cmd = "tiffcp -c " + compression + " -r " + std::to_string(rows) + " " + base + "_in.tif " +
                          base + "_out.tif 2>/dev/null";
  const int rc = std::system(cmd.c_str());
  std::vector<uint8_t> out;
  if (FILE* f = std::fopen((base + "_out.tif").c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  // Both files are removed before the result is looked at, so a failed run leaves nothing behind
  // either.
  std::remove((base + "_in.tif").c_str());
  std::remove((base + "_out.tif").c_str());
  if (rc != 0 || out.size() < 8) return {};
  const uint32_t ifd = Le(out, 4, 4), n = Le(out, ifd, 2);
  uint32_t offset = 0, length = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // An entry is 12 bytes: tag, type, count, and the value at byte 8. A value of type 3 fills
    // only the first two bytes of that field.
    const size_t e = ifd + 2 + size_t{i} * 12;
    const uint32_t tag = Le(out, e, 2), type = Le(out, e + 2, 2);
    const uint32_t value = type == 3 ? Le(out, e + 8, 2) : Le(out, e + 8, 4);
    if (tag == 273) offset = value;
    if (tag == 279) length = value;
  }
  // The sum is done in 64 bits so that two large 32-bit values cannot wrap round and pass the
  // check. If either tag is missing its value stays 0; a missing length gives an empty strip,
  // which the caller reports.
  if (uint64_t{offset} + length > out.size()) return {};
  return std::vector<uint8_t>(out.begin() + offset, out.begin() + offset + length);
}

TEST(TileDecompression, LibtiffCodedTilesDecodeIncludingT4TwoDimensional) {
  if (std::system("command -v tiffcp >/dev/null 2>&1") != 0) GTEST_SKIP() << "libtiff-tools not installed";
  Decoder d;
  const uint32_t w = 13, h = 5;
  const auto bits = LetterL(w, h);
  const struct {
    const char* option;
    int32_t compression;
  } cases[] = {{"g4", cgmimport::kTileT6}, {"g3:1d", cgmimport::kTileT4OneDimensional},
               {"g3:2d", cgmimport::kTileT4TwoDimensional}};
  for (const auto& c : cases) {
    auto strip = TiffcpStrip(h, w, bits, c.option);
    ASSERT_FALSE(strip.empty()) << c.option;
    // Strips under 4 bytes are filled up with zeros, which come after the coded rows and leave
    // them as they are.
    if (strip.size() < 4) strip.resize(4, 0);
    ExpectBits(d.Run(Request(c.compression, w, h, strip, true)), bits, {10, 20, 30}, {200, 100, 0});
  }
}

TEST(TileDecompression, RunLengthTilesReadCountsAndPrecisionFromTheirParameters) {
  Decoder d;
  struct Case {
    // The first number gives the width of a run's count and the second the bits per colour
    // component. The third case has 1-byte counts and 16-bit components, so its red is 3, then
    // FFFF 0000 0000, and it must come out as 255, 0, 0.
    std::vector<int32_t> params;
    std::vector<uint8_t> data;
  };
  // Three cells red, one green: 2-byte counts and one byte per component.
  const Case cases[] = {
      {{1, 8}, {0, 3, 255, 0, 0, 0, 1, 0, 255, 0}},   // width code, as our export writes
      {{16, 8}, {0, 3, 255, 0, 0, 0, 1, 0, 255, 0}},  // count bits
      {{0, 16}, {3, 255, 255, 0, 0, 0, 0, 1, 0, 0, 255, 255, 0, 0}},
  };
  for (const Case& c : cases) {
    CgmSdrMember m{};
    m.storage = kSdrInt32;
    m.count = static_cast<uint32_t>(c.params.size());
    m.values = const_cast<int32_t*>(c.params.data());
    TileRequest t = Request(cgmimport::kTileRunLength, 2, 2, c.data, false);
    t.parameters = &m;
    const TileCells out = d.Run(t);
    ASSERT_EQ(out.rgb.size(), 12u);
    // The run of three red cells fills the first row and goes on into the second: runs do not stop
    // at the end of a row.
    EXPECT_EQ(out.rgb, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0})) << c.params[0];
  }
  CgmSdrMember bad{};
  // Twelve bits per component, with data that ends one byte after the count. The tile must fail.
  const int32_t values[] = {1, 12};
  bad.storage = kSdrInt32;
  bad.count = 2;
  bad.values = const_cast<int32_t*>(values);
  TileRequest t = Request(cgmimport::kTileRunLength, 2, 2, {0, 1, 1}, false);
  t.parameters = &bad;
  d.Run(t, cgmimport::kTileBadData);
  // A few bytes cannot ask for more than the tile: the run is cut.
  const int32_t big[] = {3, 8};
  // Width code 3 makes the count 4 bytes, here 4294967295, followed by one colour. The output
  // still has 4 cells of 3 bytes, so the size of the tile limits it and not the data.
  bad.values = const_cast<int32_t*>(big);
  t = Request(cgmimport::kTileRunLength, 2, 2, {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, false);
  t.parameters = &bad;
  EXPECT_EQ(d.Run(t).rgb.size(), 12u);
}

TEST(LzwDecoder, DecodesTiffCodesAndRefusesWhatTheTableCannotHold) {
  // Codes 256, 65, 66, 258, 257 at 9 bits.
  auto pack = [](const std::vector<uint32_t>& codes) {
    std::vector<uint8_t> out;
    uint64_t acc = 0;
    // `bits` counts the low bits of `acc` not yet written. Bits already written stay above them
    // and drop out through the cast to a byte.
    int bits = 0;
    for (uint32_t c : codes) {
      acc = (acc << 9) | c;
      bits += 9;
      while (bits >= 8) out.push_back(static_cast<uint8_t>(acc >> (bits -= 8)));
    }
    // The last bits are moved to the top of their byte, since codes are read from the highest bit
    // down.
    if (bits) out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
    while (out.size() < 4) out.push_back(0);
    return out;
  };
  std::vector<uint8_t> out;
  // Code 256 clears the table and 257 ends the data. After 65 and 66 the first new entry, 258, is
  // the pair 65 66, so the output is 65 66 65 66. Five codes of 9 bits are 45 bits, hence 6 bytes.
  ASSERT_TRUE(cgmimport::LzwDecoder().Decode(pack({256, 65, 66, 258, 257}).data(), 6, &out));
  EXPECT_EQ(out, (std::vector<uint8_t>{65, 66, 65, 66}));
  // The code being made (KwKwK) and no end code.
  ASSERT_TRUE(cgmimport::LzwDecoder().Decode(pack({256, 65, 258}).data(), 4, &out));
  // Code 258 is used before it is complete. It then means the previous string plus that string's
  // first byte, 65 65, and with the first 65 this makes three.
  EXPECT_EQ(out, (std::vector<uint8_t>{65, 65, 65}));
  // Only 258 could come next here, so 300 names an entry that does not exist.
  EXPECT_FALSE(cgmimport::LzwDecoder().Decode(pack({256, 65, 300}).data(), 4, &out));
  // Three bytes would hold the clear code and one more code of 9 bits, yet input of this length is
  // refused.
  EXPECT_FALSE(cgmimport::LzwDecoder().Decode(pack({256}).data(), 3, &out));
  // A long run of new codes without a clear stops at 4096 entries.
  std::vector<uint8_t> many(20000, 0);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i * 37);
  // The result is left unchecked on purpose of this step: it passes as long as the decoder gets
  // through 20000 bytes and returns.
  cgmimport::LzwDecoder().Decode(many.data(), many.size(), &out, 1 << 20);
}

// ---- JPEG and PNG through the host's filters ------------------------------

std::vector<uint8_t> Gradient(int w, int h) {
  // Red rises to the right, green downwards and blue along the diagonal, so swapped channels or
  // axes show. The divisions need a width and height of at least 2.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      p[2] = static_cast<uint8_t>((x + y) * 255 / (w + h - 2));
    }
  return rgb;
}

// Codes the picture in memory with libjpeg at quality 100. The standard error handler ends the
// process on a fatal error, so there is no failure to return.
std::vector<uint8_t> Jpeg(const std::vector<uint8_t>& rgb, int w, int h, bool grey) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The library allocates the output itself and updates `buffer` and `size`. Both are final only
  // after jpeg_finish_compress, and the caller has to release the buffer with free.
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so the fields above must be set before this
  // call and the quality after it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  while (c.next_scanline < c.image_height) {
    // A grey picture is made from the red channel alone, one byte per pixel. The row buffer is
    // sized for colour, which is enough for both.
    const uint8_t* src = &rgb[static_cast<size_t>(c.next_scanline) * w * 3];
    for (int x = 0; x < w; ++x)
      if (grey) row[x] = src[3 * x];
      else std::copy(src + 3 * x, src + 3 * x + 3, &row[3 * x]);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  free(buffer);
  return out;
}

TEST(TileDecompression, JpegTilesComeBackCloseToTheirSource) {
  Decoder d;
  const int w = 16, h = 8;
  const auto rgb = Gradient(w, h);
  for (bool grey : {false, true}) {
    const auto jpeg = Jpeg(rgb, w, h, grey);
    const TileCells out = d.Run(Request(cgmimport::kTileJpeg, w, h, jpeg, false, 0));
    ASSERT_EQ(out.rgb.size(), rgb.size());
    int worst = 0;
    for (size_t i = 0; i < rgb.size(); ++i) {
      // A grey tile must repeat the red source value in its three components: for i = 7, i / 3 * 3
      // is 6, the red of that pixel.
      const int want = grey ? rgb[i / 3 * 3] : rgb[i];
      worst = std::max(worst, std::abs(int(out.rgb[i]) - want));
    }
    // JPEG loses detail even at quality 100, so the largest difference in any component is limited
    // instead of asking for equal bytes.
    EXPECT_LE(worst, 24) << (grey ? "grey" : "colour");
  }
  // Data that is no JPEG fails the tile, and no host filter at all does too.
  d.Run(Request(cgmimport::kTileJpeg, w, h, {1, 2, 3, 4}, false), cgmimport::kTileBadData);
  // Calls DecompressTile directly because Run passes an importer each time. The JPEG itself is
  // valid, so only the null importer can make it fail.
  TileCells out;
  EXPECT_EQ(cgmimport::DecompressTile({&d.state, nullptr}, Request(cgmimport::kTileJpeg, w, h, Jpeg(rgb, w, h, false), false), &out),
            cgmimport::kTileBadData);
}

// A paletted PNG of four colours in a 5 x 3 picture.
std::vector<uint8_t> PalettedPng() {
  // One palette index per byte. Each row starts one colour later than the row above, so a shifted
  // or swapped row shows.
  std::vector<uint8_t> samples;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) samples.push_back(static_cast<uint8_t>((x + y) % 4));
  return testing_support::EncodePng(5, 3, PNG_COLOR_TYPE_PALETTE, samples,
                                    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}});
}

TEST(TileDecompression, PngTilesJoinTheirParameterChunksAndData) {
  Decoder d;
  const auto png = PalettedPng();
  // Split after IHDR: signature and IHDR go into parameter records, the rest
  // stays tile data.
  const size_t ihdrEnd = 8 + 25;
  std::vector<uint8_t> params{0x00, 0x14, 0x00, 0x01};
  // Copying starts at byte 8, so the PNG signature is in neither the parameters nor the tile data.
  // The assembled file still has to equal `png`, which means AssemblePngFile adds the signature.
  params.insert(params.end(), png.begin() + 8, png.begin() + ihdrEnd);
  params.push_back(0);  // IHDR's 13 data bytes are odd: the record is padded
  // PLTE (12 data bytes: even) in a second record.
  const size_t plteEnd = ihdrEnd + 12 + 12;
  // Four palette colours are 12 bytes, and length, type and checksum add 12 more. The 24 bytes are
  // even, so no padding follows.
  params.insert(params.end(), {0x00, 0x14, 0x00, 0x01});
  params.insert(params.end(), png.begin() + ihdrEnd, png.begin() + plteEnd);
  const std::vector<uint8_t> data(png.begin() + plteEnd, png.end());
  CgmSdrMember m{};
  // Raw bytes are measured by `length`, where the integer parameters of the run-length test use
  // `count`.
  m.storage = kSdrRawBytes;
  m.length = static_cast<uint32_t>(params.size());
  m.values = params.data();
  std::vector<uint8_t> file;
  ASSERT_TRUE(cgmimport::AssemblePngFile(&m, data.data(), data.size(), &file));
  EXPECT_EQ(file, png);
  TileRequest t = Request(cgmimport::kTilePng, 5, 3, data, false);
  t.parameters = &m;
  const TileCells out = d.Run(t);
  const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const uint8_t* p = &out.rgb[(static_cast<size_t>(y) * 5 + x) * 3];
      EXPECT_EQ((Rgb{p[0], p[1], p[2]}), colours[(x + y) % 4]) << x << "," << y;
    }
  // A chunk length past the parameter bytes is refused.
  params[7] = 0x7F;
  // Byte 7 is the low byte of the IHDR length, after the 4-byte record header and three zero
  // bytes. It changes from 13 to 127, while all the parameters together are only 58 bytes.
  m.values = params.data();
  EXPECT_FALSE(cgmimport::AssemblePngFile(&m, data.data(), data.size(), &file));
  // Parameters that carry no records: signature and data alone.
  CgmSdrMember none{};
  // Everything after the signature is passed as tile data, so nothing but the signature has to be
  // added.
  ASSERT_TRUE(cgmimport::AssemblePngFile(&none, png.data() + 8, png.size() - 8, &file));
  EXPECT_EQ(file, png);
}

}  // namespace
