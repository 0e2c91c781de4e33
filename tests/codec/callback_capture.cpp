/*
 * Runs the reader over hand-made input and turns what its callbacks receive into lines of text
 * that table tests compare. ReadFrom ties the parts together: it creates a reader, primes it with
 * the chosen state, registers Record for the codes from FamilyCodes and reads, passing the address
 * of a Capture as user data. Record finds that Capture again, lets Render unpack the variadic
 * arguments by element code, appends one line and answers with the result the test configured. The
 * byte builders near the end make parameters and elements, and RunBinary and RunText feed whole
 * tables of cases through this path.
 */
#include "callback_capture.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdarg>
#include <cstring>

#include "codec/data_manager.h"
#include "codec/decoder_table.h"
#include "codec/vocabulary.h"
#include "codec_test_util.h"

namespace cgmtest {
namespace {

// State of one read, living on the stack of ReadFrom and reached by Record through the user data.
// The results map is borrowed, so it must outlive the read.
struct Capture {
  std::vector<std::string> records;
  const CallbackResults* results;
};

// to_chars without a format gives the shortest text that reads back as the same double, whatever
// the locale: 2.5 becomes "2.5" and 1.0 becomes "1". It writes no terminating zero, so the string
// is cut at res.ptr; 64 bytes are ample for that form.
std::string Num(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// The "r" keeps the two kinds apart in the expected lines: a real 5 prints as "r5" and an integer
// 5 as "5", so a coordinate delivered with the wrong tag fails the comparison.
std::string Vdc(const CgmVdc& v) { return v.tag == kCgmVdcReal ? "r" + Num(v.r) : std::to_string(v.i); }
std::string Pt(const CgmPoint& p) { return "(" + Vdc(p.x) + "," + Vdc(p.y) + ")"; }
// An indexed colour keeps its index in c[0]; the other two components are then left out of the
// text.
std::string Colour(const CgmColour& c) {
  if (c.direct)
    return "rgb(" + std::to_string(c.c[0]) + "," + std::to_string(c.c[1]) + "," + std::to_string(c.c[2]) + ")";
  return "#" + std::to_string(c.c[0]);
}
std::string Size(const CgmSizeSpec& s) { return std::string(s.mode == 1 ? "scaled:" : "abs:") + Vdc(s.value); }

// Short strings as text; long ones by length and a sum of their bytes.
std::string Text(const CgmString& s) {
  // The bytes are counted, not zero-terminated, so the length must go along. Exactly 40 bytes
  // still print as text; 300 times 'q' (113) prints as "<300 bytes sum 33900>".
  if (s.length <= 40) return "'" + std::string(reinterpret_cast<const char*>(s.bytes), s.length) + "'";
  uint64_t sum = 0;
  for (uint32_t i = 0; i < s.length; ++i) sum += s.bytes[i];
  return "<" + std::to_string(s.length) + " bytes sum " + std::to_string(sum) + ">";
}

std::string Points(const CgmPoint* p, uint64_t n) {
  std::string out;
  for (uint64_t i = 0; i < n; ++i) out += (i ? " " : "") + Pt(p[i]);
  return out;
}

// Prints at most 24 bytes, high digit first, and marks a cut with "...". Callers that care about
// the full size print it separately.
std::string Hex(const uint8_t* data, uint64_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint64_t i = 0; i < n && i < 24; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  if (n > 24) out += "...";
  return out;
}

// Renders n items between brackets, with render returning a std::string for one item. With n 0 the
// result is "[]" and items is not touched, so it may be null then.
template <typename T, typename F>
std::string List(const T* items, uint64_t n, F render) {
  std::string out = "[";
  for (uint64_t i = 0; i < n; ++i) out += (i ? " " : "") + render(items[i]);
  return out + "]";
}

// Gives data type, count and up to four values, chosen by storage: two int32 values 7 and 8 of
// type 5 print as "5x2:7,8". The count stays the full one, so a longer member shows a larger count
// than the values that follow it.
std::string Member(const CgmSdrMember& m) {
  std::string out = std::to_string(m.dataType) + "x" + std::to_string(m.count);
  if (m.count == 0 || m.values == nullptr) return out;
  out += ":";
  for (uint32_t i = 0; i < m.count && i < 4; ++i) {
    if (i) out += ",";
    // The storage tag decides how the untyped values pointer is cast; an unknown tag prints "?"
    // without reading the values.
    switch (m.storage) {
      case kSdrInt32:
        out += std::to_string(static_cast<const int32_t*>(m.values)[i]);
        break;
      case kSdrUint32:
        out += std::to_string(static_cast<const uint32_t*>(m.values)[i]);
        break;
      case kSdrDouble:
        out += Num(static_cast<const double*>(m.values)[i]);
        break;
      case kSdrString:
        out += Text(static_cast<const CgmString*>(m.values)[i]);
        break;
      default:
        out += "?";
    }
  }
  return out;
}

// Renders the records of one callback call; the argument list is that of
// the element code.
std::string Render(int32_t code, va_list ap) {
  // The type named in va_arg must match what the decoder passed for the code, or the behaviour is
  // undefined. A decoder that changes its callback arguments therefore needs its case here changed
  // too.
  switch (code) {
    case kCgmIntStyle:
    case kCgmTextPrec:
    case kCgmTextPath:
    case kCgmTransparency:
    case kCgmClip:
    case kCgmEdgeVis:
      return std::to_string(va_arg(ap, int));
    // Reals passed by value arrive as double, since variadic arguments promote float to double.
    case kCgmCharExpan:
    case kCgmCharSpace:
    case kCgmMitreLimit:
    case kCgmLineTypeInitOffset:
    case kCgmEdgeTypeInitOffset:
      return "r" + Num(va_arg(ap, double));
    case kCgmCharHeight:
      return Vdc(*va_arg(ap, const CgmVdc*));
    case kCgmFillRefPt:
      return Pt(*va_arg(ap, const CgmPoint*));
    case kCgmVdcExt:
    case kCgmClipRect:
    case kCgmRect:
    case kCgmCharOri:
    case kCgmPatSize:
    case kCgmMaxVdcExt:
    case kCgmDevVp:
    case kCgmSymbolOri:
      return Points(va_arg(ap, const CgmPoint*), 2);
    case kCgmLineWidth:
    case kCgmMarkerSize:
    case kCgmEdgeWidth:
      return Size(*va_arg(ap, const CgmSizeSpec*));
    case kCgmLineColr:
    case kCgmFillColr:
    case kCgmEdgeColr:
    case kCgmBackColr:
    case kCgmAuxColr:
    case kCgmMarkerColr:
    case kCgmTextColr:
    case kCgmSymbolColr:
      return Colour(*va_arg(ap, const CgmColour*));
    case kCgmSegPriExt:
    case kCgmProtRegion:
    case kCgmLineCap:
    case kCgmEdgeCap:
    case kCgmSegDispPri:
    case kCgmSegPickPri: {
      // Two statements fix the order of the reads. Inside one expression the compiler could
      // evaluate the second va_arg first and swap the numbers.
      int a = va_arg(ap, int);
      int b = va_arg(ap, int);
      return std::to_string(a) + " " + std::to_string(b);
    }
    case kCgmFontList:
    case kCgmSymbolLibList: {
      auto* l = va_arg(ap, const CgmStringList*);
      return List(l->strings, l->count, Text);
    }
    case kCgmTextAlign: {
      auto* a = va_arg(ap, const CgmTextAlignment*);
      return std::to_string(a->horizontal) + " " + std::to_string(a->vertical) + " r" +
             Num(a->continuousHorizontal) + " r" + Num(a->continuousVertical);
    }
    case kCgmSymbolSize: {
      auto* s = va_arg(ap, const CgmSymbolSize*);
      return std::to_string(s->scaleIndicator) + " " + Vdc(s->height) + " " + Vdc(s->width);
    }
    case kCgmTranspCellColr: {
      auto* t = va_arg(ap, const CgmTransparentCellColour*);
      return std::to_string(t->indicator) + " " + Colour(t->colour);
    }
    case kCgmTextScoreType: {
      auto* l = va_arg(ap, const CgmScoreTypeList*);
      return List(l->entries, l->count,
                  [](const CgmScoreType& s) { return std::to_string(s.type) + ":" + std::to_string(s.flag); });
    }
    case kCgmColrTable: {
      auto* t = va_arg(ap, const CgmColourTable*);
      std::string out = std::to_string(t->start) + " [";
      // Three consecutive values make one entry, so entry 2 is read from positions 6 to 8.
      for (uint32_t i = 0; i < t->count; ++i)
        out += (i ? " " : "") + std::to_string(t->rgb[3 * i]) + "," + std::to_string(t->rgb[3 * i + 1]) + "," +
               std::to_string(t->rgb[3 * i + 2]);
      return out + "]";
    }
    case kCgmFontProp: {
      auto* f = va_arg(ap, const CgmFontProperties*);
      std::string out = "[";
      // Indicators, priorities and values are parallel arrays, and index i in all three describes
      // one property.
      for (uint32_t i = 0; i < f->count; ++i)
        out += (i ? " " : "") + std::to_string(f->indicators[i]) + "/" + std::to_string(f->priorities[i]) + "/" +
               Member(f->values[i]);
      return out + "]";
    }
    case kCgmLineEdgeTypeDef: {
      auto* d = va_arg(ap, const CgmLineEdgeTypeDef*);
      return std::to_string(d->lineType) + " " + Size(d->repeatLength) + " " +
             List(d->dashes, d->dashCount, [](int32_t v) { return std::to_string(v); });
    }
    case kCgmHatchStyleDef: {
      auto* d = va_arg(ap, const CgmHatchStyleDef*);
      auto ints = [](int32_t v) { return std::to_string(v); };
      // A negative count would become a huge unsigned number in the cast, so the arrays are then
      // listed as empty, while the raw count is still printed below.
      uint64_t n = d->lineCount > 0 ? static_cast<uint64_t>(d->lineCount) : 0;
      return std::to_string(d->hatchIndex) + " " + std::to_string(d->style) + " " + Vdc(d->startX) + " " +
             Vdc(d->startY) + " " + Vdc(d->endX) + " " + Vdc(d->endY) + " " + Size(d->dutyCycle) + " " +
             std::to_string(d->lineCount) + " " + List(d->gaps, n, ints) + " " + List(d->lineTypes, n, ints);
    }
    case kCgmPatTable: {
      auto* t = va_arg(ap, const CgmPatternTable*);
      // The second argument points to a byte that the callback sees by address; nonzero prints
      // "own" and zero "scratch", so tests can tell the two ways of holding the data apart.
      auto* own = va_arg(ap, const uint8_t*);
      return "mode " + std::to_string(t->colourMode) + " index " + std::to_string(t->index) + " " +
             std::to_string(t->nx) + "x" + std::to_string(t->ny) + " bits " + std::to_string(t->localPrecision) +
             " kind " + std::to_string(t->valueKind) + " size " + std::to_string(t->dataSize) +
             (*own ? " own " : " scratch ") + Hex(t->data, t->dataSize);
    }
    case kCgmInterpInt: {
      auto* t = va_arg(ap, const CgmInterpolatedInterior*);
      // Style 1 has two geometry sizes and the other styles four.
      uint64_t geometry = t->style == 1 ? 2 : 4;
      uint64_t stages = t->stageCount > 0 ? static_cast<uint64_t>(t->stageCount) : 0;
      // Style 3 has three colours; otherwise there is one more colour than stages, so 2 stages
      // give 3. The sum is made in 64 bits so that the largest stage count cannot overflow, and a
      // negative result is listed as empty below.
      int64_t colours = t->style == 3 ? 3 : int64_t{t->stageCount} + 1;
      return "style " + std::to_string(t->style) + " " + List(t->geometry, geometry, Size) + " " +
             std::to_string(t->stageCount) + " " + List(t->stages, stages, [](double v) { return "r" + Num(v); }) +
             " " + List(t->colours, colours > 0 ? static_cast<uint64_t>(colours) : 0, Colour);
    }
    case kCgmLine:
    case kCgmPolygon:
    case kCgmDisjtLine:
    case kCgmMarker:
    case kCgmIncrLine:
    case kCgmIncrDisjtLine:
    case kCgmIncrMarker:
    case kCgmIncrPolygon: {
      auto* l = va_arg(ap, const CgmPointList*);
      return (l->incremental ? "incr " : "") + std::to_string(l->count) + " [" + Points(l->points, l->count) + "]";
    }
    case kCgmPolygonSet:
    case kCgmIncrPolygonSet: {
      auto* s = va_arg(ap, const CgmPolygonSet*);
      return (s->incremental ? "incr " : "") +
             List(s->points, s->count,
                  [](const CgmPolygonSetPoint& v) { return Pt(v.point) + ":" + std::to_string(v.edgeFlag); });
    }
    case kCgmEllipse:
    case kCgmArc3Pt:
    case kCgmParabArc:
      return Points(va_arg(ap, const CgmPoint*), 3);
    case kCgmEllipArc:
    case kCgmHyperbArc:
      return Points(va_arg(ap, const CgmPoint*), 5);
    case kCgmArc3PtClose: {
      auto* a = va_arg(ap, const CgmArc3PtClose*);
      return Pt(a->start) + " " + Pt(a->intermediate) + " " + Pt(a->end) + " close " + std::to_string(a->closeType);
    }
    case kCgmCircle: {
      auto* c = va_arg(ap, const CgmCircle*);
      return Pt(c->centre) + " " + Vdc(c->radius);
    }
    case kCgmArcCtr:
    case kCgmArcCtrRev:
    case kCgmArcCtrClose: {
      auto* a = va_arg(ap, const CgmArcCentre*);
      std::string out = Pt(a->centre) + " " + Pt(a->startVector) + " " + Pt(a->endVector) + " " + Vdc(a->radius);
      // The three arc elements share one struct, but the close type is shown just for the closed
      // form.
      if (code == kCgmArcCtrClose) out += " close " + std::to_string(a->closeType);
      return out;
    }
    case kCgmEllipArcClose: {
      auto* a = va_arg(ap, const CgmEllipArcClose*);
      return Pt(a->centre) + " " + Pt(a->first) + " " + Pt(a->second) + " " + Pt(a->startVector) + " " +
             Pt(a->endVector) + " close " + std::to_string(a->closeType);
    }
    case kCgmPolyBezier: {
      auto* b = va_arg(ap, const CgmPolyBezier*);
      return std::to_string(b->continuity) + " [" + Points(b->points, b->count) + "]";
    }
    case kCgmNub:
    case kCgmNurb: {
      // CgmNurb begins with the fields of CgmNub.
      const CgmNub* n = code == kCgmNub ? va_arg(ap, const CgmNub*) : nullptr;
      // Exactly one of n and r is set. The conditional operator evaluates va_arg just in the
      // branch taken, so the single argument is consumed once, and the lines below read from
      // whichever pointer is set.
      const CgmNurb* r = code == kCgmNurb ? va_arg(ap, const CgmNurb*) : nullptr;
      auto reals = [](double v) { return Num(v); };
      int32_t order = n ? n->order : r->order;
      int32_t read = n ? n->controlPointsRead : r->controlPointsRead;
      uint32_t cp = n ? n->controlPointCount : r->controlPointCount;
      const CgmPoint* pts = n ? n->controlPoints : r->controlPoints;
      uint32_t nk = n ? n->knotCount : r->knotCount;
      const double* knots = n ? n->knots : r->knots;
      double s = n ? n->parameterStart : r->parameterStart;
      double e = n ? n->parameterEnd : r->parameterEnd;
      std::string out = "k " + std::to_string(order) + " n " + std::to_string(read) + " [" + Points(pts, cp) +
                        "] knots " + List(knots, nk, reals) + " " + Num(s) + ".." + Num(e);
      // Weights exist in the CgmNurb struct alone, so they are appended when r is set.
      if (r) out += " weights " + List(r->weights, r->weightCount, reals);
      return out;
    }
    case kCgmSymbol:
    case kCgmIncrSymbol: {
      auto* s = va_arg(ap, const CgmSymbolPoints*);
      return (s->incremental ? "incr " : "") + std::to_string(s->symbolIndex) + " [" + Points(s->points, s->count) +
             "]";
    }
    case kCgmText: {
      auto* t = va_arg(ap, const CgmText*);
      return Pt(t->position) + " final " + std::to_string(t->final) + " " + Text(t->text);
    }
    case kCgmRestrText: {
      auto* t = va_arg(ap, const CgmRestrictedText*);
      return Vdc(t->deltaWidth) + " " + Vdc(t->deltaHeight) + " " + Pt(t->position) + " final " +
             std::to_string(t->final) + " " + Text(t->text);
    }
    case kCgmApndText: {
      auto* t = va_arg(ap, const CgmAppendText*);
      return "final " + std::to_string(t->final) + " " + Text(t->text);
    }
    // A code without a case still yields a line such as "Name ?", so the call shows up in the
    // records.
    default:
      return "?";
  }
}

// Matches the callback signature, with info as the last named parameter that va_start needs. The
// element code indexes the vocabulary table unchecked. A code missing from the results map answers
// 0.
CgmCallbackResult Record(const CgmCallbackInfo* info, ...) {
  auto* capture = reinterpret_cast<Capture*>(info->userData);
  va_list ap;
  va_start(ap, info);
  std::string line = std::string(CgmElementTable[info->elementCode].name) + " " + Render(info->elementCode, ap);
  va_end(ap);
  capture->records.push_back(line);
  auto it = capture->results->find(info->elementCode);
  return it == capture->results->end() ? 0 : it->second;
}

// Puts the reader into state as if the metafile had begun: no detection,
// no reset at the first read.
void Prime(CgmReader* r, bool binary, const ReaderState& s) {
  r->started = 1;
  r->encoding = binary ? kCgmEncodingBinary : kCgmEncodingClearText;
  // The fields are copied one by one, so a field added to ReaderState has no effect on a read
  // until it is copied here as well.
  r->vdcType = s.vdcType;
  r->colourMode = s.colourMode;
  r->lineWidthMode = s.lineWidthMode;
  r->markerSizeMode = s.markerSizeMode;
  r->edgeWidthMode = s.edgeWidthMode;
  r->interiorStyleMode = s.interiorStyleMode;
  r->colourPrecision = s.colourPrecision;
  r->colourIndexPrecision = s.colourIndexPrecision;
  r->indexPrecision = s.indexPrecision;
  r->integerPrecision = s.integerPrecision;
  r->vdcIntegerPrecision = s.vdcIntegerPrecision;
  r->namePrecision = s.namePrecision;
  r->realPrecision = s.realPrecision;
  r->vdcRealPrecision = s.vdcRealPrecision;
  r->sdrForm = s.sdrForm;
}

// Writes the low bytes of value, highest first, and drops the bits above them: 0x1234 in 2 bytes
// gives 12 34.
void PutBE(std::vector<uint8_t>& v, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) v.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<int32_t> FamilyCodes() {
  // The table must start out empty, because a nonnull entry after the two installs is what marks a
  // code as decoded.
  CgmElementDecoder table[kCgmElementCount] = {};
  CgmInstallAttributeDecoders(table);
  CgmInstallPrimitiveDecoders(table);
  std::vector<int32_t> codes;
  for (int32_t i = 0; i < kCgmElementCount; ++i)
    if (table[i]) codes.push_back(i);
  return codes;
}

namespace {

// Borrows source, which the callers keep alive until the reader is destroyed. A reader that cannot
// be created gives status -1 and no records.
ReadOutcome ReadFrom(DataManager* source, bool binary, const ReaderState& state, const CallbackResults& results) {
  CgmReader* reader = nullptr;
  ReadOutcome out;
  if (CgmReaderCreate(&reader, source) < 0) {
    out.status = -1;
    return out;
  }
  Prime(reader, binary, state);
  for (int32_t code : FamilyCodes()) CgmReaderSetCallback(reader, code, Record);
  Capture capture{{}, &results};
  // The address travels as an integer and Record casts it back; capture stays in scope for the
  // whole read.
  out.status = CgmReaderRead(reader, 0, reinterpret_cast<uint64_t>(&capture));
  out.records = std::move(capture.records);
  CgmReaderDestroy(&reader);
  return out;
}

}  // namespace

ReadOutcome ReadElements(const std::vector<uint8_t>& input, bool binary, const ReaderState& state,
                         const CallbackResults& results) {
  WMemoryDataManager source(input);
  return ReadFrom(&source, binary, state, results);
}

ReadOutcome ReadElementsFromFile(const std::vector<uint8_t>& input, bool binary, const ReaderState& state,
                                 const CallbackResults& results) {
  // Declared before the data manager, so it is destroyed after it and the handle stays valid for
  // as long as source exists.
  platform::TempFile file;
  if (!WriteTempInput(&file, input)) {
    ADD_FAILURE() << "cannot write the temporary input file";
    // This outcome has status 0 and no records, which some case could expect, so the failure added
    // above is what makes the test fail.
    return {};
  }
  WImportDataManager source(file.handle());
  return ReadFrom(&source, binary, state, results);
}

ReadOutcome ReadText(const std::string& text, const ReaderState& state, const CallbackResults& results) {
  // The newline keeps the appended ENDMF apart from the text, so a case need not end its own
  // input.
  return ReadElements(Bytes(text + "\nENDMF;\n"), false, state, results);
}

// The casts keep the low bits in two's complement: -1 gives FF here, and -2 gives FF FE in I16 and
// FF FF FE in I24.
std::vector<uint8_t> I8(int32_t v) { return {static_cast<uint8_t>(v)}; }
std::vector<uint8_t> I16(int32_t v) {
  std::vector<uint8_t> out;
  PutBE(out, static_cast<uint32_t>(v), 2);
  return out;
}
std::vector<uint8_t> I24(int32_t v) {
  std::vector<uint8_t> out;
  PutBE(out, static_cast<uint32_t>(v), 3);
  return out;
}
// Takes 64 bits so that both negative values and unsigned ones up to 4294967295 can be passed.
std::vector<uint8_t> I32(int64_t v) {
  std::vector<uint8_t> out;
  PutBE(out, static_cast<uint64_t>(v), 4);
  return out;
}
std::vector<uint8_t> Fixed16(double v) {
  // The buffer has room for either real format; fixed point fills just its first four bytes.
  uint8_t b[8];
  CgmEncodeReal(kCgmRealFixed16, v, b);
  return std::vector<uint8_t>(b, b + 4);
}
std::vector<uint8_t> Float64(double v) {
  uint8_t b[8];
  CgmEncodeReal(kCgmRealFloat64, v, b);
  return std::vector<uint8_t>(b, b + 8);
}
std::vector<uint8_t> ShortString(const std::string& s) {
  // Holds for strings up to 254 bytes, since in CGM binary a length byte of 255 announces the long
  // form, and larger sizes wrap in the cast.
  std::vector<uint8_t> out{static_cast<uint8_t>(s.size())};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> PartitionedElement(int cls, int id, const std::vector<std::vector<uint8_t>>& partitions) {
  std::vector<uint8_t> v;
  // The class sits above bit 12 and the id above bit 5; 31 in the low five bits announces the long
  // form. Class 4 with id 1 gives 0x403F.
  PutBE(v, (static_cast<uint32_t>(cls) << 12) | (static_cast<uint32_t>(id) << 5) | 31, 2);
  for (size_t i = 0; i < partitions.size(); ++i) {
    const auto& p = partitions[i];
    // The top bit says that another partition follows and the low 15 bits hold the length, so a
    // partition must stay below 32768 bytes. Partitions of 3 and 2 bytes get the words 80 03 and
    // 00 02.
    PutBE(v, (i + 1 < partitions.size() ? 0x8000u : 0u) | static_cast<uint32_t>(p.size()), 2);
    v.insert(v.end(), p.begin(), p.end());
    // The pad byte keeps the next word on an even offset and is not counted in the length.
    if (p.size() & 1) v.push_back(0);
  }
  return v;
}

std::vector<uint8_t> El(int32_t code, const std::vector<uint8_t>& params) {
  return BinaryElement(CgmElementTable[code].elementClass, CgmElementTable[code].elementId, params);
}

std::vector<uint8_t> Elements(std::initializer_list<std::vector<uint8_t>> elements) {
  std::vector<uint8_t> v;
  for (const auto& e : elements) v.insert(v.end(), e.begin(), e.end());
  // Class 0, id 2 and length 0 make the header word 0x0040, which is END METAFILE.
  v.push_back(0x00);
  v.push_back(0x40);
  return v;
}

void RunBinary(const std::vector<BinaryCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No results are passed here or below, so the callbacks answer 0 throughout the table runs.
    ReadOutcome out = ReadElements(c.input, true, c.state);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.records, c.records);
    // A file is read ahead, so its elements lie wholly in the buffer and take
    // the reader's fast paths; the memory source hands out only the bytes
    // asked for, which keeps every read on the general primitives.
    ReadOutcome buffered = ReadElementsFromFile(c.input, true, c.state);
    EXPECT_EQ(buffered.status, c.status) << "read ahead from a file";
    EXPECT_EQ(buffered.records, c.records) << "read ahead from a file";
  }
}

void RunText(const std::vector<TextCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadOutcome out = ReadText(c.input, c.state);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.records, c.records);
  }
}

}  // namespace cgmtest
