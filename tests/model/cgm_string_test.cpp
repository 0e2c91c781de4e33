/*
 * Checks the conversion of CGM strings to and from UTF-16, the escape that announces their
 * encoding, the character set lookups and the glyph buffers built on them. Most tests run a table
 * of cases through one function and print a case value on failure, so a broken row can be found.
 * Byte strings reach the decoders through a borrowed view, while encoded results come back in a
 * buffer whose terminators are not part of the reported length. The system code page is shared
 * state that the last test changes and puts back.
 */
#include "model/cgm_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/mbkintl/system_code_page.h"

namespace {

// The result points into the storage of bytes and owns nothing, so the string must stay alive and
// unchanged while the view is used. Passing a literal, as in View("abc"), works because the
// temporary string lasts until the end of the full expression.
CgmString View(const std::string& bytes) {
  return {static_cast<uint32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data())};
}

// Reads past length on purpose: the terminator bytes lie after the counted ones, two for UTF-16
// and one for the other encodings. A null result becomes "<null>", which no case expects, so a
// failed encoding shows up as a mismatch instead of a crash.
std::string Encoded(std::u16string_view text, uint32_t encoding, size_t terminators) {
  uint32_t length = 0;
  auto bytes = EncodeCgmString(text, &length, encoding);
  if (!bytes) return "<null>";
  for (size_t i = 0; i < terminators; ++i) EXPECT_EQ(bytes[length + i], 0) << "terminator " << i;
  return std::string(reinterpret_cast<const char*>(bytes.get()), length);
}

