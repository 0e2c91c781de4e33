/*
 * Decodes the descriptor, control, mode, precision, message and escape elements from either
 * encoding. A decoder first reads its parameters into locals, then passes them to the callback
 * through CgmDeliver, and only afterwards stores a precision or mode in the reader, so the
 * callback still sees the old state. Both encodings fill the same variables, which keeps the
 * delivery code common to them in nearly all decoders. Strings sit in the reader's scratch buffer
 * or in blocks held by local objects, and lists in local arrays, so a callback that wants to keep
 * them must copy them.
 */
#include "codec/descriptor_decoders.h"

#include <cstring>

#include "codec/binary_encoding.h"
#include "codec/cleartext_encoding.h"
#include "codec/decoder_table.h"
#include "codec/mem_manager.h"
#include "codec/reader_array.h"
#include "codec/text_params.h"

using namespace text_params;

namespace {

// Keyword order is significant in these arrays. Clear text yields the position of the keyword, and
// the same variable receives the enumeration value in binary, so INDEXED must stay at 0 and DIRECT
// at 1.
constexpr int32_t kModeColourKeywords[] = {kCgmKwINDEXED, kCgmKwDIRECT};
constexpr int32_t kModeSpecKeywords[] = {kCgmKwABS, kCgmKwSCALED};
constexpr int32_t kVdcTypeKeywords[] = {kCgmKwINTEGER, kCgmKwREAL};
constexpr int32_t kScaleModeKeywords[] = {kCgmKwABSTRACT, kCgmKwMETRIC};
constexpr int32_t kCharCodingKeywords[] = {kCgmKwBASIC7BIT, kCgmKwBASIC8BIT, kCgmKwEXTD7BIT, kCgmKwEXTD8BIT};
constexpr int32_t kCharSetKeywords[] = {kCgmKwSTD94, kCgmKwSTD96, kCgmKwSTD94MULTIBYTE, kCgmKwSTD96MULTIBYTE,
                                        kCgmKwCOMPLETECODE};
constexpr int32_t kMessageKeywords[] = {kCgmKwNOACTION, kCgmKwACTION};

// Taking the array by reference lets the compiler deduce its length; a plain pointer would not
// compile here, so a wrong count cannot slip in.
template <size_t N>
constexpr uint32_t Count(const int32_t (&)[N]) {
  return static_cast<uint32_t>(N);
}

// The state field that a precision element sets.
uint32_t* PrecisionField(CgmReader* r, uint64_t code) {
  // A null result is allowed: SetIfNotAborted then stores nothing, so callers need no test of
  // their own.
  switch (code) {
    case kCgmIntegerPrec: return &r->integerPrecision;
    case kCgmVdcIntegerPrec: return &r->vdcIntegerPrecision;
    case kCgmIndexPrec: return &r->indexPrecision;
    case kCgmNamePrec: return &r->namePrecision;
    case kCgmColrPrec: return &r->colourPrecision;
    case kCgmColrIndexPrec: return &r->colourIndexPrecision;
    case kCgmRealPrec: return &r->realPrecision;
    case kCgmVdcRealPrec: return &r->vdcRealPrecision;
    default: return nullptr;
  }
}

uint32_t* ModeField(CgmReader* r, uint64_t code) {
  switch (code) {
    case kCgmColrMode: return &r->colourMode;
    case kCgmLineWidthMode: return &r->lineWidthMode;
    case kCgmMarkerSizeMode: return &r->markerSizeMode;
    case kCgmEdgeWidthMode: return &r->edgeWidthMode;
    case kCgmIntStyleMode: return &r->interiorStyleMode;
    default: return nullptr;
  }
}

// The kind matters only in binary, where it tells CgmBinReadInt which sort of integer to expect.
// Clear text reads the same elements as plain integers.
uint32_t IntegerElementKind(uint64_t code) {
  switch (code) {
    case kCgmMfVersion:
    case kCgmColrPrec:
    case kCgmColrIndexPrec: return kCgmIntInteger;
    case kCgmMaxColrIndex: return kCgmIntColourIndex;
    case kCgmBegSeg:
    case kCgmSavePrimCont:
    case kCgmResPrimCont:
    case kCgmPickId: return kCgmIntName;
    default: return kCgmIntIndex;
  }
}

// The first parameter in clear text follows the name after a blank.
int BeginText(CgmReader* r, uint8_t* fail) { return RequireBlank(r, fail); }

// Releases every block that a list of strings took beyond the scratch buffer.
class StringBlocks {
 public:
  explicit StringBlocks(CgmReader* r) : reader_(r), blocks_(r) {}
  StringBlocks(const StringBlocks&) = delete;
  StringBlocks& operator=(const StringBlocks&) = delete;
  // Placed hands over only strings that left the scratch buffer, so everything in the list has to
  // be released. This happens when the owning decoder returns, after its callback has run.
  ~StringBlocks() {
    for (uint32_t i = 0; i < blocks_.size(); ++i) CgmReaderReleaseBlock(reader_, blocks_.data()[i], nullptr);
  }
  // On failure the block is not recorded and still belongs to the caller, which must release it as
  // Placed does.
  int Keep(const uint8_t* block) { return blocks_.Push(block); }

