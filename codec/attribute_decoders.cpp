// Decoders of the attribute elements and of the elements whose parameters
// are attribute-like lists (colour lists, extents, string lists, integer
// pairs, font properties). None of them changes the reader's state.
#include <initializer_list>

#include "codec/binary_encoding.h"
#include "codec/cleartext_encoding.h"
#include "codec/decoder_table.h"
#include "codec/element_params.h"
#include "codec/structured_data.h"

namespace {

// ---- Keyword lists (position = value) -----------------------------------------

constexpr int32_t kIntStyleWords[] = {kCgmKwHOLLOW, kCgmKwSOLID, kCgmKwPAT,   kCgmKwHATCH,
                                      kCgmKwEMPTY,  kCgmKwGEOPAT, kCgmKwINTERP};
constexpr int32_t kTextPrecWords[] = {kCgmKwSTRING, kCgmKwCHAR, kCgmKwSTROKE};
constexpr int32_t kTextPathWords[] = {kCgmKwRIGHT, kCgmKwLEFT, kCgmKwUP, kCgmKwDOWN};
constexpr int32_t kOffOnWords[] = {kCgmKwOFF, kCgmKwON};
constexpr int32_t kHorizontalWords[] = {kCgmKwNORMHORIZ, kCgmKwLEFT, kCgmKwCTR, kCgmKwRIGHT, kCgmKwCONTHORIZ};
constexpr int32_t kVerticalWords[] = {kCgmKwNORMVERT, kCgmKwTOP,    kCgmKwCAP,     kCgmKwHALF,
                                      kCgmKwBASE,     kCgmKwBOTTOM, kCgmKwCONTVERT};
constexpr int32_t kSymbolScaleWords[] = {kCgmKwHEIGHT, kCgmKwWIDTH, kCgmKwBOTH};
// Hatch styles start at 1 in binary; the clear-text position is one less.
constexpr int32_t kHatchStyleWords[] = {kCgmKwPARALLEL, kCgmKwCROSSHATCH};

template <size_t N>
constexpr uint32_t Count(const int32_t (&)[N]) {
  return static_cast<uint32_t>(N);
}

int ColourIsDirect(const CgmReader* r) { return r->colourMode == 1 ? 1 : 0; }

// ---- One enumerated value -------------------------------------------------------

int DecodeEnumAttribute(CgmReader* r, CgmElementHeader* h) {
  const int32_t* list = kOffOnWords;
  uint32_t count = Count(kOffOnWords);
  switch (h->elementCode) {
    case kCgmIntStyle:
      list = kIntStyleWords, count = Count(kIntStyleWords);
      break;
    case kCgmTextPrec:
      list = kTextPrecWords, count = Count(kTextPrecWords);
      break;
    case kCgmTextPath:
      list = kTextPathWords, count = Count(kTextPathWords);
      break;
    default:  // Transparency, Clip, EdgeVis
      break;
  }
  CgmParams p = CgmParamsOpen(r, h);
  int32_t value = 0;
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsEnum(&p, list, count, &value));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, static_cast<int>(value));
}

// ---- Single values and fixed groups ---------------------------------------------

int DecodeRealAttribute(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  double value = 0;
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsReal(&p, &value));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, value);
}

int DecodeVdcAttribute(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmVdc value{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsVdc(&p, &value));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, &value);
}

int DecodePointAttribute(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmPoint point{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsPoint(&p, &point));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, &point);
}

int DecodeTwoPoints(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmPoint points[2]{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsPoint(&p, &points[0]));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsPoint(&p, &points[1]));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, points);
}

int DecodeSizeAttribute(CgmReader* r, CgmElementHeader* h) {
  uint32_t mode = r->lineWidthMode;
  if (h->elementCode == kCgmMarkerSize) mode = r->markerSizeMode;
  if (h->elementCode == kCgmEdgeWidth) mode = r->edgeWidthMode;
  CgmParams p = CgmParamsOpen(r, h);
  CgmSizeSpec size{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsSizeSpec(&p, mode, &size));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, &size);
}

