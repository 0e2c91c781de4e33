// CIRCLE, ELLIPSE, CIRCULAR ARC 3 POINT, CIRCULAR ARC CENTRE and ELLIPTICAL
// ARC with their closed and reversed forms. Whole circles and ellipses go to
// the host as ellipses; arcs, and circles and ellipses that must be paths,
// as Bézier paths.
#include "import/aps_callbacks.h"
#include "import/arc_callbacks.h"

#include <cmath>
#include <cstdarg>
#include <new>

#include "codec/vocabulary.h"
#include "filter/filter_messages.h"
#include "import/arc_paths.h"
#include "import/display_attributes.h"
#include "import/host_paths.h"
#include "import/import_callbacks.h"
#include "model/document.h"

namespace cgmimport {

namespace {

int OutOfMemory(ImportCallbackContext& ctx) {
  filter::ReportError(ctx.record, filter::kMsgOutOfMemory);
  return 1;
}

int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// A pie or a chord is filled; anything but chord counts as pie, the
// enumeration's first value.
int32_t ClosureOf(int32_t closeType) { return closeType == 1 ? kArcChord : kArcPie; }

struct Vec {
  double x = 0.0, y = 0.0;
};

Vec Minus(const CgmPoint& a, const CgmPoint& b) {
  return {VdcToDouble(a.x) - VdcToDouble(b.x), VdcToDouble(a.y) - VdcToDouble(b.y)};
}

CgmPoint AsPoint(const Vec& v) { return {VdcReal(v.x), VdcReal(v.y)}; }

double Length(const Vec& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// centre + vector in VDC, each coordinate keeping the centre's tag.
CgmPoint Offset(const CgmPoint& centre, const CgmPoint& vector) {
  return {AddVdcValues(centre.x, vector.x), AddVdcValues(centre.y, vector.y)};
}

CgmPoint ToHost(const WCGMDocument& doc, CgmPoint p) {
  TransformVdcPoint(&doc.vdcToHost, &p);
  return p;
}

HostPoint Rounded(const CgmPoint& p) { return {RoundToInt32(VdcToDouble(p.x)), RoundToInt32(VdcToDouble(p.y))}; }

// Fill and edge for closed shapes, line for open ones.
DispAttrib AttributesFor(ImportCallbackContext& ctx, bool closed) {
  WGraphicState& state = ctx.document->currentState;
  DispAttrib attr;
  if (closed) {
    ApplyToDispAttrib(state, ctx, attr, kGroupFill);
    if (state.edgeVisibility == 1) ApplyToDispAttrib(state, ctx, attr, kGroupEdge);
  } else {
    ApplyToDispAttrib(state, ctx, attr, kGroupLine);
  }
  return attr;
}

// The port call inside the fill clip group when clipGroup is set (the path
// outlines the group's clip), then the callback's answer.
template <typename Draw>
int DrawInFillClipGroup(ImportCallbackContext& ctx, DispAttrib& attr, bool clipGroup, const std::vector<HostPoint>& points,
                        const std::vector<uint8_t>& nodes, Draw draw) {
  WGraphicState& state = ctx.document->currentState;
  DrawingPort* port = PortOf(ctx);
  if (!port) return 1;
  if (clipGroup &&
      !BeginFillClipGroup(state, ctx, points.data(), nodes.data(), static_cast<uint32_t>(points.size()), attr))
    return 0;
  const int32_t answer = draw(*port);
  if (answer == kUdiOk) AttachObjectDataIfWanted(ctx);
  if (clipGroup && !EndFillClipGroup(state, ctx)) return 0;
  return answer != kUdiOk ? 1 : 0;
}

// An arc path to the figure or recording, or drawn with its attributes.
int DrawArcPath(ImportCallbackContext& ctx, uint32_t code, int32_t closure, std::vector<HostPoint>&& points,
                std::vector<uint8_t>&& nodes) {
  if (PathsAreCollected(*ctx.document)) {
    StorePathSegment(ctx, std::move(points), std::move(nodes), code);
    return 0;
  }
  const bool closed = closure != kArcOpen;
  DispAttrib attr = AttributesFor(ctx, closed);
  const uint32_t count = static_cast<uint32_t>(points.size());
  const HostRect bounds = GetPointsBBox(points.data(), count);
  return DrawInFillClipGroup(ctx, attr, closed, points, nodes, [&](DrawingPort& port) {
    return port.PolyCurve(attr, count, points.data(), nodes.data(), bounds);
  });
}

// Three points without a circle through them: the line from start to end,
// stroked as an arc's line or edge, never filled.
int DrawStraightArc(ImportCallbackContext& ctx, uint32_t code, int32_t closure, const HostPoint& from,
                    const HostPoint& to) {
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  try {
    points = {from, to};
    nodes = {kNodeHiddenLine, kNodeSetLine};
  } catch (const std::bad_alloc&) {
    return OutOfMemory(ctx);
  }
  if (PathsAreCollected(*ctx.document)) {
    StorePathSegment(ctx, std::move(points), std::move(nodes), code);
    return 0;
  }
  WGraphicState& state = ctx.document->currentState;
  DispAttrib attr;
  if (closure == kArcOpen)
    ApplyToDispAttrib(state, ctx, attr, kGroupLine);
  else if (state.edgeVisibility == 1)
    ApplyToDispAttrib(state, ctx, attr, kGroupEdge);
  // The port takes no null bounds; the points' own box is what the host
  // would use without one.
  const HostRect bounds = GetPointsBBox(points.data(), 2);
  return DrawInFillClipGroup(ctx, attr, false, points, nodes, [&](DrawingPort& port) {
    return port.PolyCurve(attr, 2, points.data(), nodes.data(), bounds);
  });
}

int Circle(ImportCallbackContext& ctx, const CgmCircle* circle) {
  if (!circle) return 0;
  WCGMDocument& doc = *ctx.document;
  CountObjectInGroup(doc);
  const HostPoint c = Rounded(ToHost(doc, circle->centre));
  const double radius = VdcToDouble(circle->radius);
  CgmPoint rp{VdcReal(radius), VdcReal(radius)};
  TransformVdcPoint(&doc.widthMatrix, &rp);
  const int64_t r = TruncateToInt32(rp.x.r);
  const int32_t d = Clamp32(2 * r);

  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  const bool collected = PathsAreCollected(doc);
  if (collected || NeedsClipGroup(doc.currentState)) {
    if (BuildEllipticArcBezier(c.x, c.y, d, d, 0.0, 0.0, kArcOpen, 0.0, &points, &nodes) == 0) return OutOfMemory(ctx);
    if (collected) {
      StorePathSegment(ctx, std::move(points), std::move(nodes), kCgmCircle);
      return 0;
    }
  }
  DispAttrib attr = AttributesFor(ctx, true);
  const HostRect rect{Clamp32(c.x - r), Clamp32(c.y + r), Clamp32(c.x + r), Clamp32(c.y - r)};
  return DrawInFillClipGroup(ctx, attr, true, points, nodes,
                             [&](DrawingPort& port) { return port.Ellipse(attr, c.x, c.y, d, d, 0.0, rect); });
}

int Ellipse(ImportCallbackContext& ctx, const CgmPoint* record) {
  if (!record) return 0;
  WCGMDocument& doc = *ctx.document;
  CountObjectInGroup(doc);
  const CgmPoint o = ToHost(doc, record[0]);
  Vec v1 = Minus(ToHost(doc, record[1]), o), v2 = Minus(ToHost(doc, record[2]), o);
  if (std::fabs(v1.x) <= std::fabs(v2.x)) std::swap(v1, v2);
  const int32_t d1 = TruncateToInt32(2.0 * Length(v1)), d2 = TruncateToInt32(2.0 * Length(v2));
  // A diameter shorter than one host unit leaves no ellipse to draw, and no
  // direction for its axis.
  if (d1 == 0 || d2 == 0) return 0;
  const Vec u1{v1.x / (d1 / 2.0), v1.y / (d1 / 2.0)}, u2{v2.x / (d2 / 2.0), v2.y / (d2 / 2.0)};
  if (!std::isfinite(u1.x + u1.y + u2.x + u2.y)) return 0;  // diameters beyond any host size
  const HostPoint c = Rounded(o);
  const double cx = c.x, cy = c.y;

  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  const bool collected = PathsAreCollected(doc);
  if (collected || NeedsClipGroup(doc.currentState)) {
    if (BuildEllipticArcBezier(0, 0, d1, d2, 0.0, 0.0, kArcOpen, 0.0, &points, &nodes) == 0) return OutOfMemory(ctx);
    const Matrix2x3 m{u1.x, u2.x, cx, u1.y, u2.y, cy};
    TransformPoints(&m, points.data(), static_cast<int64_t>(points.size()));
    if (collected) {
      StorePathSegment(ctx, std::move(points), std::move(nodes), kCgmEllipse);
      return 0;
    }
  }
  DispAttrib attr = AttributesFor(ctx, true);
  // T turns the axis-aligned host ellipse onto the conjugate diameters and
  // leaves its centre in place.
  const Matrix2x3 t{u1.x, u2.x, static_cast<double>(RoundToInt32(cx - (u1.x * cx + u2.x * cy))),
                    u1.y, u2.y, static_cast<double>(RoundToInt32(cy - (u1.y * cx + u2.y * cy)))};
  const HostRect rect{Clamp32(int64_t{c.x} - d1 / 2), Clamp32(int64_t{c.y} + d2 / 2), Clamp32(int64_t{c.x} + d1 / 2),
                      Clamp32(int64_t{c.y} - d2 / 2)};
  return DrawInFillClipGroup(ctx, attr, true, points, nodes, [&](DrawingPort& port) {
    const int32_t placed = port.AddGlobalTransfo(t);
    if (placed != kUdiOk) return placed;  // untransformed it would lie on the wrong axes
    const int32_t answer = port.Ellipse(attr, c.x, c.y, d1, d2, 0.0, rect);
    port.RestoreLastGlobalTransfo();
    return answer;
  });
}

// Raises one of two angles by whole turns so that the arc from start runs
// clockwise (start above end) or anticlockwise (end above start).
void OrderAngles(bool clockwise, double* start, double* end) {
  double* raised = clockwise ? start : end;
  const double other = clockwise ? *end : *start;
  if (*raised <= 0.0) *raised += 360.0;
  if (*raised < other) *raised += 360.0;
}

int ThreePointArc(ImportCallbackContext& ctx, uint32_t code, const CgmPoint (&vdc)[3], int32_t closure) {
  WCGMDocument& doc = *ctx.document;
  CountObjectInGroup(doc);
  const CgmPoint t[3] = {ToHost(doc, vdc[0]), ToHost(doc, vdc[1]), ToHost(doc, vdc[2])};
  const HostPoint p1 = Rounded(t[0]), p2 = Rounded(t[1]), p3 = Rounded(t[2]);
  HostPoint c;
  if (ThreePointsAreStraight(p1, p2, p3) || !CircleFromThreePoints(t, &c))
    return DrawStraightArc(ctx, code, closure, p1, p3);

  const CgmPoint centre{VdcReal(c.x), VdcReal(c.y)};
  const Vec v1 = Minus(t[0], centre), v2 = Minus(t[1], centre), v3 = Minus(t[2], centre);
  const double dx = std::trunc(v1.x), dy = std::trunc(v1.y);
  const int64_t r = TruncateToInt32(std::sqrt(dx * dx + dy * dy));
  double a1 = VectorAngle(AsPoint(v1), 1.0, 1.0);
  const double a2 = VectorAngle(AsPoint(v2), 1.0, 1.0);
  double a3 = VectorAngle(AsPoint(v3), 1.0, 1.0);
  // The way round from P1 to P3 that passes P2.
  const bool clockwise = (a3 <= a1 && a3 < a2 && a2 < a1) || (a3 > a1 && !(a1 < a2 && a2 < a3));
  OrderAngles(clockwise, &a1, &a3);

  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  const int32_t d = Clamp32(2 * r);
  if (BuildEllipticArcBezier(c.x, c.y, d, d, a1, a3, closure, 0.0, &points, &nodes) == 0) return OutOfMemory(ctx);
  return DrawArcPath(ctx, code, closure, std::move(points), std::move(nodes));
}

int CentreArc(ImportCallbackContext& ctx, uint32_t code, const CgmPoint& centreVdc, const CgmPoint& first,
              const CgmPoint& second, const CgmVdc& radius, int32_t closure) {
  WCGMDocument& doc = *ctx.document;
  CountObjectInGroup(doc);
  if (VdcToDouble(radius) == 0.0) return 0;
  const CgmPoint centre = ToHost(doc, centreVdc);
  const CgmPoint s = ToHost(doc, Offset(centreVdc, first)), e = ToHost(doc, Offset(centreVdc, second));
  double aS = VectorAngle(AsPoint(Minus(s, centre)), 1.0, 1.0);
  double aE = VectorAngle(AsPoint(Minus(e, centre)), 1.0, 1.0);
  // Anticlockwise in VDC is clockwise on the host when one axis is mirrored.
  OrderAngles(doc.axisAgreement == 1, &aS, &aE);

  const Matrix2x3& w = doc.widthMatrix;
  const double rv = VdcToDouble(radius);
  double scaled = rv * w.a + rv * w.b + w.c;
  if (radius.tag != kCgmVdcReal) scaled = TruncateToInt32(scaled);
  const int64_t rr = RoundToInt32(scaled);
  const HostPoint c = Rounded(centre);

  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  const int32_t d = Clamp32(2 * rr);
  if (BuildEllipticArcBezier(c.x, c.y, d, d, aS, aE, closure, 0.0, &points, &nodes) == 0) return OutOfMemory(ctx);
  return DrawArcPath(ctx, code, closure, std::move(points), std::move(nodes));
}

// The coordinates of v along the unit vectors u1 and u2.
Vec ParametricVector(const Vec& v, const Vec& u1, const Vec& u2, double det) {
  // Axis-aligned diameters: the direct form; otherwise the full inverse of
  // (u1, u2), which the direct form is not and which needs no u2.y.
  if (u1.y * u2.x == 0.0) return {(v.x - v.y * u2.x / u2.y) / u1.x, (v.y - v.x * u1.y / u1.x) / u2.y};
  return {(v.x * u2.y - v.y * u2.x) / det, (v.y * u1.x - v.x * u1.y) / det};
}

int EllipticalArc(ImportCallbackContext& ctx, uint32_t code, const CgmPoint (&vdc)[5], int32_t closure) {
  WCGMDocument& doc = *ctx.document;
  CountObjectInGroup(doc);
  const CgmPoint o = ToHost(doc, vdc[0]);
  Vec v1 = Minus(ToHost(doc, vdc[1]), o), v2 = Minus(ToHost(doc, vdc[2]), o);
  const Vec s = Minus(ToHost(doc, Offset(vdc[0], vdc[3])), o), e = Minus(ToHost(doc, Offset(vdc[0], vdc[4])), o);
  const bool swapped = std::fabs(v1.x) < std::fabs(v2.x);
  if (swapped) std::swap(v1, v2);
  const double r1 = Length(v1), r2 = Length(v2);
  // No ellipse without two diameters that span a plane.
  if (r1 == 0.0 || r2 == 0.0) return 0;
  const Vec u1{v1.x / r1, v1.y / r1}, u2{v2.x / r2, v2.y / r2};
  const double det = u1.x * u2.y - u1.y * u2.x;
  if (det == 0.0 || !std::isfinite(det)) return 0;

  double a = VectorAngle(AsPoint(v1), 1.0, 1.0), b = VectorAngle(AsPoint(v2), 1.0, 1.0);
  if (swapped) std::swap(a, b);
  // The record's first diameter to its second the short way round gives the
  // direction; a frame (u1, u2) of the other hand turns it.
  const double gap = std::fabs(a - b);
  const bool ccw = 360.0 - gap < gap ? b < a : a < b;
  int sign = ccw || a == b ? -1 : 1;
  if (det < 0.0) sign = -sign;

  const Vec sp = ParametricVector(s, u1, u2, det), ep = ParametricVector(e, u1, u2, det);
  // The parametric angle: the coordinates in units of each radius.
  double aS = VectorAngle(AsPoint(sp), r1, r2), aE = VectorAngle(AsPoint(ep), r1, r2);
  OrderAngles(sign == 1, &aS, &aE);

  const int32_t d1 = RoundToInt32(2.0 * r1), d2 = RoundToInt32(2.0 * r2);
  const Matrix2x3 m{u1.x, u2.x, static_cast<double>(RoundToInt32(VdcToDouble(o.x))),
                    u1.y, u2.y, static_cast<double>(RoundToInt32(VdcToDouble(o.y)))};
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  if (BuildEllipticArcBezier(0, 0, d1, d2, aS, aE, closure, 0.0, &points, &nodes) == 0) return 0;
  TransformPoints(&m, points.data(), static_cast<int64_t>(points.size()));
  return DrawArcPath(ctx, code, closure, std::move(points), std::move(nodes));
}

// The reader hands each record by pointer, after the info, as the type it
// passed.
template <typename T>
const T* TakeRecord(va_list ap) {
  return va_arg(ap, T*);
}

}  // namespace

CgmCallbackResult DrawThreePointArc(const CgmCallbackInfo* info, const CgmPoint& start, const CgmPoint& intermediate,
                                    const CgmPoint& end, int32_t closure) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  const CgmPoint points[3] = {start, intermediate, end};
  return ThreePointArc(*ctx, static_cast<uint32_t>(info->elementCode), points, closure);
}

CgmCallbackResult DrawCentreArc(const CgmCallbackInfo* info, const CgmPoint& centre, const CgmPoint& first,
                                const CgmPoint& second, const CgmVdc& radius, int32_t closure) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  return CentreArc(*ctx, static_cast<uint32_t>(info->elementCode), centre, first, second, radius, closure);
}

