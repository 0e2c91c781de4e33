#include "model/bitonal_codec.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// One code: its bits right-aligned, their count, the run it stands for and
// whether it ends the run (terminating) or adds to it (make-up).
struct FaxCode {
  uint16_t code;
  uint8_t length;
  int16_t run;
  uint8_t terminating;
};

constexpr int16_t kFaxEol = -1;

// The T.4 tables, white and black: terminating 0-63, make-up 64-1728, the
// extended make-up 1792-2560 both colours share, and EOL.
constexpr FaxCode kWhiteCodes[] = {
    {0x0035, 8, 0, 1},
    {0x0007, 6, 1, 1},
    {0x0007, 4, 2, 1},
    {0x0008, 4, 3, 1},
    {0x000b, 4, 4, 1},
    {0x000c, 4, 5, 1},
    {0x000e, 4, 6, 1},
    {0x000f, 4, 7, 1},
    {0x0013, 5, 8, 1},
    {0x0014, 5, 9, 1},
    {0x0007, 5, 10, 1},
    {0x0008, 5, 11, 1},
    {0x0008, 6, 12, 1},
    {0x0003, 6, 13, 1},
    {0x0034, 6, 14, 1},
    {0x0035, 6, 15, 1},
    {0x002a, 6, 16, 1},
    {0x002b, 6, 17, 1},
    {0x0027, 7, 18, 1},
    {0x000c, 7, 19, 1},
    {0x0008, 7, 20, 1},
    {0x0017, 7, 21, 1},
    {0x0003, 7, 22, 1},
    {0x0004, 7, 23, 1},
    {0x0028, 7, 24, 1},
    {0x002b, 7, 25, 1},
    {0x0013, 7, 26, 1},
    {0x0024, 7, 27, 1},
    {0x0018, 7, 28, 1},
    {0x0002, 8, 29, 1},
    {0x0003, 8, 30, 1},
    {0x001a, 8, 31, 1},
    {0x001b, 8, 32, 1},
    {0x0012, 8, 33, 1},
    {0x0013, 8, 34, 1},
    {0x0014, 8, 35, 1},
    {0x0015, 8, 36, 1},
    {0x0016, 8, 37, 1},
    {0x0017, 8, 38, 1},
    {0x0028, 8, 39, 1},
    {0x0029, 8, 40, 1},
    {0x002a, 8, 41, 1},
    {0x002b, 8, 42, 1},
    {0x002c, 8, 43, 1},
    {0x002d, 8, 44, 1},
    {0x0004, 8, 45, 1},
    {0x0005, 8, 46, 1},
    {0x000a, 8, 47, 1},
    {0x000b, 8, 48, 1},
    {0x0052, 8, 49, 1},
    {0x0053, 8, 50, 1},
    {0x0054, 8, 51, 1},
    {0x0055, 8, 52, 1},
    {0x0024, 8, 53, 1},
    {0x0025, 8, 54, 1},
    {0x0058, 8, 55, 1},
    {0x0059, 8, 56, 1},
    {0x005a, 8, 57, 1},
    {0x005b, 8, 58, 1},
    {0x004a, 8, 59, 1},
    {0x004b, 8, 60, 1},
    {0x0032, 8, 61, 1},
    {0x0033, 8, 62, 1},
    {0x0034, 8, 63, 1},
    {0x001b, 5, 64, 0},
    {0x0012, 5, 128, 0},
    {0x0017, 6, 192, 0},
    {0x0037, 7, 256, 0},
    {0x0036, 8, 320, 0},
    {0x0037, 8, 384, 0},
    {0x0064, 8, 448, 0},
    {0x0065, 8, 512, 0},
    {0x0068, 8, 576, 0},
    {0x0067, 8, 640, 0},
    {0x00cc, 9, 704, 0},
    {0x00cd, 9, 768, 0},
    {0x00d2, 9, 832, 0},
    {0x00d3, 9, 896, 0},
    {0x00d4, 9, 960, 0},
    {0x00d5, 9, 1024, 0},
    {0x00d6, 9, 1088, 0},
    {0x00d7, 9, 1152, 0},
    {0x00d8, 9, 1216, 0},
    {0x00d9, 9, 1280, 0},
    {0x00da, 9, 1344, 0},
    {0x00db, 9, 1408, 0},
    {0x0098, 9, 1472, 0},
    {0x0099, 9, 1536, 0},
    {0x009a, 9, 1600, 0},
    {0x0018, 6, 1664, 0},
    {0x009b, 9, 1728, 0},
    {0x0008, 11, 1792, 0},
    {0x000c, 11, 1856, 0},
    {0x000d, 11, 1920, 0},
    {0x0012, 12, 1984, 0},
    {0x0013, 12, 2048, 0},
    {0x0014, 12, 2112, 0},
    {0x0015, 12, 2176, 0},
    {0x0016, 12, 2240, 0},
    {0x0017, 12, 2304, 0},
    {0x001c, 12, 2368, 0},
    {0x001d, 12, 2432, 0},
    {0x001e, 12, 2496, 0},
    {0x001f, 12, 2560, 0},
    {0x0001, 12, kFaxEol, 0},
};
constexpr FaxCode kBlackCodes[] = {
    {0x0037, 10, 0, 1},
    {0x0002, 3, 1, 1},
    {0x0003, 2, 2, 1},
    {0x0002, 2, 3, 1},
    {0x0003, 3, 4, 1},
    {0x0003, 4, 5, 1},
    {0x0002, 4, 6, 1},
    {0x0003, 5, 7, 1},
    {0x0005, 6, 8, 1},
    {0x0004, 6, 9, 1},
    {0x0004, 7, 10, 1},
    {0x0005, 7, 11, 1},
    {0x0007, 7, 12, 1},
    {0x0004, 8, 13, 1},
    {0x0007, 8, 14, 1},
    {0x0018, 9, 15, 1},
    {0x0017, 10, 16, 1},
    {0x0018, 10, 17, 1},
    {0x0008, 10, 18, 1},
    {0x0067, 11, 19, 1},
    {0x0068, 11, 20, 1},
    {0x006c, 11, 21, 1},
    {0x0037, 11, 22, 1},
    {0x0028, 11, 23, 1},
    {0x0017, 11, 24, 1},
    {0x0018, 11, 25, 1},
    {0x00ca, 12, 26, 1},
    {0x00cb, 12, 27, 1},
    {0x00cc, 12, 28, 1},
    {0x00cd, 12, 29, 1},
    {0x0068, 12, 30, 1},
    {0x0069, 12, 31, 1},
    {0x006a, 12, 32, 1},
    {0x006b, 12, 33, 1},
    {0x00d2, 12, 34, 1},
    {0x00d3, 12, 35, 1},
    {0x00d4, 12, 36, 1},
    {0x00d5, 12, 37, 1},
    {0x00d6, 12, 38, 1},
    {0x00d7, 12, 39, 1},
    {0x006c, 12, 40, 1},
    {0x006d, 12, 41, 1},
    {0x00da, 12, 42, 1},
    {0x00db, 12, 43, 1},
    {0x0054, 12, 44, 1},
    {0x0055, 12, 45, 1},
    {0x0056, 12, 46, 1},
    {0x0057, 12, 47, 1},
    {0x0064, 12, 48, 1},
    {0x0065, 12, 49, 1},
    {0x0052, 12, 50, 1},
    {0x0053, 12, 51, 1},
    {0x0024, 12, 52, 1},
    {0x0037, 12, 53, 1},
    {0x0038, 12, 54, 1},
    {0x0027, 12, 55, 1},
    {0x0028, 12, 56, 1},
    {0x0058, 12, 57, 1},
    {0x0059, 12, 58, 1},
    {0x002b, 12, 59, 1},
    {0x002c, 12, 60, 1},
    {0x005a, 12, 61, 1},
    {0x0066, 12, 62, 1},
    {0x0067, 12, 63, 1},
    {0x000f, 10, 64, 0},
    {0x00c8, 12, 128, 0},
    {0x00c9, 12, 192, 0},
    {0x005b, 12, 256, 0},
    {0x0033, 12, 320, 0},
    {0x0034, 12, 384, 0},
    {0x0035, 12, 448, 0},
    {0x006c, 13, 512, 0},
    {0x006d, 13, 576, 0},
    {0x004a, 13, 640, 0},
    {0x004b, 13, 704, 0},
    {0x004c, 13, 768, 0},
    {0x004d, 13, 832, 0},
    {0x0072, 13, 896, 0},
    {0x0073, 13, 960, 0},
    {0x0074, 13, 1024, 0},
    {0x0075, 13, 1088, 0},
    {0x0076, 13, 1152, 0},
    {0x0077, 13, 1216, 0},
    {0x0052, 13, 1280, 0},
    {0x0053, 13, 1344, 0},
    {0x0054, 13, 1408, 0},
    {0x0055, 13, 1472, 0},
    {0x005a, 13, 1536, 0},
    {0x005b, 13, 1600, 0},
    {0x0064, 13, 1664, 0},
    {0x0065, 13, 1728, 0},
    {0x0008, 11, 1792, 0},
    {0x000c, 11, 1856, 0},
    {0x000d, 11, 1920, 0},
    {0x0012, 12, 1984, 0},
    {0x0013, 12, 2048, 0},
    {0x0014, 12, 2112, 0},
    {0x0015, 12, 2176, 0},
    {0x0016, 12, 2240, 0},
    {0x0017, 12, 2304, 0},
    {0x001c, 12, 2368, 0},
    {0x001d, 12, 2432, 0},
    {0x001e, 12, 2496, 0},
    {0x001f, 12, 2560, 0},
    {0x0001, 12, kFaxEol, 0},
};