// The general way, out of line so that the path of the common element needs
// few registers.
[[gnu::noinline]] int DecodeColourAnyway(CgmReader* r, CgmElementHeader* h, int direct) {
  CgmColour colour{};
  CgmParams p = CgmParamsOpen(r, h);
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsColour(&p, direct, &colour));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  colour.direct = static_cast<uint32_t>(direct);
  return CgmDeliver(r, h, &colour);
}

int DecodeColourAttribute(CgmReader* r, CgmElementHeader* h) {
  // BACKGROUND COLOUR is direct whatever the colour selection mode.
  const int direct = h->elementCode == kCgmBackColr ? 1 : ColourIsDirect(r);
  // One colour per line or fill change: a whole buffered element is read in place.
  const uint8_t* b = CgmBinWholeElement(r, h);
  CgmColour colour;
  const uint32_t used = b != nullptr ? CgmDecodeColourAt(r, b, h->bytesLeft, direct, &colour) : 0;
  if (used == 0) return DecodeColourAnyway(r, h, direct);
  return CgmDeliverWhole(r, h, used, &colour);
}

int DecodeTwoIntegers(CgmReader* r, CgmElementHeader* h) {
  uint32_t firstKind = kCgmIntIndex, secondKind = kCgmIntIndex;  // ProtRegion, LineCap, EdgeCap
  if (h->elementCode == kCgmSegPriExt) firstKind = secondKind = kCgmIntInteger;
  if (h->elementCode == kCgmSegDispPri || h->elementCode == kCgmSegPickPri)
    firstKind = kCgmIntName, secondKind = kCgmIntInteger;
  CgmParams p = CgmParamsOpen(r, h);
  int32_t first = 0, second = 0;
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, firstKind, &first));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, secondKind, &second));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, static_cast<int>(first), static_cast<int>(second));
}

int DecodeTextAlign(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmTextAlignment align{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsEnum(&p, kHorizontalWords, Count(kHorizontalWords), &align.horizontal));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsEnum(&p, kVerticalWords, Count(kVerticalWords), &align.vertical));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsReal(&p, &align.continuousHorizontal));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsReal(&p, &align.continuousVertical));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, &align);
}

int DecodeSymbolSize(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmSymbolSize size{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsEnum(&p, kSymbolScaleWords, Count(kSymbolScaleWords), &size.scaleIndicator));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsVdc(&p, &size.height));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsVdc(&p, &size.width));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, &size);
}

int DecodeTranspCellColr(CgmReader* r, CgmElementHeader* h) {
  const int direct = ColourIsDirect(r);
  CgmParams p = CgmParamsOpen(r, h);
  CgmTransparentCellColour cell{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsEnum(&p, kOffOnWords, Count(kOffOnWords), &cell.indicator));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsColour(&p, direct, &cell.colour));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  cell.colour.direct = static_cast<uint32_t>(direct);
  return CgmDeliver(r, h, &cell);
}

// ---- Lists to the end of the element --------------------------------------------

// Reads entries with readEntry until the element ends: binary while data is
// left (possibly none), clear text at least one entry up to the terminator.
template <typename ReadEntry>
int ReadList(CgmParams* p, ReadEntry readEntry) {
  if (CgmParamsBinary(p)) {
    for (;;) {
      const int more = CgmParamsBinaryMore(p);
      if (more < 0) return more;
      if (more == 0) return 0;
      CGM_PARAM_TRY(readEntry());
    }
  }
  for (;;) {
    CGM_PARAM_TRY(readEntry());
    const int next = CgmParamsTextNext(p);
    if (next <= 0) return next;
  }
}

// FONT LIST and SYMBOL LIBRARY LIST: the strings lie one after another in
// the scratch buffer; one that does not fit gets a block of its own.
int DecodeStringList(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmGrowArray<CgmString> strings(r->allocator);
  CgmOwnedBlocks blocks(r);
  uint64_t used = 0;
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(ReadList(&p, [&]() -> int {
    CgmString text{};
    uint8_t* room = r->scratch + used;
    CGM_PARAM_TRY(CgmParamsString(&p, room, kCgmScratchSize - used, &blocks, &text));
    if (text.bytes == room) used += text.length;
    return CgmParamsPush(&p, &strings, text);
  }));
  CgmStringList list{strings.count(), strings.data()};
  return CgmDeliver(r, h, &list);
}