CgmCallbackResult DrawEllipticalArc(const CgmCallbackInfo* info, const CgmPoint& centre, const CgmPoint& first,
                                    const CgmPoint& second, const CgmPoint& start, const CgmPoint& end,
                                    int32_t closure) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  const CgmPoint points[5] = {centre, first, second, start, end};
  return EllipticalArc(*ctx, static_cast<uint32_t>(info->elementCode), points, closure);
}

CgmCallbackResult OnCircle(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* circle = TakeRecord<CgmCircle>(ap);
  va_end(ap);
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  return Circle(*ctx, circle);
}

CgmCallbackResult OnEllipse(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* points = TakeRecord<CgmPoint>(ap);
  va_end(ap);
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  return Ellipse(*ctx, points);
}

CgmCallbackResult OnArc3Pt(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* p = TakeRecord<CgmPoint>(ap);
  va_end(ap);
  if (!ContextOf(info)) return 1;
  return p ? DrawThreePointArc(info, p[0], p[1], p[2], kArcOpen) : 0;
}

CgmCallbackResult OnArc3PtClose(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* arc = TakeRecord<CgmArc3PtClose>(ap);
  va_end(ap);
  if (!ContextOf(info)) return 1;
  if (!arc) return 0;
  return DrawThreePointArc(info, arc->start, arc->intermediate, arc->end, ClosureOf(arc->closeType));
}

