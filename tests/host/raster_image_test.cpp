// Raster images: pixels by kind, rows read back in the host's order,
// palettes owned by their image, and refused sizes.
#include "host/fenrip/raster_image.h"

#include <gtest/gtest.h>

namespace {

using host::CLR_COLORSPEC;

TEST(RasterImage, PixelsOfEachKindAndRowsReadBack) {
  _RIMAGE* rgb = RIPCreateImageEx(kRipRgb24, 2, 1, 100, 100);
  ASSERT_NE(rgb, nullptr);
  // The image is 2 pixels wide, so x may be 0 or 1. An index colour is refused because an RGB
  // image has no palette to look it up in.
  EXPECT_TRUE(RIPSetPixelAt(nullptr, rgb, 1, 0, CLR_COLORSPEC::MakeRGB(1, 2, 3)));
  EXPECT_FALSE(RIPSetPixelAt(nullptr, rgb, 2, 0, CLR_COLORSPEC::MakeRGB(1, 2, 3)));
  EXPECT_FALSE(RIPSetPixelAt(nullptr, rgb, 0, 0, CLR_COLORSPEC::MakeINDEX(3)));
  uint8_t row[6] = {};
  ASSERT_TRUE(RIPGetImageData(rgb, 0, 0, 2, 1, row));
  EXPECT_EQ(row[3], 3);  // blue, green, red
  EXPECT_EQ(row[5], 1);
  // Two pixels from x 1 would run past the width of 2, and the request is refused, not shortened.
  EXPECT_FALSE(RIPGetImageData(rgb, 1, 0, 2, 1, row));

  _RIMAGE* bw = RIPCreateImageEx(kRipBw1, 10, 2, 100, 100);
  ASSERT_NE(bw, nullptr);
  RIPSetPixelAt(nullptr, bw, 0, 1, CLR_COLORSPEC::MakeBW(1));
  RIPSetPixelAt(nullptr, bw, 9, 1, CLR_COLORSPEC::MakeRGB(255, 255, 255));
  uint8_t bits[2] = {};
  // The leftmost pixel is the top bit of a byte: pixel 0 gives 0x80 in the first byte, and pixel 9
  // is the second bit of the next, 0x80 >> 1 = 0x40. White given as RGB sets its bit just as
  // MakeBW(1) does.
  ASSERT_TRUE(RIPGetImageData(bw, 0, 1, 10, 1, bits));
  EXPECT_EQ(bits[0], 0x80);
  EXPECT_EQ(bits[1], 0x40);
  RIPDestroyImage(rgb);
  RIPDestroyImage(bw);
}

TEST(RasterImage, PalettedImageOwnsItsPaletteWhenToldTo) {
  _RPALETTE* palette = RIPCreatePalette(4, 3);
  ASSERT_NE(palette, nullptr);
  // Three entries take the indices 0 to 2, so index 3 is refused.
  EXPECT_TRUE(RIPSetPaletteEntry(palette, 2, 9, 8, 7));
  EXPECT_FALSE(RIPSetPaletteEntry(palette, 3, 9, 8, 7));
  _RIMAGE* image = RIPCreatePalettedImageEx(palette, 2, 2, 8, 1, 100, 100);
  ASSERT_NE(image, nullptr);
  // From here the palette goes with the image and must not be destroyed separately.
  RIPSetPaletteOwnership(image, 1);
  EXPECT_EQ(RIPGetImageType(image), kRipIndexed8);
  RIPSetPixelAt(nullptr, image, 0, 0, CLR_COLORSPEC::MakeINDEX(2));
  EXPECT_EQ(image->ColourAt(0, 0), (RipRgb{9, 8, 7}));
  CLR_COLORSPEC entry;
  ASSERT_TRUE(RIPGetPaletteEntry(RIPGetPalette(image), 2, &entry));
  EXPECT_EQ(entry, CLR_COLORSPEC::MakeRGB(9, 8, 7));
  // A duplicate shares the pixels but owns nothing.
  _RIMAGE* dup = RIPDuplicateImageHeader(image);
  RIPDestroyImage(image);  // frees the palette record too
  // Pixels and colours must still be readable through the duplicate after the original is gone.
  EXPECT_EQ(dup->ColourAt(0, 0), (RipRgb{9, 8, 7}));
  RIPDestroyImage(dup);
}

TEST(RasterImage, RefusedSizesAndKinds) {
  EXPECT_EQ(RIPCreateImageEx(kRipRgb24, 0, 5, 1, 1), nullptr);
  EXPECT_EQ(RIPCreateImageEx(kRipRgb24, -1, 5, 1, 1), nullptr);
  // 100000 x 100000 x 3 is 30 billion bytes, more than a 32-bit size can hold.
  EXPECT_EQ(RIPCreateImageEx(kRipRgb24, 100000, 100000, 1, 1), nullptr);
  EXPECT_EQ(RIPCreateImageEx(kRipIndexed8, 2, 2, 1, 1), nullptr);  // needs a palette
  EXPECT_EQ(RIPCreatePalette(4, 0), nullptr);
  EXPECT_EQ(RIPCreatePalette(4, kRipMaxPaletteEntries + 1), nullptr);
  _RPALETTE* palette = RIPCreatePalette(4, 2);
  // Differs from the accepted call above in passing 4 where that one has 8. A refused image does
  // not take the palette over, so the caller still destroys it.
  EXPECT_EQ(RIPCreatePalettedImageEx(palette, 2, 2, 4, 1, 1, 1), nullptr);
  RIPDestroyPalette(palette);
}

}  // namespace
