// The host's colour record, as the module hands colours to the host.
#pragma once
#include <cstdint>

namespace host {

enum ClrKind : uint8_t { kClrNone = 0, kClrRgb = 1, kClrIndex = 2, kClrBw = 3, kClrCmyk = 4 };

struct CLR_COLORSPEC {
  uint8_t kind = kClrNone;
  uint8_t c[4] = {0, 0, 0, 0};  // RGB: r, g, b; CMYK: c, m, y, k; BW: c[0] 0 or 1
  uint16_t index = 0;           // INDEX only

  static CLR_COLORSPEC MakeRGB(uint8_t r, uint8_t g, uint8_t b) { return {kClrRgb, {r, g, b, 0}, 0}; }
  static CLR_COLORSPEC MakeINDEX(uint16_t i) { return {kClrIndex, {0, 0, 0, 0}, i}; }
  static CLR_COLORSPEC MakeBW(uint8_t white) { return {kClrBw, {static_cast<uint8_t>(white ? 1 : 0), 0, 0, 0}, 0}; }
  static CLR_COLORSPEC MakeCMYK(uint8_t cy, uint8_t m, uint8_t y, uint8_t k) { return {kClrCmyk, {cy, m, y, k}, 0}; }

  friend bool operator==(const CLR_COLORSPEC&, const CLR_COLORSPEC&) = default;
};

}  // namespace host
