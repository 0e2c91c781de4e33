// What cell arrays, tile arrays and the GDP raster convention share: the
// colours of cells, the placement of an image on three corners, its
// resolution, the transparent-cell mask and the drawing (or, in a symbol
// library, the recording) of the finished image.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "import/host_port.h"
#include "import/import_context.h"

class WCGMDocument;
class WGraphicState;

namespace cgmimport {

// No image is made with more cells than this, whatever the element asks:
// four times the 4096 x 4096 images that producers write.
inline constexpr uint64_t kMaxImageCells = uint64_t{1} << 26;

using Rgb = std::array<uint8_t, 3>;

inline Rgb RgbOf(const host::CLR_COLORSPEC& c) { return {c.c[0], c.c[1], c.c[2]}; }

// The colours of indexes 0 .. size-1 of the colour table (as the import
// resolves them); an index at or beyond the table takes the last entry.
class IndexColours {
 public:
  explicit IndexColours(const WGraphicState& state);
  uint32_t size() const { return static_cast<uint32_t>(colours_.size()); }
  const Rgb& operator[](uint32_t index) const { return colours_[index < colours_.size() ? index : colours_.size() - 1]; }
  const std::vector<Rgb>& all() const { return colours_; }

 private:
  std::vector<Rgb> colours_;
};

// An empty image of the kind and size; false when the size is refused or
// memory runs out.
bool MakeRaster(int32_t kind, int64_t width, int64_t height, RasterImage* image);

// Pixels per metre of cells cells over length host units (0 for none).
uint32_t Resolution(int64_t cells, double length);

// The rectangle and matrix that put an image's top-left corner on p, its
// top-right corner on r and its bottom-right corner on q (host units).
void PlaceOnCorners(double px, double py, double qx, double qy, double rx, double ry, HostRect* rect,
                    Matrix2x3* matrix);

// A mask that hides every pixel showing colour.
void MaskColour(RasterImage* image, const Rgb& colour);

// Draws the image (or records it in a symbol-library document when record
// is set); 1 drawn or recorded, 0 refused.
int DrawRaster(ImportCallbackContext& ctx, const DispAttrib& attr, RasterImage&& image, const HostRect& rect,
               const Matrix2x3& matrix, uint32_t elementCode, bool record);

// Display attributes of a 1-bit image: 0 pixels in zero, 1 pixels in one.
DispAttrib BitonalAttributes(const Rgb& zero, const Rgb& one);

}  // namespace cgmimport
