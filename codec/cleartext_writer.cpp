// Clear-text formatting: parameters as one blank and their text, wrapped
// before column 100, numbers formatted without the locale, strings quoted.
#include <charconv>
#include <cmath>
#include <cstring>

#include "codec/binary_encoding.h"
#include "codec/cleartext_encoding.h"
#include "codec/mem_manager.h"

namespace {

int Put(CgmWriter* w, const void* p, uint64_t n) {
  return CgmWriterFail(w, CgmOutputWrite(w->output, static_cast<const uint8_t*>(p), n));
}

// Where n bytes can go straight into the current block, when that is
// exactly what writing them piece by piece through CgmOutputWrite would do:
// the main block keeps its 16 bytes free after them, so no flush falls
// before or between the pieces; the side block has room for all of them.
// Null otherwise, and the pieces go through CgmOutputWrite.
uint8_t* Room(CgmWriter* w, uint64_t n) {
  CgmOutputBuffer* out = w->output;
  CgmOutputBlock* b = out->current;
  if (b->base == nullptr) return nullptr;
  uint64_t need = b == &out->main ? n + 16 : n;
  return b->capacity - b->used >= need ? b->base + b->used : nullptr;
}

void Used(CgmWriter* w, uint64_t n) { w->output->current->used += n; }

// A line feed and the indentation of the current depth.
int NewLine(CgmWriter* w, CgmElementWriteState* s) {
  uint64_t n = 2 * static_cast<uint64_t>(w->depth > 0 ? w->depth : 0);
  s->lineLength = n;
  if (uint8_t* p = Room(w, 1 + n)) {
    p[0] = '\n';
    std::memset(p + 1, ' ', n);
    Used(w, 1 + n);
    return kCgmWriteOk;
  }
  int st = Put(w, "\n", 1);
  if (st < 0) return st;
  for (uint64_t i = 0; i < n && st >= 0; ++i) st = Put(w, " ", 1);
  return st;
}

// A bare token without line feeds (a number): CgmWriteTextToken's quote
// kind 0 without its search for line feeds.
int WriteBareToken(CgmWriter* w, CgmElementWriteState* s, const char* text, uint64_t length) {
  uint64_t token = 1 + length;
  if (!s->diverted && s->lineLength > 0 && s->lineLength + token > kCgmMaxLineLength) {
    int st = NewLine(w, s);
    if (st < 0) return st;
  }
  if (uint8_t* p = Room(w, token)) {
    p[0] = ' ';
    std::memcpy(p + 1, text, length);
    Used(w, token);
  } else {
    int st = Put(w, " ", 1);
    if (st >= 0 && length) st = Put(w, text, length);
    if (st < 0) return st;
  }
  s->lineLength += token;
  return kCgmWriteOk;
}

// Fixed-point text of a double with a given number of digits after the
// point, correctly rounded (ties to even) as "%.*f" rounds it, trailing
// zeros after the first digit after the point already dropped, in integer
// arithmetic: the value is m * 2^e exactly, so value * 10^digits is
// m * 10^digits / 2^-e, rounded. For the values and digit counts that fit
// 64 bits once scaled; false leaves the rest to the library.
constexpr uint32_t kFixedMaxDigits = 17;
constexpr uint64_t kPow10[kFixedMaxDigits + 1] = {1ull,
                                                  10ull,
                                                  100ull,
                                                  1000ull,
                                                  10000ull,
                                                  100000ull,
                                                  1000000ull,
                                                  10000000ull,
                                                  100000000ull,
                                                  1000000000ull,
                                                  10000000000ull,
                                                  100000000000ull,
                                                  1000000000000ull,
                                                  10000000000000ull,
                                                  100000000000000ull,
                                                  1000000000000000ull,
                                                  10000000000000000ull,
                                                  100000000000000000ull};

bool FormatFixed(double value, uint32_t digits, char* out, uint32_t* length) {
  if (digits > kFixedMaxDigits || !(std::fabs(value) < 1e18 / static_cast<double>(kPow10[digits]))) return false;
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bool negative = (bits >> 63) != 0;
  uint32_t biased = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  int32_t e = -1074;
  if (biased != 0) {
    m |= uint64_t{1} << 52;
    e = static_cast<int32_t>(biased) - 1075;
  }
  uint64_t scaled;  // the value times 10^digits, rounded
  if (e >= 0) {
    scaled = (m << e) * kPow10[digits];  // a whole number: below 10^18 by the test above
  } else {
    unsigned __int128 product = static_cast<unsigned __int128>(m) * kPow10[digits];
    uint32_t shift = static_cast<uint32_t>(-e);
    if (shift >= 128) {
      scaled = 0;  // the product is below 2^117, far below half of 2^shift
    } else {
      unsigned __int128 whole = product >> shift;
      unsigned __int128 rest = product - (whole << shift);
      unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
      scaled = static_cast<uint64_t>(whole);
      if (rest > half || (rest == half && (scaled & 1))) ++scaled;
    }
  }
  // Trailing zeros would be trimmed but one: drop them before the digits are made.
  while (digits > 1 && scaled % 10 == 0) {
    scaled /= 10;
    --digits;
  }
  char number[24];
  auto res = std::to_chars(number, number + sizeof number, scaled);
  uint32_t n = static_cast<uint32_t>(res.ptr - number);
  uint32_t k = 0;
  if (negative) out[k++] = '-';
  if (digits == 0) {
    std::memcpy(out + k, number, n);
    *length = k + n;
    return true;
  }
  // At least one digit before the point.
  uint32_t intDigits = n > digits ? n - digits : 0;
  if (intDigits == 0) {
    out[k++] = '0';
  } else {
    std::memcpy(out + k, number, intDigits);
    k += intDigits;
  }
  out[k++] = '.';
  for (uint32_t z = n < digits ? digits - n : 0; z > 0; --z) out[k++] = '0';
  std::memcpy(out + k, number + intDigits, n - intDigits);
  k += n - intDigits;
  *length = k;
  return true;
}

// Trailing zeros go, but one digit stays after the point: 2.0, 2.5, 0.125.
void TrimZeros(const char* out, uint32_t* length) {
  uint32_t n = *length;
  if (std::memchr(out, '.', n) != nullptr)
    while (n >= 2 && out[n - 1] == '0' && out[n - 2] != '.') --n;
  *length = n;
}

}  // namespace