// Two-dimensional mode codes of T.4 and T.6.
enum FaxMode : int { kPass, kHorizontal, kVertical0, kVerticalR1, kVerticalR2, kVerticalR3,
                     kVerticalL1, kVerticalL2, kVerticalL3 };

struct FaxModeCode {
  uint16_t code;
  uint8_t length;
  FaxMode mode;
  int8_t offset;  // a1 - b1 for the vertical modes
};

constexpr FaxModeCode kModeCodes[] = {
    {0x1, 1, kVertical0, 0},   {0x3, 3, kVerticalR1, 1}, {0x2, 3, kVerticalL1, -1},
    {0x1, 3, kHorizontal, 0},  {0x1, 4, kPass, 0},       {0x3, 6, kVerticalR2, 2},
    {0x2, 6, kVerticalL2, -2}, {0x3, 7, kVerticalR3, 3}, {0x2, 7, kVerticalL3, -3},
};

constexpr uint32_t kEolCode = 0x001;
constexpr uint32_t kEolLength = 12;
constexpr uint32_t kGrowStep = 1024;

// The coded input, most significant bit first. Bytes are taken from the
// decoder's input as the bits before them are used, so input and inputSize
// always say what is left; past the end the window reads as zeros, and
// `bits` says how many of its bits are real.
struct FaxBitReader {
  FaxDecoder* d;
  uint64_t window = 0;
  uint32_t bits = 0;

