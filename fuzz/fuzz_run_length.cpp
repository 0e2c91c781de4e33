// Fuzzes the run-length readers on their own: the cells of a CELL ARRAY
// (packed and run-length, every precision) and run-length tiles. The first
// bytes choose the sizes, precisions and parameters; the rest is the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "import/cell_array_cells.h"
#include "import/tile_decompression.h"
#include "model/graphic_state.h"

namespace {

constexpr int32_t kPrecisions[] = {1, 2, 4, 8, 16, 24, 32, 0};

void CellArray(const uint8_t* p, const uint8_t* data, size_t size) {
  CgmCellArray rec{};
  rec.colourMode = p[0] & 1;
  rec.nx = 1 + p[1] % 64;
  rec.ny = 1 + p[2] % 64;
  rec.localPrecision = kPrecisions[p[3] % 8];
  rec.representation = (p[0] >> 1) & 1;
  rec.integerPrecision = (p[0] >> 2) & 3;
  rec.data = data;
  rec.dataSize = static_cast<uint32_t>(size);
  cgmimport::CellLayout layout;
  if (cgmimport::LayoutOf(rec, &layout) != cgmimport::kCellsUsable) return;
  std::vector<uint8_t> seen(layout.cells(), 0);
  cgmimport::ReadCells(layout, data, size, [&](uint64_t cell, const uint32_t*, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) seen.at(cell + i) = 1;
  });
}

void Tile(const uint8_t* p, const uint8_t* data, size_t size) {
  WGraphicState state;
  state.colourTable = {{0, 0, 0}, {255, 255, 255}};
  int32_t params[2] = {static_cast<int32_t>(p[4] % 40), kPrecisions[p[5] % 8]};
  CgmSdrMember member{};
  member.storage = kSdrInt32;
  member.count = 1 + (p[0] >> 4) % 2;
  member.values = params;
  cgmimport::TileRequest t;
  t.compression = cgmimport::kTileRunLength;
  t.width = 1 + p[1] % 64;
  t.height = 1 + p[2] % 64;
  t.bitonal = (p[0] >> 6) & 1;
  t.colourMode = p[0] & 1;
  t.precision = 8;
  t.parameters = &member;
  t.data = data;
  t.size = size;
  cgmimport::TileCells cells;
  cgmimport::DecompressTile({&state, nullptr}, t, &cells);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  CellArray(data, data + 6, size - 6);
  Tile(data, data + 6, size - 6);
  return 0;
}
