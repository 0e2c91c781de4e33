// The tokenizer reads buffered bytes in place and falls back to reading
// character by character; the writer formats reals in integers and falls
// back to the library. Each pair must agree exactly. The tokenizer tests run
// the same input with the in-place scan allowed and with it kept out (it
// stands aside while many marks are open), over a file source that reads
// ahead and over a memory source that hands out one byte per fill, and
// compare everything a caller can see.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "platform/file.h"
#include "platform/temp_file.h"

using namespace cgmtest;

namespace {

// A reader over text, either from a file (read ahead: the whole text is
// buffered after the first fill) or from memory (one byte per fill).
struct TextReader {
  // Marks that keep the in-place scan out and still leave the deepest
  // tentative reader the marks it needs.
  static constexpr int kMarksThatForceCharacters = 13;

  TextReader(const std::string& text, bool buffered, bool characters = false) : memory(Bytes(text)) {
    DataManager* source = &memory;
    if (buffered) {
      EXPECT_TRUE(temp.Create(u"cgmtok"));
      EXPECT_TRUE(platform::WriteFile(temp.handle(), text.data(), text.size()));
      EXPECT_TRUE(platform::SeekToStart(temp.handle()));
      file = std::make_unique<WImportDataManager>(temp.handle());
      source = file.get();
    }
    CgmReaderCreate(&reader, source);
    reader->encoding = kCgmEncodingClearText;
    if (characters)
      for (int i = 0; i < kMarksThatForceCharacters; ++i) CgmStreamOpenMark(reader);
    // The first fill, as encoding detection makes it before any token.
    uint8_t f = 0;
    CgmTxtPeekChar(reader, &f);
    reader->status = 0;
  }
  ~TextReader() { CgmReaderDestroy(&reader); }

  std::string Rest() {
    std::string s;
    uint8_t f = 0;
    for (;;) {
      int c = CgmTxtGetChar(reader, &f);
      if (f) break;
      s.push_back(static_cast<char>(c));
    }
    return s;
  }

