#include "import/host_paths.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "import/display_attributes.h"
#include "model/document.h"

namespace cgmimport {

void VdcPointsToPoints(const CgmPoint* points, uint32_t count, HostPoint* out) {
  for (uint32_t i = 0; i < count; ++i) {
    out[i].x = points[i].x.tag == kCgmVdcReal ? RoundToInt32(points[i].x.r) : points[i].x.i;
    out[i].y = points[i].y.tag == kCgmVdcReal ? RoundToInt32(points[i].y.r) : points[i].y.i;
  }
}

namespace {

// As the model's TruncateToInt32 and RoundToInt32, inline for the hot loop:
// one range test on the common path (false for NaN too).
inline int32_t TruncSat(double v) {
  if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
  return v > 0.0 ? INT32_MAX : v < 0.0 ? INT32_MIN : 0;
}
inline int32_t RoundSat(double v) { return TruncSat(v >= 0.0 ? v + 0.5 : v - 0.5); }

void Include(HostRect& box, const HostPoint& p) {
  box.left = std::min(box.left, p.x);
  box.right = std::max(box.right, p.x);
  box.bottom = std::min(box.bottom, p.y);
  box.top = std::max(box.top, p.y);
}

void ToHostPoints(const Matrix2x3& m, const CgmPoint* points, uint32_t count, HostPoint* out, HostRect& box) {
  for (uint32_t i = 0; i < count; ++i) {
    const CgmPoint& p = points[i];
    const double x = VdcToDouble(p.x), y = VdcToDouble(p.y);
    const double nx = m.a * x + m.b * y + m.c, ny = m.d * x + m.e * y + m.f;
    out[i] = p.x.tag == kCgmVdcReal ? HostPoint{RoundSat(nx), RoundSat(ny)} : HostPoint{TruncSat(nx), TruncSat(ny)};
    Include(box, out[i]);
  }
}

#if defined(__SSE2__)
// The common case, integer VDC through a finite matrix without rotation or
// shear, in fewer steps with the same host units: the cross terms are left
// out (a zero term can change only the sign of a zero sum, which the
// truncation drops). x and y go through each step side by side, and the box
// is kept before the truncation, which keeps the order of values. No NaN can
// arise; the truncation does not saturate, so when any value leaves the int32
// range all points go the general way, which does. Answers how many points it
// took, their box in box: it stops at the first real coordinate.
uint32_t ScaleIntegerPoints(const Matrix2x3& m, const CgmPoint* points, uint32_t count, HostPoint* out,
                            HostRect& box) {
  static_assert(sizeof(HostPoint) == 8);
  const __m128d scale = _mm_setr_pd(m.a, m.e), offset = _mm_setr_pd(m.c, m.f);
  __m128d low = _mm_set1_pd(HUGE_VAL), high = _mm_set1_pd(-HUGE_VAL);
  auto take = [&](const CgmPoint& p, HostPoint* o) {
    const __m128i in = _mm_unpacklo_epi32(_mm_cvtsi32_si128(p.x.i), _mm_cvtsi32_si128(p.y.i));
    const __m128d v = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(in), scale), offset);
    low = _mm_min_pd(low, v);
    high = _mm_max_pd(high, v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_cvttpd_epi32(v));
  };
  auto integer = [](const CgmPoint& p) { return (p.x.tag != kCgmVdcReal) & (p.y.tag != kCgmVdcReal); };
  // Two points a round: the loop's own steps are half of them.
  uint32_t done = 0;
  for (; done + 1 < count && integer(points[done]) && integer(points[done + 1]); done += 2) {
    take(points[done], out + done);
    take(points[done + 1], out + done + 1);
  }
  for (; done < count && integer(points[done]); ++done) take(points[done], out + done);
  if (done == 0) return 0;
  const __m128d outside = _mm_or_pd(_mm_cmple_pd(low, _mm_set1_pd(-2147483649.0)),
                                    _mm_cmpge_pd(high, _mm_set1_pd(2147483648.0)));
  if (_mm_movemask_pd(outside) != 0) return 0;
  alignas(16) int32_t l[4], h[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), _mm_cvttpd_epi32(low));
  _mm_store_si128(reinterpret_cast<__m128i*>(h), _mm_cvttpd_epi32(high));
  box = {l[0], h[1], h[0], l[1]};
  return done;
}
#else
// Without SSE2 every point goes the general way.
uint32_t ScaleIntegerPoints(const Matrix2x3&, const CgmPoint*, uint32_t, HostPoint*, HostRect&) { return 0; }
#endif

