/*
 * Turns elliptical arcs into Bézier points with one node byte per point, and works out the angles
 * and centres that describe such arcs. BuildEllipticArcBezier splits the span at the quarter
 * turns, computes the pieces on a large circle around the origin, closes the path if asked, and
 * only then scales, rotates and moves it into place. For an arc through three points, the caller
 * tests ThreePointsAreStraight first, then takes the centre from CircleFromThreePoints and the
 * angles from VectorAngle. All angles are in degrees, and no state is kept between calls.
 */
#include "import/arc_paths.h"

#include <cmath>
#include <new>

namespace cgmimport {

namespace {

// The arc is built on a circle of this radius, then scaled to the size.
constexpr double kUnitRadius = 256000.0;
constexpr double kControlNumerator = 1024000.0;  // 4 R
constexpr float kScaleDivisor = 512000.0f;       // 2 R
constexpr double kDegToRad = 0.017453292519943;

// Arcs spanning more than this are refused: no caller makes one, and the
// piece count must stay small whatever a caller passes.
constexpr double kMaxSpan = 4 * 360.0;
// Angles beyond this are refused (NaN too): whole turns must still change them.
constexpr double kMaxAngle = 1e6;

double RoundHalfAway(double v) { return v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5); }

bool MultipleOf90(double v) { return static_cast<int64_t>(RoundHalfAway(v)) % 90 == 0; }

// Angle bookkeeping in whole turns, as repeated additions of 360 would do
// for angles near the range, without looping on a far one.
double NormalizeLow(double lo) {
  // Brings a negative angle into one turn, -30 becoming 330. The split into quarters divides
  // integers, which rounds down only from zero upwards. Angles above 360 stay as they are.
  if (lo < 0.0) {
    lo = std::fmod(lo, 360.0);
    if (lo < 0.0) lo += 360.0;
  }
  return lo;
}

double RaiseAbove(double hi, double lo) {
  // Equal angles also gain a turn, so the span is never zero: 30 above 330 becomes 390, and 0
  // above 0 becomes 360.
  if (hi <= lo) {
    const double turns = std::floor((lo - hi) / 360.0);
    if (turns > 0.0) hi += turns * 360.0;
    while (hi <= lo) hi += 360.0;
  }
  return hi;
}

}  // namespace

