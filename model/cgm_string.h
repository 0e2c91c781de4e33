// CGM strings (bytes in a metafile) to and from wide text, the escapes that
// announce UTF-8 and UTF-16, the character-set designations the export
// writes, and the glyph-character buffers of the host's text services.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/cgm_records.h"
#include "host/mbkintl/glb_char.h"

// Also the value of the "Char Encoding" export option.
enum CgmStringEncoding : uint32_t {
  kCgmStringCodePage = 0,  // one byte a character, code page 28591
  kCgmStringUtf8 = 1,      // announced by ESC % / I
  kCgmStringUtf16Be = 2,   // announced by ESC % / L
};

inline constexpr uint8_t kEscapeUtf8[4] = {0x1B, 0x25, 0x2F, 0x49};
inline constexpr uint8_t kEscapeUtf16Be[4] = {0x1B, 0x25, 0x2F, 0x4C};

// The bytes of text in the encoding, never with an escape in front; NUL bytes
// follow them (one, two for UTF-16) but are not counted in *length. Null when
// memory runs out or the bytes would not fit a 32-bit length.
std::unique_ptr<uint8_t[]> EncodeCgmString(std::u16string_view text, uint32_t* length, uint32_t encoding);
std::unique_ptr<uint8_t[]> EncodeCgmStringW(const char16_t* text, uint32_t* length, uint32_t encoding);

// Text in any code page; false (out empty) for an unknown code page, never
// partial bytes reported as success.
bool WideToMultiByte(std::u16string_view text, uint32_t codePage, std::string* out);

// A CGM string that owns its bytes.
struct OwnedCgmString {
  std::unique_ptr<uint8_t[]> bytes;
  CgmString str{0, nullptr};
};

// Encodes text into rec. When encoding fails rec is left as it was and the
// result says whether it already held bytes.
bool SetCgmString(OwnedCgmString* rec, std::u16string_view text, uint32_t encoding);

// 1 for ESC % / I, 2 for ESC % / L at the start, otherwise 0.
uint32_t DetectStringEncoding(const CgmString& s);

// The text of a string, its escape detected and skipped.
std::u16string DecodeCgmString(const CgmString& s);
// The text of bytes in a known encoding: 1 UTF-8, 2 UTF-16BE, else 28591.
std::u16string DecodeCgmBytes(const CgmString& s, uint32_t encoding);
// length / 2 code units, high byte first; an odd last byte is ignored and
// unpaired surrogates become U+FFFD.
std::u16string DecodeUtf16Be(const CgmString& s);
// Bytes in a code page; false (out empty) for an unknown code page.
bool MultiByteToWide(const CgmString& s, uint32_t codePage, std::u16string* out);

// A row of the character-set designations that CHARACTER SET LIST carries.
struct CharsetDesignation {
  int32_t id;
  int32_t type;  // 0 94-character set, 1 96-character set, 4 complete code
  std::vector<uint8_t> designation;
};

inline constexpr int32_t kCharsetDesignationCount = 8;
// Rows 0 to 7; null for any other id.
const CharsetDesignation* GetCharsetDesignation(int32_t id);

// A Windows character-set number for one character.
int32_t GetCharsetForChar(char16_t ch, uint32_t codePage);

// Wide text as host glyph characters; short texts need no heap.
class GlbCharBuffer {
 public:
  GlbCharBuffer(const char16_t* text, int64_t length, uint32_t codePage, bool terminator);
  GlbCharBuffer(const GlbCharBuffer&) = delete;
  GlbCharBuffer& operator=(const GlbCharBuffer&) = delete;

  const host::CGlbChar* data() const { return chars_; }
  uint64_t count() const { return produced_; }
  int64_t length() const { return length_; }

 private:
  static constexpr size_t kInline = 128;
  host::CGlbChar* chars_ = nullptr;
  std::array<host::CGlbChar, kInline> inline_{};
  std::unique_ptr<host::CGlbChar[]> heap_;
  int64_t length_;
  uint64_t produced_ = 0;
};

// Host glyph characters as multibyte text; short results need no heap.
class GlbCharToMultiByte {
 public:
  GlbCharToMultiByte(const host::CGlbChar* text, uint32_t codePage);
  GlbCharToMultiByte(const GlbCharToMultiByte&) = delete;
  GlbCharToMultiByte& operator=(const GlbCharToMultiByte&) = delete;

  // NUL-terminated; null for a null text.
  const char* data() const { return bytes_; }
  uint64_t glyphCount() const { return glyphs_; }
  uint64_t size() const { return size_; }
  // False when the code page is unknown: the bytes are then empty, not stale.
  bool ok() const { return ok_; }

 private:
  static constexpr size_t kInline = 128;
  char* bytes_ = nullptr;
  std::array<char, kInline> inline_{};
  std::unique_ptr<char[]> heap_;
  uint64_t glyphs_ = 0;
  uint64_t size_ = 0;
  bool ok_ = true;
};