 private:
  CgmReader* reader_;
  CgmReaderArray<const uint8_t*> blocks_;
};

// Strings placed one after another in the scratch buffer; one that does not
// fit what is left gets a block of its own.
struct ScratchStrings {
  CgmReader* reader;
  // Counts only bytes that really lie in the scratch buffer. After strings of 10 and 20 bytes it
  // is 30, and room() is the scratch size less 30.
  uint64_t used = 0;
  StringBlocks blocks;
  explicit ScratchStrings(CgmReader* r) : reader(r), blocks(r) {}

  uint8_t* next() { return reader->scratch + used; }
  uint64_t room() const { return kCgmScratchSize - used; }
  // After a string was read into next(): account for it, or keep its block.
  int Placed(const CgmString& s, const uint8_t* start) {
    // An unchanged pointer means the string stayed in the scratch buffer. If it moved to a block,
    // used does not grow, and the next string is tried at the same position.
    if (s.bytes == start) {
      used += s.length;
      return kCgmReadOk;
    }
    int st = blocks.Keep(s.bytes);
    if (st < 0) CgmReaderReleaseBlock(reader, s.bytes, start);
    return st;
  }
};

// One string parameter into the scratch buffer; *block holds the string when
// it outgrew the buffer.
int ReadScratchString(CgmReader* r, CgmElementHeader* h, uint8_t* fail, CgmString* s, CgmReaderBlock* block) {
  *s = CgmString{0, r->scratch};
  int st = CgmIsBinary(r) ? CgmBinReadString(r, h, s, kCgmScratchSize) : String(r, fail, s, kCgmScratchSize);
  // Holding comes only after success. The block was constructed with the scratch address, so it
  // can tell a string inside the buffer from one that needs releasing.
  if (st == kCgmReadOk) block->Hold(s->bytes);
  return st;
}

// Applies what a precision or mode element announced, unless it was aborted.
void SetIfNotAborted(int status, uint32_t* field, int64_t value) {
  // A negative value means that the announced form has no code here, and the old setting stays in
  // force. Among the statuses only an abort prevents the store.
  if (status != kCgmReadAborted && field != nullptr && value >= 0) *field = static_cast<uint32_t>(value);
}

// Maps the three binary parameters to a real format. Form 0 is floating point, with the sign
// counted in the first width: 9 + 23 gives 32 bits and 12 + 52 gives 64. Form 1 is fixed point
// with whole and fraction parts, such as 16 + 16. Any other combination gives -1, which leaves the
// current precision alone.
int RealPrecisionFor(int32_t form, int32_t first, int32_t second) {
  if (form == 0 && first == 9 && second == 23) return kCgmRealFloat32;
  if (form == 0 && first == 12 && second == 52) return kCgmRealFloat64;
  if (form == 1 && first == 16 && second == 16) return kCgmRealFixed16;
  if (form == 1 && first == 32 && second == 32) return kCgmRealFixed32;
  return -1;
}

// Shared by the integer, VDC integer, index and name precisions. Binary carries one number, the
// bit count, so second stays 0. In clear text only the largest value selects the precision: for
// -32768, 32767 the second number gives 16 bits, while the first is merely delivered.
int DecodePrecisionPair(CgmReader* r, CgmElementHeader* h) {
  int32_t first = 0;
  int32_t second = 0;
  int st = kCgmReadOk;
  if (CgmIsBinary(r)) {
    st = CgmBinReadInt(r, h, kCgmIntInteger, &first);
  } else {
    uint8_t fail = 0;
    st = BeginText(r, &fail);
    if (st == 0) st = Int(r, &fail, &first);
    if (st == 0) st = SepInt(r, &fail, &second);
    if (st == 0) st = RequireEnd(r, &fail);
  }
  if (st < 0) return CgmReaderFail(r, st);
  st = CgmDeliver(r, h, static_cast<int>(first), static_cast<int>(second));
  // Both arms are widened to int64_t on purpose. Mixing int32_t with uint32_t would turn the -1
  // for an unsupported bit count into 4294967295, which would pass the sign test in
  // SetIfNotAborted.
  int64_t code = CgmIsBinary(r) ? int64_t{CgmPrecisionForBits(first)} : int64_t{CgmPrecisionForLargest(second)};
  SetIfNotAborted(st, PrecisionField(r, h->elementCode), code);
  return st;
}

}  // namespace

