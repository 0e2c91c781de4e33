// Host paths, rectangles and ellipses as metafile primitives: figures of
// subpaths, or plain polylines and polygons for the flavours without
// figures.
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "codec/writer_elements.h"
#include "export/cgm_export.h"
#include "filter/filter_messages.h"
#include "host/fengfx/clipper.h"
#include "host/mbkutils/mbk_math.h"

using namespace filter;

namespace {

uint8_t KindOf(uint8_t node) { return node & kNodeKindMask; }
bool Closes(uint8_t node) { return (node & kNodeClose) != 0; }

// The matrix is read as two rows, a b c for x and d e f for y, with c and f as the shift, so host
// (x, y) becomes (a*x + b*y + c, d*x + e*y + f).
CgmPoint MapPoint(const Matrix2x3& m, double x, double y) {
  return {VdcReal(m.a * x + m.b * y + m.c), VdcReal(m.d * x + m.e * y + m.f)};
}
CgmPoint MapPoint(const Matrix2x3& m, const tagPOINT& p) { return MapPoint(m, p.x, p.y); }

// WritePath sends these three flavours to WritePathAsPolylines and the rest to WritePathAsFigure.
bool UsesPolylines(uint32_t flavour) {
  return flavour == kFlavourCgm1 || flavour == kFlavourCgm2 || flavour == kFlavourActiveCgm;
}

// Every subpath of three or more nodes, closed back to its start and
// flagged so: the outline of what a fill covers, with no open line left in
// it that a reader would stroke.
void ClosedOutline(const tagPOINT* points, const uint8_t* nodes, uint32_t count, std::vector<tagPOINT>* outPoints,
                   std::vector<uint8_t>* outNodes) {
  // s is the first node of a subpath and e is one past its last; only the next start node or the
  // end of the array ends it, so close flags in between do not split it.
  for (uint32_t s = 0; s < count;) {
    uint32_t e = s + 1;
    while (e < count && KindOf(nodes[e]) != kNodeMove) ++e;
    // One or two nodes enclose no area, so such a subpath is dropped. If all are that short the
    // output stays empty, which both callers test for.
    if (e - s >= 3) {
      // An index, not a pointer: the vectors may already hold earlier subpaths, and the pushes
      // below can move their storage.
      const size_t first = outNodes->size();
      for (uint32_t i = s; i < e; ++i) {
        outPoints->push_back(points[i]);
        outNodes->push_back(static_cast<uint8_t>((nodes[i] & ~kNodeClose) | (i == s ? kNodeClose : 0)));
      }
      // The start is repeated only if the subpath does not already end on it. Four corners A B C D
      // come out as A B C D A, while A B C A keeps its four points.
      if (points[e - 1] != points[s]) {
        outPoints->push_back(points[s]);
        outNodes->push_back(kNodeLine);
      }
      // Both the first and the last node must carry the flag, because WritePathAsFigure takes a
      // subpath as closed only when it finds it at both ends.
      outNodes->back() |= kNodeClose;
      (*outNodes)[first] = static_cast<uint8_t>(kNodeMove | kNodeClose);
    }
    s = e;
  }
}

// A hatched shape goes out twice: filled solid in its background colour
// first, so that the hatch lies over it, then as it is.
template <typename Record, typename Write>
int32_t WriteOverHatchUnderlay(const Record& record, bool hatchable, Write write) {
  VGE_FILL background;
  DISPATTRIB under;
  // When no underlay is made, the record is written once, unchanged. The copy made here only
  // points at under, so under has to stay alive until write returns.
  if (hatchable && WCgmExport::MakeHatchUnderlay(record.attributes, &background, &under)) {
    Record solid = record;
    solid.attributes = &under;
    // A failed underlay ends the call, so the shape itself is not written after it.
    if (const int32_t rc = write(solid); rc != 0) return rc;
  }
  return write(record);
}

// The closed subpaths of a path with two or more of them as one outline
// that returns to the first start after each further subpath: a reader
// that fills polygons by parity (as every metafile reader does) then
// leaves the holes open, the connecting edges cancelling out. Empty for a
// path with fewer closed subpaths.
void JoinedOutline(const tagPOINT* points, const uint8_t* nodes, uint32_t count, std::vector<tagPOINT>* outPoints,
                   std::vector<uint8_t>* outNodes) {
  std::vector<tagPOINT> closedPoints;
  std::vector<uint8_t> closedNodes;
  // Closing comes first because the connecting edges cancel only if every subpath ends where it
  // began.
  ClosedOutline(points, nodes, count, &closedPoints, &closedNodes);
  size_t subpaths = 0;
  for (const uint8_t node : closedNodes) subpaths += KindOf(node) == kNodeMove;
  // The output vectors are left untouched here; WritePath reads the empty result as a path to be
  // written without joining.
  if (subpaths < 2) return;
  const tagPOINT origin = closedPoints[0];
  for (size_t i = 0; i < closedNodes.size(); ++i) {
    // Outer A B C A with hole D E F D comes out as A B C A, A D E F D, A. The edge A to D is
    // undone by D to A, and the repeated A is an edge of no length. With a third subpath, the
    // origin pushed here is what brings the pen back from D first.
    const bool further = i > 0 && KindOf(closedNodes[i]) == kNodeMove;
    if (further) {
      outPoints->push_back(origin);
      outNodes->push_back(kNodeLine);
    }
    outPoints->push_back(closedPoints[i]);
    // Later start nodes become line nodes and inner close flags are removed, so that the writers
    // see a single subpath. Curve and control kinds are kept.
    outNodes->push_back(further ? kNodeLine : static_cast<uint8_t>(closedNodes[i] & ~kNodeClose));
  }
  outPoints->push_back(origin);
  outNodes->push_back(kNodeLine | kNodeClose);
  (*outNodes)[0] = static_cast<uint8_t>(kNodeMove | kNodeClose);
}

}  // namespace