int DecodeTextScoreType(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmGrowArray<CgmScoreType> entries(r->allocator);
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(ReadList(&p, [&]() -> int {
    CgmScoreType entry{};
    CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntIndex, &entry.type));
    CGM_PARAM_TRY(CgmParamsSeparator(&p));
    CGM_PARAM_TRY(CgmParamsEnum(&p, kOffOnWords, Count(kOffOnWords), &entry.flag));
    return CgmParamsPush(&p, &entries, entry);
  }));
  CgmScoreTypeList list{entries.count(), entries.data()};
  return CgmDeliver(r, h, &list);
}

// One colour triple, its components apart by separators.
int ReadColourTriple(CgmParams* p, uint32_t* rgb) {
  for (int i = 0; i < 3; ++i) {
    int32_t component = 0;
    if (i > 0) CGM_PARAM_TRY(CgmParamsSeparator(p));
    CGM_PARAM_TRY(CgmParamsInt(p, kCgmIntColourComponent, &component));
    rgb[i] = static_cast<uint32_t>(component);
  }
  return 0;
}

// COLOUR TABLE: the first triple that cannot be read whole ends the list;
// the complete triples before it are delivered (in clear text the input is
// left at the start of that triple).
int DecodeColrTable(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  const bool binary = CgmParamsBinary(&p);
  CgmGrowArray<uint32_t> rgb(r->allocator);
  int32_t start = 0;
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntColourIndex, &start));
  int failure = binary ? 0 : CgmParamsSeparator(&p);
  uint32_t triples = 0;
  while (failure == 0) {
    if (binary) {
      const int more = CgmParamsBinaryMore(&p);
      if (more <= 0) {
        failure = more;
        break;
      }
    }
    const bool marked = !binary && CgmStreamOpenMark(r);
    uint32_t triple[3] = {0, 0, 0};
    failure = ReadColourTriple(&p, triple);
    if (failure < 0 && marked) CgmStreamRestoreMark(r);
    if (marked) CgmStreamCloseMark(r);
    if (failure < 0) break;
    for (uint32_t c : triple) CGM_PARAM_TRY(CgmParamsPush(&p, &rgb, c));
    ++triples;
    if (!binary) {
      const int next = CgmParamsTextNext(&p);
      if (next <= 0) {
        failure = next;
        break;
      }
    }
  }
  if (triples == 0) {
    if (failure < 0) return CgmReaderFail(r, failure);
    return CgmDecoderEnd(r, h, 0);  // only the starting index: no callback
  }
  r->status = 0;  // a triple cut short is dropped
  CgmColourTable table{static_cast<uint32_t>(start), triples, rgb.data()};
  return CgmDeliver(r, h, &table);
}

// FONT PROPERTIES: each value is one structured data record of at most one
// member; all values share the scratch buffer as their arena.
int DecodeFontProp(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmGrowArray<int32_t> indicators(r->allocator);
  CgmGrowArray<int32_t> priorities(r->allocator);
  CgmGrowArray<CgmSdrMember> values(r->allocator);
  uint8_t* arena = r->scratch;
  uint64_t arenaLeft = kCgmScratchSize;
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(ReadList(&p, [&]() -> int {
    int32_t indicator = 0, priority = 0;
    CgmSdrMember member{};
    uint32_t memberCount = 0;
    CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntIndex, &indicator));
    CGM_PARAM_TRY(CgmParamsSeparator(&p));
    CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntInteger, &priority));
    // The record reader takes the separator before the record itself.
    CGM_PARAM_TRY(CgmReadSdr(r, h, 1, &arena, &arenaLeft, &member, &memberCount, 0));
    if (memberCount == 0) member = CgmSdrMember{};
    CGM_PARAM_TRY(CgmParamsPush(&p, &indicators, indicator));
    CGM_PARAM_TRY(CgmParamsPush(&p, &priorities, priority));
    return CgmParamsPush(&p, &values, member);
  }));
  CgmFontProperties props{indicators.count(), indicators.data(), priorities.data(), values.data()};
  return CgmDeliver(r, h, &props);
}

