/*
 * Writes attribute and control elements into a graphic state: the metafile defaults while
 * doc.insideDefaults is nonzero, the current state otherwise. OnAttribute and OnColourAttribute
 * pick the state and read the variadic arguments by element code, and small helpers copy values
 * and replace definitions. Clip elements outside the defaults also run ApplyClipping, which
 * rebuilds the clipping from the current state's entries, on the drawing port or as primitives
 * recorded in the pass. Clip rectangles become host coordinates on arrival, so vdcToHost has to be
 * set before they come.
 */
#include "import/attribute_callbacks.h"

#include <algorithm>
#include <cstdarg>

#include "codec/vocabulary.h"
#include "filter/filter_messages.h"
#include "import/import_callbacks.h"
#include "model/document.h"

namespace cgmimport {

namespace {

// The given flag goes up together with the value, so it tells a size the file supplied from one
// left as it was. A null value touches neither.
void SetSize(CgmSizeSpec& target, uint32_t& given, const CgmSizeSpec* value) {
  if (!value) return;
  target = *value;
  given = 1;
}

void SetColour(CgmColour& target, const CgmColour* value) {
  if (value) target = *value;
}

// Flattens two points as x, y, x, y. It does not test p, so callers check for null first, and p
// must hold two points even where they are direction vectors, as for the character orientation.
void SetFour(CgmVdc* target, const CgmPoint* p) {
  target[0] = p[0].x;
  target[1] = p[0].y;
  target[2] = p[1].x;
  target[3] = p[1].y;
}

// Keeps one definition per line type, the latest: any entry of the same number is erased before
// the new one is appended. A record without dashes is ignored and leaves an earlier definition of
// that type in place.
void AddLineTypeDefinition(WGraphicState& state, const CgmLineEdgeTypeDef* def) {
  if (!def || def->dashCount == 0 || !def->dashes) return;
  LineTypeDefinition d = LineTypeDefinition::FromRecord(*def);
  auto& list = state.lineTypeDefinitions;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const LineTypeDefinition& e) { return e.lineType == d.lineType; }),
             list.end());
  list.push_back(std::move(d));
}

// Same replacement rule as for line types, keyed on the hatch index, so a lookup by index cannot
// meet an outdated definition.
void AddHatchStyleDefinition(WGraphicState& state, const CgmHatchStyleDef* def) {
  if (!def) return;
  HatchStyleDefinition d = HatchStyleDefinition::FromRecord(*def);
  auto& list = state.hatchStyles;
  list.erase(
      std::remove_if(list.begin(), list.end(), [&](const HatchStyleDefinition& e) { return e.hatchIndex == d.hatchIndex; }),
      list.end());
  list.push_back(std::move(d));
}

// Fills a separate copy and moves it in at the end, so nothing of the previous interior survives
// into the new one. A style other than 1 or 2, or a record without geometry, leaves the previous
// interior standing.
void StoreInterpolatedInterior(WGraphicState& state, const CgmInterpolatedInterior* ii) {
  if (!ii || (ii->style != 1 && ii->style != 2) || !ii->geometry) return;
  InterpolatedInterior copy;
  copy.style = ii->style;
  // Style 1 carries two geometry values and style 2 carries four; reading four for style 1 would
  // run past what that style is taken to hold.
  copy.geometry.assign(ii->geometry, ii->geometry + (ii->style == 1 ? 2 : 4));
  // A negative count becomes 0 before the cast to size_t, which would otherwise turn it into an
  // enormous length.
  copy.stageCount = std::max(ii->stageCount, 0);
  const size_t stages = static_cast<size_t>(copy.stageCount);
  if (stages > 0 && ii->stages) copy.stages.assign(ii->stages, ii->stages + stages);
  // Stages lie between colours, so there is one colour more than stages: 3 stages copy 4 colours,
  // and 0 stages still copy 1.
  if (ii->colours) copy.colours.assign(ii->colours, ii->colours + stages + 1);
  state.interpolatedInterior = std::move(copy);
}

