// Decoders of the drawing primitives: point lists with their clear-text
// incremental forms, polygon sets, circles, arcs and ellipses, curves,
// symbols and the three text elements.
#include <cstring>
#include <initializer_list>

#include "codec/binary_encoding.h"
#include "codec/cleartext_encoding.h"
#include "codec/decoder_table.h"
#include "codec/element_params.h"

namespace {

constexpr int32_t kEdgeFlagWords[] = {kCgmKwINVIS, kCgmKwVIS, kCgmKwCLOSEINVIS, kCgmKwCLOSEVIS};
constexpr int32_t kFinalWords[] = {kCgmKwNOTFINAL, kCgmKwFINAL};

bool IsIncremental(uint64_t code) {
  switch (code) {
    case kCgmIncrLine:
    case kCgmIncrDisjtLine:
    case kCgmIncrMarker:
    case kCgmIncrPolygon:
    case kCgmIncrPolygonSet:
    case kCgmIncrSymbol:
      return true;
    default:
      return false;
  }
}

int AppendPoint(CgmParams* p, const CgmPoint& point) {
  return CgmPointBufferAppend(p->reader, point) == 0 ? 0 : CgmReaderFail(p->reader, kCgmReadNoMemory);
}

// Bytes per point under the reader's VDC type and precision; 0 when the
// precision is not one the binary coding has.
uint32_t PointBytes(const CgmReader* r) {
  if (r->vdcType == kCgmVdcReal) return 2 * CgmRealPrecisionBytes(r->vdcRealPrecision);
  return r->vdcIntegerPrecision <= kCgmPrec32 ? 2 * (r->vdcIntegerPrecision + 1) : 0;
}

// One VDC value of a point held in memory, as the binary reader decodes it.
CgmVdc DecodeVdc(const CgmReader* r, const uint8_t* b, uint32_t n) {
  CgmVdc v{};
  if (r->vdcType == kCgmVdcReal) {
    v.tag = kCgmVdcReal;
    v.r = CgmDecodeReal(r->vdcRealPrecision, b);
    return v;
  }
  uint32_t u = 0;
  for (uint32_t i = 0; i < n; ++i) u = (u << 8) | b[i];
  if (n < 4 && (u & (1u << (8 * n - 1)))) u |= ~0u << (8 * n);  // sign extension
  v.tag = kCgmVdcInteger;
  v.i = static_cast<int32_t>(u);
  return v;
}

CgmVdc IntegerVdc(int32_t value) {
  CgmVdc v{};
  v.tag = kCgmVdcInteger;
  v.i = value;
  return v;
}
CgmVdc Int16Vdc(const uint8_t* b) { return IntegerVdc(static_cast<int16_t>(static_cast<uint16_t>(b[0] << 8 | b[1]))); }

// Whole points of the current partition at a time: one read per chunk
// instead of one per value, which is what keeps large point lists fast.
constexpr uint64_t kPointChunkBytes = 4096;

// n points of two big-endian integers of kBytes each. One load and one byte
// swap per point (16 bits) or per value (32 bits), no branch: a loop the
// compiler keeps tight.
template <uint32_t kBytes>
void DecodeIntegerPoints(const uint8_t* b, uint64_t n, CgmPoint* out) {
  for (uint64_t i = 0; i < n; ++i, b += 2 * kBytes) {
    if constexpr (kBytes == 2) {
      uint32_t word;
      std::memcpy(&word, b, 4);
      word = CgmFromBigEndian32(word);  // x in the high half, y in the low one
      out[i] = CgmPoint{IntegerVdc(static_cast<int32_t>(word) >> 16), IntegerVdc(static_cast<int16_t>(word))};
    } else {
      uint32_t x, y;
      std::memcpy(&x, b, 4);
      std::memcpy(&y, b + 4, 4);
      out[i] = CgmPoint{IntegerVdc(static_cast<int32_t>(CgmFromBigEndian32(x))),
                        IntegerVdc(static_cast<int32_t>(CgmFromBigEndian32(y)))};
    }
  }
}

// The common case: 16- or 32-bit integer points making up the bytes at b,
// the whole rest of an element of one partition, decoded straight from the
// buffer. kMayGrow: the vector grows once for them; without it, points that
// do not fit the vector as it is leave the list to a caller that may (the
// path of every element then needs no call and few registers). False, the
// vector as it was, in any other case; a list over the point limit is left to
// the general loop, which fails it where it reaches the limit.
// The number of points in bytes of 16- or 32-bit integer VDC when they can be
// decoded in place (their precision, a whole number of points, within the
// point limit); -1 otherwise.
int64_t PointsInPlace(const CgmReader* r, uint64_t bytes) {
  const uint32_t precision = r->vdcIntegerPrecision;
  if (r->vdcType != kCgmVdcInteger || (precision != kCgmPrec16 && precision != kCgmPrec32)) return -1;
  const uint32_t shift = precision == kCgmPrec16 ? 2 : 3;  // a point of two 2- or 4-byte values
  if ((bytes & ((1u << shift) - 1)) != 0) return -1;
  const uint64_t n = bytes >> shift;
  if (r->pointLimit != 0 && r->points.count + n > r->pointLimit) return -1;
  return static_cast<int64_t>(n);
}

template <bool kMayGrow>
bool DecodePointsAt(CgmReader* r, const uint8_t* b, uint64_t bytes) {
  const int64_t count = PointsInPlace(r, bytes);
  if (count < 0) return false;
  const uint64_t n = static_cast<uint64_t>(count);
  CgmPointBuffer& points = r->points;
  const uint64_t total = points.count + n;
  if (total > points.capacity) {
    if (!kMayGrow) return false;
    if (CgmPointBufferReserve(r, n) < 0) {
      r->status = 0;  // the general loop grows the vector step by step and reports its own failure
      return false;
    }
  }
  if (r->vdcIntegerPrecision == kCgmPrec16)
    DecodeIntegerPoints<2>(b, n, points.points + points.count);
  else
    DecodeIntegerPoints<4>(b, n, points.points + points.count);
  points.count = static_cast<uint32_t>(total);
  return true;
}

// The same for the rest of the element, consumed when it was decoded.
bool TryBufferedPoints(CgmReader* r, CgmElementHeader* h) {
  const uint64_t bytes = h->bytesLeft;
  if (h->more || CgmStreamBuffered(r) < bytes) return false;
  CgmBufferState* s = r->input;
  if (!DecodePointsAt<true>(r, s->base + s->cursor, bytes)) return false;
  s->cursor += bytes;
  h->bytesLeft = 0;
  return true;
}

int ReadBinaryPointsToEnd(CgmParams* p) {
  CgmReader* r = p->reader;
  if (TryBufferedPoints(r, p->header)) return kCgmReadOk;
  const uint32_t pointBytes = PointBytes(r);
  uint8_t chunk[kPointChunkBytes];
  for (;;) {
    const int more = CgmParamsBinaryMore(p);
    if (more <= 0) return more;
    if (pointBytes == 0 || p->header->bytesLeft < pointBytes) {
      // A point across a partition boundary, or a precision the primitives reject.
      CgmPoint point{};
      CGM_PARAM_TRY(CgmParamsPoint(p, &point));
      CGM_PARAM_TRY(AppendPoint(p, point));
      continue;
    }
    uint64_t n = p->header->bytesLeft / pointBytes;
    if (n > kPointChunkBytes / pointBytes) n = kPointChunkBytes / pointBytes;
    CGM_PARAM_TRY(CgmBinReadBytes(r, p->header, n * pointBytes, 0, chunk));
    const uint32_t half = pointBytes / 2;
    if (r->vdcType != kCgmVdcReal && half == 2) {
      // 16-bit integers, what most producers write, without the general loop.
      for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* b = chunk + i * pointBytes;
        CGM_PARAM_TRY(AppendPoint(p, CgmPoint{Int16Vdc(b), Int16Vdc(b + 2)}));
      }
      continue;
    }
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* b = chunk + i * pointBytes;
      CGM_PARAM_TRY(AppendPoint(p, CgmPoint{DecodeVdc(r, b, half), DecodeVdc(r, b + half, half)}));
    }
  }
}

