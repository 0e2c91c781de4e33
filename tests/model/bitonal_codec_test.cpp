/*
 * Tests the coding of black-and-white images as T.4 and T.6 fax data, and the decoding back. Three
 * sources check each other: round trips through our own encoder, bit strings written by hand for
 * the edge cases, and data exchanged with libtiff's tiffcp where it is installed. Images are
 * packed rows, most significant bit first, 1 for black. Most tests go through the Decode and
 * Encode helpers and take their images from Shapes(), which builds the same list on each call.
 */
#include "model/bitonal_codec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kOneDimensional = 0;
constexpr uint32_t kTwoDimensional = 1;
constexpr uint32_t kMixed = 2;  // T.4 two-dimensional

// Rows are padded to whole bytes: 8 pixels take 1 byte, 9 take 2.
uint32_t RowBytes(uint32_t width) { return (width + 7) / 8; }

// Decodes and hands back the packed rows, or nothing on failure.
std::optional<Bytes> Decode(uint32_t mode, uint32_t rows, uint32_t width, const Bytes& data, uint32_t tolerant = 0) {
  FaxDecoder d;
  d.mode = mode;
  d.rows = rows;
  d.width = width;
  // The decoder gets a plain pointer, so `data` must outlive it; here both last until the function
  // returns.
  d.input = data.data();
  d.inputSize = static_cast<uint32_t>(data.size());
  if (!d.Decode(tolerant)) return std::nullopt;
  // A successful decode has filled the whole image, even if the coded data ended early.
  EXPECT_EQ(d.outputPosition, uint64_t{rows} * RowBytes(width));
  std::unique_ptr<uint8_t[]> out = std::move(d.output);
  return Bytes(out.get(), out.get() + d.outputPosition);
}

