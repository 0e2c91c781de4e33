/*
 * Converts raw one- or three-byte pixels to PNG data in memory and back through libpng. Both
 * directions hand libpng callbacks that append to or read from a byte vector, so no file is
 * involved. An error inside libpng jumps back to the setjmp in the running function, which frees
 * the structs and returns an empty vector or false. Rows are visited last to first both ways, so a
 * round trip keeps their order.
 */
#include "host/document/png_pixels.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

namespace host {

namespace {

void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}

struct Source {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

void Take(png_structp png, png_bytep data, png_size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  // s->at never passes the size, so the subtraction cannot wrap; png_error does not return, so the
  // copy is skipped.
  if (s->bytes->size() - s->at < n) png_error(png, "truncated PNG");
  std::memcpy(data, s->bytes->data() + s->at, n);
  s->at += n;
}

void Quiet(png_structp, png_const_charp) {}
// libpng requires an error handler not to return; the jump lands in the setjmp of whichever
// conversion is running.
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

bool IsPng(const std::vector<uint8_t>& bytes) { return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0; }

std::vector<uint8_t> PixelsToPng(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int channels) {
  std::vector<uint8_t> out;
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
  // The exact size match keeps the row pointers below in range: 4 x 2 RGB has stride 12 and needs
  // 24 bytes, and the first row written starts at byte 12.
  if (width <= 0 || height <= 0 || pixels.size() != stride * static_cast<size_t>(height)) return out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = height - 1; y >= 0; --y)
    png_write_row(png, const_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool PngToPixels(const std::vector<uint8_t>& bytes, int32_t width, int32_t height, int channels,
                 std::vector<uint8_t>* pixels) {
  if (!IsPng(bytes) || width <= 0 || height <= 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // On a jump *pixels may already be resized and partly filled, so callers must ignore it after
  // false.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  Source source{&bytes};
  png_set_read_fn(png, &source, Take);
  png_read_info(png, info);
  // Checked before any row is read, because png_read_row writes rows of the PNG's own width and
  // format into a buffer sized from the arguments.
  const bool kind = png_get_bit_depth(png, info) == 8 && png_get_interlace_type(png, info) == PNG_INTERLACE_NONE &&
                    png_get_color_type(png, info) == (channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY);
  if (!kind || png_get_image_width(png, info) != static_cast<png_uint_32>(width) ||
      png_get_image_height(png, info) != static_cast<png_uint_32>(height)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
  pixels->assign(stride * static_cast<size_t>(height), 0);
  for (int32_t y = height - 1; y >= 0; --y) png_read_row(png, pixels->data() + static_cast<size_t>(y) * stride, nullptr);
  // Reads on to the end chunk, so data cut off after the last row still gives false.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace host
