/*
 * Turns wide text into CGM string bytes and back, and wraps the host's glyph-character conversions
 * in buffers that own their storage. Encoding runs through EncodeCgmString, which picks a byte
 * form and ends in CopyWithTerminator; decoding looks for a four-byte escape, skips it and hands
 * the rest to DecodeCgmBytes. The encoders put no escape in front, so their output is read back
 * with DecodeCgmBytes and the same encoding unless a caller adds one. EncodeCgmString,
 * DecodeCgmBytes and the two code-page wrappers turn std::bad_alloc into null, empty text or
 * false; DecodeUtf16Be called directly lets it through.
 */
#include "model/cgm_string.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "host/mbkintl/system_code_page.h"
#include "host/mbkintl/unicode_ranges.h"
#include "platform/code_page.h"
#include "platform/wide_text.h"

namespace {

// bytes followed by terminatorBytes NULs; null when it cannot be represented.
std::unique_ptr<uint8_t[]> CopyWithTerminator(const void* bytes, size_t size, size_t terminatorBytes,
                                              uint32_t* length) {
  // *length is a 32-bit count, so a larger size is refused before anything is allocated, and
  // *length is then left unwritten.
  if (size > std::numeric_limits<uint32_t>::max()) return nullptr;
  // Empty input still allocates the terminator, so null means failure and not empty text.
  std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[size + terminatorBytes]);
  if (!out) return nullptr;
  if (size) std::memcpy(out.get(), bytes, size);
  std::memset(out.get() + size, 0, terminatorBytes);
  *length = static_cast<uint32_t>(size);
  return out;
}

std::string_view BytesOf(const CgmString& s) {
  if (!s.bytes || s.length == 0) return {};
  return {reinterpret_cast<const char*>(s.bytes), s.length};
}

}  // namespace