TEST(CgmString, EncodesInEachEncoding) {
  struct Case {
    std::u16string text;
    uint32_t encoding;
    std::string bytes;
    size_t terminators;
  };
  // Strings with embedded zeros need the explicit size, since a plain literal would end at the
  // first zero. "AB" in UTF-16 big endian is 00 41 00 42, so the length is 4 and bytes 4 and 5 are
  // the terminators.
  const Case cases[] = {
      {u"AB", kCgmStringUtf16Be, std::string("\0A\0B", 4), 2},
      {u"AB", kCgmStringUtf8, "AB", 1},
      {u"AB", kCgmStringCodePage, "AB", 1},
      {u"\u00E9\u20AC", kCgmStringUtf8, "\xC3\xA9\xE2\x82\xAC", 1},
      {u"\u00E9\u20AC", kCgmStringUtf16Be, std::string("\x00\xE9\x20\xAC", 4), 2},
      {u"\u00E9\u20AC", kCgmStringCodePage, "\xE9?", 1},  // 28591 has no euro sign
      {u"\u00E9", 77, "\xE9", 1},                         // unknown values use 28591
      {u"", kCgmStringUtf16Be, "", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(Encoded(c.text, c.encoding, c.terminators), c.bytes) << c.encoding;
}

TEST(CgmString, DetectsEscapesOnlyWhenComplete) {
  struct Case {
    std::string bytes;
    uint32_t encoding;
  };
  const Case cases[] = {
      {"\x1B%/I", kCgmStringUtf8},
      {"\x1B%/Ltext", kCgmStringUtf16Be},
      {"\x1B%/", kCgmStringCodePage},   // three bytes of an escape
      {"\x1B%/J", kCgmStringCodePage},
      {"", kCgmStringCodePage},
      {"I\x1B%/", kCgmStringCodePage},  // not at the start
  };
  for (const auto& c : cases) EXPECT_EQ(DetectStringEncoding(View(c.bytes)), c.encoding) << c.bytes.size();
  EXPECT_EQ(DetectStringEncoding(CgmString{4, nullptr}), kCgmStringCodePage);
}

// A recognised escape picks the decoder and is dropped from the text. In the UTF-16 case, 8 bytes
// less the 4 of the escape leave 04 10 00 41, which are U+0410 and A.
TEST(CgmString, DecodesAfterTheEscape) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"\x1B%/I", u""},
      {"\x1B%/", u"\x1B%/"},  // decoded as 28591, escape bytes included
      {"\x1B%/I\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {std::string("\x1B%/L\x04\x10\x00\x41", 8), u"\u0410A"},
      {"caf\xE9", u"caf\u00E9"},
      {"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCgmString(View(c.bytes)), c.text) << c.bytes.size();
}

TEST(CgmString, DecodesUtf16BigEndian) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  // The pair D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. When D83D is followed
  // by 0041 instead, just the surrogate is replaced and the A is still decoded as its own
  // character.
  const Case cases[] = {
      {std::string("\0A\0B\0", 5), u"AB"},  // an odd last byte is ignored
      {std::string("\0A", 2), u"A"},
      {std::string("\0", 1), u""},
      {std::string("\xD8\x3D\xDE\x00", 4), u"\U0001F600"},
      {std::string("\xD8\x3D\0A", 4), u"\uFFFDA"},  // unpaired surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeUtf16Be(View(c.bytes)), c.text) << c.bytes.size();
    EXPECT_EQ(DecodeCgmBytes(View(c.bytes), kCgmStringUtf16Be), c.text);
  }
  EXPECT_EQ(DecodeCgmBytes(CgmString{3, nullptr}, kCgmStringUtf8), u"");
}

TEST(CgmString, CodePageConversionFailsCleanly) {
  // The outputs start out filled so that the test can tell a cleared result from an untouched one.
  // An unknown code page must return false and leave nothing of the old contents behind.
  std::string bytes = "stale";
  EXPECT_FALSE(WideToMultiByte(u"abc", 4242, &bytes));
  EXPECT_TRUE(bytes.empty());
  std::u16string text = u"stale";
  EXPECT_FALSE(MultiByteToWide(View("abc"), 4242, &text));
  EXPECT_TRUE(text.empty());

  struct Case {
    uint32_t codePage;
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {1252, u"\u20AC\u00E9", "\x80\xE9"},
      {28591, u"\u00E9", "\xE9"},
      {65001, u"\u20AC", "\xE2\x82\xAC"},
      {1251, u"\u0416", "\xC6"},
      {1250, u"\u0159", "\xF8"},
  };
  // bytes and text are reused from case to case, so a conversion has to replace the output and not
  // append to it.
  for (const auto& c : cases) {
    ASSERT_TRUE(WideToMultiByte(c.text, c.codePage, &bytes)) << c.codePage;
    EXPECT_EQ(bytes, c.bytes) << c.codePage;
    ASSERT_TRUE(MultiByteToWide(View(c.bytes), c.codePage, &text));
    EXPECT_EQ(text, c.text) << c.codePage;
  }
}

TEST(CgmString, SetCgmStringKeepsWhatItHeld) {
  OwnedCgmString rec;
  ASSERT_TRUE(SetCgmString(&rec, u"AB", kCgmStringUtf16Be));
  ASSERT_EQ(rec.str.length, 4u);
  // str borrows from the buffer that rec owns, so a copy of str must not be used after rec is
  // gone.
  EXPECT_EQ(rec.str.bytes, rec.bytes.get());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.str.bytes), 4), std::string("\0A\0B", 4));
  ASSERT_TRUE(SetCgmString(&rec, u"xyz", kCgmStringUtf8));
  EXPECT_EQ(rec.str.length, 3u);
}

TEST(CgmString, CharsetDesignationTable) {
  struct Row {
    int32_t type;
    std::string bytes;
  };
  // The position in this array is the id being looked up, so the order matters and the loop bound
  // must stay equal to the number of rows. Ids just outside the range, -1 and 8, give null.
  const Row rows[] = {{4, "I"}, {4, "L"}, {0, "B"}, {1, "A"}, {0, "*:"}, {0, "&:"}, {4, "/I"}, {4, "/L"}};
  for (int32_t id = 0; id < 8; ++id) {
    const CharsetDesignation* d = GetCharsetDesignation(id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->id, id);
    EXPECT_EQ(d->type, rows[id].type);
    EXPECT_EQ(std::string(d->designation.begin(), d->designation.end()), rows[id].bytes);
  }
  EXPECT_EQ(GetCharsetDesignation(8), nullptr);
  EXPECT_EQ(GetCharsetDesignation(-1), nullptr);
}

TEST(CgmString, CharsetForChar) {
  struct Case {
    char16_t ch;
    uint32_t codePage;
    int32_t charSet;
  };
  // The character can override the code page: Greek and Hebrew letters are looked up with 1252,
  // which lacks them, and still get their own sets.
  const Case cases[] = {
      {u'A', 42, host::kCharSetSymbol},  // the symbol code page wins before any range lookup
      {u'A', 1252, host::kCharSetAnsi},
      {u'\u0416', 1251, host::kCharSetRussian},
      {u'\u03A9', 1252, host::kCharSetGreek},
      {u'\u05D0', 1252, host::kCharSetHebrew},
      {u'\u4E2D', 1252, host::kCharSetShiftJis},  // first set in the search order holding it
      {u'\u2603', 1252, host::kCharSetDefault},   // no set holds it and no block is known
  };
  for (const auto& c : cases) EXPECT_EQ(GetCharsetForChar(c.ch, c.codePage), c.charSet) << int(c.ch);
}