// Points to the end of the element, into the reader's point vector. Binary:
// while data is left. Clear text: while a point follows (each after a
// separator), then the terminator. afterParameter: a leading parameter was
// read, so the first point needs a separator too.
int ReadPointsToEnd(CgmParams* p, bool afterParameter) {
  if (CgmParamsBinary(p)) return ReadBinaryPointsToEnd(p);
  bool another = !afterParameter || CgmTxtSkipSeparator(p->reader, &p->fail);
  while (another) {
    CgmPoint point{};
    if (!CgmTxtReadPoint(p->reader, &p->fail, &point)) break;
    CGM_PARAM_TRY(AppendPoint(p, point));
    another = CgmTxtSkipSeparator(p->reader, &p->fail);
  }
  return CgmParamsEnd(p);
}

// ---- Point lists ----------------------------------------------------------------

// The incremental forms are handed on as read: turning increments into
// positions is the callback's task.
// A list of one partition that is not all buffered yet (it crosses the end
// of the buffer) is fetched whole first, so that it too is read in place:
// its parameters, or null when it cannot be read in place. Only a list the
// general loop would read to its end is fetched (a whole number of points,
// no pad byte, within the limit), so that a list cut short fails as it does
// there: with the input's status.
int FetchWholeElement(CgmReader* r, CgmElementHeader* h, const uint8_t** params) {
  *params = nullptr;
  if (!CgmIsBinary(r) || h->more || h->pad || PointsInPlace(r, h->bytesLeft) < 0) return 0;
  const int st = CgmStreamEnsure(r, h->bytesLeft);
  if (st < 0) return st;
  *params = CgmBinWholeElement(r, h);
  return 0;
}

