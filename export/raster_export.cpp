/*
 * Cuts an image into tile-array blocks that fit a profile's limits and turns its pixels into
 * run-length, packed or 1-bit cell rows. PlanTileBlocks works from limits such as TilingLimitsFor
 * returns. Planned offsets and the encoders' top argument count rows from the image's top, while
 * the encoders ask PixelAt for height - 1 - row, so the flip happens inside them. No state is kept
 * between calls.
 */
#include "export/raster_export.h"

#include <algorithm>
#include <limits>

#include "export/export_flavour.h"

namespace {

// The sum is taken in 64 bits so that a large a does not wrap; b must not be zero. CeilDiv(5000,
// 4096) is 2.
uint32_t CeilDiv(uint32_t a, uint32_t b) { return static_cast<uint32_t>((uint64_t{a} + b - 1) / b); }

// Tiles of one block side: one tile of the side's size when it is shorter
// than a tile, else whole tiles, the last padded.
void TileSide(uint32_t size, uint32_t tile, uint32_t* count, uint32_t* cells) {
  // With a 4096 tile, a side of 1000 gives one tile of 1000 cells and a side of 5000 gives two of
  // 4096.
  if (size < tile) {
    *count = 1;
    *cells = size;
  } else {
    *count = CeilDiv(size, tile);
    *cells = tile;
  }
}

}  // namespace

TilingLimits TilingLimitsFor(uint32_t flavour, uint32_t integerPrecision) {
  // 16 bits give 32768 and 32 or more give 2147483647, so m fits an int32_t; a precision below 2
  // counts as 2.
  const uint32_t m = integerPrecision >= 32 ? 2147483647u : (1u << (std::max(integerPrecision, 2u) - 1));
  TilingLimits l{m, m, m, m, m, m, 0, m, m, m};
  // The block width and height are left at m here. At 8 bits m is 128, which then caps the cell
  // array sizes as well.
  auto set = [&](uint32_t tile, uint32_t pixels, uint32_t cellArray) {
    l.tileWidth = l.tileHeight = tile;
    l.tilesAcross = l.tilesDown = 64;
    l.blockPixels = pixels;
    l.cellArrayWidth = l.cellArrayHeight = std::min(m, cellArray);
  };
  // The range tests rely on the numeric order of the flavour constants; a flavour outside all
  // three branches keeps the limits from m.
  if ((flavour >= kFlavourGrex24 && flavour <= kFlavourGrex210) || flavour == kFlavourWebCgm10)
    set(1024, 250000000, 4096);
  else if (flavour == kFlavourGrex211 || flavour == kFlavourGrex212)
    set(4096, 1073741824, 4096);
  else if (flavour >= kFlavourWebCgm20 && flavour <= kFlavourS1000D42)
    set(4096, 1073741824, 32768);
  return l;
}

