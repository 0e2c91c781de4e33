#include "model/wide_tokens.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::u16string> AllTokens(std::u16string_view text) {
  std::vector<std::u16string> tokens;
  size_t index = 0;
  while (auto t = NextToken(text, &index)) {
    tokens.push_back(*t);
    if (tokens.size() > 100) break;  // a tokenizer that stops moving
  }
  return tokens;
}

TEST(WideTokens, TokensOfQuotedAndBlankText) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> tokens;
  };
  const Case cases[] = {
      {u"\"a b\" c 'd e'", {u"a b", u"c", u"d e"}},
      {u"", {}},
      {u"    ", {}},
      {u"abc\ndef", {u"abc", u"def"}},
      {u"a b c", {u"a b c"}},  // unquoted tokens keep their blanks
      {u"\"\"", {u""}},         // two adjacent quotes: one empty token
      {u"'unterminated", {u"unterminated"}},
      {u"\"x\ny\"", {u"x", u"y", u""}},  // a line feed ends a quoted token
      {u"x\"y\"", {u"x", u"y"}},
      {u"  lead", {u"lead"}},
      {u"\"mixed' quote\"", {u"mixed' quote"}},
      {std::u16string(u"a\0b", 3), {u"a"}},  // NUL ends the text
  };
  for (const auto& c : cases) EXPECT_EQ(AllTokens(c.text), c.tokens);
}

TEST(WideTokens, IndexAfterEachToken) {
  const std::u16string text = u"ab 'c d' e\nf";
  size_t index = 0;
  EXPECT_EQ(*NextToken(text, &index), u"ab");
  EXPECT_EQ(index, 3u);  // on the quote that ended it
  EXPECT_EQ(*NextToken(text, &index), u"c d");
  EXPECT_EQ(index, 8u);  // past the closing quote
  EXPECT_EQ(*NextToken(text, &index), u"e");
  EXPECT_EQ(index, 11u);  // past the line feed
  EXPECT_EQ(*NextToken(text, &index), u"f");
  EXPECT_EQ(index, text.size());
  EXPECT_FALSE(NextToken(text, &index).has_value());

  size_t beyond = 50;
  EXPECT_FALSE(NextToken(text, &beyond).has_value());
  EXPECT_EQ(beyond, text.size());
}

TEST(WideTokens, WcsDupCopiesWithTerminator) {
  EXPECT_EQ(WcsDup(nullptr), nullptr);
  auto copy = WcsDup(u"abc");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy.get()), u"abc");
  EXPECT_EQ(copy[3], u'\0');
  auto empty = WcsDup(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], u'\0');
}

}  // namespace