TEST(CgmString, GlbCharBufferShortLongAndTerminated) {
  const std::u16string shortText = u"Hello";
  GlbCharBuffer s(shortText.c_str(), 5, 1252, true);
  ASSERT_NE(s.data(), nullptr);
  EXPECT_EQ(s.count(), 5u);
  EXPECT_EQ(s.data()[4].ch, u'o');
  EXPECT_EQ(s.data()[5].ch, 0);

  const std::u16string longText(300, u'x');
  GlbCharBuffer l(longText.c_str(), 300, 1252, true);
  EXPECT_EQ(l.count(), 300u);
  EXPECT_EQ(l.data()[299].ch, u'x');
  EXPECT_EQ(l.data()[300].ch, 0);
  EXPECT_EQ(host::CGlbChar::strlen(l.data()), 300u);

  GlbCharBuffer exactlyInline(longText.c_str(), 128, 1252, false);
  EXPECT_EQ(exactlyInline.count(), 128u);

  // A negative count or null text gives null data, but a count of zero gives a real buffer holding
  // just the terminator. Code that treats empty text as a failure would confuse the two.
  GlbCharBuffer negative(shortText.c_str(), -1, 1252, true);
  EXPECT_EQ(negative.data(), nullptr);
  GlbCharBuffer null(nullptr, 3, 1252, true);
  EXPECT_EQ(null.data(), nullptr);
  GlbCharBuffer empty(shortText.c_str(), 0, 1252, true);
  ASSERT_NE(empty.data(), nullptr);
  EXPECT_EQ(empty.count(), 0u);
  EXPECT_EQ(empty.data()[0].ch, 0);
}

TEST(CgmString, GlbCharToMultiByteGrowsForWideCodePages) {
  // 100 euro signs need 300 bytes of UTF-8, more than two bytes a character.
  const std::u16string euros(100, u'\u20AC');
  // The converter receives a pointer and no count, so the glyphs must be built with the terminator
  // that the last argument asks for.
  GlbCharBuffer glyphs(euros.c_str(), 100, 65001, true);
  GlbCharToMultiByte utf8(glyphs.data(), 65001);
  ASSERT_TRUE(utf8.ok());
  EXPECT_EQ(utf8.glyphCount(), 100u);
  ASSERT_EQ(utf8.size(), 300u);
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "\xE2\x82\xAC";
  EXPECT_EQ(std::string(utf8.data(), utf8.size()), expected);
  EXPECT_EQ(utf8.data()[300], '\0');

  // In Windows-1252 the euro sign is the single byte 0x80, so 100 glyphs give 100 bytes. The cast
  // is needed because char may be signed, and 0x80 would then compare as -128.
  GlbCharToMultiByte ansi(glyphs.data(), 1252);
  EXPECT_EQ(ansi.size(), 100u);
  EXPECT_EQ(static_cast<unsigned char>(ansi.data()[0]), 0x80);

  // An unknown code page still yields a readable empty string, whereas null input yields null
  // data. Callers need ok() to tell a failed conversion from empty text.
  GlbCharToMultiByte unknown(glyphs.data(), 4242);
  EXPECT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.size(), 0u);
  EXPECT_STREQ(unknown.data(), "");

  GlbCharToMultiByte none(nullptr, 1252);
  EXPECT_EQ(none.data(), nullptr);
}

// The expected 1252 at the start holds as long as other tests restore the setting. The checks are
// EXPECT and not ASSERT so that a failure does not skip the restoring call at the end.
TEST(CgmString, SystemAnsiCodePageIsASetting) {
  const uint32_t before = host::GetSystemAnsiCodePage();
  EXPECT_EQ(before, 1252u);
  host::SetSystemAnsiCodePage(1251);
  EXPECT_EQ(host::GetSystemAnsiCodePage(), 1251u);
  host::SetSystemAnsiCodePage(before);
}

}  // namespace
