/*
 * Feeds hand-built binary and clear-text metafiles to a reader and compares the read status, the
 * text of the callback events and the precisions and modes left in the reader. The callbacks turn
 * their variadic arguments into text and pass it to Record, which adds it to the capture as one
 * event. RegisterAll ties element codes to the callback with the matching argument shape and must
 * run before the read. RunCases gives each table row a reader of its own, sets the callback
 * answer, reads, joins the events with " | " and leaves the state comparison to ExpectState.
 */
#include "codec/descriptor_decoders.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codec/vocabulary.h"
#include "tests/codec/decoder_test_support.h"

using namespace dectest;

namespace {

// ---- Callbacks: one text line per element ------------------------------------

CgmCallbackResult OnInt(const CgmCallbackInfo* info, ...) {
  // Parameters arrive as variadic arguments, so the type named in va_arg has to match what is
  // passed for the element. A mismatch is undefined behaviour that the compiler does not catch.
  va_list ap;
  va_start(ap, info);
  int v = va_arg(ap, int);
  va_end(ap);
  return Record(info, std::to_string(v));
}

// With no argument to read, the event is just the code and a colon, as in "15: | 16:".
CgmCallbackResult OnNone(const CgmCallbackInfo* info, ...) { return Record(info, ""); }

CgmCallbackResult OnString(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmString* s = va_arg(ap, const CgmString*);
  va_end(ap);
  // Strings above 40 bytes are recorded by length alone, so a name of 70000 bytes becomes
  // "len70000" and the expected text stays readable.
  return Record(info, s->length > 40 ? "len" + std::to_string(s->length) : Quote(*s));
}

CgmCallbackResult OnNoOp(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  // The count is fetched as 64 bits; fetching it as int, like the other single values, would not
  // match the argument.
  uint64_t n = va_arg(ap, uint64_t);
  va_end(ap);
  return Record(info, std::to_string(n));
}

// Serves the precision elements in both encodings. Binary reports the bit count and a zero,
// "20:32,0", while clear text reports the smallest and largest value, "20:-32768,32767".
CgmCallbackResult OnPair(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  int a = va_arg(ap, int);
  int b = va_arg(ap, int);
  va_end(ap);
  return Record(info, std::to_string(a) + "," + std::to_string(b));
}

CgmCallbackResult OnRealPrec(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  // The two reals come before the unsigned integer, and the order of the va_arg calls must follow
  // that. Binary (0, 9, 23) gives "21:0,9,23", and clear text gives "21:-32767,32767,6".
  double a = va_arg(ap, double);
  double b = va_arg(ap, double);
  uint32_t c = va_arg(ap, uint32_t);
  va_end(ap);
  return Record(info, Num(a) + "," + Num(b) + "," + std::to_string(c));
}

CgmCallbackResult OnScale(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  int mode = va_arg(ap, int);
  // A float passed through the ellipsis is promoted to double, so double is the only type that can
  // be fetched here.
  double f = va_arg(ap, double);
  va_end(ap);
  return Record(info, std::to_string(mode) + "," + Num(f));
}

CgmCallbackResult OnCharSets(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmCharSetList* l = va_arg(ap, const CgmCharSetList*);
  va_end(ap);
  std::string s = "[";
  // The blank goes before each entry except the first, and the type number is joined directly to
  // its quoted designation: types 0 and 4 give "[0'B' 4'%/I']".
  for (uint32_t i = 0; i < l->count; ++i) s += (i ? " " : "") + std::to_string(l->types[i]) + Quote(l->designations[i]);
  return Record(info, s + "]");
}

CgmCallbackResult OnExtent(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  // Two separate arrays of three components arrive, the minimum first; they are printed on either
  // side of a slash, as in "0,1,2/255,254,253".
  const uint32_t* lo = va_arg(ap, const uint32_t*);
  const uint32_t* hi = va_arg(ap, const uint32_t*);
  va_end(ap);
  return Record(info, std::to_string(lo[0]) + "," + std::to_string(lo[1]) + "," + std::to_string(lo[2]) + "/" +
                          std::to_string(hi[0]) + "," + std::to_string(hi[1]) + "," + std::to_string(hi[2]));
}

CgmCallbackResult OnElemList(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmElementList* l = va_arg(ap, const CgmElementList*);
  va_end(ap);
  std::string s = "[";
  for (uint32_t i = 0; i < l->count; ++i) s += (i ? " " : "") + std::to_string(l->codes[i]);
  // An empty list is expected to come with a null codes pointer. Any other pointer adds "non-null"
  // to the text, so the expectation "27:[]" checks the pointer as well as the count.
  if (l->count == 0 && l->codes != nullptr) s += "non-null";
  return Record(info, s + "]");
}

CgmCallbackResult OnMessage(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmMessage* m = va_arg(ap, const CgmMessage*);
  va_end(ap);
  return Record(info, std::to_string(m->action) + Quote(m->text));
}

// Registered for both the escape and the application data element, since both deliver an
// identifier with a data string. The identifier is printed with its sign, as in "95:-3''".
CgmCallbackResult OnEscape(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmEscape* e = va_arg(ap, const CgmEscape*);
  va_end(ap);
  return Record(info, std::to_string(e->identifier) + Quote(e->data));
}

CgmCallbackResult OnAsf(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmAsfList* l = va_arg(ap, const CgmAsfList*);
  va_end(ap);
  std::string s = "[";
  // Each pair is written as type=value, so an attribute type of 18 with value 0 reads "18=0".
  for (uint32_t i = 0; i < l->count; ++i)
    s += (i ? " " : "") + std::to_string(l->types[i]) + "=" + std::to_string(l->values[i]);
  return Record(info, s + "]");
}

// Groups the element codes by the arguments their callbacks receive. A new code has to join the
// group of its argument shape, because a callback with another shape would fetch the wrong types.
void RegisterAll(TestReader& t) {
  for (int32_t code : {6, 17, 23, 24, 25, 64, 65, 66, 69, 70, 79, 80, 81, 82, 83, 84, 85, 117, 121, 130, 151, 152,
                       156, 158, 159, 162, 165, 166, 168, 34, 35, 36, 37, 143, 19, 32})
    t.On(code, OnInt);
  for (int32_t code : {15, 16, 29, 100, 101, 104, 109, 118, 119, 120, 122, 123, 124, 125, 126, 150}) t.On(code, OnNone);
  t.On(kCgmBegPic, OnString);
  t.On(kCgmMfDesc, OnString);
  t.On(kCgmNoOp, OnNoOp);
  // Integer, VDC integer, index and name precision share the two-integer form. The colour
  // precisions 23 and 24 deliver a single integer and are therefore registered with OnInt.
  for (int32_t code : {20, 40, 22, 127}) t.On(code, OnPair);
  t.On(kCgmRealPrec, OnRealPrec);
  t.On(kCgmVdcRealPrec, OnRealPrec);
  t.On(kCgmScaleMode, OnScale);
  t.On(kCgmCharSetList, OnCharSets);
  t.On(kCgmColrValueExt, OnExtent);
  t.On(kCgmMfElemList, OnElemList);
  t.On(kCgmMessage, OnMessage);
  t.On(kCgmEscape, OnEscape);
  t.On(kCgmApplData, OnEscape);
  t.On(kCgmAsf, OnAsf);
}

// Reader state after the read; -1 leaves a field unchecked.
struct State {
  // The fields are 64 bits wide and signed so that -1 lies outside the range of the reader's
  // 32-bit values, and any real value, zero included, can still be expected.
  int64_t integerPrecision = -1;
  int64_t realPrecision = -1;
  int64_t vdcType = -1;
  int64_t colourMode = -1;
  int64_t colourPrecision = -1;
  int64_t colourIndexPrecision = -1;
  int64_t indexPrecision = -1;
  int64_t namePrecision = -1;
  int64_t vdcIntegerPrecision = -1;
  int64_t lineWidthMode = -1;
  int64_t sdrForm = -1;
};

// One table row. The callback for answerCode returns answer: 1 and 2 abort the read with -7, 3
// stops it with -8, and 7 has no effect. The default code of -1 stands for no element, so rows
// that omit it let the read run on.
struct Case {
  const char* name;
  Bytes input;
  int status;
  std::string events;
  State state;
  int32_t answerCode = -1;
  int32_t answer = 0;
};

void ExpectState(const CgmReader* r, const State& s, const char* name) {
  auto check = [&](int64_t want, uint32_t got, const char* field) {
    // Only fields that the row names are compared. The cast after this test cannot lose anything,
    // because the expected values are small and not negative.
    if (want >= 0) {
      EXPECT_EQ(static_cast<uint32_t>(want), got) << name << ": " << field;
    }
  };
  check(s.integerPrecision, r->integerPrecision, "integer precision");
  check(s.realPrecision, r->realPrecision, "real precision");
  check(s.vdcType, r->vdcType, "VDC type");
  check(s.colourMode, r->colourMode, "colour mode");
  check(s.colourPrecision, r->colourPrecision, "colour precision");
  check(s.colourIndexPrecision, r->colourIndexPrecision, "colour index precision");
  check(s.indexPrecision, r->indexPrecision, "index precision");
  check(s.namePrecision, r->namePrecision, "name precision");
  check(s.vdcIntegerPrecision, r->vdcIntegerPrecision, "VDC integer precision");
  check(s.lineWidthMode, r->lineWidthMode, "line width mode");
  check(s.sdrForm, r->sdrForm, "SDR form");
}

// Precisions and modes persist in a reader, so sharing one between rows would make each result
// depend on the rows before it. The checks are EXPECT, so one failing row does not hide the
// others, and its name appears in the message.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    TestReader t(c.input);
    RegisterAll(t);
    // The answer has to be in place before Read, since the callbacks consult it during the read.
    t.capture.answerCode = c.answerCode;
    t.capture.answer = c.answer;
    EXPECT_EQ(c.status, t.Read()) << c.name;
    EXPECT_EQ(c.events, Join(t.capture.events)) << c.name;
    ExpectState(t.reader(), c.state, c.name);
  }
}