// The rectangle of two VDC corners in host coordinates.
ClipRegion RectangleRegion(const WCGMDocument& doc, const CgmPoint* corners) {
  // Works on a copy because the transform changes points in place, and the caller's corners belong
  // to the reader's record.
  CgmPoint p[2] = {corners[0], corners[1]};
  TransformVdcPoints(&doc.vdcToHost, p, 2);
  const int32_t x1 = RoundToInt32(VdcToDouble(p[0].x)), y1 = RoundToInt32(VdcToDouble(p[0].y));
  const int32_t x2 = RoundToInt32(VdcToDouble(p[1].x)), y2 = RoundToInt32(VdcToDouble(p[1].y));
  ClipRegion r;
  r.kind = 3;
  // The corners may come in either order, and the mapping can mirror them, so the edges are sorted
  // here. Host y grows upwards: y values of 40 and 100 give bottom 40 and top 100.
  r.left = std::min(x1, x2);
  r.right = std::max(x1, x2);
  r.top = std::max(y1, y2);
  r.bottom = std::min(y1, y2);
  return r;
}

UdiRegion ToUdi(const ClipRegion& r) {
  UdiRegion u;
  u.kind = r.kind;
  u.left = r.left;
  u.top = r.top;
  u.right = r.right;
  u.bottom = r.bottom;
  u.points = r.points;
  u.nodes = r.nodes;
  return u;
}

// The page minus the region, as one outline.
bool ShieldRegion(ImportCallbackContext& ctx, DrawingPort& port, const ClipRegion& region, UdiRegion* out) {
  // Both outlines are closed by repeating the first corner, hence five points and five node bytes
  // for four sides. Points and nodes must stay equal in number.
  const HostRect& page = ctx.record->GetPageRect();
  UdiRegion outline;
  outline.kind = 4;
  outline.points = {{page.left, page.bottom}, {page.right, page.bottom}, {page.right, page.top},
                    {page.left, page.top},    {page.left, page.bottom}};
  outline.nodes = {0x08, 0x40, 0x40, 0x40, 0x48};
  UdiRegion hole = ToUdi(region);
  // A rectangle of kind 3 has only its edges filled in, so it is spelled out as a kind 4 outline
  // before it can be welded with the page.
  if (hole.kind == 3) {
    hole.kind = 4;
    hole.points = {{region.left, region.bottom}, {region.right, region.bottom}, {region.right, region.top},
                   {region.left, region.top},    {region.left, region.bottom}};
    hole.nodes = {0x08, 0x40, 0x40, 0x40, 0x48};
  }
  // Rejects an outline without points or with a node count that differs. This also guarantees that
  // nodes[0] exists for the next step.
  if (hole.points.empty() || hole.points.size() != hole.nodes.size()) return false;
  // Clears the top two bits of the first node and keeps the rest, so 0x48 becomes 0x08.
  hole.nodes[0] &= 0x3F;
  return port.Weld(outline, hole, 7, out);
}

// Stores a clip step as a primitive among the others, which keeps its place in the drawing order.
// Without a region, as for clearing, rec.clip is left unset and mode is not used; without a pass
// nothing is recorded.
void RecordClip(ImportCallbackContext& ctx, uint32_t kind, const UdiRegion* region, uint32_t mode) {
  if (!ctx.pass) return;
  PrimitiveRecord rec;
  rec.kind = kind;
  if (region) rec.clip = RecordedClip{*region, mode};
  ctx.pass->primitives.push_back(std::move(rec));
}

}  // namespace

