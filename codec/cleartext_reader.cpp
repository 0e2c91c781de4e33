// The clear-text tokenizer. Token readers are tentative: each opens a mark,
// gives the input back when it fails, and closes the mark in every case.
//
// The hot readers (blanks, separators, numbers, points, names, terminators,
// strings, skipping) first try to scan the buffered bytes in place. That scan
// decides only when everything it looked at was buffered and the result is a
// success, so it never needs a fill, a mark or the failure flag; in every
// other case the character-level reader below runs from the same position and
// decides as it always has. Both give the same result for the same input.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "codec/cleartext_encoding.h"
#include "codec/mem_manager.h"

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(int c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '$'; }
bool IsDropped(int c) { return c == '_' || c == '$'; }
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
char Upper(int c) { return static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c); }

// A mark that is closed on every path; Fail() gives the input back.
class Tentative {
 public:
  explicit Tentative(CgmReader* r) : r_(r), open_(CgmStreamOpenMark(r)) {}
  ~Tentative() {
    if (open_) CgmStreamCloseMark(r_);
  }
  Tentative(const Tentative&) = delete;
  Tentative& operator=(const Tentative&) = delete;
  bool ok() const { return open_; }
  bool Fail() {
    if (open_) CgmStreamRestoreMark(r_);
    return false;
  }

 private:
  CgmReader* r_;
  bool open_;
};

// The sticky failure flag: an input failure stops every later read.
int Get(CgmReader* r, uint8_t* fail) { return CgmTxtGetChar(r, fail); }
int Peek(CgmReader* r, uint8_t* fail) { return CgmTxtPeekChar(r, fail); }

// A run of digits with "_" and "$" skipped, as text (at most 255 digits).
bool ReadDigitRun(CgmReader* r, uint8_t* fail, char* out, uint32_t* n) {
  *n = 0;
  for (;;) {
    int c = Peek(r, fail);
    if (*fail) break;
    if (IsDigit(c)) {
      if (*n >= kCgmMaxToken) return false;
      out[(*n)++] = static_cast<char>(c);
    } else if (!IsDropped(c)) {
      break;
    }
    Get(r, fail);
  }
  return *n > 0;
}

// An optional sign; +1 or -1.
int ReadSign(CgmReader* r, uint8_t* fail) {
  int c = Peek(r, fail);
  if (*fail) return 1;
  if (c == '+' || c == '-') {
    Get(r, fail);
    return c == '-' ? -1 : 1;
  }
  return 1;
}

constexpr double kExactPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// "[-]digits[.digits]" as a double. Up to 15 digits the digits and the power
// of ten are both exact, and one division rounds correctly: the value
// from_chars gives, without its cost.
double ParseDecimal(const char* text, uint32_t n) {
  const char* p = text;
  const char* end = text + n;
  bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  uint32_t count = 0, fraction = 0;
  bool point = false;
  for (; p < end; ++p) {
    if (*p == '.' && !point) {
      point = true;
      continue;
    }
    uint32_t d = static_cast<uint32_t>(static_cast<unsigned char>(*p)) - '0';
    if (d > 9 || ++count > 15) break;
    digits = digits * 10 + d;
    if (point) ++fraction;
  }
  if (p == end && count > 0) {
    double v = static_cast<double>(digits) / kExactPow10[fraction];
    return negative ? -v : v;
  }
  double v = 0;
  std::from_chars(text, text + n, v);
  return v;
}

// The low 32 bits of a whole number given as a double.
int32_t Wrap32(double v) {
  if (v >= 0 && v < 9007199254740992.0) return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
  if (!std::isfinite(v)) return 0;
  double m = std::fmod(std::trunc(v), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(m));
}

// An optional sign and digits: the mantissa text with its sign.
bool ReadSignedDigits(CgmReader* r, uint8_t* fail, int* sign, char* digits, uint32_t* n) {
  Tentative t(r);
  if (!t.ok()) return false;
  *sign = ReadSign(r, fail);
  if (!ReadDigitRun(r, fail, digits, n)) return t.Fail();
  return true;
}

bool ReadNameChars(CgmReader* r, uint8_t* fail, CgmTxtToken* tok, bool upper) {
  tok->length = 0;
  for (;;) {
    int c = Peek(r, fail);
    if (*fail || !IsNameChar(c)) break;
    Get(r, fail);
    if (IsDropped(c)) continue;
    if (tok->length >= kCgmMaxToken) return false;
    tok->text[tok->length++] = upper ? Upper(c) : static_cast<char>(c);
  }
  tok->text[tok->length] = 0;
  return tok->length > 0;
}

// Blanks and complete comments after a terminator, only as far as they are
// already buffered: never wait on the source for blanks.
void SkipBufferedSpace(CgmReader* r) {
  CgmBufferState* s = r->stream->active;
  while (s->cursor < s->length) {
    uint8_t b = s->base[s->cursor];
    if (CgmTxtIsBlank(b)) {
      s->cursor++;
    } else if (b == '%') {
      const void* close = std::memchr(s->base + s->cursor + 1, '%', s->length - s->cursor - 1);
      if (close == nullptr) break;
      s->cursor = static_cast<uint64_t>(static_cast<const uint8_t*>(close) - s->base) + 1;
    } else {
      break;
    }
  }
}

// ---- Scanning in place ---------------------------------------------------------

enum : uint8_t { kClassBlank = 1, kClassDigit = 2, kClassName = 4, kClassHex = 8, kClassDropped = 16 };

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c : {9, 10, 11, 12, 13, 32, int{'('}, int{')'}}) t[c] |= kClassBlank;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kClassDigit | kClassName | kClassHex;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kClassName;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kClassName;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= kClassHex;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= kClassHex;
  t['_'] |= kClassName | kClassDropped;
  t['$'] |= kClassName | kClassDropped;
  return t;
}
constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline bool Is(uint8_t c, uint8_t cls) { return (kClasses[c] & cls) != 0; }

