/*
 * Checks how 2x3 matrices move points and how two matrices combine. Host points are rounded and
 * VDC points are truncated or stay real, depending on the tag of x; results too large for 32 bits
 * stop at the limits. The transforms and ConcatMatrix write their result over their argument, so
 * the tests work on copies or on variables they set anew.
 */
#include "model/affine_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Two rows of x factor, y factor and shift: x' = m0*x + m1*y + m2 and y' = m3*x + m4*y + m5.
// Halving odd numbers gives the .5 values on which rounding and truncation differ.
constexpr Matrix2x3 kHalf{0.5, 0, 0, 0, 0.5, 0};

TEST(AffineTransform, HostPointsRoundHalfAwayFromZero) {
  struct Case {
    Matrix2x3 m;
    HostPoint in;
    HostPoint out;
  };
  const Case cases[] = {
      {Matrix2x3::Identity(), {3, -4}, {3, -4}},
      {kHalf, {3, -3}, {2, -2}},  // 1.5 -> 2, -1.5 -> -2
      {kHalf, {1, -1}, {1, -1}},  // 0.5 -> 1, -0.5 -> -1
      {{0.25, 0, 0, 0, 0.25, 0}, {1, -1}, {0, 0}},
      {{1, 0, 10.4, 0, 1, -10.6}, {0, 0}, {10, -11}},
      {{0, 1, 0, 1, 0, 0}, {5, 7}, {7, 5}},  // b and d swap the axes
  };
  for (const auto& c : cases) {
    HostPoint p = c.in;
    TransformPoint(&c.m, &p);
    EXPECT_EQ(p, c.out) << c.in.x << "," << c.in.y;
  }
}

TEST(AffineTransform, OutOfRangeResultsSaturate) {
  const Matrix2x3 huge{1e12, 0, 0, 0, 1e12, 0};
  // 5 * 1e12 is far beyond 32 bits; converting such a double to int32_t directly would be
  // undefined behaviour in C++.
  HostPoint p{5, -5};
  TransformPoint(&huge, &p);
  EXPECT_EQ(p, (HostPoint{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}));

  // A NaN coordinate becomes 0, and the other one is still computed: y = 0*5 + 1*5 = 5.
  const Matrix2x3 nan{std::nan(""), 0, 0, 0, 1, 0};
  p = {5, 5};
  TransformPoint(&nan, &p);
  EXPECT_EQ(p, (HostPoint{0, 5}));

  CgmPoint v{VdcInteger(5), VdcInteger(-5)};
  TransformVdcPoint(&huge, &v);
  EXPECT_EQ(v.x.i, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(v.y.i, std::numeric_limits<int32_t>::min());

  // Values beside the limits: 2147483646.6 rounds up to exactly the maximum, and -2147483648.9
  // loses its fraction to become exactly the minimum.
  EXPECT_EQ(RoundToInt32(2147483646.6), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(TruncateToInt32(-2147483648.9), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(TruncateToInt32(std::numeric_limits<double>::infinity()), std::numeric_limits<int32_t>::max());
}

TEST(AffineTransform, VdcPointsKeepTheTagOfX) {
  struct Case {
    CgmPoint in;
    uint32_t tag;
    double x, y;
  };
  const Case cases[] = {
      {{VdcInteger(3), VdcInteger(-3)}, kCgmVdcInteger, 1, -1},  // truncation, no rounding
      {{VdcReal(3), VdcReal(-3)}, kCgmVdcReal, 1.5, -1.5},
      {{VdcReal(3), VdcInteger(-3)}, kCgmVdcReal, 1.5, -1.5},   // both become real
      {{VdcInteger(3), VdcReal(-3.9)}, kCgmVdcInteger, 1, -1},  // both become integer
  };
  for (const auto& c : cases) {
    CgmPoint p = c.in;
    // With the integer tag, 1.5 becomes 1 and -1.95, half of -3.9, becomes -1, where rounding
    // would give 2 and -2.
    TransformVdcPoint(&kHalf, &p);
    EXPECT_EQ(p.x.tag, c.tag);
    EXPECT_EQ(p.y.tag, c.tag);
    EXPECT_DOUBLE_EQ(VdcToDouble(p.x), c.x);
    EXPECT_DOUBLE_EQ(VdcToDouble(p.y), c.y);
  }
}

TEST(AffineTransform, ArraysOfPoints) {
  HostPoint pts[2] = {{3, -3}, {4, 4}};
  // A count of zero or less leaves the points alone; below, a null VDC array is accepted too.
  TransformPoints(&kHalf, pts, 0);
  TransformPoints(&kHalf, pts, -1);
  EXPECT_EQ(pts[0], (HostPoint{3, -3}));
  TransformPoints(&kHalf, pts, 2);
  EXPECT_EQ(pts[0], (HostPoint{2, -2}));
  EXPECT_EQ(pts[1], (HostPoint{2, 2}));

  CgmPoint v[1] = {{VdcInteger(4), VdcInteger(8)}};
  TransformVdcPoints(&kHalf, nullptr, 1);
  TransformVdcPoints(&kHalf, v, 0);
  EXPECT_EQ(v[0].x.i, 4);
  TransformVdcPoints(&kHalf, v, 1);
  EXPECT_EQ(v[0].y.i, 4);
}

TEST(AffineTransform, ConcatAppliesMFirstThenN) {
  Matrix2x3 m{1, 0, 5, 0, 1, 7};
  const Matrix2x3 n{1, 0, 10, 0, 1, 20};
  ConcatMatrix(&m, &n);
  EXPECT_EQ(m, (Matrix2x3{1, 0, 15, 0, 1, 27}));

  // Scale then translate differs from translate then scale.
  Matrix2x3 scale{2, 0, 0, 0, 3, 0};
  const Matrix2x3 shift{1, 0, 1, 0, 1, 1};
  ConcatMatrix(&scale, &shift);
  HostPoint p{1, 1};
  TransformPoint(&scale, &p);
  // Scaling gives (2, 3), then the shift (3, 4). In the other order, below, the shift gives (2, 2)
  // and the scale (4, 6).
  EXPECT_EQ(p, (HostPoint{3, 4}));

  Matrix2x3 shift2 = shift;
  const Matrix2x3 scale2{2, 0, 0, 0, 3, 0};
  ConcatMatrix(&shift2, &scale2);
  p = {1, 1};
  TransformPoint(&shift2, &p);
  EXPECT_EQ(p, (HostPoint{4, 6}));

  // Every result comes from the old matrix, rotations included.
  Matrix2x3 rot{0, -1, 0, 1, 0, 0};
  const Matrix2x3 rot2 = rot;
  // Two quarter turns make a half turn. Writing into m too early would show: the first entry
  // becomes -1, and the fourth is 1 times the old first entry, 0, but would be -1 if it used the
  // new one.
  ConcatMatrix(&rot, &rot2);
  EXPECT_EQ(rot, (Matrix2x3{-1, 0, 0, 0, -1, 0}));
}

}  // namespace