  platform::TempFile temp;
  std::unique_ptr<WImportDataManager> file;
  WMemoryDataManager memory;
  CgmReader* reader = nullptr;
  uint8_t fail = 0;
};

// What one reader call left behind, as text to compare.
using Probe = std::function<std::string(CgmReader*, uint8_t*)>;

std::string Vdc(const CgmVdc& v) {
  char b[64];
  if (v.tag == kCgmVdcReal)
    std::snprintf(b, sizeof b, "r%.17g", v.r);
  else
    std::snprintf(b, sizeof b, "i%d", v.i);
  return b;
}

const std::vector<std::pair<const char*, Probe>>& Probes() {
  static const std::vector<std::pair<const char*, Probe>> probes = {
      {"SkipSpace", [](CgmReader* r, uint8_t* f) { CgmTxtSkipSpace(r, f); return std::string(); }},
      {"SkipRequiredSpace", [](CgmReader* r, uint8_t* f) { return std::to_string(CgmTxtSkipRequiredSpace(r, f)); }},
      {"SkipComma", [](CgmReader* r, uint8_t* f) { return std::to_string(CgmTxtSkipComma(r, f)); }},
      {"SkipSeparator", [](CgmReader* r, uint8_t* f) { return std::to_string(CgmTxtSkipSeparator(r, f)); }},
      {"EndElement", [](CgmReader* r, uint8_t* f) { return std::to_string(CgmTxtEndElement(r, f)); }},
      {"SkipElement", [](CgmReader* r, uint8_t*) { return std::to_string(CgmTxtSkipElement(r)); }},
      {"ElementName",
       [](CgmReader* r, uint8_t* f) {
         int32_t code = -1;
         int st = CgmTxtReadElementName(r, f, &code);
         return std::to_string(st) + "/" + std::to_string(code);
       }},
      {"Int",
       [](CgmReader* r, uint8_t* f) {
         int32_t v = 0;
         bool ok = CgmTxtReadInt(r, f, &v);
         return std::to_string(ok) + "/" + std::to_string(v);
       }},
      {"Real",
       [](CgmReader* r, uint8_t* f) {
         CgmVdc v{kCgmVdcReal, {}};
         v.r = 0;
         bool ok = CgmTxtReadReal(r, f, &v.r);
         return std::to_string(ok) + "/" + Vdc(v);
       }},
      {"IntPoint",
       [](CgmReader* r, uint8_t* f) {
         CgmPoint p{};
         r->vdcType = 0;
         bool ok = CgmTxtReadPoint(r, f, &p);
         return std::to_string(ok) + "/" + Vdc(p.x) + "," + Vdc(p.y);
       }},
      {"RealPoint",
       [](CgmReader* r, uint8_t* f) {
         CgmPoint p{};
         r->vdcType = 1;
         bool ok = CgmTxtReadVdcPair(r, f, &p);
         return std::to_string(ok) + "/" + Vdc(p.x) + "," + Vdc(p.y);
       }},
      {"String",
       [](CgmReader* r, uint8_t* f) {
         uint8_t small[8];
         CgmString s{0, small};
         bool ok = CgmTxtReadString(r, f, &s, sizeof small);
         std::string out = std::to_string(ok) + "/" + std::string(reinterpret_cast<const char*>(s.bytes), s.length);
         CgmReaderReleaseBlock(r, s.bytes, small);
         return out;
       }},
      // The loop of a point-list decoder: points while a separator follows.
      {"PointList",
       [](CgmReader* r, uint8_t* f) {
         std::string out;
         r->vdcType = 0;
         CgmPoint p{};
         while (CgmTxtReadPoint(r, f, &p)) {
           out += Vdc(p.x) + "," + Vdc(p.y) + " ";
           if (!CgmTxtSkipSeparator(r, f)) break;
         }
         return out + std::to_string(CgmTxtEndElement(r, f));
       }},
  };
  return probes;
}

// Everything the call left: its answer, the failure flag, the status, how
// much the source delivered, and the input it did not consume.
std::string RunProbe(const Probe& probe, const std::string& text, bool buffered, bool characters) {
  TextReader t(text, buffered, characters);
  std::string answer = probe(t.reader, &t.fail);
  std::string state = " fail " + std::to_string(t.fail) + " status " + std::to_string(t.reader->status);
  // How far the source was asked: the scan in place gathers bytes one fill at
  // a time, and must never ask for one the character path would not.
  if (!buffered) state += " asked " + std::to_string(t.memory.position());
  return answer + state + " rest [" + t.Rest() + "]";
}

void ExpectSamePaths(const std::string& text, std::initializer_list<std::string> only = {}) {
  for (const auto& [name, probe] : Probes()) {
    if (only.size() && std::find(only.begin(), only.end(), name) == only.end()) continue;
    for (bool buffered : {true, false})
      EXPECT_EQ(RunProbe(probe, text, buffered, false), RunProbe(probe, text, buffered, true))
          << name << " over [" << text.substr(0, 200) << "]" << (buffered ? " read ahead" : " byte by byte");
  }
}

TEST(TokenizerPaths, ChosenInputsReadAlikeInPlaceAndByCharacter) {
  const char* inputs[] = {
      "", " ", "12", "12;", " -7 ,8;", "(1,2) (3 4);", "1 2 ", "16#FF_FF,", "2#;", "17#1;", "8#19;", "1_000;",
      "4294967297;", "99999999999999999999;", "-0016#a;", "+.5;", "5.;", ".;", "5E;", "1.5E3;", "-2.5e-1 ", "1_0.2_5;",
      "  %c% 12;", "%open", "% a % % b %x", "%c%x", " %c%x", ",", " , ;", "  / next", "x;", "Line 1 2;", "L_I_N_E;",
      "polygon(", "FOO;", "'it''s';", "'abc", "\"a\"\"b\";", "'x;y' z;", "'';", "'12345678901';", "a'b;c'd;e",
      "a%;%b;", "a\"\"\";\"b;", "1.25 -3.0625,(7.5 8.);", "0.000000000000000000001 1e400;", "5.0E-400 2;",
      "1 2 3 4 5 6;", "1,2,3,4,5;", "1 2 , 3 4 % c % 5 6 ;", "0.1 0.3;", "-0.0 0.0;", "123.456789012345 1.;",
      "9007199254740993.0 0.000000000000001;", "99999.9999999999 999999999999999.9;", "0.30000000000000004 7;",
  };
  for (const char* text : inputs) ExpectSamePaths(text);
  ExpectSamePaths(std::string(300, '7') + ";");
  ExpectSamePaths("Line " + std::string(300, 'A') + ";");
  ExpectSamePaths("0." + std::string(255, '0') + "1;");
}

TEST(TokenizerPaths, RandomTokenSoupReadsAlike) {
  // Characters the tokenizer treats specially, weighted toward numbers.
  const std::string alphabet = "0123456789012345678901234567890123456789+-.eE#_$ ,;/()%'\"abcfxL\n\t  ";
  std::mt19937 rng(20261227);
  for (int round = 0; round < 1408; ++round) {
    std::uniform_int_distribution<size_t> len(round < 1400 ? 0 : kCgmReadAhead - 64, round < 1400 ? 24 : kCgmReadAhead + 64);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string text(len(rng), ' ');
    for (char& c : text) c = alphabet[pick(rng)];
    ExpectSamePaths(text);
    if (HasFailure()) break;
  }
}

TEST(TokenizerPaths, DecimalsOfUpToSeventeenDigitsReadAlikeAndExactly) {
  const Probe& real = Probes()[8].second;
  ASSERT_STREQ(Probes()[8].first, "Real");
  std::mt19937 rng(1815);
  std::uniform_int_distribution<int> digit(0, 9), count(1, 17), sign(0, 2);
  for (int i = 0; i < 4000; ++i) {
    int n = count(rng);
    std::string text = sign(rng) == 0 ? "-" : "";
    std::uniform_int_distribution<int> point(0, n);
    int at = point(rng);
    for (int k = 0; k < n; ++k) {
      if (k == at) text += '.';
      text += static_cast<char>('0' + digit(rng));
    }
    if (at == n) text += '.';
    text += ' ';
    ASSERT_EQ(RunProbe(real, text, true, false), RunProbe(real, text, true, true)) << text;
    // And the value is the correctly rounded one, as the library parses it.
    double expected = 0;
    const char* first = text.c_str() + (text[0] == '-');
    std::from_chars(first, text.c_str() + text.size() - 1, expected);
    if (text[0] == '-') expected = -expected;
    for (bool characters : {false, true}) {
      TextReader t(text, false, characters);
      double v = 0;
      ASSERT_TRUE(CgmTxtReadReal(t.reader, &t.fail, &v)) << text;
      ASSERT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << text << " read as " << v;
    }
  }
}

// Elements longer than one read-ahead block, so that numbers, strings and
// comments straddle the end of the buffered bytes.
TEST(TokenizerPaths, LongElementsAcrossReadAheadBlocks) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-40000, 40000);
  for (int variant = 0; variant < 4; ++variant) {
    std::string text;
    for (int i = 0; text.size() < kCgmReadAhead + 5000; ++i) {
      text += std::to_string(coord(rng));
      text += (variant & 1) ? ", " : " ";
      if (variant == 2 && i % 97 == 0) text += "%a comment; with 'quotes'% ";
      if (variant == 3 && i % 89 == 0) text += "\n   ";
    }
    text += "0 0;";
    ExpectSamePaths(text, {"PointList", "SkipElement"});
    ExpectSamePaths(std::string(kCgmReadAhead - 2 - variant, ' ') + "'a''b' 1.5 'c';", {"String", "Real", "SkipElement"});
    ExpectSamePaths("'" + std::string(kCgmReadAhead + variant, 'q') + "' " + text.substr(0, 100), {"String", "SkipElement"});
  }
  std::string skip = "a 'x;" + std::string(kCgmReadAhead, 's') + "' %;" + std::string(3000, 'c') + "% b; rest";
  ExpectSamePaths(skip, {"SkipElement"});
}

