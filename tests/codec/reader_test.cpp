/*
 * Runs a whole CGM reader over small hand-built metafiles, in binary and in clear text, and checks
 * the statuses, counters, state and callbacks that result. A test wraps bytes in a reader, may put
 * the short decoders defined here into its decoder table, sets callbacks and calls CgmReaderRead.
 * A decoder parses the parameters and hands them to CgmDeliver, and the callback it reaches
 * appends to one shared log that the test then compares. The log and the result that callbacks
 * return are global, so they must be reset between passes. CgmReaderRead with 1 may skip elements
 * without a callback; with 0 it decodes them.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "codec/decoder_table.h"
#include "codec_test_util.h"

using namespace cgmtest;

namespace {

// ---- Small decoders of the shapes the real ones have ---------------------------

int DecodeNoParams(CgmReader* r, CgmElementHeader* h) {
  // A binary header already gives the element's length, so this check is for clear text: an
  // element without parameters must go straight to its terminator, and anything else there becomes
  // a failure status instead of a delivery.
  if (!CgmIsBinary(r)) {
    uint8_t fail = 0;
    if (!CgmTxtEndElement(r, &fail)) return CgmTxtFailStatus(r, fail, kCgmReadSyntax);
  }
  return CgmDeliver(r, h);
}

// Reads the single integer of an element in either encoding. Returns a negative status on failure,
// which callers must pass on without using *v. The kind selects the width in binary and has no
// effect in clear text.
int ReadOneInt(CgmReader* r, CgmElementHeader* h, uint32_t kind, int32_t* v) {
  if (CgmIsBinary(r)) return CgmBinReadInt(r, h, kind, v);
  uint8_t fail = 0;
  // The order matters: the space after the element name, the number, then the terminator.
  // Evaluation ends at the first step that fails, so the fail flag describes that step.
  if (!CgmTxtSkipRequiredSpace(r, &fail) || !CgmTxtReadInt(r, &fail, v) || !CgmTxtEndElement(r, &fail))
    return CgmTxtFailStatus(r, fail, kCgmReadSyntax);
  return 0;
}

int DecodeIndex(CgmReader* r, CgmElementHeader* h) {
  int32_t v = 0;
  int st = ReadOneInt(r, h, kCgmIntIndex, &v);
  if (st < 0) return st;
  // The value travels through variable arguments, so its type here must be the one the callback
  // names in va_arg: int for RecordInt, double for RecordReal.
  return CgmDeliver(r, h, static_cast<int>(v));
}

// Delivers the bit count first and changes the reader's precision afterwards, so the integers of
// later elements are read with the new width.
int DecodeIntegerPrec(CgmReader* r, CgmElementHeader* h) {
  int32_t bits = 0;
  int st = ReadOneInt(r, h, kCgmIntInteger, &bits);
  if (st < 0) return st;
  st = CgmDeliver(r, h, static_cast<int>(bits), 0);
  // An aborted read leaves the precision alone, but a stopped one still updates it. Only whole
  // widths from 8 to 32 bits are taken over, as bytes minus one: 32 / 8 - 1 = 3. A value such as
  // 12 is delivered and otherwise ignored.
  if (st != kCgmReadAborted && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
    r->integerPrecision = static_cast<uint32_t>(bits / 8 - 1);
  return st;
}

// Same path as ReadOneInt followed by delivery, but for a real. The number is delivered as a
// double, whatever real precision it was stored in.
int DecodeReal(CgmReader* r, CgmElementHeader* h) {
  double d = 0;
  if (CgmIsBinary(r)) {
    int st = CgmBinReadReal(r, h, kCgmRealReal, &d);
    if (st < 0) return st;
  } else {
    uint8_t fail = 0;
    if (!CgmTxtSkipRequiredSpace(r, &fail) || !CgmTxtReadReal(r, &fail, &d) || !CgmTxtEndElement(r, &fail))
      return CgmTxtFailStatus(r, fail, kCgmReadSyntax);
  }
  return CgmDeliver(r, h, d);
}

// A GDP that leaves an image block pending, as identifier -4 does.
int DecodePendingImage(CgmReader* r, CgmElementHeader* h) {
  // The block is cleared first so that nothing from an earlier element remains. The 77 is a marker
  // that ImageHook logs, which proves that this very block arrived.
  r->imageBlock = CgmGdpImageBlock{};
  r->imageBlock.b0 = 77;
  r->imagePending = 1;
  return CgmDecoderEnd(r, h, 0);
}

// ---- Callbacks recording what they saw -------------------------------------------

struct Seen {
  int32_t code;
  int value;
};
// Shared by the callbacks and the tests, since callbacks are plain functions without a place for
// state of their own. Entries stay in call order.
std::vector<Seen>& Log() {
  static std::vector<Seen> log;
  return log;
}
// What Record returns to the reader. The other callbacks ignore it and return 0.
int gResult = 0;

// Leaves the variable arguments unread, so it can be set for an element with parameters of any
// type. Use it where the number and order of calls matter, or where gResult has to steer the read.
CgmCallbackResult Record(const CgmCallbackInfo* info, ...) {
  Log().push_back({info->elementCode, 0});
  return gResult;
}

// Valid only for elements whose first delivered argument is an int. Further arguments, such as the
// extra 0 from DecodeIntegerPrec, may follow unread.
CgmCallbackResult RecordInt(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  int v = va_arg(ap, int);
  va_end(ap);
  Log().push_back({info->elementCode, v});
  return 0;
}

CgmCallbackResult RecordReal(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  double d = va_arg(ap, double);
  va_end(ap);
  // Kept as hundredths in an int so that one log type serves all callbacks: 1.5 is logged as 150
  // and 2.5 as 250.
  Log().push_back({info->elementCode, static_cast<int>(d * 100)});
  return 0;
}

// Sets a callback for LINE WIDTH on the reader passed as the user data.
CgmCallbackResult GiveLineWidthACallback(const CgmCallbackInfo* info, ...) {
  // The user data is a plain integer that carries the reader's address, so the test must pass that
  // address to CgmReaderRead for this cast to be valid.
  CgmReaderSetCallback(reinterpret_cast<CgmReader*>(info->userData), kCgmLineWidth, Record);
  return 0;
}

CgmCallbackResult ImageHook(const CgmCallbackInfo* info, const CgmGdpImageBlock* block) {
  // Adding 1000 to the code keeps hook entries apart from callback entries for the same element in
  // the one log.
  Log().push_back({info->elementCode + 1000, block->b0});
  return 0;
}

class ReaderTest : public ::testing::Test {
 protected:
  // Also called by hand inside tests that make several passes, because gtest runs it just once per
  // test.
  void SetUp() override {
    Log().clear();
    gResult = 0;
  }
};

// ---- Encoding detection ----------------------------------------------------------

TEST_F(ReaderTest, EncodingDetection) {
  // Each row expects both a status and a detected encoding. The character encoding is recognised
  // yet refused, so it differs from unknown input only in the encoding. Three bytes are too few to
  // decide: even "BEG" ends as end of file with the encoding unknown.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int status;
    uint32_t encoding;
  } cases[] = {
      {"clear text in lower case", Bytes("begmf 'x';\nendmf;\n"), 0, kCgmEncodingClearText},
      {"binary", BinaryMetafile({}), 0, kCgmEncodingBinary},
      {"binary with a long BEGIN METAFILE", {0x00, 0x3F, 0x00, 0x00, 0x00, 0x40}, 0, kCgmEncodingBinary},
      {"character encoding", Bytes("0 \x1b!character"), kCgmReadUnsupportedEncoding, kCgmEncodingCharacter},
      {"anything else", Bytes("%!PS-Adobe"), kCgmReadUnsupportedEncoding, kCgmEncodingUnknown},
      {"three bytes", Bytes("BEG"), kCgmReadEndOfFile, kCgmEncodingUnknown},
      {"empty", {}, kCgmReadEndOfFile, kCgmEncodingUnknown},
  };
  for (const Case& c : cases) {
    ReaderOver r(c.bytes);
    EXPECT_EQ(CgmReaderRead(r.reader, 1, 0), c.status) << c.name;
    EXPECT_EQ(r.reader->encoding, c.encoding) << c.name;
    EXPECT_EQ(r.reader->status, c.status) << c.name;
  }
}

TEST_F(ReaderTest, ResetToTheIsoDefaults) {
  ReaderOver r(BinaryMetafile({}));
  // A value left over from earlier use. The read has to put it back to 16 bits, as checked below,
  // so precisions set on a reader before CgmReaderRead do not last.
  r.reader->integerPrecision = 3;
  ASSERT_EQ(CgmReaderRead(r.reader, 1, 0), 0);
  const CgmReader& s = *r.reader;
  EXPECT_EQ(s.vdcType, 0u);
  EXPECT_EQ(s.colourMode, 0u);
  EXPECT_EQ(s.lineWidthMode, 1u);
  EXPECT_EQ(s.markerSizeMode, 1u);
  EXPECT_EQ(s.edgeWidthMode, 1u);
  EXPECT_EQ(s.interiorStyleMode, 0u);
  EXPECT_EQ(s.colourPrecision, uint32_t(kCgmPrec8));
  EXPECT_EQ(s.colourIndexPrecision, uint32_t(kCgmPrec8));
  EXPECT_EQ(s.integerPrecision, uint32_t(kCgmPrec16));
  EXPECT_EQ(s.indexPrecision, uint32_t(kCgmPrec16));
  EXPECT_EQ(s.vdcIntegerPrecision, uint32_t(kCgmPrec16));
  EXPECT_EQ(s.namePrecision, uint32_t(kCgmPrec16));
  EXPECT_EQ(s.realPrecision, uint32_t(kCgmRealFixed16));
  EXPECT_EQ(s.vdcRealPrecision, uint32_t(kCgmRealFixed16));
}

TEST_F(ReaderTest, SourceFailuresBecomeReaderStatuses) {
  struct Case {
    uint32_t result;
    int status;
  } cases[] = {{kDataReadFailed, kCgmReadSourceFailed}, {kDataReadNoMemory, kCgmReadShort}, {9, kCgmReadShort}};
  // A result the reader has no name for, here 9, is reported in the same way as lack of memory.
  // After any of these failures the reader must not count as started.
  for (const Case& c : cases) {
    ReaderOver r(BinaryMetafile({}));
    r.source.FailWith(c.result);
    EXPECT_EQ(CgmReaderRead(r.reader, 1, 0), c.status);
    EXPECT_EQ(r.reader->started, 0);
  }
}

TEST_F(ReaderTest, AReaderWithoutASourceFailsInsteadOfCrashing) {
  CgmReaderHandle reader = nullptr;
  // Created directly, because this case needs a null source. The test therefore has to destroy the
  // reader itself.
  ASSERT_EQ(CgmReaderCreate(&reader, nullptr), 0);
  EXPECT_EQ(CgmReaderRead(reader, 1, 0), kCgmReadSourceFailed);
  CgmReaderDestroy(&reader);
}

// ---- The element loop --------------------------------------------------------------

TEST_F(ReaderTest, SkippingStillDecodesStateElements) {
  // LINE COLOUR (index), INTEGER PRECISION 32, then an ESCAPE whose integer is 4 bytes.
  std::vector<uint8_t> esc = {0x00, 0x01, 0x02, 0x03};
  // The ESCAPE bytes tell whether the precision took effect: four-byte integers give 0x00010203,
  // while two-byte ones would give just 1.
  auto bytes = BinaryMetafile({BinaryElement(5, 4, {0x00, 0x05}), BinaryElement(1, 4, {0x00, 0x20}), BinaryElement(6, 1, esc)});
  // From memory every element is read on its own; from a file the skipped
  // ones are passed over in runs straight in the buffer.
  ReaderOver fromMemory(bytes);
  FileReaderOver fromFile(bytes);
  for (CgmReader* reader : {fromMemory.reader, fromFile.reader}) {
    SCOPED_TRACE(reader == fromFile.reader ? "from a file" : "from memory");
    // Both readers share the log within one test, so the second pass would otherwise start with
    // the entry of the first.
    Log().clear();
    reader->decoders[kCgmLineColr] = DecodeIndex;
    reader->decoders[kCgmIntegerPrec] = DecodeIntegerPrec;
    reader->decoders[kCgmEscape] = [](CgmReader* rd, CgmElementHeader* h) {
      int32_t v = 0;
      int st = CgmBinReadInt(rd, h, kCgmIntInteger, &v);
      if (st < 0) return st;
      return CgmDeliver(rd, h, static_cast<int>(v));
    };
    // ESCAPE alone gets a callback. LINE COLOUR is therefore counted as unhandled, and INTEGER
    // PRECISION has no listener but must still change the state.
    CgmReaderSetCallback(reader, kCgmEscape, RecordInt);
    EXPECT_EQ(CgmReaderRead(reader, 1, 0), 0);
    EXPECT_EQ(reader->integerPrecision, uint32_t(kCgmPrec32));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].value, 0x00010203);
    EXPECT_EQ(reader->countByCode[kCgmLineColr], 1);
    EXPECT_EQ(reader->unhandledByCode[kCgmLineColr], 1);
    EXPECT_EQ(reader->unhandledByCode[kCgmEscape], 0);
    // Three elements plus BEGIN METAFILE and END METAFILE; skipped ones count too.
    EXPECT_EQ(reader->elementsRead, 5u);
  }
}

TEST_F(ReaderTest, SkippedRunsFollowCallbacksSetDuringTheRead) {
  // LINE COLOUR, then two LINE WIDTH elements that have no callback when the
  // read starts: the colour's callback gives them one.
  auto bytes = BinaryMetafile({BinaryElement(5, 4, {0x05}), BinaryElement(5, 3, {0, 1, 0, 0}),
                               BinaryElement(5, 3, {0, 2, 0, 0})});
  FileReaderOver r(bytes);
  CgmReaderSetCallback(r.reader, kCgmLineColr, GiveLineWidthACallback);
  // GiveLineWidthACallback adds nothing to the log, so the two entries expected below come from
  // the LINE WIDTH elements. If the choice of what to skip were fixed when the read starts, both
  // would be passed over and counted as unhandled.
  EXPECT_EQ(CgmReaderRead(r.reader, 1, reinterpret_cast<uint64_t>(r.reader)), 0);
  EXPECT_EQ(Log().size(), 2u);
  EXPECT_EQ(r.reader->countByCode[kCgmLineWidth], 2);
  EXPECT_EQ(r.reader->unhandledByCode[kCgmLineWidth], 0);
}

TEST_F(ReaderTest, LongElementsAreSkippedInRunsUnlessPartitioned) {
  // ESCAPE elements of one long partition and of two partitions, unhandled,
  // between handled LINE WIDTH elements.
  auto bytes = BinaryMetafile({BinaryElement(6, 1, std::vector<uint8_t>(40, 7)), BinaryElement(5, 3, {0, 1, 0, 0}),
                               BinaryElement(6, 1, std::vector<uint8_t>(33000, 9)), BinaryElement(6, 1, {1, 2}),
                               BinaryElement(5, 3, {0, 2, 0, 0})});
  // A short header holds lengths up to 30 and a partition up to 32767 bytes. So 40 bytes need the
  // long form, 33000 need a second partition, and the two-byte ESCAPE stays short. All three forms
  // must leave the reader exactly at the next header.
  FileReaderOver r(bytes);
  CgmReaderSetCallback(r.reader, kCgmLineWidth, Record);
  EXPECT_EQ(CgmReaderRead(r.reader, 1, 0), 0);
  EXPECT_EQ(Log().size(), 2u);
  EXPECT_EQ(r.reader->unhandledByCode[kCgmEscape], 3);
  EXPECT_EQ(r.reader->countByCode[kCgmEscape], 3);
  EXPECT_EQ(r.reader->elementsRead, 7u);
}

// Even with a callback set and nothing to be skipped, an element with an empty decoder entry makes
// no call. It is still counted, and the read goes on to a normal end.
TEST_F(ReaderTest, ElementsWithoutDecoderAreSkippedDespiteACallback) {
  EXPECT_TRUE(CgmElementHasNoDecoder(kCgmFillRep));
  EXPECT_TRUE(CgmElementHasNoDecoder(kCgmVersion4));
  EXPECT_FALSE(CgmElementHasNoDecoder(kCgmLine));
  ReaderOver r(BinaryMetafile({BinaryElement(2, 14, {0x00, 0x01, 0x00, 0x02})}));
  EXPECT_EQ(r.reader->decoders[kCgmFillRep], nullptr);
  CgmReaderSetCallback(r.reader, kCgmFillRep, Record);
  EXPECT_EQ(CgmReaderRead(r.reader, 0, 0), 0);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(r.reader->countByCode[kCgmFillRep], 1);
}

TEST_F(ReaderTest, CallbackResultsInBothEncodings) {
  // Results 1 and 2 abort and 3 stops, each after the first call. Other values, here 0, 7 and -1,
  // let the read continue to the second LINE WIDTH.
  struct Case {
    int result;
    int status;
    size_t calls;  // of the two LINE WIDTH elements
  } cases[] = {{0, 0, 2}, {1, kCgmReadAborted, 1}, {2, kCgmReadAborted, 1}, {3, kCgmReadStopped, 1}, {7, 0, 2}, {-1, 0, 2}};
  for (bool binary : {true, false}) {
    for (const Case& c : cases) {
      // Must come before gResult is set, since it sets gResult back to 0.
      SetUp();
      gResult = c.result;
      std::vector<uint8_t> bytes =
          binary ? BinaryMetafile({BinaryElement(5, 3, {0, 1, 0, 0}), BinaryElement(5, 3, {0, 2, 0, 0})})
                 : Bytes("BEGMF 'x'; LINEWIDTH 1.0; LINEWIDTH 2; ENDMF;");
      ReaderOver r(bytes);
      r.reader->decoders[kCgmLineWidth] = DecodeReal;
      CgmReaderSetCallback(r.reader, kCgmLineWidth, Record);
      EXPECT_EQ(CgmReaderRead(r.reader, 1, 0), c.status) << binary << " result " << c.result;
      EXPECT_EQ(Log().size(), c.calls) << binary << " result " << c.result;
    }
  }
}

TEST_F(ReaderTest, EndMetafileIsNeverReadPastItsHeader) {
  // The second header, 0x0044, is END METAFILE with a length of 4. The read must end at position
  // 4, just behind that header, without consuming the four bytes it announces, so data following a
  // metafile in the same source stays untouched.
  std::vector<uint8_t> bytes = {0x00, 0x20, 0x00, 0x44, 0xDE, 0xAD, 0xBE, 0xEF};
  ReaderOver r(bytes);
  EXPECT_EQ(CgmReaderRead(r.reader, 1, 0), 0);
  EXPECT_EQ(r.source.position(), 4u);
}

TEST_F(ReaderTest, TruncatedAndUnknownElementsEndTheRead) {
  // The flag separates input that stops within an element from input that stops between two.
  // 0x5082 announces two bytes: with one present the flag is 1, with both present and no END
  // METAFILE it is 0, and the status is end of file in both cases. In the first row 0x413F selects
  // the long form and 0x0040 promises 64 bytes, of which three follow. Unknown elements leave the
  // flag at 0.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int status;
    int insideElement;  // after -15: where the input stopped
  } cases[] = {
      {"cut inside a partition", {0x00, 0x20, 0x41, 0x3F, 0x00, 0x40, 1, 2, 3}, kCgmReadEndOfFile, 1},
      {"cut inside a header", {0x00, 0x20, 0x50, 0x82, 0x00, 0x01, 0x50}, kCgmReadEndOfFile, 1},
      {"cut inside a long-form header", {0x00, 0x20, 0x41, 0x3F, 0x00}, kCgmReadEndOfFile, 1},
      {"cut inside a short element", {0x00, 0x20, 0x50, 0x82, 0x00}, kCgmReadEndOfFile, 1},
      {"no END METAFILE", {0x00, 0x20, 0x50, 0x82, 0x00, 0x01}, kCgmReadEndOfFile, 0},
      {"unknown class", {0x00, 0x20, 0xF0, 0x00}, kCgmReadUnknownElement, 0},
      {"unknown id before more input", {0x00, 0x20, 0x4F, 0xE0, 0x00, 0x40}, kCgmReadUnknownElement, 0},
      {"point list cut short", {0x00, 0x20, 0x40, 0x28, 1, 2, 3, 4, 5}, kCgmReadEndOfFile, 1},
      {"clear text without END METAFILE", Bytes("BEGMF 'x'; LINE 1 2 3 4;\n"), kCgmReadUnknownElement, 0},
      {"clear text unknown element", Bytes("BEGMF 'x'; FROB 1; ENDMF;"), kCgmReadUnknownElement, 0},
      {"clear text unterminated string", Bytes("BEGMF \"open ; ENDMF\n"), kCgmReadUnknownElement, 0},
  };
  for (const Case& c : cases) {
    ReaderOver r(c.bytes);
    EXPECT_EQ(CgmReaderRead(r.reader, 1, 0), c.status) << c.name;
    EXPECT_EQ(CgmReaderEndedInsideElement(r.reader), c.insideElement) << c.name;
    // The same bytes again through a file, where skipping works in the buffer; status and flag
    // must not depend on the source.
    FileReaderOver f(c.bytes);
    EXPECT_EQ(CgmReaderRead(f.reader, 1, 0), c.status) << c.name << " from a file";
    EXPECT_EQ(CgmReaderEndedInsideElement(f.reader), c.insideElement) << c.name << " from a file";
  }
}

// ---- Metafile defaults ---------------------------------------------------------------

// LINE WIDTH 1.5 and INTEGER PRECISION 32, the way the writer diverts them.
std::vector<uint8_t> DefaultsBody() {
  // As 16+16 fixed point, 0x00018000 is 1 + 0x8000 / 65536 = 1.5. Whole elements, headers
  // included, are joined here, because they become the parameter bytes of a single METAFILE
  // DEFAULTS REPLACEMENT.
  std::vector<uint8_t> body = BinaryElement(5, 3, {0x00, 0x01, 0x80, 0x00});
  auto prec = BinaryElement(1, 4, {0x00, 0x20});
  body.insert(body.end(), prec.begin(), prec.end());
  return body;
}

TEST_F(ReaderTest, DecodedPointListsCutShortFailAsTheGeneralLoopDoes) {
  // POLYLINE elements at the end of the input, decoded (nothing skipped).
  struct Case {
    // In the last row the list is complete with its five bytes, one point of two 16-bit values and
    // one byte over. That is an element running out of data, not input running out, hence the
    // different status.
    const char* name;
    std::vector<uint8_t> bytes;
    int status;
  } cases[] = {
      {"cut between points", {0x00, 0x20, 0x40, 0x30, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}, kCgmReadEndOfFile},
      {"cut inside a value", {0x00, 0x20, 0x40, 0x28, 0, 1, 0, 2, 0, 3}, kCgmReadEndOfFile},
      {"an odd list without its pad byte", {0x00, 0x20, 0x40, 0x25, 0, 1, 0, 2, 9}, kCgmReadDataExhausted},
  };
  for (const Case& c : cases) {
    ReaderOver r(c.bytes);
    EXPECT_EQ(CgmReaderRead(r.reader, 0, 0), c.status) << c.name;
    FileReaderOver f(c.bytes);
    EXPECT_EQ(CgmReaderRead(f.reader, 0, 0), c.status) << c.name << " from a file";
  }
}

TEST_F(ReaderTest, BinaryDefaultsReplacementIsReplayed) {
  std::vector<uint8_t> esc = {0x00, 0x00, 0x00, 0x09};
  // The ESCAPE behind the defaults shows that a precision set during the replay stays in force:
  // its bytes read as 9 with four-byte integers, but as 0 with two-byte ones.
  ReaderOver r(BinaryMetafile({BinaryElement(1, 12, DefaultsBody()), BinaryElement(6, 1, esc)}));
  r.reader->decoders[kCgmLineWidth] = DecodeReal;
  r.reader->decoders[kCgmIntegerPrec] = DecodeIntegerPrec;
  r.reader->decoders[kCgmEscape] = [](CgmReader* rd, CgmElementHeader* h) {
    int32_t v = 0;
    int st = CgmBinReadInt(rd, h, kCgmIntInteger, &v);
    return st < 0 ? st : CgmDeliver(rd, h, static_cast<int>(v));
  };
  // The input holds one defaults element and no closing counterpart, yet both callbacks are
  // expected, around the replayed elements.
  for (int32_t code : {kCgmBegMfDefaults, kCgmEndMfDefaults}) CgmReaderSetCallback(r.reader, code, Record);
  CgmReaderSetCallback(r.reader, kCgmLineWidth, RecordReal);
  CgmReaderSetCallback(r.reader, kCgmIntegerPrec, RecordInt);
  CgmReaderSetCallback(r.reader, kCgmEscape, RecordInt);
  EXPECT_EQ(CgmReaderRead(r.reader, 1, 0), 0);
  // Copied into pairs because Seen has no equality operator.
  std::vector<std::pair<int32_t, int>> seen;
  for (const Seen& s : Log()) seen.push_back({s.code, s.value});
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int>>{
                      {kCgmBegMfDefaults, 0}, {kCgmLineWidth, 150}, {kCgmIntegerPrec, 32}, {kCgmEndMfDefaults, 0}, {kCgmEscape, 9}}));
}

TEST_F(ReaderTest, StopInTheDefaultsCallbackSkipsTheReplay) {
  ReaderOver r(BinaryMetafile({BinaryElement(1, 12, DefaultsBody())}));
  r.reader->decoders[kCgmIntegerPrec] = DecodeIntegerPrec;
  // Record returns this from the callback that opens the defaults. The precision staying at 16
  // bits shows that the INTEGER PRECISION inside the body was never replayed.
  gResult = 3;
  CgmReaderSetCallback(r.reader, kCgmBegMfDefaults, Record);
  EXPECT_EQ(CgmReaderRead(r.reader, 1, 0), kCgmReadStopped);
  EXPECT_EQ(r.reader->integerPrecision, uint32_t(kCgmPrec16));
}

TEST_F(ReaderTest, FailuresInsideTheReplayAreNotPassedOn) {
  std::vector<uint8_t> body = BinaryElement(5, 3, {0x00, 0x01, 0x80, 0x00});
  body.push_back(0xF0);  // half a header of no element
  ReaderOver r(BinaryMetafile({BinaryElement(1, 12, body)}));
  r.reader->decoders[kCgmLineWidth] = DecodeReal;
  CgmReaderSetCallback(r.reader, kCgmLineWidth, RecordReal);
  // The LINE WIDTH before the broken header is still delivered, and the outer read carries on to
  // END METAFILE with status 0.
  EXPECT_EQ(CgmReaderRead(r.reader, 1, 0), 0);
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(ReaderTest, NestedDefaultsDoNotRecurse) {
  std::vector<uint8_t> inner = BinaryElement(5, 3, {0x00, 0x01, 0x80, 0x00});
  // Wraps the element in itself again and again. A level adds at most four bytes of header, so
  // 5000 levels come to about 20000 bytes, which still fit in one partition. A reader that
  // recursed would need a stack 5000 replays deep.
  for (int i = 0; i < 5000 && inner.size() < 30000; ++i) inner = BinaryElement(1, 12, inner);
  ReaderOver r(BinaryMetafile({inner}));
  r.reader->decoders[kCgmLineWidth] = DecodeReal;
  CgmReaderSetCallback(r.reader, kCgmLineWidth, RecordReal);
  EXPECT_EQ(CgmReaderRead(r.reader, 1, 0), 0);
  EXPECT_TRUE(Log().empty()) << "only one level is replayed";
}

TEST_F(ReaderTest, ClearTextDefaultsAreOrdinaryElements) {
  ReaderOver r("BEGMF 'x'; BEGMFDEFAULTS; LINEWIDTH 2.5; ENDMFDEFAULTS; ENDMF;");
  r.reader->decoders[kCgmLineWidth] = DecodeReal;
  // Clear text has a separate closing element, so it needs a decoder of its own here, where binary
  // has one element with a body.
  r.reader->decoders[kCgmEndMfDefaults] = DecodeNoParams;
  CgmReaderSetCallback(r.reader, kCgmBegMfDefaults, Record);
  CgmReaderSetCallback(r.reader, kCgmEndMfDefaults, Record);
  CgmReaderSetCallback(r.reader, kCgmLineWidth, RecordReal);
  EXPECT_EQ(CgmReaderRead(r.reader, 1, 0), 0);
  ASSERT_EQ(Log().size(), 3u);
  EXPECT_EQ(Log()[1].value, 250);
  // The opening element takes no parameters, so the 1 is a syntax error.
  ReaderOver bad("BEGMF 'x'; BEGMFDEFAULTS 1; ENDMF;");
  EXPECT_EQ(CgmReaderRead(bad.reader, 1, 0), kCgmReadSyntax);
}

// ---- GDP image block and SDR form ----------------------------------------------------

TEST_F(ReaderTest, PendingImageReachesTheHookBeforeTheNextElement) {
  // Two GDP elements in a row leave one pending block, not two: the hook runs once, ahead of the
  // LINE INDEX callback, and receives the info of that LINE INDEX.
  auto bytes = BinaryMetafile({BinaryElement(4, 10, {}), BinaryElement(4, 10, {}), BinaryElement(5, 1, {0x00, 0x02})});
  ReaderOver r(bytes);
  r.reader->decoders[kCgmGdp] = DecodePendingImage;
  r.reader->decoders[kCgmLineIndex] = DecodeIndex;
  CgmReaderSetCallback(r.reader, kCgmLineIndex, RecordInt);
  CgmReaderSetGdpImageHook(r.reader, ImageHook);
  EXPECT_EQ(CgmReaderRead(r.reader, 0, 0), 0);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].code, 1000 + kCgmLineIndex);
  EXPECT_EQ(Log()[0].value, 77);
  EXPECT_EQ(Log()[1].code, kCgmLineIndex);
  EXPECT_EQ(r.reader->imagePending, 0u);

  // Without a hook the block stays pending.
  SetUp();
  ReaderOver quiet(bytes);
  quiet.reader->decoders[kCgmGdp] = DecodePendingImage;
  EXPECT_EQ(CgmReaderRead(quiet.reader, 0, 0), 0);
  EXPECT_EQ(quiet.reader->imagePending, 1u);
}

TEST_F(ReaderTest, SdrFormFromTheMetafileDescription) {
  struct Case {
    const char* description;
    uint32_t form;
  } cases[] = {{"", kSdrFormWrapped},
               {"produced by ActiveCGM tools", kSdrFormDecide},
               {"metalink", kSdrFormDecide},
               {"InterCAP", kSdrFormDecide},
               {"GeoMedia", kSdrFormDecide},
               {"Plain producer", kSdrFormWrapped}};
  for (const Case& c : cases) {
    ReaderOver r(BinaryMetafile({}));
    std::string text = c.description;
    CgmString s = Str(text);
    CgmReaderApplySdrFormRule(r.reader, &s);
    EXPECT_EQ(r.reader->sdrForm, c.form) << c.description;
    // Overwrites the outcome with a form that the rule does not produce in these cases, so a
    // second application that decided again would show.
    r.reader->sdrForm = kSdrFormInline;
    CgmReaderApplySdrFormRule(r.reader, &s);
    EXPECT_EQ(r.reader->sdrForm, uint32_t(kSdrFormInline)) << "decided once";
  }
}

TEST_F(ReaderTest, MarksAreLimited) {
  ReaderOver r("BEGMF;");
  int opened = 0;
  while (CgmStreamOpenMark(r.reader)) ++opened;
  // The refused call that ended the loop is not counted and needs no close. Closing exactly the
  // opened marks must free a place again, which the next open checks.
  EXPECT_EQ(opened, kCgmMaxMarks);
  for (int i = 0; i < opened; ++i) CgmStreamCloseMark(r.reader);
  EXPECT_TRUE(CgmStreamOpenMark(r.reader));
  CgmStreamCloseMark(r.reader);
}

TEST_F(ReaderTest, PointBufferGrows) {
  ReaderOver r("BEGMF;");
  for (int i = 0; i < 1000; ++i) {
    CgmPoint p{};
    p.x.i = i;
    ASSERT_EQ(CgmPointBufferAppend(r.reader, p), 0);
  }
  EXPECT_EQ(r.reader->points.count, 1000u);
  // The last point is looked at after all appends, so its content, and not just the count, must be
  // right in the grown buffer.
  EXPECT_EQ(r.reader->points.points[999].x.i, 999);
  CgmPointBufferClear(r.reader);
  EXPECT_EQ(r.reader->points.count, 0u);
}

}  // namespace
