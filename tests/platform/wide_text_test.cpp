/*
 * Checks conversion between UTF-8 and UTF-16 in both directions, the replacement of malformed
 * input by U+FFFD, and a comparison that ignores case for ASCII letters alone.
 */
#include "platform/wide_text.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
  const char* utf8;
  std::u16string utf16;
};

TEST(WideText, Utf8RoundTrip) {
  const Utf8Case cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(platform::Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(WideText, InvalidUtf8BecomesReplacement) {
  // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
  EXPECT_EQ(platform::Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(platform::Utf8ToUtf16("a\xC3"), u"a\uFFFD");            // cut off
  // Two bytes give two replacements, whereas the cut-off sequence E2 82 below gives one.
  EXPECT_EQ(platform::Utf8ToUtf16("\xC0\x80"), u"\uFFFD\uFFFD");    // overlong
  // A sequence broken off by a byte that does not continue it: that byte stays.
  EXPECT_EQ(platform::Utf8ToUtf16("\xE2" "A"), u"\uFFFDA");
  EXPECT_EQ(platform::Utf8ToUtf16("\xE2\x82" "A\xE2\x82"), u"\uFFFDA\uFFFD");
  EXPECT_EQ(platform::Utf16ToUtf8(u"\xD800"), "\xEF\xBF\xBD");      // lone surrogate
}

TEST(WideText, EqualsNoCaseFoldsAsciiOnly) {
  EXPECT_TRUE(platform::EqualsNoCase(u"CGM Import", u"cgm import"));
  // É and é differ by case alone, yet count as different.
  EXPECT_FALSE(platform::EqualsNoCase(u"\u00C9", u"\u00E9"));
  EXPECT_FALSE(platform::EqualsNoCase(std::string_view("ab"), std::string_view("abc")));
}

}  // namespace
