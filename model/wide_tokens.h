// Small wide-text helpers for application-structure attribute values.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A copy of a NUL-terminated wide string, terminator included; null for null.
std::unique_ptr<char16_t[]> WcsDup(const char16_t* text);

// The next token of text from *index on, or nullopt when none is left.
// Tokens are separated by blanks; a token opened by a double or single quote
// runs to the same quote, a line feed or the end, blanks included. A NUL
// character ends the text like its end.
std::optional<std::u16string> NextToken(std::u16string_view text, size_t* index);