std::unique_ptr<uint8_t[]> EncodeCgmString(std::u16string_view text, uint32_t* length, uint32_t encoding) {
  try {
    if (encoding == kCgmStringUtf8) {
      const std::string utf8 = platform::Utf16ToUtf8(text);
      return CopyWithTerminator(utf8.data(), utf8.size(), 1, length);
    }
    if (encoding == kCgmStringUtf16Be) {
      // Each code unit takes two bytes, so the limit is halved: 2147483647 units is the longest
      // text whose byte count fits.
      if (text.size() > std::numeric_limits<uint32_t>::max() / 2) return nullptr;
      std::string be(text.size() * 2, '\0');
      for (size_t i = 0; i < text.size(); ++i) {
        be[2 * i] = static_cast<char>(text[i] >> 8);
        be[2 * i + 1] = static_cast<char>(text[i] & 0xFF);
      }
      return CopyWithTerminator(be.data(), be.size(), 2, length);
    }
    // Any encoding value other than 1 and 2 ends up here as Latin-1.
    std::string latin1;
    if (!platform::WideToMultiByte(platform::kCodePageLatin1, text, &latin1)) return nullptr;
    return CopyWithTerminator(latin1.data(), latin1.size(), 1, length);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<uint8_t[]> EncodeCgmStringW(const char16_t* text, uint32_t* length, uint32_t encoding) {
  return EncodeCgmString(text ? std::u16string_view(text) : std::u16string_view(), length, encoding);
}

bool WideToMultiByte(std::u16string_view text, uint32_t codePage, std::string* out) {
  try {
    if (platform::WideToMultiByte(codePage, text, out)) return true;
  } catch (const std::bad_alloc&) {
  }
  out->clear();
  return false;
}

bool SetCgmString(OwnedCgmString* rec, std::u16string_view text, uint32_t encoding) {
  uint32_t length = 0;
  std::unique_ptr<uint8_t[]> bytes = EncodeCgmString(text, &length, encoding);
  // On failure the old bytes stay, and true here means only that rec holds something, not that
  // text was stored.
  if (!bytes) return rec->str.bytes != nullptr;
  rec->bytes = std::move(bytes);
  // str borrows from the owning pointer, so it must be set again after the move, which frees the
  // previous array.
  rec->str.bytes = rec->bytes.get();
  rec->str.length = length;
  return true;
}

uint32_t DetectStringEncoding(const CgmString& s) {
  if (!s.bytes || s.length < 4) return kCgmStringCodePage;
  if (std::memcmp(s.bytes, kEscapeUtf8, 4) == 0) return kCgmStringUtf8;
  if (std::memcmp(s.bytes, kEscapeUtf16Be, 4) == 0) return kCgmStringUtf16Be;
  return kCgmStringCodePage;
}

std::u16string DecodeCgmString(const CgmString& s) {
  const uint32_t encoding = DetectStringEncoding(s);
  if (encoding == kCgmStringCodePage) return DecodeCgmBytes(s, encoding);
  // A view past the escape, without a copy; for a string of just the escape the length is 0 and
  // the result is empty text.
  const CgmString rest{s.length - 4, s.bytes + 4};
  return DecodeCgmBytes(rest, encoding);
}

std::u16string DecodeCgmBytes(const CgmString& s, uint32_t encoding) {
  if (!s.bytes || s.length == 0) return {};
  try {
    if (encoding == kCgmStringUtf16Be) return DecodeUtf16Be(s);
    std::u16string out;
    const uint32_t cp = encoding == kCgmStringUtf8 ? platform::kCodePageUtf8 : platform::kCodePageLatin1;
    if (!MultiByteToWide(s, cp, &out)) return {};
    return out;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::u16string DecodeUtf16Be(const CgmString& s) {
  if (!s.bytes) return {};
  // Integer division leaves out an odd last byte: 5 bytes give 2 units. Bytes 0x20 0xAC become the
  // unit 0x20AC.
  std::u16string units(s.length / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>((s.bytes[2 * i] << 8) | s.bytes[2 * i + 1]);
  // Through UTF-8 and back, so that unpaired surrogates become U+FFFD.
  return platform::Utf8ToUtf16(platform::Utf16ToUtf8(units));
}

bool MultiByteToWide(const CgmString& s, uint32_t codePage, std::u16string* out) {
  try {
    if (platform::MultiByteToWide(codePage, BytesOf(s), out)) return true;
  } catch (const std::bad_alloc&) {
  }
  out->clear();
  return false;
}

// ---- Character-set designations -------------------------------------------

const CharsetDesignation* GetCharsetDesignation(int32_t id) {
  static std::once_flag once;
  static std::vector<CharsetDesignation>* table = nullptr;
  // call_once makes concurrent first callers wait for one build; the table is not changed
  // afterwards, so returned pointers stay valid.
  std::call_once(once, [] {
    struct Row {
      int32_t type;
      const char* bytes;
    };
    static const Row rows[kCharsetDesignationCount] = {{4, "I"}, {4, "L"},  {0, "B"},  {1, "A"},
                                                       {0, "*:"}, {0, "&:"}, {4, "/I"}, {4, "/L"}};
    static std::vector<CharsetDesignation> built;
    for (int32_t i = 0; i < kCharsetDesignationCount; ++i) {
      const char* b = rows[i].bytes;
      built.push_back({i, rows[i].type, std::vector<uint8_t>(b, b + std::strlen(b))});
    }
    table = &built;
  });
  if (id < 0 || id >= kCharsetDesignationCount) return nullptr;
  return &(*table)[static_cast<size_t>(id)];
}

int32_t GetCharsetForChar(char16_t ch, uint32_t codePage) {
  const char16_t text[1] = {ch};
  // The glyph is made under the system ANSI code page; the codePage argument is used only for the
  // symbol test below.
  GlbCharBuffer glyphs(text, 1, host::GetSystemAnsiCodePage(), true);
  const host::CGlbChar glyph = glyphs.data() ? glyphs.data()[0] : host::CGlbChar{};

  int32_t charSet = 0;
  if (host::WGlbSystemCodePage::GetCharSet(codePage, &charSet) && charSet == host::kCharSetSymbol)
    return host::kCharSetSymbol;

  const int32_t preferred[1] = {host::kCharSetAnsi};
  // A result of -1 means no answer: the preferred ANSI set is tried first, then the estimate, then
  // the default set.
  const int32_t found = host::WUnicodeRangesFontID::FindCharsetForChar(glyph, preferred, 1, 1, 0);
  if (found != -1) return found;
  const int32_t estimated = host::WUnicodeRangesFontID::EstimateCharsetForChar(glyph, 1);
  return estimated != -1 ? estimated : host::kCharSetDefault;
}

// ---- Glyph-character buffers ----------------------------------------------

GlbCharBuffer::GlbCharBuffer(const char16_t* text, int64_t length, uint32_t codePage, bool terminator)
    : length_(length) {
  chars_ = inline_.data();
  if (!text || length < 0) {
    chars_ = nullptr;
    return;
  }
  const int64_t needed = terminator ? length + 1 : length;
  // The terminator counts towards the 128 inline slots: 127 characters plus terminator stay
  // inline, 128 plus terminator need 129 and go to the heap.
  if (needed > static_cast<int64_t>(kInline)) {
    heap_ = std::make_unique<host::CGlbChar[]>(static_cast<size_t>(needed));  // attribute words zero
    chars_ = heap_.get();
  }
  if (length > 0) produced_ = host::CGlbChar::WCharToGlbChar_Buff(text, chars_, length, needed, codePage);
  if (terminator) {
    // The terminator follows the glyphs reported as produced, not length, and keeps only attribute
    // bits 2 and 3 (12 is binary 1100).
    host::CGlbChar& end = chars_[produced_];
    end.ch = 0;
    end.attr = static_cast<uint16_t>(end.attr & 12);
  }
}

GlbCharToMultiByte::GlbCharToMultiByte(const host::CGlbChar* text, uint32_t codePage) {
  // For null text data() stays null, the sizes stay 0 and ok() stays true.
  if (!text) return;
  glyphs_ = host::CGlbChar::strlen(text);
  std::string converted;
  if (glyphs_ > 0) ok_ = host::CGlbChar::GlbCharToMBChar(text, glyphs_, codePage, &converted);
  // Sized by what the conversion produced, so that no code page can overrun it.
  size_ = converted.size();
  if (size_ + 1 > kInline) {
    heap_ = std::make_unique<char[]>(size_ + 1);
    bytes_ = heap_.get();
  } else {
    bytes_ = inline_.data();
  }
  if (size_) std::memcpy(bytes_, converted.data(), size_);
  bytes_[size_] = '\0';
}
