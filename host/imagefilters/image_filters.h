// The host's raster import filters that a nested import runs: baseline JPEG
// on libjpeg-turbo and PNG on libpng. Each reads a whole file into a host
// raster image (row 0 lowest) of the kind the file holds: RGB, grey,
// paletted or 1-bit.
#pragma once
#include <memory>
#include <string>

#include "host/fenrip/raster_image.h"
#include "host/mbkutils/host_api.h"

struct RipImageDeleter {
  void operator()(_RIMAGE* image) const { RIPDestroyImage(image); }
};
using RipImagePtr = std::unique_ptr<_RIMAGE, RipImageDeleter>;

// Images larger than this many pixels on a side are refused before any
// pixel is allocated, whatever the file's header claims.
inline constexpr int32_t kImageFilterMaxSide = 65535;

// True when the bytes open a file the filter reads.
HOST_API bool LooksLikeJpeg(const uint8_t* bytes, size_t size);
HOST_API bool LooksLikePng(const uint8_t* bytes, size_t size);

// The image of the file at path (UTF-8), or null with a reason in error.
HOST_API RipImagePtr ReadJpegImage(const std::string& path, std::string* error);
HOST_API RipImagePtr ReadPngImage(const std::string& path, std::string* error);
