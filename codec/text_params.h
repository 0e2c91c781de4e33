// Clear-text parameter steps shared by decoders: each returns 0 or the
// stored status (-6 for syntax, or the input's status after an input failure).
#pragma once
#include <cstdint>

#include "codec/cleartext_encoding.h"

namespace text_params {

inline int Syntax(CgmReader* r, const uint8_t* fail) { return CgmTxtFailStatus(r, *fail, kCgmReadSyntax); }

// The blank between the element name and its first parameter.
inline int RequireBlank(CgmReader* r, uint8_t* fail) {
  return CgmTxtSkipRequiredSpace(r, fail) ? kCgmReadOk : Syntax(r, fail);
}

inline int RequireSeparator(CgmReader* r, uint8_t* fail) {
  return CgmTxtSkipSeparator(r, fail) ? kCgmReadOk : Syntax(r, fail);
}

// The element terminator with the blanks and comments after it.
inline int RequireEnd(CgmReader* r, uint8_t* fail) {
  return CgmTxtEndElement(r, fail) ? kCgmReadOk : Syntax(r, fail);
}

// After a list entry: the terminator (kEnded) or a separator (0). The blanks
// before a missing terminator are given back, since they may be the separator.
inline constexpr int kEnded = 1;
inline int EndOrSeparator(CgmReader* r, uint8_t* fail) {
  if (!CgmStreamOpenMark(r)) return CgmReaderFail(r, kCgmReadNoMemory);
  bool ended = CgmTxtEndElement(r, fail);
  if (!ended) CgmStreamRestoreMark(r);
  CgmStreamCloseMark(r);
  return ended ? kEnded : RequireSeparator(r, fail);
}

inline int Int(CgmReader* r, uint8_t* fail, int32_t* value) {
  return CgmTxtReadInt(r, fail, value) ? kCgmReadOk : Syntax(r, fail);
}

// A separator, then an integer.
inline int SepInt(CgmReader* r, uint8_t* fail, int32_t* value) {
  int st = RequireSeparator(r, fail);
  return st < 0 ? st : Int(r, fail, value);
}

inline int Real(CgmReader* r, uint8_t* fail, double* value) {
  return CgmTxtReadReal(r, fail, value) ? kCgmReadOk : Syntax(r, fail);
}

inline int SepReal(CgmReader* r, uint8_t* fail, double* value) {
  int st = RequireSeparator(r, fail);
  return st < 0 ? st : Real(r, fail, value);
}

inline int Point(CgmReader* r, uint8_t* fail, CgmPoint* point) {
  return CgmTxtReadPoint(r, fail, point) ? kCgmReadOk : Syntax(r, fail);
}

// A keyword of list as its position: -6 when none follows, -13 when it is
// not in the list (stored).
inline int Keyword(CgmReader* r, uint8_t* fail, const int32_t* list, uint32_t count, int32_t* value) {
  int st = CgmTxtReadEnumKeyword(r, fail, list, count, value);
  if (st == kCgmReadSyntax) return Syntax(r, fail);
  return CgmReaderFail(r, st);
}

// A keyword that must be followed by the terminator; when it is not, the
// keyword is given back and the result is -6.
inline int KeywordThenEnd(CgmReader* r, uint8_t* fail, const int32_t* list, uint32_t count, int32_t* value) {
  if (!CgmStreamOpenMark(r)) return CgmReaderFail(r, kCgmReadNoMemory);
  int st = CgmTxtReadEnumKeyword(r, fail, list, count, value);
  if (st == kCgmReadOk && !CgmTxtEndElement(r, fail)) {
    CgmStreamRestoreMark(r);
    st = kCgmReadSyntax;
  }
  CgmStreamCloseMark(r);
  if (st == kCgmReadSyntax) return Syntax(r, fail);
  return CgmReaderFail(r, st);
}

// A quoted string into the caller's buffer (or a block that replaces it).
inline int String(CgmReader* r, uint8_t* fail, CgmString* text, uint64_t bufferSize) {
  return CgmTxtReadString(r, fail, text, bufferSize) ? kCgmReadOk : Syntax(r, fail);
}

}  // namespace text_params
