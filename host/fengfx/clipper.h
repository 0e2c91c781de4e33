// The graphics engine's path clipper. Paths are given as ranges of one
// point array (subpath boundaries: start indexes, then the end); each range
// is taken as a closed polygon, curve control points as vertices.
#pragma once
#include <cstdint>

#include "host/fengfx/disp_attrib.h"
#include "host/mbkutils/host_api.h"

// Operations: the first range intersected with the second; the first range
// minus all later ranges.
inline constexpr int32_t kClpIntersect = 1;
inline constexpr int32_t kClpDifference = 7;

// A result buffer of fixed capacity.
struct CLPRESULT {
  uint32_t capacity = 0;
  uint32_t count = 0;
  tagPOINT* points = nullptr;
  NODETYPE* nodes = nullptr;
};
HOST_API CLPRESULT* CLPCreateResultPointsAndNodeTypes(uint32_t capacity);
HOST_API void CLPFreeResultPointsAndNodeTypes(CLPRESULT* result);

// Welds the ranges into result: closed subpaths (node 0x08 on the first
// node, 0x48 on the last). Answers the number of result points (0: empty),
// or -1 for bad arguments, an unknown operation or a result larger than
// the buffer. Intersection is exact when either range is convex; for two
// concave ranges that overlap the result is the second range.
HOST_API int32_t CLPWeld2(const tagPOINT* points, const NODETYPE* nodes, const uint32_t* boundaries,
                          uint32_t boundaryCount, int32_t operation, CLPRESULT* result);