// ---- Binary ----------------------------------------------------------------------

TEST(DescriptorDecodersBinary, PrecisionsChangeAfterTheCallbackAndNeverAfterAnAbort) {
  // The new width is itself written in 16 bits, because the old precision still applies while this
  // element is decoded. Only the element after it is built with Be32.
  Bytes prec32 = Elem(1, 4, Be16(32));
  // Widths of 8, 16, 24 and 32 bits are stored as 0, 1, 2 and 3. An unsupported width such as 12
  // still reaches the callback but leaves the stored code at 1. An abort also leaves it at 1,
  // while a stop ends the read only after the new code 3 is stored. With index precision 8 the
  // byte 0xFE is read as signed and gives -2, whereas a maximum colour index of 255 stays
  // unsigned.
  RunCases({
      {"32 bits widen later integers", Metafile({prec32, Elem(1, 1, Be32(2))}), 0, "20:32,0 | 17:2", {.integerPrecision = 3}},
      {"12 bits change nothing", Metafile({Elem(1, 4, Be16(12)), Elem(1, 1, Be16(3))}), 0, "20:12,0 | 17:3",
       {.integerPrecision = 1}},
      {"abort keeps the old precision", Metafile({prec32}), -7, "20:32,0", {.integerPrecision = 1}, 20, 1},
      {"stop still applies it", Metafile({prec32}), -8, "20:32,0", {.integerPrecision = 3}, 20, 3},
      {"answer 7 is ignored", Metafile({prec32, Elem(1, 1, Be32(5))}), 0, "20:32,0 | 17:5", {.integerPrecision = 3}, 20,
       7},
      {"VDC integer precision", Metafile({Elem(3, 1, Be16(32))}), 0, "40:32,0", {.vdcIntegerPrecision = 3}},
      {"index precision 8 makes indexes one signed byte",
       Metafile({Elem(1, 6, Be16(8)), Elem(5, 2, Be8(0xFE))}), 0, "22:8,0 | 6:-2", {.indexPrecision = 0}},
      {"name precision 32", Metafile({Elem(1, 16, Be16(32)), Elem(5, 36, Be32(70000))}), 0, "127:32,0 | 156:70000",
       {.namePrecision = 3}},
      {"colour precision 16", Metafile({Elem(1, 7, Be16(16))}), 0, "23:16", {.colourPrecision = 1}},
      {"colour index precision 24", Metafile({Elem(1, 8, Be16(24))}), 0, "24:24", {.colourIndexPrecision = 2}},
      {"maximum colour index is an unsigned colour index", Metafile({Elem(1, 9, Be8(255))}), 0, "25:255", {}},
  });
}

