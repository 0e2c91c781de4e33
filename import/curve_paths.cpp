#include "import/curve_paths.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace cgmimport {

void PolyBezierNodes(uint32_t count, uint8_t* nodes) {
  if (count == 0) return;
  nodes[0] = kNodeCurveStart;
  for (uint32_t i = 1; i < count; ++i) nodes[i] = (i % 3 == 0) ? kNodeCurveEnd : kNodeCurveControl;
}

void ParabolicArcPoints(const HostPoint& s, const HostPoint& t, const HostPoint& e, HostPoint out[4]) {
  // The quadratic S, T, E raised to a cubic: controls at 2/3 of the way to T.
  const double sx = s.x, sy = s.y, tx = t.x, ty = t.y, ex = e.x, ey = e.y;
  out[0] = s;
  out[1] = {TruncateToInt32(sx + (tx - sx) * 0.6666666666666666), TruncateToInt32(sy + (ty - sy) * 0.6666666666666666)};
  out[2] = {TruncateToInt32(tx + (ex - tx) * 0.3333333333333333), TruncateToInt32(ty + (ey - ty) * 0.3333333333333333)};
  out[3] = e;
}

double QuadraticRoot(double a, double b, double c) {
  if (a == 0.0) return 0.0;
  return (std::sqrt(b * b - 4.0 * a * c) - b) / (2.0 * a);
}

// ---- Hyperbolic arc ------------------------------------------------------------

namespace {

struct Vec {
  double x, y;
};

Vec Sub(const CgmPoint& p, const Vec& o) { return {VdcToDouble(p.x) - o.x, VdcToDouble(p.y) - o.y}; }
bool Finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A point with the tag of the x coordinate of like.
CgmPoint Tagged(const Vec& v, const CgmPoint& like) {
  if (like.x.tag == kCgmVdcReal) return {VdcReal(v.x), VdcReal(v.y)};
  CgmPoint p;
  p.x.tag = p.y.tag = like.x.tag;
  p.x.i = TruncateToInt32(v.x);
  p.y.i = TruncateToInt32(v.y);
  return p;
}

// Where the ray from the centre along v meets the hyperbola
// O + cosh t · A + sinh t · B (branch +1) or its mirror branch (-1).
struct ArcEnd {
  Vec offset;
  double t;
  int branch;
};

bool MeetHyperbola(const Vec& a, const Vec& b, double det, const Vec& v, ArcEnd* end) {
  // v = alpha·A + beta·B; the ray's point lambda·v lies on a branch where
  // (lambda·alpha)² - (lambda·beta)² = 1.
  const double alpha = (v.x * b.y - v.y * b.x) / det;
  const double beta = (a.x * v.y - a.y * v.x) / det;
  const double lambda = QuadraticRoot(alpha * alpha - beta * beta, 0.0, -1.0);
  if (!std::isfinite(lambda) || !(lambda > 0.0) || !(alpha * alpha > beta * beta)) return false;
  end->offset = {lambda * v.x, lambda * v.y};
  end->t = std::asinh(lambda * beta);
  end->branch = alpha < 0.0 ? -1 : 1;
  return Finite(end->offset) && std::isfinite(end->t);
}

}  // namespace

