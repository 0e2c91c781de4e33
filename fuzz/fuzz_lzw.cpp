// Fuzzes the LZW decoder of tiles on its own, with a small output cap so
// that the table's growth, its resets and the end without an end code are
// all reached quickly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "import/lzw_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  cgmimport::LzwDecoder().Decode(data, size, &out, uint64_t{1} << 22);
  return 0;
}