// The limits are those of unsigned numbers, but the usual signed maxima land in the same classes:
// 127 gives 8 bits, 32767 gives 16, 8388607 gives 24 and 2147483647 gives 32. At the edges, 255
// gives 8 bits and 256 gives 16.
uint32_t CgmPrecisionForLargest(int64_t largest) {
  if (largest < 256) return kCgmPrec8;
  if (largest <= 65535) return kCgmPrec16;
  if (largest > 16777215) return kCgmPrec32;
  return kCgmPrec24;
}

int32_t CgmPrecisionForBits(int32_t bits) {
  switch (bits) {
    case 8: return kCgmPrec8;
    case 16: return kCgmPrec16;
    case 24: return kCgmPrec24;
    case 32: return kCgmPrec32;
    default: return -1;
  }
}

// The value goes to the callback just as it was read. Only the two colour precisions have a
// further effect, on how later elements are read.
int CgmDecodeIntegerElement(CgmReader* r, CgmElementHeader* h) {
  int32_t value = 0;
  int st = kCgmReadOk;
  if (CgmIsBinary(r)) {
    st = CgmBinReadInt(r, h, IntegerElementKind(h->elementCode), &value);
  } else {
    uint8_t fail = 0;
    st = BeginText(r, &fail);
    if (st == 0) st = Int(r, &fail, &value);
    if (st == 0) st = RequireEnd(r, &fail);
  }
  if (st < 0) return CgmReaderFail(r, st);
  st = CgmDeliver(r, h, static_cast<int>(value));
  if (h->elementCode == kCgmColrPrec || h->elementCode == kCgmColrIndexPrec) {
    // Clear text gives the largest component or index. Its 32-bit form,
    // 4294967295, comes back as -1 from a 32-bit integer token, so the value
    // is taken as unsigned: both spellings mean 32 bits.
    int64_t code = CgmIsBinary(r) ? int64_t{CgmPrecisionForBits(value)}
                                  : int64_t{CgmPrecisionForLargest(static_cast<uint32_t>(value))};
    SetIfNotAborted(st, PrecisionField(r, h->elementCode), code);
  }
  return st;
}

int CgmDecodeNoParamElement(CgmReader* r, CgmElementHeader* h) {
  if (CgmIsBinary(r)) {
    // A binary element without parameters must have length zero; leftover bytes are reported as an
    // error instead of being skipped.
    if (h->bytesLeft > 0) return CgmReaderFail(r, kCgmReadDataExhausted);
  } else if (h->elementCode != kCgmEndMf) {
    uint8_t fail = 0;
    int st = RequireEnd(r, &fail);
    if (st < 0) return st;
  }
  return CgmDeliver(r, h);
}

int CgmDecodeStringElement(CgmReader* r, CgmElementHeader* h) {
  uint8_t fail = 0;
  CgmString text{};
  CgmReaderBlock block(r, r->scratch);
  int st = ReadScratchString(r, h, &fail, &text, &block);
  if (st == 0 && !CgmIsBinary(r)) st = RequireEnd(r, &fail);
  if (st < 0) return CgmReaderFail(r, st);
  // Runs before the callback, and only while the form is still unknown, so a form that is already
  // settled is not decided again by a later description.
  if (h->elementCode == kCgmMfDesc && r->sdrForm == kSdrFormUnknown) CgmReaderApplySdrFormRule(r, &text);
  return CgmDeliver(r, h, &text);
}

