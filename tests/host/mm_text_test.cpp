// Lengths in millimetres as the SVG carries them, against a plain decimal
// form made the slow way.
#include "host/document/mm_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// The formatter returns the number of characters written, so the string is built from that length
// and needs no terminator.
std::string Whole(int64_t n) {
  char buf[host::kMmChars];
  return std::string(buf, host::FormatWholeMm(buf, n));
}

std::string Mm(double hostUnits) {
  char buf[host::kMmChars];
  return std::string(buf, host::FormatMm(buf, hostUnits));
}

// Sign, whole millimetres, then four decimals less their trailing zeros.
std::string Expected(int64_t n) {
  // Negated as unsigned because the lowest int64_t has no positive counterpart; this way it gives
  // 2^63 without overflow.
  const uint64_t a = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  std::string s = (n < 0 ? "-" : "") + std::to_string(a / 10000);
  // Adding 10000 keeps the leading zeros: 10010 leaves 10, which becomes 10010, then 0010 and,
  // less its last zero, 001, so the text is 1.001.
  std::string frac = std::to_string(a % 10000 + 10000).substr(1);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  return frac.empty() ? s : s + "." + frac;
}

TEST(MmText, WholeHostUnitsAtEveryDigitCount) {
  for (const int64_t n : {int64_t{0}, int64_t{1}, int64_t{10}, int64_t{100}, int64_t{1000}, int64_t{9999},
                          int64_t{10000}, int64_t{10010}, int64_t{99990}, int64_t{100000}, int64_t{999999},
                          int64_t{9999999}, int64_t{10000000}, int64_t{99999999}, int64_t{100000000},
                          int64_t{123456789012}, int64_t{std::numeric_limits<int32_t>::max()},
                          int64_t{std::numeric_limits<int32_t>::min()}, std::numeric_limits<int64_t>::max(),
                          std::numeric_limits<int64_t>::min()}) {
    EXPECT_EQ(Whole(n), Expected(n)) << n;
    // Negating the lowest value would overflow, so it is tested in its own sign only.
    if (n != std::numeric_limits<int64_t>::min()) {
      EXPECT_EQ(Whole(-n), Expected(-n)) << -n;
    }
  }
  EXPECT_EQ(Whole(-1), "-0.0001");
  EXPECT_EQ(Whole(-25000), "-2.5");
  // Every value of a large page, each way of ending in zeros included.
  for (int64_t n = -3'000'000; n <= 3'000'000; n += 7) ASSERT_EQ(Whole(n), Expected(n)) << n;
}

TEST(MmText, FractionsOfAHostUnitRound) {
  struct Case {
    double hostUnits;
    const char* text;
  };
  // Halves round up here, 12345.5 to 12346 and 0.5 to 1. What rounds to nothing loses its sign, so
  // -0.4 gives 0 and not -0. NaN, infinity and 1e17 give 0 as well, although 1e17 would still fit
  // an int64_t; 1e16 is formatted in full.
  for (const Case c : {Case{12345.0, "1.2345"}, Case{12345.5, "1.2346"}, Case{0.5, "0.0001"}, Case{-0.4, "0"},
                       Case{-0.6, "-0.0001"}, Case{1e16, "1000000000000"}, Case{1e17, "0"}, Case{std::nan(""), "0"},
                       Case{std::numeric_limits<double>::infinity(), "0"}})
    EXPECT_EQ(Mm(c.hostUnits), c.text) << c.hostUnits;
}

}  // namespace