bool CgmFormatInteger(int32_t value, char* out, uint32_t* length) {
  auto res = std::to_chars(out, out + kCgmMaxToken, value);
  if (res.ec != std::errc()) return false;
  *length = static_cast<uint32_t>(res.ptr - out);
  return true;
}

bool CgmFormatReal(double value, uint32_t digits, char* out, uint32_t* length) {
  if (!std::isfinite(value)) return false;
  if (value == 0) value = 0.0;  // no "-0.0"
  uint32_t n = 0;
  if (FormatFixed(value, digits, out, &n)) {
    *length = n;
    return true;
  }
  auto res = std::to_chars(out, out + kCgmMaxToken, value, std::chars_format::fixed, static_cast<int>(digits));
  if (res.ec != std::errc()) return false;
  n = static_cast<uint32_t>(res.ptr - out);
  TrimZeros(out, &n);
  *length = n;
  return true;
}

int CgmWriteTextToken(CgmWriter* w, CgmElementWriteState* s, const char* text, uint64_t length, int quoteKind) {
  char quote = quoteKind == 1 ? '\'' : quoteKind == 2 ? '"' : 0;
  const void* lf = length ? std::memchr(text, '\n', length) : nullptr;
  if (lf == nullptr && quote == 0) return WriteBareToken(w, s, text, length);
  uint64_t firstLine = lf ? static_cast<uint64_t>(static_cast<const char*>(lf) - text) : length;
  uint64_t token = 1 + (quote ? 2 : 0) + firstLine;
  if (!s->diverted && s->lineLength > 0 && s->lineLength + token > kCgmMaxLineLength) {
    int st = NewLine(w, s);
    if (st < 0) return st;
  }
  uint64_t all = 1 + (quote ? 2 : 0) + length;
  if (uint8_t* p = Room(w, all)) {
    p[0] = ' ';
    if (quote) p[1] = static_cast<uint8_t>(quote);
    if (length) std::memcpy(p + (quote ? 2 : 1), text, length);
    if (quote) p[all - 1] = static_cast<uint8_t>(quote);
    Used(w, all);
  } else {
    int st = Put(w, " ", 1);
    if (st >= 0 && quote) st = Put(w, &quote, 1);
    if (st >= 0 && length) st = Put(w, text, length);
    if (st >= 0 && quote) st = Put(w, &quote, 1);
    if (st < 0) return st;
  }
  if (lf != nullptr) {
    const char* last = static_cast<const char*>(std::memchr(text, '\n', length));
    for (const char* p = last; p != nullptr; p = static_cast<const char*>(std::memchr(p + 1, '\n', text + length - p - 1)))
      last = p;
    s->lineLength = static_cast<uint64_t>(text + length - last - 1) + (quote ? 1 : 0);
  } else {
    s->lineLength += token;
  }
  return kCgmWriteOk;
}