TEST(DescriptorDecodersBinary, IntegerPrecisionIsSeenOldByItsOwnCallbackAndNewByTheNext) {
  TestReader t(Metafile({Elem(1, 4, Be16(32)), Elem(1, 1, Be32(2))}));
  RegisterAll(t);
  ASSERT_EQ(0, t.Read());
  // An assertion rather than an expectation, because the next two lines index the vector.
  ASSERT_EQ(2u, t.capture.integerPrecisionSeen.size());
  // The callback of the precision element still sees 16 bits and the following one sees 32. The
  // change is made once the callback has returned, which is what lets an abort prevent it.
  EXPECT_EQ(uint32_t{kCgmPrec16}, t.capture.integerPrecisionSeen[0]);
  EXPECT_EQ(uint32_t{kCgmPrec32}, t.capture.integerPrecisionSeen[1]);
}

TEST(DescriptorDecodersBinary, RealPrecisionsAndScaleMode) {
  Bytes single = Elem(1, 5, Cat({Be16(0), Be16(9), Be16(23)}));
  // A format is recognised by its exact triple and not by its total width: (0, 12, 52) selects the
  // double, while (0, 11, 53) also adds up to 64 bits and leaves the single from the preceding
  // element in force. The scale factor is read as an IEEE single even while the reader's real
  // precision is fixed 16+16.
  RunCases({
      {"IEEE single", Metafile({single}), 0, "21:0,9,23", {.realPrecision = kCgmRealFloat32}},
      {"back to fixed 16+16", Metafile({single, Elem(1, 5, Cat({Be16(1), Be16(16), Be16(16)}))}), 0,
       "21:0,9,23 | 21:1,16,16", {.realPrecision = kCgmRealFixed16}},
      {"IEEE double", Metafile({Elem(1, 5, Cat({Be16(0), Be16(12), Be16(52)}))}), 0, "21:0,12,52",
       {.realPrecision = kCgmRealFloat64}},
      {"(0, 11, 53) changes nothing", Metafile({single, Elem(1, 5, Cat({Be16(0), Be16(11), Be16(53)}))}), 0,
       "21:0,9,23 | 21:0,11,53", {.realPrecision = kCgmRealFloat32}},
      {"scale factor is a single under fixed 16+16", Metafile({Elem(2, 1, Cat({Be16(1), Float32Be(0.5f)}))}), 0,
       "33:1,0.5", {}},
  });
}