// Space skipped under an open mark stays buffered, so that a failed read
// gives back exactly what it took. Once a megabyte is held that way, further
// blanks are kept as one and a comment's body is dropped, which reads the
// same: no amount of space between tokens makes the buffer grow.
constexpr uint64_t kSpaceKept = 1ull << 20;

// Drops the skipped bytes [from, cursor) of the file buffer when marks hold
// more than kSpaceKept.
void DropSkipped(CgmReader* r, uint64_t from) {
  CgmBufferState* s = r->stream->active;
  if (s == &r->stream->memory || s->markTop < 0 || s->cursor <= from) return;
  if (s->length - s->marks[0] <= kSpaceKept) return;
  std::memmove(s->base + from, s->base + s->cursor, static_cast<size_t>(s->length - s->cursor));
  s->length -= s->cursor - from;
  s->cursor = from;
}

// Past the blank at the cursor and the blanks buffered after it.
void SkipBufferedBlanks(CgmReader* r) {
  CgmBufferState* s = r->stream->active;
  const uint64_t start = s->cursor;
  do ++s->cursor;
  while (s->cursor < s->length && Is(s->base[s->cursor], kClassBlank));
  DropSkipped(r, start + 1);
}

// A comment after its opening '%', through its closing one; *fail at the end
// of the input.
void SkipCommentBody(CgmReader* r, uint8_t* fail) {
  CgmBufferState* s = r->stream->active;
  const uint64_t body = s->cursor;
  while (!*fail) {
    const void* close = std::memchr(s->base + s->cursor, '%', static_cast<size_t>(s->length - s->cursor));
    if (close != nullptr) {
      s->cursor = static_cast<uint64_t>(static_cast<const uint8_t*>(close) - s->base);
      DropSkipped(r, body);
      ++s->cursor;
      return;
    }
    s->cursor = s->length;
    DropSkipped(r, body);
    Peek(r, fail);  // the next block, or the end
  }
}

// Tentative readers nest at most this deep; with fewer marks free the
// character-level path runs, since it is the one that runs out of them.
constexpr int32_t kMarksNeeded = 8;

// The bytes after the cursor, when they may be scanned in place.
struct Span {
  const uint8_t* p;
  const uint8_t* end;
};

bool Buffered(CgmReader* r, const uint8_t* fail, Span* span) {
  const CgmBufferState* s = r->stream->active;
  if (*fail || s->base == nullptr || s->markTop + kMarksNeeded >= kCgmMaxMarks) return false;
  span->p = s->base + s->cursor;
  span->end = s->base + s->length;
  return true;
}

void Commit(CgmReader* r, const uint8_t* p) {
  CgmBufferState* s = r->stream->active;
  s->cursor = static_cast<uint64_t>(p - s->base);
}

// Blanks and complete comments: the first other byte, or null when the scan
// reached the end of the buffer (a fill would be needed). *blank tells
// whether a blank byte was among them.
const uint8_t* ScanSpace(const uint8_t* p, const uint8_t* end, bool* blank) {
  bool sawBlank = false;
  while (p < end) {
    if (Is(*p, kClassBlank)) {
      sawBlank = true;
      ++p;
    } else if (*p == '%') {
      const void* close = std::memchr(p + 1, '%', static_cast<size_t>(end - p - 1));
      if (close == nullptr) return nullptr;
      p = static_cast<const uint8_t*>(close) + 1;
    } else {
      if (blank) *blank = sawBlank;
      return p;
    }
  }
  return nullptr;
}

// A separator: a comma with the space around it, else space with a blank.
// Null when the character-level reader must decide (a fill, or no separator).
const uint8_t* ScanSeparator(const uint8_t* p, const uint8_t* end) {
  bool blank = false;
  const uint8_t* q = ScanSpace(p, end, &blank);
  if (q == nullptr) return nullptr;
  if (*q == ',') return ScanSpace(q + 1, end, nullptr);
  return blank ? q : nullptr;
}

// A run of digits, appended to *value (exact while it has at most 19
// digits); the byte after it, or null at the end of the buffer.
const uint8_t* ScanDigits(const uint8_t* p, const uint8_t* end, uint64_t* value) {
  uint64_t v = *value;
  for (; p < end; ++p) {
    uint32_t d = static_cast<uint32_t>(*p) - '0';
    if (d > 9) break;
    v = v * 10 + d;
  }
  *value = v;
  return p < end ? p : nullptr;
}

// Space, then an integer (based or signed) without dropped characters, as
// the character-level readers read it: the byte after it, or null.
const uint8_t* ScanInt(const uint8_t* p, const uint8_t* end, int32_t* value) {
  p = ScanSpace(p, end, nullptr);
  if (p == nullptr) return nullptr;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  uint64_t whole = 0;
  const uint8_t* q = ScanDigits(p, end, &whole);
  if (q == nullptr) return nullptr;
  uint64_t n = static_cast<uint64_t>(q - p);
  if (n == 0 || n > kCgmMaxToken || Is(*q, kClassDropped)) return nullptr;
  // Up to 15 digits the value is exact in the double the readers parse.
  if (*q == '#') {
    if (n > 15) return nullptr;
    if (whole >= 2 && whole <= 16) {
      uint32_t base = static_cast<uint32_t>(whole), acc = 0, count = 0;
      const uint8_t* h = q + 1;
      for (; h < end; ++h) {
        int v = HexValue(*h);
        if (v >= 0) {
          acc = acc * base + static_cast<uint32_t>(v);
          ++count;
        } else if (!Is(*h, kClassDropped)) {
          break;
        }
      }
      if (h == end || count == 0) return nullptr;
      *value = static_cast<int32_t>(negative ? 0u - acc : acc);
      return h;
    }
  }
  uint32_t v = n <= 15 ? static_cast<uint32_t>(whole)
                       : static_cast<uint32_t>(Wrap32(ParseDecimal(reinterpret_cast<const char*>(p), n)));
  *value = static_cast<int32_t>(negative ? 0u - v : v);
  return q;
}