bool HyperbolicArcPoints(const CgmPoint in[5], CgmPoint out[4]) {
  const Vec o{VdcToDouble(in[0].x), VdcToDouble(in[0].y)};
  const Vec a = Sub(in[1], o), b = Sub(in[2], o);
  const double det = a.x * b.y - a.y * b.x;
  const double size = std::hypot(a.x, a.y) * std::hypot(b.x, b.y);
  if (!Finite(o) || !std::isfinite(det) || !std::isfinite(size) || !(std::fabs(det) > 1e-12 * size)) return false;
  ArcEnd s, e;
  if (!MeetHyperbola(a, b, det, Sub(in[3], {0, 0}), &s) || !MeetHyperbola(a, b, det, Sub(in[4], {0, 0}), &e))
    return false;
  if (s.branch != e.branch) return false;
  // The arc as a rational quadratic: its middle control point is where the end
  // tangents meet, with weight cosh of half the parameter span. The cubic
  // along the same tangents that shares its middle point has arms of
  // 4w / (3 (1 + w)) of the way to that control point.
  const double mid = 0.5 * (s.t + e.t), half = 0.5 * (e.t - s.t);
  const double w = std::cosh(half);
  const double along = s.branch * std::cosh(mid) / w, across = std::sinh(mid) / w;
  const Vec apex{along * a.x + across * b.x, along * a.y + across * b.y};
  const double arm = 4.0 * w / (3.0 * (1.0 + w));
  const Vec c1{s.offset.x + arm * (apex.x - s.offset.x), s.offset.y + arm * (apex.y - s.offset.y)};
  const Vec c2{e.offset.x + arm * (apex.x - e.offset.x), e.offset.y + arm * (apex.y - e.offset.y)};
  const Vec p[4] = {{o.x + s.offset.x, o.y + s.offset.y},
                    {o.x + c1.x, o.y + c1.y},
                    {o.x + c2.x, o.y + c2.y},
                    {o.x + e.offset.x, o.y + e.offset.y}};
  for (const Vec& v : p)
    if (!Finite(v)) return false;
  out[0] = Tagged(p[0], in[3]);
  out[1] = {VdcReal(p[1].x), VdcReal(p[1].y)};
  out[2] = {VdcReal(p[2].x), VdcReal(p[2].y)};
  out[3] = Tagged(p[3], in[4]);
  return true;
}

// ---- Knot insertion ----------------------------------------------------------------

int InsertNurbsKnot(NurbsState& state, double u) {
  const int32_t k = state.order;
  const size_t n = state.points.size();
  if (k < 2 || n < static_cast<size_t>(k) || state.knots.size() != n + static_cast<size_t>(k)) return 0;
  const size_t p = static_cast<size_t>(k) - 1;
  const std::vector<double>& t = state.knots;
  if (!(u >= t[p] && u <= t[n])) return 0;
  // The span [t[l], t[l+1]] that holds u, l in [p, n - 1].
  const size_t l =
      static_cast<size_t>(std::upper_bound(t.begin() + static_cast<std::ptrdiff_t>(p), t.begin() + static_cast<std::ptrdiff_t>(n), u) -
                          t.begin()) - 1;
  const std::vector<SplinePoint>& P = state.points;
  std::vector<SplinePoint> q(n + 1);
  for (size_t i = 0; i + p <= l; ++i) q[i] = P[i];
  for (size_t i = l + 1 - p; i <= l; ++i) {
    const double span = t[i + p] - t[i];
    const double alpha = span == 0.0 ? 0.0 : (u - t[i]) / span;
    q[i] = {alpha * P[i].x + (1.0 - alpha) * P[i - 1].x, alpha * P[i].y + (1.0 - alpha) * P[i - 1].y,
            alpha * P[i].w + (1.0 - alpha) * P[i - 1].w};
  }
  for (size_t i = l + 1; i <= n; ++i) q[i] = P[i - 1];
  state.knots.insert(state.knots.begin() + static_cast<std::ptrdiff_t>(l) + 1, u);
  state.points = std::move(q);
  return 1;
}

// ---- Splines ---------------------------------------------------------------------

SplineCheck CheckSplineRecord(const SplineRecord& rec) {
  if (rec.order < 2 || rec.order > 4) return SplineCheck::kBadOrder;
  const int64_t n = rec.declaredPoints, k = rec.order;
  if (n < k || !rec.points || rec.pointsRead != n || !rec.knots || static_cast<int64_t>(rec.knotsRead) != n + k)
    return SplineCheck::kBadCounts;
  if (rec.rational && (!rec.weights || rec.weightsRead != n)) return SplineCheck::kBadCounts;
  for (uint32_t i = 0; i < rec.knotsRead; ++i) {
    if (!std::isfinite(rec.knots[i]) || (i > 0 && rec.knots[i] < rec.knots[i - 1])) return SplineCheck::kBadKnots;
  }
  if (rec.rational) {
    for (uint32_t i = 0; i < rec.weightsRead; ++i)
      if (!std::isfinite(rec.weights[i]) || !(rec.weights[i] > 0.0)) return SplineCheck::kBadWeights;
  }
  if (!std::isfinite(rec.start) || !std::isfinite(rec.end)) return SplineCheck::kEmptyRange;
  // The curve exists between knot k-1 and knot n only.
  const double from = std::max(rec.start, rec.knots[k - 1]), to = std::min(rec.end, rec.knots[n]);
  if (!(from < to)) return SplineCheck::kEmptyRange;
  return SplineCheck::kOk;
}