TEST(DescriptorDecodersBinary, ModesAndVdcType) {
  // The value is passed to the callback whether or not it is known, but only a known one is
  // stored: colour mode 5 is reported and the mode stays 0. An abort with answer 2 leaves the line
  // width mode at its initial 1, although the callback has already received 0.
  RunCases({
      {"direct colour", Metafile({Elem(2, 2, Be16(1))}), 0, "34:1", {.colourMode = 1}},
      {"a mode of 5 is handed on and changes nothing", Metafile({Elem(2, 2, Be16(5))}), 0, "34:5", {.colourMode = 0}},
      {"absolute line width", Metafile({Elem(2, 3, Be16(0))}), 0, "35:0", {.lineWidthMode = 0}},
      {"aborted mode keeps the old one", Metafile({Elem(2, 3, Be16(0))}), -7, "35:0", {.lineWidthMode = 1}, 35, 2},
      {"real VDC", Metafile({Elem(1, 3, Be16(1))}), 0, "19:1", {.vdcType = 1}},
      {"character coding", Metafile({Elem(1, 15, Be16(2))}), 0, "32:2", {}},
  });
}

// The element list holds a count and then class and id pairs. Class -1 names a group, so (-1, 1)
// becomes 97, and the unknown pair (0, 99) becomes -1 without failing the read. The alias pairs
// (1, 23) and (7, 3) become 134 and 102.
TEST(DescriptorDecodersBinary, ListsMessagesAndNoParameterElements) {
  // The long name starts with 255 and uses segments whose high bit announces another: 32000 +
  // 30000 + 8000 bytes give the 70000 in the event. Two designations of 40000 bytes must both
  // survive until the callback, which fails if the second overwrites the first. A NO-OP count
  // includes the pad byte, so 3 bytes report 4 and 40001 report 40002; the MFVERSION after it
  // shows that the reader resumed at the right place. Parameter bytes on END PICTURE end the read
  // with -9.
  RunCases({
      {"element list with group names and an unknown pair",
       Metafile({Elem(1, 11, Cat({Be16(2), Be16(-1), Be16(1), Be16(0), Be16(99)}))}), 0, "27:[97 -1]", {}},
      {"element list of aliases", Metafile({Elem(1, 11, Cat({Be16(2), Be16(1), Be16(23), Be16(7), Be16(3)}))}), 0,
       "27:[134 102]", {}},
      {"empty element list", Metafile({Elem(1, 11, Be16(0))}), 0, "27:[]", {}},
      {"character set list", Metafile({Elem(1, 14, Cat({Be16(0), Str("B"), Be16(4), Str("%/I")}))}), 0,
       "31:[0'B' 4'%/I']", {}},
      {"designations beyond the scratch buffer get blocks of their own",
       Metafile({Elem(1, 14, Cat({Be16(0), LongStr(std::string(40000, 'a')), Be16(1), LongStr(std::string(40000, 'b')),
                                  Be16(2), Str("c")}))}),
       0, "31:[0'" + std::string(40000, 'a') + "' 1'" + std::string(40000, 'b') + "' 2'c']", {}},
      {"aspect source flags are handed on as read",
       Metafile({Elem(5, 35, Cat({Be16(0), Be16(1), Be16(18), Be16(0)}))}), 0, "92:[0=1 18=0]", {}},
      {"message", Metafile({Elem(7, 1, Cat({Be16(1), Str("hi")}))}), 0, "94:1'hi'", {}},
      {"escape", Metafile({Elem(6, 1, Cat({Be16(7), Str("ab")}))}), 0, "93:7'ab'", {}},
      {"application data", Metafile({Elem(7, 2, Cat({Be16(-3), Str("")}))}), 0, "95:-3''", {}},
      {"colour value extent", Metafile({Elem(1, 10, {0, 1, 2, 255, 254, 253})}), 0, "26:0,1,2/255,254,253", {}},
      {"END PICTURE with parameter bytes", Metafile({Elem(0, 5, Be16(0))}), -9, "", {}},
      {"picture elements", Metafile({Elem(0, 3, Str("p1")), Elem(0, 4, {}), Elem(0, 5, {})}), 0, "14:'p1' | 15: | 16:", {}},
      {"BEGIN PICTURE without parameters", Metafile({Elem(0, 3, {})}), 0, "14:''", {}},
      {"a name over several partitions, beyond the scratch buffer", Metafile({Elem(0, 3, Cat({Be8(255), Be16(0x8000 | 32000), Text(std::string(32000, 'n')), Be16(0x8000 | 30000),
                                  Text(std::string(30000, 'n')), Be16(8000), Text(std::string(8000, 'n'))}))}), 0,
       "14:len70000", {}},
      {"NO-OP of 3 bytes reports its pad byte", Metafile({Elem(0, 0, {1, 2, 3}), Elem(1, 1, Be16(2))}), 0, "98:4 | 17:2", {}},
      {"NO-OP over partitions", Metafile({Elem(0, 0, Bytes(40001, 7)), Elem(1, 1, Be16(2))}), 0, "98:40002 | 17:2", {}},
      {"stop at a NO-OP", Metafile({Elem(0, 0, {1, 2}), Elem(1, 1, Be16(2))}), -8, "98:2", {}, 98, 3},
  });
}