// A string of '0' and '1' (spaces ignored) as bytes, padded with zeros to
// at least `minBytes`.
Bytes FromBits(const std::string& bits, size_t minBytes = 4) {
  Bytes out;
  size_t n = 0;
  for (char c : bits) {
    if (c == ' ') continue;
    // A byte is added only when a bit needs it, so "00110101 010" gives 0x35 0x40, then two zero
    // bytes of padding. The padding matters because the decoder refuses input of fewer than four
    // bytes.
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  if (out.size() < minBytes) out.resize(minBytes, 0);
  return out;
}

Bytes Encode(bool twoDimensional, uint32_t rows, uint32_t width, const Bytes& image) {
  // An arbitrary start value, so that an encoder which did not set the size would show up in the
  // results.
  uint32_t size = 0xDEAD;
  auto coded = twoDimensional ? EncodeT6(rows, width, RowBytes(width), image.data(), &size)
                              : EncodeT4(rows, width, RowBytes(width), image.data(), &size);
  EXPECT_TRUE(coded);
  if (!coded) return {};
  return Bytes(coded.get(), coded.get() + size);
}

// Only turns pixels black, so the image must start out as zeros. For x = 10 it sets bit 0x80 >> 2
// = 0x20 of the row's second byte.
void SetPixel(Bytes* image, uint32_t width, uint32_t x, uint32_t y) {
  (*image)[uint64_t{y} * RowBytes(width) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// Images of many shapes: each is rows x width pixels, unused bits 0.
struct Shape {
  const char* name;
  uint32_t rows;
  uint32_t width;
  Bytes image;
};

// Order matters: HostileInputFailsCleanly takes index 6, the long white run. The seed is fixed, so
// the images repeat from run to run, but an extra rng() call would change the random shapes after
// it.
std::vector<Shape> Shapes() {
  std::vector<Shape> shapes;
  auto add = [&](const char* name, uint32_t rows, uint32_t width, auto black) {
    Shape s{name, rows, width, Bytes(uint64_t{rows} * RowBytes(width), 0)};
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t x = 0; x < width; ++x)
        if (black(x, y)) SetPixel(&s.image, width, x, y);
    shapes.push_back(std::move(s));
  };
  add("white", 8, 16, [](uint32_t, uint32_t) { return false; });
  add("black", 5, 1728, [](uint32_t, uint32_t) { return true; });
  add("one pixel", 1, 1, [](uint32_t, uint32_t) { return true; });
  add("alternating", 6, 37, [](uint32_t x, uint32_t) { return x % 2 == 1; });
  add("checkerboard", 9, 64, [](uint32_t x, uint32_t y) { return (x + y) % 2 == 0; });
  add("stripes", 7, 100, [](uint32_t x, uint32_t y) { return (x / 3 + y) % 4 == 0; });
  // The longest make-up code in T.4 stands for 2560 pixels, so the white run of 5990 needs it
  // twice, then 832 and the terminating code for 38.
  add("long white run, black tail", 3, 6000, [](uint32_t x, uint32_t) { return x >= 5990; });
  add("long black run", 3, 6000, [](uint32_t x, uint32_t) { return x >= 3 && x < 5570; });
  // Runs that are exact multiples of 64, so each needs a terminating code for 0 after its make-up
  // codes: white 2560, white 2624, black 2624 and black 5120. The last two rows also begin with
  // black, hence with a white run of 0.
  add("runs at make-up edges", 4, 5200,
      [](uint32_t x, uint32_t y) { return y == 0 ? x >= 2560 : y == 1 ? x >= 2624 : y == 2 ? x < 2560 + 64 : x < 5120; });
  add("diagonal", 40, 40, [](uint32_t x, uint32_t y) { return x == y || x + y == 39; });
  // Black runs on even rows have nothing below them on the odd rows, which is what T.6's pass code
  // is for.
  add("pass-mode steps", 6, 50, [](uint32_t x, uint32_t y) { return y % 2 == 0 ? (x >= 10 && x < 14) : false; });
  std::mt19937 rng(20261227);
  for (uint32_t width : {1u, 7u, 8u, 9u, 31u, 200u, 1023u}) {
    // Drawn once per width: a pixel is black with a chance of density / 8, and 0 makes the whole
    // image white.
    const uint32_t density = rng() % 8;
    add("random", 1 + rng() % 30, width, [&](uint32_t, uint32_t) { return rng() % 8 < density; });
  }
  // Runs of random length, so that every code length occurs.
  for (int k = 0; k < 3; ++k) {
    const uint32_t width = 3000 + rng() % 3000;
    Shape s{"random runs", 12, width, Bytes(12 * RowBytes(width), 0)};
    for (uint32_t y = 0; y < s.rows; ++y) {
      bool black = false;
      for (uint32_t x = 0; x < width;) {
        // A quarter of the runs go up to 2999 pixels; the others stay below 70, around the step at
        // 64 from terminating to make-up codes. A run of 0 flips the colour without painting, so
        // its neighbours merge.
        const uint32_t run = rng() % 4 == 0 ? rng() % 3000 : rng() % 70;
        for (uint32_t i = 0; i < run && x < width; ++i, ++x)
          if (black) SetPixel(&s.image, width, x, y);
        black = !black;
      }
    }
    shapes.push_back(std::move(s));
  }
  return shapes;
}

TEST(BitonalCodec, RoundTripsEveryShapeInBothCodings) {
  for (const Shape& s : Shapes()) {
    for (bool twoDimensional : {false, true}) {
      const Bytes coded = Encode(twoDimensional, s.rows, s.width, s.image);
      // Tiny codings fall short of the decoder's four-byte window.
      Bytes input = coded;
      if (input.size() < 4) input.resize(4, 0);
      auto decoded = Decode(twoDimensional ? kTwoDimensional : kOneDimensional, s.rows, s.width, input);
      // Must be fatal, as the next line dereferences the result.
      ASSERT_TRUE(decoded) << s.name << " " << s.width << " 2d " << twoDimensional;
      EXPECT_EQ(*decoded, s.image) << s.name << " " << s.width << " 2d " << twoDimensional;
    }
  }
}

TEST(BitonalCodec, EdgeCasesOfDecoding) {
  struct Case {
    const char* what;
    uint32_t mode, rows, width;
    Bytes data;
    uint32_t tolerant;
    std::optional<Bytes> expected;
  };
  const Bytes white2(4, 0);
  // Tolerant mode is narrow. In one-dimensional data "0111 011" is white 2, black 4, and 6 pixels
  // on a row of 4 fail either way. In two-dimensional data a black run of 12 on a row of 10 is
  // cut, since it stays within the 16 pixels of the padded row, but one of 17 fails.
  const Case cases[] = {
      {"white 0 black 1", kOneDimensional, 1, 1, FromBits("00110101 010"), 0, Bytes{0x80}},
      {"EOL and fill before rows are skipped", kOneDimensional, 2, 1,
       FromBits("000000000001 0000000000000000001 00110101 010 000111"), 0, Bytes{0x80, 0x00}},
      {"EOL after 63 fill zeros fills the whole window", kOneDimensional, 1, 9, Bytes{0, 0, 0, 0, 0, 0, 0, 1}, 0,
       Bytes(2, 0)},
      // Black 26 takes two bytes from a window refill with one byte left;
      // the codes still fit in what is there.
      {"a refill short of bytes", kOneDimensional, 2, 28, FromBits("0111 000011001010 0011000", 5), 0,
       Bytes{0x3F, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0}},
      {"fewer than four bytes", kOneDimensional, 1, 1, {0x35, 0x40, 0x00}, 0, std::nullopt},
      {"runs past the width", kOneDimensional, 1, 4, FromBits("0111 0111"), 0, std::nullopt},
      {"runs past the width, tolerant", kOneDimensional, 1, 4, FromBits("0111 0111"), 1, std::nullopt},
      // Row 3 stops after white 2, black 5 when the input ends; row 4 stays white.
      {"input ends mid-image", kOneDimensional, 4, 9, FromBits("0111 0011 0111  0111 11 0111 10  0111 0011"), 0,
       Bytes{0x3E, 0x00, 0x33, 0x80, 0x3E, 0x00, 0x00, 0x00}},
      {"a code in no table", kOneDimensional, 1, 8, FromBits("00000000 0001 0000 00000000 00000000 0"), 0,
       std::nullopt},
      {"no width", kTwoDimensional, 1, 0, FromBits("1"), 0, std::nullopt},
      {"no rows", kTwoDimensional, 0, 8, FromBits("1"), 0, std::nullopt},
      {"unknown mode", 3, 1, 8, FromBits("1"), 0, std::nullopt},
      // EOL, tag 1, white 0, black 8; EOL, tag 0, V0 V0 (the row above
      // again); EOL, tag 1, white 8.
      {"T.4 two-dimensional rows", kMixed, 3, 8,
       FromBits("000000000001 1 00110101 000101  000000000001 0 1 1  000000000001 1 10011"), 0,
       Bytes{0xFF, 0xFF, 0x00}},
      {"T.4 two-dimensional row without EOL", kMixed, 1, 8, FromBits("1 10011"), 0, std::nullopt},
      {"T.4 two-dimensional data ends at RTC", kMixed, 2, 8,
       FromBits("000000000001 1 10011 000000000001 1 000000000001 1 000000000001 1"), 0, Bytes(2, 0)},
      {"EOFB ends the image early", kTwoDimensional, 2, 16, FromBits("1 000000000001 000000000001"), 0, white2},
      {"uncompressed-mode extension", kTwoDimensional, 1, 8, FromBits("0000001 111"), 0, std::nullopt},
      {"vertical left of a0", kTwoDimensional, 1, 8, FromBits("0000010"), 0, std::nullopt},
      {"vertical past the width", kTwoDimensional, 1, 8, FromBits("0000011"), 0, std::nullopt},
      // H, white 0, black 12 on a row of 10: cut only in tolerant mode.
      {"black run past the width", kTwoDimensional, 1, 10, FromBits("001 00110101 0000111"), 0, std::nullopt},
      {"black run past the width, tolerant", kTwoDimensional, 1, 10, FromBits("001 00110101 0000111"), 1,
       Bytes{0xFF, 0xC0}},
      // Black 17 ends past 16, the width rounded up to 16.
      {"run past the rounded width, tolerant", kTwoDimensional, 1, 10, FromBits("001 00110101 0000011000"), 1,
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = Decode(c.mode, c.rows, c.width, c.data, c.tolerant);
    // Compares optionals, so a decode that succeeds where failure is expected counts as a mismatch
    // too.
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(BitonalCodec, OneDimensionalDataWithoutEolDecodesToItsLastCode) {
  // White 10, black 1: eight bits a row, so the last code ends the last byte.
  const uint32_t rows = 5, width = 11;
  Bytes image(rows * 2, 0);
  for (uint32_t y = 0; y < rows; ++y) SetPixel(&image, width, 10, y);
  const Bytes coded = Encode(false, rows, width, image);
  // One byte per row shows that the encoder writes no EOL and nothing after the last code. The
  // decoder therefore has to finish the last row with no spare bits behind it.
  ASSERT_EQ(coded.size(), 5u);
  EXPECT_EQ(Decode(kOneDimensional, rows, width, coded), image);
}

TEST(BitonalCodec, AllWhiteImageCodesOneVerticalCodePerRowThenEofb) {
  // T.6 takes the row above the first as white, so each of the 8 rows matches its reference and
  // costs a single 1 bit: 0xFF. Two EOLs of 12 bits make the other three bytes.
  const Bytes image(8 * 2, 0);
  // Eight V0 bits, then EOL EOL.
  EXPECT_EQ(Encode(true, 8, 16, image), (Bytes{0xFF, 0x00, 0x10, 0x01}));
}

TEST(BitonalCodec, EncoderEdges) {
  uint32_t size = 7;
  // No rows is a valid image: the result is not null although the image pointer is, and the size
  // is set to 0 in place of the 7.
  auto none = EncodeT6(0, 16, 2, nullptr, &size);
  EXPECT_TRUE(none);
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(EncodeT6(1, 16, 1, Bytes(2).data(), &size)) << "stride shorter than a row";
  EXPECT_FALSE(EncodeT6(1, 16, 2, nullptr, &size));
  // The source stride may exceed the packed row; padding is not coded.
  const Bytes padded{0xF0, 0x00, 0xAA, 0xF0, 0x00, 0x55};
  uint32_t n = 0;
  auto coded = EncodeT6(2, 16, 3, padded.data(), &n);
  ASSERT_TRUE(coded);
  Bytes input(coded.get(), coded.get() + n);
  input.resize(std::max<size_t>(input.size(), 4), 0);
  EXPECT_EQ(Decode(kTwoDimensional, 2, 16, input), (Bytes{0xF0, 0x00, 0xF0, 0x00}));
}

TEST(BitonalCodec, NextChangingElement) {
  // Pixels 0-11 are white, 12-24 black and 25-31 white.
  const uint8_t row[] = {0x00, 0x0F, 0xFF, 0x80};
  struct Case {
    int64_t start;
    int colour;
    uint32_t width;
    uint32_t expected;
  };
  // The colour given is the one assumed at the start; the result is the next pixel that differs,
  // or the width if there is none. From -1, before the row, white finds 12, while black finds 0
  // because the first pixel is already white. A start of 40 past the end of 32 gives 32.
  const Case cases[] = {
      {-1, 0, 32, 12}, {0, 0, 32, 12}, {12, 1, 32, 25}, {25, 0, 32, 32}, {20, 1, 25, 25}, {40, 0, 32, 32},
      {-1, 1, 32, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FaxEncoder::NextChangingElement(row, c.start, c.colour, c.width), c.expected) << c.start;
}

TEST(BitonalCodec, DecoderRefusesSizesTheInputCannotBack) {
  const Bytes v0s(16, 0xFF);  // 128 all-white rows of any width
  EXPECT_FALSE(Decode(kTwoDimensional, 1, (kFaxMaxRowBytes + 1) * 8, v0s)) << "row wider than 32767 bytes";
  EXPECT_TRUE(Decode(kTwoDimensional, 1, kFaxMaxRowBytes * 8, v0s));
  // A row takes at least one bit, so 16 bytes can back 128 rows but not 129.
  EXPECT_FALSE(Decode(kTwoDimensional, 129, 16, v0s)) << "more rows than input bits";
  EXPECT_TRUE(Decode(kTwoDimensional, 128, 16, v0s));
  EXPECT_FALSE(Decode(kTwoDimensional, 0xFFFFFFFFu, 0xFFFFFFFFu, v0s));
  // 1 << 20 bytes hold 8 << 20 bits, so there is a bit for each row and the width is just at its
  // limit. Only the total size is left as a reason to refuse.
  const Bytes many(1 << 20, 0xFF);
  EXPECT_FALSE(Decode(kTwoDimensional, 8u << 20, kFaxMaxRowBytes * 8, many)) << "beyond the image limit";
}

TEST(BitonalCodec, ReleaseFreesAndClears) {
  const Bytes data = FromBits("001 00110101 0000111");
  FaxDecoder d;
  d.mode = kTwoDimensional;
  d.rows = 1;
  d.width = 10;
  d.input = data.data();
  d.inputSize = static_cast<uint32_t>(data.size());
  // Black 12 on a row of 10 without tolerance fails, which Decode reports as 0. The strip buffer
  // stays after a failure too, until Release.
  EXPECT_EQ(d.Decode(0), 0);
  EXPECT_TRUE(d.strip);  // kept until released
  d.Release();
  EXPECT_FALSE(d.strip);
  EXPECT_FALSE(d.output);
  EXPECT_EQ(d.rows, 0u);
  EXPECT_EQ(d.input, nullptr);
  EXPECT_EQ(d.outputPosition, 0u);
}

// Hostile data: whatever comes out, it is the declared size or a failure,
// and never out of bounds (the sanitizers watch).
TEST(BitonalCodec, HostileInputFailsCleanly) {
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    // At least four bytes, so that the decoder does not refuse the input for its length alone.
    Bytes data(4 + rng() % 64);
    // About a quarter of the bytes are forced to zero, giving the long zero runs that occur in
    // fill and EOL codes.
    for (auto& b : data) b = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng());
    const uint32_t rows = 1 + rng() % 40, width = 1 + rng() % 300;
    for (uint32_t mode : {kOneDimensional, kTwoDimensional})
      for (uint32_t tolerant : {0u, 1u}) {
        auto got = Decode(mode, rows, width, data, tolerant);
        if (got) {
          ASSERT_EQ(got->size(), uint64_t{rows} * RowBytes(width));
          // The unused bits at the end of each row must stay 0: for width 10 the mask is 0xFF >> 2
          // = 0x3F.
          if (width % 8) {
            for (uint32_t y = 0; y < rows; ++y)
              ASSERT_EQ((*got)[y * RowBytes(width) + RowBytes(width) - 1] & (0xFF >> (width % 8)), 0);
          }
        }
      }
  }
  // Every cut of a valid coding either fails or keeps the declared size.
  const Shape s = Shapes()[6];
  for (bool twoDimensional : {false, true}) {
    const Bytes coded = Encode(twoDimensional, s.rows, s.width, s.image);
    // A cut coding may still decode, because rows the data does not reach stay white; its size
    // must then be that of the whole image.
    for (size_t cut = 0; cut < coded.size(); ++cut) {
      auto got = Decode(twoDimensional ? 1 : 0, s.rows, s.width, Bytes(coded.begin(), coded.begin() + cut));
      if (got) {
        EXPECT_EQ(got->size(), s.image.size());
      }
    }
  }
}

// ---- Data coded by libtiff at test time ------------------------------------

uint32_t Get(const Bytes& b, uint64_t at, int n) {
  if (at + n > b.size()) return 0;
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// A little-endian bilevel TIFF, uncompressed, one strip, 0 white.
Bytes BilevelTiff(uint32_t rows, uint32_t width, const Bytes& image) {
  Bytes t{'I', 'I', 42, 0, 8, 0, 0, 0};
  const uint16_t entries = 9;
  // Header 8, entry count 2, nine entries of 12 and the next-directory offset 4: the strip starts
  // at byte 122. An added entry must be counted in `entries`, or this offset is wrong.
  const uint32_t dataAt = 8 + 2 + entries * 12 + 4;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) t.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(entries, 2);
  // TIFF wants the entries in ascending tag order. A 16-bit value may be written as 32 bits here,
  // as in little-endian order its two bytes come first in the field.
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    put(tag, 2);
    put(type, 2);
    put(1, 4);
    put(value, 4);
  };
  entry(256, 4, width);
  entry(257, 4, rows);
  entry(258, 3, 1);        // bits per sample
  entry(259, 3, 1);        // no compression
  entry(262, 3, 0);        // 0 is white
  entry(273, 4, dataAt);   // strip offset
  entry(277, 3, 1);        // samples per pixel
  entry(278, 4, rows);     // rows per strip
  // Taken from the data and not computed from rows and width, so that a coded strip can be wrapped
  // as well.
  entry(279, 4, static_cast<uint32_t>(image.size()));
  put(0, 4);
  t.insert(t.end(), image.begin(), image.end());
  return t;
}

// The single strip of a TIFF, with its compression and T4 options.
struct Strip {
  uint32_t compression = 0, t4Options = 0, fillOrder = 1;
  Bytes data;
};

std::optional<Strip> ReadStrip(const Bytes& t) {
  if (t.size() < 8 || t[0] != 'I') return std::nullopt;
  const uint32_t ifd = Get(t, 4, 4);
  const uint32_t n = Get(t, ifd, 2);
  Strip s;
  uint32_t offsetCount = 0, offset = 0, length = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t e = ifd + 2 + uint64_t{i} * 12;
    const uint32_t tag = Get(t, e, 2), type = Get(t, e + 2, 2), count = Get(t, e + 4, 4);
    // Type 3 is a 16-bit value that fills only half of the field; the other half is not read.
    const uint32_t value = type == 3 ? Get(t, e + 8, 2) : Get(t, e + 8, 4);
    if (tag == 259) s.compression = value;
    if (tag == 292) s.t4Options = value;
    if (tag == 266) s.fillOrder = value;
    if (tag == 273) offset = value, offsetCount = count;
    if (tag == 279) length = value;
  }
  // Only with a count of 1 does the field hold the strip's offset itself; with more strips it
  // points to a list of offsets. The sum is made in 64 bits so that it cannot wrap past the size
  // check.
  if (offsetCount != 1 || uint64_t{offset} + length > t.size()) return std::nullopt;
  s.data.assign(t.begin() + offset, t.begin() + offset + length);
  return s;
}

// A file that cannot be opened gives an empty result, which ReadStrip turns down as shorter than a
// TIFF header.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string s = ss.str();
  return Bytes(s.begin(), s.end());
}

std::optional<Strip> CodeWithTiffcp(const Shape& s, const std::string& compression) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // files.
  const std::string base = ::testing::TempDir() + "bitonal" + std::to_string(::getpid());
  {
    const Bytes tiff = BilevelTiff(s.rows, s.width, s.image);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before tiffcp opens it.
    std::ofstream(base + "_in.tif", std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), tiff.size());
  }
  // With -r set to the image's height, tiffcp writes a single strip, which ReadStrip requires.
  const std::string cmd = "tiffcp -c " + compression + " -r " + std::to_string(s.rows) + " " + base + "_in.tif " +
                          base + "_out.tif 2>/dev/null";
  const int rc = std::system(cmd.c_str());
  // Read and removed before the exit code is looked at, so that a failed run leaves no files
  // behind.
  Bytes out = ReadAll(base + "_out.tif");
  std::remove((base + "_in.tif").c_str());
  std::remove((base + "_out.tif").c_str());
  if (rc != 0) return std::nullopt;
  return ReadStrip(out);
}