// Skips the element's data and reports how much was skipped. In binary the element may be split
// into partitions. One of 5 bytes with its pad byte followed by one of 4 gives 6 + 4 = 10; the
// partition headers are not counted. In clear text the reported count stays 0.
int CgmDecodeNoOp(CgmReader* r, CgmElementHeader* h) {
  uint64_t readAway = 0;
  if (CgmIsBinary(r)) {
    for (;;) {
      uint64_t n = h->bytesLeft + (h->pad ? 1 : 0);
      if (n > 0) {
        int st = CgmStreamRead(r, nullptr, n);
        if (st < 0) return CgmReaderFail(r, st);
        readAway += n;
      }
      // Cleared before the test for more partitions, so the header shows a used-up element when
      // the loop ends.
      h->bytesLeft = 0;
      h->pad = 0;
      if (!h->more) break;
      int32_t unused = 0;
      uint64_t length = 0;
      uint8_t more = 0;
      int st = CgmBinReadHeader(r, 0, &unused, &length, &more);
      if (st < 0) return CgmReaderFail(r, st);
      h->bytesLeft = length;
      h->more = more;
      // Binary data is aligned to 16-bit words, so a partition of odd length is followed by one
      // pad byte, which has to be read before the next header.
      h->pad = (length & 1) != 0;
    }
  } else {
    int st = CgmTxtSkipElement(r);
    if (st < 0) return CgmReaderFail(r, st);
    r->status = kCgmReadOk;
  }
  // The element is used up: no end of element follows.
  int st = CgmMapCallbackResult(r, CgmCallCallback(r, h, readAway));
  r->status = st;
  return st;
}

int CgmDecodeModeElement(CgmReader* r, CgmElementHeader* h) {
  int32_t value = 0;
  int st = kCgmReadOk;
  if (CgmIsBinary(r)) {
    st = CgmBinReadInt(r, h, kCgmIntEnum, &value);
  } else {
    uint8_t fail = 0;
    st = BeginText(r, &fail);
    if (st == 0) {
      // COLOUR MODE has its own pair of words; the other four modes share ABS and SCALED. An edge
      // width mode of SCALED therefore delivers and stores 1.
      st = h->elementCode == kCgmColrMode
               ? KeywordThenEnd(r, &fail, kModeColourKeywords, Count(kModeColourKeywords), &value)
               : KeywordThenEnd(r, &fail, kModeSpecKeywords, Count(kModeSpecKeywords), &value);
    }
  }
  if (st < 0) return CgmReaderFail(r, st);
  st = CgmDeliver(r, h, static_cast<int>(value));
  // A binary file may hold another number. It still reaches the callback, but the reader keeps its
  // earlier mode because only 0 and 1 have a meaning to it.
  if (value == 0 || value == 1) SetIfNotAborted(st, ModeField(r, h->elementCode), value);
  return st;
}

int CgmDecodeVdcType(CgmReader* r, CgmElementHeader* h) {
  int32_t value = 0;
  int st = kCgmReadOk;
  if (CgmIsBinary(r)) {
    st = CgmBinReadInt(r, h, kCgmIntEnum, &value);
  } else {
    uint8_t fail = 0;
    st = BeginText(r, &fail);
    if (st == 0) st = KeywordThenEnd(r, &fail, kVdcTypeKeywords, Count(kVdcTypeKeywords), &value);
  }
  if (st < 0) return CgmReaderFail(r, st);
  st = CgmDeliver(r, h, static_cast<int>(value));
  // As with the modes, any value but 0 (integer) and 1 (real) is delivered without changing how
  // coordinates are read.
  if (value == 0 || value == 1) SetIfNotAborted(st, &r->vdcType, value);
  return st;
}

// These three differ only in the element code in the header, from which PrecisionField finds the
// field to set.
int CgmDecodeIntegerPrecElement(CgmReader* r, CgmElementHeader* h) { return DecodePrecisionPair(r, h); }
int CgmDecodeIndexPrec(CgmReader* r, CgmElementHeader* h) { return DecodePrecisionPair(r, h); }
int CgmDecodeNamePrec(CgmReader* r, CgmElementHeader* h) { return DecodePrecisionPair(r, h); }