CgmCallbackResult OnArcCentre(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* arc = TakeRecord<CgmArcCentre>(ap);
  va_end(ap);
  if (!ContextOf(info)) return 1;
  if (!arc) return 0;
  // The reversed form runs clockwise from start to end: the anticlockwise
  // arc from end to start.
  if (info->elementCode == kCgmArcCtrRev)
    return DrawCentreArc(info, arc->centre, arc->endVector, arc->startVector, arc->radius, kArcOpen);
  return DrawCentreArc(info, arc->centre, arc->startVector, arc->endVector, arc->radius, kArcOpen);
}

CgmCallbackResult OnArcCentreClose(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* arc = TakeRecord<CgmArcCentre>(ap);
  va_end(ap);
  if (!ContextOf(info)) return 1;
  if (!arc) return 0;
  return DrawCentreArc(info, arc->centre, arc->startVector, arc->endVector, arc->radius, ClosureOf(arc->closeType));
}

CgmCallbackResult OnEllipticalArc(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* p = TakeRecord<CgmPoint>(ap);
  va_end(ap);
  if (!ContextOf(info)) return 1;
  return p ? DrawEllipticalArc(info, p[0], p[1], p[2], p[3], p[4], kArcOpen) : 0;
}

CgmCallbackResult OnEllipticalArcClose(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* arc = TakeRecord<CgmEllipArcClose>(ap);
  va_end(ap);
  if (!ContextOf(info)) return 1;
  if (!arc) return 0;
  return DrawEllipticalArc(info, arc->centre, arc->first, arc->second, arc->startVector, arc->endVector,
                           ClosureOf(arc->closeType));
}

}  // namespace cgmimport
