/*
 * Combines closed polygons by difference or intersection and writes the outcome as closed subpaths
 * into a result buffer of fixed capacity. CLPWeld2 cuts the point array into ranges, works on them
 * in doubles and rounds to integers only when a subpath is emitted. A convex polygon serves as the
 * clipping window, since the clipper needs one. A full buffer, unusable arguments or an unknown
 * operation give -1; otherwise the answer is the number of points written.
 */
#include "host/fengfx/clipper.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

struct Pt {
  double x, y;
};
using Polygon = std::vector<Pt>;

double Cross(const Pt& o, const Pt& a, const Pt& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

Polygon RangeOf(const tagPOINT* points, uint32_t from, uint32_t to) {
  Polygon p;
  for (uint32_t i = from; i < to; ++i) p.push_back({double(points[i].x), double(points[i].y)});
  // A closing point that repeats the first adds nothing.
  if (p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
  return p;
}

// +1 anticlockwise, -1 clockwise, 0 not convex (or degenerate).
int ConvexOrientation(const Polygon& p) {
  if (p.size() < 3) return 0;
  int sign = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const double c = Cross(p[i], p[(i + 1) % p.size()], p[(i + 2) % p.size()]);
    if (c == 0) continue;
    const int s = c > 0 ? 1 : -1;
    if (sign == 0) sign = s;
    else if (s != sign) return 0;
  }
  return sign;
}

// Sutherland–Hodgman: subject clipped to the convex polygon clip.
Polygon ClipToConvex(const Polygon& subject, const Polygon& clip, int orientation) {
  Polygon out = subject;
  for (size_t i = 0; i < clip.size() && !out.empty(); ++i) {
    const Pt a = clip[i], b = clip[(i + 1) % clip.size()];
    // Multiplying by the orientation makes the inner side non-negative for either winding; a point
    // on the edge line counts as inside.
    auto inside = [&](const Pt& p) { return Cross(a, b, p) * orientation >= 0; };
    Polygon in = std::move(out);
    out.clear();
    for (size_t k = 0; k < in.size(); ++k) {
      const Pt cur = in[k], prev = in[(k + in.size() - 1) % in.size()];
      const bool ci = inside(cur), pi = inside(prev);
      if (ci != pi) {
        const double d1 = Cross(a, b, prev), d2 = Cross(a, b, cur);
        // prev and cur lie on different sides, so d1 - d2 is not 0. With d1 = -2 and d2 = 6, t is
        // 0.25, a quarter of the way from prev to cur.
        const double t = d1 / (d1 - d2);
        out.push_back({prev.x + t * (cur.x - prev.x), prev.y + t * (cur.y - prev.y)});
      }
      if (ci) out.push_back(cur);
    }
  }
  return out;
}

bool PointInPolygon(const Pt& p, const Polygon& poly) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    // Counts edges crossed by a ray towards greater x. The first test passes only when the ends
    // differ in y, so the division below never divides by 0.
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      in = !in;
  }
  return in;
}

bool SegmentsCross(const Pt& a, const Pt& b, const Pt& c, const Pt& d) {
  const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

bool Overlap(const Polygon& a, const Polygon& b) {
  if (a.size() < 3 || b.size() < 3) return false;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t k = 0; k < b.size(); ++k)
      if (SegmentsCross(a[i], a[(i + 1) % a.size()], b[k], b[(k + 1) % b.size()])) return true;
  // With no crossing found, one polygon may still lie wholly within the other; testing one vertex
  // of each catches that.
  return PointInPolygon(a[0], b) || PointInPolygon(b[0], a);
}

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int32_t Round(double v) { return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5); }

// Appends a polygon as a closed subpath; false when the buffer is full.
bool Emit(const Polygon& p, CLPRESULT* r) {
  // Nothing is left to draw, which is not a failure.
  if (p.size() < 3) return true;
  // The first point is repeated to close the subpath, so a square takes 5. The sum is 64-bit to
  // keep it from wrapping, and the check comes before the first write.
  const uint64_t need = uint64_t{r->count} + p.size() + 1;
  if (need > r->capacity) return false;
  for (size_t i = 0; i <= p.size(); ++i) {
    const Pt& q = p[i % p.size()];
    r->points[r->count] = {Round(q.x), Round(q.y)};
    r->nodes[r->count] = i == 0 ? (kNodeMove | kNodeClose) : i == p.size() ? (kNodeLine | kNodeClose) : kNodeLine;
    ++r->count;
  }
  return true;
}

}  // namespace

CLPRESULT* CLPCreateResultPointsAndNodeTypes(uint32_t capacity) {
  auto* r = new (std::nothrow) CLPRESULT;
  if (!r) return nullptr;
  r->capacity = capacity;
  r->points = new (std::nothrow) tagPOINT[capacity ? capacity : 1];
  r->nodes = new (std::nothrow) NODETYPE[capacity ? capacity : 1];
  // Either array may be null here; delete[] accepts that, so the free function can take a
  // half-built result.
  if (!r->points || !r->nodes) {
    CLPFreeResultPointsAndNodeTypes(r);
    return nullptr;
  }
  return r;
}

void CLPFreeResultPointsAndNodeTypes(CLPRESULT* result) {
  if (!result) return;
  delete[] result->points;
  delete[] result->nodes;
  delete result;
}

int32_t CLPWeld2(const tagPOINT* points, const NODETYPE*, const uint32_t* boundaries, uint32_t boundaryCount,
                 int32_t operation, CLPRESULT* result) {
  // Three boundaries are the least that give two operands: {0, 4, 8} means points 0 to 3 and 4 to
  // 7.
  if (!points || !boundaries || boundaryCount < 3 || !result || !result->points || !result->nodes) return -1;
  for (uint32_t i = 1; i < boundaryCount; ++i)
    if (boundaries[i] < boundaries[i - 1]) return -1;
  result->count = 0;
  std::vector<Polygon> ranges;
  for (uint32_t i = 0; i + 1 < boundaryCount; ++i) ranges.push_back(RangeOf(points, boundaries[i], boundaries[i + 1]));
  const Polygon& first = ranges[0];
  const int firstConvex = ConvexOrientation(first);
  if (operation == kClpDifference) {
    if (!Emit(first, result)) return -1;
    // Under even-odd filling a hole is a second subpath; only what lies
    // inside the first range may cut it.
    for (size_t i = 1; i < ranges.size(); ++i) {
      const Polygon hole = firstConvex ? ClipToConvex(ranges[i], first, firstConvex) : ranges[i];
      if (!Emit(hole, result)) return -1;
    }
    return static_cast<int32_t>(result->count);
  }
  if (operation == kClpIntersect) {
    const Polygon& second = ranges[1];
    Polygon both;
    if (firstConvex) both = ClipToConvex(second, first, firstConvex);
    else if (const int o = ConvexOrientation(second)) both = ClipToConvex(first, second, o);
    else if (Overlap(first, second)) both = second;
    // Where clipping leaves nothing, the answer is 0 rather than -1.
    if (!Emit(both, result)) return -1;
    return static_cast<int32_t>(result->count);
  }
  return -1;
}
