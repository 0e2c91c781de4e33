// Fuzzes the bitonal decoder: the first bytes choose the mode, the tolerant
// flag and the declared size, the rest is the coded data. Data that decodes
// is coded again and must decode to the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/bitonal_codec.h"

namespace {

int DecodeOnce(uint32_t mode, uint32_t rows, uint32_t width, const uint8_t* data, size_t size, uint32_t tolerant,
               FaxDecoder* d) {
  d->Release();
  d->mode = mode;
  d->rows = rows;
  d->width = width;
  d->input = data;
  d->inputSize = static_cast<uint32_t>(size);
  return d->Decode(tolerant);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > (1u << 20)) return 0;
  const uint32_t mode = data[0] % 4;  // 3 must fail
  const uint32_t tolerant = (data[0] >> 2) & 1;
  // Mostly small sizes, now and then a huge one.
  uint32_t rows = data[1] + 1, width = (uint32_t{data[2]} << 4 | (data[3] & 15)) + 1;
  if (data[3] & 0x80) rows = uint32_t{data[1]} << 24 | 0xFFFFFF;
  if (data[3] & 0x40) width = uint32_t{data[2]} << 24 | 0xFFFFFF;
  data += 4;
  size -= 4;

  FaxDecoder d;
  if (!DecodeOnce(mode, rows, width, data, size, tolerant, &d)) return 0;
  if (mode > 2) std::abort();
  const uint64_t bytes = (uint64_t{width} + 7) / 8 * rows;
  if (d.outputPosition != bytes) std::abort();
  std::unique_ptr<uint8_t[]> image = std::move(d.output);

  // Decoded rows code and decode back unchanged (the trailing bits are 0);
  // T.4 two-dimensional data is coded again with T.6.
  const uint32_t recodeMode = mode == 0 ? 0 : 1;
  uint32_t codedSize = 0;
  auto coded = recodeMode == 1 ? EncodeT6(rows, width, (width + 7) / 8, image.get(), &codedSize)
                         : EncodeT4(rows, width, (width + 7) / 8, image.get(), &codedSize);
  if (!coded) std::abort();
  uint8_t padded[4] = {};
  const uint8_t* in = coded.get();
  if (codedSize < 4) {
    std::memcpy(padded, coded.get(), codedSize);
    in = padded;
  }
  FaxDecoder again;
  // The recoding may need more rows' worth of bits than the original held.
  const uint32_t inSize = codedSize < 4 ? 4 : codedSize;
  if (rows > uint64_t{inSize} * 8) return 0;
  if (!DecodeOnce(recodeMode, rows, width, in, inSize, 0, &again)) std::abort();
  if (std::memcmp(again.output.get(), image.get(), bytes) != 0) std::abort();
  return 0;
}
