// The language of a code page, as the host's text records keep it: a
// language category that picks the font slot of a text run, and a Windows
// language identifier.
#pragma once
#include <cstdint>

#include "host/mbkxml/host_api.h"

namespace host {

// Language categories: 0 Latin, Greek and Cyrillic scripts; 1 East Asian;
// 2 scripts written right to left or shaped (Hebrew, Arabic, Thai).
enum : uint32_t { kLangCatLatin = 0, kLangCatEastAsian = 1, kLangCatComplex = 2 };

class HOST_API CGlbLang {
 public:
  // Any unknown code page is taken as Latin (US English).
  void SetFromCodePage(uint32_t codePage);
  uint32_t GetLangCat() const { return category_; }
  uint32_t GetLanguageId() const { return languageId_; }

 private:
  uint32_t category_ = kLangCatLatin;
  uint32_t languageId_ = 0x0409;
};

}  // namespace host
