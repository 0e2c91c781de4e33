// CELL ARRAY: the cells become one host image placed on the array's
// parallelogram, so that the first cell lands at P, the first row runs to R
// and the last row ends at Q, whatever rotation, shear or mirroring the
// three corners carry.
#include <cmath>
#include <cstdarg>
#include <vector>

#include "codec/vocabulary.h"
#include "filter/filter_messages.h"
#include "import/cell_array_cells.h"
#include "import/host_paths.h"
#include "import/raster_callbacks.h"
#include "import/raster_images.h"
#include "model/document.h"

namespace cgmimport {

namespace {

constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};

// Writes cells into image rows: data row 0 is the top row of the image.
// Consecutive cells continue where the last one ended without a division.
class CellPainter {
 public:
  explicit CellPainter(RasterImage& image)
      : image_(image), bpp_(static_cast<size_t>(image.BytesPerPixel())),
        stride_(static_cast<size_t>(image.width) * bpp_) {}

  template <class Pixel>
  void Put(uint64_t cell, uint64_t count, Pixel&& pixel) {
    if (cell != next_) Seek(cell);
    next_ = cell + count;
    while (count--) {
      if (!row_) return;
      pixel(row_ + column_ * bpp_);
      if (++column_ == static_cast<size_t>(image_.width)) {
        column_ = 0;
        row_ = row_ == image_.pixels.data() ? nullptr : row_ - stride_;
      }
    }
  }

 private:
  void Seek(uint64_t cell) {
    const uint64_t w = static_cast<uint64_t>(image_.width);
    const uint64_t k = cell / w;
    column_ = static_cast<size_t>(cell % w);
    row_ = k < static_cast<uint64_t>(image_.height)
               ? image_.pixels.data() + static_cast<size_t>(static_cast<uint64_t>(image_.height) - 1 - k) * stride_
               : nullptr;
  }

  RasterImage& image_;
  size_t bpp_, stride_;
  uint64_t next_ = UINT64_MAX;
  uint8_t* row_ = nullptr;
  size_t column_ = 0;
};

// Component values to bytes through COLOUR VALUE EXTENT; a table for
// precisions up to 16 bits so that large arrays do not divide per cell.
class ComponentScale {
 public:
  ComponentScale(const ColourValueExtent& extent, uint32_t precision) : extent_(extent) {
    if (precision > 16) return;
    const size_t n = size_t{1} << precision;
    for (int c = 0; c < 3; ++c) {
      table_[c].resize(n);
      for (size_t v = 0; v < n; ++v) table_[c][v] = extent.Scale(c, static_cast<uint32_t>(v));
    }
  }
  uint8_t operator()(int c, uint32_t v) const {
    return table_[c].empty() ? extent_.Scale(c, v) : table_[c][v];
  }