TEST(DescriptorDecodersBinary, MetafileDescriptionDecidesTheRecordForm) {
  // The producer's name is matched anywhere in the description and without regard to case. Only
  // the first description counts: once "plain" has selected the wrapped form, a later description
  // that would decide otherwise is reported but leaves the form alone. An empty description also
  // selects the wrapped form.
  RunCases({
      {"a producer that writes records inline", Metafile({Elem(1, 2, Str("made by ActiveCGM tools"))}), 0,
       "18:'made by ActiveCGM tools'", {.sdrForm = kSdrFormDecide}},
      {"any case", Metafile({Elem(1, 2, Str("geomedia"))}), 0, "18:'geomedia'", {.sdrForm = kSdrFormDecide}},
      {"others are wrapped", Metafile({Elem(1, 2, Str("plain"))}), 0, "18:'plain'", {.sdrForm = kSdrFormWrapped}},
      {"empty description", Metafile({Elem(1, 2, {})}), 0, "18:''", {.sdrForm = kSdrFormWrapped}},
      {"only the first description decides",
       Metafile({Elem(1, 2, Str("plain")), Elem(1, 2, Str("INTERCAP"))}), 0, "18:'plain' | 18:'INTERCAP'",
       {.sdrForm = kSdrFormWrapped}},
  });
}