TEST(TokenizerPaths, AlmostAllMarksOpenReadsAlike) {
  // With the marks nearly used up the tentative readers run out of them:
  // the in-place scan must not hide that.
  for (int open : {10, 15, 18, 19, 20}) {
    for (const char* text : {"12 34;", " %c% 5;", "1.5 2.5;", "Line;"}) {
      std::string results[2];
      for (bool buffered : {true, false}) {
        TextReader t(text, buffered);
        uint8_t f = 0;
        CgmTxtPeekChar(t.reader, &f);
        for (int i = 0; i < open; ++i) CgmStreamOpenMark(t.reader);
        CgmPoint p{};
        t.reader->vdcType = std::strchr(text, '.') ? 1 : 0;
        int32_t code = -1;
        bool ok = text[0] == 'L' ? CgmTxtReadElementName(t.reader, &t.fail, &code) == 0
                                 : CgmTxtReadPoint(t.reader, &t.fail, &p);
        CgmTxtSkipSpace(t.reader, &t.fail);
        results[buffered] = std::to_string(ok) + Vdc(p.x) + Vdc(p.y) + std::to_string(code) + " cursor " +
                            std::to_string(t.reader->stream->active->cursor - t.reader->stream->active->marks[0]);
      }
      EXPECT_EQ(results[0], results[1]) << text << " with " << open << " marks open";
    }
  }
}

// ---- Formatting reals ---------------------------------------------------------

