// POLYBEZIER, PARABOLIC ARC, HYPERBOLIC ARC and the non-uniform B-splines
// as host cubic Bézier paths drawn with the line attributes.
#include <cstdarg>
#include <new>

#include "codec/vocabulary.h"
#include "filter/filter_messages.h"
#include "import/aps_callbacks.h"
#include "import/curve_paths.h"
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

// Older metafiles cannot hold these elements; what they hold is ignored.
bool AllowsVersion3Curves(const WCGMDocument& doc) { return doc.metafile.version >= 3; }

// The end of every curve callback: the path goes to an open figure, compound
// or symbol recording, or is drawn as one open object with the line
// attributes. 1 when the port refused it.
int HandOffOrDraw(ImportCallbackContext& ctx, uint32_t elementCode, std::vector<HostPoint>&& points,
                  std::vector<uint8_t>&& nodes) {
  WCGMDocument& doc = *ctx.document;
  if (PathsAreCollected(doc)) {
    StorePathSegment(ctx, std::move(points), std::move(nodes), elementCode);
    return 0;
  }
  DrawingPort* port = PortOf(ctx);
  if (!port) return 1;
  DispAttrib attr;
  ApplyToDispAttrib(doc.currentState, ctx, attr, kGroupLine);
  const uint32_t count = static_cast<uint32_t>(points.size());
  const HostRect bounds = GetPointsBBox(points.data(), count);
  if (port->PolyCurve(attr, count, points.data(), nodes.data(), bounds) != kUdiOk) return 1;
  AttachObjectDataIfWanted(ctx);
  return 0;
}

int PolyBezier(ImportCallbackContext& ctx, const CgmPolyBezier* curve) {
  if (!curve || !curve->points || curve->count < 4) return 0;
  WCGMDocument& doc = *ctx.document;
  if (!AllowsVersion3Curves(doc)) return 0;
  CountObjectInGroup(doc);
  const uint32_t n = curve->count;
  std::vector<HostPoint> points;
  try {
    points.resize(n);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(ctx);
  }
  VdcToHostPoints(doc.vdcToHost, curve->points, n, points.data());

  if (curve->continuity != 2 && n % 4 == 0) {
    // Discontinuous: every four points are a curve of their own.
    for (uint32_t g = 0; g < n; g += 4) {
      std::vector<HostPoint> group;
      std::vector<uint8_t> nodes;
      try {
        group.assign(points.begin() + g, points.begin() + g + 4);
        nodes = {kNodeCurveStart, kNodeCurveControl, kNodeCurveControl, kNodeCurveEnd};
      } catch (const std::bad_alloc&) {
        return OutOfMemory(ctx);
      }
      if (HandOffOrDraw(ctx, kCgmPolyBezier, std::move(group), std::move(nodes)) != 0) return 1;
    }
    return 0;
  }
  std::vector<uint8_t> nodes;
  try {
    nodes.resize(n);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(ctx);
  }
  PolyBezierNodes(n, nodes.data());
  return HandOffOrDraw(ctx, kCgmPolyBezier, std::move(points), std::move(nodes));
}

// A VDC point through the VDC-to-host matrix, truncated toward zero.
HostPoint TruncatedHostPoint(const Matrix2x3& m, CgmPoint p) {
  TransformVdcPoint(&m, &p);
  return {TruncateToInt32(VdcToDouble(p.x)), TruncateToInt32(VdcToDouble(p.y))};
}

// The record: tangent intersection, start, end.
int ParabolicArc(ImportCallbackContext& ctx, const CgmPoint* record) {
  if (!record) return 0;
  WCGMDocument& doc = *ctx.document;
  CountObjectInGroup(doc);
  const HostPoint t = TruncatedHostPoint(doc.vdcToHost, record[0]);
  const HostPoint s = TruncatedHostPoint(doc.vdcToHost, record[1]);
  const HostPoint e = TruncatedHostPoint(doc.vdcToHost, record[2]);
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  try {
    points.resize(4);
    nodes = {kNodeCurveStart, kNodeCurveControl, kNodeCurveControl, kNodeCurveEnd};
  } catch (const std::bad_alloc&) {
    return OutOfMemory(ctx);
  }
  ParabolicArcPoints(s, t, e, points.data());
  return HandOffOrDraw(ctx, kCgmParabArc, std::move(points), std::move(nodes));
}