TEST(BitonalCodec, DecodesDataCodedByLibtiff) {
  if (std::system("command -v tiffcp >/dev/null 2>&1") != 0) GTEST_SKIP() << "libtiff-tools not installed";
  struct Coding {
    const char* option;
    uint32_t compression;
    uint32_t mode;
  };
  // Group 3 in TIFF puts an EOL before every row; the decoder skips them.
  const Coding codings[] = {{"g4", 4, kTwoDimensional}, {"g3:1d", 3, kOneDimensional},
                            {"g3:1d:fill", 3, kOneDimensional}, {"g3:2d", 3, kMixed},
                            {"g3:2d:fill", 3, kMixed}};
  for (const Shape& s : Shapes()) {
    for (const Coding& c : codings) {
      auto strip = CodeWithTiffcp(s, c.option);
      ASSERT_TRUE(strip) << "tiffcp " << c.option << " " << s.name;
      ASSERT_EQ(strip->compression, c.compression);
      // Fill order 1 puts the first pixel in the highest bit, the order in which the decoder
      // reads.
      ASSERT_EQ(strip->fillOrder, 1u);
      Bytes data = strip->data;
      if (data.size() < 4) data.resize(4, 0);
      EXPECT_EQ(Decode(c.mode, s.rows, s.width, data), s.image) << c.option << " " << s.name << " " << s.width;
    }
  }
}