// The width and height are full diameters, and their signs are dropped. The points run from a0 to
// a1, downwards when a1 is smaller. Returns the point count, or 0 with both vectors empty.
uint32_t BuildEllipticArcBezier(int32_t cx, int32_t cy, int32_t width, int32_t height, double a0, double a1,
                                int32_t closure, double rotation, std::vector<HostPoint>* points,
                                std::vector<uint8_t>* nodes) {
  points->clear();
  nodes->clear();
  if (!(std::fabs(a0) <= kMaxAngle) || !(std::fabs(a1) <= kMaxAngle) || !std::isfinite(rotation)) return 0;
  // Equal angles count as reversed and become a full turn, which is how a caller asks for a whole
  // ellipse with 0 and 0.
  const bool reversed = !(a1 > a0);
  double lo = reversed ? a1 : a0;
  double hi = reversed ? a0 : a1;
  lo = NormalizeLow(lo);
  hi = RaiseAbove(hi, lo);
  if (hi - lo > kMaxSpan) return 0;

  // Pieces end on the next multiple of 90 degrees, the last at hi.
  std::vector<std::pair<double, double>> pieces;
  double a = lo;
  do {
    // 30 to 200 gives 30-90, 90-180 and 180-200. Rounding first lets a start of 89.7 run on to 180
    // instead of leaving a sliver before 90.
    double b = static_cast<double>((static_cast<int64_t>(RoundHalfAway(a)) + 90) / 90 * 90);
    if (b >= hi) b = hi;
    pieces.emplace_back(a, b);
    a = b;
  } while (a < hi);

  const size_t extra = closure == kArcPie ? 2 : closure == kArcChord ? 1 : 0;
  // An upper bound: neighbouring pieces share an end point, so 3 per piece plus 1 are used, and
  // the vectors are cut to that count at the end.
  const size_t allocated = 4 * pieces.size() + extra;
  if (allocated < 4) return 0;
  std::vector<double> xs, ys;
  try {
    xs.assign(allocated, 0.0);
    ys.assign(allocated, 0.0);
    nodes->assign(allocated, 0);
  } catch (const std::bad_alloc&) {
    nodes->clear();
    return 0;
  }
  std::vector<uint8_t>& n = *nodes;

  // A full turn is closed even with kArcOpen. From 0 to 360 it has 13 points, the first node
  // ending as 0x2C and the last as 0xA8.
  if (hi == lo + 360.0) n[0] = static_cast<uint8_t>(0x08 | (MultipleOf90(lo) ? 0x20 : 0x10));
  n[0] |= 0x04;

  size_t j = 0;
  for (const auto& [pa, pb] : pieces) {
    const double h = (pb - pa) * kDegToRad * 0.5;
    // The handle length 4/3 R (1 - cos h) / sin h for half the piece's span; a quarter turn gives
    // about 0.5523 R. The span is never zero, so neither is the divisor.
    const double k = (1.0 - std::cos(h)) * kControlNumerator / 3.0 / std::sin(h);
    const double ra = pa * kDegToRad, rb = pb * kDegToRad;
    const double x0 = RoundHalfAway(kUnitRadius * std::cos(ra)), y0 = RoundHalfAway(kUnitRadius * std::sin(ra));
    const double x3 = RoundHalfAway(kUnitRadius * std::cos(rb)), y3 = RoundHalfAway(kUnitRadius * std::sin(rb));
    xs[j] = x0;
    ys[j] = y0;
    // The handles lie on the tangents: forward along (-y, x) from the start, backward from the
    // end.
    xs[j + 1] = std::trunc(x0 - y0 * k / kUnitRadius);
    ys[j + 1] = std::trunc(y0 + x0 * k / kUnitRadius);
    xs[j + 2] = std::trunc(x3 + y3 * k / kUnitRadius);
    ys[j + 2] = std::trunc(y3 - x3 * k / kUnitRadius);
    xs[j + 3] = x3;
    ys[j + 3] = y3;
    n[j] |= 0x04;
    n[j + 1] |= 0xC0;
    n[j + 2] |= 0xC0;
    n[j + 3] = static_cast<uint8_t>((n[j + 3] & 0x3B) | 0x84);
    // 0x20 only where this piece and the next are both whole quarters.
    n[j + 3] |= (hi >= pb + 90.0 && pb - pa == 90.0) ? 0x20 : 0x10;
    j += 3;
  }

  size_t last = 3 * pieces.size();
  if (reversed) {
    // Must come before the closing, which copies point 0 as the path's start. Only coordinates are
    // swapped, since end, handle, handle, end reads the same both ways.
    for (size_t i = 0, k = last; i < k; ++i, --k) {
      std::swap(xs[i], xs[k]);
      std::swap(ys[i], ys[k]);
    }
  }

  if (closure == kArcPie) {
    // The pie runs through the centre, still the origin here, and back to the start.
    xs[last + 1] = 0.0;
    ys[last + 1] = 0.0;
    n[last + 1] = static_cast<uint8_t>((n[last + 1] & 0x3B) | 0x44);
    xs[last + 2] = xs[0];
    ys[last + 2] = ys[0];
    n[last + 2] = static_cast<uint8_t>((n[last + 2] & 0x3B) | 0x44);
    n[0] |= 0x08;
    n[last + 2] |= 0x08;
    last += 2;
  } else if (closure == kArcChord) {
    xs[last + 1] = xs[0];
    ys[last + 1] = ys[0];
    n[last + 1] = static_cast<uint8_t>((n[last + 1] & 0x3B) | 0x44);
    n[0] |= 0x08;
    n[last + 1] |= 0x08;
    last += 1;
  } else {
    n[last] |= 0x04;
  }

  // Reached by each closed path, full turns included: the last node trades 0x04 for 0x08.
  if ((n[0] & 0x08) && (n[1] & 0xC0) != 0x40) {
    n[last] = static_cast<uint8_t>((n[last] & 0xFB) | 0x08);
    if (MultipleOf90(hi))
      n[last] = static_cast<uint8_t>((n[last] & ~0x10) | 0x20);
    else
      n[last] = static_cast<uint8_t>((n[last] & ~0x20) | 0x10);
  }

  // Placement in single precision, as the host's own arcs are placed.
  const size_t count = last + 1;
  // Half the diameter over the unit radius: a width of 200 puts the point at 256000 on 100.
  const float sx = static_cast<float>(std::fabs(static_cast<double>(width))) / kScaleDivisor;
  const float sy = static_cast<float>(std::fabs(static_cast<double>(height))) / kScaleDivisor;
  const float rad = static_cast<float>(rotation * kDegToRad);
  const float c = std::cos(rad), s = std::sin(rad);
  const float fx = static_cast<float>(cx), fy = static_cast<float>(cy);
  try {
    points->resize(count);
  } catch (const std::bad_alloc&) {
    nodes->clear();
    return 0;
  }
  for (size_t i = 0; i < count; ++i) {
    const float X = static_cast<float>(xs[i]), Y = static_cast<float>(ys[i]);
    const float px = c * X * sx + s * Y * sy + fx + 0.5f;
    const float py = c * Y * sy - s * X * sx + fy + 0.5f;
    (*points)[i] = HostPoint{TruncateToInt32(px), TruncateToInt32(py)};
  }
  nodes->resize(count);
  return static_cast<uint32_t>(count);
}