int DecodeLineEdgeTypeDef(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmGrowArray<int32_t> dashes(r->allocator);
  CgmLineEdgeTypeDef def{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntIndex, &def.lineType));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  // The repeat length follows the line width mode, for edge types too.
  CGM_PARAM_TRY(CgmParamsSizeSpec(&p, r->lineWidthMode, &def.repeatLength));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(ReadList(&p, [&]() -> int {
    int32_t dash = 0;
    CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntInteger, &dash));
    return CgmParamsPush(&p, &dashes, dash);
  }));
  def.dashCount = dashes.count();
  def.dashes = dashes.data();
  return CgmDeliver(r, h, &def);
}

// n integers of kind, each after a separator; grown as they are read, so a
// count from the file never sizes the array.
int ReadIntegers(CgmParams* p, int64_t n, uint32_t kind, CgmGrowArray<int32_t>* out) {
  for (int64_t i = 0; i < n; ++i) {
    int32_t v = 0;
    CGM_PARAM_TRY(CgmParamsSeparator(p));
    CGM_PARAM_TRY(CgmParamsInt(p, kind, &v));
    CGM_PARAM_TRY(CgmParamsPush(p, out, v));
  }
  return 0;
}

int DecodeHatchStyleDef(CgmReader* r, CgmElementHeader* h) {
  const uint32_t mode = r->interiorStyleMode;
  CgmParams p = CgmParamsOpen(r, h);
  CgmGrowArray<int32_t> gaps(r->allocator);
  CgmGrowArray<int32_t> lineTypes(r->allocator);
  CgmHatchStyleDef def{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntIndex, &def.hatchIndex));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsEnum(&p, kHatchStyleWords, Count(kHatchStyleWords), &def.style));
  if (!CgmParamsBinary(&p)) def.style += 1;  // PARALLEL 1, CROSSHATCH 2, as in binary
  CgmVdc* direction[4] = {&def.startX, &def.startY, &def.endX, &def.endY};
  for (CgmVdc* component : direction) {
    CgmSizeSpec spec{};
    CGM_PARAM_TRY(CgmParamsSeparator(&p));
    CGM_PARAM_TRY(CgmParamsSizeSpec(&p, mode, &spec));
    *component = spec.value;
  }
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsSizeSpec(&p, mode, &def.dutyCycle));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntInteger, &def.lineCount));
  CGM_PARAM_TRY(ReadIntegers(&p, def.lineCount, kCgmIntInteger, &gaps));
  CGM_PARAM_TRY(ReadIntegers(&p, def.lineCount, kCgmIntIndex, &lineTypes));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  def.gaps = gaps.data();
  def.lineTypes = lineTypes.data();
  return CgmDeliver(r, h, &def);
}

int DecodeInterpInt(CgmReader* r, CgmElementHeader* h) {
  const uint32_t mode = r->interiorStyleMode;
  const int direct = ColourIsDirect(r);
  CgmParams p = CgmParamsOpen(r, h);
  CgmGrowArray<double> stages(r->allocator);
  CgmGrowArray<CgmColour> colours(r->allocator);
  CgmSizeSpec geometry[4]{};
  CgmInterpolatedInterior interp{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntIndex, &interp.style));
  const int geometryCount = interp.style == 1 ? 2 : 4;
  for (int i = 0; i < geometryCount; ++i) {
    CGM_PARAM_TRY(CgmParamsSeparator(&p));
    CGM_PARAM_TRY(CgmParamsSizeSpec(&p, mode, &geometry[i]));
  }
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntInteger, &interp.stageCount));
  for (int64_t i = 0; i < interp.stageCount; ++i) {
    double stage = 0;
    CGM_PARAM_TRY(CgmParamsSeparator(&p));
    CGM_PARAM_TRY(CgmParamsReal(&p, &stage));
    CGM_PARAM_TRY(CgmParamsPush(&p, &stages, stage));
  }
  // 64-bit: stageCount + 1 must not overflow.
  const int64_t colourCount = interp.style == 3 ? 3 : static_cast<int64_t>(interp.stageCount) + 1;
  for (int64_t i = 0; i < colourCount; ++i) {
    CgmColour colour{};
    CGM_PARAM_TRY(CgmParamsSeparator(&p));
    CGM_PARAM_TRY(CgmParamsColour(&p, direct, &colour));
    colour.direct = static_cast<uint32_t>(direct);
    CGM_PARAM_TRY(CgmParamsPush(&p, &colours, colour));
  }
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  interp.geometry = geometry;
  interp.stages = stages.data();
  interp.colours = colours.data();
  return CgmDeliver(r, h, &interp);
}

