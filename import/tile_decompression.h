// The cells of one TILE or BITONAL TILE, decoded by compression type:
// bitmaps, CCITT T.6 and T.4 (one- and two-dimensional) through the bitonal
// codec, run-length and LZW lists here, baseline JPEG and PNG through the
// host's own image filters on an exclusive temporary file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/cgm_records.h"
#include "import/host_port.h"
#include "import/raster_images.h"

class WCGMDocument;

namespace cgmimport {

enum TileCompression : int32_t {
  kTileNullBackground = 0,
  kTileNullForeground = 1,
  kTileT6 = 2,
  kTileT4OneDimensional = 3,
  kTileT4TwoDimensional = 4,
  kTileBitmap = 5,
  kTileRunLength = 6,
  kTileJpeg = 7,
  kTileLzw = 8,
  kTilePng = 9,
};

// The tile as its array needs it, and how its cell values become colours.
struct TileRequest {
  int32_t compression = 0;
  int32_t width = 0, height = 0;  // cells per tile in the path and line directions
  bool bitonal = false;           // BITONAL TILE: one bit per cell
  uint32_t colourMode = 0;        // of the tile array: 0 indexed, 1 direct
  uint32_t precision = 8;         // bits per component (TILE)
  const CgmSdrMember* parameters = nullptr;
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  Rgb zero{0, 0, 0}, one{255, 255, 255};  // the colours of 0 and 1 cells of a bitonal tile
  Rgb nullBackground{0, 0, 0}, nullForeground{255, 255, 255};  // types 0 and 1 of a TILE
};

// What the tile decoder takes from its surroundings.
struct TileContext {
  const WGraphicState* state = nullptr;
  RasterImporter* images = nullptr;  // JPEG and PNG; null: those tiles fail
};

// Decoded cells: width x height r, g, b triples, top row first.
struct TileCells {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

enum TileStatus { kTileDecoded = 0, kTileBadData = 1, kTileNoMemory = 2 };

TileStatus DecompressTile(const TileContext& ctx, const TileRequest& tile, TileCells* out);

// The PNG file of a tile: the signature, the chunks carried by the tile's
// parameter bytes, then the tile's data. False when a chunk's length passes
// the bytes that are there.
bool AssemblePngFile(const CgmSdrMember* parameters, const uint8_t* data, uint64_t size, std::vector<uint8_t>* out);

// Run-length parameters: counts of countBits bits and components of
// precision bits; false for values no producer writes.
bool RunLengthParameters(const CgmSdrMember* parameters, uint32_t tilePrecision, uint32_t* countBits,
                         uint32_t* precision);

}  // namespace cgmimport
