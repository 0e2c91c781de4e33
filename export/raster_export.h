// Host images as metafile rasters: the limits a profile puts on cell and
// tile arrays, the plan of tile-array blocks, and the cell encodings.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "host/fenrip/raster_image.h"

// What a profile allows for one raster, in cells.
struct TilingLimits {
  uint32_t tileWidth = 0;       // T0
  uint32_t tileHeight = 0;      // T1
  uint32_t tilesAcross = 0;     // T2
  uint32_t tilesDown = 0;       // T3
  uint32_t blockWidth = 0;      // T4
  uint32_t blockHeight = 0;     // T5
  uint32_t unused = 0;
  uint32_t blockPixels = 0;     // T7
  uint32_t cellArrayWidth = 0;  // T8
  uint32_t cellArrayHeight = 0; // T9
};

// One tile array of an image: which part of the image it holds and how it
// is cut into tiles. Edge tiles keep the declared size and are padded.
struct TileArrayBlock {
  uint32_t column = 0, row = 0;
  int32_t x = 0, y = 0;  // pixel offset of the block, y from the image's top
  uint32_t tilesAcross = 0, tilesDown = 0;
  uint32_t tileWidth = 0, tileHeight = 0;
  uint32_t width = 0, height = 0;  // pixels of the image the block holds
};

// Where an image lands in VDC: its first corner P (top left of the host
// image), the end of its first row R and the opposite corner Q.
struct ImageCorners {
  double px = 0, py = 0, qx = 0, qy = 0, rx = 0, ry = 0;
};

// Image kinds as the export writes them.
inline constexpr uint32_t kRasterKindRgb = 1;
inline constexpr uint32_t kRasterKindBitonal = 6;
inline constexpr uint32_t kRasterKindPaletted = 10;

// Limits of a flavour at the given integer precision (bits).
TilingLimits TilingLimitsFor(uint32_t flavour, uint32_t integerPrecision);

// The blocks of a w × h image, column by column. Empty when the image is
// empty or the limits allow no block.
std::vector<TileArrayBlock> PlanTileBlocks(const TilingLimits& limits, uint32_t width, uint32_t height);

// A palette of the image's colours in first-seen order, or empty when it
// holds more than 256 colours.
std::vector<RipRgb> BuildPaletteFromRgbImage(const _RIMAGE& image);

// The colour a pixel shows, whatever the image's type; 1-bit pixels are
// black for 0 and white for 1.
RipRgb PixelColour(const _RIMAGE& image, int32_t x, int32_t row);

// Appends one run: count (countBytes bytes, big-endian), then the colour
// bytes.
void AppendCellRun(std::vector<uint8_t>* out, uint32_t count, const uint8_t* colour, uint32_t colourBytes,
                   uint32_t countBytes);

// Run-length cells of a width × height part of the image starting at
// (x, top) counted from the image's top row, rows top-down; columns and rows
// beyond the image repeat its last column and row. Each value is one byte
// per component (three for direct). Rows padded to even length when asked.
std::vector<uint8_t> EncodeRunLengthCells(const _RIMAGE& image, int32_t x, int32_t top, uint32_t width,
                                          uint32_t height, bool direct, uint32_t countBytes, bool evenRows);

// Packed cells of the whole image, rows as the run-length ones, one byte
// per component (three for direct); each row padded to even length, as
// binary cell rows start on a word.
std::vector<uint8_t> EncodePackedCells(const _RIMAGE& image, bool direct);

// Packed 1-bit rows of a tile for fax coding: 1 black, rows top-down.
std::vector<uint8_t> PackBitonalRows(const _RIMAGE& image, int32_t x, int32_t top, uint32_t width, uint32_t height,
                                     uint32_t* rowBytes);
