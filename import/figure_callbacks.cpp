// BEGIN and END FIGURE, BEGIN and END PROTECTION REGION, CONNECTING EDGE,
// NEW REGION, and the compound line and text path. While one of them is open
// the drawing callbacks hand their paths to StorePathSegment; the end element
// merges them into one path, drawn once or kept as a clip region.
#include "import/aps_callbacks.h"
#include "import/figure_callbacks.h"

#include <cstdarg>
#include <memory>
#include <new>

#include "codec/vocabulary.h"
#include "filter/filter_messages.h"
#include "import/display_attributes.h"
#include "import/host_paths.h"
#include "import/import_callbacks.h"
#include "import/path_merge.h"
#include "model/document.h"

namespace cgmimport {

namespace {

int Fail(ImportCallbackContext& ctx, int message) {
  filter::ReportError(ctx.record, message);
  return 1;
}

// Runs a callback body; memory running out on the way is reported.
template <typename Body>
int Guarded(ImportCallbackContext& ctx, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Fail(ctx, filter::kMsgOutOfMemory);
  }
}

bool VersionAllowsFigures(const WCGMDocument& doc) { return doc.metafile.version >= 2; }

bool CompoundOpen(const WCGMDocument& doc) { return doc.compoundLineOpen || doc.compoundTextPathOpen; }

// Pieces are collected while anything that takes them is open, so that the
// end of one does not let the primitives of another be drawn one by one.
void UpdateCollecting(WCGMDocument& doc) {
  doc.collectingPieces = doc.figureOpen || doc.protectionRegionOpen || CompoundOpen(doc) ? 1 : 0;
}

void FreePieces(WCGMDocument& doc) {
  doc.pathPieces.clear();
  doc.pathPieces.shrink_to_fit();  // a large figure gives its memory back
}

void Record(ImportCallbackContext& ctx, uint32_t kind, uint32_t elementCode,
            std::shared_ptr<const CompoundTextPathRecord> textPath = nullptr) {
  if (!ctx.pass) return;
  PrimitiveRecord rec;
  rec.kind = kind;
  rec.elementCode = elementCode;
  rec.textPath = std::move(textPath);
  ctx.pass->primitives.push_back(std::move(rec));
}

void DrawFigure(ImportCallbackContext& ctx, const std::vector<HostPoint>& points, const std::vector<uint8_t>& nodes) {
  DrawingPort* port = PortOf(ctx);
  if (!port) return;
  WGraphicState& state = ctx.document->currentState;
  const uint32_t n = static_cast<uint32_t>(points.size());
  const HostRect bounds = GetPointsBBox(points.data(), n);
  // As every closed shape, inside the fill clip group, where hatches and
  // clipped fills are made.
  if (!BeginFillClipGroup(state, ctx, points.data(), nodes.data(), n, ctx.figureAttributes)) return;
  DrawPolyCurve(*port, ctx.figureAttributes, n, points.data(), nodes.data(), bounds);
  AttachObjectDataIfWanted(ctx);
  EndFillClipGroup(state, ctx);
}

// The region becomes one area of the clip list, off until PROTECTION REGION
// INDICATOR turns it on.
void KeepProtectionRegion(WCGMDocument& doc, std::vector<HostPoint>&& points, const std::vector<uint8_t>& nodes) {
  ClipEntry entry;
  entry.regionIndex = doc.protectionRegionIndex;
  entry.flags = 1;
  entry.region.kind = 4;
  NormalizePathNodeFlags(nodes.data(), static_cast<uint32_t>(nodes.size()), &entry.region.nodes);
  entry.region.points = std::move(points);
  entry.indicator = 1;
  doc.currentState.AddClipEntry(std::move(entry));
}

// The collected pieces, ended by the end piece, as the figure or the region.
int FlushFigure(ImportCallbackContext& ctx, bool figure) {
  WCGMDocument& doc = *ctx.document;
  const uint64_t n = CountFigurePoints(doc.pathPieces);
  if (n == 0) return 0;
  if (n > UINT32_MAX) return Fail(ctx, filter::kMsgOutOfMemory);
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  FillFigurePath(doc.pathPieces, &points, &nodes);
  if (!figure) {
    KeepProtectionRegion(doc, std::move(points), nodes);
  } else if (doc.mode() == 1) {
    RecordPathPrimitive(ctx, std::move(points), std::move(nodes), kCgmEndFigure);
  } else {
    DrawFigure(ctx, points, nodes);
  }
  return 0;
}

// END FIGURE and END PROTECTION REGION close whichever is open; with both
// open the element says which.
int EndFigureOrRegion(ImportCallbackContext& ctx, int32_t elementCode) {
  WCGMDocument& doc = *ctx.document;
  const bool figure = doc.figureOpen && (!doc.protectionRegionOpen || elementCode != kCgmEndProtRegion);
  int result = 0;
  if (!doc.pathPieces.empty()) {
    result = Guarded(ctx, [&] {
      StorePathSegment(ctx, {}, {}, kCgmEndFigure);
      return FlushFigure(ctx, figure);
    });
  }
  if (figure) {
    doc.figureOpen = 0;
    ctx.figureAttributes.Clear();
  } else {
    doc.protectionRegionOpen = 0;
  }
  FreePieces(doc);
  UpdateCollecting(doc);
  return result;
}

// The open pieces as one line with the attributes of the first piece; the
// port's answer does not stop the read.
int FlushCompoundLine(ImportCallbackContext& ctx, int32_t elementCode) {
  WCGMDocument& doc = *ctx.document;
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  MergeCompoundLine(doc.pathPieces, &points, &nodes);
  if (points.empty()) return 0;
  if (points.size() > UINT32_MAX) return Fail(ctx, filter::kMsgOutOfMemory);
  if (doc.mode() == 1) {
    RecordPathPrimitive(ctx, std::move(points), std::move(nodes), static_cast<uint32_t>(elementCode));
    return 0;
  }
  DrawingPort* port = PortOf(ctx);
  if (!port) return 0;
  const uint32_t n = static_cast<uint32_t>(points.size());
  port->PolyCurve(ctx.figureAttributes, n, points.data(), nodes.data(), GetPointsBBox(points.data(), n));
  return 0;
}

int EndCompound(ImportCallbackContext& ctx, int32_t elementCode) {
  WCGMDocument& doc = *ctx.document;
  int result = Guarded(ctx, [&] { return FlushCompoundLine(ctx, elementCode); });
  FreePieces(doc);
  ctx.figureAttributes.Clear();
  const bool textPath = doc.compoundTextPathOpen != 0;
  if (doc.mode() == 1) {
    const uint32_t kind = textPath ? kPrimEndCompoundTextPath : kPrimEndGroup;
    result |= Guarded(ctx, [&] {
      Record(ctx, kind, static_cast<uint32_t>(elementCode));
      return 0;
    });
  } else if (DrawingPort* port = PortOf(ctx); port && ctx.compoundHostOpen) {
    // Only what the port began is ended: an end of its own would close an
    // enclosing group.
    if (textPath) port->ObjectConductor(kUdiMsgEndCompoundTextPath, nullptr);
    else port->EndGroup();
  }
  (textPath ? doc.compoundTextPathOpen : doc.compoundLineOpen) = 0;
  ctx.compoundHostOpen = 0;
  UpdateCollecting(doc);
  return result;
}

// Direction and alignment codes of the host's text path.
uint32_t TextPathDirection(int32_t path) { return path == 2 || path == 3 ? 1 : 3; }

uint32_t VerticalAlignmentCode(int32_t vertical) {
  switch (vertical) {
    case 1: return 2;  // top
    case 3: return 3;  // half
    case 5: return 1;  // bottom
    default: return 4;
  }
}

uint32_t HorizontalAlignmentCode(int32_t horizontal) {
  switch (horizontal) {
    case 2: return 3;  // centre
    case 3: return 2;  // right
    default: return 1;
  }
}

int BeginCompoundTextPath(ImportCallbackContext& ctx, int32_t elementCode) {
  WCGMDocument& doc = *ctx.document;
  const WGraphicState& s = doc.currentState;
  auto record = std::make_shared<CompoundTextPathRecord>();
  record->words[CompoundTextPathRecord::kDirection] = TextPathDirection(s.textPath);
  record->words[CompoundTextPathRecord::kVertical] = VerticalAlignmentCode(s.textAlignment.vertical);
  record->words[CompoundTextPathRecord::kHorizontal] = HorizontalAlignmentCode(s.textAlignment.horizontal);
  doc.compoundTextPathOpen = 1;
  if (doc.mode() == 1) {
    Record(ctx, kPrimBeginCompoundTextPath, static_cast<uint32_t>(elementCode), std::move(record));
    return 0;
  }
  DrawingPort* port = PortOf(ctx);
  const uint32_t* words = record->words;
  ctx.compoundHostOpen = port && port->ObjectConductor(kUdiMsgBeginCompoundTextPath, &words) == kUdiOk ? 1 : 0;
  return 0;
}

int BeginCompound(ImportCallbackContext& ctx, int32_t elementCode) {
  WCGMDocument& doc = *ctx.document;
  // A compound inside a compound: its pieces go on in the open one, and
  // nothing more begins on the port, so every begin has its end.
  if (CompoundOpen(doc)) return 0;
  if (doc.pathPieces.empty()) ctx.figureAttributes.Clear();
  doc.collectingPieces = 1;
  if (elementCode == kCgmBegCompoTextPath) return BeginCompoundTextPath(ctx, elementCode);
  doc.compoundLineOpen = 1;
  if (doc.mode() == 1) {
    Record(ctx, kPrimBeginGroup, static_cast<uint32_t>(elementCode));
    return 0;
  }
  DrawingPort* port = PortOf(ctx);
  ctx.compoundHostOpen = port && port->BeginGroup() == kUdiOk ? 1 : 0;
  return 0;
}

}  // namespace

