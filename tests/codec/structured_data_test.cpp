/*
 * Tests structured data records from both directions. The reading half hands a bare record in
 * element 102 directly to CgmReadSdr, so that a test can choose the member limit and the arena
 * size. The writing half builds members in memory, writes them as the attribute's record string
 * and passes the finished bytes through a whole reader, whose callback turns the members into
 * text. Both halves compare that text form. A written record depends on the precisions held in the
 * writer, so each precision element must be written, and its field updated, before the attribute
 * that uses it.
 */
#include "codec/structured_data.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codec/vocabulary.h"
#include "tests/codec/codec_test_util.h"
#include "tests/codec/decoder_test_support.h"

namespace {

using dectest::Be16;
using dectest::Cat;
using dectest::Elem;
using dectest::Metafile;
using dectest::MembersText;

// ---- Reading, through a decoder that holds only the record --------------------

struct SdrResult {
  // 1 is neither success nor one of the negative codes expected below, so a test that never
  // reaches element 102 fails on its status check.
  int status = 1;
  uint32_t count = 0;
  std::string members;
  uint32_t form = 0;
};

// Reads element 102 as a bare record of at most maxMembers, in an arena of
// arenaSize bytes of the scratch buffer.
SdrResult ReadRecord(const std::vector<uint8_t>& input, uint32_t maxMembers, uint64_t arenaSize, int raw = 0) {
  SdrResult out;
  cgmtest::ReadWith(input, kCgmApsAttr, [&](CgmReader* r, CgmElementHeader* h) {
    // maxMembers has to stay within this array's size, because the limit passed by the caller is
    // what bounds the members read.
    CgmSdrMember members[kCgmApsAttrMaxMembers];
    uint8_t* arena = r->scratch;
    uint64_t left = arenaSize;
    out.status = CgmReadSdr(r, h, maxMembers, &arena, &left, members, &out.count, raw);
    // The text is made here because the array ends with this callback. It covers only the members
    // counted, so after a failed read it still shows those that were completed.
    out.members = MembersText(members, out.count);
    out.form = r->sdrForm;
    EXPECT_LE(static_cast<uint64_t>(arena - r->scratch), arenaSize);
    // The pointer and the remaining size must move together: every byte taken from the arena
    // appears in both. This is checked for each read, including those that fail.
    EXPECT_EQ(arenaSize - left, static_cast<uint64_t>(arena - r->scratch));
    // What is left of the element, so that the read goes on.
    return CgmIsBinary(r) ? CgmDecoderEnd(r, h, 0) : CgmTxtSkipElement(r);
  });
  return out;
}

std::vector<uint8_t> Bin(std::initializer_list<std::vector<uint8_t>> elements) { return Metafile(elements); }
// The body has to end its own elements with a semicolon; only BEGMF and ENDMF are supplied here.
std::vector<uint8_t> Txt(const std::string& body) { return dectest::Text("BEGMF 'x';\n" + body + "\nENDMF;\n"); }

TEST(StructuredDataRead, FormDecisionAndStickiness) {
  // In binary this description makes the reader take the record inline, without a string around
  // it. The records in ArenaLimits that come without a description are read as wrapped.
  auto inlineDesc = Elem(1, 2, dectest::Str("INTERCAP"));
  auto member = Cat({Be16(6), Be16(1), Be16(5)});
  {
    SdrResult r = ReadRecord(Bin({inlineDesc, Elem(9, 1, member)}), 64, 65536);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("[t6x1:5]", r.members);
    EXPECT_EQ(uint32_t{kSdrFormInline}, r.form);
  }
  {
    // 2 1 16.5: decided inline, first member of type 2; the ".5" then fails
    // the next member.
    SdrResult r = ReadRecord(Txt("MFDESC 'ActiveCGM';\nAPSATTR 2 1 16.5;"), 64, 65536);
    // A bad member fails the element in the inline form, but the member read before it stays
    // counted: type 2, count 1, value 16.
    EXPECT_EQ(-6, r.status);
    EXPECT_EQ("[t2x1:16]", r.members);
    EXPECT_EQ(uint32_t{kSdrFormInline}, r.form);
  }
  {
    // The description is the same as in the previous case, yet the opening quote makes the form
    // wrapped. In clear text the description alone therefore does not settle the form.
    SdrResult r = ReadRecord(Txt("MFDESC 'ActiveCGM';\nAPSATTR '2 1 16';"), 64, 65536);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("[t2x1:16]", r.members);
    EXPECT_EQ(uint32_t{kSdrFormWrapped}, r.form);
  }
  {
    // A decision needs the separator after what came before.
    SdrResult r = ReadRecord(Txt("MFDESC 'ActiveCGM';\nAPSATTR;"), 64, 65536);
    EXPECT_EQ(-6, r.status);
  }
}

TEST(StructuredDataRead, ArenaLimits) {
  auto wrapped = Elem(9, 1, dectest::StrBytes(Cat({Be16(6), Be16(2), Be16(5), Be16(6)})));
  EXPECT_EQ("[t6x2:5,6]", ReadRecord(Bin({wrapped}), 64, 65536).members);
  // The record's string is stored first: 8 bytes fill an arena of 8, and the
  // values then end the member list (inside a wrapped record that is no failure).
  SdrResult full = ReadRecord(Bin({wrapped}), 64, 8);
  EXPECT_EQ(0, full.status);
  EXPECT_EQ("[]", full.members);
  // A string longer than the arena fails the element.
  EXPECT_EQ(-12, ReadRecord(Bin({wrapped}), 64, 7).status);
  // The record's text is 7 characters long, so it already fails to fit an arena of 4 before any
  // member is parsed.
  EXPECT_EQ(-12, ReadRecord(Txt("APSATTR '6 2 5 6';"), 64, 4).status);
  // Inline values beyond the arena fail the element.
  auto inlineDesc = Elem(1, 2, dectest::Str("GEOMEDIA"));
  // The two strings have only 11 characters between them, yet 40 bytes are too few and 64 are
  // enough: the arena holds more than the characters.
  EXPECT_EQ(-12, ReadRecord(Bin({inlineDesc, Elem(9, 1, Cat({Be16(13), Be16(2), dectest::Str("abcdefghij"),
                                                                 dectest::Str("x")}))}),
                            64, 40)
                     .status);
  EXPECT_EQ("[t13x2:'abcdefghij','x']",
            ReadRecord(Bin({inlineDesc, Elem(9, 1, Cat({Be16(13), Be16(2), dectest::Str("abcdefghij"),
                                                         dectest::Str("x")}))}),
                       64, 64)
                .members);
}

TEST(StructuredDataRead, MaximumMembersAndRawRecords) {
  auto two = Elem(9, 1, dectest::StrBytes(Cat({Be16(6), Be16(1), Be16(5), Be16(6), Be16(1), Be16(6)})));
  // The limit stops the read after the first member without an error report in the result; the
  // second, with value 6, is simply not returned.
  EXPECT_EQ("[t6x1:5]", ReadRecord(Bin({two}), 1, 65536).members);
  // Raw reading returns all 12 bytes as a single member of type 20, so a limit of one does not cut
  // the record short.
  EXPECT_EQ("[t20x1:raw000600010005000600010006]", ReadRecord(Bin({two}), 1, 65536, 1).members);
  // Clear text has no raw form: the record is parsed.
  EXPECT_EQ("[t6x1:5]", ReadRecord(Txt("APSATTR '6 1 5 6 1 6';"), 1, 65536, 1).members);
  // With one member the element goes on after the record, so no terminator is needed.
  EXPECT_EQ("[t6x1:5]", ReadRecord(Txt("APSATTR '6 1 5' 12;"), 1, 65536).members);
  EXPECT_EQ(0u, ReadRecord(Bin({two}), 0, 65536).count);
}

// ---- Writing, and reading back through APPLICATION STRUCTURE ATTRIBUTE ---------

struct Precisions {
  // These are precision codes, not widths. Bits converts the index and integer codes, while the
  // real code selects a row in WriteRealPrecision.
  uint32_t index;
  uint32_t integer;
  uint32_t real;
};

// Code 0 gives 8 bits, code 1 gives 16 and code 3 gives 32.
int32_t Bits(uint32_t code) { return static_cast<int32_t>(8 * (code + 1)); }

// One integer-kind element announcing a precision, then the writer's state.
void WritePrecision(CgmWriter* w, int32_t code, int32_t bits, uint32_t* field, uint32_t value) {
  CgmElementWriteState s;
  // The announcement itself is encoded in the integer precision still in force, so its size is
  // taken from the writer before the field changes. Setting the field earlier would write the
  // element at a width the reader has not yet been told about.
  CgmInitWriteState(&s, code, static_cast<uint64_t>(CgmIntegerKindSize(w, kCgmIntInteger)));
  // A failed ASSERT leaves only this helper: the field keeps its old value and the calling test
  // goes on.
  ASSERT_EQ(0, CgmWriteBeginElement(w, &s));
  ASSERT_EQ(0, CgmWriteInteger(w, &s, kCgmIntInteger, bits));
  ASSERT_EQ(0, CgmWriteEndElement(w, &s));
  *field = value;
}

void WriteRealPrecision(CgmWriter* w, uint32_t precision) {
  // The code is used directly as the row index, so it must be 0 to 3 and the rows must keep the
  // order of the codes. Each row holds the form and two widths; 9 and 23 make up a 32-bit real, 12
  // and 52 a 64-bit one.
  static const int32_t kForms[4][3] = {{1, 16, 16}, {1, 32, 32}, {0, 9, 23}, {0, 12, 52}};
  const int32_t* f = kForms[precision];
  CgmElementWriteState s;
  // The form takes 2 bytes and the two widths take one integer each, so 16-bit integers give 2 + 2
  // * 2 = 6 bytes.
  CgmInitWriteState(&s, kCgmRealPrec, 2 + 2 * static_cast<uint64_t>(CgmIntegerKindSize(w, kCgmIntInteger)));
  ASSERT_EQ(0, CgmWriteBeginElement(w, &s));
  ASSERT_EQ(0, CgmWriteInteger(w, &s, kCgmIntEnum, f[0]));
  ASSERT_EQ(0, CgmWriteInteger(w, &s, kCgmIntInteger, f[1]));
  ASSERT_EQ(0, CgmWriteInteger(w, &s, kCgmIntInteger, f[2]));
  ASSERT_EQ(0, CgmWriteEndElement(w, &s));
  w->realPrecision = precision;
}

// APPLICATION STRUCTURE ATTRIBUTE the way the writer functions write it:
// members of count 0 left out, the record as one string.
int WriteApsAttr(CgmWriter* w, const std::string& name, std::vector<CgmSdrMember>& members) {
  uint64_t recordSize = 0;
  for (const CgmSdrMember& m : members) {
    // All sizes are found before any output, so a member that cannot be sized returns its error
    // with nothing written. Members of count 0 have size 0 and do not disturb the sum.
    int64_t n = CgmSdrBinarySize(w, &m);
    if (n < 0) return static_cast<int>(n);
    recordSize += static_cast<uint64_t>(n);
  }
  CgmElementWriteState s;
  // Binary needs the element's length up front, clear text does not. For the name "n" and a record
  // of 23 bytes, each string has one length byte, which gives 2 + 24 = 26.
  CgmInitWriteState(&s, kCgmApsAttr,
                    CgmWriterIsBinary(w) ? CgmStringBinarySize(name.size()) + CgmStringBinarySize(recordSize) : 0);
  int st = CgmWriteBeginElement(w, &s);
  if (st == 0) st = CgmWriteString(w, &s, cgmtest::Str(name));
  CgmSdrNesting nesting{};
  if (st == 0) st = CgmWriteBeginSdr(w, &s, &nesting, nullptr);
  // The reference is not const because CgmWriteSdr sets the storage field of the member it writes.
  for (CgmSdrMember& m : members)
    if (st == 0 && m.count != 0) st = CgmWriteSdr(w, &s, &nesting, &m);
  // Skipped after a refused member, which has already closed the record; SizesAndRefusedTypes
  // checks this.
  if (st == 0) st = CgmWriteEndSdr(w, &s, &nesting, nullptr);
  if (st == 0) st = CgmWriteEndElement(w, &s);
  return st;
}

CgmString Lit(const char* text) {
  // The string points at the caller's characters and leaves out the terminating zero, so the text
  // must outlive it; the callers pass literals.
  return CgmString{static_cast<uint32_t>(std::strlen(text)), reinterpret_cast<const uint8_t*>(text)};
}

// Members of every type but the nested one, in values that fit 8-bit
// integer, index and colour precisions and every real precision.
struct MemberSet {
  uint32_t ci[2] = {3, 200};
  // A direct colour has three components, so these six values make a member of count 2, not 6.
  uint32_t cd[6] = {1, 2, 3, 250, 251, 252};
  int32_t name[1] = {-7};
  int32_t en[1] = {2};
  int32_t in[2] = {-100, 100};
  int32_t if8[2] = {-128, 127};
  int32_t if16[1] = {-32768};
  int32_t if32[1] = {-2147483647};
  int32_t ix[1] = {5};
  // Both values are whole multiples of a quarter, so fixed and floating forms hold them exactly
  // and one expected text serves every precision.
  double re[2] = {1.5, -2.25};
  CgmString s[2] = {Lit("ab"), Lit("")};
  CgmString sf[1] = {Lit("x \"y\"")};
  int32_t vc[1] = {12};
  CgmVdc vdc[2];
  uint32_t cco[1] = {255};
  uint32_t ui8[1] = {255};
  // This is above the largest signed 32-bit value, so passing through a signed integer would show
  // up as a negative number.
  uint32_t ui32[1] = {4000000000u};
  uint32_t bs[1] = {65535};
  uint32_t cl[1] = {1};
  uint32_t ui16[1] = {2};
  MemberSet() {
    vdc[0].tag = 0;
    vdc[0].i = 7;
    vdc[1].tag = 0;
    vdc[1].i = -7;
  }
  // The members point into this object, which must therefore outlive the returned vector. The last
  // entry has count 0 and no data; WriteApsAttr leaves it out, so kMembersText has nothing for it.
  std::vector<CgmSdrMember> Members() {
    // The storage field is set by the writer from the type.
    return {{2, 2, 0, 0, ci},  {3, 2, 0, 0, cd},   {4, 1, 0, 0, name}, {5, 1, 0, 0, en},  {6, 2, 0, 0, in},
            {8, 2, 0, 0, if8}, {9, 1, 0, 0, if16}, {10, 1, 0, 0, if32}, {11, 1, 0, 0, ix}, {12, 2, 0, 0, re},
            {13, 2, 0, 0, s},  {14, 1, 0, 0, sf},  {15, 1, 0, 0, vc},  {16, 2, 0, 0, vdc}, {17, 1, 0, 0, cco},
            {18, 1, 0, 0, ui8}, {19, 1, 0, 0, ui32}, {20, 1, 0, 0, bs}, {21, 1, 0, 0, cl},  {22, 1, 0, 0, ui16},
            {6, 0, 0, 0, nullptr}};
  }
};

// Commas separate the values of a member and slashes the components of one colour. The same text
// is expected from binary and from clear text.
const char* kMembersText =
    "[t2x2:3,200 t3x2:1/2/3,250/251/252 t4x1:-7 t5x1:2 t6x2:-100,100 t8x2:-128,127 t9x1:-32768 "
    "t10x1:-2147483647 t11x1:5 t12x2:1.5,-2.25 t13x2:'ab','' t14x1:'x \"y\"' t15x1:12 t16x2:7,-7 t17x1:255 "
    "t18x1:255 t19x1:4000000000 t20x1:65535 t21x1:1 t22x1:2]";

CgmCallbackResult OnApsAttr(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmApsAttr* a = va_arg(ap, const CgmApsAttr*);
  va_end(ap);
  return dectest::Record(info, dectest::Quote(a->name) + " " + MembersText(a->members, a->memberCount));
}

std::string ReadBack(const std::vector<uint8_t>& bytes, int* status) {
  dectest::TestReader t(bytes);
  t.On(kCgmApsAttr, OnApsAttr);
  *status = t.Read();
  return dectest::Join(t.capture.events);
}

TEST(StructuredDataWrite, EveryMemberTypeReadsBackUnderEveryPrecision) {
  // The last row gives indexes and integers different widths, so a member written with one and
  // read with the other cannot pass unnoticed.
  const Precisions table[] = {
      {kCgmPrec8, kCgmPrec8, kCgmRealFixed16},
      {kCgmPrec16, kCgmPrec16, kCgmRealFloat32},
      {kCgmPrec24, kCgmPrec24, kCgmRealFixed32},
      {kCgmPrec32, kCgmPrec32, kCgmRealFloat64},
      {kCgmPrec16, kCgmPrec32, kCgmRealFixed16},
  };
  for (const Precisions& p : table) {
    cgmtest::WriterOver out(true);
    CgmWriter* w = out.writer;
    ASSERT_EQ(0, cgmtest::WriteStringElement(w, kCgmBegMf, "sdr"));
    WritePrecision(w, kCgmIndexPrec, Bits(p.index), &w->indexPrecision, p.index);
    WritePrecision(w, kCgmIntegerPrec, Bits(p.integer), &w->integerPrecision, p.integer);
    // The integer precision has already changed here, so the two widths of the real precision are
    // written in the new size. The largest of them is 52, which fits even 8 bits.
    WriteRealPrecision(w, p.real);
    MemberSet set;
    std::vector<CgmSdrMember> members = set.Members();
    ASSERT_EQ(0, WriteApsAttr(w, "attr", members)) << p.index << " " << p.integer << " " << p.real;
    ASSERT_EQ(0, cgmtest::WriteEmptyElement(w, kCgmEndMf));
    int status = 1;
    EXPECT_EQ(std::string("102:'attr' ") + kMembersText, ReadBack(out.Finish(), &status))
        << p.index << " " << p.integer << " " << p.real;
    EXPECT_EQ(0, status);
  }
}

TEST(StructuredDataWrite, EveryMemberTypeReadsBackInClearText) {
  cgmtest::WriterOver out(false);
  CgmWriter* w = out.writer;
  ASSERT_EQ(0, cgmtest::WriteStringElement(w, kCgmBegMf, "sdr"));
  MemberSet set;
  std::vector<CgmSdrMember> members = set.Members();
  ASSERT_EQ(0, WriteApsAttr(w, "attr", members));
  ASSERT_EQ(0, cgmtest::WriteEmptyElement(w, kCgmEndMf));
  std::vector<uint8_t> bytes = out.Finish();
  int status = 1;
  EXPECT_EQ(std::string("102:'attr' ") + kMembersText, ReadBack(bytes, &status))
      << std::string(bytes.begin(), bytes.end());
  EXPECT_EQ(0, status);
}

TEST(StructuredDataWrite, NestedMembersAreWrappedInTheirOwnString) {
  int32_t five[1] = {5}, seven[1] = {7}, nine[1] = {9};
  CgmSdrMember inner[1] = {{6, 1, 0, 0, seven}};
  for (bool binary : {true, false}) {
    cgmtest::WriterOver out(binary);
    CgmWriter* w = out.writer;
    ASSERT_EQ(0, cgmtest::WriteStringElement(w, kCgmBegMf, "sdr"));
    std::vector<CgmSdrMember> members = {{6, 1, 0, 0, five}, {1, 1, 0, 0, inner}, {6, 1, 0, 0, nine}};
    // Type and count take 2 bytes each at the starting precision, then come one length byte and
    // the 6 bytes of the inner member.
    EXPECT_EQ(4 + 7, CgmSdrBinarySize(w, &members[1]));
    ASSERT_EQ(0, WriteApsAttr(w, "n", members));
    ASSERT_EQ(0, cgmtest::WriteEmptyElement(w, kCgmEndMf));
    std::vector<uint8_t> bytes = out.Finish();
    std::string text(bytes.begin(), bytes.end());
    if (binary) {
      // The record: 5, then type 1 count 1 and the nested member as a string of 6 bytes, then 9.
      const uint8_t record[] = {23, 0, 6, 0, 1, 0, 5, 0, 1, 0, 1, 6, 0, 6, 0, 1, 0, 7, 0, 6, 0, 1, 0, 9};
      // The size is given explicitly because the record contains zero bytes, which would end a C
      // string early.
      EXPECT_NE(std::string::npos, text.find(std::string(reinterpret_cast<const char*>(record), sizeof record)));
    } else {
      // The nested string uses the other kind of quote, so its quotes do not end the record's
      // string.
      EXPECT_NE(std::string::npos, text.find("' 6 1 5 1 1 \" 6 1 7\" 6 1 9'")) << text;
    }
    int status = 1;
    // Nesting inside a wrapped record is refused, so reading stops there.
    EXPECT_EQ("102:'n' [t6x1:5]", ReadBack(bytes, &status)) << text;
    EXPECT_EQ(0, status);
  }
}

TEST(StructuredDataWrite, RawRecordsAreWrittenBackAsTheyWereRead) {
  const uint8_t bytes[] = {0, 6, 0, 1, 0, 5, 0, 13, 0, 1, 2, 'h', 'i'};
  // For raw storage the fourth field is the number of bytes, and they go out as they are: the size
  // is 13, with no type or count added for the member itself.
  CgmSdrMember raw{20, 1, kSdrRawBytes, sizeof bytes, const_cast<uint8_t*>(bytes)};
  cgmtest::WriterOver out(true);
  CgmWriter* w = out.writer;
  ASSERT_EQ(static_cast<int64_t>(sizeof bytes), CgmSdrBinarySize(w, &raw));
  ASSERT_EQ(0, cgmtest::WriteStringElement(w, kCgmBegMf, "sdr"));
  std::vector<CgmSdrMember> members = {raw};
  ASSERT_EQ(0, WriteApsAttr(w, "n", members));
  ASSERT_EQ(0, cgmtest::WriteEmptyElement(w, kCgmEndMf));
  int status = 1;
  // The bytes already hold two complete members, so an ordinary read returns those and not one
  // member of type 20.
  EXPECT_EQ("102:'n' [t6x1:5 t13x1:'hi']", ReadBack(out.Finish(), &status));
  EXPECT_EQ(0, status);

  cgmtest::WriterOver text(false);
  EXPECT_EQ(-14, CgmSdrBinarySize(text.writer, &raw));
}

TEST(StructuredDataWrite, SizesAndRefusedTypes) {
  cgmtest::WriterOver out(true);
  CgmWriter* w = out.writer;
  int32_t one[1] = {1};
  const std::string a300(300, 'a');
  CgmString longText[1] = {cgmtest::Str(a300)};
  CgmSdrMember empty{6, 0, 0, 0, nullptr};
  CgmSdrMember strings{13, 1, 0, 0, longText};
  CgmSdrMember reserved{7, 1, 0, 0, one};
  CgmSdrMember nestedLong[1] = {strings};
  CgmSdrMember outer{1, 1, 0, 0, nestedLong};
  EXPECT_EQ(0, CgmSdrBinarySize(w, &empty));
  // A string of 300 bytes needs three length bytes where a short one needs one. The outer member
  // below pays for them twice, once for its own string and once for the inner one.
  EXPECT_EQ(2 + 2 + 3 + 300, CgmSdrBinarySize(w, &strings));
  EXPECT_EQ(2 + 2 + 3 + (2 + 2 + 3 + 300), CgmSdrBinarySize(w, &outer));
  EXPECT_EQ(-14, CgmSdrBinarySize(w, &reserved));

  // A refused member ends the record and leaves the output undiverted.
  ASSERT_EQ(0, cgmtest::WriteStringElement(w, kCgmBegMf, "sdr"));
  CgmElementWriteState s;
  // The 10 bytes announced are never filled, because the element is abandoned after the refusal.
  CgmInitWriteState(&s, kCgmApsAttr, 10);
  ASSERT_EQ(0, CgmWriteBeginElement(w, &s));
  CgmSdrNesting nesting{};
  ASSERT_EQ(0, CgmWriteBeginSdr(w, &s, &nesting, nullptr));
  EXPECT_TRUE(CgmOutputIsDiverted(w));
  EXPECT_EQ(-14, CgmWriteSdr(w, &s, &nesting, &reserved));
  EXPECT_FALSE(CgmOutputIsDiverted(w));
  EXPECT_EQ(0u, nesting.level);
  // The refusal is kept in the writer as well as returned.
  EXPECT_EQ(-14, w->status);
}

}  // namespace
