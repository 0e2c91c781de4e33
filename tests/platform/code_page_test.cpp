/*
 * Checks conversion between bytes in a numbered code page and UTF-16, in both directions. Bad
 * input does not make a conversion fail: it is replaced and the rest is still converted. An
 * unknown code page returns false and clears the output.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
  uint32_t codePage;
  std::string bytes;
  std::u16string text;
};

// Byte 0x80 is the euro sign in 1252 but the control character U+0080 in 28591. The 1201 case
// gives its length because its bytes contain zeros, which would otherwise end the string early.
TEST(CodePage, DecodesKnownCodePages) {
  const DecodeCase cases[] = {
      {1252, "\x80 caf\xE9", u"\u20AC caf\u00E9"},
      {28591, "\x80\xE9", u"\u0080\u00E9"},
      {65001, "\xE2\x82\xAC", u"\u20AC"},
      {1201, std::string("\x00\x41\xD8\x3D\xDE\x00", 6), u"A\U0001F600"},
      {932, "\x82\xA0", u"\u3042"},
      {1252, "", u""},
  };
  for (const auto& c : cases) {
    std::u16string out;
    ASSERT_TRUE(platform::MultiByteToWide(c.codePage, c.bytes, &out)) << c.codePage;
    EXPECT_EQ(out, c.text) << c.codePage;
  }
}

TEST(CodePage, InvalidBytesBecomeReplacementAndConversionGoesOn) {
  std::u16string out;
  // The literal is split because the b would otherwise be read as another digit of the hex escape.
  // The final 0xE2 starts a sequence that never completes and becomes one replacement character.
  ASSERT_TRUE(platform::MultiByteToWide(65001, "a\xFF" "b\xE2", &out));
  EXPECT_EQ(out, u"a\uFFFDb\uFFFD");
  ASSERT_TRUE(platform::MultiByteToWide(932, "\x82", &out));  // lead byte cut off
  EXPECT_EQ(out, u"\uFFFD");
}

TEST(CodePage, UnknownCodePageFailsWithEmptyOutput) {
  std::u16string wide = u"stale";
  std::string bytes = "stale";
  EXPECT_FALSE(platform::IsCodePageKnown(12345));
  EXPECT_FALSE(platform::MultiByteToWide(12345, "abc", &wide));
  EXPECT_TRUE(wide.empty());
  EXPECT_FALSE(platform::WideToMultiByte(12345, u"abc", &bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST(CodePage, EncodesAndMarksWhatTheCodePageLacks) {
  std::string out;
  // Starting at true shows that a conversion without loss writes false.
  bool lossy = true;
  ASSERT_TRUE(platform::WideToMultiByte(1252, u"\u20AC caf\u00E9", &out, &lossy));
  EXPECT_EQ(out, "\x80 caf\xE9");
  EXPECT_FALSE(lossy);

  ASSERT_TRUE(platform::WideToMultiByte(28591, u"a\u20ACb\U0001F600c", &out, &lossy));
  EXPECT_EQ(out, "a?b?c");  // one '?' for the whole surrogate pair
  EXPECT_TRUE(lossy);

  // A lone high surrogate costs only itself, not the character after it.
  ASSERT_TRUE(platform::WideToMultiByte(1252, std::u16string(u"x\xD800y"), &out, &lossy));
  EXPECT_EQ(out, "x?y");
  EXPECT_TRUE(lossy);
}

TEST(CodePage, StatefulEncodingEndsInItsInitialState) {
  std::string out;
  ASSERT_TRUE(platform::WideToMultiByte(50220, u"\u3042", &out));
  EXPECT_EQ(out, "\x1B$B$\"\x1B(B");  // shifted out, then back to ASCII
  std::u16string back;
  ASSERT_TRUE(platform::MultiByteToWide(50220, out, &back));
  EXPECT_EQ(back, u"\u3042");
}

}  // namespace