// Space, then a real without dropped characters and without an exponent:
// the byte after it, or null.
const uint8_t* ScanReal(const uint8_t* p, const uint8_t* end, double* value) {
  p = ScanSpace(p, end, nullptr);
  if (p == nullptr) return nullptr;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const uint8_t* whole = p;
  uint64_t digits = 0;
  const uint8_t* q = ScanDigits(p, end, &digits);
  if (q == nullptr) return nullptr;
  const uint8_t* frac = q;
  uint64_t nw = static_cast<uint64_t>(q - whole), nf = 0;
  if (nw > kCgmMaxToken || Is(*q, kClassDropped)) return nullptr;
  bool decimal = *q == '.';
  if (decimal) {
    frac = q + 1;
    q = ScanDigits(frac, end, &digits);
    if (q == nullptr) return nullptr;
    nf = static_cast<uint64_t>(q - frac);
    if (nf > kCgmMaxToken || (nw == 0 && nf == 0) || Is(*q, kClassDropped)) return nullptr;
  } else if (nw == 0) {
    return nullptr;
  }
  if (*q == 'E' || *q == 'e') return nullptr;
  if (nw + nf <= 15) {
    // As ParseDecimal does it.
    double v = static_cast<double>(digits) / kExactPow10[nf];
    *value = negative ? -v : v;
    return q;
  }
  // The text the character-level reader builds and parses.
  char text[2 * kCgmMaxToken + 4];
  uint32_t n = 0;
  if (negative) text[n++] = '-';
  if (decimal) {
    text[n++] = '0';
    std::memcpy(text + n, whole, nw);
    n += static_cast<uint32_t>(nw);
    text[n++] = '.';
    std::memcpy(text + n, frac, nf);
    n += static_cast<uint32_t>(nf);
  } else {
    std::memcpy(text + n, whole, nw);
    n += static_cast<uint32_t>(nw);
  }
  *value = ParseDecimal(text, n);
  return q;
}

const uint8_t* ScanVdc(const uint8_t* p, const uint8_t* end, uint32_t vdcType, CgmVdc* v) {
  if (vdcType == 1) {
    double d = 0;
    p = ScanReal(p, end, &d);
    if (p == nullptr) return nullptr;
    v->tag = kCgmVdcReal;
    v->r = d;
    return p;
  }
  int32_t i = 0;
  p = ScanInt(p, end, &i);
  if (p == nullptr) return nullptr;
  v->tag = kCgmVdcInteger;
  v->i = i;
  return p;
}

constexpr int32_t kAsfElements[18] = {kCgmLineType,  kCgmLineWidth,  kCgmLineColr,    kCgmMarkerType, kCgmMarkerSize,
                                      kCgmMarkerColr, kCgmTextFontIndex, kCgmTextPrec, kCgmCharExpan,  kCgmCharSpace,
                                      kCgmTextColr,  kCgmIntStyle,   kCgmFillColr,    kCgmHatchIndex, kCgmPatIndex,
                                      kCgmEdgeType,  kCgmEdgeWidth,  kCgmEdgeColr};

}  // namespace

// ---- Character level ---------------------------------------------------------

int CgmTxtGetCharFill(CgmReader* r, uint8_t* fail) {
  if (*fail) return ' ';
  uint8_t c = 0;
  if (CgmStreamRead(r, &c, 1) < 0) {
    *fail = 1;
    return ' ';
  }
  return c;
}

int CgmTxtPeekCharFill(CgmReader* r, uint8_t* fail) {
  if (*fail) return ' ';
  uint8_t c = 0;
  if (CgmStreamPeek(r, &c) < 0) {
    *fail = 1;
    return ' ';
  }
  return c;
}

bool CgmTxtIsBlank(int c) {
  return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32 || c == '(' || c == ')';
}

bool CgmTxtSkipComment(CgmReader* r, uint8_t* fail) {
  if (*fail) return false;
  Tentative t(r);
  if (!t.ok()) return false;
  uint8_t local = 0;
  while (CgmTxtIsBlank(Peek(r, &local)) && !local) SkipBufferedBlanks(r);
  if (local || Peek(r, &local) != '%' || local) {
    if (local) r->status = 0;  // running into the end here is no failure
    return t.Fail();
  }
  Get(r, &local);
  SkipCommentBody(r, &local);
  if (local) {
    r->status = 0;
    return t.Fail();
  }
  return true;
}

static void SlowSkipSpace(CgmReader* r, uint8_t* fail) {
  while (!*fail) {
    int c = Peek(r, fail);
    if (*fail) return;
    if (CgmTxtIsBlank(c)) {
      SkipBufferedBlanks(r);
    } else if (c == '%') {
      if (!CgmTxtSkipComment(r, fail)) return;
    } else {
      return;
    }
  }
}

static bool SlowSkipRequiredSpace(CgmReader* r, uint8_t* fail) {
  if (*fail) return false;
  bool blank = false;
  while (!*fail) {
    int c = Peek(r, fail);
    if (*fail) break;
    if (CgmTxtIsBlank(c)) {
      blank = true;
      SkipBufferedBlanks(r);
    } else if (c == '%') {
      if (!CgmTxtSkipComment(r, fail)) break;
    } else {
      break;
    }
  }
  return blank;
}