std::vector<TileArrayBlock> PlanTileBlocks(const TilingLimits& l, uint32_t w, uint32_t h) {
  std::vector<TileArrayBlock> blocks;
  if (w == 0 || h == 0 || l.tileWidth == 0 || l.tileHeight == 0) return blocks;
  uint32_t blockW = w, blockH = h;
  if (w > l.tileWidth || h > l.tileHeight) {
    const uint32_t across = CeilDiv(w, l.tileWidth), down = CeilDiv(h, l.tileHeight);
    // One block is enough when the sizes stay strictly below their limits; the tile counts may
    // equal theirs.
    const bool whole = uint64_t{w} * h < l.blockPixels && w < l.blockWidth && h < l.blockHeight &&
                       across <= l.tilesAcross && down <= l.tilesDown;
    if (!whole) {
      // The split into a × b tiles per block with the fewest blocks; a
      // budget below one tile still gets one tile per block.
      const uint64_t budget = std::max<uint64_t>(1, l.blockPixels / (uint64_t{l.tileWidth} * l.tileHeight));
      // At least 1, so the search finds a split even when a block limit is smaller than a tile.
      const uint32_t maxA = std::max(1u, std::min({across, l.blockWidth / l.tileWidth, l.tilesAcross}));
      const uint32_t maxB = std::max(1u, std::min({down, l.blockHeight / l.tileHeight, l.tilesDown}));
      uint32_t bestA = 1, bestB = 1;
      uint64_t best = std::numeric_limits<uint64_t>::max();
      for (uint32_t a = 1; a <= maxA; ++a)
        for (uint32_t b = 1; b <= maxB; ++b) {
          // The product grows with b, so every larger b would break the budget too.
          if (uint64_t{a} * b > budget) break;
          const uint64_t n = uint64_t{CeilDiv(across, a)} * CeilDiv(down, b);
          // A tie keeps the earlier, smaller a. For 100000 × 100000 pixels, 4096 tiles, a budget
          // of 64 and 32-bit precision, 25 × 25 tiles are needed; a = 7 and b = 9 give 4 × 3 = 12
          // blocks, and the later 9 × 7 does not replace them.
          if (n < best) {
            best = n;
            bestA = a;
            bestB = b;
          }
        }
      blockW = static_cast<uint32_t>(std::min<uint64_t>(w, uint64_t{bestA} * l.tileWidth));
      blockH = static_cast<uint32_t>(std::min<uint64_t>(h, uint64_t{bestB} * l.tileHeight));
    }
  }
  for (uint32_t x = 0, column = 0; x < w; x += blockW, ++column)
    for (uint32_t y = 0, row = 0; y < h; y += blockH, ++row) {
      TileArrayBlock b;
      b.column = column;
      b.row = row;
      b.x = static_cast<int32_t>(x);
      b.y = static_cast<int32_t>(y);
      // The last column holds the rest: with w = 100000 and blockW = 28672 it starts at 86016 and
      // is 13984 wide.
      b.width = std::min(blockW, w - x);
      b.height = std::min(blockH, h - y);
      TileSide(b.width, l.tileWidth, &b.tilesAcross, &b.tileWidth);
      TileSide(b.height, l.tileHeight, &b.tilesDown, &b.tileHeight);
      blocks.push_back(b);
    }
  return blocks;
}

RipRgb PixelColour(const _RIMAGE& image, int32_t x, int32_t row) {
  const uint8_t* p = image.PixelAt(x, row);
  switch (image.type) {
    case kRipRgb24: return {p[0], p[1], p[2]};
    case kRipBw1: return *p ? RipRgb{255, 255, 255} : RipRgb{0, 0, 0};
    case kRipIndexed8:
      // An index past the palette's end shows the last entry; without a palette the index itself
      // serves as a grey level.
      if (image.palette && !image.palette->empty()) return (*image.palette)[std::min<size_t>(*p, image.palette->size() - 1)];
      return {*p, *p, *p};
    default: return {*p, *p, *p};
  }
}

std::vector<RipRgb> BuildPaletteFromRgbImage(const _RIMAGE& image) {
  std::vector<RipRgb> palette;
  if (image.empty()) return palette;
  // Neighbouring pixels mostly repeat, so the newest entry is tried first.
  for (int32_t row = 0; row < image.height; ++row)
    for (int32_t x = 0; x < image.width; ++x) {
      const RipRgb c = PixelColour(image, x, row);
      if (std::find(palette.rbegin(), palette.rend(), c) != palette.rend()) continue;
      // The 257th colour gives up, so the entries of a returned palette can be numbered in one
      // byte.
      if (palette.size() == 256) return {};
      palette.push_back(c);
    }
  return palette;
}

void AppendCellRun(std::vector<uint8_t>* out, uint32_t count, const uint8_t* colour, uint32_t colourBytes,
                   uint32_t countBytes) {
  // Goes from the highest byte down: 300 in two bytes is 1, 44.
  for (uint32_t i = countBytes; i-- > 0;) out->push_back(static_cast<uint8_t>(count >> (8 * i)));
  out->insert(out->end(), colour, colour + colourBytes);
}