CgmCallbackResult OnBeginFigure(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  WCGMDocument& doc = *ctx->document;
  if (!VersionAllowsFigures(doc)) return 0;
  if (info->elementCode == kCgmBegProtRegion) {
    va_list ap;
    va_start(ap, info);
    const int index = va_arg(ap, int);
    va_end(ap);
    doc.protectionRegionIndex = static_cast<uint32_t>(index);
    doc.protectionRegionOpen = 1;
  } else {
    doc.figureOpen = 1;
    // A figure begun again goes on with the attributes of its first piece.
    if (doc.pathPieces.empty()) ctx->figureAttributes.Clear();
  }
  doc.collectingPieces = 1;
  return 0;
}

CgmCallbackResult OnEndFigure(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  WCGMDocument& doc = *ctx->document;
  if (!VersionAllowsFigures(doc)) return 0;
  if (!doc.figureOpen && !doc.protectionRegionOpen) return Fail(*ctx, filter::kMsgInvalidData);
  return EndFigureOrRegion(*ctx, info->elementCode);
}

CgmCallbackResult OnConnectingEdge(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  WCGMDocument& doc = *ctx->document;
  // Elements of figures, which a version-1 metafile does not have.
  if (!VersionAllowsFigures(doc)) return 0;
  if (!doc.figureOpen && !doc.protectionRegionOpen) return Fail(*ctx, filter::kMsgInvalidData);
  return Guarded(*ctx, [&] {
    TrimMarkerRun(doc.pathPieces);
    StorePathSegment(*ctx, {}, {}, static_cast<uint32_t>(info->elementCode));
    return 0;
  });
}

CgmCallbackResult OnBeginCompound(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  return Guarded(*ctx, [&] { return BeginCompound(*ctx, info->elementCode); });
}

CgmCallbackResult OnEndCompound(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  WCGMDocument& doc = *ctx->document;
  if (!CompoundOpen(doc)) {
    // Pieces of a figure or region are no compound's to end.
    if (doc.collectingPieces || !doc.pathPieces.empty()) return Fail(*ctx, filter::kMsgInvalidData);
    return 0;
  }
  return EndCompound(*ctx, info->elementCode);
}

int CloseOpenFigures(ImportCallbackContext& ctx) {
  WCGMDocument& doc = *ctx.document;
  int result = 0;
  while (doc.figureOpen || doc.protectionRegionOpen)
    result |= EndFigureOrRegion(ctx, doc.figureOpen ? kCgmEndFigure : kCgmEndProtRegion);
  if (CompoundOpen(doc)) result |= EndCompound(ctx, doc.compoundTextPathOpen ? kCgmEndCompoTextPath : kCgmEndCompoLine);
  return result;
}

}  // namespace cgmimport
