// Lengths of host units as the SVG writer writes them: millimetres with at
// most four decimals (one host unit is 0.0001 mm), no trailing zeros and no
// "-0". Whole host units, nearly every coordinate of a drawing, are written
// with integer arithmetic alone: all eight digits of a length below 10 m at
// once, then the zeros at either end cut off.
#pragma once
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host {

inline constexpr double kHostUnitsPerMm = 10000.0;
// Room for one length as FormatMm writes it; the whole-unit writer also
// stores a few bytes past the text's end, within this room.
inline constexpr size_t kMmChars = 48;

namespace mm_text {

// The digits are stored as the bytes of one integer, lowest byte first.
static_assert(std::endian::native == std::endian::little, "digit bytes are stored lowest first");

inline constexpr uint64_t kAsciiZeros = 0x3030303030303030;
// A set bit in the lowest byte of the whole part, so that the counts of
// zeros below stop inside the part they count.
inline constexpr uint64_t kWholeStop = uint64_t{1} << 32;

// The eight decimal digits of v (below 10^8), leading zeros included, as
// byte values 0 to 9, the last digit in the lowest byte. Each step splits
// every lane of the integer into a high and a low lane at once: the
// quotient comes from a multiply and a shift that are exact in the lane's
// range (below 10^4 for 100, below 100 for 10), and adding q·(2^k - d)
// moves it up while leaving the remainder.
inline uint64_t EightDigits(uint32_t v) {
  uint64_t x = v + uint64_t{v / 10000} * ((uint64_t{1} << 32) - 10000);
  x += (((x * 10486) >> 20) & 0x0000007F0000007F) * ((1 << 16) - 100);
  x += (((x * 103) >> 10) & 0x000F000F000F000F) * ((1 << 8) - 10);
  return x;
}

// Texts whose length depends on the digits dropped are stored in fixed
// widths, the room holding more bytes than the text keeps.
inline void Store8(char* p, uint64_t bytes) { std::memcpy(p, &bytes, 8); }

// Text order, whole digits first, each byte a character.
inline uint64_t Text(uint64_t digits) { return __builtin_bswap64(digits) + kAsciiZeros; }

// The decimals of digits at p: "." and the four digits less trailing
// zeros, nothing when all four are zero. Stores eight bytes.
inline char* Decimals(char* p, uint64_t digits) {
  Store8(p, ((Text(digits) >> 24) & ~uint64_t{0xFF}) | '.');
  const unsigned trailingZeros = static_cast<unsigned>(std::countr_zero(digits | kWholeStop)) >> 3;
  // Five bytes kept for no trailing zero, two for three, none for four.
  return p + ((uint64_t{0x0002030405} >> (8 * trailingZeros)) & 0xFF);
}

// x host units (below 10^8) in millimetres at p: the whole millimetres,
// at least one digit, then the decimals. Stores sixteen bytes.
inline char* SmallMm(char* p, uint32_t x) {
  const uint64_t digits = EightDigits(x);
  const unsigned leadingZeros = static_cast<unsigned>(std::countl_zero(digits | kWholeStop)) >> 3;
  Store8(p, Text(digits) >> (8 * leadingZeros));
  return Decimals(p + 4 - leadingZeros, digits);
}

}  // namespace mm_text

// n whole host units in millimetres at p (room for kMmChars); the end of
// the text.
inline char* FormatWholeMm(char* p, int64_t n) {
  const uint64_t a = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  *p = '-';
  p += n < 0;
  if (a < 100000000) return mm_text::SmallMm(p, static_cast<uint32_t>(a));
  // 10 m and more: rare.
  p = std::to_chars(p, p + 24, a / 10000).ptr;
  return mm_text::Decimals(p, mm_text::EightDigits(static_cast<uint32_t>(a % 10000)));
}

// A length or coordinate of host units in millimetres at p (room for
// kMmChars); four decimals keep every host unit. The end of the text.
inline char* FormatMm(char* p, double hostUnits) {
  if (hostUnits == std::trunc(hostUnits) && std::fabs(hostUnits) < 1e15)
    return FormatWholeMm(p, static_cast<int64_t>(hostUnits));
  double v = hostUnits / kHostUnitsPerMm;
  if (!std::isfinite(v) || std::fabs(v) > 1e12) v = 0;
  v = std::round(v * 1e4) / 1e4;
  if (v == 0) v = 0;  // no "-0"
  char* end = std::to_chars(p, p + kMmChars, v, std::chars_format::fixed, 4).ptr;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  return end;
}

}  // namespace host