  void Fill() {
    while (bits <= 56 && d->inputSize > 0) {
      window |= uint64_t{*d->input} << (56 - bits);
      ++d->input;
      --d->inputSize;
      bits += 8;
    }
  }
  uint32_t Peek16() const { return static_cast<uint32_t>(window >> 48); }
  void Consume(uint32_t n) {
    window = n < 64 ? window << n : 0;
    bits -= n;
    Fill();
  }
  // An EOL with any number of fill zeros before it: at least 11 zeros, then
  // a 1, all within the real bits.
  bool ConsumeEol() {
    if (bits < kEolLength || (window >> 53) != 0) return false;
    while (window == 0) {  // a long fill: drop all but 11 zeros and look further
      if (d->inputSize == 0) return false;
      Consume(bits - 11);
    }
    const uint32_t zeros = static_cast<uint32_t>(__builtin_clzll(window));
    if (zeros + 1 > bits) return false;
    Consume(zeros + 1);
    return true;
  }
};

template <typename Code, size_t N>
const Code* MatchCode(const FaxBitReader& r, const Code (&table)[N]) {
  const uint32_t next = r.Peek16();
  for (const Code& c : table) {
    if (c.length <= r.bits && (next >> (16 - c.length)) == c.code) return &c;
  }
  return nullptr;
}

