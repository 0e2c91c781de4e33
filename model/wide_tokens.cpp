/*
 * Copies wide strings and cuts attribute text into quoted and unquoted tokens; a caller passes the
 * same index to NextToken again until it returns nullopt.
 */
#include "model/wide_tokens.h"

#include <algorithm>
#include <new>

std::unique_ptr<char16_t[]> WcsDup(const char16_t* text) {
  if (!text) return nullptr;
  const size_t n = std::char_traits<char16_t>::length(text) + 1;
  // Null here means that memory ran out, so a null result does not prove that the text was null.
  std::unique_ptr<char16_t[]> copy(new (std::nothrow) char16_t[n]);
  if (copy) std::char_traits<char16_t>::copy(copy.get(), text, n);
  return copy;
}

namespace {

bool IsQuote(char16_t c) { return c == u'"' || c == u'\''; }

}  // namespace

std::optional<std::u16string> NextToken(std::u16string_view text, size_t* index) {
  // Without a NUL, find returns npos, the largest size_t, and the minimum is the text's size.
  const size_t end = std::min(text.size(), text.find(u'\0'));
  size_t i = *index;
  if (i >= end) {
    *index = end;
    return std::nullopt;
  }
  while (i < end && text[i] == u' ') ++i;
  if (i >= end) {
    *index = end;
    return std::nullopt;
  }

  std::u16string token;
  if (IsQuote(text[i])) {
    const char16_t quote = text[i++];
    const size_t start = i;
    while (i < end && text[i] != quote && text[i] != u'\n') ++i;
    // Two quotes in a row give an empty token, which is not the nullopt of the end.
    token.assign(text.substr(start, i - start));
    if (i < end) ++i;  // past the closing quote or line feed
    *index = i;
    return token;
  }

  // Blanks do not end an unquoted token: a b "c d" yields a b and then c d.
  const size_t start = i;
  while (i < end && !IsQuote(text[i]) && text[i] != u'\n') ++i;
  token.assign(text.substr(start, i - start));
  // A blank directly before a quote only separates the tokens.
  if (i < end && IsQuote(text[i]) && !token.empty() && token.back() == u' ') token.pop_back();
  if (i < end && text[i] == u'\n') ++i;
  *index = i;
  return token;
}
