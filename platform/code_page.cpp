/*
 * Converts text between numbered code pages and UTF-16 by way of iconv. Either direction looks the
 * number up in a table, opens a descriptor for that one call and runs a shared loop over the
 * input. The loop hands each sequence that iconv refuses to a callback, which writes a replacement
 * and moves the input on. UTF-16 travels through iconv as little-endian bytes, joined and split by
 * shifts, so the host's byte order has no effect.
 */
#include "platform/code_page.h"

#include <cerrno>
#include <iconv.h>

#include <vector>

namespace platform {

namespace {

struct CodePageRow {
  uint32_t codePage;
  const char* name;
};

// Searched from the top, so the rows need no order; a number without a row makes both conversions
// return false.
constexpr CodePageRow kCodePages[] = {
    {437, "CP437"},          {850, "CP850"},          {852, "CP852"},          {866, "CP866"},
    {874, "CP874"},          {932, "CP932"},          {936, "CP936"},          {949, "CP949"},
    {950, "CP950"},          {1200, "UTF-16LE"},      {1201, "UTF-16BE"},      {1250, "CP1250"},
    {1251, "CP1251"},        {1252, "CP1252"},        {1253, "CP1253"},        {1254, "CP1254"},
    {1255, "CP1255"},        {1256, "CP1256"},        {1257, "CP1257"},        {1258, "CP1258"},
    {10000, "MACINTOSH"},    {20127, "ASCII"},        {20866, "KOI8-R"},       {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},   {28593, "ISO-8859-3"},   {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},   {28596, "ISO-8859-6"},   {28597, "ISO-8859-7"},   {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},   {28603, "ISO-8859-13"},  {28605, "ISO-8859-15"},  {50220, "ISO-2022-JP"},
    {51932, "EUC-JP"},       {51949, "EUC-KR"},       {54936, "GB18030"},      {65001, "UTF-8"},
};

// An iconv descriptor owned for one conversion.
class Iconv {
 public:
  // iconv_open returns (iconv_t)-1 for a pair it does not support, so ok() must be checked before
  // get() is used.
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  // A copy would close the same descriptor twice.
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Runs the conversion over all of in; calls onInvalid(&inPtr, &inLeft, out)
// for each sequence that cannot be converted, which must consume input.
template <typename OnInvalid>
void Convert(const Iconv& cd, const char* inBytes, size_t inSize, std::string& out, OnInvalid onInvalid) {
  char* in = const_cast<char*>(inBytes);
  size_t inLeft = inSize;
  std::vector<char> chunk(4096);
  while (inLeft > 0) {
    char* o = chunk.data();
    size_t oLeft = chunk.size();
    size_t r = iconv(cd.get(), &in, &inLeft, &o, &oLeft);
    // Kept even when iconv stopped on an error, so that the text before a bad sequence precedes
    // its replacement.
    out.append(chunk.data(), chunk.size() - oLeft);
    if (r == static_cast<size_t>(-1)) {
      // A full chunk is no failure: in and inLeft already stand past the converted part, and the
      // next pass resumes there.
      if (errno == E2BIG) continue;
      onInvalid(&in, &inLeft, out);  // EILSEQ or EINVAL (cut-off sequence)
    }
  }
  char* o = chunk.data();
  size_t oLeft = chunk.size();
  iconv(cd.get(), nullptr, nullptr, &o, &oLeft);  // shift state of stateful encodings
  out.append(chunk.data(), chunk.size() - oLeft);
}

}  // namespace

const char* CodePageName(uint32_t codePage) {
  for (const auto& row : kCodePages)
    if (row.codePage == codePage) return row.name;
  return nullptr;
}

bool IsCodePageKnown(uint32_t codePage) { return CodePageName(codePage) != nullptr; }

bool MultiByteToWide(uint32_t codePage, std::string_view bytes, std::u16string* out) {
  out->clear();
  const char* name = CodePageName(codePage);
  if (!name) return false;
  Iconv cd("UTF-16LE", name);
  if (!cd.ok()) return false;
  std::string raw;
  Convert(cd, bytes.data(), bytes.size(), raw, [](char** in, size_t* left, std::string& o) {
    // One refused byte gives one U+FFFD, and conversion resumes at the byte after it.
    o.append("\xFD\xFF", 2);  // U+FFFD, little-endian
    ++*in;
    --*left;
  });
  out->resize(raw.size() / 2);
  // The low byte comes first: 3D D8 gives 0x3D | 0xD800 = 0xD83D. Without the unsigned casts a
  // byte above 0x7F would sign-extend over the other half.
  for (size_t i = 0; i < out->size(); ++i)
    (*out)[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                      (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
  return true;
}

bool WideToMultiByte(uint32_t codePage, std::u16string_view text, std::string* out, bool* lossy) {
  out->clear();
  if (lossy) *lossy = false;
  const char* name = CodePageName(codePage);
  if (!name) return false;
  Iconv cd(name, "UTF-16LE");
  if (!cd.ok()) return false;
  std::string raw(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    raw[2 * i] = static_cast<char>(text[i] & 0xFF);
    raw[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  bool lost = false;
  Convert(cd, raw.data(), raw.size(), *out, [&lost](char** in, size_t* left, std::string& o) {
    lost = true;
    o.push_back('?');
    // Skip one UTF-16 unit, or a whole surrogate pair; a high surrogate that
    // no low one follows is skipped alone so that the next character stays.
    size_t skip = 2;
    // Bytes 1 and 3 are the high halves of two units. U+1F600 arrives as 3D D8 00 DE, so D8 and DE
    // mark a pair and a single '?' replaces all four bytes.
    if (*left >= 4) {
      const auto hi = static_cast<unsigned char>((*in)[1]);
      const auto next = static_cast<unsigned char>((*in)[3]);
      if (hi >= 0xD8 && hi <= 0xDB && next >= 0xDC && next <= 0xDF) skip = 4;
    }
    if (skip > *left) skip = *left;
    *in += skip;
    *left -= skip;
  });
  if (lossy) *lossy = lost;
  return true;
}

}  // namespace platform
