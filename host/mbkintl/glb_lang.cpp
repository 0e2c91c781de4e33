/*
 * Looks up the language category and identifier of a code page in a fixed table.
 */
#include "host/mbkintl/glb_lang.h"

namespace host {

namespace {

struct LangRow {
  uint32_t codePage;
  uint32_t category;
  uint32_t languageId;
};

constexpr LangRow kLanguages[] = {
    {932, kLangCatEastAsian, 0x0411},  {936, kLangCatEastAsian, 0x0804},  {949, kLangCatEastAsian, 0x0412},
    {950, kLangCatEastAsian, 0x0404},  {874, kLangCatComplex, 0x041E},    {1255, kLangCatComplex, 0x040D},
    {1256, kLangCatComplex, 0x0401},   {1250, kLangCatLatin, 0x0405},     {1251, kLangCatLatin, 0x0419},
    {1253, kLangCatLatin, 0x0408},     {1254, kLangCatLatin, 0x041F},     {1257, kLangCatLatin, 0x0426},
    {1258, kLangCatLatin, 0x042A},
};

}  // namespace

void CGlbLang::SetFromCodePage(uint32_t codePage) {
  // The fallback is set first, so a page without a row, such as 1252, does not keep the result of
  // an earlier call. Page 932 then replaces it with the East Asian category and 0x0411.
  category_ = kLangCatLatin;
  languageId_ = 0x0409;
  for (const LangRow& row : kLanguages)
    if (row.codePage == codePage) {
      category_ = row.category;
      languageId_ = row.languageId;
      return;
    }
}

}  // namespace host
