// The binary GDP raster convention: each GDP -5 brings one column of
// big-endian 16-bit colour indexes, the GDP -4 that follows places the image
// they form (its top-left corner, the cell width and height in VDC). The
// columns are dropped after every image, drawn or not.
#include <cmath>

#include "import/host_paths.h"
#include "import/raster_callbacks.h"
#include "import/raster_images.h"
#include "model/document.h"

namespace cgmimport {

namespace {

// What the columns of one image may hold in all.
constexpr uint64_t kMaxGdpColumnBytes = uint64_t{256} << 20;

struct DropColumns {
  WCGMDocument& doc;
  ~DropColumns() {
    doc.gdpColumns.clear();
    doc.gdpColumns.shrink_to_fit();
    doc.gdpColumnBytes = 0;
  }
};

}  // namespace

CgmCallbackResult OnGdpRasterRow(const CgmCallbackInfo* info, const uint8_t* bytes, uint64_t count) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx || !bytes || count == 0) return 1;
  WCGMDocument& doc = *ctx->document;
  if (doc.gdpColumnBytes + count > kMaxGdpColumnBytes) return 1;
  try {
    doc.gdpColumns.emplace_back(bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  doc.gdpColumnBytes += count;
  return 0;
}

CgmCallbackResult OnGdpRasterImage(const CgmCallbackInfo* info, const CgmGdpImageBlock* block) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx || !block) return 1;
  WCGMDocument& doc = *ctx->document;
  DropColumns drop{doc};
  const int64_t H = block->b1_3[2], W = static_cast<int64_t>(doc.gdpColumns.size());
  if (H <= 0 || W <= 0) return 1;
  CgmPoint corner{};
  corner.x = CgmVdc{};
  corner.x.tag = kCgmVdcReal;
  corner.x.r = block->a0_7[0];
  corner.y.tag = kCgmVdcReal;
  corner.y.r = block->a0_7[1];
  TransformVdcPoint(&doc.vdcToHost, &corner);
  const double sx = static_cast<double>(W) * block->a8_13[2], sy = static_cast<double>(H) * block->a8_13[0];
  const double w = std::fabs(doc.widthMatrix.a * sx + doc.widthMatrix.b * sy),
               h = std::fabs(doc.widthMatrix.d * sx + doc.widthMatrix.e * sy);
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return 1;
  RasterImage image;
  if (!MakeRaster(kRasterRgb, W, H, &image)) return 1;
  const IndexColours colours(doc.currentState);
  for (int64_t c = 0; c < W; ++c) {
    const std::vector<uint8_t>& column = doc.gdpColumns[static_cast<size_t>(c)];
    // A short column leaves its missing samples black.
    const int64_t samples = std::min<int64_t>(H, static_cast<int64_t>(column.size() / 2));
    for (int64_t s = 0; s < samples; ++s) {
      const uint32_t index = (uint32_t{column[static_cast<size_t>(2 * s)]} << 8) | column[static_cast<size_t>(2 * s + 1)];
      const Rgb& rgb = colours[index];
      uint8_t* p = image.pixels.data() + (static_cast<size_t>(H - 1 - s) * static_cast<size_t>(W) + static_cast<size_t>(c)) * 3;
      p[0] = rgb[0];
      p[1] = rgb[1];
      p[2] = rgb[2];
    }
  }
  image.resolutionX = Resolution(W, w);
  image.resolutionY = Resolution(H, h);
  const double x = VdcToDouble(corner.x), y = VdcToDouble(corner.y);
  HostRect rect;
  Matrix2x3 matrix;
  PlaceOnCorners(x, y, x + w, y - h, x + w, y, &rect, &matrix);
  CountObjectInGroup(doc);
  return DrawRaster(*ctx, DispAttrib{}, std::move(image), rect, matrix, static_cast<uint32_t>(info->elementCode), false)
             ? 0
             : 1;
}

}  // namespace cgmimport