// ---- PATTERN TABLE --------------------------------------------------------------

// Bits of a precision code 0-3; the default local colour precision.
int32_t DefaultCellBits(const CgmReader* r) {
  const uint32_t code = r->colourMode == 1 ? r->colourPrecision : r->colourIndexPrecision;
  return static_cast<int32_t>((code & 3u) + 1) * 8;
}

// Clear text gives the largest cell value. It is taken as unsigned, so that
// the largest 32-bit value, which a signed integer shows as -1, means 32 bits.
int32_t BitsForLargestValue(uint32_t largest) {
  if (largest < 2) return 1;
  if (largest < 4) return 2;
  if (largest < 16) return 4;
  if (largest < 256) return 8;
  if (largest < 65536) return 16;
  return 32;
}

// Cell data that lives in the scratch buffer until it outgrows it.
struct CellBuffer {
  CgmReader* reader;
  uint8_t* data;
  uint64_t capacity;
  uint64_t used;
  bool own;

  ~CellBuffer() {
    if (own) CgmFree(reader->allocator, data);
  }
  // Room for n more bytes: 0 or -1.
  int Reserve(uint64_t n) {
    if (n <= capacity - used) return 0;
    uint64_t want = capacity * 2;
    if (want < used + n) want = used + n;
    auto* grown = static_cast<uint8_t*>(reader->allocator->Alloc(want));
    if (!grown) return CgmReaderFail(reader, kCgmReadNoMemory);
    std::memcpy(grown, data, used);
    if (own) CgmFree(reader->allocator, data);
    data = grown;
    capacity = want;
    own = true;
    return 0;
  }
};

// Values per chunk of a clear-text row: a multiple of 8, so that packed
// sub-byte values of a chunk end on a byte boundary.
constexpr int64_t kCellChunkValues = 4096;

// ny rows of valuesPerRow cells at bits each, in the binary row layout (each
// row on a byte boundary, a pad byte after a row of odd length). Rows are
// read in chunks and the buffer grows only as cells are actually read.
int ReadTextCells(CgmParams* p, int64_t valuesPerRow, int64_t rows, int32_t bits, CellBuffer* cells) {
  if (valuesPerRow <= 0 || rows <= 0) return 0;
  const uint64_t rowBytes = (static_cast<uint64_t>(valuesPerRow) * static_cast<uint64_t>(bits) + 7) / 8;
  const bool rowPad = (rowBytes & 1) != 0;
  const uint64_t padded = rowBytes + (rowPad ? 1 : 0);
  if (padded > UINT32_MAX / static_cast<uint64_t>(rows)) return CgmReaderFail(p->reader, kCgmReadNoMemory);
  for (int64_t row = 0; row < rows; ++row) {
    for (int64_t done = 0; done < valuesPerRow; done += kCellChunkValues) {
      const int64_t n = valuesPerRow - done < kCellChunkValues ? valuesPerRow - done : kCellChunkValues;
      const uint64_t bytes = (static_cast<uint64_t>(n) * static_cast<uint64_t>(bits) + 7) / 8;
      CGM_PARAM_TRY(cells->Reserve(bytes + 1));
      const int st = CgmTxtReadCellRows(p->reader, &p->fail, n, 1, bits, 0, cells->data + cells->used, bytes);
      if (st < 0) return CgmParamsTextFail(p, st);
      cells->used += bytes;
    }
    if (rowPad) {
      CGM_PARAM_TRY(cells->Reserve(1));
      cells->data[cells->used++] = 0;
    }
  }
  return 0;
}

