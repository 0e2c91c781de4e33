#include "import/cell_array_cells.h"

#include "import/raster_images.h"

namespace cgmimport {

CellLayoutCheck LayoutOf(const CgmCellArray& rec, CellLayout* l) {
  const int32_t p = rec.localPrecision;
  if (p == 2 || p == 4) return kCellsSkipped;
  if (p != 1 && p != 8 && p != 16 && p != 24 && p != 32) return kCellsBad;
  if (rec.nx <= 0 || rec.ny <= 0 || !rec.data || rec.dataSize == 0) return kCellsBad;
  l->nx = rec.nx;
  l->ny = rec.ny;
  l->precision = static_cast<uint32_t>(p);
  l->components = rec.colourMode == 1 ? 3 : 1;
  l->runLength = rec.representation == 0;
  l->countBits = 8 * ((rec.integerPrecision & 3u) + 1);
  if (l->cells() > kMaxImageCells) return kCellsBad;
  const uint64_t cellBits = uint64_t{l->components} * l->precision;
  const uint64_t dataBits = uint64_t{rec.dataSize} * 8;
  if (l->runLength) {
    // Every row takes at least one entry: a few bytes cannot name many rows.
    if (static_cast<uint64_t>(l->ny) > dataBits / (cellBits + l->countBits)) return kCellsBad;
    l->rowAlignment = 2;
    return kCellsUsable;
  }
  // Packed data may end early, but not by more than half.
  const uint64_t rowBits = cellBits * static_cast<uint64_t>(l->nx);
  if (rowBits * static_cast<uint64_t>(l->ny) > 2 * dataBits + rowBits) return kCellsBad;
  // Rows start on 16-bit boundaries; data of exactly unpadded (or 32-bit
  // padded) rows tells that its producer aligned otherwise.
  const uint64_t rowBytes = (rowBits + 7) / 8;
  l->rowAlignment = 2;
  for (uint32_t a : {2u, 1u, 4u}) {
    if ((rowBytes + a - 1) / a * a * static_cast<uint64_t>(l->ny) == rec.dataSize) {
      l->rowAlignment = a;
      break;
    }
  }
  return kCellsUsable;
}

}  // namespace cgmimport