int PixelAt(const uint8_t* row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Sets pixels [from, to) black; white runs leave the zeroed row alone.
void FillBlack(uint8_t* row, uint32_t from, uint32_t to) {
  while (from < to && (from & 7)) {
    row[from >> 3] |= static_cast<uint8_t>(0x80 >> (from & 7));
    ++from;
  }
  if (to - from >= 8) {
    std::memset(row + (from >> 3), 0xFF, (to - from) >> 3);
    from += (to - from) & ~7u;
  }
  while (from < to) {
    row[from >> 3] |= static_cast<uint8_t>(0x80 >> (from & 7));
    ++from;
  }
}

void FillRun(uint8_t* row, uint32_t from, uint32_t to, int colour) {
  if (colour && from < to) FillBlack(row, from, to);
}

// Reads one run length of `colour`: make-up codes, then a terminating code.
// Fails on codes in no table, EOL, or a run beyond `limit`.
bool ReadRun(FaxBitReader* r, int colour, uint64_t limit, uint64_t* run) {
  uint64_t total = 0;
  for (;;) {
    const FaxCode* c = MatchCode(*r, colour ? kBlackCodes : kWhiteCodes);
    if (c == nullptr || c->run == kFaxEol) return false;
    r->Consume(c->length);
    total += static_cast<uint64_t>(c->run);
    if (total > limit) return false;
    if (c->terminating) break;
  }
  *run = total;
  return true;
}

// b1: the first changing element of the reference row right of a0 whose
// colour is not a0's; b2: the next changing element after it. Within a row
// a0 never moves left, and b1 stays the same while a0 stays left of it, so
// each colour keeps its last answer: the row is scanned about once however
// many codes leave a0 short of b1.
class ReferenceScan {
 public:
  ReferenceScan(const uint8_t* ref, uint32_t width) : ref_(ref), width_(width) {}

  void Find(int64_t a0, int colour, uint32_t* b1, uint32_t* b2) {
    Answer& last = last_[colour];
    if (!last.valid || a0 < last.a0 || a0 >= int64_t{last.b1}) {
      const uint32_t t = a0 < 0 ? 0 : FaxEncoder::NextChangingElement(ref_, a0, colour ^ 1, width_);
      last.b1 = FaxEncoder::NextChangingElement(ref_, t, colour, width_);
      last.b2 = FaxEncoder::NextChangingElement(ref_, last.b1, colour ^ 1, width_);
      last.a0 = a0;
      last.valid = true;
    }
    *b1 = last.b1;
    *b2 = last.b2;
  }

 private:
  struct Answer {
    bool valid = false;
    int64_t a0 = 0;
    uint32_t b1 = 0, b2 = 0;
  };
  const uint8_t* ref_;
  uint32_t width_;
  Answer last_[2];
};

// Where a position past the width lands: normally nowhere; in tolerant
// mode on the width, unless it lies past the width rounded up to 16.
bool ClampPosition(uint64_t* pos, uint32_t width, bool tolerant) {
  if (*pos <= width) return true;
  if (!tolerant || *pos > ((uint64_t{width} + 15) & ~uint64_t{15})) return false;
  *pos = width;
  return true;
}

// How a row's decoding ended.
enum RowResult { kRowDone, kInputEnd, kRowFailed };

// One row of T.4 modified Huffman. EOL codes are skipped where `skipEol`,
// otherwise they fail the row.
RowResult DecodeRowOneDimensional(FaxBitReader* r, uint8_t* out, uint32_t width, bool skipEol) {
  uint64_t x = 0;
  int colour = 0;
  for (;;) {
    if (r->bits == 0) return kInputEnd;
    if (skipEol && r->ConsumeEol()) continue;
    const FaxCode* c = MatchCode(*r, colour ? kBlackCodes : kWhiteCodes);
    if (c == nullptr || c->run == kFaxEol) return kRowFailed;
    r->Consume(c->length);
    const uint64_t end = x + static_cast<uint64_t>(c->run);
    if (end > width) return kRowFailed;
    FillRun(out, static_cast<uint32_t>(x), static_cast<uint32_t>(end), colour);
    x = end;
    if (!c->terminating) continue;
    if (x == width) return kRowDone;
    colour ^= 1;
  }
}

// The state two-dimensional rows share.
struct TwoDimensionalState {
  bool tolerant = false;
  bool firstRow = true;        // no two-dimensional row has ended yet
  int firstRowEndColour = 0;
};

// One row of two-dimensional codes against `ref`. An EOL where a mode code
// belongs ends the data (the end-of-facsimile block).
RowResult DecodeRowTwoDimensional(FaxBitReader* r, uint8_t* out, const uint8_t* ref, uint32_t width,
                                  TwoDimensionalState* st) {
  const bool tolerant = st->tolerant;
  const uint64_t runLimit = (uint64_t{width} + 15) & ~uint64_t{15};
  ReferenceScan scan(ref, width);
  int64_t a0 = -1;
  int colour = 0;
  for (;;) {
    if (r->bits == 0) return kInputEnd;
    const FaxModeCode* m = MatchCode(*r, kModeCodes);
    if (m == nullptr) return r->ConsumeEol() ? kInputEnd : kRowFailed;
    r->Consume(m->length);
    const uint32_t start = a0 < 0 ? 0 : static_cast<uint32_t>(a0);
    uint32_t b1 = 0, b2 = 0;
    scan.Find(a0, colour, &b1, &b2);
    if (m->mode == kPass) {
      FillRun(out, start, b2, colour);
      a0 = b2;
    } else if (m->mode == kHorizontal) {
      uint64_t run1 = 0, run2 = 0;
      if (!ReadRun(r, colour, runLimit, &run1) || !ReadRun(r, colour ^ 1, runLimit, &run2)) return kRowFailed;
      uint64_t a1 = start + run1;
      uint64_t a2 = a1 + run2;
      if (!ClampPosition(&a1, width, tolerant) || !ClampPosition(&a2, width, tolerant)) return kRowFailed;
      FillRun(out, start, static_cast<uint32_t>(a1), colour);
      FillRun(out, static_cast<uint32_t>(a1), static_cast<uint32_t>(a2), colour ^ 1);
      a0 = static_cast<int64_t>(a2);
    } else {
      const int64_t signedA1 = int64_t{b1} + m->offset;
      if (signedA1 < static_cast<int64_t>(start)) return kRowFailed;  // a1 may not lie left of a0
      uint64_t a1 = static_cast<uint64_t>(signedA1);
      if (!ClampPosition(&a1, width, tolerant)) return kRowFailed;
      FillRun(out, start, static_cast<uint32_t>(a1), colour);
      a0 = static_cast<int64_t>(a1);
      colour ^= 1;
    }
    if (a0 < static_cast<int64_t>(width)) continue;
    // Sloppy encoders go on past the width; in tolerant mode a row ends
    // only where the first row did, and never on a pass code.
    if (!tolerant || st->firstRow) {
      st->firstRow = false;
      st->firstRowEndColour = colour;
      return kRowDone;
    }
    if (m->mode != kPass && colour == st->firstRowEndColour) return kRowDone;
  }
}

// Runs `decodeRow` (out, reference row) over the rows: the input running out
// ends the image with the rest white.
template <typename DecodeRow>
int DecodeRows(FaxDecoder* d, uint32_t bytesPerRow, DecodeRow decodeRow) {
  for (uint32_t row = 0; row < d->rows; ++row) {
    uint8_t* out = d->strip.get() + uint64_t{row} * bytesPerRow;
    const uint8_t* ref = row == 0 ? d->referenceRow.get() : out - bytesPerRow;
    const RowResult result = decodeRow(out, ref);
    if (result == kRowFailed) return 0;
    if (result == kInputEnd) return 1;
    d->stripCursor += bytesPerRow;
  }
  return 1;
}

int DecodeOneDimensional(FaxDecoder* d, uint32_t bytesPerRow) {
  FaxBitReader r{d};
  r.Fill();
  return DecodeRows(d, bytesPerRow, [&](uint8_t* out, const uint8_t*) {
    return DecodeRowOneDimensional(&r, out, d->width, true);
  });
}

int DecodeTwoDimensional(FaxDecoder* d, uint32_t bytesPerRow, bool tolerant) {
  FaxBitReader r{d};
  r.Fill();
  TwoDimensionalState st;
  st.tolerant = tolerant;
  return DecodeRows(d, bytesPerRow, [&](uint8_t* out, const uint8_t* ref) {
    return DecodeRowTwoDimensional(&r, out, ref, d->width, &st);
  });
}

// T.4 two-dimensional: every row follows an EOL and a tag bit, 1 for a
// one-dimensional row, 0 for one coded against the row before; an EOL
// right after that (the return-to-control block) ends the data.
int DecodeMixed(FaxDecoder* d, uint32_t bytesPerRow, bool tolerant) {
  FaxBitReader r{d};
  r.Fill();
  TwoDimensionalState st;
  st.tolerant = tolerant;
  return DecodeRows(d, bytesPerRow, [&](uint8_t* out, const uint8_t* ref) {
    if (r.bits == 0) return kInputEnd;
    if (!r.ConsumeEol()) return kRowFailed;
    if (r.bits == 0) return kInputEnd;
    const bool oneDimensional = (r.Peek16() >> 15) != 0;
    r.Consume(1);
    if (r.bits == 0) return kInputEnd;
    if (oneDimensional && (r.Peek16() >> 4) == kEolCode) return kInputEnd;
    return oneDimensional ? DecodeRowOneDimensional(&r, out, d->width, false)
                          : DecodeRowTwoDimensional(&r, out, ref, d->width, &st);
  });
}

// Allocation that reports failure instead of throwing.
std::unique_ptr<uint8_t[]> AllocateBytes(uint64_t n, bool zeroed) {
  uint8_t* p = zeroed ? new (std::nothrow) uint8_t[n]() : new (std::nothrow) uint8_t[n];
  return std::unique_ptr<uint8_t[]>(p);
}

}  // namespace

