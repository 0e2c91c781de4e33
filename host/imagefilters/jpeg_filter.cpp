// The host's JPEG import filter: baseline and progressive JPEG through
// libjpeg-turbo, greyscale files as grey images, all others as RGB.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "host/imagefilters/image_filters.h"

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  longjmp(err->jump, 1);
}

void QuietJpegMessage(j_common_ptr, int) {}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Decoding between setjmp and the end: only plain objects live here, so the
// jump back leaves nothing undestroyed.
_RIMAGE* DecodeJpeg(std::FILE* file, JpegError* err, std::string* error) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = OnJpegError;
  err->mgr.emit_message = QuietJpegMessage;
  _RIMAGE* volatile image = nullptr;
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(&info);
    RIPDestroyImage(image);
    *error = err->message;
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > kImageFilterMaxSide ||
      info.image_height > kImageFilterMaxSide) {
    jpeg_destroy_decompress(&info);
    *error = "image size refused";
    return nullptr;
  }
  jpeg_start_decompress(&info);
  const auto width = static_cast<int32_t>(info.output_width), height = static_cast<int32_t>(info.output_height);
  // JFIF density in dots per inch or per centimetre becomes pixels per metre.
  uint32_t xRes = 0, yRes = 0;
  if (info.density_unit == 1) xRes = info.X_density * 10000u / 254u, yRes = info.Y_density * 10000u / 254u;
  if (info.density_unit == 2) xRes = info.X_density * 100u, yRes = info.Y_density * 100u;
  image = RIPCreateImageEx(grey ? kRipGrey8 : kRipRgb24, width, height, xRes, yRes);
  if (!image) {
    jpeg_destroy_decompress(&info);
    *error = "out of memory";
    return nullptr;
  }
  const size_t stride = static_cast<size_t>(width) * (grey ? 1 : 3);
  while (info.output_scanline < info.output_height) {
    // Files run downwards; the image's row 0 is its lowest.
    JSAMPROW row = image->pixels->data() + static_cast<size_t>(height - 1 - static_cast<int32_t>(info.output_scanline)) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

}  // namespace

bool LooksLikeJpeg(const uint8_t* bytes, size_t size) {
  return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

RipImagePtr ReadJpegImage(const std::string& path, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *error = "cannot open " + path;
    return nullptr;
  }
  JpegError err{};
  return RipImagePtr(DecodeJpeg(file.get(), &err, error));
}
