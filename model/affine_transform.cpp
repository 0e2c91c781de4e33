/*
 * Applies 2x3 matrices to host and metafile points and joins two matrices into one. The arithmetic
 * is done in double, and integer results pass through SaturateTruncated, which pins them to the
 * int32_t range. Host points are rounded, integer metafile points truncated.
 */
#include "model/affine_transform.h"

#include <cmath>
#include <limits>

namespace {

int32_t SaturateTruncated(double t) {
  // Casting NaN or an out-of-range double to int32_t is undefined, so these cases are settled
  // before the cast.
  if (std::isnan(t)) return 0;
  if (t >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(t);
}

}  // namespace

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t RoundToInt32(double v) { return SaturateTruncated(std::trunc(v >= 0.0 ? v + 0.5 : v - 0.5)); }

int32_t TruncateToInt32(double v) { return SaturateTruncated(std::trunc(v)); }

void TransformPoint(const Matrix2x3* m, HostPoint* p) {
  // Both coordinates are read first, as the new y also depends on the old x.
  const double x = p->x;
  const double y = p->y;
  p->x = RoundToInt32(m->a * x + m->b * y + m->c);
  p->y = RoundToInt32(m->d * x + m->e * y + m->f);
}

void TransformPoints(const Matrix2x3* m, HostPoint* points, int64_t count) {
  if (!points) return;
  for (int64_t i = 0; i < count; ++i) TransformPoint(m, &points[i]);
}

void TransformVdcPoint(const Matrix2x3* m, CgmPoint* p) {
  const double x = VdcToDouble(p->x);
  const double y = VdcToDouble(p->y);
  const double nx = m->a * x + m->b * y + m->c;
  const double ny = m->d * x + m->e * y + m->f;
  // The tag of x decides the form of both coordinates.
  if (p->x.tag == kCgmVdcReal) {
    p->x = VdcReal(nx);
    p->y = VdcReal(ny);
  } else {
    // Keep the caller's integer tag value as it was; only the numbers change.
    const uint32_t tag = p->x.tag;
    p->x.i = TruncateToInt32(nx);
    p->y.tag = tag;
    p->y.i = TruncateToInt32(ny);
  }
}

void TransformVdcPoints(const Matrix2x3* m, CgmPoint* points, int64_t count) {
  if (!points) return;
  for (int64_t i = 0; i < count; ++i) TransformVdcPoint(m, &points[i]);
}

// The result applies the old m first, then n: a shift by 5 followed by a scale of 2 gives c = 2 *
// 5 = 10. n must be a different object from m, since it is read while m is being written.
void ConcatMatrix(Matrix2x3* m, const Matrix2x3* n) {
  const Matrix2x3 o = *m;
  m->a = n->a * o.a + n->b * o.d;
  m->b = n->a * o.b + n->b * o.e;
  m->c = n->a * o.c + n->b * o.f + n->c;
  m->d = n->d * o.a + n->e * o.d;
  m->e = n->d * o.b + n->e * o.e;
  m->f = n->d * o.c + n->e * o.f + n->f;
}
