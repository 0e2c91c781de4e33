/*
 * Exercises the clear-text tokenizer and writer against small tables of input and expected
 * outcome. The reading tests put a Tokens over a string, call one CgmTxt function and then look at
 * the value, the status and what Rest still finds, since giving back unread input matters as much
 * as the value. One test runs the full reader loop to check how elements are skipped. The writing
 * tests initialise a write state, begin an element, write parameters and end it, in that order,
 * mostly through Param, and compare the text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "codec_test_util.h"

using namespace cgmtest;

namespace {

// A reader whose tokenizer runs directly over text (no element loop).
struct Tokens : ReaderOver {
  // The encoding is set by hand because these tests call the tokenizer directly and never start a
  // read.
  explicit Tokens(const std::string& text) : ReaderOver(text) { reader->encoding = kCgmEncodingClearText; }
  // What is left of the input (consumes it).
  std::string Rest() {
    std::string s;
    uint8_t f = 0;
    // The end of input shows in the flag, not in the character, so the flag is tested before the
    // character is kept. The local flag leaves the member fail as the tested call left it.
    for (;;) {
      int c = CgmTxtGetChar(reader, &f);
      if (f) break;
      s.push_back(static_cast<char>(c));
    }
    return s;
  }
  // Passed by address to the tokenizer calls of one Tokens, so it carries over from one call to
  // the next.
  uint8_t fail = 0;
};

// Digits are not checked against the base as one might expect: 8#19 is 1*8+9 = 17. Values keep
// their low 32 bits, so 16#FFFFFFFF is -1 and 4294967297, which is 2^32+1, is 1.
TEST(ClearTextNumbers, IntegersInEveryForm) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
    // Input that must still be unread. A base of 17 is not accepted, so 17#1 reads as plain 17 and
    // leaves "#1;"; 2# without digits likewise gives 2 and leaves "#;". A failed read leaves the
    // whole text.
    const char* rest;
  } cases[] = {
      {"2#1011,", true, 11, ","},     {"-16#FF ", true, -255, " "},   {"8#19;", true, 17, ";"},
      {"1_000;", true, 1000, ";"},    {"+42;", true, 42, ";"},        {"-7)", true, -7, ")"},
      {"16#ff_ff;", true, 65535, ";"}, {"16#FFFFFFFF;", true, -1, ";"}, {"4294967297;", true, 1, ";"},
      {"  %c% 12;", true, 12, ";"},   {"17#1;", true, 17, "#1;"},     {"x1;", false, 0, "x1;"},
      {"-;", false, 0, "-;"},         {"2#;", true, 2, "#;"},
  };
  for (const Case& c : cases) {
    Tokens t(c.text);
    int32_t v = 0;
    EXPECT_EQ(CgmTxtReadInt(t.reader, &t.fail, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(t.Rest(), c.rest) << c.text;
  }
}

// A point needs a digit on one side at least, so "5." and ".5" pass and "." fails. An exponent
// letter without digits is not part of the number: "5E;" gives 5 and leaves "E;".
TEST(ClearTextNumbers, RealsInEveryForm) {
  struct Case {
    const char* text;
    bool ok;
    double value;
    const char* rest;
  } cases[] = {
      {"1.5E3;", true, 1500.0, ";"}, {"25E-1;", true, 2.5, ";"},   {"1E12;", true, 1e12, ";"},
      {"5E;", true, 5.0, "E;"},      {"5.;", true, 5.0, ";"},      {".5;", true, 0.5, ";"},
      {"-0.125,", true, -0.125, ","}, {"+2.5e+2;", true, 250.0, ";"}, {"1_0.2_5;", true, 10.25, ";"},
      {"10000000000;", true, 1e10, ";"}, {".;", false, 0, ".;"},   {"E5;", false, 0, "E5;"},
      {"-.5e-1 ", true, -0.05, " "},
  };
  for (const Case& c : cases) {
    Tokens t(c.text);
    double v = 0;
    EXPECT_EQ(CgmTxtReadReal(t.reader, &t.fail, &v), c.ok) << c.text;
    if (c.ok) {
      // Compares within a few units in the last place, as decimal fractions such as -0.05 have no
      // exact double.
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(t.Rest(), c.rest) << c.text;
  }
}

TEST(ClearTextNumbers, DigitRunBeyondTheTokenLimitFails) {
  // The 300 digits exceed what one token may hold. The call reports that through its return value,
  // while the fail flag stays clear.
  Tokens t(std::string(300, '1') + ";");
  int32_t v;
  EXPECT_FALSE(CgmTxtReadInt(t.reader, &t.fail, &v));
  EXPECT_FALSE(t.fail);
}

// Doubling the enclosing quote puts it into the text, while the other kind of quote stands for
// itself. Leading blanks and comments are passed over, and a missing opening or closing quote
// fails.
TEST(ClearTextStrings, BothQuoteKinds) {
  struct Case {
    const char* text;
    bool ok;
    const char* value;
  } cases[] = {
      {"'it''s';", true, "it's"},       {"'say \"hi\"';", true, "say \"hi\""}, {"'';", true, ""},
      {"\"a\"\"b\";", true, "a\"b"},    {" %c% \"x;y\";", true, "x;y"},         {"'abc", false, ""},
      {"abc;", false, ""},
  };
  for (const Case& c : cases) {
    Tokens t(c.text);
    // The string starts out pointing at the buffer it may fill, here the scratch of the reader,
    // whose capacity goes along in the call.
    CgmString s{0, t.reader->scratch};
    EXPECT_EQ(CgmTxtReadString(t.reader, &t.fail, &s, kCgmScratchSize), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.bytes), s.length), c.value) << c.text;
      EXPECT_EQ(t.Rest(), ";") << c.text;
    }
  }
}

TEST(ClearTextStrings, LongerThanTheBufferMovesToABlock) {
  std::string body(5000, 'q');
  Tokens t("'" + body + "';");
  uint8_t small[16];
  CgmString s{0, small};
  ASSERT_TRUE(CgmTxtReadString(t.reader, &t.fail, &s, sizeof small));
  // 5000 bytes cannot fit into 16, so the call must have pointed s.bytes at other storage.
  EXPECT_NE(s.bytes, small);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.bytes), s.length), body);
  // Comes after the last use of s.bytes, as the block is given up here; the original buffer is
  // passed along with it.
  CgmReaderReleaseBlock(t.reader, s.bytes, small);
}

TEST(ClearTextPoints, ParenthesesAndSeparators) {
  for (const char* text : {"(1,2);", "1,2;", "1 2;", "( 1 , 2 );", "(1 %c% 2);"}) {
    Tokens t(text);
    CgmPoint p{};
    ASSERT_TRUE(CgmTxtReadPoint(t.reader, &t.fail, &p)) << text;
    EXPECT_EQ(p.x.tag, kCgmVdcInteger);
    EXPECT_EQ(p.x.i, 1) << text;
    EXPECT_EQ(p.y.i, 2) << text;
    // Succeeds just when a terminator comes next, which shows that a closing parenthesis was
    // consumed with the point.
    EXPECT_TRUE(CgmTxtEndElement(t.reader, &t.fail)) << text;
  }
  Tokens real("(1.5, -2E1)");
  // With this type the coordinates are read as reals. Both values, 1.5 and -20, are exact doubles,
  // so plain equality is enough below.
  real.reader->vdcType = 1;
  CgmPoint p{};
  ASSERT_TRUE(CgmTxtReadPoint(real.reader, &real.fail, &p));
  EXPECT_EQ(p.x.tag, kCgmVdcReal);
  EXPECT_EQ(p.x.r, 1.5);
  EXPECT_EQ(p.y.r, -20.0);
  // One coordinate is missing. The read must also give back the parenthesis and the number it had
  // already taken.
  Tokens half("(1;");
  EXPECT_FALSE(CgmTxtReadPoint(half.reader, &half.fail, &p));
  EXPECT_EQ(half.Rest(), "(1;");
}

TEST(ClearTextNames, CaseUnderscoresAndComments) {
  struct Case {
    const char* text;
    // A negative code marks text that must come back as an unknown element, which covers an absent
    // name ("" and ";") as well as FOO. The other rows show that case, underscores and "$" do not
    // count in a name.
    int32_t code;
  } cases[] = {
      {"LINE ", kCgmLine},   {"line;", kCgmLine},   {"L_I_N_E ", kCgmLine},    {"LINE$ ", kCgmLine},
      {" %note% LINE", kCgmLine}, {"Version4;", kCgmVersion4}, {"charexp 1;", kCgmCharExpan}, {"FOO;", -1},
      {"", -1},           {";", -1},
  };
  for (const Case& c : cases) {
    Tokens t(c.text);
    int32_t code = -1;
    int st = CgmTxtReadElementName(t.reader, &t.fail, &code);
    if (c.code < 0) {
      EXPECT_EQ(st, kCgmReadUnknownElement) << c.text;
    } else {
      EXPECT_EQ(st, 0) << c.text;
      EXPECT_EQ(code, c.code) << c.text;
    }
  }
  Tokens longName(std::string(300, 'A') + ";");
  int32_t code;
  EXPECT_EQ(CgmTxtReadElementName(longName.reader, &longName.fail, &code), kCgmReadUnknownElement);
}

TEST(ClearTextSeparators, CommentsCommasAndTerminators) {
  // One call takes the comma together with the blanks and comments before it and the blank after
  // it, leaving just "x".
  Tokens t("  %one% %two%  , x");
  EXPECT_TRUE(CgmTxtSkipComma(t.reader, &t.fail));
  EXPECT_EQ(t.Rest(), "x");
  Tokens noComma(" x");
  EXPECT_FALSE(CgmTxtSkipComma(noComma.reader, &noComma.fail));
  // Succeeds because the failed search for a comma left the blank in place; the glued "x" below,
  // with no blank, gives false.
  EXPECT_TRUE(CgmTxtSkipSeparator(noComma.reader, &noComma.fail));
  EXPECT_EQ(noComma.Rest(), "x");
  Tokens glued("x");
  EXPECT_FALSE(CgmTxtSkipSeparator(glued.reader, &glued.fail));
  // An unclosed comment is refused without setting an error status on the reader, and its text
  // stays readable from the start.
  Tokens open(" %never closed");
  EXPECT_FALSE(CgmTxtSkipComment(open.reader, &open.fail));
  EXPECT_EQ(open.reader->status, 0);
  EXPECT_EQ(open.Rest(), " %never closed");
  // A slash ends an element just as a semicolon does.
  Tokens term("  / next");
  EXPECT_TRUE(CgmTxtEndElement(term.reader, &term.fail));
  Tokens none(" x;");
  EXPECT_FALSE(CgmTxtEndElement(none.reader, &none.fail));
}

TEST(ClearTextKeywords, EnumerationsAsPositions) {
  // The value returned is the position in this array, not the keyword constant, so ON gives 1 and
  // OFF gives 0.
  static const int32_t kOnOff[] = {kCgmKwOFF, kCgmKwON};
  struct Case {
    const char* text;
    // A word outside the list and a number are both bad keywords, while no word at all is a syntax
    // error.
    int status;
    int32_t value;
  } cases[] = {{" on;", 0, 1}, {" O_F_F;", 0, 0}, {" maybe;", kCgmReadBadKeyword, -1}, {" 12;", kCgmReadBadKeyword, -1}, {" ;", kCgmReadSyntax, -1}};
  for (const Case& c : cases) {
    Tokens t(c.text);
    int32_t v = -1;
    EXPECT_EQ(CgmTxtReadEnumKeyword(t.reader, &t.fail, kOnOff, 2, &v), c.status) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    if (c.status != 0) {
      EXPECT_EQ(t.Rest(), c.text) << "given back";
    }
  }
  struct Asf {
    const char* text;
    bool ok;
    // Both outputs start at 0 in the loop, so the -1 values for the unknown FOO must come from the
    // call. In the last row the type is known and just the value is -1.
    int32_t type, value;
  } asf[] = {{"LINECOLR BUNDLED", true, 2, 1}, {"CHAREXP, INDIV", true, 8, 0}, {"CharExp INDIV", true, 8, 0},
             {"ALLEDGE BUNDLED", true, 23, 1}, {"EdgeColr indiv", true, 17, 0}, {"FOO INDIV", false, -1, -1},
             {"LINETYPE MAYBE", false, 0, -1}};
  for (const Asf& c : asf) {
    Tokens t(c.text);
    int32_t type = 0, value = 0;
    EXPECT_EQ(CgmTxtReadAsfPair(t.reader, &t.fail, &type, &value), c.ok) << c.text;
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  struct Close {
    const char* text;
    bool ok;
    int32_t value;
  } closes[] = {{", CHORD", true, 1}, {" pie", true, 0}, {" FOO", false, -1}};
  for (const Close& c : closes) {
    Tokens t(c.text);
    // Starts at a value no row expects, so the -1 for FOO proves that a failed call writes its
    // output.
    int32_t v = 7;
    EXPECT_EQ(CgmTxtReadCloseType(t.reader, &t.fail, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(ClearTextCells, RowsAndHexData) {
  // Cells are packed from the high bit down. With 2 bits, 3 1 2 0 1 becomes 11 01 10 00 and 01,
  // which is D8 40. With 1 bit, 1 0 1 becomes A0, and the pad flag adds a zero byte to make the
  // row even.
  struct Rows {
    const char* text;
    int64_t nx, ny;
    int32_t bits;
    int pad;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {" 1 0 1;", 3, 1, 1, 1, {0xA0, 0x00}},
      {" 1,2,3,4;", 2, 2, 8, 0, {1, 2, 3, 4}},
      {" 3 1 2 0 1;", 5, 1, 2, 0, {0xD8, 0x40}},
      {" 15 1;", 2, 1, 4, 0, {0xF1}},
      {" 2#1 16#100;", 2, 1, 16, 0, {0x00, 0x01, 0x01, 0x00}},
  };
  for (const Rows& c : rows) {
    Tokens t(c.text);
    // The filler differs from the zeros expected in padding, so a byte that was never written
    // shows up.
    std::vector<uint8_t> dest(c.bytes.size(), 0xEE);
    EXPECT_EQ(CgmTxtReadCellRows(t.reader, &t.fail, c.nx, c.ny, c.bits, c.pad, dest.data(), dest.size()), 0) << c.text;
    EXPECT_EQ(dest, c.bytes) << c.text;
  }
  // Three cells are asked for and the terminator comes after two.
  Tokens missing(" 1 0;");
  uint8_t d[2];
  EXPECT_EQ(CgmTxtReadCellRows(missing.reader, &missing.fail, 3, 1, 1, 0, d, 2), kCgmReadSyntax);
  // Rows round up to 16 bits: ten 1-bit cells take 2 bytes, and three 8-bit cells take 4 instead
  // of 3.
  EXPECT_EQ(CgmTxtCellRowBytes(10, 1), 2u);
  EXPECT_EQ(CgmTxtCellRowBytes(3, 8), 4u);

  // Digits pair up across blanks and comments, so "0a 1 b" is 0A 1B. Data that runs out before a
  // terminator is a syntax error.
  struct Hex {
    const char* text;
    int status;
    std::vector<uint8_t> bytes;
  } hex[] = {
      {"0a 1 b;", 0, {0x0A, 0x1B}},
      {"0a%ff%1b/", 0, {0x0A, 0x1B}},
      {"FFfe0;", 0, {0xFF, 0xFE}},
      {"0a1b", kCgmReadSyntax, {}},
  };
  for (const Hex& c : hex) {
    Tokens t(c.text);
    // One byte is too small for the two-byte results, so buf must come back pointing elsewhere and
    // is released after the comparison.
    uint8_t small[1];
    uint8_t* buf = small;
    uint64_t len = 0;
    EXPECT_EQ(CgmTxtReadHexData(t.reader, &t.fail, sizeof small, &buf, &len), c.status) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(std::vector<uint8_t>(buf, buf + len), c.bytes) << c.text;
      CgmReaderReleaseBlock(t.reader, buf, small);
    }
  }
}

TEST(ClearTextSkipping, TerminatorsInsideStringsAndComments) {
  ReaderOver r("BEGMF 'a;b';\nMFDESC \"x\"\"y;\" %c;% ;\nENDMF;");
  CgmReaderSetCallback(r.reader, kCgmBegMf, nullptr);
  EXPECT_EQ(CgmReaderRead(r.reader, 1, 0), 0);
  EXPECT_EQ(r.reader->countByCode[kCgmBegMf], 1);
  EXPECT_EQ(r.reader->countByCode[kCgmMfDesc], 1);
  EXPECT_EQ(r.reader->countByCode[kCgmEndMf], 1);
  // A semicolon in a string or comment taken as a terminator would split an element and upset this
  // total.
  EXPECT_EQ(r.reader->elementsRead, 3u);
}

// ---- Writing -------------------------------------------------------------------

std::string Param(const std::function<int(CgmWriter*, CgmElementWriteState*)>& fn,
                  const std::function<void(CgmWriter*)>& setup = nullptr) {
  // Here fn writes the parameters of one Escape element, and setup can change the writer before
  // the element begins. The expectation on fn means that Param suits just writes that succeed.
  WriterOver wo(false);
  if (setup) setup(wo.writer);
  CgmElementWriteState s;
  CgmInitWriteState(&s, kCgmEscape, 0);
  EXPECT_EQ(CgmWriteBeginElement(wo.writer, &s), 0);
  EXPECT_EQ(fn(wo.writer, &s), 0);
  EXPECT_EQ(CgmWriteEndElement(wo.writer, &s), 0);
  std::string text = wo.Text();
  EXPECT_EQ(text.substr(0, 6), "Escape");
  // The 8 is the 6 letters of the name plus the 2 closing characters: "Escape 2.0;\n" has 12, so 4
  // remain, " 2.0" with its leading blank.
  return text.substr(6, text.size() - 8);  // between the name and ";\n"
}

TEST(ClearTextWriting, RealsAreTrimmedAsTheExamplesShow) {
  struct Case {
    double value;
    // The limit on fraction digits. Trailing zeros go, but one digit stays after the point unless
    // the limit is 0: 2.0 gives "2.0" with 4 and "2" with 0. A value that rounds to zero keeps its
    // sign, so -0.00001 gives "-0.0".
    uint32_t digits;
    const char* text;
  } cases[] = {
      {2.0, 4, " 2.0"},   {2.0, 0, " 2"},        {100.0, 0, " 100"}, {0.125, 4, " 0.125"}, {2.5, 4, " 2.5"},
      {-1.25, 4, " -1.25"}, {0.00001, 4, " 0.0"}, {-0.00001, 4, " -0.0"}, {1234.5678, 2, " 1234.57"}, {10.0, 4, " 10.0"},
      {0.5, 1, " 0.5"},   {1e10, 6, " 10000000000.0"},
  };
  for (const Case& c : cases) {
    std::string got = Param([&](CgmWriter* w, CgmElementWriteState* s) { return CgmWriteReal(w, s, kCgmRealReal, c.value); },
                            [&](CgmWriter* w) { w->realDigits = c.digits; });
    EXPECT_EQ(got, c.text) << c.value << " digits " << c.digits;
  }
  // Written out without Param, since these calls have to return an error.
  WriterOver wo(false);
  CgmElementWriteState s;
  CgmInitWriteState(&s, kCgmEscape, 0);
  ASSERT_EQ(CgmWriteBeginElement(wo.writer, &s), 0);
  EXPECT_EQ(CgmWriteReal(wo.writer, &s, kCgmRealReal, 1e300), kCgmWriteRealFormat);
  EXPECT_EQ(CgmWriteReal(wo.writer, &s, kCgmRealReal, std::numeric_limits<double>::infinity()), kCgmWriteRealFormat);
}

TEST(ClearTextWriting, IntegersAre32Bit) {
  EXPECT_EQ(Param([](CgmWriter* w, CgmElementWriteState* s) { return CgmWriteInteger(w, s, kCgmIntInteger, INT32_MIN); }),
            " -2147483648");
  EXPECT_EQ(Param([](CgmWriter* w, CgmElementWriteState* s) {
              // The component 4294967295 has the same 32 bits as -1 and is written that way.
              CgmColour c{1, {4294967295u, 0, 7}};
              return CgmWriteColourValue(w, s, c, 1);
            }),
            " -1 0 7");
}

// Double quotes are the default. Single quotes are used when the text has a double quote and no
// fewer double than single ones: a"b'c is a tie and gets single quotes, while a"b'c'd keeps double
// ones. The enclosing quote is doubled inside.
TEST(ClearTextWriting, QuoteChoice) {
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"", " \"\""},
      {"plain", " \"plain\""},
      {"it's", " \"it's\""},
      {"say \"x\"", " 'say \"x\"'"},
      {"a\"b'c'd", " \"a\"\"b'c'd\""},
      {"a\"b'c", " 'a\"b''c'"},
      {"''\"\"", " '''''\"\"'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Param([&](CgmWriter* w, CgmElementWriteState* s) { return CgmWriteString(w, s, Str(c.text)); }), c.written)
        << c.text;
    // And the reader gives the text back.
    Tokens t(c.written + ";");
    CgmString s{0, t.reader->scratch};
    ASSERT_TRUE(CgmTxtReadString(t.reader, &t.fail, &s, kCgmScratchSize)) << c.text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.bytes), s.length), c.text);
  }
}

TEST(ClearTextWriting, ElementLayoutIndentationAndWrapping) {
  WriterOver wo(false);
  CgmWriter* w = wo.writer;
  ASSERT_EQ(WriteStringElement(w, kCgmBegMf, "m"), 0);
  ASSERT_EQ(WriteStringElement(w, kCgmBegPic, "p"), 0);
  ASSERT_EQ(WriteEmptyElement(w, kCgmBegPicBody), 0);
  CgmElementWriteState s;
  CgmInitWriteState(&s, kCgmLine, 0);
  ASSERT_EQ(CgmWriteBeginElement(w, &s), 0);
  // Sixty four-digit numbers with their blanks need 300 characters, which forces the element over
  // several lines.
  for (int i = 0; i < 60; ++i) ASSERT_EQ(CgmWriteInteger(w, &s, kCgmIntVdcInteger, 1000 + i), 0);
  ASSERT_EQ(CgmWriteEndElement(w, &s), 0);
  ASSERT_EQ(WriteEmptyElement(w, kCgmEndPic), 0);
  ASSERT_EQ(WriteEmptyElement(w, kCgmEndMf), 0);
  std::string text = wo.Text();
  ASSERT_EQ(wo.finishStatus, 0);
  std::vector<std::string> lines;
  for (size_t pos = 0, nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1)
    lines.push_back(text.substr(pos, nl - pos));
  // Six elements, one of them on at least two lines, make seven lines or more; the checks by index
  // below rely on that.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "BegMf \"m\";");
  EXPECT_EQ(lines[1], "  BegPic \"p\";");
  EXPECT_EQ(lines[2], "  BegPicBody;");
  EXPECT_EQ(lines[3].substr(0, 9), "    Line ");
  for (const std::string& l : lines) EXPECT_LE(l.size(), 100u) << l;
  EXPECT_EQ(lines[4].substr(0, 5), "     ") << "wrapped lines keep the indentation";
  EXPECT_EQ(lines[lines.size() - 2], "  EndPic;");
  EXPECT_EQ(lines.back(), "EndMf;");
}

TEST(ClearTextWriting, ParameterEndingAtColumn101MovesToANewLine) {
  // "Escape" (6) and " 123...": a token that would end exactly at 100 stays.
  for (int fill : {93, 94}) {
    WriterOver wo(false);
    CgmElementWriteState s;
    CgmInitWriteState(&s, kCgmEscape, 0);
    ASSERT_EQ(CgmWriteBeginElement(wo.writer, &s), 0);
    // One shorter than fill because the token is written with a blank in front; the length check
    // below confirms it.
    std::string pad(fill - 1, 'x');
    ASSERT_EQ(CgmWriteTextToken(wo.writer, &s, pad.data(), pad.size(), 0), 0);
    // The line now has 99 or 100 characters, so the two of " 7" would end at column 101 or 102.
    ASSERT_EQ(s.lineLength, uint64_t(6 + fill));
    ASSERT_EQ(CgmWriteInteger(wo.writer, &s, kCgmIntInteger, 7), 0);  // 2 characters
    ASSERT_EQ(CgmWriteEndElement(wo.writer, &s), 0);
    std::string text = wo.Text();
    if (6 + fill + 2 <= 100)
      EXPECT_EQ(text.find('\n'), text.size() - 1) << fill;
    else
      EXPECT_EQ(text.substr(6 + fill, 4), "\n 7;") << fill;
  }
}

TEST(ClearTextWriting, CellDataAsHexAndAsIntegers) {
  const uint8_t cells[] = {0x0A, 0x1B, 0xFF};
  EXPECT_EQ(Param([&](CgmWriter* w, CgmElementWriteState* s) { return CgmWriteCellData(w, s, cells, 3); }), " 0a1b ff");
  // The first ten bits of A5 F0 are 1010 0101 11; the six bits left in the 16-bit row are padding
  // and are not written.
  const uint8_t bits[] = {0xA5, 0xF0};
  // 1-bit fields, nx 10, precision code 1: rows of a stride of 16.
  EXPECT_EQ(Param([&](CgmWriter* w, CgmElementWriteState* s) { return CgmWriteCellColoursText(w, s, bits, 2, -1, 10, 1); }),
            " 1 0 1 0 0 1 0 1 1 1");
  // Two-byte cells with the high byte first: 01 00 is 256 and 00 02 is 2.
  const uint8_t words[] = {0x01, 0x00, 0x00, 0x02};
  EXPECT_EQ(Param([&](CgmWriter* w, CgmElementWriteState* s) { return CgmWriteCellColoursText(w, s, words, 4, 2, 2, 0); }),
            " 256 2");
  WriterOver wo(false);
  CgmElementWriteState s;
  CgmInitWriteState(&s, kCgmEscape, 0);
  ASSERT_EQ(CgmWriteBeginElement(wo.writer, &s), 0);
  // Three bytes do not divide into two-byte cells, and the call answers with an error status.
  EXPECT_EQ(CgmWriteCellColoursText(wo.writer, &s, words, 3, 2, 2, 0), kCgmWriteTooMuchData);
}

}  // namespace
