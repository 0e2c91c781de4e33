// A small PNG made in memory, for tests that hand one to the import.
#pragma once
#include <png.h>

#include <cstdint>
#include <vector>

namespace testing_support {

namespace png_bytes_detail {
inline void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
inline void NoFlush(png_structp) {}
}  // namespace png_bytes_detail

// width x height 8-bit samples of the PNG colour type, rows from the top and
// packed; the palette is written when the type is paletted.
inline std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, int colourType,
                                      const std::vector<uint8_t>& samples, std::vector<png_color> palette = {}) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, png_bytes_detail::Append, png_bytes_detail::NoFlush);
  png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  const size_t rowBytes = samples.size() / height;
  std::vector<png_byte> row(rowBytes);
  for (uint32_t y = 0; y < height; ++y) {
    row.assign(samples.begin() + y * rowBytes, samples.begin() + (y + 1) * rowBytes);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace testing_support