static bool SlowSkipComma(CgmReader* r, uint8_t* fail) {
  if (*fail) return false;
  Tentative t(r);
  if (!t.ok()) return false;
  CgmTxtSkipSpace(r, fail);
  if (*fail || Peek(r, fail) != ',' || *fail) return t.Fail();
  Get(r, fail);
  CgmTxtSkipSpace(r, fail);
  return true;
}

// A comma with the space around it, else space holding a blank; read
// without a mark, as the space is consumed either way.
static bool SlowSkipSeparator(CgmReader* r, uint8_t* fail) {
  const bool blank = SlowSkipRequiredSpace(r, fail);
  if (*fail) return false;
  if (Peek(r, fail) != ',' || *fail) return blank && !*fail;
  Get(r, fail);
  CgmTxtSkipSpace(r, fail);
  return true;
}

static bool SlowEndElement(CgmReader* r, uint8_t* fail) {
  CgmTxtSkipSpace(r, fail);
  if (*fail) return false;
  int c = Peek(r, fail);
  if (*fail || (c != ';' && c != '/')) return false;
  Get(r, fail);
  SkipBufferedSpace(r);
  return true;
}

static int SlowSkipElement(CgmReader* r) {
  uint8_t fail = 0;
  while (!fail) {
    int c = Get(r, &fail);
    if (fail) break;
    if (c == ';' || c == '/') {
      CgmTxtSkipSpace(r, &fail);
      break;
    }
    if (c == '\'' || c == '"') {
      // A quoted string: a doubled quote stands for one and does not close it.
      for (;;) {
        int d = Get(r, &fail);
        if (fail) break;
        if (d == c) {
          if (Peek(r, &fail) != c || fail) break;
          Get(r, &fail);
        }
      }
    } else if (c == '%') {
      while (!fail && Get(r, &fail) != '%') {
      }
    }
  }
  // The end of the input ends the skip; the next header read reports it.
  r->status = 0;
  return kCgmReadOk;
}

// ---- Tokens --------------------------------------------------------------------

static int SlowReadElementName(CgmReader* r, uint8_t* fail, int32_t* code) {
  Tentative t(r);
  if (!t.ok()) return CgmReaderFail(r, kCgmReadUnknownElement);
  CgmTxtSkipSpace(r, fail);
  CgmTxtToken tok;
  bool got = ReadNameChars(r, fail, &tok, false);
  int32_t found = got ? CgmFindElementByName(tok.text, tok.length) : -1;
  if (found < 0) {
    t.Fail();
    return CgmReaderFail(r, kCgmReadUnknownElement);
  }
  *code = found;
  return kCgmReadOk;
}

bool CgmTxtReadKeyword(CgmReader* r, uint8_t* fail, CgmTxtToken* keyword) {
  Tentative t(r);
  if (!t.ok()) return false;
  CgmTxtSkipSpace(r, fail);
  if (!ReadNameChars(r, fail, keyword, true)) return t.Fail();
  return true;
}

bool CgmTxtReadKeywordSep(CgmReader* r, uint8_t* fail, CgmTxtToken* keyword) {
  Tentative t(r);
  if (!t.ok()) return false;
  if (!CgmTxtReadKeyword(r, fail, keyword) || !CgmTxtSkipSeparator(r, fail)) return t.Fail();
  return true;
}

int CgmTxtReadEnumKeyword(CgmReader* r, uint8_t* fail, const int32_t* list, uint32_t count, int32_t* value) {
  Tentative t(r);
  if (!t.ok()) return kCgmReadSyntax;
  CgmTxtToken tok;
  if (!CgmTxtReadKeyword(r, fail, &tok)) return kCgmReadSyntax;
  int32_t pos = CgmKeywordPosition(list, count, tok.text, tok.length);
  if (pos < 0) {
    t.Fail();
    return kCgmReadBadKeyword;
  }
  *value = pos;
  return kCgmReadOk;
}

bool CgmTxtReadDigits(CgmReader* r, uint8_t* fail, double* value) {
  Tentative t(r);
  if (!t.ok()) return false;
  char digits[kCgmMaxToken + 1];
  uint32_t n = 0;
  if (!ReadDigitRun(r, fail, digits, &n)) return t.Fail();
  *value = ParseDecimal(digits, n);
  return true;
}

bool CgmTxtReadSignedInt(CgmReader* r, uint8_t* fail, int32_t* value) {
  Tentative t(r);
  if (!t.ok()) return false;
  CgmTxtSkipSpace(r, fail);
  int sign = 1;
  char digits[kCgmMaxToken + 1];
  uint32_t n = 0;
  if (!ReadSignedDigits(r, fail, &sign, digits, &n)) return t.Fail();
  // Truncated to 32 bits: the low 32 bits of the signed number.
  uint32_t v = static_cast<uint32_t>(Wrap32(ParseDecimal(digits, n)));
  *value = static_cast<int32_t>(sign < 0 ? 0u - v : v);
  return true;
}

bool CgmTxtReadBasedInt(CgmReader* r, uint8_t* fail, int32_t* value) {
  Tentative t(r);
  if (!t.ok()) return false;
  CgmTxtSkipSpace(r, fail);
  int sign = ReadSign(r, fail);
  char digits[kCgmMaxToken + 1];
  uint32_t n = 0;
  if (!ReadDigitRun(r, fail, digits, &n)) return t.Fail();
  double base = ParseDecimal(digits, n);
  if (base < 2 || base > 16 || Peek(r, fail) != '#' || *fail) return t.Fail();
  Get(r, fail);
  uint32_t acc = 0;
  uint32_t count = 0;
  for (;;) {
    int c = Peek(r, fail);
    if (*fail) break;
    int h = HexValue(c);
    if (h >= 0) {
      acc = acc * static_cast<uint32_t>(base) + static_cast<uint32_t>(h);
      ++count;
    } else if (!IsDropped(c)) {
      break;
    }
    Get(r, fail);
  }
  if (count == 0) return t.Fail();
  *value = static_cast<int32_t>(sign < 0 ? 0u - acc : acc);
  return true;
}