int CgmDecodeRealPrecElement(CgmReader* r, CgmElementHeader* h) {
  if (CgmIsBinary(r)) {
    int32_t form = 0;
    int32_t first = 0;
    int32_t second = 0;
    int st = CgmBinReadInt(r, h, kCgmIntEnum, &form);
    if (st == 0) st = CgmBinReadInt(r, h, kCgmIntInteger, &first);
    if (st == 0) st = CgmBinReadInt(r, h, kCgmIntInteger, &second);
    if (st < 0) return CgmReaderFail(r, st);
    // The casts keep the argument types the same as in the clear-text delivery below, since one
    // callback serves both encodings. Form 0 with widths 9 and 23 arrives as 0.0, 9.0 and 23, and
    // then selects 32-bit floating point.
    st = CgmDeliver(r, h, static_cast<double>(form), static_cast<double>(first), static_cast<uint32_t>(second));
    SetIfNotAborted(st, PrecisionField(r, h->elementCode), RealPrecisionFor(form, first, second));
    return st;
  }
  uint8_t fail = 0;
  double smallest = 0;
  double largest = 0;
  int32_t digits = 0;
  int st = BeginText(r, &fail);
  if (st == 0) st = Real(r, &fail, &smallest);
  if (st == 0) st = SepReal(r, &fail, &largest);
  if (st == 0) st = SepInt(r, &fail, &digits);
  if (st == 0) st = RequireEnd(r, &fail);
  if (st < 0) return CgmReaderFail(r, st);
  // The range and digits of a clear-text real change nothing in how reals read.
  return CgmDeliver(r, h, smallest, largest, static_cast<uint32_t>(digits));
}

// Mode and factor go to the callback only; the reader keeps neither. In binary the factor is
// floating point even when fixed point is in force: fixed 16 + 16 leads to a 32-bit factor, fixed
// 32 + 32 to a 64-bit one.
int CgmDecodeScaleMode(CgmReader* r, CgmElementHeader* h) {
  int32_t mode = 0;
  double factor = 0;
  int st = kCgmReadOk;
  if (CgmIsBinary(r)) {
    st = CgmBinReadInt(r, h, kCgmIntEnum, &mode);
    // The factor is an IEEE real as wide as the real precision in force.
    uint32_t width = (r->realPrecision == kCgmRealFixed16 || r->realPrecision == kCgmRealFloat32) ? kCgmRealFloat32
                                                                                                   : kCgmRealFloat64;
    if (st == 0) st = CgmBinReadReal(r, h, width, &factor);
  } else {
    uint8_t fail = 0;
    st = BeginText(r, &fail);
    if (st == 0) st = Keyword(r, &fail, kScaleModeKeywords, Count(kScaleModeKeywords), &mode);
    if (st == 0) st = SepReal(r, &fail, &factor);
    if (st == 0) st = RequireEnd(r, &fail);
  }
  if (st < 0) return CgmReaderFail(r, st);
  return CgmDeliver(r, h, static_cast<int>(mode), factor);
}

int CgmDecodeCharCoding(CgmReader* r, CgmElementHeader* h) {
  int32_t value = 0;
  int st = kCgmReadOk;
  if (CgmIsBinary(r)) {
    st = CgmBinReadInt(r, h, kCgmIntEnum, &value);
  } else {
    uint8_t fail = 0;
    st = BeginText(r, &fail);
    if (st == 0) st = KeywordThenEnd(r, &fail, kCharCodingKeywords, Count(kCharCodingKeywords), &value);
  }
  if (st < 0) return CgmReaderFail(r, st);
  return CgmDeliver(r, h, static_cast<int>(value));
}

