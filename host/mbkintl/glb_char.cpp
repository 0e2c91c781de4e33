/*
 * Converts between UTF-16 text and the host's glyph characters, and from those to code-page bytes;
 * attributes are zeroed on the way in and dropped on the way out.
 */
#include "host/mbkintl/glb_char.h"

#include "platform/code_page.h"

namespace host {

size_t CGlbChar::strlen(const CGlbChar* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n].ch != 0) ++n;
  return n;
}

size_t CGlbChar::WCharToGlbChar_Buff(const char16_t* text, CGlbChar* out, int64_t length, int64_t capacity,
                                     uint32_t /*codePage*/) {
  if (!text || !out || length <= 0 || capacity <= 0) return 0;
  // Length 5 with capacity 3 produces 3 glyph characters; no terminator is added.
  const int64_t n = length < capacity ? length : capacity;
  for (int64_t i = 0; i < n; ++i) {
    out[i].ch = text[i];
    out[i].attr = 0;
  }
  return static_cast<size_t>(n);
}

bool CGlbChar::GlbCharToMBChar(const CGlbChar* text, size_t count, uint32_t codePage, std::string* out) {
  out->clear();
  std::u16string wide;
  wide.reserve(count);
  // A null text counts as empty, whatever count says.
  for (size_t i = 0; text && i < count; ++i) wide.push_back(text[i].ch);
  return platform::WideToMultiByte(codePage, wide, out);
}

}  // namespace host
