// The text of an application-structure attribute value: each member of the
// structured data record as decimal numbers, host points or strings, the way
// the host shows object data.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>

#include "import/aps_callbacks.h"
#include "model/cgm_string.h"
#include "model/document.h"

namespace cgmimport {

namespace {

// Room for any double written by "%f": 309 digits before the point, six
// after, a sign and the point.
constexpr size_t kRealTextSize = 320;

// These types share one branch of FormatSdrAsText and report their last value through lastInteger.
// Types 3 and 17 also come out as numbers, but go through the switch there and leave lastInteger
// alone.
bool IsIntegerType(uint32_t type) {
  switch (type) {
    case 2: case 6: case 8: case 9: case 10: case 11: case 18: case 19: case 22: return true;
    default: return false;
  }
}

void AppendAscii(std::u16string* text, const char* begin, const char* end) {
  // The step through unsigned char keeps a byte such as 0xE9 at U+00E9; widened straight from a
  // signed char it would become U+FFE9.
  for (const char* p = begin; p < end; ++p) text->push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
}

void AppendInteger(std::u16string* text, int64_t value) {
  // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room
  // here.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  AppendAscii(text, buf, r.ptr);
  text->push_back(u' ');
}

void AppendReal(std::u16string* text, double value) {
  char buf[kRealTextSize];
  const int n = std::snprintf(buf, sizeof buf, "%f ", value);
  // snprintf returns the length it wanted rather than what it wrote, so the count is capped to
  // leave out the terminator.
  if (n > 0) AppendAscii(text, buf, buf + std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// Line feeds become ";", a carriage return and the character after it "; ".
std::u16string FlattenLines(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // "a\nb" becomes "a;b", while "a\r\nb" becomes "a; b".
    if (s[i] == u'\n') {
      out += u';';
    } else if (s[i] == u'\r') {
      out += u"; ";
      ++i;  // the character after it goes; at the end there is none to skip
    } else {
      out += s[i];
    }
  }
  return out;
}

int32_t ClampedRound(double v) {
  // NaN and the infinities have no integer value and are written as 0.
  if (!std::isfinite(v)) return 0;
  return RoundToInt32(v);
}

bool FormatStrings(const WCGMDocument& doc, const CgmSdrMember& m, std::u16string* text) {
  const auto* strings = static_cast<const CgmString*>(m.values);
  for (uint32_t i = 0; i < m.count; ++i) {
    if (!strings[i].bytes && strings[i].length > 0) return false;
    const std::u16string s =
        strings[i].length == 0 ? std::u16string() : FlattenLines(DecodeCgmBytes(strings[i], doc.stringEncoding));
    // A single string abc gives 'abc'. With several, each stands in double quotes with a space on
    // either side.
    if (m.count > 1) {
      *text += u" \"";
      *text += s;
      *text += u"\" ";
    } else {
      *text += u'\'';
      *text += s;
      *text += u'\'';
    }
  }
  return true;
}

void FormatVdcPoints(const WCGMDocument& doc, const CgmSdrMember& m, std::u16string* text) {
  const auto* v = static_cast<const CgmVdc*>(m.values);
  const bool integerVdc = doc.metafile.vdcType == kCgmVdcInteger;
  // An odd last value has no partner and is left out.
  for (uint32_t i = 0; i + 1 < m.count; i += 2) {
    // In an integer metafile the integer field is read directly unless the value is tagged as
    // real; otherwise VdcToDouble converts it.
    const double x = integerVdc && v[i].tag != kCgmVdcReal ? v[i].i : VdcToDouble(v[i]);
    const double y = integerVdc && v[i + 1].tag != kCgmVdcReal ? v[i + 1].i : VdcToDouble(v[i + 1]);
    const Matrix2x3& t = doc.vdcToHost;
    // With a = 2, b = 0 and c = 10, x = 3 is written as "16 ".
    AppendInteger(text, ClampedRound(t.a * x + t.b * y + t.c));
    AppendInteger(text, ClampedRound(t.d * x + t.e * y + t.f));
  }
}

}  // namespace

// Appends to the text and returns false when a string member lacks its data or memory runs out;
// part of the text may be there by then. Other types stored in an unexpected form still succeed.
bool FormatSdrAsText(const WCGMDocument& doc, const CgmSdrMember& m, std::u16string* text, int32_t* lastInteger) {
  if (m.count > 0 && !m.values) return m.dataType != 4 && m.dataType != 13 && m.dataType != 14;
  try {
    if (m.dataType == 1) {
      if (m.storage != kSdrNested) return true;
      const auto* nested = static_cast<const CgmSdrMember*>(m.values);
      // A nested member that fails is passed over. The reset hides nested integers from the
      // caller: a record holding 5 adds "5 " but reports 0.
      for (uint32_t i = 0; i < m.count; ++i)
        if (FormatSdrAsText(doc, nested[i], text, lastInteger)) *lastInteger = 0;
      return true;
    }
    if (IsIntegerType(m.dataType)) {
      for (uint32_t i = 0; i < m.count; ++i) {
        // An integer type in any other storage adds one blank per value and leaves lastInteger as
        // it was.
        if (m.storage == kSdrInt32) {
          const int32_t v = static_cast<const int32_t*>(m.values)[i];
          AppendInteger(text, v);
          *lastInteger = v;
        } else if (m.storage == kSdrUint32) {
          const uint32_t v = static_cast<const uint32_t*>(m.values)[i];
          // The text keeps the full unsigned value: 4294967295 is written as such, although
          // lastInteger receives -1.
          AppendInteger(text, v);
          *lastInteger = static_cast<int32_t>(v);
        } else {
          *text += u' ';
        }
      }
      return true;
    }
    switch (m.dataType) {
      case 12:
        if (m.storage == kSdrDouble)
          for (uint32_t i = 0; i < m.count; ++i) AppendReal(text, static_cast<const double*>(m.values)[i]);
        return true;
      case 16:
        if (m.storage == kSdrVdc) FormatVdcPoints(doc, m, text);
        return true;
      case 4: case 13: case 14:
        return m.storage != kSdrString || FormatStrings(doc, m, text);
      case 3:
        // Each colour is three consecutive numbers, so a count of 2 reads six.
        if (m.storage == kSdrColour)
          for (uint32_t i = 0; i < m.count; ++i)
            for (int c = 0; c < 3; ++c) AppendInteger(text, static_cast<const uint32_t*>(m.values)[i * 3 + c]);
        return true;
      case 17:
        if (m.storage == kSdrInt32)
          for (uint32_t i = 0; i < m.count; ++i) AppendInteger(text, static_cast<const int32_t*>(m.values)[i]);
        else if (m.storage == kSdrUint32)
          for (uint32_t i = 0; i < m.count; ++i) AppendInteger(text, static_cast<const uint32_t*>(m.values)[i]);
        return true;
      default:
        return true;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace cgmimport
