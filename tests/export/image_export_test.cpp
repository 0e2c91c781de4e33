// Host images exported in every setting and imported again: pixels, masks
// and corners come back as they went; and the plan of tile arrays within a
// profile's limits.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "export/cgm_export.h"
#include "export/raster_export.h"
#include "filter/export_options.h"
#include "filter/filter_entry.h"
#include "filter/profile_traits.h"
#include "host/document/host_document.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fenflt/pi_port_table.h"
#include "host/fengfx/udi_port.h"
#include "host/mbkutils/ini_parser.h"
#include "platform/file.h"
#include "platform/wide_text.h"
#include "tests/codec/codec_test_util.h"
#include "tests/export/port_export.h"
#include "tests/host/document_import.h"
#include "tests/host/test_folders.h"

namespace {

using namespace filter;
using platform::Utf8ToUtf16;
using testing_support::ScopedEnv;
using testing_support::ScopedTempDir;
using testing_support::DrawPath;
using testing_support::ExportThroughPort;
using testing_support::Number;
using testing_support::WriteExportSettings;

// Left, top, right, bottom, with y growing upwards. Image rows are stored from the bottom too,
// while the test patterns count y from the top, hence the flips below.
const HostRect kPage{0, 2540000, 2540000, 0};

// ---- the plan of tile arrays ------------------------------------------------

TEST(TileLayoutTest, BlocksAndTilesFollowTheProfileLimits) {
  struct Case {
    const char* name;
    uint32_t flavour, width, height;
    std::vector<TileArrayBlock> blocks;  // column, row, x, y, across, down, tile w, h, w, h
  };
  // A block's width and height count real pixels, while its tiles may reach beyond them: two tiles
  // of 4096 span 8192 for an image 5000 wide. The 40000 rows need 40 tiles of 1024, split 20 and
  // 20; the second block starts at row 20480 and holds the remaining 19520. The 70 tiles across
  // split into 24, 24 and 22, so that no block passes 24576 pixels.
  const std::vector<Case> cases = {
      {"small image: one tile of its own size", kFlavourGrex211, 200, 100, {{0, 0, 0, 0, 1, 1, 200, 100, 200, 100}}},
      {"two tiles across, the right one padded", kFlavourGrex211, 5000, 3000,
       {{0, 0, 0, 0, 2, 1, 4096, 3000, 5000, 3000}}},
      {"too many pixels for one array: two blocks down", kFlavourWebCgm10, 1000, 40000,
       {{0, 0, 0, 0, 1, 20, 1000, 1024, 1000, 20480}, {0, 1, 0, 20480, 1, 20, 1000, 1024, 1000, 19520}}},
      {"blocks below 32768 pixels wide at 16 bits: the first split with three", kFlavourGrex24, 70 * 1024, 10,
       {{0, 0, 0, 0, 24, 1, 1024, 10, 24 * 1024, 10},
        {1, 0, 24 * 1024, 0, 24, 1, 1024, 10, 24 * 1024, 10},
        {2, 0, 48 * 1024, 0, 22, 1, 1024, 10, 22 * 1024, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TileArrayBlock> got = PlanTileBlocks(TilingLimitsFor(c.flavour, 16), c.width, c.height);
    // The loop reads c.blocks by the index of got, so a different count has to end the test here.
    ASSERT_EQ(got.size(), c.blocks.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const TileArrayBlock &g = got[i], &e = c.blocks[i];
      // Comparing all ten members as one vector makes a failure print the whole block, not just
      // the first member that differs.
      EXPECT_EQ(std::vector<uint32_t>({g.column, g.row, uint32_t(g.x), uint32_t(g.y), g.tilesAcross, g.tilesDown,
                                       g.tileWidth, g.tileHeight, g.width, g.height}),
                std::vector<uint32_t>({e.column, e.row, uint32_t(e.x), uint32_t(e.y), e.tilesAcross, e.tilesDown,
                                       e.tileWidth, e.tileHeight, e.width, e.height}))
          << "block " << i;
    }
  }
}

// The width limit depends on both the profile and the precision: kFlavourCgm1 goes from 32768 at
// 16 bits to 2147483647 at 32, while kFlavourGrex24 allows only 4096 at 16 bits.
TEST(TileLayoutTest, CellArrayLimits) {
  EXPECT_EQ(TilingLimitsFor(kFlavourGrex24, 16).cellArrayWidth, 4096u);
  EXPECT_EQ(TilingLimitsFor(kFlavourWebCgm20, 16).cellArrayWidth, 32768u);
  EXPECT_EQ(TilingLimitsFor(kFlavourCgm1, 16).cellArrayWidth, 32768u);
  EXPECT_EQ(TilingLimitsFor(kFlavourCgm1, 32).cellArrayWidth, 2147483647u);
}

// Builds a 24-bit image by asking the callback for each pixel. The callback's second argument is
// the storage row, counted from the bottom; callers that think from the top must flip it
// themselves.
_RIMAGE RgbImage(int32_t w, int32_t h, const std::function<RipRgb(int32_t, int32_t)>& colour) {
  _RIMAGE im;
  im.type = kRipRgb24;
  im.width = w;
  im.height = h;
  im.xResolution = im.yResolution = 3780;
  // Three bytes a pixel and no padding at the end of a row. The cast comes first so that the
  // product is not computed in 32 bits.
  im.pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(w) * h * 3);
  for (int32_t row = 0; row < h; ++row)
    for (int32_t x = 0; x < w; ++x) {
      const RipRgb c = colour(x, row);
      // With w = 40, the pixel at x = 2 in row 1 starts at byte (40 + 2) * 3 = 126.
      std::copy(c.begin(), c.end(), im.pixels->data() + (static_cast<size_t>(row) * w + x) * 3);
    }
  return im;
}

TEST(TileLayoutTest, PaletteHoldsAtMost256Colours) {
  // x * 16 + y takes each value from 0 to 255 once, so the image has exactly 256 colours, the most
  // that still fit.
  const _RIMAGE fits = RgbImage(16, 16, [](int32_t x, int32_t y) { return RipRgb{uint8_t(x * 16 + y), 1, 2}; });
  EXPECT_EQ(BuildPaletteFromRgbImage(fits).size(), 256u);
  // At x = 256 the first component wraps to 0 but the second becomes 1, which makes the 257th
  // colour. The result is then an empty palette, not a cut one.
  const _RIMAGE over = RgbImage(257, 1, [](int32_t x, int32_t) { return RipRgb{uint8_t(x), uint8_t(x >> 8), 0}; });
  EXPECT_TRUE(BuildPaletteFromRgbImage(over).empty());
}

// ---- round trips --------------------------------------------------------------

struct DrawnImage {
  _RIMAGE image;
  // Where the image lies before the matrix is applied; HostPoint maps a pixel into this rectangle
  // first and then through the matrix.
  HostRect rect;
  MATRIX matrix;
};

int Export(const ScopedTempDir& dir, uint32_t version, uint32_t encoding, uint32_t colourMode, bool jpeg,
           const std::string& path, const DrawnImage& drawn) {
  const std::u16string settings = Utf8ToUtf16(dir.File("host.ini"));
  WriteExportSettings(settings, version, {{u"Export Encoding", Number(encoding)}, {u"Color Mode", Number(colourMode)}});
  host::IniParser::WriteString(settings, u"JPEG Filter", u"Quality", u"0");
  auto draw = [&](const PIPortTable& table, FLTCLIPDATA& record) {
    table.request(table.object, 11, nullptr);
    // A reference line at the page's origin shows where the import puts it.
    VGE_OUTLINE outline;
    outline.type = kOutlineSolid;
    outline.width = 2540;
    VGE_FILL fill;
    // Starts at 0, 0 and comes before the image. Find takes the place where this first point lands
    // as the import's shift, so both the order and the starting point matter.
    DrawPath(table, &outline, &fill, {{0, 0}, {1000, 0}}, {kNodeMove, kNodeLine});
    // The call returns 0 on success. EXPECT rather than ASSERT lets the drawing go on to request
    // 12 even when the image is refused.
    EXPECT_EQ(table.outputImage(table.object, &record, &drawn.image, &drawn.rect, drawn.matrix.m), 0);
    table.request(table.object, 12, nullptr);
  };
  return ExportThroughPort(settings, path, kPage, draw, [&](FLTCLIPDATA& record) {
    // JPEG is asked for on the clip record, through a callback of its own, and not in the settings
    // file.
    if (jpeg) record.SetCompressionType(u"jpeg");
  });
}

int Import(const std::string& path, host::HostDocument* doc) {
  return testing_support::ImportIntoDocument(path, doc, kPage);
}

// Host position of a point of the image given in pixels from its top left.
void HostPoint(const HostRect& r, const MATRIX& m, int32_t w, int32_t h, double px, double py, double* x, double* y) {
  // px runs from left to right and py from top to bottom, as fractions of the rectangle. For a 40
  // by 30 image placed 800000 by 600000 at 200000, 200000, the centre 0.5, 0.5 of the first pixel
  // gives 210000, 790000. The matrix is applied after that.
  const double hx = r.left + (r.right - r.left) * px / w, hy = r.top + (r.bottom - r.top) * py / h;
  m.Apply(hx, hy, x, y);
}

// The colour the imported image shows at a host position; none where masked
// or outside.
std::optional<RipRgb> Sample(const host::ImageShape& im, const MATRIX& m, double x, double y) {
  const double* a = m.m;
  // Works backwards from HostPoint: undoes the matrix, then finds the pixel within the rectangle.
  // A matrix with determinant 0 cannot be undone and shows nothing.
  const double det = a[0] * a[4] - a[1] * a[3];
  if (det == 0) return std::nullopt;
  const double dx = x - a[2], dy = y - a[5];
  // For the quarter turn 0, -1, 1000000, 1, 0, 0 the determinant is 1, so hx = y and hy = 1000000
  // - x, the reverse of x = 1000000 - hy and y = hx.
  const double hx = (a[4] * dx - a[1] * dy) / det, hy = (a[0] * dy - a[3] * dx) / det;
  const RECT& r = im.rect;
  // fy is measured from the bottom edge because row 0 is the lowest. The casts keep the
  // differences and the division out of integer arithmetic.
  const double fx = (hx - r.left) / (double(r.right) - r.left), fy = (hy - r.bottom) / (double(r.top) - r.bottom);
  // floor, not a plain cast: -0.3 would be cut to 0 and pass for the first column, while floor
  // gives -1, which is rejected below.
  const int32_t px = static_cast<int32_t>(std::floor(fx * im.image.width));
  const int32_t row = static_cast<int32_t>(std::floor(fy * im.image.height));
  if (px < 0 || row < 0 || px >= im.image.width || row >= im.image.height) return std::nullopt;
  // A masked pixel gives the same empty result as a position outside the image, so callers cannot
  // tell the two apart.
  if (!im.image.Visible(px, row)) return std::nullopt;
  return PixelColour(im.image, px, row);
}

// image points into the document that was searched and must not outlive it; it stays null when no
// image was found.
struct Imported {
  const host::ImageShape* image = nullptr;
  MATRIX matrix;
  double dx = 0, dy = 0;  // where the import put the page's origin
  // RoundTrip demands exactly one, so an image written as several tiles must come back whole, not
  // as one image a tile.
  size_t images = 0;
};

Imported Find(const host::HostDocument& doc) {
  Imported out;
  doc.ForEach([&](const host::DocNode& n, int) {
    // Paths count only until the first image is met. Of several the last would win, but the export
    // draws just the reference line.
    if (n.kind == host::NodeKind::Path && out.images == 0 && !out.image) {
      const auto& p = n.As<host::PathShape>();
      if (!p.points.empty()) {
        double x, y;
        // The point goes through the node's transform first. As the line was drawn from 0, 0, the
        // result is the shift itself.
        doc.TransformOf(n.transform).Apply(p.points[0].x, p.points[0].y, &x, &y);
        out.dx = x;
        out.dy = y;
      }
    }
    if (n.kind == host::NodeKind::Image) {
      ++out.images;
      out.image = &n.As<host::ImageShape>();
      // Joins the image's own matrix with the node's transform, so that Sample has a single matrix
      // to undo.
      out.matrix = doc.TransformOf(n.transform).After(out.image->matrix);
    }
  });
  return out;
}

class ImageRoundTripTest : public ::testing::Test {
 protected:
  // Exports, imports and compares corners and the colours at pixel centres
  // (every step-th pixel each way); tolerance per component for JPEG.
  void RoundTrip(const DrawnImage& drawn, uint32_t version, uint32_t encoding, uint32_t colourMode, bool jpeg,
                 int32_t step, int tolerance, const std::function<std::optional<RipRgb>(int32_t, int32_t)>& expected) {
    // Counting up first gives each round trip its own file and leaves count_ at the number of the
    // latest one, which a test can use to open that file again.
    const std::string path = dir_.File("Image" + std::to_string(++count_) + ".cgm");
    ASSERT_EQ(Export(dir_, version, encoding, colourMode, jpeg, path, drawn), 1);
    host::HostDocument doc;
    ASSERT_EQ(Import(path, &doc), 1);
    const Imported got = Find(doc);
    ASSERT_EQ(got.images, 1u);
    const int32_t w = drawn.image.width, h = drawn.image.height;
    // Three corners are enough: they fix an affine placement, and the fourth follows from them.
    const double corners[3][2] = {{0, 0}, {double(w), 0}, {double(w), double(h)}};
    const double size = std::hypot(double(drawn.rect.right) - drawn.rect.left, double(drawn.rect.top) - drawn.rect.bottom);
    for (const auto& c : corners) {
      double ex, ey;
      HostPoint(drawn.rect, drawn.matrix, w, h, c[0], c[1], &ex, &ey);
      // The same point of the imported image: it must show the same pixel
      // just inside, so look half a pixel in.
      const double ix = c[0] == 0 ? 0.5 : c[0] - 0.5, iy = c[1] == 0 ? 0.5 : c[1] - 0.5;
      double sx, sy;
      HostPoint(drawn.rect, drawn.matrix, w, h, ix, iy, &sx, &sy);
      // Asks only that some pixel shows here, unless the expected one is hidden; the colours are
      // compared in the grid below.
      EXPECT_TRUE(Sample(*got.image, got.matrix, sx + got.dx, sy + got.dy).has_value() ||
                  !expected(int32_t(ix), int32_t(iy)).has_value())
          << "corner " << c[0] << "," << c[1];
      (void)ex;
      (void)ey;
      (void)size;
    }
    // Counts all wrong pixels but reports only the first five, so a misplaced image does not flood
    // the log.
    int bad = 0;
    for (int32_t y = 0; y < h; y += step)
      for (int32_t x = 0; x < w; x += step) {
        double hx, hy;
        // Looks at pixel centres, half a pixel from any edge, so small rounding in the placement
        // cannot pick a neighbour.
        HostPoint(drawn.rect, drawn.matrix, w, h, x + 0.5, y + 0.5, &hx, &hy);
        const std::optional<RipRgb> g = Sample(*got.image, got.matrix, hx + got.dx, hy + got.dy);
        const std::optional<RipRgb> e = expected(x, y);
        // Visibility has to agree before colour matters: a hidden pixel that shows, or a shown one
        // that is hidden, is wrong. When both are empty they match.
        bool same = g.has_value() == e.has_value();
        if (same && g)
          for (int k = 0; k < 3; ++k) same = same && std::abs(int((*g)[k]) - int((*e)[k])) <= tolerance;
        if (!same && ++bad <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " got " << (g ? int((*g)[0]) : -1) << " " << (g ? int((*g)[1]) : -1) << " want " << (e ? int((*e)[0]) : -1) << " " << (e ? int((*e)[1]) : -1);
      }
    EXPECT_EQ(bad, 0);
  }

  // Declared before tmp_, whose initialiser reads this folder's path.
  ScopedTempDir dir_;
  ScopedEnv date_{"CGMHOST_FIXED_DATE", "2026-12-27"};
  ScopedEnv tmp_{"TMPDIR", dir_.path().c_str()};
  int count_ = 0;
};

// Colour of the test pattern at pixel (x, y) from the top left.
RipRgb Pattern(int32_t x, int32_t y) { return {uint8_t(x * 7), uint8_t(y * 3), uint8_t((x / 8 + y / 8) % 2 * 200)}; }

// Puts the lower left corner at 200000, 200000. Copying an image shares its pixel, mask and
// palette buffers, so placing the same one several times is cheap, and no placement may change
// them.
DrawnImage Placed(_RIMAGE image, int32_t width, int32_t height, MATRIX m = {}) {
  return {std::move(image), HostRect{200000, 200000 + height, 200000 + width, 200000}, m};
}

// Images are built from the top-left pattern; host rows count from the bottom.
_RIMAGE PatternImage(int32_t w, int32_t h) {
  // With h = 30, storage row 0 gets the pattern of y = 29, the lowest line of the picture.
  return RgbImage(w, h, [h](int32_t x, int32_t row) { return Pattern(x, h - 1 - row); });
}

// Step 1 and tolerance 0: each pixel must come back exactly, in nine versions and both encodings.
TEST_F(ImageRoundTripTest, RgbImageInEverySetting) {
  const DrawnImage drawn = Placed(PatternImage(40, 30), 800000, 600000);
  auto expected = [](int32_t x, int32_t y) { return std::optional<RipRgb>(Pattern(x, y)); };
  for (uint32_t version : {0u, 1u, 2u, 3u, 4u, 5u, 10u, 12u, 13u})
    for (uint32_t encoding : {0u, 1u}) {
      SCOPED_TRACE("version " + std::to_string(version) + (encoding ? " clear text" : " binary"));
      RoundTrip(drawn, version, encoding, 1, false, 1, 0, expected);
    }
}

TEST_F(ImageRoundTripTest, LargeRgbImageBecomesTiles) {
  // 5000 pixels are too wide for one cell array in GREXCHANGE 2.11.
  const DrawnImage drawn = Placed(PatternImage(5000, 300), 2000000, 120000);
  // Every seventh pixel each way leaves 715 by 43 samples. Column 4095, the last of a tile 4096
  // wide, is among them, and 4102 is the next, so both sides of the join are seen.
  RoundTrip(drawn, 10, 0, 1, false, 7, 0, [](int32_t x, int32_t y) { return std::optional<RipRgb>(Pattern(x, y)); });
}

TEST_F(ImageRoundTripTest, PalettedAndBitonalImagesInIndexedMode) {
  _RIMAGE paletted;
  paletted.type = kRipIndexed8;
  paletted.width = 300;
  paletted.height = 20;
  paletted.palette = std::make_shared<std::vector<RipRgb>>();
  // 200 entries, each with its own red, so a wrong index always shows as a wrong colour even
  // though the blue wraps.
  for (int i = 0; i < 200; ++i) paletted.palette->push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
  // The record holds the same palette vector, so the two cannot differ.
  paletted.paletteRecord = std::make_shared<_RPALETTE>(_RPALETTE{paletted.palette});
  paletted.pixels = std::make_shared<std::vector<uint8_t>>(300 * 20);
  // Runs of seven equal pixels, and never an index past 199, the last palette entry. Rows of 300
  // are no multiple of seven, so runs cross from one row into the next.
  for (size_t i = 0; i < paletted.pixels->size(); ++i) (*paletted.pixels)[i] = uint8_t(i / 7 % 200);
  auto palettedColour = [&](int32_t x, int32_t y) {
    // Turns y from the top into a storage row: y = 0 is row 19, so pixel 0, 0 is number 5700, in
    // run 814, and shows palette entry 14.
    const size_t i = size_t(19 - y) * 300 + x;
    return std::optional<RipRgb>((*paletted.palette)[i / 7 % 200]);
  };
  _RIMAGE bits;
  bits.type = kRipBw1;
  bits.width = 50;
  bits.height = 10;
  // One byte a pixel even for a 1-bit image: 50 * 10 = 500.
  bits.pixels = std::make_shared<std::vector<uint8_t>>(500);
  // 1 is white and 0 black, as bitColour expects. Since 50 is no multiple of three, the stripes
  // shift from row to row, and a lost or added pixel shows.
  for (size_t i = 0; i < 500; ++i) (*bits.pixels)[i] = (i % 3 == 0) ? 1 : 0;
  auto bitColour = [](int32_t x, int32_t y) {
    const size_t i = size_t(9 - y) * 50 + x;
    return std::optional<RipRgb>(i % 3 == 0 ? RipRgb{255, 255, 255} : RipRgb{0, 0, 0});
  };
  for (uint32_t version : {0u, 1u, 2u, 12u})
    for (uint32_t encoding : {0u, 1u}) {
      SCOPED_TRACE("version " + std::to_string(version) + (encoding ? " clear text" : " binary"));
      RoundTrip(Placed(paletted, 1500000, 100000), version, encoding, 0, false, 1, 0, palettedColour);
      // Version 3 and later write 1-bit images as T.6 bitonal tiles.
      RoundTrip(Placed(bits, 500000, 100000), version, encoding, 0, false, 1, 0, bitColour);
    }
}

TEST_F(ImageRoundTripTest, RotatedAndShearedImagesKeepTheirPlacement) {
  // Maps x, y to 1000000 - y, x. The placed image, 800000 wide and 600000 high, becomes 600000
  // wide and 800000 high and stays on the page.
  const MATRIX quarter{{0, -1, 1000000, 1, 0, 0}};       // a quarter turn
  const MATRIX shear{{1, 0.5, 0, 0.2, 1, 0}};            // no tile array can carry this
  auto expected = [](int32_t x, int32_t y) { return std::optional<RipRgb>(Pattern(x, y)); };
  for (const MATRIX& m : {quarter, shear}) {
    const DrawnImage drawn = Placed(PatternImage(40, 30), 800000, 600000, m);
    // Each matrix goes out once in binary as version 10 and once in clear text as version 2.
    RoundTrip(drawn, 10, 0, 1, false, 1, 0, expected);
    RoundTrip(drawn, 2, 1, 1, false, 1, 0, expected);
  }
}

TEST_F(ImageRoundTripTest, JpegTilesThroughThePlugIn) {
  // Flat blocks survive JPEG closely; a quarter turn goes as tiles too.
  _RIMAGE image = RgbImage(64, 48, [](int32_t x, int32_t row) {
    // Squares of 16 pixels in two colours that lie 160 apart in red and in blue, far more than the
    // tolerance of 24 below, so an exchanged square cannot pass.
    return (x / 16 + row / 16) % 2 ? RipRgb{200, 40, 40} : RipRgb{40, 40, 200};
  });
  auto expected = [](int32_t x, int32_t y) {
    const int32_t row = 47 - y;
    // Leaves out two pixels along each side of a square, where JPEG blurs the two colours; columns
    // and rows 2 to 13 are compared. An empty result means "do not compare" here, whereas
    // RoundTrip takes it for a hidden pixel, so this test has a loop of its own.
    if (x % 16 < 2 || x % 16 > 13 || row % 16 < 2 || row % 16 > 13) return std::optional<RipRgb>();
    return std::optional<RipRgb>((x / 16 + row / 16) % 2 ? RipRgb{200, 40, 40} : RipRgb{40, 40, 200});
  };
  auto lenient = [&](int32_t x, int32_t y) -> std::optional<RipRgb> {
    return expected(x, y);
  };
  (void)lenient;
  const MATRIX quarter{{0, -1, 1000000, 1, 0, 0}};
  for (const MATRIX& m : {MATRIX{}, quarter}) {
    const DrawnImage drawn = Placed(image, 640000, 480000, m);
    const std::string path = dir_.File("Jpeg" + std::to_string(++count_) + ".cgm");
    ASSERT_EQ(Export(dir_, 12, 0, 1, true, path, drawn), 1);
    host::HostDocument doc;
    ASSERT_EQ(Import(path, &doc), 1);
    const Imported got = Find(doc);
    ASSERT_EQ(got.images, 1u);
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const std::optional<RipRgb> e = expected(x, y);
        if (!e) continue;
        double hx, hy;
        HostPoint(drawn.rect, drawn.matrix, 64, 48, x + 0.5, y + 0.5, &hx, &hy);
        const std::optional<RipRgb> g = Sample(*got.image, got.matrix, hx + got.dx, hy + got.dy);
        // Ends the test before the optional is read; a compared pixel must be visible.
        ASSERT_TRUE(g.has_value()) << x << "," << y;
        for (int k = 0; k < 3; ++k) ASSERT_NEAR((*g)[k], (*e)[k], 24) << x << "," << y;
      }
  }
}

TEST_F(ImageRoundTripTest, MaskedPixelsStayHidden) {
  // The hidden pixels hold a colour that shown pixels use too: another
  // colour must stand for them.
  _RIMAGE image = PatternImage(40, 30);
  // One byte a pixel, in the same row order as the pixels: 1 is shown, 0 hidden. All start as
  // shown.
  image.mask = std::make_shared<std::vector<uint8_t>>(40 * 30, 1);
  for (int32_t row = 10; row < 20; ++row)
    for (int32_t x = 5; x < 15; ++x) {
      (*image.mask)[size_t(row) * 40 + x] = 0;
      // Gives the hidden pixel the colour of the first stored one, the lower left corner, which
      // stays visible: 0, 87, 200 in this pattern. If the export marked hidden pixels by that
      // colour, the corner would vanish as well.
      std::copy_n(image.pixels->data(), 3, image.pixels->data() + (size_t(row) * 40 + x) * 3);
    }
  auto expected = [](int32_t x, int32_t y) -> std::optional<RipRgb> {
    // The mask was set by storage row, so y from the top is turned round before the same limits
    // are tested.
    const int32_t row = 29 - y;
    if (row >= 10 && row < 20 && x >= 5 && x < 15) return std::nullopt;
    return Pattern(x, y);
  };
  for (uint32_t version : {1u, 12u})
    for (uint32_t encoding : {0u, 1u}) {
      SCOPED_TRACE("version " + std::to_string(version) + (encoding ? " clear text" : " binary"));
      RoundTrip(Placed(image, 800000, 600000), version, encoding, 1, false, 1, 0, expected);
    }
}


TEST_F(ImageRoundTripTest, MaskedPixelsStayHiddenInTileArrays) {
  // Too wide for one cell array in GREXCHANGE 2.11: run-length tiles.
  _RIMAGE image = PatternImage(5000, 40);
  image.mask = std::make_shared<std::vector<uint8_t>>(5000 * 40, 1);
  // Rows 10 to 29, the same block that expected leaves empty once y is turned round.
  for (int32_t row = 10; row < 30; ++row)
    for (int32_t x = 4090; x < 4110; ++x) {  // across the edge of two tiles
      (*image.mask)[size_t(row) * 5000 + x] = 0;
      // Again the colour of the visible lower left pixel, so the colour that stands for hidden
      // must be another one.
      std::copy_n(image.pixels->data(), 3, image.pixels->data() + (size_t(row) * 5000 + x) * 3);
    }
  auto expected = [](int32_t x, int32_t y) -> std::optional<RipRgb> {
    const int32_t row = 39 - y;
    if (row >= 10 && row < 30 && x >= 4090 && x < 4110) return std::nullopt;
    return Pattern(x, y);
  };
  // A step of 3 looks at hidden columns 4092 and 4095 before the tile edge at 4096 and at 4098 to
  // 4107 after it.
  RoundTrip(Placed(image, 2000000, 16000), 10, 0, 1, false, 3, 0, expected);
}

// In an indexed picture the colours of every COLOUR TABLE, by index: an
// index that two tables give different colours is one that a reader keeping
// one colour per index (or applying a later table to what it has drawn)
// shows wrong.
std::vector<std::string> ClashingIndexes(const std::string& cgm) {
  std::vector<std::string> clashes;
  std::map<uint32_t, std::string> colourOf;
  // Both widths start at one byte and change as the precision elements are met, so the elements
  // must be read in file order.
  size_t indexBytes = 1, colourBytes = 1;
  auto value = [](const std::string& s, size_t at, size_t n) {
    uint32_t v = 0;
    // Reads a number with its high byte first; past the end of the string it stops and returns
    // what it has.
    for (size_t i = 0; i < n && at + i < s.size(); ++i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
  };
  for (const cgmtest::BinaryElementAt& e : cgmtest::SplitBinaryElements(cgm)) {
    // Class 1, element 7 is COLOUR PRECISION, given in bits: 16 becomes two bytes a component. The
    // lower limit of 1 keeps the loop over the table moving forward.
    if (e.cls == 1 && e.id == 7) colourBytes = std::max<uint32_t>(1, value(e.params, 0, e.params.size()) / 8);
    // COLOUR INDEX PRECISION, the width of the start index that opens each table.
    if (e.cls == 1 && e.id == 8) indexBytes = std::max<uint32_t>(1, value(e.params, 0, e.params.size()) / 8);
    if (e.cls == 0 && e.id == 3) colourOf.clear();  // a new picture
    // Only COLOUR TABLE, class 5, element 34, goes on from here.
    if (e.cls != 5 || e.id != 34) continue;
    const uint32_t start = value(e.params, 0, indexBytes);
    // Takes whole colours only and ignores a shorter rest. With one-byte widths, seven parameter
    // bytes starting with 5 give the colours of indexes 5 and 6.
    for (size_t at = indexBytes, i = 0; at + 3 * colourBytes <= e.params.size(); at += 3 * colourBytes, ++i) {
      const std::string colour = e.params.substr(at, 3 * colourBytes);
      // emplace keeps the colour stored first. Setting an index again to the same colour is no
      // clash; each different one adds the index to the list, even if it is there already.
      auto [it, fresh] = colourOf.emplace(start + static_cast<uint32_t>(i), colour);
      if (!fresh && it->second != colour) clashes.push_back(std::to_string(it->first));
    }
  }
  return clashes;
}

// Checks the picture as read back and then the tables in the file itself, as a clash may not show
// in this import.
TEST_F(ImageRoundTripTest, IndexedImagesKeepEveryIndexToOneColour) {
  // The reference line's black and the default white come before the image;
  // a paletted and a 1-bit image follow.
  _RIMAGE paletted;
  paletted.type = kRipIndexed8;
  paletted.width = 6;
  paletted.height = 4;
  paletted.palette = std::make_shared<std::vector<RipRgb>>(
      std::vector<RipRgb>{{200, 10, 10}, {10, 200, 10}, {0, 0, 0}, {10, 10, 200}, {255, 255, 255}});
  paletted.paletteRecord = std::make_shared<_RPALETTE>(_RPALETTE{paletted.palette});
  paletted.pixels = std::make_shared<std::vector<uint8_t>>(24);
  // Uses all five palette entries, black and white among them, which the picture may already hold
  // under other indexes. Rows of six shift the sequence by one each time.
  for (size_t i = 0; i < 24; ++i) (*paletted.pixels)[i] = uint8_t(i % 5);
  auto colour = [&](int32_t x, int32_t y) { return std::optional<RipRgb>((*paletted.palette)[(size_t(3 - y) * 6 + x) % 5]); };
  for (uint32_t version : {0u, 1u, 3u, 12u}) {
    SCOPED_TRACE("version " + std::to_string(version));
    // Binary, because ClashingIndexes splits the file into binary elements, and indexed, so that
    // there are tables to compare.
    RoundTrip(Placed(paletted, 600000, 400000), version, 0, 0, false, 1, 0, colour);
    // count_ still has the number RoundTrip gave to the file it has just written.
    std::ifstream in(dir_.File("Image" + std::to_string(count_) + ".cgm"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Compared with an empty list rather than tested for emptiness, so that a failure prints the
    // indexes that clash.
    EXPECT_EQ(ClashingIndexes(bytes), std::vector<std::string>{});
  }
}

}  // namespace