// The angle of v from 0 to 360, with v.x measured in units of sx and v.y in units of sy; sy must
// not be zero. With 2 and 1, (1, 0.5) lies at 45. The quadrant is restored from the signs: (-1,
// -1) goes 45, -45, 225. A zero vector gives 90.
double VectorAngle(const CgmPoint& v, double sx, double sy) {
  const double x = VdcToDouble(v.x), y = VdcToDouble(v.y);
  double angle = x == 0.0 ? 90.0 : std::atan(std::fabs(y) / std::fabs(x) * sx / sy) / kDegToRad;
  if (y < 0.0) angle = -angle;
  if (x < 0.0) angle = 180.0 - angle;
  if (angle < 0.0) angle += 360.0;
  return angle;
}

// True only for slanted lines: horizontal and vertical ones, and an end equal to the start, fail
// the last test.
bool ChordsAreCollinear(const HostPoint& p1, const HostPoint& p2, const HostPoint& p3) {
  const double dx1 = static_cast<double>(p2.x) - p1.x, dy1 = static_cast<double>(p2.y) - p1.y;
  const double dx2 = static_cast<double>(p3.x) - p2.x, dy2 = static_cast<double>(p3.y) - p2.y;
  const bool collinear = (dx1 == 0.0 && dx2 == 0.0) || (dx1 != 0.0 && dx2 != 0.0 && dy1 / dx1 == dy2 / dx2);
  return collinear && p1.x != p3.x && p1.y != p3.y;
}

bool ThreePointsAreStraight(const HostPoint& p1, const HostPoint& p2, const HostPoint& p3) {
  // All on one horizontal or vertical line, or back at the start: the
  // bisectors do not meet, and a line from start to end is the nearest.
  if (p1 == p3 || (p1.y == p2.y && p2.y == p3.y) || (p1.x == p2.x && p2.x == p3.x)) return true;
  return ChordsAreCollinear(p1, p2, p3);
}

