// Host glyph characters: a UTF-16 code unit with an attribute word.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/mbkxml/host_api.h"

namespace host {

struct CGlbChar {
  char16_t ch = 0;
  uint16_t attr = 0;  // bits 2 and 3 survive a terminator; the rest is ours

  // Number of glyph characters before the first one with character 0.
  HOST_API static size_t strlen(const CGlbChar* text);

  // Converts up to length code units of text into at most capacity glyph
  // characters; returns how many were produced. A surrogate pair is kept as
  // two glyph characters, so the count never exceeds length.
  HOST_API static size_t WCharToGlbChar_Buff(const char16_t* text, CGlbChar* out, int64_t length, int64_t capacity,
                                            uint32_t codePage);

  // The bytes of count glyph characters in codePage, however long they turn
  // out (UTF-8 takes up to three bytes a character). False, with *out empty,
  // for an unknown code page.
  HOST_API static bool GlbCharToMBChar(const CGlbChar* text, size_t count, uint32_t codePage, std::string* out);
};
static_assert(sizeof(CGlbChar) == 4);

}  // namespace host