TEST(BitonalCodec, LibtiffDecodesOurT6) {
  if (std::system("command -v tiffcp >/dev/null 2>&1") != 0) GTEST_SKIP() << "libtiff-tools not installed";
  // Our coding wrapped as a Group 4 TIFF, expanded by tiffcp, compared.
  for (const Shape& s : Shapes()) {
    const Bytes coded = Encode(true, s.rows, s.width, s.image);
    Bytes tiff = BilevelTiff(s.rows, s.width, coded);
    // Compression (tag 259, the fourth entry) becomes 4.
    tiff[8 + 2 + 3 * 12 + 8] = 4;
    const std::string base = ::testing::TempDir() + "bitonal_t6_" + std::to_string(::getpid());
    std::ofstream(base + "_in.tif", std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), tiff.size());
    const std::string cmd = "tiffcp -c none " + base + "_in.tif " + base + "_out.tif 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << s.name;
    auto strip = ReadStrip(ReadAll(base + "_out.tif"));
    std::remove((base + "_in.tif").c_str());
    std::remove((base + "_out.tif").c_str());
    ASSERT_TRUE(strip) << s.name;
    // Compares whole bytes, so the unused bits at the row ends must be 0 as well.
    EXPECT_EQ(strip->data, s.image) << s.name << " " << s.width;
  }
}

}  // namespace