// Whether the subpath from start holds curves: at least 3 nodes remain and
// a curve node comes before the next start node.
bool ClassifySubpath(const uint8_t* nodes, uint32_t start, uint32_t count) {
  if (count < start + 3) return false;
  for (uint32_t i = start; i < count; ++i) {
    // The start node is itself usually a start kind, so the test skips it; otherwise the scan
    // would stop at once.
    if (i > start && KindOf(nodes[i]) == kNodeMove) break;
    if (KindOf(nodes[i]) == kNodeCurveEnd || KindOf(nodes[i]) == kNodeControl) return true;
  }
  return false;
}

// Returns 0 on success and 100 on any failure. The underlay of a hatched path is its closed
// outline rather than the path itself, which is why this method does not go through
// WriteOverHatchUnderlay.
int32_t WCgmExport::PIOutputPath(const PIPathRecord* path) {
  if (aps_->FlushPending() != 0) return 100;
  if (!path || !path->points) {
    ReportError(record_, kMsgInvalidData);
    return 100;
  }
  VGE_FILL background;
  DISPATTRIB under;
  // Without nodes no outline can be built. Such a path falls through to WritePath, whose writers
  // report it as invalid data.
  if (path->nodes && MakeHatchUnderlay(path->attributes, &background, &under)) {
    std::vector<tagPOINT> points;
    std::vector<uint8_t> nodes;
    try {
      ClosedOutline(path->points, path->nodes, path->count, &points, &nodes);
    } catch (const std::bad_alloc&) {
      ReportError(record_, kMsgOutOfMemory);
      return 100;
    }
    // The outline is empty when no subpath has three nodes; there is then nothing to lay under the
    // hatch, and only the path itself is written.
    if (!nodes.empty() && !WritePath(&under, points.data(), nodes.data(), static_cast<uint32_t>(nodes.size()),
                                     path->bounds))
      return 100;
  }
  return WritePath(path->attributes, path->points, path->nodes, path->count, path->bounds) ? 0 : 100;
}