FaxDecoder::~FaxDecoder() { Release(); }

void FaxDecoder::Release() {
  mode = 0;
  rows = 0;
  width = 0;
  input = nullptr;
  inputSize = 0;
  strip.reset();
  stripCursor = 0;
  referenceRow.reset();
  output.reset();
  outputSize = 0;
  outputPosition = 0;
}

int FaxDecoder::Decode(uint32_t tolerant) {
  strip.reset();
  referenceRow.reset();
  output.reset();
  stripCursor = 0;
  outputSize = 0;
  outputPosition = 0;

  const uint64_t bytesPerRow = (uint64_t{width} + 7) / 8;
  const uint64_t total = uint64_t{rows} * bytesPerRow;
  if (bytesPerRow == 0 || total == 0) return 0;
  // Checked before anything is allocated: a row too long for the output
  // strips, an image beyond the tile limit, or more rows than the input has
  // bits (every coded row takes at least one) would only waste memory.
  if (bytesPerRow > kFaxMaxRowBytes || total > kFaxMaxImageBytes) return 0;
  if (input == nullptr || inputSize < 4) return 0;  // the first window fill needs four bytes
  if (rows > uint64_t{inputSize} * 8) return 0;
  if (mode > 2) return 0;

  strip = AllocateBytes(total, true);
  output = AllocateBytes(total, false);
  if (!strip || !output) return 0;
  if (mode != 0) {
    referenceRow = AllocateBytes(bytesPerRow, true);
    if (!referenceRow) return 0;
  }

  const uint32_t bpr = static_cast<uint32_t>(bytesPerRow);
  const int ok = mode == 1   ? DecodeTwoDimensional(this, bpr, tolerant != 0)
                 : mode == 2 ? DecodeMixed(this, bpr, tolerant != 0)
                             : DecodeOneDimensional(this, bpr);
  referenceRow.reset();
  if (!ok) return 0;

  // Whole rows into the output, at most 32767 bytes at a time.
  outputSize = static_cast<uint32_t>(total);
  const uint64_t rowsPerStrip = kFaxMaxRowBytes / bytesPerRow;
  for (uint64_t row = 0; row < rows; row += rowsPerStrip) {
    const uint64_t n = std::min<uint64_t>(rowsPerStrip, rows - row) * bytesPerRow;
    if (uint64_t{outputPosition} + n > outputSize) return 0;
    std::memcpy(output.get() + outputPosition, strip.get() + row * bytesPerRow, n);
    outputPosition += static_cast<uint32_t>(n);
  }
  return 1;
}

