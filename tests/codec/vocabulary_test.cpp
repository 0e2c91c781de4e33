/*
 * Checks the element and keyword tables against the enumerators that index them, then the lookups
 * built on those tables. Elements are found by class and id or by name, and keywords by their
 * position in a caller's list. A failed search gives -1 in all three lookups.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "codec/vocabulary.h"

namespace {

// The enumerators are used as row numbers, so a row added or dropped without its enumerator shifts
// the later names, which the spot checks catch.
TEST(Vocabulary, TablesHaveTheirRowsAndLengths) {
  for (int32_t i = 0; i < kCgmElementCount; ++i)
    EXPECT_EQ(CgmElementTable[i].nameLength, std::strlen(CgmElementTable[i].name)) << i;
  for (int32_t i = 0; i < kCgmKeywordCount; ++i)
    EXPECT_EQ(CgmKeywordTable[i].length, std::strlen(CgmKeywordTable[i].text)) << i;
  EXPECT_STREQ(CgmElementTable[kCgmLine].name, "Line");
  EXPECT_STREQ(CgmElementTable[kCgmCharExp].name, "CharExp");
  EXPECT_STREQ(CgmElementTable[kCgmSegPickPri].name, "SegPickPri");
  EXPECT_STREQ(CgmKeywordTable[kCgmKwINTEGER].text, "INTEGER");
  EXPECT_STREQ(CgmKeywordTable[kCgmKw270].text, "270");
  EXPECT_STREQ(CgmKeywordTable[kCgmKwMM].text, "MM");
}

// Class -1 holds the group names used in element lists; an unknown class (15) or id (99) gives -1.
TEST(Vocabulary, LookupByClassAndId) {
  struct Case {
    int32_t cls, id, code;
  } cases[] = {
      {4, 1, kCgmLine},         {1, 23, kCgmSymbolLibList}, {5, 48, kCgmSymbolLibIndex}, {5, 12, kCgmCharExpan},
      {7, 3, kCgmApsAttr},      {4, 0, kCgmIncrLine},       {0, 0, kCgmNoOp},            {1, 0, kCgmEndMfDefaults},
      {1, 12, kCgmBegMfDefaults}, {-1, 0, kCgmDrawingSet},  {-1, 1, kCgmDrawingPlus},    {-1, 2, kCgmVersion2},
      {-1, 6, kCgmVersion4},    {0, 1, kCgmBegMf},          {8, 7, kCgmSegPickPri},      {15, 1, -1},
      {4, 99, -1},              {2, 20, kCgmApsDir},
  };
  for (const Case& c : cases) EXPECT_EQ(CgmFindElementByCode(c.cls, c.id), c.code) << c.cls << "," << c.id;
}

// An alias such as CharExp has a row of its own, yet the lookup answers with kCgmCharExpan. A
// prefix such as "Lin" does not match.
TEST(Vocabulary, LookupByNameIgnoresCaseAndMapsAliases) {
  struct Case {
    const char* name;
    int32_t code;
  } cases[] = {
      {"LINE", kCgmLine},          {"line", kCgmLine},           {"Line", kCgmLine},
      {"CharExp", kCgmCharExpan},  {"SYMBOLLIST", kCgmSymbolLibList}, {"symbolindex", kCgmSymbolLibIndex},
      {"ObsApsAttr", kCgmApsAttr}, {"Version4", kCgmVersion4},   {"IncrPolygonSet", kCgmIncrPolygonSet},
      {"BEGMFDEFAULTS", kCgmBegMfDefaults}, {"Lin", -1},         {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CgmFindElementByName(c.name, std::strlen(c.name)), c.code) << c.name;
}

// The result is the index within the list passed in, not the keyword code. Whole words must match:
// both CHOR and PIES fail.
TEST(Vocabulary, KeywordPositionIsTheEnumerationValue) {
  const int32_t closeTypes[] = {kCgmKwPIE, kCgmKwCHORD};
  EXPECT_EQ(CgmKeywordPosition(closeTypes, 2, "PIE", 3), 0);
  EXPECT_EQ(CgmKeywordPosition(closeTypes, 2, "CHORD", 5), 1);
  EXPECT_EQ(CgmKeywordPosition(closeTypes, 2, "CHOR", 4), -1);
  EXPECT_EQ(CgmKeywordPosition(closeTypes, 2, "PIES", 4), -1);
}

}  // namespace