bool WCgmExport::WritePath(const DISPATTRIB* attributes, const tagPOINT* points, const uint8_t* nodes,
                           uint32_t count, const HostRect* bounds) {
  if (!UsesPolylines(flavour_))
    return WritePathAsFigure(attributes, points, nodes, count, false, bounds, hostToVdc_);
  std::vector<tagPOINT> joinedPoints;
  std::vector<uint8_t> joinedNodes;
  // Joining matters only where there is a fill whose holes must stay open. Null arguments also
  // skip it and are reported by WritePathAsPolylines.
  if (flavour_ != kFlavourActiveCgm && attributes && points && nodes && attributes->fill &&
      attributes->fill->type != kFillNone) {
    try {
      JoinedOutline(points, nodes, count, &joinedPoints, &joinedNodes);
    } catch (const std::bad_alloc&) {
      ReportError(record_, kMsgOutOfMemory);
      return false;
    }
  }
  // Beyond this line attributes is known to be non-null, since joinedNodes is filled only under
  // the check above.
  if (joinedNodes.empty()) return WritePathAsPolylines(attributes, points, nodes, count, bounds, hostToVdc_);
  // Holes stay open only in one polygon: the fill without its edge, then
  // the outline of each subpath over it.
  DISPATTRIB fillOnly = *attributes;
  // With the outline left on, the connecting edges between the subpaths would be stroked. The
  // change is made in a copy, so the caller's attributes stay as they were.
  fillOnly.outline = nullptr;
  if (!WritePathAsPolylines(&fillOnly, joinedPoints.data(), joinedNodes.data(),
                            static_cast<uint32_t>(joinedNodes.size()), bounds, hostToVdc_))
    return false;
  const VGE_OUTLINE* outline = attributes->outline;
  if (!outline || outline->type == kOutlineNone || outline->type == 0) return true;
  DISPATTRIB outlineOnly = *attributes;
  outlineOnly.fill = nullptr;
  // The original nodes are used here, not the joined ones, so that only the real subpaths are
  // stroked.
  return WritePathAsPolylines(&outlineOnly, points, nodes, count, bounds, hostToVdc_);
}

bool WCgmExport::WriteSubpath(std::vector<CgmPoint>& points, bool curves, bool closed, bool figure,
                              const DISPATTRIB* attributes) {
  (void)attributes;
  // Inside a figure each subpath is announced by its own new region element, which has to come
  // before its geometry.
  if (figure && flavour_ != kFlavourActiveCgm && !Written(CgmWriteNoParamElement(writer_, kCgmNewRegion)))
    return false;
  if (curves) {
    // The list has to hold a start point and then three points for each cubic, 3n + 1 in all.
    // WritePathAsFigure keeps to this by turning straight segments of a curved subpath into
    // cubics.
    const CgmPolyBezier bezier{2, static_cast<uint32_t>(points.size()), points.data()};
    return Written(CgmWritePolyBezier(writer_, &bezier));
  }
  const CgmPointList list{static_cast<uint32_t>(points.size()), 0, points.data()};
  return Written(CgmWritePointListElement(writer_, closed && points.size() >= 3 ? kCgmPolygon : kCgmLine, &list));
}

