// Small geometry helpers of the host's maths library.
#pragma once
#include <cstdint>
#include <vector>

#include "host/mbkutils/host_api.h"

namespace MbkMath {

struct PointD {
  double x = 0, y = 0;
};

// The cubic from p[0] through the controls p[1], p[2] to p[3] as segments
// straight lines: segments + 1 points, the first p[0] and the last p[3].
HOST_API std::vector<PointD> BezierToLines(const PointD p[4], uint32_t segments);

}  // namespace MbkMath