// ---- Clear text -------------------------------------------------------------------

TEST(DescriptorDecodersClearText, PrecisionsFromTheLargestValue) {
  // The stored width follows from the values given. 65536 is 2^16 and no longer fits 16 bits, so
  // it selects 24 (code 2); 16777216 is 2^24 and selects 32 (code 3). A colour precision of
  // 4294967295 arrives in the callback's int as -1, the same event as for a literal -1. If the
  // second value is missing the read ends with -6, with no callback and the old precision kept.
  RunCases({
      {"16 bits", ClearText("INTEGERPREC -32768, 32767;"), 0, "20:-32768,32767", {.integerPrecision = 1}},
      {"8 bits", ClearText("INTEGERPREC -128 127;"), 0, "20:-128,127", {.integerPrecision = 0}},
      {"32 bits", ClearText("INTEGERPREC 0,16777216;"), 0, "20:0,16777216", {.integerPrecision = 3}},
      {"24 bits", ClearText("INTEGERPREC 0, 65536;"), 0, "20:0,65536", {.integerPrecision = 2}},
      {"VDC integer 32 bits", ClearText("VDCINTEGERPREC -2147483648, 2147483647;"), 0, "40:-2147483648,2147483647",
       {.vdcIntegerPrecision = 3}},
      {"index precision", ClearText("INDEXPREC -128, 127;"), 0, "22:-128,127", {.indexPrecision = 0}},
      {"colour precision 255", ClearText("COLRPREC 255;"), 0, "23:255", {.colourPrecision = 0}},
      {"colour index precision 65535", ClearText("COLRINDEXPREC 65535;"), 0, "24:65535", {.colourIndexPrecision = 1}},
      {"32-bit colour precision as written by %ld", ClearText("COLRPREC -1;"), 0, "23:-1", {.colourPrecision = 3}},
      {"32-bit colour precision as its value", ClearText("COLRPREC 4294967295;"), 0, "23:-1", {.colourPrecision = 3}},
      {"real precision changes nothing", ClearText("REALPREC -32767.0, 32767.0, 6;"), 0, "21:-32767,32767,6",
       {.realPrecision = kCgmRealFixed16}},
      {"missing second value", ClearText("INTEGERPREC 0;"), -6, "", {.integerPrecision = 1}},
  });
}