template <bool kInPlace>
int DeliverPointList(CgmReader* r, CgmElementHeader* h) {
  CgmPointList list{r->points.count, IsIncremental(h->elementCode) ? 1u : 0u, r->points.points};
  return kInPlace ? CgmDeliverWhole(r, h, h->bytesLeft, &list) : CgmDeliver(r, h, &list);
}

// The other ways, out of line so that the path of the common element needs
// few registers.
[[gnu::noinline]] int DecodePointListAnyway(CgmReader* r, CgmElementHeader* h) {
  const uint8_t* b = nullptr;
  const int st = FetchWholeElement(r, h, &b);
  if (st < 0) return st;
  if (b != nullptr && DecodePointsAt<true>(r, b, h->bytesLeft)) return DeliverPointList<true>(r, h);
  CgmParams p = CgmParamsOpen(r, h);
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(ReadPointsToEnd(&p, false));
  return DeliverPointList<false>(r, h);
}

int DecodePointList(CgmReader* r, CgmElementHeader* h) {
  CgmPointBufferClear(r);
  // Most elements of a large drawing are lists wholly buffered: those are
  // read in place.
  const uint8_t* b = CgmBinWholeElement(r, h);
  if (b == nullptr || !DecodePointsAt<false>(r, b, h->bytesLeft)) return DecodePointListAnyway(r, h);
  return DeliverPointList<true>(r, h);
}

int DecodePolyBezier(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmPolyBezier curve{};
  CgmPointBufferClear(r);
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntIndex, &curve.continuity));
  CGM_PARAM_TRY(ReadPointsToEnd(&p, true));
  curve.count = r->points.count;
  curve.points = r->points.points;
  return CgmDeliver(r, h, &curve);
}

int DecodeSymbol(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmSymbolPoints symbol{};
  CgmPointBufferClear(r);
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntIndex, &symbol.symbolIndex));
  CGM_PARAM_TRY(ReadPointsToEnd(&p, true));
  symbol.count = r->points.count;
  symbol.incremental = IsIncremental(h->elementCode) ? 1u : 0u;
  symbol.points = r->points.points;
  return CgmDeliver(r, h, &symbol);
}

int PushVertex(CgmParams* p, CgmGrowArray<CgmPolygonSetPoint>* vertices, const CgmPolygonSetPoint& vertex) {
  if (!CgmReaderMayAddPoint(p->reader, vertices->count())) return CgmReaderFail(p->reader, kCgmReadNoMemory);
  return CgmParamsPush(p, vertices, vertex);
}

// Vertices with edge flags: binary pairs while data is left; clear text a
// point, a separator and an edge keyword per vertex, ended like a point list.
int DecodePolygonSet(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmGrowArray<CgmPolygonSetPoint> vertices(r->allocator);
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  if (CgmParamsBinary(&p)) {
    for (;;) {
      const int more = CgmParamsBinaryMore(&p);
      if (more < 0) return more;
      if (more == 0) break;
      CgmPolygonSetPoint vertex{};
      CGM_PARAM_TRY(CgmParamsPoint(&p, &vertex.point));
      CGM_PARAM_TRY(CgmParamsEnum(&p, kEdgeFlagWords, 4, &vertex.edgeFlag));
      CGM_PARAM_TRY(PushVertex(&p, &vertices, vertex));
    }
  } else {
    bool another = true;
    while (another) {
      CgmPolygonSetPoint vertex{};
      if (!CgmTxtReadPoint(r, &p.fail, &vertex.point)) break;
      CGM_PARAM_TRY(CgmParamsSeparator(&p));
      CGM_PARAM_TRY(CgmParamsEnum(&p, kEdgeFlagWords, 4, &vertex.edgeFlag));
      CGM_PARAM_TRY(PushVertex(&p, &vertices, vertex));
      another = CgmTxtSkipSeparator(r, &p.fail);
    }
    CGM_PARAM_TRY(CgmParamsEnd(&p));
  }
  CgmPolygonSet set{vertices.count(), h->elementCode == kCgmIncrPolygonSet ? 1u : 0u, vertices.data()};
  return CgmDeliver(r, h, &set);
}