// Scans the path once to decide whether it is a figure, then walks the nodes, gathering mapped
// points in out and writing them at each subpath's end. With skipAttributes set, attributes may be
// null, and neither the attributes, the lens calls nor the figure around the whole path are
// written here.
bool WCgmExport::WritePathAsFigure(const DISPATTRIB* attributes, const tagPOINT* points, const uint8_t* nodes,
                                   uint32_t count, bool skipAttributes, const HostRect* bounds,
                                   const Matrix2x3& transform) {
  if ((!attributes && !skipAttributes) || !points || !nodes) {
    ReportError(record_, kMsgInvalidData);
    return false;
  }
  // Too short to draw counts as success, and is settled before BeginLensTransparency so that no
  // lens is left begun.
  if (count < 2) return true;
  if (!skipAttributes && BeginLensTransparency(attributes) != 0) return false;

  // A figure when a subpath of 3 or more nodes is closed by its flag or
  // ends where it began.
  bool figure = false;
  // Running i up to count treats the end of the array as one more start node, so the last subpath
  // is tested too. With starts at 0 and 3 in five nodes, the tests see 0 to 2 and 3 to 4.
  for (uint32_t s = 0, i = 1; i <= count; ++i) {
    if (i == count || KindOf(nodes[i]) == kNodeMove) {
      const uint32_t last = i - 1;
      // One such subpath is enough to make the whole path a figure, open subpaths included.
      if (last - s + 1 >= 3 && (Closes(nodes[last]) || points[last] == points[s])) figure = true;
      s = i;
    }
  }
  if (figure && !skipAttributes && (!WriteShapeAttributes(attributes, true, false, bounds) || !WriteBeginFigure()))
    return false;

  try {
    std::vector<CgmPoint> out;
    uint32_t start = 0;
    bool curves = false;
    bool lineAttributesWritten = false;
    auto flush = [&](uint32_t last) {
      // A lone point draws nothing and is dropped without failing the path.
      if (out.size() < 2) return true;
      // Stricter than the figure test above: matching coordinates do not count, and four nodes are
      // needed, as in a triangle with its start repeated.
      const bool closed = last - start + 1 >= 4 && Closes(nodes[start]) && Closes(nodes[last]);
      if (figure) {
        // Boundary lines of a figure take the edge attributes; readers that
        // take a figure as plain primitives draw them with the line
        // attributes, so those are written to match.
        const bool lineElement = curves || !closed || out.size() < 3;
        // These are the cases in which WriteSubpath writes something other than a polygon. The
        // line attributes go out at most once for the whole path.
        if (lineElement && !skipAttributes && !lineAttributesWritten) {
          if (!WriteShapeAttributes(attributes, false, false, bounds)) return false;
          lineAttributesWritten = true;
        }
        return WriteSubpath(out, curves, closed, true, attributes);
      }
      if (!skipAttributes && !WriteShapeAttributes(attributes, closed, false, bounds)) return false;
      // A subpath can still be closed in a path that is not a figure, when nodes follow its
      // closing node without a new start node. It then gets a figure of its own, ended below.
      if (closed && !WriteBeginFigure()) return false;
      if (!WriteSubpath(out, curves, closed, false, attributes)) return false;
      return !closed || WriteEndFigure();
    };
    auto begin = [&](uint32_t i) {
      start = i;
      curves = ClassifySubpath(nodes, i, count);
      out.clear();
      out.push_back(MapPoint(transform, points[i]));
    };
    bool open = false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t kind = KindOf(nodes[i]);
      // Nothing is open at the first node or after a closing node, so the next node begins a
      // subpath whatever its kind.
      if (!open) {
        begin(i);
        open = true;
      } else if (kind == kNodeMove) {
        // The finished subpath must be written before begin overwrites start, curves and out.
        if (!flush(i - 1)) return false;
        begin(i);
      } else if (kind == kNodeLine && curves) {
        // A straight segment inside a curved subpath as a cubic.
        out.push_back(MapPoint(transform, points[i - 1]));
        // The segment's start is already in out, so each line adds exactly three points. A curve
        // of four points followed by one line gives 4 + 3 = 7, two cubics.
        out.push_back(MapPoint(transform, points[i]));
        out.push_back(MapPoint(transform, points[i]));
      } else {
        out.push_back(MapPoint(transform, points[i]));
      }
      // The start node is excluded because it carries the close flag itself and would end its
      // subpath at once.
      if (i == count - 1 || (i != start && Closes(nodes[i]) && Closes(nodes[start]))) {
        if (!flush(i)) return false;
        open = false;
      }
    }
  } catch (const std::bad_alloc&) {
    ReportError(record_, kMsgOutOfMemory);
    return false;
  }
  if (!skipAttributes) {
    if (EndLensTransparency(attributes) != 0) return false;
    if (figure && !WriteEndFigure()) return false;
  }
  return true;
}