 private:
  const ColourValueExtent& extent_;
  std::vector<uint8_t> table_[3];
};

bool IsWhiteAndBlack(const IndexColours& colours) {
  return colours.size() >= 2 &&
         ((colours[0] == kWhite && colours[1] == kBlack) || (colours[0] == kBlack && colours[1] == kWhite));
}

struct CellImage {
  RasterImage image;
  bool bitonal = false;
};

// The image of the cells, of the kind that holds their colours exactly.
bool PaintCells(const WGraphicState& s, const CgmCellArray& rec, const CellLayout& l, CellImage* out) {
  RasterImage& image = out->image;
  if (rec.colourMode == 1) {
    if (!MakeRaster(kRasterRgb, l.nx, l.ny, &image)) return false;
    const ComponentScale scale(s.colourValueExtent, l.precision);
    CellPainter painter(image);
    ReadCells(l, rec.data, rec.dataSize, [&](uint64_t cell, const uint32_t* v, uint64_t n) {
      const uint8_t r = scale(0, v[0]), g = scale(1, v[1]), b = scale(2, v[2]);
      painter.Put(cell, n, [&](uint8_t* p) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
      });
    });
    return true;
  }
  const IndexColours colours(s);
  const uint32_t last = colours.size() - 1;
  // Two-colour arrays of a white-and-black table stay 1-bit; any other
  // table keeps its own colours.
  const bool twoColour = s.lastColourTableSize == 2 || l.precision == 1;
  if (twoColour && s.transparentCellColour.indicator != 1 && IsWhiteAndBlack(colours)) {
    out->bitonal = true;
    if (!MakeRaster(kRasterBitonal, l.nx, l.ny, &image)) return false;
    CellPainter painter(image);
    ReadCells(l, rec.data, rec.dataSize, [&](uint64_t cell, const uint32_t* v, uint64_t n) {
      const uint8_t white = colours[v[0]] == kWhite ? 1 : 0;
      painter.Put(cell, n, [&](uint8_t* p) { *p = white; });
    });
    return true;
  }
  if (colours.size() <= 256) {
    if (!MakeRaster(kRasterPaletted, l.nx, l.ny, &image)) return false;
    image.palette = colours.all();
    CellPainter painter(image);
    ReadCells(l, rec.data, rec.dataSize, [&](uint64_t cell, const uint32_t* v, uint64_t n) {
      const uint8_t index = static_cast<uint8_t>(v[0] < last ? v[0] : last);
      painter.Put(cell, n, [&](uint8_t* p) { *p = index; });
    });
    return true;
  }
  // Indexes beyond a byte: the table's colours go straight into RGB.
  if (!MakeRaster(kRasterRgb, l.nx, l.ny, &image)) return false;
  CellPainter painter(image);
  ReadCells(l, rec.data, rec.dataSize, [&](uint64_t cell, const uint32_t* v, uint64_t n) {
    const Rgb& c = colours[v[0]];
    painter.Put(cell, n, [&](uint8_t* p) {
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
    });
  });
  return true;
}

CgmPoint ToHost(const WCGMDocument& doc, CgmPoint p) {
  TransformVdcPoint(&doc.vdcToHost, &p);
  return p;
}

}  // namespace

CgmCallbackResult OnCellArray(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* rec = va_arg(ap, const CgmCellArray*);
  va_end(ap);
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx || !rec) return 1;
  WCGMDocument& doc = *ctx->document;
  CountObjectInGroup(doc);
  CellLayout layout;
  switch (LayoutOf(*rec, &layout)) {
    case kCellsSkipped: return 0;
    case kCellsBad: filter::ReportError(ctx->record, filter::kMsgInvalidData); return 1;
    case kCellsUsable: break;
  }
  CellImage cells;
  if (!PaintCells(doc.currentState, *rec, layout, &cells)) {
    filter::ReportError(ctx->record, filter::kMsgOutOfMemory);
    return 1;
  }
  const CgmPoint p = ToHost(doc, rec->p), q = ToHost(doc, rec->q), r = ToHost(doc, rec->r);
  const double px = VdcToDouble(p.x), py = VdcToDouble(p.y), qx = VdcToDouble(q.x), qy = VdcToDouble(q.y),
               rx = VdcToDouble(r.x), ry = VdcToDouble(r.y);
  HostRect rect;
  Matrix2x3 matrix;
  PlaceOnCorners(px, py, qx, qy, rx, ry, &rect, &matrix);
  RasterImage& image = cells.image;
  image.resolutionX = Resolution(layout.nx, std::hypot(rx - px, ry - py));
  image.resolutionY = Resolution(layout.ny, std::hypot(rx - qx, ry - qy));
  if (doc.currentState.transparentCellColour.indicator == 1)
    MaskColour(&image, RgbOf(doc.currentState.ResolveColour(doc.currentState.transparentCellColour.colour)));
  const DispAttrib attr = cells.bitonal ? BitonalAttributes(kBlack, kWhite) : DispAttrib{};
  return DrawRaster(*ctx, attr, std::move(image), rect, matrix, static_cast<uint32_t>(info->elementCode),
                    doc.mode() == 1)
             ? 0
             : 1;
}

}  // namespace cgmimport