uint32_t FaxEncoder::NextChangingElement(const uint8_t* row, int64_t start, int colour, uint32_t width) {
  uint32_t p = start < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(start, width));
  const uint8_t same = colour ? 0xFF : 0x00;
  while (p < width && (p & 7)) {
    if (PixelAt(row, p) != colour) return p;
    ++p;
  }
  while (width - p >= 8 && row[p >> 3] == same) p += 8;
  for (; p < width; ++p) {
    if (PixelAt(row, p) != colour) return p;
  }
  return width;
}

void FaxEncoder::PutBits(std::unique_ptr<uint8_t[]>* buffer, uint32_t* size, uint64_t* bitPosition,
                         uint32_t code, uint32_t length, bool* failed) {
  if (*failed) return;
  for (uint32_t i = length; i-- > 0;) {
    const uint64_t byte = *bitPosition >> 3;
    if (byte + 1 >= *size) {
      const uint64_t grown = uint64_t{*size} + kGrowStep;
      if (grown > UINT32_MAX) {
        *failed = true;
        return;
      }
      auto bigger = AllocateBytes(grown, true);
      if (!bigger) {
        *failed = true;
        return;
      }
      if (*size) std::memcpy(bigger.get(), buffer->get(), *size);
      *buffer = std::move(bigger);
      *size = static_cast<uint32_t>(grown);
    }
    if ((code >> i) & 1) (*buffer)[byte] |= static_cast<uint8_t>(0x80 >> (*bitPosition & 7));
    ++*bitPosition;
  }
}