static bool SlowReadInt(CgmReader* r, uint8_t* fail, int32_t* value) {
  if (CgmTxtReadBasedInt(r, fail, value)) return true;
  // What the based reader looked at is buffered now, so the signed reading
  // it leaves to may run in place (the based form cannot succeed there).
  Span b;
  if (Buffered(r, fail, &b)) {
    if (const uint8_t* q = ScanInt(b.p, b.end, value)) {
      Commit(r, q);
      return true;
    }
  }
  return CgmTxtReadSignedInt(r, fail, value);
}

namespace {

// A decimal number "[sign][digits].[digits]" as text for from_chars.
bool ReadDecimalText(CgmReader* r, uint8_t* fail, char* text, uint32_t* len) {
  Tentative t(r);
  if (!t.ok()) return false;
  int sign = ReadSign(r, fail);
  char whole[kCgmMaxToken + 1], frac[kCgmMaxToken + 1];
  uint32_t nw = 0, nf = 0;
  bool hasWhole = ReadDigitRun(r, fail, whole, &nw);
  if (*fail && !hasWhole) return t.Fail();
  if (!hasWhole && nw > 0) return t.Fail();  // a run beyond the token limit
  if (Peek(r, fail) != '.' || *fail) return t.Fail();
  Get(r, fail);
  bool hasFrac = ReadDigitRun(r, fail, frac, &nf);
  if (!hasFrac && nf > 0) return t.Fail();  // a run beyond the token limit
  if (!hasWhole && !hasFrac) return t.Fail();
  uint32_t n = 0;
  if (sign < 0) text[n++] = '-';
  text[n++] = '0';
  std::memcpy(text + n, whole, nw);
  n += nw;
  text[n++] = '.';
  std::memcpy(text + n, frac, nf);
  n += nf;
  *len = n;
  return true;
}

// The mantissa of a real: a decimal, else a signed digit run (kept whole,
// not cut to 32 bits, since it is a real's value).
bool ReadMantissaText(CgmReader* r, uint8_t* fail, char* text, uint32_t* len) {
  if (ReadDecimalText(r, fail, text, len)) return true;
  if (*fail) return false;
  int sign = 1;
  char digits[kCgmMaxToken + 1];
  uint32_t n = 0;
  if (!ReadSignedDigits(r, fail, &sign, digits, &n)) return false;
  uint32_t k = 0;
  if (sign < 0) text[k++] = '-';
  std::memcpy(text + k, digits, n);
  *len = k + n;
  return true;
}

}  // namespace

bool CgmTxtReadDecimal(CgmReader* r, uint8_t* fail, double* value) {
  Tentative t(r);
  if (!t.ok()) return false;
  CgmTxtSkipSpace(r, fail);
  char text[2 * kCgmMaxToken + 4];
  uint32_t n = 0;
  if (!ReadDecimalText(r, fail, text, &n)) return t.Fail();
  *value = ParseDecimal(text, n);
  return true;
}

static bool SlowReadReal(CgmReader* r, uint8_t* fail, double* value) {
  Tentative t(r);
  if (!t.ok()) return false;
  CgmTxtSkipSpace(r, fail);
  char text[2 * kCgmMaxToken + 4];
  uint32_t n = 0;
  if (!ReadMantissaText(r, fail, text, &n)) return t.Fail();
  double mantissa = ParseDecimal(text, n);
  // An exponent only when "E" is followed by a signed integer.
  int c = Peek(r, fail);
  if (!*fail && (c == 'E' || c == 'e')) {
    Tentative e(r);
    if (e.ok()) {
      Get(r, fail);
      int sign = 1;
      char digits[kCgmMaxToken + 1];
      uint32_t nd = 0;
      if (!*fail && ReadSignedDigits(r, fail, &sign, digits, &nd)) {
        int32_t exp = Wrap32(ParseDecimal(digits, nd));
        if (sign < 0) exp = static_cast<int32_t>(0u - static_cast<uint32_t>(exp));
        char full[2 * kCgmMaxToken + 32];
        std::memcpy(full, text, n);
        uint32_t k = n;
        full[k++] = 'e';
        auto res = std::to_chars(full + k, full + sizeof full, exp);
        k = static_cast<uint32_t>(res.ptr - full);
        double v = 0;
        auto parsed = std::from_chars(full, full + k, v);
        if (parsed.ec == std::errc::result_out_of_range)
          v = mantissa * std::pow(10.0, static_cast<double>(exp));
        *value = v;
        return true;
      }
      e.Fail();
      if (*fail) return t.Fail();
    }
  }
  *value = mantissa;
  return true;
}

bool CgmTxtReadVdc(CgmReader* r, uint8_t* fail, uint32_t vdcType, CgmVdc* v) {
  if (vdcType == 1) {
    double d = 0;
    if (!CgmTxtReadReal(r, fail, &d)) return false;
    v->tag = kCgmVdcReal;
    v->r = d;
    return true;
  }
  int32_t i = 0;
  if (!CgmTxtReadInt(r, fail, &i)) return false;
  v->tag = kCgmVdcInteger;
  v->i = i;
  return true;
}

static bool SlowReadVdcPair(CgmReader* r, uint8_t* fail, CgmPoint* p) {
  Tentative t(r);
  if (!t.ok()) return false;
  if (!CgmTxtReadVdc(r, fail, r->vdcType, &p->x) || !CgmTxtSkipSeparator(r, fail) ||
      !CgmTxtReadVdc(r, fail, r->vdcType, &p->y))
    return t.Fail();
  return true;
}