// The record: centre, transverse and conjugate radius ends, start and end
// vectors.
int HyperbolicArc(ImportCallbackContext& ctx, const CgmPoint* record) {
  if (!record) return 0;
  WCGMDocument& doc = *ctx.document;
  if (!AllowsVersion3Curves(doc)) return 0;
  CgmPoint vdc[4];
  // Vectors that miss the hyperbola describe no arc: nothing is drawn.
  if (!HyperbolicArcPoints(record, vdc)) return 0;
  CountObjectInGroup(doc);
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  try {
    points.resize(4);
    nodes = {kNodeCurveStart, kNodeCurveControl, kNodeCurveControl, kNodeCurveEnd};
  } catch (const std::bad_alloc&) {
    return OutOfMemory(ctx);
  }
  for (int i = 0; i < 4; ++i) points[i] = TruncatedHostPoint(doc.vdcToHost, vdc[i]);
  return HandOffOrDraw(ctx, kCgmHyperbArc, std::move(points), std::move(nodes));
}

// The reader's records name n "controlPointsRead" and the points actually
// read "controlPointCount".
SplineRecord FromNub(const CgmNub& r) {
  SplineRecord s;
  s.order = r.order;
  s.declaredPoints = r.controlPointsRead;
  s.pointsRead = r.controlPointCount;
  s.points = r.controlPoints;
  s.knotsRead = r.knotCount;
  s.knots = r.knots;
  s.start = r.parameterStart;
  s.end = r.parameterEnd;
  return s;
}

SplineRecord FromNurb(const CgmNurb& r) {
  SplineRecord s;
  s.order = r.order;
  s.declaredPoints = r.controlPointsRead;
  s.pointsRead = r.controlPointCount;
  s.points = r.controlPoints;
  s.knotsRead = r.knotCount;
  s.knots = r.knots;
  s.start = r.parameterStart;
  s.end = r.parameterEnd;
  s.rational = true;
  s.weightsRead = r.weightCount;
  s.weights = r.weights;
  return s;
}

int Spline(ImportCallbackContext& ctx, int32_t code, const SplineRecord& record) {
  // A record whose counts, knots, weights or range do not hold draws nothing.
  if (CheckSplineRecord(record) != SplineCheck::kOk) return 0;
  WCGMDocument& doc = *ctx.document;
  CountObjectInGroup(doc);
  CurvePath path;
  if (!BuildSplinePath(record, doc.vdcToHost, &path)) return OutOfMemory(ctx);
  if (path.points.size() < 2) return 0;
  return HandOffOrDraw(ctx, static_cast<uint32_t>(code), std::move(path.points), std::move(path.nodes));
}

}  // namespace

CgmCallbackResult OnPolyBezier(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  const auto* curve = va_arg(ap, const CgmPolyBezier*);
  va_end(ap);
  return PolyBezier(*ctx, curve);
}

CgmCallbackResult OnParabolicArc(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  const auto* points = va_arg(ap, const CgmPoint*);
  va_end(ap);
  return ParabolicArc(*ctx, points);
}

CgmCallbackResult OnHyperbolicArc(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  const auto* points = va_arg(ap, const CgmPoint*);
  va_end(ap);
  return HyperbolicArc(*ctx, points);
}

CgmCallbackResult OnBSpline(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  SplineRecord record;
  bool present = false;
  if (info->elementCode == kCgmNurb) {
    if (const auto* r = va_arg(ap, const CgmNurb*)) {
      record = FromNurb(*r);
      present = true;
    }
  } else if (const auto* r = va_arg(ap, const CgmNub*)) {
    record = FromNub(*r);
    present = true;
  }
  va_end(ap);
  if (!present) return 0;
  return Spline(*ctx, info->elementCode, record);
}

}  // namespace cgmimport