namespace {

// The cell value of a pixel: three colour bytes for direct cells, else the
// index (white 0 and black 1 for 1-bit images).
void CellValue(const _RIMAGE& image, int32_t x, int32_t row, bool direct, uint8_t* v) {
  if (direct) {
    const RipRgb c = PixelColour(image, x, row);
    v[0] = c[0];
    v[1] = c[1];
    v[2] = c[2];
    return;
  }
  const uint8_t p = *image.PixelAt(x, row);
  v[0] = image.type == kRipBw1 ? (p ? 0 : 1) : p;
}

// The 64-bit argument lets callers add offsets without overflow. high must not be negative, so the
// encoders that clamp need a non-empty image.
int32_t ClampTo(int64_t v, int32_t high) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, high)); }

}  // namespace

std::vector<uint8_t> EncodeRunLengthCells(const _RIMAGE& image, int32_t x0, int32_t top, uint32_t width,
                                          uint32_t height, bool direct, uint32_t countBytes, bool evenRows) {
  std::vector<uint8_t> out;
  const uint32_t bytes = direct ? 3 : 1;
  uint8_t run[3] = {}, next[3] = {};
  for (uint32_t r = 0; r < height; ++r) {
    const size_t rowStart = out.size();
    // In an image of 10 rows, top 0 reads row 9, and anything below the bottom reads row 0 again.
    const int32_t row = image.height - 1 - ClampTo(int64_t{top} + r, image.height - 1);
    uint32_t count = 0;
    for (uint32_t c = 0; c < width; ++c) {
      CellValue(image, ClampTo(int64_t{x0} + c, image.width - 1), row, direct, next);
      if (count > 0 && std::equal(next, next + bytes, run)) {
        ++count;
        continue;
      }
      if (count > 0) AppendCellRun(&out, count, run, bytes, countBytes);
      std::copy(next, next + bytes, run);
      count = 1;
    }
    if (count > 0) AppendCellRun(&out, count, run, bytes, countBytes);
    // Parity is taken from this row's own start; runs end with the row, so each row can be decoded
    // alone.
    if (evenRows && (out.size() - rowStart) % 2 != 0) out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> EncodePackedCells(const _RIMAGE& image, bool direct) {
  const size_t bytes = direct ? 3 : 1;
  // Rounds up to even: 5 direct cells take 15 bytes, stored as 16 with the zero fill as padding.
  const size_t rowBytes = (static_cast<size_t>(image.width) * bytes + 1) & ~size_t{1};
  std::vector<uint8_t> out(rowBytes * static_cast<size_t>(image.height), 0);
  for (int32_t r = 0; r < image.height; ++r) {
    uint8_t* line = out.data() + rowBytes * static_cast<size_t>(r);
    for (int32_t c = 0; c < image.width; ++c) CellValue(image, c, image.height - 1 - r, direct, line + bytes * c);
  }
  return out;
}

std::vector<uint8_t> PackBitonalRows(const _RIMAGE& image, int32_t x0, int32_t top, uint32_t width, uint32_t height,
                                     uint32_t* rowBytes) {
  *rowBytes = (width + 7) / 8;
  std::vector<uint8_t> out(static_cast<size_t>(*rowBytes) * height, 0);
  for (uint32_t r = 0; r < height; ++r) {
    const int32_t row = image.height - 1 - ClampTo(int64_t{top} + r, image.height - 1);
    uint8_t* line = out.data() + static_cast<size_t>(r) * *rowBytes;
    for (uint32_t c = 0; c < width; ++c) {
      const RipRgb colour = PixelColour(image, ClampTo(int64_t{x0} + c, image.width - 1), row);
      // Black means an average below 128: three components of 127 sum to 381 and are black, three
      // of 128 sum to 384 and are white.
      const bool black = colour[0] + colour[1] + colour[2] < 3 * 128;
      // The leftmost pixel takes the top bit: c = 10 sets 0x20 in byte 1.
      if (black) line[c / 8] |= static_cast<uint8_t>(0x80u >> (c % 8));
    }
  }
  return out;
}