void StoreColourTable(WGraphicState& state, const CgmColourTable& t) {
  if (t.count < 1 || !t.rgb) return;
  const uint64_t start = t.start;
  if (start > INT32_MAX) return;  // a negative index read as unsigned
  // The sum is made in 64 bits and cannot wrap. A start of 65530 with 10 entries ends at 65536, so
  // 6 are kept; a start of 70000 leaves end below start and the whole element is dropped.
  const uint64_t end = std::min<uint64_t>(start + t.count, kColourTableLimit);
  if (end <= start) return;
  // The table only grows, and gaps are filled with black: one entry at index 10 written to a table
  // of 2 makes 11 entries, with 2 to 9 black.
  if (state.colourTable.size() < end) state.colourTable.resize(end, RgbTriple{0, 0, 0});
  // Entries are direct colours: mapped now, under the extent they were
  // written for, so that the table holds one scale with its reset entries.
  const ColourValueExtent& extent = state.colourValueExtent;
  for (uint64_t i = start; i < end; ++i) {
    const uint32_t* c = t.rgb + 3 * (i - start);
    state.colourTable[i] = RgbTriple{extent.Scale(0, c[0]), extent.Scale(1, c[1]), extent.Scale(2, c[2])};
  }
  // This is the count the element gave, not the number kept or the table's size. OnCellArray
  // compares it with 2 when it decides whether an image can be 1-bit.
  state.lastColourTableSize = t.count;
}

// Clears first and then adds every entry that applies, so it can be called after any change to the
// entries or the indicator. When recording, the steps go to the pass and a port is needed only for
// shielding. An entry that is skipped does not make the result 0, but a port failure ends the loop
// with the earlier regions already added.
int ApplyClipping(ImportCallbackContext& ctx) {
  WCGMDocument& doc = *ctx.document;
  WGraphicState& state = doc.currentState;
  const bool recording = doc.mode() == 1;
  DrawingPort* port = PortOf(ctx);
  if (!recording && !port) return 0;
  if (recording) RecordClip(ctx, kPrimClearClip, nullptr, 0);
  else if (port->ClearClipping() != kUdiOk) return 0;
  for (const ClipEntry& e : state.clipEntries) {
    UdiRegion region;
    uint32_t mode = 1;
    // Entries with bit 0 set are protection regions and follow their own indicator: 2 clips to the
    // region, 3 clips to the page around it, and other values skip it. They do not depend on
    // clipIndicator, which governs only the plain clip rectangles below.
    if (e.flags & 1) {
      if (e.indicator == 2) {
        region = ToUdi(e.region);
      } else if (e.indicator == 3) {
        if (!port || !ShieldRegion(ctx, *port, e.region, &region)) continue;
      } else {
        continue;
      }
    } else {
      if (state.clipIndicator != 1) continue;
      region = ToUdi(e.region);
      mode = 0;
    }
    if (recording) RecordClip(ctx, kPrimAddClip, &region, mode);
    else if (port->AddClippingRegion(region, mode, 1) != kUdiOk) return 0;
  }
  return 1;
}

CgmCallbackResult OnColourAttribute(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  WCGMDocument& doc = *ctx->document;
  WGraphicState& s = doc.insideDefaults != 0 ? doc.metafile.defaultState : doc.currentState;
  va_list ap;
  va_start(ap, info);
  // All five colour elements pass the same single pointer, so it can be read once before the
  // switch. A null pointer keeps the old colour.
  const auto* colour = va_arg(ap, const CgmColour*);
  va_end(ap);
  switch (info->elementCode) {
    case kCgmLineColr: SetColour(s.lineColour, colour); break;
    case kCgmFillColr: SetColour(s.fillColour, colour); break;
    case kCgmEdgeColr: SetColour(s.edgeColour, colour); break;
    case kCgmMarkerColr: SetColour(s.markerColour, colour); break;
    case kCgmTextColr: SetColour(s.textColour, colour); break;
    default: break;
  }
  return 0;
}