namespace {

constexpr double kTwoThirds = 2.0 / 3.0, kOneThird = 1.0 / 3.0;

struct Pt {
  double x, y;
};

Pt Cartesian(const SplinePoint& p, bool rational) { return rational ? Pt{p.x / p.w, p.y / p.w} : Pt{p.x, p.y}; }
HostPoint Truncated(const Pt& p) { return {TruncateToInt32(p.x), TruncateToInt32(p.y)}; }

size_t Multiplicity(const std::vector<double>& knots, double u) {
  return static_cast<size_t>(std::count(knots.begin(), knots.end(), u));
}

// The Bézier control points (order of them) of the spline on [from, to],
// a part of its knot span j: the span's own control points and knots
// copied, both ends inserted until they are knots of multiplicity k - 1.
bool ExtractSegment(const std::vector<SplinePoint>& points, const double* knots, size_t j, size_t p, double from,
                    double to, SplinePoint* out) {
  NurbsState local;
  local.order = static_cast<int32_t>(p + 1);
  local.knots.assign(knots + (j - p), knots + (j + p + 2));
  local.points.assign(points.begin() + static_cast<std::ptrdiff_t>(j - p),
                      points.begin() + static_cast<std::ptrdiff_t>(j + 1));
  for (double u : {from, to}) {
    for (size_t m = Multiplicity(local.knots, u); m < p; ++m)
      if (!InsertNurbsKnot(local, u)) return false;
  }
  const std::vector<double>& t = local.knots;
  const size_t n = local.points.size();
  const size_t q = static_cast<size_t>(std::upper_bound(t.begin() + static_cast<std::ptrdiff_t>(p),
                                                        t.begin() + static_cast<std::ptrdiff_t>(n), from) -
                                       t.begin()) - 1;
  if (q < p || t[q] != from || t[q + 1] != to) return false;
  std::copy(local.points.begin() + static_cast<std::ptrdiff_t>(q - p),
            local.points.begin() + static_cast<std::ptrdiff_t>(q + 1), out);
  return true;
}

// Control points of one polynomial cubic close to the rational cubic h: the
// same ends, the same end tangent directions and the same middle point. When
// the tangents give no such cubic, the arms of the curve's own end derivatives.
void RationalCubicControls(const SplinePoint h[4], Pt* c1, Pt* c2) {
  Pt b[4];
  for (int i = 0; i < 4; ++i) b[i] = Cartesian(h[i], true);
  const double mw = h[0].w + 3 * h[1].w + 3 * h[2].w + h[3].w;
  const Pt mid{(h[0].x + 3 * h[1].x + 3 * h[2].x + h[3].x) / mw, (h[0].y + 3 * h[1].y + 3 * h[2].y + h[3].y) / mw};
  const Pt t0{b[1].x - b[0].x, b[1].y - b[0].y}, t1{b[3].x - b[2].x, b[3].y - b[2].y};
  // The cubic's middle is (b0 + b3) / 2 + 3/8 (alpha t0 - beta t1).
  const Pt d{8.0 / 3.0 * (mid.x - 0.5 * (b[0].x + b[3].x)), 8.0 / 3.0 * (mid.y - 0.5 * (b[0].y + b[3].y))};
  const double det = t1.x * t0.y - t0.x * t1.y;
  const double scale = std::hypot(t0.x, t0.y) * std::hypot(t1.x, t1.y);
  double alpha = -1, beta = -1;
  if (scale > 0 && std::fabs(det) > 1e-9 * scale) {
    alpha = (t1.x * d.y - d.x * t1.y) / det;
    beta = (t0.x * d.y - d.x * t0.y) / det;
  }
  constexpr double kLongestArm = 4.0;  // keeps a wild weight from throwing the curve away
  if (!(alpha >= 0 && alpha <= kLongestArm && beta >= 0 && beta <= kLongestArm)) {
    alpha = std::min(h[1].w / h[0].w, kLongestArm);
    beta = std::min(h[2].w / h[3].w, kLongestArm);
  }
  *c1 = {b[0].x + alpha * t0.x, b[0].y + alpha * t0.y};
  *c2 = {b[3].x - beta * t1.x, b[3].y - beta * t1.y};
}

// The three points after a segment's start: two controls and the end.
void SegmentCubic(const SplinePoint* seg, size_t p, bool rational, Pt out[3]) {
  if (p == 1) {
    out[0] = Cartesian(seg[0], rational);
    out[1] = out[2] = Cartesian(seg[1], rational);
    return;
  }
  if (!rational) {
    if (p == 2) {
      const Pt b0 = Cartesian(seg[0], false), b2 = Cartesian(seg[2], false);
      const Pt b1{std::trunc(seg[1].x), std::trunc(seg[1].y)};
      out[0] = {b0.x + (b1.x - b0.x) * kTwoThirds, b0.y + (b1.y - b0.y) * kTwoThirds};
      out[1] = {b1.x + (b2.x - b1.x) * kOneThird, b1.y + (b2.y - b1.y) * kOneThird};
      out[2] = b2;
    } else {
      for (int i = 0; i < 3; ++i) out[i] = Cartesian(seg[i + 1], false);
    }
    return;
  }
  SplinePoint cubic[4];
  if (p == 2) {
    auto mix = [](const SplinePoint& a, const SplinePoint& b) {
      return SplinePoint{(a.x + 2 * b.x) / 3, (a.y + 2 * b.y) / 3, (a.w + 2 * b.w) / 3};
    };
    cubic[0] = seg[0];
    cubic[1] = mix(seg[0], seg[1]);
    cubic[2] = mix(seg[2], seg[1]);
    cubic[3] = seg[2];
  } else {
    std::copy(seg, seg + 4, cubic);
  }
  RationalCubicControls(cubic, &out[0], &out[1]);
  out[2] = Cartesian(cubic[3], true);
}

}  // namespace

