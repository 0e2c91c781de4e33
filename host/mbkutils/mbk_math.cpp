/*
 * Turns a cubic curve into points by evaluating its Bernstein weights at evenly spaced parameters.
 */
#include "host/mbkutils/mbk_math.h"

namespace MbkMath {

std::vector<PointD> BezierToLines(const PointD p[4], uint32_t segments) {
  if (segments == 0) segments = 1;
  std::vector<PointD> out;
  out.reserve(segments + 1);
  out.push_back(p[0]);
  // For two segments the only inner point has t = 0.5 and weights 1/8, 3/8, 3/8, 1/8.
  for (uint32_t i = 1; i < segments; ++i) {
    const double t = static_cast<double>(i) / segments, u = 1.0 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    out.push_back({b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x,
                   b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y});
  }
  // The end point is copied, so rounding cannot move it.
  out.push_back(p[3]);
  return out;
}

}  // namespace MbkMath