// Collects pairs of a set type and a designation string until the element ends. The two arrays
// grow together, so one count serves both.
int CgmDecodeCharSetList(CgmReader* r, CgmElementHeader* h) {
  CgmReaderArray<int32_t> types(r);
  CgmReaderArray<CgmString> designations(r);
  // Owns the storage that the designations point to, so it must outlive the delivery at the end.
  ScratchStrings strings(r);
  uint8_t fail = 0;
  int st = kCgmReadOk;
  auto readDesignation = [&](int32_t type) {
    // Taken before the read, because Placed compares against it and then moves next() past the
    // string.
    uint8_t* start = strings.next();
    CgmString s{0, start};
    int rs = CgmIsBinary(r) ? CgmBinReadString(r, h, &s, strings.room()) : String(r, &fail, &s, strings.room());
    if (rs < 0) return rs;
    rs = strings.Placed(s, start);
    if (rs == 0) rs = types.Push(type);
    if (rs == 0) rs = designations.Push(s);
    return rs;
  };
  if (CgmIsBinary(r)) {
    for (;;) {
      int has = CgmBinHasData(r, h);
      if (has <= 0) {
        // Zero means that the data ended normally and a negative number is an error, so the answer
        // serves directly as the status.
        st = has;
        break;
      }
      int32_t type = 0;
      st = CgmBinReadInt(r, h, kCgmIntEnum, &type);
      if (st == 0) st = readDesignation(type);
      if (st < 0) break;
    }
  } else {
    st = BeginText(r, &fail);
    while (st == 0) {
      CgmTxtToken keyword{};
      if (!CgmTxtReadKeyword(r, &fail, &keyword)) {
        st = Syntax(r, &fail);
        break;
      }
      int32_t type = CgmKeywordPosition(kCharSetKeywords, Count(kCharSetKeywords), keyword.text, keyword.length);
      CgmTxtSkipSpace(r, &fail);
      CgmTxtSkipComma(r, &fail);
      st = readDesignation(type);
      if (st < 0) break;
      st = EndOrSeparator(r, &fail);
      // kEnded is only a signal to leave the loop and must not be taken for the decoder's result.
      // A separator leaves st at 0, and the next pair is read.
      if (st == kEnded) {
        st = kCgmReadOk;
        break;
      }
    }
  }
  if (st < 0) return CgmReaderFail(r, st);
  // The record borrows the arrays and is valid only during the callback.
  CgmCharSetList list{types.size(), types.data(), designations.data()};
  return CgmDeliver(r, h, &list);
}

int CgmDecodeColrValueExt(CgmReader* r, CgmElementHeader* h) {
  int32_t v[6] = {0, 0, 0, 0, 0, 0};
  int st = kCgmReadOk;
  if (CgmIsBinary(r)) {
    for (int i = 0; i < 6 && st == 0; ++i) st = CgmBinReadInt(r, h, kCgmIntColourComponent, &v[i]);
  } else {
    uint8_t fail = 0;
    st = BeginText(r, &fail);
    if (st == 0) st = Int(r, &fail, &v[0]);
    for (int i = 1; i < 6 && st == 0; ++i) st = SepInt(r, &fail, &v[i]);
    if (st == 0) st = RequireEnd(r, &fail);
  }
  if (st < 0) return CgmReaderFail(r, st);
  uint32_t minimum[3];
  uint32_t maximum[3];
  // The six numbers are three minima followed by three maxima: 0 0 0 255 255 255 gives a minimum
  // of 0, 0, 0 and a maximum of 255, 255, 255. The unsigned cast also restores 4294967295 from a
  // token that came back as -1.
  for (int i = 0; i < 3; ++i) {
    minimum[i] = static_cast<uint32_t>(v[i]);
    maximum[i] = static_cast<uint32_t>(v[3 + i]);
  }
  return CgmDeliver(r, h, static_cast<const uint32_t*>(minimum), static_cast<const uint32_t*>(maximum));
}

namespace {

// The names of a clear-text element list, parsed from the list's string
// (with a blank appended so that the last name ends) as if it were input.
int ParseElementNames(CgmReader* r, const CgmString& names, CgmReaderArray<int32_t>* codes) {
  uint8_t* text = nullptr;
  bool own = false;
  // The scratch buffer can be used in place only if one byte is left for the blank. A string that
  // fills it exactly is copied, as is one in a block of its own.
  if (names.bytes == r->scratch && names.length < kCgmScratchSize) {
    text = r->scratch;
  } else {
    text = static_cast<uint8_t*>(r->allocator->Alloc(static_cast<uint64_t>(names.length) + 1));
    if (text == nullptr) return CgmReaderFail(r, kCgmReadNoMemory);
    std::memcpy(text, names.bytes, names.length);
    own = true;
  }
  text[names.length] = ' ';
  CgmMemoryScope scope{};
  // Redirects the reader's input to the text. Each path from here must reach CgmStreamEndMemory,
  // and that before the text is freed, which is why the loop breaks instead of returning.
  CgmStreamBeginMemory(r, text, static_cast<uint64_t>(names.length) + 1, &scope);
  uint8_t fail = 0;
  int st = kCgmReadOk;
  // The appended blank is counted too. For the single name LINE, 5 bytes are buffered at first;
  // once it is read at most the blank remains, and the loop stops.
  while (CgmStreamBuffered(r) > 2) {
    int32_t code = -1;
    if (CgmTxtReadElementName(r, &fail, &code) < 0) break;
    st = codes->Push(code);
    if (st < 0) break;
  }
  CgmStreamEndMemory(r, &scope);
  if (own) CgmFree(r->allocator, text);
  // A name that is not an element ends the list; the names before it stand.
  r->status = st;
  return st;
}

}  // namespace