// "%.*f" as the library does it, then the trim.
std::string Reference(double v, uint32_t digits) {
  if (v == 0) v = 0.0;
  char b[400];
  // The writer allows 255 characters.
  auto r = std::to_chars(b, b + kCgmMaxToken, v, std::chars_format::fixed, static_cast<int>(digits));
  if (r.ec != std::errc()) return "(failed)";
  std::string s(b, r.ptr);
  if (s.find('.') != std::string::npos)
    while (s.size() >= 2 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  return s;
}

std::string Formatted(double v, uint32_t digits) {
  char out[kCgmMaxToken + 1];
  uint32_t n = 0;
  if (!CgmFormatReal(v, digits, out, &n)) return "(failed)";
  return std::string(out, n);
}

TEST(RealFormatting, MatchesTheLibraryAtEveryDigitCount) {
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 0.0625, 123.0625,
                                -65534.0, 65535.0, 1e-9, -1e-9, 0.05, 0.15, 0.25, 0.35, 1e17, 9.99e17, 1e18, 1e300,
                                5e-324, 2.2250738585072014e-308, 4503599627370495.5, 9007199254740993.0,
                                0.1, 0.7, 1.0 / 3.0, 2.0 / 3.0, 99.99995, 99.99994999, 0.00005, 0.00015};
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> exponent(-30, 25);
  for (int i = 0; i < 20000; ++i) values.push_back(std::ldexp(unit(rng), exponent(rng)));
  // Exact halves at the last digit: the ties, which go to even.
  for (int k = -50; k <= 50; ++k)
    for (int d = 0; d <= 6; ++d) values.push_back((k + 0.5) / std::pow(2.0, d));
  for (double v : values)
    for (uint32_t digits = 0; digits <= 20; ++digits)
      ASSERT_EQ(Formatted(v, digits), Reference(v, digits)) << v << " with " << digits << " digits";
}

// Where the blocks go to the sink when every piece is written on its own:
// a flush before a write that finds fewer than 16 bytes free, and one each
// time the block fills up.
struct BlockModel {
  std::vector<uint64_t> sizes;
  uint64_t used = 0;
  void Write(uint64_t n) {
    if (n == 0) return;
    if (kCgmOutputBlockSize - used < 16) Flush();
    while (n > 0) {
      uint64_t chunk = std::min(n, kCgmOutputBlockSize - used);
      used += chunk;
      n -= chunk;
      if (used == kCgmOutputBlockSize) Flush();
    }
  }
  void Flush() {
    if (used) sizes.push_back(used);
    used = 0;
  }
};

// Tokens written straight into the block give the bytes and the sink calls
// of writing their pieces (blank, text, line feed, indentation) one by one.
TEST(ClearTextOutput, TokensStraightIntoTheBlockKeepTheSinkCalls) {
  for (int depth : {0, 3}) {
    WriterOver w(false);
    w.writer->depth = depth;
    BlockModel model;
    CgmElementWriteState s;
    CgmInitWriteState(&s, kCgmLine, 0);
    ASSERT_EQ(CgmWriteBeginElement(w.writer, &s), 0);
    std::string expected = std::string(2 * depth, ' ') + "Line";
    model.Write(2 * depth);
    model.Write(4);
    uint64_t line = expected.size();
    for (int i = 0; i < 20000; ++i) {
      int32_t v = (i * 7919) % 200001 - 100000;
      std::string token = std::to_string(v);
      if (i % 3 == 0) {
        ASSERT_EQ(CgmWriteInteger(w.writer, &s, kCgmIntInteger, v), 0);
      } else {
        token = "'" + token + "'";
        ASSERT_EQ(CgmWriteTextToken(w.writer, &s, token.data() + 1, token.size() - 2, 1), 0);
      }
      if (line + 1 + token.size() > kCgmMaxLineLength) {
        expected += "\n" + std::string(2 * depth, ' ');
        model.Write(1);
        for (int b = 0; b < 2 * depth; ++b) model.Write(1);
        line = 2 * depth;
      }
      expected += " " + token;
      model.Write(1);
      if (i % 3 == 0) {
        model.Write(token.size());
      } else {
        model.Write(1);
        model.Write(token.size() - 2);
        model.Write(1);
      }
      line += 1 + token.size();
    }
    ASSERT_EQ(CgmWriteEndElement(w.writer, &s), 0);
    expected += ";\n";
    model.Write(2);
    model.Flush();
    EXPECT_EQ(w.Text(), expected);
    EXPECT_EQ(w.sink.writeSizes(), model.sizes) << "depth " << depth;
  }
}

}  // namespace