namespace {

// A perpendicular bisector: x = value, y = value, or y = p x + b.
struct Bisector {
  enum Kind { kVertical, kHorizontal, kSloped } kind;
  double value = 0.0, p = 0.0, b = 0.0;
};

// The midpoint is formed in 64 bits so that far coordinates cannot overflow. From (0, 0) to (4, 2)
// it is (2, 1), giving y = -2x + 5.
Bisector BisectorOf(const HostPoint& a, const HostPoint& c) {
  const int64_t mx = (static_cast<int64_t>(a.x) + c.x) / 2, my = (static_cast<int64_t>(a.y) + c.y) / 2;
  const double dx = static_cast<double>(c.x) - a.x, dy = static_cast<double>(c.y) - a.y;
  if (dx == 0.0) return {Bisector::kHorizontal, static_cast<double>(my)};
  if (dy == 0.0) return {Bisector::kVertical, static_cast<double>(mx)};
  const double p = -1.0 / (dy / dx);
  return {Bisector::kSloped, 0.0, p, static_cast<double>(my) - p * static_cast<double>(mx)};
}

}  // namespace

int CircleFromThreePoints(const CgmPoint points[3], HostPoint* centre) {
  HostPoint p[3];
  for (int i = 0; i < 3; ++i) p[i] = {RoundToInt32(VdcToDouble(points[i].x)), RoundToInt32(VdcToDouble(points[i].y))};
  // Points on a slanted line still succeed, with the middle of the outer two as centre, so a
  // caller wanting a straight line must test for it beforehand.
  if (ChordsAreCollinear(p[0], p[1], p[2])) {
    *centre = {static_cast<int32_t>((static_cast<int64_t>(p[0].x) + p[2].x) / 2),
               static_cast<int32_t>((static_cast<int64_t>(p[0].y) + p[2].y) / 2)};
    return 1;
  }
  const Bisector l1 = BisectorOf(p[0], p[1]), l2 = BisectorOf(p[1], p[2]);
  double x = 0.0, y = 0.0;
  if (l1.kind == l2.kind && l1.kind != Bisector::kSloped) return 0;  // parallel
  if (l1.kind == Bisector::kSloped && l2.kind == Bisector::kSloped) {
    if (l1.p == l2.p) return 0;
    x = (l2.b - l1.b) / (l1.p - l2.p);
    y = (l2.b * l1.p - l2.p * l1.b) / (l1.p - l2.p);
  } else {
    // At least one bisector is parallel to an axis and fixes one coordinate; the other bisector
    // gives the second. (0, 0), (10, 0), (10, 10) meet at x = 5, y = 5.
    const Bisector& known = l1.kind != Bisector::kSloped ? l1 : l2;
    const Bisector& other = &known == &l1 ? l2 : l1;
    if (known.kind == Bisector::kVertical) {
      x = known.value;
      y = other.kind == Bisector::kHorizontal ? other.value : other.p * x + other.b;
    } else {
      y = known.value;
      x = other.kind == Bisector::kVertical ? other.value : (y - other.b) / other.p;
    }
  }
  if (!std::isfinite(x) || !std::isfinite(y)) return 0;
  *centre = {RoundToInt32(x), RoundToInt32(y)};
  return 1;
}

// The sum keeps the tag of a: integer 10 plus real 2.7 gives integer 12. Two integers are added in
// 64 bits and held at the 32-bit limits instead of wrapping.
CgmVdc AddVdcValues(const CgmVdc& a, const CgmVdc& b) {
  if (a.tag == kCgmVdcReal || b.tag == kCgmVdcReal) {
    CgmVdc r = VdcReal(VdcToDouble(a) + VdcToDouble(b));
    if (a.tag != kCgmVdcReal) r = VdcInteger(TruncateToInt32(r.r));
    return r;
  }
  const int64_t sum = static_cast<int64_t>(a.i) + b.i;
  return VdcInteger(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum));
}

}  // namespace cgmimport