// ---- Circles, arcs and ellipses -------------------------------------------------

// count points, apart by separators, the first right after the element name.
int ReadPoints(CgmParams* p, CgmPoint* points, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) CGM_PARAM_TRY(CgmParamsSeparator(p));
    CGM_PARAM_TRY(CgmParamsPoint(p, &points[i]));
  }
  return 0;
}

// PIE (0) or CHORD (1). In clear text any other keyword is a syntax error,
// like a missing separator before it.
int ReadCloseType(CgmParams* p, int32_t* closeType) {
  if (CgmParamsBinary(p)) return CgmBinReadInt(p->reader, p->header, kCgmIntEnum, closeType);
  if (CgmTxtReadCloseType(p->reader, &p->fail, closeType) && *closeType >= 0) return 0;
  return CgmParamsTextFail(p, kCgmReadSyntax);
}

// ELLIPSE, ARC 3 POINT, PARABOLIC ARC (three points); ELLIPTICAL ARC,
// HYPERBOLIC ARC (five points).
int DecodeFixedPoints(CgmReader* r, CgmElementHeader* h) {
  const int count = (h->elementCode == kCgmEllipArc || h->elementCode == kCgmHyperbArc) ? 5 : 3;
  CgmParams p = CgmParamsOpen(r, h);
  CgmPoint points[5]{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(ReadPoints(&p, points, count));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, points);
}

int DecodeArc3PtClose(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmPoint points[3]{};
  CgmArc3PtClose arc{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(ReadPoints(&p, points, 3));
  CGM_PARAM_TRY(ReadCloseType(&p, &arc.closeType));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  arc.start = points[0];
  arc.intermediate = points[1];
  arc.end = points[2];
  return CgmDeliver(r, h, &arc);
}

int DecodeCircle(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmCircle circle{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsPoint(&p, &circle.centre));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsVdc(&p, &circle.radius));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, &circle);
}

// CIRCULAR ARC CENTRE, its reversed form, and CIRCULAR ARC CENTRE CLOSE.
int DecodeArcCentre(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmPoint points[3]{};
  CgmArcCentre arc{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(ReadPoints(&p, points, 3));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsVdc(&p, &arc.radius));
  if (h->elementCode == kCgmArcCtrClose) CGM_PARAM_TRY(ReadCloseType(&p, &arc.closeType));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  arc.centre = points[0];
  arc.startVector = points[1];
  arc.endVector = points[2];
  return CgmDeliver(r, h, &arc);
}

int DecodeEllipArcClose(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmPoint points[5]{};
  CgmEllipArcClose arc{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(ReadPoints(&p, points, 5));
  CGM_PARAM_TRY(ReadCloseType(&p, &arc.closeType));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  arc.centre = points[0];
  arc.first = points[1];
  arc.second = points[2];
  arc.startVector = points[3];
  arc.endVector = points[4];
  return CgmDeliver(r, h, &arc);
}

// ---- Splines --------------------------------------------------------------------

// n reals, each after a separator; the array grows only as reals are read.
int ReadReals(CgmParams* p, int64_t n, CgmGrowArray<double>* out) {
  for (int64_t i = 0; i < n; ++i) {
    double v = 0;
    CGM_PARAM_TRY(CgmParamsSeparator(p));
    CGM_PARAM_TRY(CgmParamsReal(p, &v));
    CGM_PARAM_TRY(CgmParamsPush(p, out, v));
  }
  return 0;
}

// NON-UNIFORM B-SPLINE and its rational form: order k, n control points,
// k + n knots (counted in 64 bits), the parameter range, and for the
// rational form n weights.
int DecodeSpline(CgmReader* r, CgmElementHeader* h) {
  const bool rational = h->elementCode == kCgmNurb;
  CgmParams p = CgmParamsOpen(r, h);
  CgmGrowArray<double> knots(r->allocator);
  CgmGrowArray<double> weights(r->allocator);
  int32_t order = 0, controlCount = 0;
  double start = 0, end = 0;
  CgmPointBufferClear(r);
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntInteger, &order));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsInt(&p, kCgmIntInteger, &controlCount));
  for (int64_t i = 0; i < controlCount; ++i) {
    CgmPoint point{};
    CGM_PARAM_TRY(CgmParamsSeparator(&p));
    CGM_PARAM_TRY(CgmParamsPoint(&p, &point));
    CGM_PARAM_TRY(AppendPoint(&p, point));
  }
  CGM_PARAM_TRY(ReadReals(&p, static_cast<int64_t>(order) + controlCount, &knots));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsReal(&p, &start));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsReal(&p, &end));
  if (rational) CGM_PARAM_TRY(ReadReals(&p, controlCount, &weights));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  if (rational) {
    CgmNurb curve{order,       controlCount, r->points.count, r->points.points, knots.count(), knots.data(),
                  start,       end,          weights.count(), weights.data()};
    return CgmDeliver(r, h, &curve);
  }
  CgmNub curve{order, controlCount, r->points.count, r->points.points, knots.count(), knots.data(), start, end};
  return CgmDeliver(r, h, &curve);
}