namespace {

void Put(FaxEncoder* e, uint32_t code, uint32_t length) {
  FaxEncoder::PutBits(&e->buffer, &e->size, &e->bitPosition, code, length, &e->failed);
}

void PutCode(FaxEncoder* e, const FaxCode& c) { Put(e, c.code, c.length); }

// Make-up codes for 64..2560 sit after the 64 terminating codes, 64 apart.
void PutRun(FaxEncoder* e, int colour, uint32_t run) {
  const FaxCode* table = colour ? kBlackCodes : kWhiteCodes;
  while (run > 2560) {
    PutCode(e, table[64 + 2560 / 64 - 1]);
    run -= 2560;
  }
  if (run >= 64) {
    PutCode(e, table[64 + run / 64 - 1]);
    run %= 64;
  }
  PutCode(e, table[run]);
}

void PutMode(FaxEncoder* e, FaxMode mode) {
  for (const FaxModeCode& m : kModeCodes) {
    if (m.mode == mode) return Put(e, m.code, m.length);
  }
}

FaxMode VerticalMode(int64_t offset) {
  static constexpr FaxMode kByOffset[] = {kVerticalL3, kVerticalL2, kVerticalL1, kVertical0,
                                          kVerticalR1, kVerticalR2, kVerticalR3};
  return kByOffset[offset + 3];
}

void EncodeRowT6(FaxEncoder* e, const uint8_t* cur, const uint8_t* ref, uint32_t width) {
  ReferenceScan scan(ref, width);
  int64_t a0 = -1;
  int colour = 0;
  while (a0 < static_cast<int64_t>(width)) {
    const uint32_t start = a0 < 0 ? 0 : static_cast<uint32_t>(a0);
    const uint32_t a1 = FaxEncoder::NextChangingElement(cur, a0, colour, width);
    uint32_t b1 = 0, b2 = 0;
    scan.Find(a0, colour, &b1, &b2);
    if (b2 < a1) {
      PutMode(e, kPass);
      a0 = b2;
    } else if (int64_t offset = int64_t{a1} - b1; offset >= -3 && offset <= 3) {
      PutMode(e, VerticalMode(offset));
      a0 = a1;
      colour ^= 1;
    } else {
      const uint32_t a2 = FaxEncoder::NextChangingElement(cur, a1, colour ^ 1, width);
      PutMode(e, kHorizontal);
      PutRun(e, colour, a1 - start);
      PutRun(e, colour ^ 1, a2 - a1);
      a0 = a2;
    }
  }
}

void EncodeRowT4(FaxEncoder* e, const uint8_t* cur, uint32_t width) {
  uint32_t x = 0;
  int colour = 0;
  do {
    const uint32_t next = FaxEncoder::NextChangingElement(cur, x, colour, width);
    PutRun(e, colour, next - x);
    x = next;
    colour ^= 1;
  } while (x < width);
}

std::unique_ptr<uint8_t[]> Encode(bool twoDimensional, uint32_t rows, uint32_t width, uint32_t bytesPerRow,
                                  const uint8_t* source, uint32_t* size) {
  if (size == nullptr) return nullptr;
  *size = 0;
  const uint64_t rowBytes = (uint64_t{width} + 7) / 8;
  if (rows > 0 && (width == 0 || source == nullptr || bytesPerRow < rowBytes)) return nullptr;
  FaxEncoder e;
  // Start at the packed image's size (clamped to what the size can say);
  // PutBits grows it as needed.
  e.size = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{rows} * rowBytes, UINT32_MAX - kGrowStep));
  e.buffer = AllocateBytes(std::max<uint32_t>(e.size, 1), true);
  if (!e.buffer) return nullptr;
  if (rows == 0) return std::move(e.buffer);

  std::unique_ptr<uint8_t[]> white;
  if (twoDimensional) {
    white = AllocateBytes(rowBytes, true);
    if (!white) return nullptr;
  }
  const uint8_t* ref = white.get();
  for (uint32_t row = 0; row < rows && !e.failed; ++row) {
    const uint8_t* cur = source + uint64_t{row} * bytesPerRow;
    if (twoDimensional) {
      EncodeRowT6(&e, cur, ref, width);
      ref = cur;
    } else {
      EncodeRowT4(&e, cur, width);
    }
  }
  if (twoDimensional) {  // end-of-facsimile block
    Put(&e, kEolCode, kEolLength);
    Put(&e, kEolCode, kEolLength);
  }
  if (e.failed) return nullptr;
  *size = static_cast<uint32_t>((e.bitPosition + 7) / 8);
  return std::move(e.buffer);
}

}  // namespace

std::unique_ptr<uint8_t[]> EncodeT6(uint32_t rows, uint32_t width, uint32_t bytesPerRow, const uint8_t* source,
                                    uint32_t* size) {
  return Encode(true, rows, width, bytesPerRow, source, size);
}

std::unique_ptr<uint8_t[]> EncodeT4(uint32_t rows, uint32_t width, uint32_t bytesPerRow, const uint8_t* source,
                                    uint32_t* size) {
  return Encode(false, rows, width, bytesPerRow, source, size);
}