static bool SlowReadPoint(CgmReader* r, uint8_t* fail, CgmPoint* p) {
  // Parentheses are blanks, so "(x, y)" and "x, y" read alike.
  if (!CgmTxtReadVdcPair(r, fail, p)) return false;
  if (Peek(r, fail) == ')' && !*fail) Get(r, fail);
  return true;
}

bool CgmTxtReadIntTriple(CgmReader* r, uint8_t* fail, int32_t* v) {
  Tentative t(r);
  if (!t.ok()) return false;
  if (!CgmTxtReadInt(r, fail, &v[0]) || !CgmTxtSkipSeparator(r, fail) || !CgmTxtReadInt(r, fail, &v[1]) ||
      !CgmTxtSkipSeparator(r, fail) || !CgmTxtReadInt(r, fail, &v[2]))
    return t.Fail();
  return true;
}

bool CgmTxtReadColour(CgmReader* r, uint8_t* fail, int direct, CgmColour* c) {
  c->direct = direct ? 1 : 0;
  c->c[0] = c->c[1] = c->c[2] = 0;
  if (direct) {
    int32_t v[3];
    if (!CgmTxtReadIntTriple(r, fail, v)) return false;
    for (int i = 0; i < 3; ++i) c->c[i] = static_cast<uint32_t>(v[i]);
    return true;
  }
  int32_t i = 0;
  if (!CgmTxtReadInt(r, fail, &i)) return false;
  c->c[0] = static_cast<uint32_t>(i);
  return true;
}

bool CgmTxtReadCloseType(CgmReader* r, uint8_t* fail, int32_t* value) {
  static const int32_t kList[2] = {kCgmKwPIE, kCgmKwCHORD};
  *value = -1;
  Tentative t(r);
  if (!t.ok()) return false;
  CgmTxtToken tok;
  if (!CgmTxtSkipSeparator(r, fail) || !CgmTxtReadKeyword(r, fail, &tok)) return t.Fail();
  int32_t pos = CgmKeywordPosition(kList, 2, tok.text, tok.length);
  if (pos < 0) return t.Fail();
  *value = pos;
  return true;
}

bool CgmTxtReadAsfPair(CgmReader* r, uint8_t* fail, int32_t* type, int32_t* value) {
  static const int32_t kGroups[6] = {kCgmKwALL, kCgmKwALLLINE, kCgmKwALLMARKER, kCgmKwALLTEXT, kCgmKwALLFILL, kCgmKwALLEDGE};
  static const int32_t kValues[2] = {kCgmKwINDIV, kCgmKwBUNDLED};
  *type = *value = -1;
  Tentative t(r);
  if (!t.ok()) return false;
  CgmTxtToken tok;
  if (!CgmTxtReadKeyword(r, fail, &tok)) return t.Fail();
  int32_t group = CgmKeywordPosition(kGroups, 6, tok.text, tok.length);
  if (group >= 0) {
    *type = 18 + group;
  } else if (tok.length == 7 && std::memcmp(tok.text, "CHAREXP", 7) == 0) {
    *type = 8;
  } else {
    int32_t code = CgmFindElementByName(tok.text, tok.length);
    for (int32_t i = 0; i < 18 && code >= 0; ++i)
      if (kAsfElements[i] == code) *type = i;
  }
  if (*type < 0) return t.Fail();
  CgmTxtToken val;
  if (!CgmTxtSkipSeparator(r, fail) || !CgmTxtReadKeyword(r, fail, &val)) return t.Fail();
  *value = CgmKeywordPosition(kValues, 2, val.text, val.length);
  if (*value < 0) return t.Fail();
  return true;
}

static bool SlowReadString(CgmReader* r, uint8_t* fail, CgmString* text, uint64_t bufferSize) {
  Tentative t(r);
  if (!t.ok()) return false;
  CgmTxtSkipSpace(r, fail);
  int quote = Peek(r, fail);
  if (*fail || (quote != '\'' && quote != '"')) return t.Fail();
  Get(r, fail);
  uint8_t* caller = const_cast<uint8_t*>(text->bytes);
  if (caller == nullptr) bufferSize = 0;
  uint8_t* data = caller;
  uint64_t cap = bufferSize, len = 0;
  auto release = [&] {
    if (data != caller) CgmReaderReleaseBlock(r, data, caller);
  };
  for (;;) {
    int c = Get(r, fail);
    if (*fail) {
      release();
      return t.Fail();
    }
    if (c == quote) {
      if (Peek(r, fail) != quote || *fail) {
        if (*fail && r->status == kCgmReadEndOfFile) {
          // The closing quote was the last byte of the input.
          *fail = 0;
          r->status = 0;
        }
        break;
      }
      Get(r, fail);
    }
    if (len == cap) {
      if (cap >= UINT32_MAX) {
        release();
        *fail = 1;
        CgmReaderFail(r, kCgmReadNoMemory);
        return t.Fail();
      }
      uint64_t ncap = cap < 256 ? 256 : cap * 2;
      uint8_t* block;
      if (data == caller) {
        block = static_cast<uint8_t*>(r->allocator->Alloc(ncap));
        if (block != nullptr && len > 0) std::memcpy(block, data, len);
      } else {
        block = static_cast<uint8_t*>(r->allocator->Realloc(data, ncap));
      }
      if (block == nullptr) {
        release();
        *fail = 1;
        CgmReaderFail(r, kCgmReadNoMemory);
        return t.Fail();
      }
      data = block;
      cap = ncap;
    }
    data[len++] = static_cast<uint8_t>(c);
  }
  text->bytes = data;
  text->length = static_cast<uint32_t>(len);
  return true;
}

uint64_t CgmTxtCellRowBytes(int64_t nx, int32_t bits) {
  if (nx <= 0 || bits <= 0) return 0;
  uint64_t n = (static_cast<uint64_t>(nx) * static_cast<uint64_t>(bits) + 7) / 8;
  return n + (n & 1);
}