// ---- Text -------------------------------------------------------------------------

// The text string of TEXT, RESTRICTED TEXT and APPEND TEXT, in the scratch
// buffer or in a block of its own. In clear text an optional comma may stand
// before it (allowComma) and blanks and comments always may.
int ReadTextString(CgmParams* p, bool allowComma, CgmOwnedBlocks* blocks, CgmString* text) {
  if (!CgmParamsBinary(p) && allowComma) CgmTxtSkipComma(p->reader, &p->fail);
  return CgmParamsString(p, p->reader->scratch, kCgmScratchSize, blocks, text);
}

int DecodeText(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmOwnedBlocks blocks(r);
  CgmText text{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsPoint(&p, &text.position));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsEnum(&p, kFinalWords, 2, &text.final));
  CGM_PARAM_TRY(ReadTextString(&p, true, &blocks, &text.text));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, &text);
}

int DecodeRestrText(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmOwnedBlocks blocks(r);
  CgmRestrictedText text{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsVdc(&p, &text.deltaWidth));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsVdc(&p, &text.deltaHeight));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsPoint(&p, &text.position));
  CGM_PARAM_TRY(CgmParamsSeparator(&p));
  CGM_PARAM_TRY(CgmParamsEnum(&p, kFinalWords, 2, &text.final));
  CGM_PARAM_TRY(ReadTextString(&p, true, &blocks, &text.text));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, &text);
}

int DecodeApndText(CgmReader* r, CgmElementHeader* h) {
  CgmParams p = CgmParamsOpen(r, h);
  CgmOwnedBlocks blocks(r);
  CgmAppendText text{};
  CGM_PARAM_TRY(CgmParamsBegin(&p));
  CGM_PARAM_TRY(CgmParamsEnum(&p, kFinalWords, 2, &text.final));
  CGM_PARAM_TRY(ReadTextString(&p, false, &blocks, &text.text));
  CGM_PARAM_TRY(CgmParamsEnd(&p));
  return CgmDeliver(r, h, &text);
}

}  // namespace

void CgmInstallPrimitiveDecoders(CgmElementDecoder* table) {
  for (int32_t code : {kCgmLine, kCgmPolygon, kCgmDisjtLine, kCgmMarker, kCgmIncrLine, kCgmIncrDisjtLine,
                       kCgmIncrMarker, kCgmIncrPolygon})
    table[code] = DecodePointList;
  table[kCgmPolygonSet] = DecodePolygonSet;
  table[kCgmIncrPolygonSet] = DecodePolygonSet;
  for (int32_t code : {kCgmEllipse, kCgmArc3Pt, kCgmParabArc, kCgmEllipArc, kCgmHyperbArc})
    table[code] = DecodeFixedPoints;
  table[kCgmArc3PtClose] = DecodeArc3PtClose;
  table[kCgmCircle] = DecodeCircle;
  table[kCgmArcCtr] = DecodeArcCentre;
  table[kCgmArcCtrRev] = DecodeArcCentre;
  table[kCgmArcCtrClose] = DecodeArcCentre;
  table[kCgmEllipArcClose] = DecodeEllipArcClose;
  table[kCgmPolyBezier] = DecodePolyBezier;
  table[kCgmNub] = DecodeSpline;
  table[kCgmNurb] = DecodeSpline;
  table[kCgmSymbol] = DecodeSymbol;
  table[kCgmIncrSymbol] = DecodeSymbol;
  table[kCgmText] = DecodeText;
  table[kCgmRestrText] = DecodeRestrText;
  table[kCgmApndText] = DecodeApndText;
}
