// The path clipper: a page minus a region, and intersections.
#include "host/fengfx/clipper.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects polygons in the flat form CLPWeld2 takes. The bounds begin with 0 and gain the end of
// each polygon, so polygon i covers points bounds[i] up to bounds[i + 1]. Two squares of five
// points give 0, 5, 10.
struct Weld {
  std::vector<tagPOINT> points;
  std::vector<NODETYPE> nodes;
  std::vector<uint32_t> bounds{0};
  void Add(std::vector<tagPOINT> poly) {
    for (const tagPOINT& p : poly) {
      points.push_back(p);
      nodes.push_back(kNodeLine);
    }
    bounds.push_back(static_cast<uint32_t>(points.size()));
  }
  int32_t Run(int32_t op, CLPRESULT* r) const {
    // The count passed is that of the bounds, one more than the number of polygons.
    return CLPWeld2(points.data(), nodes.data(), bounds.data(), static_cast<uint32_t>(bounds.size()), op, r);
  }
};

// Five points, the last repeating the first, because the closing point is part of the list.
std::vector<tagPOINT> Square(int32_t l, int32_t b, int32_t size) {
  return {{l, b}, {l + size, b}, {l + size, b + size}, {l, b + size}, {l, b}};
}

TEST(Clipper, PageMinusARegionKeepsThePartOfTheRegionOnThePage) {
  Weld w;
  w.Add(Square(0, 0, 100));
  w.Add(Square(50, 50, 100));  // half off the page
  CLPRESULT* r = CLPCreateResultPointsAndNodeTypes(3 * 10);
  ASSERT_NE(r, nullptr);
  const int32_t n = w.Run(kClpDifference, r);
  ASSERT_GT(n, 0);
  // The page, then the hole cut to the page: 50..100 on both axes.
  EXPECT_EQ(r->nodes[0], kNodeMove | kNodeClose);
  // Nodes 0 to 4 are the page's five points, so the fifth closes it and the hole starts at index
  // 5.
  EXPECT_EQ(r->nodes[4], kNodeLine | kNodeClose);
  // The start values lie outside the possible result, so the first hole point replaces both.
  int32_t maxX = 0, minX = 1000;
  for (int32_t i = 5; i < n; ++i) {
    maxX = std::max(maxX, r->points[i].x);
    minX = std::min(minX, r->points[i].x);
  }
  EXPECT_EQ(minX, 50);
  EXPECT_EQ(maxX, 100);
  CLPFreeResultPointsAndNodeTypes(r);
}

TEST(Clipper, IntersectionOfOverlappingAndApartShapes) {
  CLPRESULT* r = CLPCreateResultPointsAndNodeTypes(64);
  Weld overlap;
  overlap.Add(Square(0, 0, 100));
  overlap.Add(Square(60, 60, 100));
  // The squares share 60 to 100 on both axes; four corners and the repeated first one make 5.
  EXPECT_EQ(overlap.Run(kClpIntersect, r), 5);  // the 40 × 40 square, closed
  EXPECT_EQ(r->points[0].x >= 60 && r->points[0].y >= 60, true);
  Weld apart;
  apart.Add(Square(0, 0, 10));
  apart.Add(Square(50, 50, 10));
  // No overlap is a valid result of 0, distinct from the -1 of a failure.
  EXPECT_EQ(apart.Run(kClpIntersect, r), 0);
  // Two concave shapes that overlap: the second comes back.
  Weld concave;
  concave.Add({{0, 0}, {100, 0}, {100, 100}, {50, 20}, {0, 100}, {0, 0}});
  concave.Add({{10, 10}, {90, 10}, {90, 90}, {50, 30}, {10, 90}, {10, 10}});
  EXPECT_EQ(concave.Run(kClpIntersect, r), 6);
  CLPFreeResultPointsAndNodeTypes(r);
}

TEST(Clipper, BadArgumentsAndAFullBufferFail) {
  Weld w;
  w.Add(Square(0, 0, 100));
  w.Add(Square(10, 10, 10));
  // Room for six points, while the page and its hole need five each.
  CLPRESULT* small = CLPCreateResultPointsAndNodeTypes(6);
  EXPECT_EQ(w.Run(kClpDifference, small), -1);
  EXPECT_EQ(w.Run(3, small), -1);
  // The second polygon would end at 2, before its start at 5.
  const uint32_t backwards[] = {0, 5, 2};
  EXPECT_EQ(CLPWeld2(w.points.data(), w.nodes.data(), backwards, 3, kClpDifference, small), -1);
  EXPECT_EQ(CLPWeld2(nullptr, nullptr, w.bounds.data(), 3, kClpDifference, small), -1);
  CLPFreeResultPointsAndNodeTypes(small);
}

}  // namespace