int CgmTxtReadCellRows(CgmReader* r, uint8_t* fail, int64_t nx, int64_t ny, int32_t bits, int rowPad, uint8_t* dest,
                       uint64_t destSize) {
  if (nx <= 0 || ny <= 0) return kCgmReadOk;
  uint64_t pos = 0;
  for (int64_t y = 0; y < ny; ++y) {
    uint32_t bitPos = 0;  // within the current byte, for fields below 8 bits
    for (int64_t x = 0; x < nx; ++x) {
      int32_t v = 0;
      if (!CgmTxtSkipSeparator(r, fail) || !CgmTxtReadInt(r, fail, &v)) return CgmTxtFailStatus(r, *fail, kCgmReadSyntax);
      uint32_t u = static_cast<uint32_t>(v);
      if (bits == 1 || bits == 2 || bits == 4) {
        if (pos >= destSize) return CgmReaderFail(r, kCgmReadSyntax);
        if (bitPos == 0) dest[pos] = 0;
        uint32_t shift = 8 - bitPos - static_cast<uint32_t>(bits);
        dest[pos] = static_cast<uint8_t>(dest[pos] | ((u & ((1u << bits) - 1)) << shift));
        bitPos += static_cast<uint32_t>(bits);
        if (bitPos == 8) {
          bitPos = 0;
          ++pos;
        }
      } else if (bits == 8 || bits == 16 || bits == 32) {
        uint32_t n = static_cast<uint32_t>(bits) / 8;
        if (pos + n > destSize) return CgmReaderFail(r, kCgmReadSyntax);
        for (uint32_t i = 0; i < n; ++i) dest[pos++] = static_cast<uint8_t>(u >> (8 * (n - 1 - i)));
      }
    }
    if (bitPos != 0) ++pos;  // each row ends on a byte boundary
    if (rowPad) {
      if (pos >= destSize) return CgmReaderFail(r, kCgmReadSyntax);
      dest[pos++] = 0;
    }
  }
  return kCgmReadOk;
}

int CgmTxtReadHexData(CgmReader* r, uint8_t* fail, uint64_t bufferSize, uint8_t** buffer, uint64_t* length) {
  uint8_t* caller = *buffer;
  if (caller == nullptr) bufferSize = 0;
  uint8_t* data = caller;
  uint64_t cap = bufferSize, len = 0;
  int high = -1;
  auto release = [&] {
    if (data != caller) CgmReaderReleaseBlock(r, data, caller);
  };
  for (;;) {
    int c = Get(r, fail);
    if (*fail) {
      release();
      return CgmReaderFail(r, kCgmReadSyntax);
    }
    if (c == ';' || c == '/') break;
    if (c == '%') {
      while (!*fail && Get(r, fail) != '%') {
      }
      continue;
    }
    int h = HexValue(c);
    if (h < 0) continue;
    if (high < 0) {
      high = h;
      continue;
    }
    if (len == cap) {
      uint64_t step = r->allocator->GrowthStep();
      if (step == 0) step = MemManager::kDefaultGrowthStep;
      uint64_t ncap = cap + step;
      if (ncap > UINT32_MAX) {
        release();
        return CgmReaderFail(r, kCgmReadNoMemory);
      }
      uint8_t* block;
      if (data == caller) {
        block = static_cast<uint8_t*>(r->allocator->Alloc(ncap));
        if (block != nullptr && len > 0) std::memcpy(block, data, len);
      } else {
        block = static_cast<uint8_t*>(r->allocator->Realloc(data, ncap));
      }
      if (block == nullptr) {
        release();
        return CgmReaderFail(r, kCgmReadNoMemory);
      }
      data = block;
      cap = ncap;
    }
    data[len++] = static_cast<uint8_t>((high << 4) | h);
    high = -1;
  }
  // Blanks after the terminator that are already buffered.
  const CgmBufferState* s = r->stream->active;
  while (s->cursor < s->length && CgmTxtIsBlank(s->base[s->cursor])) r->stream->active->cursor++;
  *buffer = data;
  *length = len;
  return kCgmReadOk;
}

// ---- The hot readers: in place first ----------------------------------------------

void CgmTxtSkipSpace(CgmReader* r, uint8_t* fail) {
  Span b;
  if (Buffered(r, fail, &b)) {
    if (const uint8_t* q = ScanSpace(b.p, b.end, nullptr)) return Commit(r, q);
  }
  SlowSkipSpace(r, fail);
}

bool CgmTxtSkipRequiredSpace(CgmReader* r, uint8_t* fail) {
  Span b;
  if (Buffered(r, fail, &b)) {
    bool blank = false;
    if (const uint8_t* q = ScanSpace(b.p, b.end, &blank)) {
      Commit(r, q);
      return blank;
    }
  }
  return SlowSkipRequiredSpace(r, fail);
}

bool CgmTxtSkipComma(CgmReader* r, uint8_t* fail) {
  Span b;
  if (Buffered(r, fail, &b)) {
    const uint8_t* q = ScanSpace(b.p, b.end, nullptr);
    if (q != nullptr && *q != ',') return false;
    if (q != nullptr) q = ScanSpace(q + 1, b.end, nullptr);
    if (q != nullptr) {
      Commit(r, q);
      return true;
    }
  }
  return SlowSkipComma(r, fail);
}

bool CgmTxtSkipSeparator(CgmReader* r, uint8_t* fail) {
  Span b;
  if (Buffered(r, fail, &b)) {
    bool blank = false;
    const uint8_t* q = ScanSpace(b.p, b.end, &blank);
    if (q != nullptr && *q == ',') {
      blank = true;
      q = ScanSpace(q + 1, b.end, nullptr);
    }
    // Without a comma the space read is consumed whether or not it held a blank.
    if (q != nullptr) {
      Commit(r, q);
      return blank;
    }
  }
  return SlowSkipSeparator(r, fail);
}