// One test for all four: an infinite or NaN term makes the sum so, and a sum
// that overflows only sends the points the general way.
bool IsFiniteScale(const Matrix2x3& m) {
  return m.b == 0.0 && m.d == 0.0 && std::isfinite(m.a + m.c + m.e + m.f);
}

}  // namespace

HostRect VdcToHostPoints(const Matrix2x3& m, const CgmPoint* points, uint32_t count, HostPoint* out) {
  if (count == 0) return {};
  HostRect box{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
  const uint32_t done = IsFiniteScale(m) ? ScaleIntegerPoints(m, points, count, out, box) : 0;
  if (done < count) ToHostPoints(m, points + done, count - done, out + done, box);
  return box;
}

HostRect GetPointsBBox(const HostPoint* points, uint32_t count) {
  if (count == 0) return {};
  HostRect r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (uint32_t i = 1; i < count; ++i) {
    r.left = std::min(r.left, points[i].x);
    r.right = std::max(r.right, points[i].x);
    r.bottom = std::min(r.bottom, points[i].y);
    r.top = std::max(r.top, points[i].y);
  }
  return r;
}

void RecordPathPrimitive(ImportCallbackContext& ctx, std::vector<HostPoint>&& points, std::vector<uint8_t>&& nodes,
                         uint32_t elementCode) {
  if (!ctx.pass) return;
  WCGMDocument& doc = *ctx.document;
  WGraphicState& s = doc.currentState;
  PrimitiveRecord rec;
  rec.kind = kPrimPath;
  rec.elementCode = elementCode;
  RecordedPath& p = rec.path;
  p.points = std::move(points);
  p.nodes = std::move(nodes);
  p.edgeVisibility = static_cast<uint32_t>(s.edgeVisibility);
  p.interiorStyle = static_cast<uint32_t>(s.interiorStyle);
  p.fillColour = s.fillColour;
  p.lineColour = s.IsBundled(kAsfLineColour) ? s.GetBundledLineColour(doc) : s.lineColour;
  p.edgeColour = s.IsBundled(kAsfEdgeColour) ? s.GetBundledEdgeColour(doc) : s.edgeColour;
  p.lineWidth = GetLineWidthHost(s, doc);
  p.edgeWidth = GetEdgeWidthHost(s, doc);
  p.lineCap = static_cast<uint32_t>(s.lineCap);
  p.edgeCap = static_cast<uint32_t>(s.edgeCap);
  p.lineType = static_cast<uint32_t>(s.GetLineType(doc));
  p.edgeType = static_cast<uint32_t>(s.GetEdgeType(doc));
  p.lineJoin = static_cast<uint32_t>(s.lineJoin);
  p.edgeJoin = static_cast<uint32_t>(s.edgeJoin);
  ctx.pass->primitives.push_back(std::move(rec));
}

namespace {

// The attributes a figure or compound is drawn with are those at its first
// piece: a figure fills and, with EDGE VISIBILITY on, outlines its area; a
// compound is a line.
void TakeFigureAttributes(ImportCallbackContext& ctx) {
  WCGMDocument& doc = *ctx.document;
  DispAttrib& attr = ctx.figureAttributes;
  attr.Clear();
  if (doc.figureOpen) {
    ApplyToDispAttrib(doc.currentState, ctx, attr, kGroupFill);
    if (doc.currentState.edgeVisibility == 1) ApplyToDispAttrib(doc.currentState, ctx, attr, kGroupEdge);
  } else {
    ApplyToDispAttrib(doc.currentState, ctx, attr, kGroupLine);
  }
}

}  // namespace

int StorePathSegment(ImportCallbackContext& ctx, std::vector<HostPoint>&& points, std::vector<uint8_t>&& nodes,
                     uint32_t elementCode) {
  WCGMDocument& doc = *ctx.document;
  if (doc.collectingPieces == 0) {
    if (doc.mode() != 1) return 1;
    if (!ctx.pass) return 0;
    RecordPathPrimitive(ctx, std::move(points), std::move(nodes), elementCode);
    return 1;
  }
  if (doc.pathPieces.empty() && doc.protectionRegionOpen == 0) TakeFigureAttributes(ctx);
  PathPiece piece;
  piece.points = std::move(points);
  piece.nodes = std::move(nodes);
  piece.elementCode = elementCode;
  doc.pathPieces.push_back(std::move(piece));
  return 1;
}

int NormalizePathNodeFlags(const uint8_t* nodes, uint32_t count, std::vector<uint8_t>* out) {
  out->resize(count);
  int unchanged = 1;
  bool inside = false;
  uint8_t first = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b = nodes[i];
    if (!inside) {
      if (b & kNodeCloseBit) {
        inside = true;
        first = b;
      }
    } else {
      if (b < 0x40) {
        b = static_cast<uint8_t>((b & 0x3F) | 0x40);
        unchanged = 0;
      }
      if (b & kNodeCloseBit) {
        inside = false;
        if (first & 0x04) b = static_cast<uint8_t>(b & ~0x04);
      }
    }
    (*out)[i] = b;
  }
  return unchanged;
}

