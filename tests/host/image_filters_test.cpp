/*
 * Builds small PNG files with libpng, stores them as temporary files and reads them through the
 * image readers, the import filter callbacks and the document's JSON form. The filter test follows
 * the order the callbacks need: file name and filter id first, then the header, then a port, the
 * import and its end. The JSON test draws a raster into a document through a drawing port, writes
 * the document out and expects an equal one when it is read back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "host/document/host_document.h"
#include "host/fenflt/filter_manager.h"
#include "host/fengfx/udi_port.h"
#include "host/imagefilters/image_filters.h"
#include "platform/temp_file.h"
#include "platform/wide_text.h"

namespace {

// libpng hands back the vector registered with png_set_write_fn as its io pointer, so each chunk
// of output is appended in order.
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Must exist although it does nothing: given a null flush function, libpng falls back to its own,
// which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// A PNG of width x height of the colour type, sample (x + 2y) mod 4 (times
// 85 for grey, 255 for 1-bit), from the top row down.
std::vector<uint8_t> Png(int colourType, int depth, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, width, height, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {1, 2, 3}};
  // A paletted PNG needs its PLTE set before png_write_info writes the header chunks.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 4);
  png_write_info(png, info);
  // With packing on, a row holds one sample per byte and libpng squeezes them into 1, 2 or 4 bits;
  // without it these rows would be taken as packed already.
  if (depth < 8) png_set_packing(png);
  const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
  std::vector<png_byte> row(width * channels);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const int v = static_cast<int>((x + 2 * y) % 4);
      if (colourType == PNG_COLOR_TYPE_RGB) {
        row[3 * x] = static_cast<png_byte>(v * 80);
        row[3 * x + 1] = static_cast<png_byte>(x);
        row[3 * x + 2] = static_cast<png_byte>(y);
      } else if (colourType == PNG_COLOR_TYPE_PALETTE) {
        row[x] = static_cast<png_byte>(v);
      } else {
        // Grey spreads v over the full range, 3 x 85 = 255; at one bit only the parity of v is
        // left, so 3 becomes 1.
        row[x] = static_cast<png_byte>(depth == 1 ? v & 1 : v * 85);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct FileOf {
  platform::TempFile file;
  std::string path;
  explicit FileOf(const std::vector<uint8_t>& bytes) {
    file.Create(u"imgfilter");
    platform::WriteFile(file.handle(), bytes.data(), bytes.size());
    // Closed before a test opens the same file again by its path.
    file.Close();
    path = platform::Utf16ToUtf8(file.path());
  }
};

TEST(ImageFilters, PngKindsComeBackAsTheirOwnImageKinds) {
  struct Case {
    int colourType, depth;
    int32_t kind;
  };
  // The 2-bit palette file is expected as an 8-bit indexed image too, so its indices must come
  // back as one byte each.
  const Case cases[] = {{PNG_COLOR_TYPE_PALETTE, 8, kRipIndexed8},
                        {PNG_COLOR_TYPE_PALETTE, 2, kRipIndexed8},
                        {PNG_COLOR_TYPE_GRAY, 1, kRipBw1},
                        {PNG_COLOR_TYPE_GRAY, 8, kRipGrey8},
                        {PNG_COLOR_TYPE_RGB, 8, kRipRgb24}};
  for (const Case& c : cases) {
    FileOf f(Png(c.colourType, c.depth, 5, 3));
    std::string error;
    RipImagePtr im = ReadPngImage(f.path, &error);
    ASSERT_TRUE(im) << error;
    EXPECT_EQ(im->type, c.kind);
    ASSERT_EQ(im->width, 5);
    ASSERT_EQ(im->height, 3);
    // The file's top row is the image's highest row; pixel (3, top) has v 3.
    const uint8_t* p = im->PixelAt(3, 2);
    // The RGB case pins the row order: the file's bottom row also has v = (3 + 4) % 4 = 3 at x 3,
    // but its third sample would be 2, not 0.
    switch (c.kind) {
      case kRipIndexed8:
        EXPECT_EQ(p[0], 3);
        EXPECT_EQ((*im->palette)[3], (RipRgb{1, 2, 3}));
        break;
      case kRipBw1: EXPECT_EQ(p[0], 1); break;
      case kRipGrey8: EXPECT_EQ(p[0], 255); break;
      default: EXPECT_EQ((RipRgb{p[0], p[1], p[2]}), (RipRgb{240, 3, 0})); break;
    }
  }
  FileOf junk(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9});
  std::string error;
  EXPECT_FALSE(ReadPngImage(junk.path, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ReadJpegImage(junk.path, &error));
}

TEST(FilterManager, NestedImportDrawsTheFileIntoThePrivatePort) {
  FLTCLIPDATA parent;
  // The caller owns the nested data, and the parent is declared first so that it outlives it.
  std::unique_ptr<FLTCLIPDATA> nested(FMCreateNewFltClipData(&parent));
  ASSERT_TRUE(nested);
  FileOf f(Png(PNG_COLOR_TYPE_GRAY, 8, 4, 2));
  nested->SetFileName(platform::Utf8ToUtf16(f.path));
  nested->SetFilterID(kFltIdJpeg);
  EXPECT_EQ(FMReadHeaderCB(nested.get()), 0);  // a PNG is no JPEG
  nested->SetFilterID(kFltIdPng);
  // The failed attempt as JPEG must not spoil the object: the same one succeeds once the filter id
  // fits the file.
  ASSERT_NE(FMReadHeaderCB(nested.get()), 0);
  EXPECT_EQ(FMImportClipCB(nested.get()), 0);  // no port yet
  struct Kept {
    int count = 0;
    _RIMAGE last;
  } kept;
  UDIPORTTABLE table;
  table.user = &kept;
  table.outputImage = [](void* user, intptr_t, UDIIMG image) -> UDI_RC {
    auto* k = static_cast<Kept*>(user);
    ++k->count;
    // A deep copy keeps the pixels for the checks below, which run after the import has ended and
    // the port is gone.
    k->last = UDIIMGGetBaseImage(image)->DeepCopy();
    return UDI_RC_OK;
  };
  UDIPORT* port = UDICreatePort(kUdiPrivatePortKind, &table, {});
  nested->SetUDIPort(port);
  EXPECT_NE(FMImportClipCB(nested.get()), 0);
  EXPECT_NE(FMEndImportCB(nested.get()), 0);
  // Detached before the port is destroyed, since the nested data lives on to the end of the test
  // and would otherwise hold a dangling pointer.
  nested->SetUDIPort(nullptr);
  UDIDestroyPort(port);
  EXPECT_EQ(kept.count, 1);
  EXPECT_EQ(kept.last.type, kRipGrey8);
  EXPECT_EQ(kept.last.width, 4);
}

TEST(DocumentImages, JsonKeepsPixelsAsPngAndReadsThemBack) {
  host::HostDocument doc;
  UDIPORT port(&doc);
  UDIPAGEINFO page;
  page.width = 1000;
  page.height = 1000;
  UDIObjectConductor(&port, 11, &page);
  _RIMAGE* image = RIPCreateImageEx(kRipRgb24, 64, 48, 1000, 1000);
  ASSERT_TRUE(image);
  // i / 3 is the pixel number, so its three samples are equal and each row climbs from 0 to 252 in
  // steps of 4; such a regular picture compresses well.
  for (size_t i = 0; i < image->pixels->size(); ++i) (*image->pixels)[i] = static_cast<uint8_t>(i / 3 % 64 * 4);
  (*image->pixels)[0] = 255;  // the lowest row's first pixel, to catch a flip
  UDIIMG handle = UDIIMGCreateFromRIMAGE(image);
  const RECT rect{0, 48, 64, 0};
  const MATRIX place{};
  ASSERT_EQ(UDIDrawImage(&port, nullptr, handle, kRipRgb24, &rect, &place, &rect, &rect, 0, nullptr), UDI_RC_OK);
  // Both the handle and the raster go before the JSON is written, so the document has to hold the
  // pixels by itself.
  UDIIMGDestroy(handle);
  RIPDestroyImage(image);
  UDIObjectConductor(&port, 12, nullptr);
  const std::string json = host::WriteJson(doc);
  // Raw samples would take 64 x 48 x 3 bytes, four thirds more in base64.
  EXPECT_LT(json.size(), size_t{64 * 48 * 3});
  host::HostDocument back;
  std::string error;
  ASSERT_TRUE(host::ReadJson(json, &back, &error)) << error;
  EXPECT_EQ(back, doc);
}

}  // namespace
