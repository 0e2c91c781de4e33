// The curve primitives as host cubic Bézier paths: the node bytes of a
// POLYBEZIER, the exact cubic of a parabolic arc, the approximating cubic of
// a hyperbolic arc, and non-uniform (rational) B-splines cut into Bézier
// segments by knot insertion. Pure geometry, no port and no document.
#pragma once
#include <cstdint>
#include <vector>

#include "codec/cgm_records.h"
#include "model/affine_transform.h"

namespace cgmimport {

// Node bytes of a cubic segment: its start, both control points, its end.
enum : uint8_t {
  kNodeCurveStart = 0x05,
  kNodeCurveControl = 0xC1,
  kNodeCurveEnd = 0x85,
};

struct CurvePath {
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
};

// One continuous path of count points: a start, then control, control and
// end by threes; a count that is not 3m + 1 ends in control nodes.
void PolyBezierNodes(uint32_t count, uint8_t* nodes);

// The cubic of the parabola from s to e whose end tangents meet at t, all in
// host units: s, two control points, e (control points truncated toward 0).
void ParabolicArcPoints(const HostPoint& s, const HostPoint& t, const HostPoint& e, HostPoint out[4]);

// (sqrt(b² - 4ac) - b) / (2a), or 0 when a is 0.
double QuadraticRoot(double a, double b, double c);

// HYPERBOLIC ARC in VDC (centre, transverse radius end, conjugate radius end,
// start vector, end vector): the start point, two control points and the end
// point of one cubic through the arc's ends and its middle point, tangent to
// the hyperbola at both ends. The ends keep the tags of their vectors. False
// when the record describes no arc: a zero radius, a vector whose ray misses
// the hyperbola, or ends on different branches.
bool HyperbolicArcPoints(const CgmPoint in[5], CgmPoint out[4]);

// ---- Non-uniform B-splines ---------------------------------------------------

// A control point in homogeneous form (x·w, y·w, w); w is 1 for a NUB.
struct SplinePoint {
  double x = 0.0, y = 0.0, w = 1.0;
};

// The state of a knot insertion: knots.size() == points.size() + order.
struct NurbsState {
  std::vector<double> knots;
  std::vector<SplinePoint> points;
  int32_t order = 0;
};

// Boehm insertion of the value u: 1 when inserted, 0 when u lies outside the
// curve's parameter domain [knot k-1, knot n] and cannot be inserted.
int InsertNurbsKnot(NurbsState& state, double u);

// A NUB or NURB record as the reader delivered it.
struct SplineRecord {
  int32_t order = 0;
  int32_t declaredPoints = 0;  // n as the element gives it
  uint32_t pointsRead = 0;
  const CgmPoint* points = nullptr;
  uint32_t knotsRead = 0;
  const double* knots = nullptr;
  double start = 0.0, end = 0.0;
  bool rational = false;  // a NURB: weights follow
  uint32_t weightsRead = 0;
  const double* weights = nullptr;
};

enum class SplineCheck {
  kOk,
  kBadOrder,        // not 2 to 4 (order 1 has no curve)
  kBadCounts,       // n, points read, knots read or weights read do not agree
  kBadKnots,        // not finite or decreasing
  kBadWeights,      // not finite or not positive
  kEmptyRange,      // the parameter range is not finite or leaves no curve
};

// What is wrong with a record before anything is drawn from it.
SplineCheck CheckSplineRecord(const SplineRecord& rec);

// The host path of a checked record, its control points taken through the
// VDC-to-host matrix: one cubic per knot span inside the parameter range,
// trimmed to that range. Segments that do not join start a new subpath.
// False when memory runs out.
bool BuildSplinePath(const SplineRecord& rec, const Matrix2x3& vdcToHost, CurvePath* out);

}  // namespace cgmimport