TEST(DescriptorDecodersClearText, KeywordsAndTerminators) {
  // An unknown keyword gives -13, while a broken structure gives -6. Parameters are checked up to
  // the terminator before the callback runs, so "DIRECT 5" yields no event and keeps colour mode
  // 0. A comment does not replace the blank after an element name, yet a quoted string may follow
  // the name directly. The based integer 2#11 is binary 11 and reads as 3.
  RunCases({
      {"VDC TYPE REAL", ClearText("VDCTYPE REAL;"), 0, "19:1", {.vdcType = 1}},
      {"VDC TYPE FLOAT", ClearText("VDCTYPE FLOAT;"), -13, "", {.vdcType = 0}},
      {"keyword in lower case", ClearText("lineWidthMode abs;"), 0, "35:0", {.lineWidthMode = 0}},
      {"a further parameter after the keyword", ClearText("COLRMODE DIRECT 5;"), -6, "", {.colourMode = 0}},
      {"no blank after the name", ClearText("COLRMODE%c%DIRECT;"), -6, "", {.colourMode = 0}},
      {"a comment before the blank", ClearText("COLRMODE %c% DIRECT;"), 0, "34:1", {.colourMode = 1}},
      {"character coding", ClearText("CHARCODING EXTD8BIT;"), 0, "32:3", {}},
      {"scaling mode", ClearText("SCALEMODE METRIC, 0.5;"), 0, "33:1,0.5", {}},
      {"an extra integer", ClearText("MFVERSION 2 3;"), -6, "", {}},
      {"based integers", ClearText("MFVERSION 2#11;"), 0, "17:3", {}},
      {"END METAFILE without terminator", Text("BEGMF 'x'; MFVERSION 1; ENDMF"), 0, "17:1", {}},
      {"no-parameter elements", ClearText("BEGPIC 'p1'; BEGPICBODY; ENDPIC;"), 0, "14:'p1' | 15: | 16:", {}},
      {"a no-parameter element with a parameter", ClearText("BEGPICBODY 1;"), -6, "", {}},
      {"a string that follows the name directly", ClearText("MFDESC'Metalink output';"), 0, "18:'Metalink output'",
       {.sdrForm = kSdrFormDecide}},
      {"a string element without its string", ClearText("BEGPIC;"), -6, "", {}},
  });
}

TEST(DescriptorDecodersClearText, ListsAndStrings) {
  // Unknown names are treated differently from element to element. A clear-text element list ends
  // at the first one, so "LINE BOGUS CIRCLE" gives only [0], where the binary list records -1 and
  // goes on. An unknown character set type becomes -1, and an unknown source flag fails with -6. A
  // doubled quote inside a string stands for one, so 'da''ta' arrives as da'ta. The semicolons
  // within quotes and comments do not end the NO-OP, which reports a count of 0.
  RunCases({
      {"element list with group names", ClearText("MFELEMLIST 'DrawingPlus Version4';"), 0, "27:[97 185]", {}},
      {"element list stops at an unknown name", ClearText("MFELEMLIST\"LINE BOGUS CIRCLE\";"), 0, "27:[0]", {}},
      {"element list names with _ and aliases", ClearText("MFELEMLIST 'L_I_N_E CharExp SymbolList';"), 0,
       "27:[0 72 134]", {}},
      {"element list without terminator", ClearText("MFELEMLIST 'LINE' 'CIRCLE';"), -6, "", {}},
      {"character set list", ClearText("CHARSETLIST STD94 'B', STD96, \"A\" FOO 'x';"), 0, "31:[0'B' 1'A' -1'x']", {}},
      {"character set list without a designation", ClearText("CHARSETLIST STD94;"), -6, "", {}},
      {"aspect source flags", ClearText("ASF LINETYPE BUNDLED, ALL INDIV CHAREXP BUNDLED, ALLEDGE BUNDLED;"), 0,
       "92:[0=1 18=0 8=1 23=1]", {}},
      {"aspect source flag with a bad value", ClearText("ASF LINETYPE MAYBE;"), -6, "", {}},
      {"aspect source flag of a non-attribute", ClearText("ASF CIRCLE INDIV;"), -6, "", {}},
      {"message", ClearText("MESSAGE ACTION 'hello';"), 0, "94:1'hello'", {}},
      {"message with comma", ClearText("MESSAGE NOACTION, \"it's\";"), 0, "94:0'it's'", {}},
      {"message with a bad keyword", ClearText("MESSAGE LATER 'x';"), -13, "", {}},
      {"escape", ClearText("ESCAPE 12 'da''ta';"), 0, "93:12'da'ta'", {}},
      {"application data", ClearText("APPLDATA 3, \"x\";"), 0, "95:3'x'", {}},
      {"colour value extent", ClearText("COLRVALUEEXT 0 0 0, 255 255 255;"), 0, "26:0,0,0/255,255,255", {}},
      {"NO-OP with a terminator inside quotes and comments", ClearText("NOOP 'a;b' % ; % x; MFVERSION 2;"), 0,
       "98:0 | 17:2", {}},
  });
}

}  // namespace