bool BuildSplinePath(const SplineRecord& rec, const Matrix2x3& vdcToHost, CurvePath* out) {
  out->points.clear();
  out->nodes.clear();
  if (CheckSplineRecord(rec) != SplineCheck::kOk) return true;
  const size_t n = static_cast<size_t>(rec.declaredPoints), p = static_cast<size_t>(rec.order) - 1;
  const double* t = rec.knots;
  bool rational = false;
  if (rec.rational)
    for (size_t i = 1; i < n; ++i) rational = rational || rec.weights[i] != rec.weights[i - 1];
  try {
    std::vector<SplinePoint> points(n);
    for (size_t i = 0; i < n; ++i) {
      CgmPoint c = rec.points[i];
      TransformVdcPoint(&vdcToHost, &c);
      const double w = rational ? rec.weights[i] : 1.0;
      points[i] = {VdcToDouble(c.x) * w, VdcToDouble(c.y) * w, w};
    }
    const double from = std::max(rec.start, t[p]), to = std::min(rec.end, t[n]);
    size_t spans = 0;
    for (size_t j = p; j < n; ++j) spans += t[j] < t[j + 1] && t[j + 1] > from && t[j] < to;
    out->points.reserve(4 * spans + 1);
    out->nodes.reserve(4 * spans + 1);
    Pt last{};
    for (size_t j = p; j < n; ++j) {
      if (!(t[j] < t[j + 1])) continue;
      const double a = std::max(t[j], from), b = std::min(t[j + 1], to);
      if (!(a < b)) continue;
      SplinePoint seg[4];
      if (!ExtractSegment(points, t, j, p, a, b, seg)) continue;
      const Pt start = Cartesian(seg[0], rational);
      // A knot of multiplicity k breaks the curve: the next piece starts afresh.
      if (out->points.empty() || std::fabs(start.x - last.x) > 0.5 || std::fabs(start.y - last.y) > 0.5) {
        out->points.push_back(Truncated(start));
        out->nodes.push_back(kNodeCurveStart);
      }
      Pt cubic[3];
      SegmentCubic(seg, p, rational, cubic);
      for (int i = 0; i < 3; ++i) {
        out->points.push_back(Truncated(cubic[i]));
        out->nodes.push_back(i == 2 ? kNodeCurveEnd : kNodeCurveControl);
      }
      last = cubic[2];
    }
  } catch (const std::bad_alloc&) {
    out->points.clear();
    out->nodes.clear();
    return false;
  }
  return true;
}

}  // namespace cgmimport