void SplitClosedSubpaths(const HostPoint* points, const uint8_t* nodes, uint32_t count, std::vector<HostPoint>* outPoints,
                         std::vector<uint8_t>* outNodes) {
  outPoints->clear();
  outNodes->clear();
  bool inside = false, gap = false;
  size_t firstOut = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b = nodes[i];
    if (!inside) {
      if (b & kNodeCloseBit) {
        inside = true;
        gap = false;
        firstOut = outNodes->size();
      }
    } else {
      if (b < 0x40) gap = true;
      if (b & kNodeCloseBit) {
        inside = false;
        if (gap) {
          if (firstOut < outNodes->size())
            (*outNodes)[firstOut] = static_cast<uint8_t>(((*outNodes)[firstOut] & ~kNodeCloseBit) | 0x04);
          b = static_cast<uint8_t>((b & ~kNodeCloseBit) | 0x04);
        }
      }
    }
    const bool isolated = b < 0x40 && (i + 1 == count || nodes[i + 1] < 0x40);
    if (isolated) continue;
    outPoints->push_back(points[i]);
    outNodes->push_back(b);
  }
}

int32_t DrawPolyCurve(DrawingPort& port, const DispAttrib& attr, uint32_t count, const HostPoint* points,
                      const uint8_t* nodes, const HostRect& bounds) {
  if (count < 2) return kUdiDataMissing;
  int32_t result = kUdiOk;
  if (attr.fill && attr.fill->type != kFillNone) {
    std::vector<uint8_t> fillNodes;
    if (NormalizePathNodeFlags(nodes, count, &fillNodes))
      return port.PolyCurve(attr, count, points, fillNodes.data(), bounds);
    DispAttrib fillOnly = attr;
    fillOnly.outline = OutlineAttr{};
    fillOnly.outline->type = kOutlineNone;
    result = port.PolyCurve(fillOnly, count, points, fillNodes.data(), bounds);
  }
  if (attr.outline && result == kUdiOk) {
    std::vector<HostPoint> outlinePoints;
    std::vector<uint8_t> outlineNodes;
    SplitClosedSubpaths(points, nodes, count, &outlinePoints, &outlineNodes);
    if (!outlinePoints.empty()) {
      DispAttrib outlineOnly = attr;
      outlineOnly.fill = FillAttr{};
      result = port.PolyCurve(outlineOnly, static_cast<uint32_t>(outlinePoints.size()), outlinePoints.data(),
                              outlineNodes.data(), bounds);
    }
  }
  return result;
}

}  // namespace cgmimport
