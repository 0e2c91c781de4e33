// LZW as TIFF codes it: codes of 9 to 12 bits, most significant bit first,
// 256 clears the table, 257 ends the data, the width grows one code early.
// The decoder never stores beyond its 4096 codes and stops at the end of
// the input when no end code comes.
#pragma once
#include <cstdint>
#include <vector>

namespace cgmimport {

// The output is capped: a tile of hostile codes cannot grow without end.
inline constexpr uint64_t kLzwMaxOutput = uint64_t{256} << 20;

class LzwDecoder {
 public:
  // True with the decoded bytes in out; false for data shorter than 4 bytes,
  // a code beyond the next free one, or output beyond maxOutput.
  bool Decode(const uint8_t* data, uint64_t size, std::vector<uint8_t>* out, uint64_t maxOutput = kLzwMaxOutput);

 private:
  static constexpr uint32_t kClear = 256, kEnd = 257, kFirstFree = 258, kTableSize = 4096;
  bool Emit(uint32_t code, std::vector<uint8_t>* out);
  uint8_t FirstByte(uint32_t code) const;
  void Reset();

  uint16_t prefix_[kTableSize] = {};
  uint8_t last_[kTableSize] = {};
  uint16_t length_[kTableSize] = {};
  uint32_t nextFree_ = kFirstFree;
  uint32_t width_ = 9;
  uint64_t maxOutput_ = 0;
};

}  // namespace cgmimport
