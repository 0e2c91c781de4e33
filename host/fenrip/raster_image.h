// The host raster library: images, palettes and the raster state that sets
// pixels. Rows are numbered from the bottom: row 0 is the lowest.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/mbkintl/host_colour.h"
#include "host/mbkutils/host_api.h"

namespace ColorSystem {
class ColorContext;
}

// Image types.
inline constexpr int32_t kRipRgb24 = 1;
inline constexpr int32_t kRipGrey8 = 5;
inline constexpr int32_t kRipBw1 = 6;
inline constexpr int32_t kRipIndexed8 = 10;

// The largest image the library makes, in bytes of pixels.
inline constexpr uint64_t kRipMaxImageBytes = uint64_t{512} << 20;
inline constexpr uint32_t kRipMaxPaletteEntries = 65536;

using RipRgb = std::array<uint8_t, 3>;

struct _RPALETTE {
  std::shared_ptr<std::vector<RipRgb>> entries;
};

// An image. Copies share pixels, palette and mask.
struct _RIMAGE {
  int32_t type = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t xResolution = 0;  // pixels per metre
  uint32_t yResolution = 0;
  // width × height pixels, row 0 first: 3 bytes r, g, b (type 1) or one
  // byte (grey, index, or 0/1 for type 6).
  std::shared_ptr<std::vector<uint8_t>> pixels;
  std::shared_ptr<std::vector<RipRgb>> palette;  // type 10
  // One byte per pixel, 1 where the image shows; null when it has no mask.
  std::shared_ptr<std::vector<uint8_t>> mask;
  // The palette record RIPGetPalette hands out, sharing palette.
  std::shared_ptr<_RPALETTE> paletteRecord;
  // The caller's palette record the image was made with, and whether the
  // image owns it (RIPSetPaletteOwnership): then destroying the image
  // destroys it. Copies own nothing.
  _RPALETTE* sourcePalette = nullptr;
  bool ownsPalette = false;

  bool empty() const { return !pixels || width <= 0 || height <= 0; }
  int BytesPerPixel() const { return type == kRipRgb24 ? 3 : 1; }
  const uint8_t* PixelAt(int32_t x, int32_t row) const {
    return pixels->data() + (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                                static_cast<size_t>(BytesPerPixel());
  }
  // The colour of a pixel; 1-bit pixels give zero or one, the caller's two
  // colours.
  RipRgb ColourAt(int32_t x, int32_t row, const RipRgb& zero = {0, 0, 0}, const RipRgb& one = {255, 255, 255}) const;
  bool Visible(int32_t x, int32_t row) const {
    return !mask || (*mask)[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)] != 0;
  }
  // An independent copy of the pixels (and mask): later changes to either
  // image leave the other alone.
  _RIMAGE DeepCopy() const;
  // Same header, pixels, palette and mask (by value).
  HOST_API friend bool operator==(const _RIMAGE& a, const _RIMAGE& b);
};

// The raster state through which pixels are set.
struct _RS {
  ColorSystem::ColorContext* context = nullptr;
};

// A new image of type 1, 5 or 6; null for another type, a size of 0 or below,
// or more than kRipMaxImageBytes of pixels. The last four arguments are
// unused (the module passes 2 and three nulls).
HOST_API _RIMAGE* RIPCreateImageEx(int32_t type, int32_t width, int32_t height, uint32_t xResolution,
                                   uint32_t yResolution, int32_t flags = 2, void* = nullptr, void* = nullptr,
                                   void* = nullptr);
// kind is unused (4); count from 1 to kRipMaxPaletteEntries, entries black.
HOST_API _RPALETTE* RIPCreatePalette(int32_t kind, uint32_t count);
HOST_API bool RIPSetPaletteEntry(_RPALETTE* palette, uint32_t index, uint8_t r, uint8_t g, uint8_t b);
HOST_API bool RIPGetPaletteEntry(const _RPALETTE* palette, uint32_t index, host::CLR_COLORSPEC* colour);
HOST_API uint32_t RIPGetPaletteSize(const _RPALETTE* palette);
// An 8-bit paletted image (type 10) over palette; bits must be 8 and planes 1.
HOST_API _RIMAGE* RIPCreatePalettedImageEx(_RPALETTE* palette, int32_t width, int32_t height, int32_t bits,
                                           int32_t planes, uint32_t xResolution, uint32_t yResolution,
                                           int32_t flags = 1, void* = nullptr, void* = nullptr, void* = nullptr);
// The palette of a paletted image, shared; null for other images.
HOST_API _RPALETTE* RIPGetPalette(const _RIMAGE* image);
// owns != 0: destroying the image destroys the palette it was made with.
HOST_API void RIPSetPaletteOwnership(_RIMAGE* image, int32_t owns);
HOST_API _RS* RIPCreateRS(ColorSystem::ColorContext* context);
HOST_API void RIPDestroyRS(_RS* state);
// Sets one pixel: RGB and black-and-white colours on any image (white sets a
// 1-bit pixel), an index on a paletted image. False outside the image or for
// a colour the image cannot hold.
HOST_API bool RIPSetPixelAt(_RS* state, _RIMAGE* image, int32_t x, int32_t row, const host::CLR_COLORSPEC& colour);
// Reads count pixels of rows rows from (x, row): 24-bit pixels as blue,
// green, red; 8-bit one byte each; 1-bit packed, most significant bit first,
// each row starting on a new byte. False when the span leaves the image.
HOST_API bool RIPGetImageData(const _RIMAGE* image, int32_t x, int32_t row, int32_t count, int32_t rows,
                              uint8_t* buffer);
HOST_API int32_t RIPGetImageType(const _RIMAGE* image);
// A new image sharing the pixels (and palette, mask) of image.
HOST_API _RIMAGE* RIPDuplicateImageHeader(const _RIMAGE* image);
// A 1-bit image, 0 where the pixel's colour lies between low and high (each
// RGB component), else 1: the mask that makes that colour transparent.
HOST_API _RIMAGE* RIPCreateColorMask(_RS* state, const _RIMAGE* image, const host::CLR_COLORSPEC& low,
                                     const host::CLR_COLORSPEC& high, int32_t = 1, int32_t = 0);
HOST_API void RIPDestroyImage(_RIMAGE* image);
HOST_API void RIPDestroyPalette(_RPALETTE* palette);
