// POLYLINE, POLYGON, DISJOINT POLYLINE and their incremental forms, POLYGON
// SET and RECTANGLE as host paths.
#include <algorithm>
#include <cstdarg>
#include <new>

#include "codec/vocabulary.h"
#include "filter/filter_messages.h"
#include "import/aps_callbacks.h"
#include "import/display_attributes.h"
#include "import/host_paths.h"
#include "import/import_callbacks.h"
#include "model/document.h"

namespace cgmimport {

namespace {

// The result takes a's type, because a is the running position and b the displacement: integer 10
// plus real 2.7 gives 12.7, which is cut to integer 12. A real a stays real whatever b is.
CgmVdc AddVdc(const CgmVdc& a, const CgmVdc& b) {
  if (a.tag == kCgmVdcReal || b.tag == kCgmVdcReal) {
    CgmVdc r = VdcReal(VdcToDouble(a) + VdcToDouble(b));
    if (a.tag != kCgmVdcReal) r = VdcInteger(TruncateToInt32(r.r));
    return r;
  }
  // 64-bit so that a run of large displacements cannot overflow.
  const int64_t sum = static_cast<int64_t>(a.i) + b.i;
  // The sum stops at the ends of the 32-bit range instead of wrapping: 2147483647 + 1 stays
  // 2147483647, and the next displacement is added to that.
  return VdcInteger(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum));
}

// Displacements after the first point become positions.
template <typename Get>
void MakeAbsolute(uint32_t count, Get point) {
  // Runs upward from 1 because each step needs the point before it to be a position already: x
  // values 10, 5, 5 become 10, 15, 20. The caller's list is rewritten in place, so a second run
  // would add the displacements up again.
  for (uint32_t i = 1; i < count; ++i) {
    CgmPoint& p = point(i);
    const CgmPoint& prev = point(i - 1);
    p.x = AddVdc(prev.x, p.x);
    p.y = AddVdc(prev.y, p.y);
  }
}

// Exact equality with no tolerance; an integer and a real coordinate of the same value count as
// equal.
bool SameVdcPoint(const CgmPoint& a, const CgmPoint& b) {
  return VdcToDouble(a.x) == VdcToDouble(b.x) && VdcToDouble(a.y) == VdcToDouble(b.y);
}

// Whether a polygon's last point, taken to host units, lies on its first.
bool EndsMeet(const WCGMDocument& doc, const CgmPoint& first, const CgmPoint& last) {
  // Works on copies, since the transform overwrites its input and Polyline still has to convert
  // the untransformed list afterwards.
  CgmPoint ends[2] = {first, last};
  TransformVdcPoints(&doc.vdcToHost, ends, 2);
  return SameVdcPoint(ends[0], ends[1]);
}

// Returns the callbacks' failure value, so that a caller can report and leave in one statement.
int OutOfMemory(ImportCallbackContext& ctx) {
  filter::ReportError(ctx.record, filter::kMsgOutOfMemory);
  return 1;
}

// The shared end of a closed shape's callback: display attributes, the fill
// clip group and the port call. draw is called with the attributes.
template <typename Draw>
int DrawShape(ImportCallbackContext& ctx, bool withEdge, const HostPoint* points, const uint8_t* nodes,
              uint32_t count, const HostRect& bounds, Draw draw) {
  WCGMDocument& doc = *ctx.document;
  WGraphicState& state = doc.currentState;
  DrawingPort* port = PortOf(ctx);
  if (!port) return 1;
  DispAttrib attr;
  ApplyToDispAttrib(state, ctx, attr, kGroupFill);
  if (withEdge) ApplyToDispAttrib(state, ctx, attr, kGroupEdge);
  // When no group can be begun the shape is skipped, but the callback still reports success.
  if (!BeginFillClipGroup(state, ctx, points, nodes, count, attr)) return 0;
  const int32_t answer = draw(*port, attr, bounds);
  if (answer == kUdiOk) AttachObjectDataIfWanted(ctx);
  // Comes before the answer is looked at, so that a failed draw also closes the group begun above.
  if (!EndFillClipGroup(state, ctx)) return 0;
  return answer != kUdiOk ? 1 : 0;
}

// An open line with the kept line attributes.
int DrawLine(ImportCallbackContext& ctx, const HostPoint* points, const uint8_t* nodes, uint32_t count,
             const HostRect& bounds) {
  DrawingPort* port = PortOf(ctx);
  if (!port) return 1;
  // The attributes are held by reference, and the revision handed to the port with them is read
  // after this call.
  const DispAttrib& attr = NextLineAttributes(ctx);
  const int32_t answer = port->LinePolyCurve(attr, ctx.lineAttributes.revision, count, points, nodes, bounds);
  if (answer == kUdiOk) AttachObjectDataIfWanted(ctx);
  return answer != kUdiOk ? 1 : 0;
}

// Line and polygon nodes: an open or closed start, lines on, a closing line
// at a polygon's end; each pair of a disjoint line starts anew.
void SetPathNodes(uint8_t* nodes, uint32_t total, bool closed, bool disjoint) {
  // Every entry up to total is written, because the kept buffer still holds an earlier line's
  // nodes. Needs total of at least 1. A triangle with three distinct corners has total 4 and gets
  // closed start, line, line, close line; four disjoint points get open start, line, open start,
  // line.
  std::fill(nodes + 1, nodes + total, uint8_t{kNodeLine});
  if (disjoint)
    for (uint32_t i = 2; i < total; i += 2) nodes[i] = kNodeOpenStart;
  nodes[0] = closed ? kNodeClosedStart : kNodeOpenStart;
  if (closed) nodes[total - 1] = kNodeCloseLine;
}

// The kept buffers hold at least count points and nodes; they only grow, so
// that a drawing of many short lines allocates and clears nothing per line.
bool GrowLineBuffers(ImportCallbackContext& ctx, uint32_t count) {
  // The two sizes are tested separately, because a failure in the second resize can leave the
  // first buffer longer.
  try {
    if (ctx.linePoints.size() < count) ctx.linePoints.resize(count);
    if (ctx.lineNodes.size() < count) ctx.lineNodes.resize(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Handles all the line and polygon codes; the code selects closing and pairing, while the list's
// own flag selects incremental points. Fewer than two points draw nothing and are not counted in
// the group.
int Polyline(ImportCallbackContext& ctx, int32_t code, CgmPointList* list) {
  if (!list || !list->points || list->count < 2) return 0;
  WCGMDocument& doc = *ctx.document;
  CountObjectInGroup(doc);
  const bool closed = code == kCgmPolygon || code == kCgmIncrPolygon;
  const bool disjoint = code == kCgmDisjtLine || code == kCgmIncrDisjtLine;
  CgmPoint* vdc = list->points;
  const uint32_t n = list->count;
  if (list->incremental == 1) MakeAbsolute(n, [&](uint32_t i) -> CgmPoint& { return vdc[i]; });
  // A closed shape gets one extra point unless its ends already meet in host units: a square given
  // as 4 corners has total 5, and one given with its first corner repeated keeps its 5.
  const uint32_t total = n + (closed && !EndsMeet(doc, vdc[0], vdc[n - 1]) ? 1 : 0);

  if (!GrowLineBuffers(ctx, total)) return OutOfMemory(ctx);
  // Taken only after the buffers have grown, since a resize may move their storage.
  HostPoint* points = ctx.linePoints.data();
  uint8_t* nodes = ctx.lineNodes.data();
  // The bounds need only the n given points, because the closing point repeats the first.
  const HostRect bounds = VdcToHostPoints(doc.vdcToHost, vdc, n, points);
  if (total > n) points[n] = points[0];
  SetPathNodes(nodes, total, closed, disjoint);

  if (PathsAreCollected(doc)) {
    // The piece takes the buffers, cut to its size (which allocates nothing).
    ctx.linePoints.resize(total);
    ctx.lineNodes.resize(total);
    StorePathSegment(ctx, std::move(ctx.linePoints), std::move(ctx.lineNodes), static_cast<uint32_t>(code));
    return 0;
  }
  if (!closed) return DrawLine(ctx, points, nodes, total, bounds);
  // A polygon always asks for the edge attributes, whereas PolygonSet and Rectangle ask for them
  // only when edge visibility is 1.
  return DrawShape(ctx, true, points, nodes, total, bounds,
                   [&](DrawingPort& port, const DispAttrib& attr, const HostRect& b) {
    return port.PolyCurve(attr, total, points, nodes, b);
  });
}

// Each vertex's flag describes the edge that leaves it: 1 and 3 are visible, 2 and 3 also close
// the subpath. A point's node therefore depends on the flag before it. A triangle with flags 1, 0,
// 3 becomes four points with nodes set start, set line, hidden line, set close.
int PolygonSet(ImportCallbackContext& ctx, int32_t code, CgmPolygonSet* set) {
  if (!set || !set->points || set->count == 0) return 0;
  WCGMDocument& doc = *ctx.document;
  CountObjectInGroup(doc);
  CgmPolygonSetPoint* v = set->points;
  const uint32_t n = set->count;
  if (set->incremental == 1) MakeAbsolute(n, [&](uint32_t i) -> CgmPoint& { return v[i].point; });
  for (uint32_t i = 0; i < n; ++i) TransformVdcPoint(&doc.vdcToHost, &v[i].point);

  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  bool anyVisible = false;
  try {
    // Twice n is enough: a vertex adds at most two points, and the closing point after the loop
    // follows only a last vertex that added one.
    points.reserve(static_cast<size_t>(n) * 2);
    nodes.reserve(static_cast<size_t>(n) * 2);
    bool newSubpath = true, prevVisible = false;
    HostPoint first{};
    int32_t lastFlag = 0;
    for (uint32_t i = 0; i < n; ++i) {
      HostPoint p;
      VdcPointsToPoints(&v[i].point, 1, &p);
      const int32_t flag = v[i].edgeFlag;
      const bool visible = flag == 1 || flag == 3;
      anyVisible = anyVisible || visible;
      const bool starts = newSubpath;
      if (starts) {
        first = p;
        newSubpath = false;
      }
      const uint8_t incoming = prevVisible ? uint8_t{kNodeSetLine} : uint8_t{kNodeHiddenLine};
      if (flag == 0 || flag == 1) {
        points.push_back(p);
        nodes.push_back(starts ? uint8_t{kNodeSetStart} : incoming);
      } else if (flag == 2 || flag == 3) {
        points.push_back(p);
        // A vertex already on the subpath's start closes it through a bit on its own node, so no
        // zero-length closing edge is added.
        if (p == first) {
          nodes.push_back(static_cast<uint8_t>(incoming | kNodeCloseBit));
        } else {
          nodes.push_back(incoming);
          points.push_back(first);
          nodes.push_back(visible ? uint8_t{kNodeSetClose} : uint8_t{kNodeSetStart});
        }
        newSubpath = true;
      } else {
        // Any other flag keeps the point but hides the edge leading to it, and leaves the subpath
        // open.
        points.push_back(p);
        nodes.push_back(kNodeHiddenLine);
      }
      prevVisible = visible;
      lastFlag = flag;
    }
    // A set that ends on flag 0 or 1 has not closed its last subpath, so it is closed here, unless
    // its last point is already the first.
    if ((lastFlag == 0 || lastFlag == 1) && !newSubpath && !(points.back() == first)) {
      points.push_back(first);
      nodes.push_back(kNodeSetClose);
    }
  } catch (const std::bad_alloc&) {
    return OutOfMemory(ctx);
  }

  if (PathsAreCollected(doc)) {
    StorePathSegment(ctx, std::move(points), std::move(nodes), static_cast<uint32_t>(code));
    return 0;
  }
  // With no visible flag in the whole set the edge attributes are left out, even when edges are
  // switched on.
  const bool withEdge = anyVisible && doc.currentState.edgeVisibility == 1;
  const uint32_t count = static_cast<uint32_t>(points.size());
  const HostRect bounds = GetPointsBBox(points.data(), count);
  return DrawShape(ctx, withEdge, points.data(), nodes.data(), count, bounds,
                   [&](DrawingPort& port, const DispAttrib& attr, const HostRect& b) {
    return DrawPolyCurve(port, attr, count, points.data(), nodes.data(), b);
  });
}

// For Rectangle's 64-bit values: corners at x -2000000000 and 2000000000 are 4000000000 apart,
// which is passed on as 2147483647.
int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

int Rectangle(ImportCallbackContext& ctx, const CgmPoint* corners) {
  if (!corners) return 0;
  WCGMDocument& doc = *ctx.document;
  CountObjectInGroup(doc);
  // Copies, because the transform works in place and the caller's corners are const.
  CgmPoint c[2] = {corners[0], corners[1]};
  TransformVdcPoint(&doc.vdcToHost, &c[0]);
  TransformVdcPoint(&doc.vdcToHost, &c[1]);
  HostPoint p[2];
  p[0].x = RoundToInt32(VdcToDouble(c[0].x));
  p[0].y = RoundToInt32(VdcToDouble(c[0].y));
  p[1].x = RoundToInt32(VdcToDouble(c[1].x));
  p[1].y = RoundToInt32(VdcToDouble(c[1].y));
  // Signed differences, negative when the second corner lies left of or below the first; 64 bits
  // hold the widest span.
  const int64_t w = static_cast<int64_t>(p[1].x) - p[0].x, h = static_cast<int64_t>(p[1].y) - p[0].y;
  // Corners at x 100 and 300 give w 200, hw 100 and cx 200, so the rectangle runs from 100 to 300.
  // Halves of odd sizes are cut toward zero.
  const int64_t hw = w / 2, hh = h / 2;
  const int64_t cx = p[0].x + hw, cy = p[0].y + hh;

  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  const bool collected = PathsAreCollected(doc);
  // The outline is built only for a collected path or a clip group. Otherwise both vectors stay
  // empty and DrawShape gets a count of 0, as the port call below needs no points.
  if (collected || NeedsClipGroup(doc.currentState)) {
    try {
      points = {p[0], {p[1].x, p[0].y}, p[1], {p[0].x, p[1].y}, p[0]};
      nodes = {kNodeSetStart, kNodeSetLine, kNodeSetLine, kNodeSetLine, kNodeSetClose};
    } catch (const std::bad_alloc&) {
      return OutOfMemory(ctx);
    }
    if (collected) {
      StorePathSegment(ctx, std::move(points), std::move(nodes), kCgmRect);
      return 0;
    }
  }
  const HostRect rect{Clamp32(cx - hw), Clamp32(cy + hh), Clamp32(cx + hw), Clamp32(cy - hh)};
  const bool withEdge = doc.currentState.edgeVisibility == 1;
  // The bounds are left empty because the lambda ignores them and passes its own rect.
  return DrawShape(ctx, withEdge, points.data(), nodes.data(), static_cast<uint32_t>(points.size()), HostRect{},
                   [&](DrawingPort& port, const DispAttrib& attr, const HostRect&) {
    return port.Rectangle(attr, Clamp32(cx), Clamp32(cy), Clamp32(w), Clamp32(h), rect);
  });
}

}  // namespace

// The element data arrives as one variadic pointer, whose type here must match what the caller
// passed. The context is checked before info is read for the element code.
CgmCallbackResult OnPolyline(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  auto* list = va_arg(ap, CgmPointList*);
  va_end(ap);
  return Polyline(*ctx, info->elementCode, list);
}

CgmCallbackResult OnPolygonSet(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  auto* set = va_arg(ap, CgmPolygonSet*);
  va_end(ap);
  return PolygonSet(*ctx, info->elementCode, set);
}

// The argument points to two consecutive corners. The element code is not needed, since Rectangle
// stores its path under a fixed one.
CgmCallbackResult OnRectangle(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  const auto* corners = va_arg(ap, const CgmPoint*);
  va_end(ap);
  return Rectangle(*ctx, corners);
}

}  // namespace cgmimport