// Each case must read its arguments with the types and in the order the reader passes them. Values
// that fail a range or version test are dropped, the old value stays, and the result is still 0.
CgmCallbackResult OnAttribute(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  WCGMDocument& doc = *ctx->document;
  const bool defaults = doc.insideDefaults != 0;
  WGraphicState& s = defaults ? doc.metafile.defaultState : doc.currentState;
  const uint32_t version = doc.metafile.version;
  va_list ap;
  va_start(ap, info);
  switch (info->elementCode) {
    case kCgmLineType:
    case kCgmEdgeType: {
      int v = va_arg(ap, int);
      // Negative types name a LINE AND EDGE TYPE DEFINITION, drawn with its
      // dashes; an unknown private type draws solid.
      if (v == 0 || v > 15) v = 1;
      (info->elementCode == kCgmLineType ? s.lineType : s.edgeType) = v;
      break;
    }
    case kCgmLineWidth: SetSize(s.lineWidth, s.vdcTypeFlags.lineWidth, va_arg(ap, const CgmSizeSpec*)); break;
    case kCgmMarkerSize: SetSize(s.markerSize, s.vdcTypeFlags.markerSize, va_arg(ap, const CgmSizeSpec*)); break;
    case kCgmEdgeWidth: SetSize(s.edgeWidth, s.vdcTypeFlags.edgeWidth, va_arg(ap, const CgmSizeSpec*)); break;
    case kCgmIntStyle:
      if (const int v = va_arg(ap, int); v >= 0 && v <= 6) s.interiorStyle = v;
      break;
    case kCgmTransparency: s.transparency = va_arg(ap, int); break;
    case kCgmClipRect:
      if (const auto* p = va_arg(ap, const CgmPoint*); p && s.clipRectangleEnabled) {
        SetFour(s.clipRectangle, p);
        ClipEntry entry;
        entry.region = RectangleRegion(doc, p);
        s.AddClipEntry(std::move(entry));
        // ApplyClipping reads currentState, not s, so a change made to the defaults has nothing to
        // show on the port.
        if (!defaults) ApplyClipping(*ctx);
      }
      break;
    case kCgmClip:
      s.clipIndicator = va_arg(ap, int);
      if (!defaults) ApplyClipping(*ctx);
      break;
    case kCgmProtRegion: {
      const int region = va_arg(ap, int);
      const int indicator = va_arg(ap, int);
      // Only the first protection region with this index is changed. If none matches, the state
      // stays as it is and the clipping is merely applied again.
      for (ClipEntry& e : s.clipEntries)
        if ((e.flags & 1) && e.regionIndex == static_cast<uint32_t>(region)) {
          e.indicator = static_cast<uint32_t>(indicator);
          break;
        }
      if (!defaults) ApplyClipping(*ctx);
      break;
    }
    case kCgmLineIndex: s.lineBundleIndex = va_arg(ap, int); break;
    case kCgmMarkerIndex: s.markerBundleIndex = va_arg(ap, int); break;
    case kCgmTextIndex: s.textBundleIndex = va_arg(ap, int); break;
    case kCgmFillIndex: s.fillBundleIndex = va_arg(ap, int); break;
    case kCgmMarkerType:
      if (const int v = va_arg(ap, int); v >= 1 && v <= 5) s.markerType = v;
      break;
    case kCgmTextFontIndex: s.textFontIndex = va_arg(ap, int); break;
    case kCgmCharSetIndex: s.charSetIndex = va_arg(ap, int); break;
    case kCgmAltCharSetIndex: s.altCharSetIndex = va_arg(ap, int); break;
    case kCgmHatchIndex: s.hatchIndex = va_arg(ap, int); break;
    case kCgmPatIndex: s.patternIndex = va_arg(ap, int); break;
    case kCgmSymbolLibIndex: s.symbolLibraryIndex = va_arg(ap, int); break;
    case kCgmTextPrec:
      if (const int v = va_arg(ap, int); v >= 0 && v <= 2) s.textPrecision = v;
      break;
    case kCgmCharExpan: s.charExpansionFactor = va_arg(ap, double); break;
    case kCgmCharSpace: s.charSpacing = va_arg(ap, double); break;
    case kCgmCharHeight:
      if (const auto* h = va_arg(ap, const CgmVdc*)) {
        s.charHeight = *h;
        s.vdcTypeFlags.charHeight = 1;
      }
      break;
    case kCgmCharOri:
      if (const auto* p = va_arg(ap, const CgmPoint*)) {
        SetFour(s.charOrientation, p);
        s.vdcTypeFlags.charOrientation = 1;
      }
      break;
    case kCgmTextPath:
      if (const int v = va_arg(ap, int); v >= 0 && v <= 3) s.textPath = v;
      break;
    case kCgmTextAlign:
      if (const auto* a = va_arg(ap, const CgmTextAlignment*)) s.textAlignment = *a;
      break;
    case kCgmEdgeVis:
      if (const int v = va_arg(ap, int); v == 0 || v == 1) s.edgeVisibility = v;
      break;
    case kCgmFillRefPt:
      if (const auto* p = va_arg(ap, const CgmPoint*)) {
        s.fillReferencePoint[0] = p->x;
        s.fillReferencePoint[1] = p->y;
        s.vdcTypeFlags.fillReferencePoint = 1;
      }
      break;
    case kCgmPatTable:
      if (const auto* t = va_arg(ap, const CgmPatternTable*)) s.SetPatternTableEntry(*t, nullptr);
      break;
    case kCgmPatSize:
      if (const auto* p = va_arg(ap, const CgmPoint*)) {
        SetFour(s.patternSize, p);
        s.vdcTypeFlags.patternSize = 1;
      }
      break;
    case kCgmColrTable:
      if (const auto* t = va_arg(ap, const CgmColourTable*)) StoreColourTable(s, *t);
      break;
    case kCgmAsf:
      if (const auto* f = va_arg(ap, const CgmAsfList*)) s.SetAspectSourceFlags(*f);
      break;
    case kCgmTranspCellColr:
      if (const auto* t = va_arg(ap, const CgmTransparentCellColour*); t && version >= 2) s.transparentCellColour = *t;
      break;
    // Definitions in the metafile defaults go with the defaults, or the first
    // picture's restore of them would drop them.
    case kCgmLineEdgeTypeDef: AddLineTypeDefinition(s, va_arg(ap, const CgmLineEdgeTypeDef*)); break;
    case kCgmHatchStyleDef: AddHatchStyleDefinition(s, va_arg(ap, const CgmHatchStyleDef*)); break;
    case kCgmGenTextPathMode:
      if (const int v = va_arg(ap, int); version >= 2) s.generalizedTextPathMode = v;
      break;
    case kCgmMitreLimit:
      if (const double v = va_arg(ap, double); v != 0.0) s.mitreLimit = v;
      break;
    case kCgmLineCap:
      s.lineCap = va_arg(ap, int);
      s.lineDashCap = va_arg(ap, int);
      break;
    case kCgmLineJoin: s.lineJoin = va_arg(ap, int); break;
    case kCgmEdgeCap: {
      // Both arguments are read before the version test, each in its own statement, because the
      // order of the two va_arg calls decides which value is which.
      const int cap = va_arg(ap, int);
      const int dashCap = va_arg(ap, int);
      if (version >= 3) s.edgeCap = cap, s.edgeDashCap = dashCap;
      break;
    }
    case kCgmEdgeJoin:
      if (const int v = va_arg(ap, int); version >= 3) s.edgeJoin = v;
      break;
    case kCgmTextScoreType:
      if (const auto* t = va_arg(ap, const CgmScoreTypeList*)) s.SetTextScoreTypes(*t);
      break;
    case kCgmRestrTextType:
      if (const int v = va_arg(ap, int); v != 0) s.restrictedTextType = v;
      break;
    case kCgmInterpInt: StoreInterpolatedInterior(s, va_arg(ap, const CgmInterpolatedInterior*)); break;
    case kCgmSymbolColr:
      if (const auto* c = va_arg(ap, const CgmColour*)) {
        s.symbolColour = *c;
        s.symbolColourSet = 1;
      }
      break;
    case kCgmSymbolSize:
      if (const auto* z = va_arg(ap, const CgmSymbolSize*)) s.symbolSize = *z;
      break;
    case kCgmSymbolOri:
      if (const auto* p = va_arg(ap, const CgmPoint*)) {
        SetFour(s.symbolOrientation, p);
        s.symbolOrientationSet = 1;
      }
      break;
    default: break;  // the initial offsets of line and edge types are not used
  }
  // Cases leave by break rather than return, so that va_end is reached on every path.
  va_end(ap);
  return 0;
}

}  // namespace cgmimport
