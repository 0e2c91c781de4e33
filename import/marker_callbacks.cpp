// POLYMARKER and its clear-text incremental form: one host object per point,
// drawn at once even inside an open figure or compound.
#include "import/marker_callbacks.h"

#include <cstdarg>
#include <new>

#include "filter/filter_messages.h"
#include "import/aps_callbacks.h"
#include "import/arc_paths.h"
#include "import/display_attributes.h"
#include "import/host_paths.h"
#include "import/import_callbacks.h"
#include "model/document.h"

namespace cgmimport {

namespace {

// Only these five types draw; MarkAll passes over another value without an error.
enum MarkerType : int32_t { kDot = 1, kPlus = 2, kAsterisk = 3, kCircle = 4, kCross = 5 };

struct Offset {
  double x, y;  // in marker sizes
};

// The strokes after a lone start node at the position: start, line.
constexpr Offset kPlusOffsets[] = {{0, 0}, {-0.5, 0}, {0.5, 0}, {0, -0.5}, {0, 0.5}};
// Three strokes: two shallow diagonals that reach a quarter of the size up and down, and a
// full-height vertical.
constexpr Offset kAsteriskOffsets[] = {{0, 0},       {-0.5, -0.25}, {0.5, 0.25}, {-0.5, 0.25},
                                       {0.5, -0.25}, {0, -0.5},     {0, 0.5}};
constexpr Offset kCrossOffsets[] = {{0, 0}, {-0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}, {0.5, -0.5}};
constexpr uint8_t kStart = 0x00, kStroke = 0x40;

CgmPoint ToHost(const WCGMDocument& doc, CgmPoint p) {
  TransformVdcPoint(&doc.vdcToHost, &p);
  return p;
}

int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// A stroked marker of count strokes' points around the position.
template <size_t N>
int DrawStrokes(const CgmPoint& position, const CgmCallbackInfo* info, const Offset (&offsets)[N]) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 0;
  WCGMDocument& doc = *ctx->document;
  // The size is already in host units, so it scales the offsets after the position alone went
  // through the transform.
  const double s = GetMarkerSizeHost(doc.currentState, doc);
  const CgmPoint at = ToHost(doc, position);
  const double px = VdcToDouble(at.x), py = VdcToDouble(at.y);
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  try {
    points.reserve(N);
    nodes.reserve(N);
    for (size_t i = 0; i < N; ++i) {
      // Rounds once, after adding. A plus of size 100 at host (1000, 2000) gives (1000, 2000),
      // (950, 2000), (1050, 2000), (1000, 1950) and (1000, 2050).
      points.push_back({RoundToInt32(px + offsets[i].x * s), RoundToInt32(py + offsets[i].y * s)});
      // Index 0 is the lone start; after it odd indexes begin a stroke and even ones end it, so
      // the offset tables must keep an odd length.
      nodes.push_back(i == 0 || (i % 2) == 1 ? kStart : kStroke);
    }
  } catch (const std::bad_alloc&) {
    filter::ReportError(ctx->record, filter::kMsgOutOfMemory);
    return 0;
  }
  // Mode 1 records the path under the element code and needs no port.
  if (doc.mode() == 1) {
    StorePathSegment(*ctx, std::move(points), std::move(nodes), static_cast<uint32_t>(info->elementCode));
    return 1;
  }
  DrawingPort* port = PortOf(*ctx);
  if (!port) return 0;
  DispAttrib attr;
  ApplyToDispAttrib(doc.currentState, *ctx, attr, kGroupMarker);
  // The port takes no null bounds; the points' own box is what the host
  // would use without one.
  const HostRect bounds = GetPointsBBox(points.data(), static_cast<uint32_t>(N));
  if (port->PolyCurve(attr, static_cast<uint32_t>(N), points.data(), nodes.data(), bounds) != kUdiOk) return 0;
  AttachObjectDataIfWanted(*ctx);
  return 1;
}

int MarkAll(ImportCallbackContext& ctx, const CgmCallbackInfo* info, const CgmPointList* list) {
  // An empty or missing list is not an error: it gives the same 0 as a fully drawn one.
  if (!list || !list->points || list->count == 0) return 0;
  CgmPoint at = list->points[0];
  for (uint32_t i = 0; i < list->count; ++i) {
    if (i > 0) {
      const CgmPoint& p = list->points[i];
      // In incremental form each later point is an offset from the one before, summed in VDC
      // before the transform: x values 100, 10, 10 mark 100, 110 and 120. The first point is
      // absolute in both forms.
      at = list->incremental == 1 ? CgmPoint{AddVdcValues(at.x, p.x), AddVdcValues(at.y, p.y)} : p;
    }
    // The state's own type: a marker bundle's type is not consulted.
    int drawn = 1;
    switch (ctx.document->currentState.markerType) {
      case kDot:
      case kCircle: drawn = DrawCircleMarker(at, info); break;
      case kPlus: drawn = DrawPlusMarker(at, info); break;
      case kAsterisk: drawn = DrawAsteriskMarker(at, info); break;
      case kCross: drawn = DrawCrossMarker(at, info); break;
      default: break;
    }
    // The first marker that fails ends the run with 1; those already drawn stay.
    if (drawn == 0) return 1;
  }
  return 0;
}

}  // namespace

