// The curve geometry checked against points computed here on their own: the
// quadratic of a parabolic arc, the hyperbola's equation, the circle, and a
// B-spline evaluated by the Cox-de Boor recursion.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "import/curve_paths.h"

namespace {

using cgmimport::CurvePath;
using cgmimport::SplineCheck;
using cgmimport::SplineRecord;
using Nodes = std::vector<uint8_t>;

// Reference values stay in doubles because HostPoint holds whole numbers. The small tolerances
// further down cover the rounding of the converted points, not that of the expected ones.
struct P2 {
  double x, y;
};

// Bernstein form of a cubic Bézier. It reads four consecutive points from c, so a caller must have
// checked the path's size first. At t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8.
P2 Cubic(const HostPoint* c, double t) {
  const double m = 1 - t;
  const double a = m * m * m, b = 3 * m * m * t, d = 3 * m * t * t, e = t * t * t;
  return {a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x, a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y};
}

double Distance(const P2& a, const P2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The cubic segments of a path: each start (a 0x05 node or the previous
// end) with the three nodes that follow it.
std::vector<std::vector<HostPoint>> Segments(const CurvePath& path) {
  std::vector<std::vector<HostPoint>> out;
  // Writing the bound as i + 3 < size keeps an empty or short path from wrapping the unsigned
  // subtraction that size - 3 would need.
  for (size_t i = 0; i + 3 < path.points.size(); ++i) {
    // A start may be 0x85 as well as 0x05, since the end of one cubic is the start of the next. A
    // 0x05 right after an end matches none of the three following nodes, so no segment is made
    // across a break in the path.
    if (path.nodes[i + 1] == 0xC1 && path.nodes[i + 2] == 0xC1 && path.nodes[i + 3] == 0x85 &&
        (path.nodes[i] == 0x05 || path.nodes[i] == 0x85)) {
      out.push_back({path.points[i], path.points[i + 1], path.points[i + 2], path.points[i + 3]});
      // Together with the loop's own increment this moves on by three, to the end node just used,
      // which is then tried as the next start. A path of 13 points gives segments at 0, 3, 6 and
      // 9.
      i += 2;
    }
  }
  return out;
}

// The node depends only on the index: 0x05 first, 0x85 at each later multiple of three, 0xC1
// elsewhere. Counts 6 and 8 show that a trailing incomplete segment keeps its control nodes and
// gets no closing end.
TEST(CurvePaths, PolyBezierNodesByCount) {
  const struct {
    uint32_t count;
    Nodes nodes;
  } cases[] = {
      {4, {0x05, 0xC1, 0xC1, 0x85}},
      {6, {0x05, 0xC1, 0xC1, 0x85, 0xC1, 0xC1}},
      {7, {0x05, 0xC1, 0xC1, 0x85, 0xC1, 0xC1, 0x85}},
      {8, {0x05, 0xC1, 0xC1, 0x85, 0xC1, 0xC1, 0x85, 0xC1}},
  };
  for (const auto& c : cases) {
    // The buffer is the caller's and must hold count nodes.
    Nodes nodes(c.count);
    cgmimport::PolyBezierNodes(c.count, nodes.data());
    EXPECT_EQ(nodes, c.nodes) << c.count;
  }
}

TEST(CurvePaths, ParabolicArcIsTheQuadraticExactly) {
  HostPoint out[4];
  // Raising a quadratic to a cubic puts each control two thirds of the way from an end to the
  // tangent point: 2/3 of (150, 300) is (100, 200), and from (300, 0) back towards it is (200,
  // 200).
  cgmimport::ParabolicArcPoints({0, 0}, {150, 300}, {300, 0}, out);
  EXPECT_EQ(out[1], (HostPoint{100, 200}));
  EXPECT_EQ(out[2], (HostPoint{200, 200}));
  // A lopsided arc: the cubic follows (1-t)² S + 2t(1-t) T + t² E.
  const HostPoint s{-30000, 12000}, t{90000, 150000}, e{240000, -60000};
  cgmimport::ParabolicArcPoints(s, t, e, out);
  EXPECT_EQ(out[0], s);
  EXPECT_EQ(out[3], e);
  // The step 0.125 is exact in binary, so the loop does reach u = 1 and tests the far end too.
  for (double u = 0; u <= 1.0; u += 0.125) {
    const double m = 1 - u;
    const P2 q{m * m * s.x + 2 * u * m * t.x + u * u * e.x, m * m * s.y + 2 * u * m * t.y + u * u * e.y};
    // Moving each coordinate of the controls by up to one unit shifts the curve by at most
    // sqrt(2), about 1.41, so 1.5 allows integer rounding and little else.
    EXPECT_LT(Distance(Cubic(out, u), q), 1.5) << u;
  }
}

TEST(CurvePaths, QuadraticRoot) {
  // With no square term the answer is 0, not the linear root -0.2. A caller can't take a 0 from
  // here as a solution of the equation.
  EXPECT_EQ(cgmimport::QuadraticRoot(0, 5, 1), 0.0);
  EXPECT_DOUBLE_EQ(cgmimport::QuadraticRoot(1, 0, -4), 2.0);
  // The roots are 1 and 2, and the larger one is expected.
  EXPECT_DOUBLE_EQ(cgmimport::QuadraticRoot(1, -3, 2), 2.0);
  // The hyperbola's root a·b / sqrt(b² - a² k²).
  const double a = 3, b = 5, k = 0.5;
  EXPECT_DOUBLE_EQ(cgmimport::QuadraticRoot(b * b - a * a * k * k, 0, -(a * a * b * b)), a * b / std::sqrt(b * b - a * a * k * k));
  // The discriminant is 0 - 4 = -4. No real root is reported as NaN, so a caller has to test for
  // it.
  EXPECT_TRUE(std::isnan(cgmimport::QuadraticRoot(-1, 0, -1)));
}

CgmPoint R(double x, double y) { return {VdcReal(x), VdcReal(y)}; }
P2 Of(const CgmPoint& p) { return {VdcToDouble(p.x), VdcToDouble(p.y)}; }

// How far p is off the hyperbola O + cosh t A + sinh t B, measured along A:
// in the (A, B) frame a point (alpha, beta) of it has |alpha| = sqrt(1 + beta²).
double OffHyperbola(const P2& o, const P2& a, const P2& b, const P2& p) {
  // Cramer's rule for p - o = alpha A + beta B. The determinant is zero for parallel radii, so a
  // and b must be independent, and both are vectors from the centre, not end points.
  const double det = a.x * b.y - a.y * b.x;
  const double dx = p.x - o.x, dy = p.y - o.y;
  const double alpha = (dx * b.y - dy * b.x) / det, beta = (a.x * dy - a.y * dx) / det;
  // Taking |alpha| accepts either branch. A point on the opposite branch scores just as well, so
  // the caller has to check the side separately.
  return std::fabs(std::fabs(alpha) - std::sqrt(1 + beta * beta)) * std::hypot(a.x, a.y);
}

TEST(CurvePaths, HyperbolicArcsFollowTheHyperbola) {
  const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
  // Each direction must lie inside the asymptotes. The wide arc has radii 100 and 200, so slopes
  // up to 2 are possible and -1.5 and 1.8 come close. In the rotated case the vectors are the unit
  // transverse direction plus 0.3, or minus 0.6, of the conjugate one.
  const struct {
    const char* name;
    P2 o, a, b;  // centre, transverse and conjugate radius ends
    P2 vs, ve;
  } cases[] = {
      {"a = b, slopes -0.5 and 0.5", {0, 0}, {100, 0}, {0, 100}, {1, -0.5}, {1, 0.5}},
      {"wide arc", {500, 500}, {600, 500}, {500, 700}, {1, -1.5}, {1, 1.8}},
      {"left branch", {0, 0}, {100, 0}, {0, 50}, {-1, 0.2}, {-1, -0.4}},
      {"vertical transverse axis", {10, 20}, {10, 100}, {60, 20}, {0.3, 1}, {-0.5, 1}},
      {"rotated by 30 degrees",
       {0, 0},
       {100 * c30, 100 * s30},
       {-80 * s30, 80 * c30},
       {c30 - 0.3 * s30, s30 + 0.3 * c30},
       {c30 + 0.6 * s30, s30 - 0.6 * c30}},
  };
  for (const auto& c : cases) {
    // The function takes the radii as absolute end points, while the check needs them relative to
    // the centre: (600, 500) with centre (500, 500) becomes (100, 0).
    const P2 ra{c.a.x - c.o.x, c.a.y - c.o.y}, rb{c.b.x - c.o.x, c.b.y - c.o.y};
    // The order is fixed: centre, transverse end, conjugate end, start vector, end vector. The
    // last two are directions and are not offset by the centre.
    const CgmPoint in[5] = {R(c.o.x, c.o.y), R(c.a.x, c.a.y), R(c.b.x, c.b.y), R(c.vs.x, c.vs.y), R(c.ve.x, c.ve.y)};
    CgmPoint out[4];
    // ASSERT leaves the test here, so out is not read when no arc was produced.
    ASSERT_TRUE(cgmimport::HyperbolicArcPoints(in, out)) << c.name;
    // Both ends on the hyperbola and on the rays of their vectors.
    for (int i : {0, 3}) {
      const P2 p = Of(out[i]), v = i == 0 ? c.vs : c.ve;
      EXPECT_LT(OffHyperbola(c.o, ra, rb, p), 1e-9) << c.name;
      // A zero cross product only says that the end is parallel to its vector. The dot product
      // below must also be positive, which rules out the mirrored point on the other branch.
      EXPECT_NEAR((p.x - c.o.x) * v.y - (p.y - c.o.y) * v.x, 0.0, 1e-9) << c.name;
      EXPECT_GT((p.x - c.o.x) * v.x + (p.y - c.o.y) * v.y, 0.0) << c.name;
    }
    // The cubic in between stays within a hundredth of the radius.
    HostPoint scaled[4];
    // Cubic works on integer points, so the arc is scaled by 1000 to keep three decimals, and the
    // result is divided by 1000 again before it is measured.
    for (int i = 0; i < 4; ++i)
      scaled[i] = {static_cast<int32_t>(std::lround(Of(out[i]).x * 1000)), static_cast<int32_t>(std::lround(Of(out[i]).y * 1000))};
    const double radius = std::hypot(ra.x, ra.y);
    for (double t = 0; t <= 1.0; t += 0.0625) {
      const P2 q = Cubic(scaled, t);
      EXPECT_LT(OffHyperbola(c.o, ra, rb, {q.x / 1000, q.y / 1000}), 0.01 * radius) << c.name << " t " << t;
    }
  }
}

TEST(CurvePaths, SymmetricHyperbolicArcPassesThroughTheVertex) {
  const CgmPoint in[5] = {R(0, 0), R(100, 0), R(0, 100), R(1, -0.5), R(1, 0.5)};
  CgmPoint out[4];
  ASSERT_TRUE(cgmimport::HyperbolicArcPoints(in, out));
  // Putting y = x/2 into the equation gives 0.75 x² = 10000, so x is about 115.47 and y about
  // 57.74.
  const double x = 100 / std::sqrt(0.75);  // where y = ±x/2 meets x² - y² = 100²
  EXPECT_NEAR(Of(out[0]).x, x, 1e-9);
  EXPECT_NEAR(Of(out[0]).y, -x / 2, 1e-9);
  EXPECT_NEAR(Of(out[3]).y, x / 2, 1e-9);
  // Mirror images about the transverse axis, the middle at the vertex (100, 0).
  EXPECT_NEAR(Of(out[1]).x, Of(out[2]).x, 1e-9);
  EXPECT_NEAR(Of(out[1]).y, -Of(out[2]).y, 1e-9);
  // This is the cubic at t = 0.5, written out in doubles because Cubic would need rounded points
  // and the tolerance is 1e-9. With ends at x = 115.47 the controls have to lie near x = 94.84 for
  // the middle to reach 100.
  const P2 mid{(Of(out[0]).x + 3 * Of(out[1]).x + 3 * Of(out[2]).x + Of(out[3]).x) / 8,
               (Of(out[0]).y + 3 * Of(out[1]).y + 3 * Of(out[2]).y + Of(out[3]).y) / 8};
  EXPECT_NEAR(mid.x, 100, 1e-9);
  EXPECT_NEAR(mid.y, 0, 1e-9);
}

TEST(CurvePaths, HyperbolicArcEndsKeepTheirVectorsTags) {
  const CgmPoint in[5] = {{VdcInteger(0), VdcInteger(0)},   {VdcInteger(100), VdcInteger(0)},
                          {VdcInteger(0), VdcInteger(100)}, {VdcInteger(2), VdcInteger(-1)},
                          {VdcInteger(2), VdcInteger(1)}};
  CgmPoint out[4];
  ASSERT_TRUE(cgmimport::HyperbolicArcPoints(in, out));
  // The input is all integer, yet only the ends come back as integers. The control points stay
  // real, so code reading the result has to look at each point's tag.
  EXPECT_EQ(out[0].x.tag, kCgmVdcInteger);
  EXPECT_EQ(out[0].x.i, 115);  // 115.47 truncated
  // Truncation goes towards zero: -57.74 becomes -57, where rounding down would give -58. This
  // keeps the two ends symmetric.
  EXPECT_EQ(out[0].y.i, -57);
  EXPECT_EQ(out[1].x.tag, kCgmVdcReal);
  EXPECT_EQ(out[3].y.i, 57);
}

TEST(CurvePaths, HyperbolicArcsThatDescribeNoArc) {
  const double nan = std::nan("");
  // Each row breaks one condition. A conjugate radius of 50 on a transverse one of 100 limits
  // slopes to 0.5, so -0.6 never meets the curve. In the two-branch row each vector is valid
  // alone, but no single arc joins them. Squaring 1e300 overflows a double, and that must end in a
  // refusal too.
  const struct {
    const char* name;
    CgmPoint in[5];
  } cases[] = {
      {"slope beyond the asymptote", {R(0, 0), R(100, 0), R(0, 50), R(1, -0.6), R(1, 0.4)}},
      {"on the asymptote", {R(0, 0), R(100, 0), R(0, 100), R(1, 1), R(1, 0)}},
      {"vertical vector of a horizontal hyperbola", {R(0, 0), R(100, 0), R(0, 100), R(0, 1), R(1, 0)}},
      {"ends on two branches", {R(0, 0), R(100, 0), R(0, 100), R(1, 0.2), R(-1, 0.2)}},
      {"zero transverse radius", {R(5, 5), R(5, 5), R(5, 100), R(1, 0), R(1, 0.5)}},
      {"parallel radii", {R(0, 0), R(100, 0), R(50, 0), R(1, 0), R(1, 0.1)}},
      {"not a number", {R(0, 0), R(100, 0), R(0, 100), R(nan, 0), R(1, 0.5)}},
      {"infinite centre", {R(INFINITY, 0), R(100, 0), R(0, 100), R(1, 0), R(1, 0.5)}},
      {"huge radii", {R(0, 0), R(1e300, 0), R(0, 1e300), R(1, 0), R(1, 0.5)}},
  };
  for (const auto& c : cases) {
    CgmPoint out[4];
    // Only the return value is checked. Nothing is promised about out after a refusal.
    EXPECT_FALSE(cgmimport::HyperbolicArcPoints(c.in, out)) << c.name;
  }
}

// ---- B-splines ------------------------------------------------------------------

// Cox-de Boor: the value of basis function i of order k at u.
double Basis(const std::vector<double>& t, size_t i, int k, double u) {
  // The half-open span gives each u to one basis function even where knots repeat, because an
  // empty span matches nothing. It also means that all functions are zero at the very last knot.
  if (k == 1) return (t[i] <= u && u < t[i + 1]) ? 1.0 : 0.0;
  double v = 0;
  // Repeated knots make the denominator zero. By convention such a term counts as zero, so it is
  // skipped and not divided.
  if (t[i + k - 1] > t[i]) v += (u - t[i]) / (t[i + k - 1] - t[i]) * Basis(t, i, k - 1, u);
  if (t[i + k] > t[i + 1]) v += (t[i + k] - u) / (t[i + k] - t[i + 1]) * Basis(t, i + 1, k - 1, u);
  return v;
}

// Without weights each point counts as 1. u must lie inside the domain and below the last knot,
// otherwise sum is 0 and the result is NaN. For a quarter circle with weights 1, 0.7071, 1 at u =
// 0.5, x is 0.6036 / 0.8536 = 0.7071 of the radius.
P2 Evaluate(const std::vector<P2>& p, const std::vector<double>& w, const std::vector<double>& t, int k, double u) {
  double x = 0, y = 0, sum = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const double b = Basis(t, i, k, u) * (w.empty() ? 1.0 : w[i]);
    x += b * p[i].x;
    y += b * p[i].y;
    sum += b;
  }
  return {x / sum, y / sum};
}

// A spline over owned arrays.
struct Spline {
  int order = 0;
  std::vector<CgmPoint> points;
  std::vector<double> knots, weights;
  double start = 0, end = 1;
  bool rational = false;

  // Here rational reads the member weights, not the parameter that was moved from. This works
  // because members are initialised in declaration order and weights is declared before rational.
  Spline(int k, const std::vector<P2>& p, std::vector<double> t, double s, double e, std::vector<double> w = {})
      : order(k), knots(std::move(t)), weights(std::move(w)), start(s), end(e), rational(!weights.empty()) {
    for (const P2& q : p) points.push_back(R(q.x, q.y));
  }
  // The record only borrows the arrays. The Spline must outlive it, and its vectors must not grow
  // while it is in use.
  SplineRecord Record() const {
    SplineRecord r;
    r.order = order;
    // The declared count and the count read are separate fields. They agree here, and the refusal
    // cases set them apart.
    r.declaredPoints = static_cast<int32_t>(points.size());
    r.pointsRead = static_cast<uint32_t>(points.size());
    r.points = points.data();
    r.knotsRead = static_cast<uint32_t>(knots.size());
    r.knots = knots.data();
    r.start = start;
    r.end = end;
    r.rational = rational;
    r.weightsRead = static_cast<uint32_t>(weights.size());
    r.weights = weights.data();
    return r;
  }
  // EXPECT is used because the ASSERT macros need a function returning void. After a failed check
  // the path is still returned, possibly empty, so callers assert its size before indexing.
  CurvePath Path() const {
    CurvePath path;
    EXPECT_EQ(cgmimport::CheckSplineRecord(Record()), SplineCheck::kOk);
    EXPECT_TRUE(cgmimport::BuildSplinePath(Record(), Matrix2x3{}, &path));
    return path;
  }
};

TEST(Splines, AClampedCubicIsItsControlPolygon) {
  const std::vector<P2> p = {{0, 0}, {1000, 3000}, {4000, 3000}, {5000, -200}};
  // With four equal knots at each end and no interior knot there is a single Bézier span, so the
  // control points must come through unchanged.
  const CurvePath path = Spline(4, p, {0, 0, 0, 0, 1, 1, 1, 1}, 0, 1).Path();
  EXPECT_EQ(path.points, (std::vector<HostPoint>{{0, 0}, {1000, 3000}, {4000, 3000}, {5000, -200}}));
  EXPECT_EQ(path.nodes, (Nodes{0x05, 0xC1, 0xC1, 0x85}));
}

TEST(Splines, AUniformCubicSegment) {
  // The textbook Bézier points of the uniform cubic B-spline segment.
  const std::vector<P2> p = {{0, 0}, {60000, 120000}, {180000, 120000}, {240000, 0}};
  // Four points of order 4 have only one span in their domain, from knot 3 to knot 4, hence the
  // range 3 to 4.
  const CurvePath path = Spline(4, p, {0, 1, 2, 3, 4, 5, 6, 7}, 3, 4).Path();
  ASSERT_EQ(path.points.size(), 4u);
  // For the first point x is (0 + 240000 + 180000) / 6 = 70000 and y is (0 + 480000 + 120000) / 6
  // = 100000.
  const P2 expected[4] = {{(p[0].x + 4 * p[1].x + p[2].x) / 6, (p[0].y + 4 * p[1].y + p[2].y) / 6},
                          {(2 * p[1].x + p[2].x) / 3, (2 * p[1].y + p[2].y) / 3},
                          {(p[1].x + 2 * p[2].x) / 3, (p[1].y + 2 * p[2].y) / 3},
                          {(p[1].x + 4 * p[2].x + p[3].x) / 6, (p[1].y + 4 * p[2].y + p[3].y) / 6}};
  for (int i = 0; i < 4; ++i) EXPECT_LE(Distance({1.0 * path.points[i].x, 1.0 * path.points[i].y}, expected[i]), 1.5) << i;
  EXPECT_EQ(path.nodes, (Nodes{0x05, 0xC1, 0xC1, 0x85}));
}

// Every cubic of the path against the spline on its knot span.
void ExpectFollowsSpline(const Spline& s, const std::vector<double>& spans, double tolerance) {
  std::vector<P2> p;
  for (const CgmPoint& q : s.points) p.push_back(Of(q));
  const CurvePath path = s.Path();
  const auto segments = Segments(path);
  // spans lists the boundaries, one more than there are cubics. The check must stop the helper
  // before the loop, which reads spans[j + 1].
  ASSERT_EQ(segments.size() + 1, spans.size());
  for (size_t j = 0; j < segments.size(); ++j) {
    for (double t = 0; t <= 1.0; t += 0.125) {
      // Just inside the span so that the basis of its right end is not used.
      const double u = spans[j] + (spans[j + 1] - spans[j]) * std::min(t, 1 - 1e-12);
      const P2 want = Evaluate(p, s.weights, s.knots, s.order, u);
      EXPECT_LT(Distance(Cubic(segments[j].data(), t), want), tolerance) << "segment " << j << " t " << t;
    }
  }
}

TEST(Splines, PolynomialSplinesBecomeTheirExactBezierPieces) {
  const std::vector<P2> p = {{0, 0},         {20000, 90000},  {70000, 110000}, {90000, 10000},
                             {130000, 5000}, {160000, 80000}, {200000, 60000}};
  // Clamped cubic with a double interior knot.
  ExpectFollowsSpline(Spline(4, p, {0, 0, 0, 0, 0.3, 0.3, 0.7, 1, 1, 1, 1}, 0, 1), {0, 0.3, 0.7, 1}, 1.5);
  // Unclamped quadratic on its whole domain [t2, t7].
  ExpectFollowsSpline(Spline(3, p, {0, 1, 2, 3, 5, 6, 8, 9, 10, 11}, 2, 8), {2, 3, 5, 6, 8}, 1.5);
  // Order 2: a polyline through the control points, each piece with its
  // controls at its ends.
  const CurvePath line = Spline(2, p, {0, 0, 1, 2, 3, 4, 5, 6, 6}, 0, 6).Path();
  // Six pieces of three new points each, plus the starting point, make 19.
  ASSERT_EQ(line.points.size(), 19u);
  for (size_t j = 0; j < 6; ++j) {
    const HostPoint a{static_cast<int32_t>(p[j].x), static_cast<int32_t>(p[j].y)};
    const HostPoint b{static_cast<int32_t>(p[j + 1].x), static_cast<int32_t>(p[j + 1].y)};
    // Neighbouring slices overlap by one point: piece j runs from index 3j to 3j + 3, and the next
    // one starts there.
    EXPECT_EQ((std::vector<HostPoint>(line.points.begin() + 3 * j, line.points.begin() + 3 * j + 4)),
              (std::vector<HostPoint>{a, a, b, b})) << j;
  }
  // A parameter range inside the spans cuts the first and the last piece.
  ExpectFollowsSpline(Spline(4, p, {0, 0, 0, 0, 0.3, 0.5, 0.7, 1, 1, 1, 1}, 0.1, 0.6), {0.1, 0.3, 0.5, 0.6}, 1.5);
}

TEST(Splines, ARangeBeyondTheDomainIsCutToIt) {
  const std::vector<P2> p = {{0, 0}, {60000, 120000}, {180000, 120000}, {240000, 0}};
  // The curve is defined only from knot 3 to knot 4, so a range of -10 to 10 must give the same
  // points as the exact one, compared without tolerance.
  const CurvePath wide = Spline(4, p, {0, 1, 2, 3, 4, 5, 6, 7}, -10, 10).Path();
  const CurvePath exact = Spline(4, p, {0, 1, 2, 3, 4, 5, 6, 7}, 3, 4).Path();
  EXPECT_EQ(wide.points, exact.points);
}

TEST(Splines, ANurbQuadrantLiesOnTheCircle) {
  const double r = 100000, h = std::sqrt(0.5);
  // Weight sqrt(0.5) on the corner point makes the rational quadratic an exact circular arc. The
  // cubic drawn for it can only approximate the arc.
  const Spline quadrant(3, {{r, 0}, {r, r}, {0, r}}, {0, 0, 0, 1, 1, 1}, 0, 1, {1, h, 1});
  const CurvePath path = quadrant.Path();
  ASSERT_EQ(path.points.size(), 4u);
  EXPECT_EQ(path.nodes, (Nodes{0x05, 0xC1, 0xC1, 0x85}));
  EXPECT_EQ(path.points[0], (HostPoint{100000, 0}));
  EXPECT_EQ(path.points[3], (HostPoint{0, 100000}));
  // The middle lands on the circle at 45 degrees; the whole arc within the
  // 0.03 % of a one-cubic quarter circle.
  const P2 mid = Cubic(path.points.data(), 0.5);
  EXPECT_NEAR(mid.x, r * h, 1.5);
  EXPECT_NEAR(mid.y, r * h, 1.5);
  for (double t = 0; t <= 1.0; t += 1.0 / 32) EXPECT_NEAR(std::hypot(Cubic(path.points.data(), t).x, Cubic(path.points.data(), t).y), r, 0.0003 * r) << t;
}

TEST(Splines, ANineKnotNurbCircleIsFourQuadrants) {
  const double r = 50000, h = std::sqrt(0.5);
  // Each interior knot appears twice, one less than the order. The curve therefore touches the
  // control points on the axes but stays connected, unlike a knot repeated three times.
  const Spline circle(3, {{r, 0}, {r, r}, {0, r}, {-r, r}, {-r, 0}, {-r, -r}, {0, -r}, {r, -r}, {r, 0}},
                      {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}, 0, 1, {1, h, 1, h, 1, h, 1, h, 1});
  const CurvePath path = circle.Path();
  // Four cubics that share their joints: 4 * 3 + 1 = 13.
  ASSERT_EQ(path.points.size(), 13u);
  EXPECT_EQ(path.nodes[0], 0x05);
  for (size_t i = 1; i < 13; ++i) EXPECT_EQ(path.nodes[i], i % 3 == 0 ? 0x85 : 0xC1) << i;
  for (const auto& seg : Segments(path))
    for (double t = 0; t <= 1.0; t += 1.0 / 16) EXPECT_NEAR(std::hypot(Cubic(seg.data(), t).x, Cubic(seg.data(), t).y), r, 0.0003 * r);
}

TEST(Splines, ARationalCubicKeepsItsEndsAndMiddle) {
  const std::vector<P2> p = {{0, 0}, {30000, 90000}, {120000, 80000}, {150000, 0}};
  // Unequal weights give a curve that a polynomial cubic can't match everywhere, so only the ends,
  // the middle and the starting direction are compared.
  const Spline s(4, p, {0, 0, 0, 0, 1, 1, 1, 1}, 0, 1, {1, 3, 0.5, 1});
  const CurvePath path = s.Path();
  ASSERT_EQ(path.points.size(), 4u);
  EXPECT_EQ(path.points[0], (HostPoint{0, 0}));
  EXPECT_EQ(path.points[3], (HostPoint{150000, 0}));
  EXPECT_LT(Distance(Cubic(path.points.data(), 0.5), Evaluate(p, s.weights, s.knots, 4, 0.5)), 1.5);
  // Tangent at the start along the first leg of the control polygon.
  EXPECT_NEAR(std::atan2(path.points[1].y, path.points[1].x), std::atan2(90000, 30000), 1e-4);
}

TEST(Splines, EqualWeightsDrawTheNubOfTheSamePoints) {
  const std::vector<P2> p = {{0, 0}, {20000, 90000}, {70000, 110000}, {90000, 10000}, {130000, 5000}};
  const std::vector<double> t = {0, 0, 0, 0.4, 0.6, 1, 1, 1};
  // A common factor of 2 cancels between numerator and denominator. The points are compared for
  // equality, so the weighted and unweighted results must also round alike.
  EXPECT_EQ(Spline(3, p, t, 0, 1, {2, 2, 2, 2, 2}).Path().points, Spline(3, p, t, 0, 1).Path().points);
}

TEST(Splines, AKnotOfFullMultiplicityBreaksThePath) {
  const std::vector<P2> p = {{0, 0}, {1000, 1000}, {2000, 0}, {5000, 5000}, {6000, 6000}, {7000, 5000}};
  // Knot 1 appears three times at order 3, so the pieces share no control point. The first ends at
  // (2000, 0) and the second starts at (5000, 5000), which needs a new 0x05 node and not a joining
  // cubic.
  const CurvePath path = Spline(3, p, {0, 0, 0, 1, 1, 1, 2, 2, 2}, 0, 2).Path();
  EXPECT_EQ(path.nodes, (Nodes{0x05, 0xC1, 0xC1, 0x85, 0x05, 0xC1, 0xC1, 0x85}));
  EXPECT_EQ(path.points[4], (HostPoint{5000, 5000}));
}

TEST(Splines, KnotInsertionKeepsTheCurve) {
  const std::vector<P2> p = {{0, 0}, {10, 40}, {50, 45}, {70, 5}, {90, 30}};
  const std::vector<double> t = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  cgmimport::NurbsState s;
  s.order = 4;
  s.knots = t;
  for (const P2& q : p) s.points.push_back({q.x, q.y, 1});
  // The list covers a new knot, one already present that is raised to multiplicity three, and the
  // right end of the domain. A return of 1 means inserted, 0 refused.
  for (double u : {0.25, 0.5, 0.5, 0.8, 1.0}) ASSERT_EQ(cgmimport::InsertNurbsKnot(s, u), 1) << u;
  // Each insertion adds one knot and one point, so knots = points + order must still hold: 14 = 10
  // + 4.
  EXPECT_EQ(s.knots.size(), s.points.size() + 4);
  std::vector<P2> refined;
  for (const auto& q : s.points) refined.push_back({q.x, q.y});
  // The loop stops short of u = 1 because Basis is zero at the last knot and Evaluate would divide
  // by zero.
  for (double u = 0; u < 1; u += 0.05) EXPECT_LT(Distance(Evaluate(p, {}, t, 4, u), Evaluate(refined, {}, s.knots, 4, u)), 1e-9) << u;
  // Outside [knot k-1, knot n] nothing can be inserted.
  EXPECT_EQ(cgmimport::InsertNurbsKnot(s, -0.1), 0);
  EXPECT_EQ(cgmimport::InsertNurbsKnot(s, 1.1), 0);
  EXPECT_EQ(cgmimport::InsertNurbsKnot(s, std::nan("")), 0);
  // A missing knot breaks the count rule, and the state is refused even though 0.5 lies inside the
  // domain.
  cgmimport::NurbsState broken = s;
  broken.knots.pop_back();
  EXPECT_EQ(cgmimport::InsertNurbsKnot(broken, 0.5), 0);
}

TEST(Splines, HostileRecordsAreRefused) {
  const std::vector<P2> four = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
  const Spline good(4, four, {0, 0, 0, 0, 1, 1, 1, 1}, 0, 1, {1, 1, 1, 1});
  // The unspoiled record must pass first. Otherwise a refusal below might not come from the one
  // change its row makes.
  ASSERT_EQ(cgmimport::CheckSplineRecord(good.Record()), SplineCheck::kOk);
  // Each row names the specific reason expected, not just a refusal. INT32_MAX plus the order
  // would overflow 32 bits, so the count check must cope with it. Equal knots are not decreasing
  // and pass the knot check, but leave an empty domain.
  const struct {
    const char* name;
    void (*spoil)(SplineRecord&);
    SplineCheck want;
  } cases[] = {
      {"order 0", [](SplineRecord& r) { r.order = 0; }, SplineCheck::kBadOrder},
      {"order 1", [](SplineRecord& r) { r.order = 1; }, SplineCheck::kBadOrder},
      {"order 5", [](SplineRecord& r) { r.order = 5; }, SplineCheck::kBadOrder},
      {"negative order", [](SplineRecord& r) { r.order = -3; }, SplineCheck::kBadOrder},
      {"no control points", [](SplineRecord& r) { r.declaredPoints = 0; }, SplineCheck::kBadCounts},
      {"fewer points than the order", [](SplineRecord& r) { r.declaredPoints = r.pointsRead = 3; }, SplineCheck::kBadCounts},
      {"more points declared than read", [](SplineRecord& r) { r.declaredPoints = 5; }, SplineCheck::kBadCounts},
      {"n near the integer limit", [](SplineRecord& r) { r.declaredPoints = INT32_MAX; }, SplineCheck::kBadCounts},
      {"fewer points read", [](SplineRecord& r) { r.pointsRead = 3; }, SplineCheck::kBadCounts},
      {"no point array", [](SplineRecord& r) { r.points = nullptr; }, SplineCheck::kBadCounts},
      {"a knot short", [](SplineRecord& r) { r.knotsRead = 7; }, SplineCheck::kBadCounts},
      {"a knot too many", [](SplineRecord& r) { r.knotsRead = 9; }, SplineCheck::kBadCounts},
      {"no knot array", [](SplineRecord& r) { r.knots = nullptr; }, SplineCheck::kBadCounts},
      {"a weight short", [](SplineRecord& r) { r.weightsRead = 3; }, SplineCheck::kBadCounts},
      {"no weight array", [](SplineRecord& r) { r.weights = nullptr; }, SplineCheck::kBadCounts},
      {"decreasing knots", [](SplineRecord& r) { const_cast<double*>(r.knots)[4] = -1; }, SplineCheck::kBadKnots},
      {"a knot not a number", [](SplineRecord& r) { const_cast<double*>(r.knots)[2] = std::nan(""); }, SplineCheck::kBadKnots},
      {"an infinite knot", [](SplineRecord& r) { const_cast<double*>(r.knots)[7] = INFINITY; }, SplineCheck::kBadKnots},
      {"a zero weight", [](SplineRecord& r) { const_cast<double*>(r.weights)[1] = 0; }, SplineCheck::kBadWeights},
      {"a negative weight", [](SplineRecord& r) { const_cast<double*>(r.weights)[2] = -1; }, SplineCheck::kBadWeights},
      {"a weight not a number", [](SplineRecord& r) { const_cast<double*>(r.weights)[0] = std::nan(""); }, SplineCheck::kBadWeights},
      {"start after end", [](SplineRecord& r) { r.start = 1, r.end = 0; }, SplineCheck::kEmptyRange},
      {"empty range", [](SplineRecord& r) { r.start = r.end = 0.5; }, SplineCheck::kEmptyRange},
      {"range outside the knots", [](SplineRecord& r) { r.start = 2, r.end = 3; }, SplineCheck::kEmptyRange},
      {"range not a number", [](SplineRecord& r) { r.end = std::nan(""); }, SplineCheck::kEmptyRange},
      {"all knots equal", [](SplineRecord& r) { std::fill_n(const_cast<double*>(r.knots), 8, 0.0); }, SplineCheck::kEmptyRange},
  };
  for (const auto& c : cases) {
    // Some rows write through the record's pointers into the arrays themselves. A fresh copy per
    // row keeps that damage out of the next one.
    Spline copy = good;
    SplineRecord r = copy.Record();
    c.spoil(r);
    EXPECT_EQ(cgmimport::CheckSplineRecord(r), c.want) << c.name;
    CurvePath path;
    // A refused record is not an error for the builder: it returns true and leaves the path empty.
    // Callers that need the reason must ask CheckSplineRecord.
    EXPECT_TRUE(cgmimport::BuildSplinePath(r, Matrix2x3{}, &path)) << c.name;
    EXPECT_TRUE(path.points.empty()) << c.name;
  }
}

TEST(Splines, ALongSplineIsConvertedSpanBySpan) {
  // A knot insertion over the whole control polygon per knot would take
  // quadratic time here; span by span it is linear.
  const size_t n = 50000;
  std::vector<P2> p(n);
  std::vector<double> t(n + 4);
  for (size_t i = 0; i < n; ++i) p[i] = {static_cast<double>(i) * 10, (i % 2) ? 1000.0 : 0.0};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<double>(i);
  // The range runs up to 50004, past the domain, which is knots 3 to 50000, so it is cut at both
  // ends.
  const CurvePath path = Spline(4, p, t, 0, static_cast<double>(t.size())).Path();
  // The domain holds n - 3 = 49997 spans, each adding three points after the first: 149992.
  EXPECT_EQ(path.points.size(), 3 * (n - 3) + 1);
}

}  // namespace