int CgmWriteIntegerText(CgmWriter* w, CgmElementWriteState* s, int32_t value) {
  char buf[kCgmMaxToken + 1];
  uint32_t n = 0;
  if (!CgmFormatInteger(value, buf, &n)) return CgmWriterFail(w, kCgmWriteIntFormat);
  return WriteBareToken(w, s, buf, n);
}

int CgmWriteRealText(CgmWriter* w, CgmElementWriteState* s, uint32_t kind, double value) {
  char buf[kCgmMaxToken + 1];
  uint32_t n = 0;
  uint32_t digits = kind == kCgmRealVdc ? w->vdcDigits : w->realDigits;
  if (!CgmFormatReal(value, digits, buf, &n)) return CgmWriterFail(w, kCgmWriteRealFormat);
  return WriteBareToken(w, s, buf, n);
}

int CgmWriteString(CgmWriter* w, CgmElementWriteState* s, const CgmString& text) {
  if (CgmWriterIsBinary(w)) return CgmWriteBinaryString(w, s, text);
  const char* bytes = reinterpret_cast<const char*>(text.bytes);
  uint64_t n = text.length;
  uint64_t dq = 0, ap = 0;
  for (uint64_t i = 0; i < n; ++i) {
    if (bytes[i] == '"') ++dq;
    if (bytes[i] == '\'') ++ap;
  }
  if (dq == 0) return CgmWriteTextToken(w, s, bytes, n, 2);
  if (ap == 0) return CgmWriteTextToken(w, s, bytes, n, 1);
  // Both quotes occur: the rarer one quotes (the apostrophe on a tie) and is
  // doubled inside.
  char quote = ap <= dq ? '\'' : '"';
  uint64_t doubled = n + (quote == '\'' ? ap : dq);
  char* copy = static_cast<char*>(w->allocator->Alloc(doubled));
  if (copy == nullptr) return CgmWriterFail(w, kCgmWriteNoMemory);
  uint64_t k = 0;
  for (uint64_t i = 0; i < n; ++i) {
    copy[k++] = bytes[i];
    if (bytes[i] == quote) copy[k++] = quote;
  }
  int st = CgmWriteTextToken(w, s, copy, k, quote == '\'' ? 1 : 2);
  CgmFree(w->allocator, copy);
  return st;
}

int CgmWriteCellColoursText(CgmWriter* w, CgmElementWriteState* s, const uint8_t* bytes, uint64_t count,
                            int32_t unitKind, int64_t nx, uint32_t precisionCode) {
  bool fields = unitKind == -1 || unitKind == -2 || unitKind == -4;
  if (!fields && (unitKind < 1 || unitKind > 4)) return CgmWriterFail(w, kCgmWriteTooMuchData);
  uint64_t unit = fields ? 1 : static_cast<uint64_t>(unitKind);
  if (count % unit != 0) return CgmWriterFail(w, kCgmWriteTooMuchData);
  if (nx <= 0) return kCgmWriteOk;
  uint64_t multiple;
  switch (precisionCode) {
    case 0: multiple = fields ? 8 : 1; break;
    case 2: multiple = fields ? 24 : 3; break;
    case 3: multiple = fields ? 32 : 4; break;
    default: multiple = fields ? 16 : 2; break;
  }
  uint64_t stride = (static_cast<uint64_t>(nx) + multiple - 1) / multiple * multiple;
  uint32_t width = fields ? static_cast<uint32_t>(-unitKind) : 0;
  uint64_t perByte = fields ? 8 / width : 0;
  uint64_t values = fields ? count * perByte : count / unit;
  for (uint64_t v = 0; v < values; ++v) {
    if (v % stride >= static_cast<uint64_t>(nx)) continue;
    uint32_t value;
    if (fields) {
      uint8_t b = bytes[v / perByte];
      uint32_t shift = 8 - width * static_cast<uint32_t>(v % perByte + 1);
      value = (b >> shift) & ((1u << width) - 1);
    } else {
      value = 0;
      for (uint64_t i = 0; i < unit; ++i) value = (value << 8) | bytes[v * unit + i];
    }
    int st = CgmWriteIntegerText(w, s, static_cast<int32_t>(value));
    if (st < 0) return st;
  }
  return kCgmWriteOk;
}
