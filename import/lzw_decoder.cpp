/*
 * Turns a stream of variable-width codes into bytes by rebuilding the string table that the codes
 * refer to. Decode reads a code, adds an entry made from the previous code and the new string's
 * first byte, and then has Emit write the string. An entry holds only its last byte, its prefix
 * code and its length, so strings are walked backwards. A clear code resets the free slot and the
 * width; old entries stay but cannot be reached.
 */
#include "import/lzw_decoder.h"

#include <cstddef>
#include <new>

namespace cgmimport {

namespace {

class CodeReader {
 public:
  CodeReader(const uint8_t* data, uint64_t size) : data_(data), bits_(size * 8) {}
  bool Read(uint32_t width, uint32_t* code) {
    if (bits_ - pos_ < width) return false;
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i, ++pos_) v = (v << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
    *code = v;
    return true;
  }

 private:
  const uint8_t* data_;
  uint64_t bits_;
  uint64_t pos_ = 0;
};

}  // namespace

void LzwDecoder::Reset() {
  nextFree_ = kFirstFree;
  width_ = 9;
}

uint8_t LzwDecoder::FirstByte(uint32_t code) const {
  while (code >= kFirstFree) code = prefix_[code];
  return static_cast<uint8_t>(code);
}

bool LzwDecoder::Emit(uint32_t code, std::vector<uint8_t>* out) {
  const size_t n = code < kFirstFree ? 1 : length_[code];
  if (out->size() + n > maxOutput_) return false;
  const size_t at = out->size();
  out->resize(at + n);
  for (size_t i = n; i-- > 0;) {
    if (code < kFirstFree) {
      (*out)[at + i] = static_cast<uint8_t>(code);
      break;
    }
    (*out)[at + i] = last_[code];
    code = prefix_[code];
  }
  return true;
}

bool LzwDecoder::Decode(const uint8_t* data, uint64_t size, std::vector<uint8_t>* out, uint64_t maxOutput) {
  if (!data || size < 4 || !out) return false;
  out->clear();
  maxOutput_ = maxOutput;
  Reset();
  CodeReader in(data, size);
  uint32_t previous = kClear;
  uint32_t code = 0;
  try {
    while (in.Read(width_, &code) && code != kEnd) {
      if (code == kClear) {
        Reset();
        previous = kClear;
        continue;
      }
      // Straight after a clear only a literal is valid, as no previous string exists to build code
      // 258 from.
      if (code > nextFree_ || (code == nextFree_ && previous == kClear) || code >= kTableSize)
        return false;
      if (previous != kClear && nextFree_ < kTableSize) {
        // The new entry: the previous string and the first byte of this one
        // (of the previous one when this code is the entry being made).
        const uint8_t first = code == nextFree_ ? FirstByte(previous) : FirstByte(code);
        // Codes 65, 258 give three bytes of 65: entry 258 is made here as 65 plus 65, before Emit
        // needs it.
        prefix_[nextFree_] = static_cast<uint16_t>(previous);
        last_[nextFree_] = first;
        length_[nextFree_] = static_cast<uint16_t>((previous < kFirstFree ? 1 : length_[previous]) + 1);
        // Making entry 510 moves the next free code to 511, and 511 + 1 reaches 512, so the next
        // code is read with 10 bits.
        ++nextFree_;
        // TIFF's early change: the width grows one code before it must.
        if (nextFree_ + 1 >= (1u << width_) && width_ < 12) ++width_;
      }
      if (!Emit(code, out)) return false;
      previous = code;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace cgmimport
