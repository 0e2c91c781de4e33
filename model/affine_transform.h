// 2x3 affine matrices between VDC and host coordinates (1/254000 inch).
#pragma once
#include <cstdint>

#include "codec/cgm_records.h"

// Maps (x, y) to (a x + b y + c, d x + e y + f).
struct Matrix2x3 {
  double a = 1.0, b = 0.0, c = 0.0;
  double d = 0.0, e = 1.0, f = 0.0;

  static constexpr Matrix2x3 Identity() { return {}; }
  friend bool operator==(const Matrix2x3&, const Matrix2x3&) = default;
};

// A host point: two signed 32-bit host units.
struct HostPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const HostPoint&, const HostPoint&) = default;
};

// Double to int32, rounded half away from zero; out-of-range values saturate
// and NaN gives 0, since a wild coordinate must not be undefined behaviour.
int32_t RoundToInt32(double v);
// Double to int32, truncated toward zero; saturates like RoundToInt32.
int32_t TruncateToInt32(double v);

// Host points are rounded half away from zero.
void TransformPoint(const Matrix2x3* m, HostPoint* p);
void TransformPoints(const Matrix2x3* m, HostPoint* points, int64_t count);

// VDC points keep the tag of x for both coordinates; integers are truncated.
void TransformVdcPoint(const Matrix2x3* m, CgmPoint* p);
void TransformVdcPoints(const Matrix2x3* m, CgmPoint* points, int64_t count);

// M := apply M first, then N.
void ConcatMatrix(Matrix2x3* m, const Matrix2x3* n);

// The value of a tagged number as a double.
inline double VdcToDouble(const CgmVdc& v) { return v.tag == kCgmVdcReal ? v.r : static_cast<double>(v.i); }
inline CgmVdc VdcInteger(int32_t i) {
  CgmVdc v;
  v.tag = kCgmVdcInteger;
  v.i = i;
  return v;
}
inline CgmVdc VdcReal(double r) {
  CgmVdc v;
  v.tag = kCgmVdcReal;
  v.r = r;
  return v;
}
