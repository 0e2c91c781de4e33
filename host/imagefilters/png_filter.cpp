// The host's PNG import filter through libpng: paletted files as paletted
// images, 1-bit grey as 1-bit, other grey as grey, colour as RGB. Sixteen-bit
// samples are cut to eight; alpha is dropped.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>

#include "host/imagefilters/image_filters.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Must not return to libpng, so it stores the message in the caller's string and jumps back to the
// setjmp in DecodePng, which frees what was made so far.
void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message ? message : "PNG error";
  png_longjmp(png, 1);
}

// Warnings are dropped and decoding goes on; without a handler libpng would print them to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

int32_t KindOf(int colourType, int bitDepth) {
  if (colourType == PNG_COLOR_TYPE_PALETTE) return kRipIndexed8;
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth == 1) return kRipBw1;
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) return kRipGrey8;
  return kRipRgb24;
}

// Only plain objects live between setjmp and the end of decoding.
_RIMAGE* DecodePng(std::FILE* file, std::string* error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  // Both pointers change after setjmp, so they must be volatile for the cleanup after a jump to
  // see their current values.
  _RIMAGE* volatile image = nullptr;
  png_bytep volatile row = nullptr;
  // A failed info struct takes the same cleanup path as a decoding error; image and row may still
  // be null there, which both deletions accept.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    RIPDestroyImage(image);
    delete[] row;
    return nullptr;
  }
  png_init_io(png, file);
  // Set before the header is read, so that an oversized file fails in png_read_info, before any
  // pixels are allocated.
  png_set_user_limits(png, kImageFilterMaxSide, kImageFilterMaxSide);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const int colourType = png_get_color_type(png, info), bitDepth = png_get_bit_depth(png, info);
  const int32_t kind = KindOf(colourType, bitDepth);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  // Packing only spreads the bits: 1-bit grey stays 0 or 1 as kRipBw1 needs, and palette indexes
  // keep their values.
  png_set_packing(png);  // one byte per sample below eight bits
  // Two- and four-bit grey must be scaled as well, or it would come out nearly black: 2-bit value
  // 2 becomes 170.
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth > 1 && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (kind == kRipRgb24 && colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA)
    png_set_gray_to_rgb(png);
  const int passes = png_set_interlace_handling(png);
  // Applies the transformations requested above, so they must all come before it, and
  // png_get_rowbytes below then gives the converted row size.
  png_read_update_info(png, info);
  png_uint_32 xRes = 0, yRes = 0;
  int unit = 0;
  // Without a metre unit the values give only the pixel's aspect ratio, so the resolution is left
  // at 0.
  if (png_get_pHYs(png, info, &xRes, &yRes, &unit) && unit != PNG_RESOLUTION_METER) xRes = yRes = 0;
  image = kind == kRipIndexed8 ? nullptr
                               : RIPCreateImageEx(kind, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                                  xRes, yRes);
  if (kind == kRipIndexed8) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    // RIPCreatePalette refuses zero entries, hence the minimum of one.
    _RPALETTE* palette = RIPCreatePalette(4, count > 0 ? static_cast<uint32_t>(count) : 1u);
    for (int i = 0; palette && i < count; ++i)
      RIPSetPaletteEntry(palette, static_cast<uint32_t>(i), entries[i].red, entries[i].green, entries[i].blue);
    image = palette ? RIPCreatePalettedImageEx(palette, static_cast<int32_t>(width), static_cast<int32_t>(height), 8,
                                               1, xRes, yRes)
                    : nullptr;
    // The image takes over the palette record, so RIPDestroyImage frees both; if no image was
    // made, the record is freed here.
    if (image) RIPSetPaletteOwnership(image, 1);
    else RIPDestroyPalette(palette);
  }
  if (!image) {
    *error = "out of memory";
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  const size_t rowBytes = png_get_rowbytes(png, info);
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(image->BytesPerPixel());
  row = new png_byte[rowBytes > stride ? rowBytes : stride]();
  for (int pass = 0; pass < passes; ++pass) {
    // PNG rows run from the top, so y = 0 goes to the image's highest row, height - 1.
    for (png_uint_32 y = 0; y < height; ++y) {
      // Interlaced passes refine the row already read.
      uint8_t* target = image->pixels->data() + static_cast<size_t>(height - 1 - y) * stride;
      // A later pass writes only its own pixels into the row, so those from earlier passes must be
      // put back first or the copy below would lose them.
      if (pass > 0) std::copy(target, target + stride, row);
      png_read_row(png, row, nullptr);
      std::copy(row, row + stride, target);
    }
  }
  // An error in the data after the last row still jumps to the cleanup, and the finished image is
  // discarded.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  delete[] row;
  return image;
}

}  // namespace

// The size test comes first because the signature check reads eight bytes.
bool LooksLikePng(const uint8_t* bytes, size_t size) { return size >= 8 && png_sig_cmp(bytes, 0, 8) == 0; }

RipImagePtr ReadPngImage(const std::string& path, std::string* error) {
  std::string ignored;
  // DecodePng writes through error without testing it, so a null from the caller is replaced by a
  // local string.
  if (!error) error = &ignored;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *error = "cannot open " + path;
    return nullptr;
  }
  return RipImagePtr(DecodePng(file.get(), error));
}