int DecodePatTable(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmPatternTable table{};
  table.colourMode = r->colourMode;
  int32_t precision = 0;
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntIndex, &table.index));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntInteger, &table.nx));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntInteger, &table.ny));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntInteger, &precision));
  CellBuffer cells{r, r->scratch, kCgmScratchSize, 0, false};
  if (CgmParamsBinary(&p)) {
    table.localPrecision = precision == 0 ? DefaultCellBits(r) : precision;
    uint8_t* data = r->scratch;
    uint64_t length = 0;
    const int st = CgmBinReadRemaining(r, h, kCgmScratchSize, &data, &length);
    if (data != r->scratch) cells.data = data, cells.own = true;
    if (st < 0) return st;
    if (length > UINT32_MAX) return CgmReaderFail(r, kCgmReadNoMemory);
    cells.used = length;
  } else {
    int32_t bits = precision == 0 ? DefaultCellBits(r) : BitsForLargestValue(static_cast<uint32_t>(precision));
    if (bits == 24) bits = 32;
    table.localPrecision = bits;
    const int64_t perRow = static_cast<int64_t>(table.nx) * (table.colourMode == 1 ? 3 : 1);
    CGM_PARAM_TRY(ReadTextCells(&p, perRow, table.ny, bits, &cells));
    CGM_PARAM_TRY(CgmParamsEnd(&p));
  }
  table.valueKind = table.localPrecision <= 16 ? kCgmIntU16 : kCgmIntU32;
  table.dataSize = static_cast<uint32_t>(cells.used);
  table.data = cells.data;
  uint8_t ownBlock = cells.own ? 1 : 0;
  return CgmDeliver(r, h, &table, &ownBlock);
}

}  // namespace

void CgmInstallAttributeDecoders(CgmElementDecoder* table) {
  for (int32_t code : {kCgmIntStyle, kCgmTextPrec, kCgmTextPath, kCgmTransparency, kCgmClip, kCgmEdgeVis})
    table[code] = DecodeEnumAttribute;
  for (int32_t code : {kCgmCharExpan, kCgmCharSpace, kCgmMitreLimit, kCgmLineTypeInitOffset, kCgmEdgeTypeInitOffset})
    table[code] = DecodeRealAttribute;
  table[kCgmCharHeight] = DecodeVdcAttribute;
  table[kCgmFillRefPt] = DecodePointAttribute;
  for (int32_t code : {kCgmVdcExt, kCgmClipRect, kCgmRect, kCgmCharOri, kCgmPatSize, kCgmMaxVdcExt, kCgmDevVp,
                       kCgmSymbolOri})
    table[code] = DecodeTwoPoints;
  for (int32_t code : {kCgmLineWidth, kCgmMarkerSize, kCgmEdgeWidth}) table[code] = DecodeSizeAttribute;
  for (int32_t code : {kCgmLineColr, kCgmFillColr, kCgmEdgeColr, kCgmBackColr, kCgmAuxColr, kCgmMarkerColr,
                       kCgmTextColr, kCgmSymbolColr})
    table[code] = DecodeColourAttribute;
  for (int32_t code : {kCgmSegPriExt, kCgmProtRegion, kCgmLineCap, kCgmEdgeCap, kCgmSegDispPri, kCgmSegPickPri})
    table[code] = DecodeTwoIntegers;
  table[kCgmFontList] = DecodeStringList;
  table[kCgmSymbolLibList] = DecodeStringList;
  table[kCgmTextAlign] = DecodeTextAlign;
  table[kCgmSymbolSize] = DecodeSymbolSize;
  table[kCgmTranspCellColr] = DecodeTranspCellColr;
  table[kCgmTextScoreType] = DecodeTextScoreType;
  table[kCgmColrTable] = DecodeColrTable;
  table[kCgmFontProp] = DecodeFontProp;
  table[kCgmLineEdgeTypeDef] = DecodeLineEdgeTypeDef;
  table[kCgmHatchStyleDef] = DecodeHatchStyleDef;
  table[kCgmPatTable] = DecodePatTable;
  table[kCgmInterpInt] = DecodeInterpInt;
}