int DrawCircleMarker(const CgmPoint& position, const CgmCallbackInfo* info) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 0;
  WCGMDocument& doc = *ctx->document;
  double s = GetMarkerSizeHost(doc.currentState, doc);
  // A dot is a circle of a tenth the size: size 1000 gives radius 50, where a circle gets 500.
  if (doc.currentState.markerType == kDot) s *= 0.1;
  // Held in 64 bits so that doubling it and adding it to the centre cannot overflow before
  // Clamp32.
  const int64_t r = RoundToInt32(s * 0.5);
  const CgmPoint at = ToHost(doc, position);
  const int32_t px = RoundToInt32(VdcToDouble(at.x)), py = RoundToInt32(VdcToDouble(at.y));
  const int32_t d = Clamp32(2 * r);
  if (doc.mode() == 1) {
    std::vector<HostPoint> points;
    std::vector<uint8_t> nodes;
    // A recorded marker is kept as points and nodes, so the circle is turned into Bezier form
    // here.
    if (BuildEllipticArcBezier(px, py, d, d, 0.0, 0.0, kArcOpen, 0.0, &points, &nodes) == 0) {
      filter::ReportError(ctx->record, filter::kMsgOutOfMemory);
      return 0;
    }
    StorePathSegment(*ctx, std::move(points), std::move(nodes), static_cast<uint32_t>(info->elementCode));
    return 1;
  }
  DrawingPort* port = PortOf(*ctx);
  if (!port) return 0;
  DispAttrib attr;
  ApplyToDispAttrib(doc.currentState, *ctx, attr, kGroupMarker);
  // The upper y comes second and the lower y last, the same order as in the page rectangle.
  const HostRect rect{Clamp32(px - r), Clamp32(py + r), Clamp32(px + r), Clamp32(py - r)};
  if (port->Ellipse(attr, px, py, d, d, 0.0, rect) != kUdiOk) return 0;
  AttachObjectDataIfWanted(*ctx);
  return 1;
}

int DrawPlusMarker(const CgmPoint& position, const CgmCallbackInfo* info) {
  return DrawStrokes(position, info, kPlusOffsets);
}

int DrawAsteriskMarker(const CgmPoint& position, const CgmCallbackInfo* info) {
  return DrawStrokes(position, info, kAsteriskOffsets);
}

int DrawCrossMarker(const CgmPoint& position, const CgmCallbackInfo* info) {
  return DrawStrokes(position, info, kCrossOffsets);
}

CgmCallbackResult OnMarker(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* list = va_arg(ap, CgmPointList*);
  va_end(ap);
  ImportCallbackContext* ctx = ContextOf(info);
  // Without a context there is no document to read, so the callback answers 1 as for a failed
  // marker.
  if (!ctx) return 1;
  return MarkAll(*ctx, info, list);
}

}  // namespace cgmimport
