// Lengths of host units as the SVG writer writes them: millimetres with at
// most four decimals (one host unit is 0.0001 mm), no trailing zeros and no
// "-0". Whole host units, nearly every coordinate of a drawing, are written
// with integer arithmetic alone, two digits at a time.
#pragma once
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host {

inline constexpr double kHostUnitsPerMm = 10000.0;
// Room for one length as FormatMm writes it.
inline constexpr size_t kMmChars = 48;

namespace mm_text {

// "00" to "99".
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// v (below 100) as two digits at p.
inline char* Pair(char* p, uint32_t v) {
  std::memcpy(p, &kDigitPairs[2 * v], 2);
  return p + 2;
}

// v in decimal at p, without leading zeros.
inline char* Whole(char* p, uint64_t v) {
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  if (v < 100) return Pair(p, static_cast<uint32_t>(v));
  if (v < 1000) {
    *p = static_cast<char>('0' + v / 100);
    return Pair(p + 1, static_cast<uint32_t>(v % 100));
  }
  if (v < 10000) return Pair(Pair(p, static_cast<uint32_t>(v / 100)), static_cast<uint32_t>(v % 100));
  return std::to_chars(p, p + 24, v).ptr;
}

}  // namespace mm_text

// n whole host units in millimetres at p (room for kMmChars); the end of
// the text.
inline char* FormatWholeMm(char* p, int64_t n) {
  const uint64_t a = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  if (n < 0) *p++ = '-';
  p = mm_text::Whole(p, a / 10000);
  const uint32_t frac = static_cast<uint32_t>(a % 10000);
  if (frac == 0) return p;
  *p++ = '.';
  // Four decimals, less the trailing zeros (frac has a digit other than 0).
  const uint32_t low = frac % 100;
  p = mm_text::Pair(p, frac / 100);
  if (low != 0) p = mm_text::Pair(p, low);
  return p - (p[-1] == '0');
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
