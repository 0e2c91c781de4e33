/*
 * Builds raster images cell by cell storage first, then places, masks and finally draws or records
 * them. MakeRaster gives a zeroed image that the caller fills, taking cell colours from
 * IndexColours if it needs them. MaskColour reads the finished pixels, so it has to follow the
 * filling, and DrawRaster comes last because it takes the image over. Nothing is shared between
 * calls except through the image and the import context.
 */
#include "import/raster_images.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "import/aps_callbacks.h"
#include "model/document.h"
#include "model/graphic_state.h"

namespace cgmimport {

namespace {

// Host units per metre: 254000 per inch.
constexpr double kHostUnitsPerMetre = 254000.0 / 0.0254;
// Tables larger than a 16-bit index are cut there: no cell can name more.
constexpr uint64_t kMaxIndexColours = 65536;

}  // namespace

IndexColours::IndexColours(const WGraphicState& state) {
  // Indexes below the table's first one count too: a table of 8 starting at 1 gives 9 colours. At
  // least one entry is kept, because the lookup falls back to size minus 1.
  uint64_t n = static_cast<uint64_t>(state.colourTableFirst) + state.colourTable.size();
  if (n == 0) n = 1;
  if (n > kMaxIndexColours) n = kMaxIndexColours;
  colours_.reserve(static_cast<size_t>(n));
  for (uint64_t i = 0; i < n; ++i)
    colours_.push_back(RgbOf(state.ResolveColour(IndexedColour(static_cast<uint32_t>(i)))));
}

bool MakeRaster(int32_t kind, int64_t width, int64_t height, RasterImage* image) {
  // Limiting each side first keeps the 64-bit product from overflowing. 8192 x 8192 cells is
  // exactly the limit and passes.
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
  const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (cells > kMaxImageCells) return false;
  image->kind = kind;
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  try {
    image->pixels.assign(static_cast<size_t>(cells) * static_cast<size_t>(image->BytesPerPixel()), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// For example, 300 cells over 254000 units (0.0254 m) give 11811. The negated test also turns away
// a NaN length, and the cap comes before the cast because converting an oversized double is
// undefined.
uint32_t Resolution(int64_t cells, double length) {
  if (!(length > 0.0) || cells <= 0) return 0;
  const double r = static_cast<double>(cells) / (length / kHostUnitsPerMetre);
  return r >= static_cast<double>(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                        : static_cast<uint32_t>(r);
}

void PlaceOnCorners(double px, double py, double qx, double qy, double rx, double ry, HostRect* rect,
                    Matrix2x3* matrix) {
  // Image space is the host-sized rectangle {0, h, w, 0}; the general affine
  // map of three corners keeps rotation, shear and mirroring exact.
  const double lw = std::hypot(rx - px, ry - py), lh = std::hypot(rx - qx, ry - qy);
  // At least 1, since both sizes are divisors below.
  const int32_t w = std::max(1, RoundToInt32(lw)), h = std::max(1, RoundToInt32(lh));
  *rect = HostRect{0, h, w, 0};
  // With p (100, 500), r (300, 500) and q (300, 400), w is 200 and h is 100; a and e become 1, c
  // 100 and f 400, so image point (0, 100) lands on p. Dividing by the rounded sizes cancels their
  // rounding.
  Matrix2x3 m;
  m.a = (rx - px) / w;
  m.d = (ry - py) / w;
  m.b = (rx - qx) / h;
  m.e = (ry - qy) / h;
  m.c = px - m.b * h;
  m.f = py - m.e * h;
  *matrix = m;
}

void MaskColour(RasterImage* image, const Rgb& colour) {
  const size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  std::vector<uint8_t> mask(n, 1);
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    Rgb c;
    switch (image->kind) {
      case kRasterRgb: c = {image->pixels[3 * i], image->pixels[3 * i + 1], image->pixels[3 * i + 2]}; break;
      case kRasterPaletted: {
        const uint8_t k = image->pixels[i];
        // An index past the palette takes its last entry; without a palette the index itself is a
        // grey level.
        c = image->palette.empty() ? Rgb{k, k, k} : image->palette[k < image->palette.size() ? k : image->palette.size() - 1];
        break;
      }
      default: c = {image->pixels[i], image->pixels[i], image->pixels[i]}; break;
    }
    if (c == colour) {
      mask[i] = 0;
      any = true;
    }
  }
  // Without a match the image keeps whatever mask it had.
  if (any) image->mask = std::move(mask);
}

DispAttrib BitonalAttributes(const Rgb& zero, const Rgb& one) {
  DispAttrib attr;
  OutlineAttr outline;
  outline.type = kOutlineNone;
  outline.colour = host::CLR_COLORSPEC::MakeRGB(zero[0], zero[1], zero[2]);
  attr.outline = outline;
  FillAttr fill;
  fill.type = kFillUniform;
  fill.colour = host::CLR_COLORSPEC::MakeRGB(one[0], one[1], one[2]);
  attr.fill = fill;
  return attr;
}

int DrawRaster(ImportCallbackContext& ctx, const DispAttrib& attr, RasterImage&& image, const HostRect& rect,
               const Matrix2x3& matrix, uint32_t elementCode, bool record) {
  if (record) {
    // Recording needs an import pass to hold the primitive. Unlike the element callbacks, 0 means
    // failure here.
    if (!ctx.pass) return 0;
    try {
      PrimitiveRecord rec;
      rec.kind = kPrimImage;
      rec.elementCode = elementCode;
      // Held through a shared pointer to const, so that copies of the record share one set of
      // pixels.
      rec.image = std::make_shared<const RecordedImage>(RecordedImage{std::move(image), rect, matrix, attr});
      ctx.pass->primitives.push_back(std::move(rec));
    } catch (const std::bad_alloc&) {
      return 0;
    }
    return 1;
  }
  DrawingPort* port = PortOf(ctx);
  if (!port) return 0;
  if (port->DrawImage(attr, std::move(image), rect, matrix) != kUdiOk) return 0;
  AttachObjectDataIfWanted(ctx);
  return 1;
}

}  // namespace cgmimport