int CgmDecodeMfElemList(CgmReader* r, CgmElementHeader* h) {
  CgmReaderArray<int32_t> codes(r);
  int st = kCgmReadOk;
  if (CgmIsBinary(r)) {
    int32_t unusedCount = 0;
    // The count must be read to get past it, but the end of the data decides how many pairs of
    // class and id follow.
    st = CgmBinReadInt(r, h, kCgmIntInteger, &unusedCount);
    while (st == 0) {
      int has = CgmBinHasData(r, h);
      if (has <= 0) {
        st = has;
        break;
      }
      int32_t cls = 0;
      int32_t id = 0;
      st = CgmBinReadInt(r, h, kCgmIntIndex, &cls);
      if (st == 0) st = CgmBinReadInt(r, h, kCgmIntIndex, &id);
      if (st == 0) st = codes.Push(CgmFindElementByCode(cls, id));
    }
  } else {
    uint8_t fail = 0;
    CgmString names{0, r->scratch};
    CgmReaderBlock block(r, r->scratch);
    // The mark lets the input return to the start of the list if the terminator is missing. It is
    // closed further down on success and on failure alike.
    if (!CgmStreamOpenMark(r)) return CgmReaderFail(r, kCgmReadNoMemory);
    st = String(r, &fail, &names, kCgmScratchSize);
    if (st == 0) {
      block.Hold(names.bytes);
      if (!CgmTxtEndElement(r, &fail)) {
        // Restored before the syntax error is raised, so that the error is handled from the start
        // of the list.
        CgmStreamRestoreMark(r);
        st = Syntax(r, &fail);
      }
    }
    CgmStreamCloseMark(r);
    // Parsed only once the element has been consumed and the mark closed, since parsing switches
    // the input to memory. An empty string skips this and delivers a list of zero codes.
    if (st == 0 && names.length > 0) st = ParseElementNames(r, names, &codes);
  }
  if (st < 0) return CgmReaderFail(r, st);
  CgmElementList list{codes.size(), codes.data()};
  return CgmDeliver(r, h, &list);
}

int CgmDecodeMessage(CgmReader* r, CgmElementHeader* h) {
  uint8_t fail = 0;
  int32_t action = 0;
  CgmMessage message{};
  CgmReaderBlock block(r, r->scratch);
  int st = kCgmReadOk;
  if (CgmIsBinary(r)) {
    st = CgmBinReadInt(r, h, kCgmIntEnum, &action);
  } else {
    st = BeginText(r, &fail);
    if (st == 0) st = Keyword(r, &fail, kMessageKeywords, Count(kMessageKeywords), &action);
    // The comma between the action and the text is optional; from here both encodings read the
    // string in the same way.
    if (st == 0) CgmTxtSkipComma(r, &fail);
  }
  if (st == 0) st = ReadScratchString(r, h, &fail, &message.text, &block);
  if (st == 0 && !CgmIsBinary(r)) st = RequireEnd(r, &fail);
  if (st < 0) return CgmReaderFail(r, st);
  message.action = static_cast<uint32_t>(action);
  return CgmDeliver(r, h, static_cast<const CgmMessage*>(&message));
}

// One decoder serves both elements because they share a layout: an integer identifier followed by
// a data string.
int CgmDecodeEscapeOrApplData(CgmReader* r, CgmElementHeader* h) {
  uint8_t fail = 0;
  CgmEscape escape{};
  CgmReaderBlock block(r, r->scratch);
  int st = kCgmReadOk;
  if (CgmIsBinary(r)) {
    st = CgmBinReadInt(r, h, kCgmIntInteger, &escape.identifier);
  } else {
    st = BeginText(r, &fail);
    if (st == 0) st = Int(r, &fail, &escape.identifier);
    if (st == 0) CgmTxtSkipComma(r, &fail);
  }
  if (st == 0) st = ReadScratchString(r, h, &fail, &escape.data, &block);
  if (st == 0 && !CgmIsBinary(r)) st = RequireEnd(r, &fail);
  if (st < 0) return CgmReaderFail(r, st);
  return CgmDeliver(r, h, static_cast<const CgmEscape*>(&escape));
}

