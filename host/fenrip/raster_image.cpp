/*
 * Creates and destroys raster images and palettes, and reads and writes their pixels through plain
 * functions that report failure with null or false. Both image creators go through NewImage, which
 * applies the size limit and gives zeroed pixels. Pixels, palette entries and masks sit behind
 * shared pointers, so a write through one image shows in each header copy made from it, while
 * DeepCopy gives separate pixels. The caller's palette record is a raw pointer instead, and only
 * an image marked as owner deletes it.
 */
#include "host/fenrip/raster_image.h"

#include <new>

namespace {

// Pixel bytes for a size, or 0 when the size is refused.
uint64_t ImageBytes(int32_t width, int32_t height, int bytesPerPixel) {
  // Refusing sizes of zero or below first makes the casts safe to multiply: even the largest int32
  // sides at 3 bytes a pixel stay below 2^64, so the product can't wrap and slip under the limit.
  if (width <= 0 || height <= 0) return 0;
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytesPerPixel;
  return bytes <= kRipMaxImageBytes ? bytes : 0;
}

_RIMAGE* NewImage(int32_t type, int32_t width, int32_t height, uint32_t xRes, uint32_t yRes) {
  const uint64_t bytes = ImageBytes(width, height, type == kRipRgb24 ? 3 : 1);
  if (bytes == 0) return nullptr;
  try {
    auto* image = new _RIMAGE;
    image->type = type;
    image->width = width;
    image->height = height;
    image->xResolution = xRes;
    image->yResolution = yRes;
    image->pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(bytes), 0);
    return image;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Bounds test for RIPSetPixelAt, needed because PixelAt computes an address without checking it. A
// null image or one without pixels counts as outside.
bool Inside(const _RIMAGE* image, int32_t x, int32_t row) {
  return image && !image->empty() && x >= 0 && row >= 0 && x < image->width && row < image->height;
}

// Only full white counts for RGB: 255, 255, 254 is not white and ends up as 0 in a 1-bit image.
bool IsWhite(const host::CLR_COLORSPEC& c) {
  switch (c.kind) {
    case host::kClrBw:
      return c.c[0] != 0;
    case host::kClrRgb:
      return c.c[0] == 255 && c.c[1] == 255 && c.c[2] == 255;
    default:
      return false;
  }
}

}  // namespace

// Does no bounds check, so the caller must keep x and row inside an image that has pixels.
RipRgb _RIMAGE::ColourAt(int32_t x, int32_t row, const RipRgb& zero, const RipRgb& one) const {
  const uint8_t* p = PixelAt(x, row);
  switch (type) {
    case kRipRgb24:
      return {p[0], p[1], p[2]};
    case kRipGrey8:
      return {p[0], p[0], p[0]};
    case kRipBw1:
      return p[0] ? one : zero;
    case kRipIndexed8:
      // An index past the end takes the last entry: with 4 entries, pixel value 9 gives entry 3.
      // Without a palette the index itself is shown as a grey level.
      if (palette && !palette->empty()) return (*palette)[p[0] < palette->size() ? p[0] : palette->size() - 1];
      return {p[0], p[0], p[0]};
    default:
      return {0, 0, 0};
  }
}

namespace {

template <class T>
bool SameContents(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  // The same buffer, or null on both sides, is equal without comparing bytes, which makes
  // comparing header copies cheap. Null against a buffer is unequal.
  if (a == b) return true;
  return a && b && *a == *b;
}

}  // namespace

bool operator==(const _RIMAGE& a, const _RIMAGE& b) {
  return a.type == b.type && a.width == b.width && a.height == b.height && a.xResolution == b.xResolution &&
         a.yResolution == b.yResolution && SameContents(a.pixels, b.pixels) && SameContents(a.palette, b.palette) &&
         SameContents(a.mask, b.mask);
}

_RIMAGE _RIMAGE::DeepCopy() const {
  _RIMAGE copy = *this;
  // The caller's record stays with the original, so destroying the copy can't delete it a second
  // time.
  copy.sourcePalette = nullptr;
  copy.ownsPalette = false;
  if (pixels) copy.pixels = std::make_shared<std::vector<uint8_t>>(*pixels);
  if (mask) copy.mask = std::make_shared<std::vector<uint8_t>>(*mask);
  if (palette) copy.palette = std::make_shared<std::vector<RipRgb>>(*palette);
  return copy;
}

_RIMAGE* RIPCreateImageEx(int32_t type, int32_t width, int32_t height, uint32_t xResolution, uint32_t yResolution,
                          int32_t, void*, void*, void*) {
  // Type 10 is refused here because it needs a palette; RIPCreatePalettedImageEx makes those.
  if (type != kRipRgb24 && type != kRipGrey8 && type != kRipBw1) return nullptr;
  return NewImage(type, width, height, xResolution, yResolution);
}

_RPALETTE* RIPCreatePalette(int32_t, uint32_t count) {
  if (count == 0 || count > kRipMaxPaletteEntries) return nullptr;
  try {
    auto* palette = new _RPALETTE;
    palette->entries = std::make_shared<std::vector<RipRgb>>(count, RipRgb{0, 0, 0});
    return palette;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Changes the shared entries in place, so images already made with this palette change colour too.
bool RIPSetPaletteEntry(_RPALETTE* palette, uint32_t index, uint8_t r, uint8_t g, uint8_t b) {
  if (!palette || !palette->entries || index >= palette->entries->size()) return false;
  (*palette->entries)[index] = {r, g, b};
  return true;
}

bool RIPGetPaletteEntry(const _RPALETTE* palette, uint32_t index, host::CLR_COLORSPEC* colour) {
  if (!palette || !palette->entries || !colour || index >= palette->entries->size()) return false;
  const RipRgb& e = (*palette->entries)[index];
  *colour = host::CLR_COLORSPEC::MakeRGB(e[0], e[1], e[2]);
  return true;
}

uint32_t RIPGetPaletteSize(const _RPALETTE* palette) {
  return palette && palette->entries ? static_cast<uint32_t>(palette->entries->size()) : 0;
}

_RIMAGE* RIPCreatePalettedImageEx(_RPALETTE* palette, int32_t width, int32_t height, int32_t bits, int32_t planes,
                                  uint32_t xResolution, uint32_t yResolution, int32_t, void*, void*, void*) {
  if (!palette || !palette->entries || bits != 8 || planes != 1) return nullptr;
  _RIMAGE* image = NewImage(kRipIndexed8, width, height, xResolution, yResolution);
  if (!image) return nullptr;
  // The image shares the entries but gets a record of its own for RIPGetPalette. That record stays
  // valid after the caller destroys the original one, for as long as an image sharing it lives.
  image->palette = palette->entries;
  image->sourcePalette = palette;
  image->paletteRecord = std::make_shared<_RPALETTE>(_RPALETTE{palette->entries});
  return image;
}

// The record still belongs to the image, so the caller must not pass it to RIPDestroyPalette.
_RPALETTE* RIPGetPalette(const _RIMAGE* image) {
  if (!image || image->type != kRipIndexed8) return nullptr;
  return image->paletteRecord.get();
}

void RIPSetPaletteOwnership(_RIMAGE* image, int32_t owns) {
  // Images without a caller's record, such as header copies, ignore the call and can't become
  // owners.
  if (!image || !image->sourcePalette) return;
  image->ownsPalette = owns != 0;
}

_RS* RIPCreateRS(ColorSystem::ColorContext* context) {
  auto* state = new (std::nothrow) _RS;
  if (state) state->context = context;
  return state;
}

void RIPDestroyRS(_RS* state) { delete state; }

bool RIPSetPixelAt(_RS*, _RIMAGE* image, int32_t x, int32_t row, const host::CLR_COLORSPEC& colour) {
  if (!Inside(image, x, row)) return false;
  uint8_t* p = const_cast<uint8_t*>(image->PixelAt(x, row));
  switch (image->type) {
    case kRipRgb24:
      if (colour.kind == host::kClrRgb) {
        p[0] = colour.c[0];
        p[1] = colour.c[1];
        p[2] = colour.c[2];
      } else if (colour.kind == host::kClrBw) {
        p[0] = p[1] = p[2] = colour.c[0] ? 255 : 0;
      } else {
        return false;
      }
      return true;
    case kRipGrey8:
      // The weights add up to 100, so white stays 255; pure red gives 255 * 30 / 100 = 76.
      if (colour.kind == host::kClrRgb) p[0] = static_cast<uint8_t>((colour.c[0] * 30 + colour.c[1] * 59 + colour.c[2] * 11) / 100);
      else if (colour.kind == host::kClrBw) p[0] = colour.c[0] ? 255 : 0;
      else return false;
      return true;
    case kRipBw1:
      if (colour.kind != host::kClrBw && colour.kind != host::kClrRgb) return false;
      p[0] = IsWhite(colour) ? 1 : 0;
      return true;
    case kRipIndexed8:
      // The index is checked against the byte's range, not against the palette's size; ColourAt
      // deals with indexes beyond the last entry.
      if (colour.kind != host::kClrIndex || colour.index > 255) return false;
      p[0] = static_cast<uint8_t>(colour.index);
      return true;
    default:
      return false;
  }
}

bool RIPGetImageData(const _RIMAGE* image, int32_t x, int32_t row, int32_t count, int32_t rows, uint8_t* buffer) {
  if (!image || image->empty() || !buffer || count <= 0 || rows <= 0 || x < 0 || row < 0) return false;
  // Adding in 64 bits keeps a large count from overflowing int32 and passing the test.
  if (static_cast<int64_t>(x) + count > image->width || static_cast<int64_t>(row) + rows > image->height) return false;
  uint8_t* out = buffer;
  for (int32_t r = row; r < row + rows; ++r) {
    if (image->type == kRipBw1) {
      // Ten pixels take (10 + 7) / 8 = 2 bytes, and pixel 9 becomes bit 0x80 >> 1 = 0x40 of the
      // second. The bytes are cleared first because set pixels are only ORed in. Rows follow each
      // other without further padding, so the buffer must hold rows times this size.
      const size_t rowBytes = (static_cast<size_t>(count) + 7) / 8;
      for (size_t i = 0; i < rowBytes; ++i) out[i] = 0;
      for (int32_t i = 0; i < count; ++i)
        if (image->PixelAt(x + i, r)[0]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
      out += rowBytes;
    } else if (image->type == kRipRgb24) {
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = image->PixelAt(x + i, r);
        *out++ = p[2];
        *out++ = p[1];
        *out++ = p[0];
      }
    } else {
      for (int32_t i = 0; i < count; ++i) *out++ = image->PixelAt(x + i, r)[0];
    }
  }
  return true;
}

int32_t RIPGetImageType(const _RIMAGE* image) { return image ? image->type : 0; }

_RIMAGE* RIPDuplicateImageHeader(const _RIMAGE* image) {
  if (!image) return nullptr;
  // The copy shares the buffers, so pixels set through either header show in both. Ownership is
  // dropped below so that only the original deletes the caller's palette.
  auto* copy = new (std::nothrow) _RIMAGE(*image);
  if (copy) {
    copy->sourcePalette = nullptr;
    copy->ownsPalette = false;
  }
  return copy;
}

_RIMAGE* RIPCreateColorMask(_RS*, const _RIMAGE* image, const host::CLR_COLORSPEC& low,
                            const host::CLR_COLORSPEC& high, int32_t, int32_t) {
  if (!image || image->empty() || low.kind != host::kClrRgb || high.kind != host::kClrRgb) return nullptr;
  _RIMAGE* mask = NewImage(kRipBw1, image->width, image->height, image->xResolution, image->yResolution);
  if (!mask) return nullptr;
  for (int32_t r = 0; r < image->height; ++r)
    for (int32_t x = 0; x < image->width; ++x) {
      // Going through ColourAt lets grey, paletted and 1-bit images be masked by RGB limits too,
      // with 1-bit pixels counting as black or white.
      const RipRgb c = image->ColourAt(x, r, {0, 0, 0}, {255, 255, 255});
      bool inside = true;
      // Both limits are inclusive and all three components must fit. With low 250, 250, 250 and
      // high 255, 255, 255, white gives 0 and 249, 255, 255 gives 1.
      for (int i = 0; i < 3; ++i) inside = inside && c[i] >= low.c[i] && c[i] <= high.c[i];
      const_cast<uint8_t*>(mask->PixelAt(x, r))[0] = inside ? 0 : 1;
    }
  return mask;
}

void RIPDestroyImage(_RIMAGE* image) {
  if (!image) return;
  // This deletes only the record; the entries live on while another image or record shares them.
  if (image->ownsPalette) delete image->sourcePalette;
  delete image;
}

void RIPDestroyPalette(_RPALETTE* palette) { delete palette; }
