// Reading the cells of a CELL ARRAY: packed or run-length lists of colour
// indexes or direct colours at 1, 8, 16, 24 or 32 bits per component,
// every row starting on a 16-bit boundary (or, when the data has exactly
// the size of unpadded rows, on the next byte). The reader hands each cell
// or run to a sink and never reads past the data.
#pragma once
#include <cstdint>

#include "codec/cgm_records.h"

namespace cgmimport {

// Bits read most significant first.
class BitCursor {
 public:
  BitCursor(const uint8_t* data, uint64_t size) : data_(data), bits_(size * 8) {}
  bool Read(uint32_t width, uint32_t* value) {
    if (bits_ - pos_ < width) return false;
    uint32_t v = 0;
    if ((pos_ & 7) == 0 && (width & 7) == 0) {
      const uint8_t* p = data_ + (pos_ >> 3);
      for (uint32_t k = 0; k < width / 8; ++k) v = (v << 8) | p[k];
    } else {
      for (uint32_t i = 0; i < width; ++i, ++pos_) v = (v << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
      *value = v;
      return true;
    }
    pos_ += width;
    *value = v;
    return true;
  }
  // Moves to the next multiple of bytes bytes (1: the next whole byte).
  void Align(uint32_t bytes) {
    const uint64_t unit = uint64_t{8} * (bytes ? bytes : 1);
    pos_ = (pos_ + unit - 1) / unit * unit;
    if (pos_ > bits_) pos_ = bits_;
  }
  bool AtEnd() const { return pos_ >= bits_; }

 private:
  const uint8_t* data_;
  uint64_t bits_;
  uint64_t pos_ = 0;
};

// What the reader needs of a CELL ARRAY.
struct CellLayout {
  int64_t nx = 0, ny = 0;
  uint32_t precision = 0;   // bits per component: 1, 8, 16, 24 or 32
  uint32_t components = 1;  // 3 for direct colour
  bool runLength = false;
  uint32_t countBits = 8;  // run counts
  uint32_t rowAlignment = 2;

  uint64_t cells() const { return static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny); }
};

enum CellLayoutCheck { kCellsUsable = 0, kCellsSkipped = 1, kCellsBad = 2 };

// The layout of a record: kCellsSkipped for precisions the import leaves
// out (2 and 4 bits), kCellsBad for sizes that no data can back.
CellLayoutCheck LayoutOf(const CgmCellArray& rec, CellLayout* layout);

// Reads every entry: put(first cell, components, count) with cells counted
// row by row from the first row. Runs are cut at the last cell. Returns the
// number of cells covered; the data may end early.
template <class Put>
uint64_t ReadCells(const CellLayout& l, const uint8_t* data, uint64_t size, Put&& put) {
  BitCursor in(data, size);
  const uint64_t total = l.cells();
  uint64_t cell = 0;
  int64_t inRow = 0;
  uint32_t comps[3] = {0, 0, 0};
  while (cell < total) {
    uint32_t count = 1;
    if (l.runLength && !in.Read(l.countBits, &count)) break;
    bool ok = true;
    for (uint32_t c = 0; c < l.components && ok; ++c) ok = in.Read(l.precision, &comps[c]);
    if (!ok) break;
    const uint64_t n = count < total - cell ? count : total - cell;
    if (n) put(cell, comps, n);
    cell += n;
    inRow += static_cast<int64_t>(n);
    if (inRow >= l.nx) {
      inRow %= l.nx;
      if (inRow == 0) in.Align(l.rowAlignment);
    }
  }
  return cell;
}

}  // namespace cgmimport
