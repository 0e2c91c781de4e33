// Image samples as PNG data, as the JSON document keeps them: one-byte
// pixels (grey, palette indexes, 0 / 1) as an 8-bit grey PNG, three-byte
// pixels as RGB. Rows run from the bottom in memory and from the top in PNG.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

// Empty when libpng refuses.
std::vector<uint8_t> PixelsToPng(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int channels);
// False unless the PNG is width x height of the channels' kind.
bool PngToPixels(const std::vector<uint8_t>& png, int32_t width, int32_t height, int channels,
                 std::vector<uint8_t>* pixels);
bool IsPng(const std::vector<uint8_t>& bytes);

}  // namespace host