bool CgmTxtEndElement(CgmReader* r, uint8_t* fail) {
  Span b;
  if (Buffered(r, fail, &b)) {
    if (const uint8_t* q = ScanSpace(b.p, b.end, nullptr)) {
      bool end = *q == ';' || *q == '/';
      Commit(r, end ? q + 1 : q);
      if (end) SkipBufferedSpace(r);
      return end;
    }
  }
  return SlowEndElement(r, fail);
}

int CgmTxtSkipElement(CgmReader* r) {
  // Up to the terminator through the buffered bytes; a string or comment
  // that runs past them is left to the character-level skip.
  CgmBufferState* s = r->stream->active;
  if (s->base != nullptr) {
    const uint8_t* p = s->base + s->cursor;
    const uint8_t* end = s->base + s->length;
    while (p < end) {
      uint8_t c = *p;
      if (c == ';' || c == '/') {
        Commit(r, p + 1);
        uint8_t fail = 0;
        CgmTxtSkipSpace(r, &fail);
        r->status = 0;
        return kCgmReadOk;
      }
      if (c == '\'' || c == '"') {
        // A doubled quote inside skips as the end of one string and the
        // start of the next.
        const void* close = std::memchr(p + 1, c, static_cast<size_t>(end - p - 1));
        if (close == nullptr) break;
        p = static_cast<const uint8_t*>(close) + 1;
      } else if (c == '%') {
        const void* close = std::memchr(p + 1, '%', static_cast<size_t>(end - p - 1));
        if (close == nullptr) break;
        p = static_cast<const uint8_t*>(close) + 1;
      } else {
        ++p;
      }
    }
    Commit(r, p);
  }
  return SlowSkipElement(r);
}

int CgmTxtReadElementName(CgmReader* r, uint8_t* fail, int32_t* code) {
  Span b;
  if (Buffered(r, fail, &b)) {
    const uint8_t* q = ScanSpace(b.p, b.end, nullptr);
    CgmTxtToken tok;
    tok.length = 0;
    for (; q != nullptr && q < b.end && Is(*q, kClassName); ++q) {
      if (Is(*q, kClassDropped)) continue;
      if (tok.length >= kCgmMaxToken) {
        q = nullptr;
        break;
      }
      tok.text[tok.length++] = static_cast<char>(*q);
    }
    if (q != nullptr && q < b.end && tok.length > 0) {
      int32_t found = CgmFindElementByName(tok.text, tok.length);
      if (found >= 0) {
        Commit(r, q);
        *code = found;
        return kCgmReadOk;
      }
    }
  }
  return SlowReadElementName(r, fail, code);
}

bool CgmTxtReadInt(CgmReader* r, uint8_t* fail, int32_t* value) {
  Span b;
  if (Buffered(r, fail, &b)) {
    if (const uint8_t* q = ScanInt(b.p, b.end, value)) {
      Commit(r, q);
      return true;
    }
  }
  return SlowReadInt(r, fail, value);
}

bool CgmTxtReadReal(CgmReader* r, uint8_t* fail, double* value) {
  Span b;
  if (Buffered(r, fail, &b)) {
    if (const uint8_t* q = ScanReal(b.p, b.end, value)) {
      Commit(r, q);
      return true;
    }
  }
  return SlowReadReal(r, fail, value);
}

namespace {

const uint8_t* ScanVdcPair(CgmReader* r, Span b, CgmPoint* p) {
  CgmPoint point{};
  const uint8_t* q = ScanVdc(b.p, b.end, r->vdcType, &point.x);
  if (q != nullptr) q = ScanSeparator(q, b.end);
  if (q != nullptr) q = ScanVdc(q, b.end, r->vdcType, &point.y);
  if (q != nullptr) *p = point;
  return q;
}

}  // namespace

bool CgmTxtReadVdcPair(CgmReader* r, uint8_t* fail, CgmPoint* p) {
  Span b;
  if (Buffered(r, fail, &b)) {
    if (const uint8_t* q = ScanVdcPair(r, b, p)) {
      Commit(r, q);
      return true;
    }
  }
  return SlowReadVdcPair(r, fail, p);
}

bool CgmTxtReadPoint(CgmReader* r, uint8_t* fail, CgmPoint* p) {
  Span b;
  if (Buffered(r, fail, &b)) {
    // The byte after the pair is buffered: the scan stopped at it.
    if (const uint8_t* q = ScanVdcPair(r, b, p)) {
      Commit(r, *q == ')' ? q + 1 : q);
      return true;
    }
  }
  return SlowReadPoint(r, fail, p);
}

bool CgmTxtReadString(CgmReader* r, uint8_t* fail, CgmString* text, uint64_t bufferSize) {
  Span b;
  if (Buffered(r, fail, &b)) {
    // A string closed within the buffer, without doubled quotes, that fits
    // the caller's buffer.
    const uint8_t* q = ScanSpace(b.p, b.end, nullptr);
    if (q != nullptr && (*q == '\'' || *q == '"')) {
      const void* close = std::memchr(q + 1, *q, static_cast<size_t>(b.end - q - 1));
      const uint8_t* c = static_cast<const uint8_t*>(close);
      uint64_t n = c ? static_cast<uint64_t>(c - q - 1) : 0;
      uint8_t* caller = const_cast<uint8_t*>(text->bytes);
      if (c != nullptr && c + 1 < b.end && c[1] != *q && (n == 0 || (caller != nullptr && n <= bufferSize))) {
        if (n > 0) std::memcpy(caller, q + 1, n);
        text->length = static_cast<uint32_t>(n);
        Commit(r, c + 1);
        return true;
      }
    }
  }
  return SlowReadString(r, fail, text, bufferSize);
}