bool WCgmExport::WritePathAsPolylines(const DISPATTRIB* attributes, const tagPOINT* points, const uint8_t* nodes,
                                      uint32_t count, const HostRect* bounds, const Matrix2x3& transform) {
  if (!attributes || !points || !nodes) {
    ReportError(record_, kMsgInvalidData);
    return false;
  }
  if (BeginLensTransparency(attributes) != 0) return false;
  if (count < 2) return true;

  bool pathClosed = false;
  for (uint32_t s = 0, i = 1; i <= count; ++i) {
    if (i == count || KindOf(nodes[i]) == kNodeMove) {
      if (Closes(nodes[i - 1]) || points[i - 1] == points[s]) pathClosed = true;
      s = i;
    }
  }

  try {
    std::vector<tagPOINT> collected;
    uint32_t start = 0;
    bool firstSubpath = true;
    auto flush = [&](uint32_t last) {
      bool closed;
      if (firstSubpath) {
        closed = pathClosed;
        if (Closes(nodes[last]) && !(collected.back() == points[0])) collected.push_back(points[0]);
      } else {
        // Either the flag or meeting coordinates close a later subpath. Only one closed by its
        // flag alone gets its start repeated on the next line.
        closed = Closes(nodes[last]) || collected.back() == points[start];
        if (closed && !(collected.back() == points[start])) collected.push_back(points[start]);
      }
      firstSubpath = false;
      if (collected.size() < 2) return true;
      std::vector<CgmPoint> mapped;
      mapped.reserve(collected.size());
      for (const tagPOINT& p : collected) mapped.push_back(MapPoint(transform, p));
      if (!WriteShapeAttributes(attributes, closed, false, bounds)) return false;
      if (EndLensTransparency(attributes) != 0) return false;
      const CgmPointList list{static_cast<uint32_t>(mapped.size()), 0, mapped.data()};
      return Written(CgmWritePointListElement(writer_, closed ? kCgmPolygon : kCgmLine, &list));
    };
    // Whether the subpath from start up to the one beginning at next welds
    // with it into one outline.
    auto welds = [&](uint32_t next) {
      uint32_t following = next + 1;
      while (following < count && KindOf(nodes[following]) != kNodeMove) ++following;
      // The offsets count from start, because the arrays are passed from there. With start 4, next
      // 8 and following 12 they are 0, 4 and 8.
      const uint32_t boundaries[3] = {0, next - start, following - start};
      // Worked out in 64 bits, as three times a count above 1431655765 no longer fits in 32. Such
      // a path is treated as not welding.
      const uint64_t capacity = 3ull * count;
      if (capacity > UINT32_MAX) return false;
      CLPRESULT* result = CLPCreateResultPointsAndNodeTypes(static_cast<uint32_t>(capacity));
      // The surrounding catch turns this into the out of memory message.
      if (!result) throw std::bad_alloc();
      const int32_t n = CLPWeld2(points + start, nodes + start, boundaries, 3, kClpIntersect, result);
      CLPFreeResultPointsAndNodeTypes(result);
      // Only the count matters: the clipper's points are freed unused, and the outline is built
      // from the path's own points.
      return n >= 1;
    };
    collected.push_back(points[0]);
    for (uint32_t i = 1; i < count; ++i) {
      // Control nodes match none of the branches below; their points are picked up when the curve
      // end that follows them is reached.
      const uint8_t kind = KindOf(nodes[i]);
      if (kind == kNodeMove) {
        if (flavour_ == kFlavourActiveCgm && welds(i)) {
          // start is left alone, so the welded subpath joins the current outline, and the next
          // welding test covers both together.
          collected.push_back(points[i]);
          continue;
        }
        if (!flush(i - 1)) return false;
        collected.clear();
        start = i;
        collected.push_back(points[i]);
      } else if (kind == kNodeLine) {
        collected.push_back(points[i]);
      } else if (kind == kNodeCurveEnd) {
        // A curve needs its start three nodes back, and that node may not be a control node.
        // Otherwise the curve end is taken as a straight line to its point.
        if (i >= 3 && KindOf(nodes[i - 3]) != kNodeControl) {
          const MbkMath::PointD cubic[4] = {{double(points[i - 3].x), double(points[i - 3].y)},
                                            {double(points[i - 2].x), double(points[i - 2].y)},
                                            {double(points[i - 1].x), double(points[i - 1].y)},
                                            {double(points[i].x), double(points[i].y)}};
          const std::vector<MbkMath::PointD> line = MbkMath::BezierToLines(cubic, 16);
          // The first point is the curve's start, already collected.
          for (size_t k = 1; k < line.size(); ++k)
            collected.push_back({static_cast<int32_t>(std::lround(line[k].x)), static_cast<int32_t>(std::lround(line[k].y))});
          // The last point is set to the node itself rather than its rounded computation, so that
          // the tests for meeting the start compare exact coordinates.
          collected.back() = points[i];
        } else {
          collected.push_back(points[i]);
        }
      }
    }
    if (!flush(count - 1)) return false;
  } catch (const std::bad_alloc&) {
    ReportError(record_, kMsgOutOfMemory);
    return false;
  }
  return true;
}

int32_t WCgmExport::PIOutputRectangle(const PIRectangleRecord* rect) {
  if (aps_->FlushPending() != 0) return 100;
  if (!rect) {
    ReportError(record_, kMsgInvalidData);
    return 100;
  }
  // A rectangle always encloses an area, so an underlay is tried whatever its rotation.
  return WriteOverHatchUnderlay(*rect, true, [this](const PIRectangleRecord& r) { return WriteRectangle(r); });
}