int CgmDecodeAsf(CgmReader* r, CgmElementHeader* h) {
  CgmReaderArray<uint32_t> types(r);
  CgmReaderArray<uint32_t> values(r);
  int st = kCgmReadOk;
  if (CgmIsBinary(r)) {
    for (;;) {
      int has = CgmBinHasData(r, h);
      if (has <= 0) {
        st = has;
        break;
      }
      int32_t type = 0;
      int32_t value = 0;
      st = CgmBinReadInt(r, h, kCgmIntEnum, &type);
      if (st == 0) st = CgmBinReadInt(r, h, kCgmIntEnum, &value);
      if (st == 0) st = types.Push(static_cast<uint32_t>(type));
      if (st == 0) st = values.Push(static_cast<uint32_t>(value));
      if (st < 0) break;
    }
  } else {
    uint8_t fail = 0;
    st = BeginText(r, &fail);
    while (st == 0) {
      int32_t type = -1;
      int32_t value = -1;
      // Both halves start at -1, so a pair of which either half was not recognised is a syntax
      // error and never enters the arrays.
      if (!CgmTxtReadAsfPair(r, &fail, &type, &value) || type < 0 || value < 0) {
        st = Syntax(r, &fail);
        break;
      }
      st = types.Push(static_cast<uint32_t>(type));
      if (st == 0) st = values.Push(static_cast<uint32_t>(value));
      if (st < 0) break;
      st = EndOrSeparator(r, &fail);
      if (st == kEnded) {
        st = kCgmReadOk;
        break;
      }
    }
  }
  if (st < 0) return CgmReaderFail(r, st);
  // types and values are parallel arrays: entry i of one belongs to entry i of the other.
  CgmAsfList list{types.size(), types.data(), values.data()};
  return CgmDeliver(r, h, static_cast<const CgmAsfList*>(&list));
}

void CgmInstallDescriptorDecoders(CgmElementDecoder* table) {
  // A code added to this list is read as an index in binary unless IntegerElementKind has a case
  // for it, so the two must be changed together.
  static constexpr int32_t kIntegerElements[] = {6,   17,  23,  24,  25,  64,  65,  66,  69,  70,
                                                 79,  80,  81,  82,  83,  84,  85,  117, 121, 130,
                                                 151, 152, 156, 158, 159, 162, 165, 166, 168};
  static constexpr int32_t kNoParamElements[] = {13,  15,  16,  29,  100, 101, 104, 109, 118,
                                                 119, 120, 122, 123, 124, 125, 126, 150};
  for (int32_t code : kIntegerElements) table[code] = CgmDecodeIntegerElement;
  for (int32_t code : kNoParamElements) table[code] = CgmDecodeNoParamElement;
  table[kCgmBegMf] = CgmDecodeStringElement;
  table[kCgmBegPic] = CgmDecodeStringElement;
  table[kCgmMfDesc] = CgmDecodeStringElement;
  table[kCgmNoOp] = CgmDecodeNoOp;
  table[kCgmColrMode] = CgmDecodeModeElement;
  table[kCgmLineWidthMode] = CgmDecodeModeElement;
  table[kCgmMarkerSizeMode] = CgmDecodeModeElement;
  table[kCgmEdgeWidthMode] = CgmDecodeModeElement;
  table[kCgmIntStyleMode] = CgmDecodeModeElement;
  table[kCgmVdcType] = CgmDecodeVdcType;
  table[kCgmIntegerPrec] = CgmDecodeIntegerPrecElement;
  table[kCgmVdcIntegerPrec] = CgmDecodeIntegerPrecElement;
  table[kCgmIndexPrec] = CgmDecodeIndexPrec;
  table[kCgmNamePrec] = CgmDecodeNamePrec;
  table[kCgmRealPrec] = CgmDecodeRealPrecElement;
  table[kCgmVdcRealPrec] = CgmDecodeRealPrecElement;
  table[kCgmScaleMode] = CgmDecodeScaleMode;
  table[kCgmCharCoding] = CgmDecodeCharCoding;
  table[kCgmCharSetList] = CgmDecodeCharSetList;
  table[kCgmColrValueExt] = CgmDecodeColrValueExt;
  table[kCgmMfElemList] = CgmDecodeMfElemList;
  table[kCgmMessage] = CgmDecodeMessage;
  table[kCgmEscape] = CgmDecodeEscapeOrApplData;
  table[kCgmApplData] = CgmDecodeEscapeOrApplData;
  table[kCgmAsf] = CgmDecodeAsf;
}