int32_t WCgmExport::WriteRectangle(const PIRectangleRecord& rect) {
  const CgmPoint centre = MapPoint(hostToVdc_, rect.centreX, rect.centreY);
  const double cx = VdcToDouble(centre.x), cy = VdcToDouble(centre.y);
  // Width and height are scaled by the matrix diagonal alone and cut to whole units, keeping their
  // sign.
  const int64_t w = static_cast<int64_t>(rect.width * hostToVdc_.a);
  const int64_t h = static_cast<int64_t>(rect.height * hostToVdc_.e);
  if (!WriteShapeAttributes(rect.attributes, true, false, rect.bounds)) {
    ReportError(record_, kMsgInvalidData);
    return 100;
  }
  if (rect.rotation == 0) {
    if (EndLensTransparency(rect.attributes) != 0) return 100;
    // The halves are whole numbers here: a width of 5 reaches 2 to each side of the centre,
    // whereas the turned rectangle below uses 2.5.
    const CgmPoint corners[2] = {{VdcReal(cx - static_cast<double>(w / 2)), VdcReal(cy - static_cast<double>(h / 2))},
                                 {VdcReal(cx + static_cast<double>(w / 2)), VdcReal(cy + static_cast<double>(h / 2))}};
    return Written(CgmWriteTwoPointElement(writer_, kCgmRect, corners)) ? 0 : 100;
  }
  // The corners turned about the centre, anticlockwise.
  const double angle = rect.rotation * std::numbers::pi / 180.0;
  // At 90 degrees the cosine is 0 and the sine 1, so the corner (hw, -hh) moves to (hh, hw).
  const double cosA = std::cos(angle), sinA = std::sin(angle);
  const double hw = static_cast<double>(w) / 2.0, hh = static_cast<double>(h) / 2.0;
  // The fifth entry repeats the first, so the polygon ends where it began.
  const double corner[5][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}, {-hw, -hh}};
  CgmPoint polygon[5];
  for (int i = 0; i < 5; ++i)
    polygon[i] = {VdcReal(cx + corner[i][0] * cosA - corner[i][1] * sinA),
                  VdcReal(cy + corner[i][0] * sinA + corner[i][1] * cosA)};
  const CgmPointList list{5, 0, polygon};
  return Written(CgmWritePointListElement(writer_, kCgmPolygon, &list)) ? 0 : 100;
}

int32_t WCgmExport::PIOutputEllipse(const PIEllipseRecord* ellipse) {
  if (aps_->FlushPending() != 0) return 100;
  if (!ellipse) {
    ReportError(record_, kMsgInvalidData);
    return 100;
  }
  // Only a full ellipse, with arc zero, is offered for a hatch underlay.
  return WriteOverHatchUnderlay(*ellipse, ellipse->arc == 0,
                                [this](const PIEllipseRecord& e) { return WriteEllipse(e); });
}

int32_t WCgmExport::WriteEllipse(const PIEllipseRecord& ellipse) {
  const CgmPoint c = MapPoint(hostToVdc_, ellipse.centreX, ellipse.centreY);
  // The centre is cut toward zero: 10.9 becomes 10 and -10.9 becomes -10.
  const double cx = std::trunc(VdcToDouble(c.x)), cy = std::trunc(VdcToDouble(c.y));
  const int64_t w = static_cast<int64_t>(ellipse.width * hostToVdc_.a);
  const int64_t h = static_cast<int64_t>(ellipse.height * hostToVdc_.e);
  if (ellipse.arc != 0) return 0;
  if (!WriteShapeAttributes(ellipse.attributes, true, false, ellipse.bounds)) {
    ReportError(record_, kMsgInvalidData);
    return 100;
  }
  if (EndLensTransparency(ellipse.attributes) != 0) return 100;
  // The scaled sizes are compared after cutting, sign included, so 20.3 by 20.8 is a circle of
  // radius 10. An odd size keeps its half: 5 gives 2.5.
  if (w == h) {
    const CgmCircle circle{{VdcReal(cx), VdcReal(cy)}, VdcReal(static_cast<double>(w) * 0.5)};
    return Written(CgmWriteCircle(writer_, &circle)) ? 0 : 100;
  }
  // An ellipse is given by its centre and one end of each axis, here half the width and half the
  // height subtracted from the centre.
  const CgmPoint points[3] = {{VdcReal(cx), VdcReal(cy)},
                              {VdcReal(cx - static_cast<double>(w) / 2.0), VdcReal(cy)},
                              {VdcReal(cx), VdcReal(cy - static_cast<double>(h) / 2.0)}};
  return Written(CgmWriteEllipse(writer_, points)) ? 0 : 100;
}
