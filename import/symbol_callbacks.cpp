// SYMBOL and INCREMENTAL SYMBOL: the recorded primitives of a library's
// symbol replayed under the symbol's placement, drawn at the port or, inside
// a library being read, recorded again as part of the symbol that places it.
#include <cmath>
#include <cstdarg>
#include <new>

#include "codec/vocabulary.h"
#include "filter/filter_messages.h"
#include "import/display_attributes.h"
#include "import/host_paths.h"
#include "import/import_callbacks.h"
#include "import/symbol_libraries.h"
#include "import/symbol_text.h"
#include "import/text_stream.h"
#include "model/document.h"

namespace cgmimport {

namespace {

// A library symbol may place symbols recorded before it; past these totals
// the placements multiply into more than any drawing needs.
constexpr size_t kMaxRecordedPrimitives = 250000;
constexpr uint64_t kMaxCopiedPoints = 8000000;

bool IsOpenPrimitive(uint32_t code) {
  switch (code) {
    case kCgmLine: case kCgmEllipArc: case kCgmIncrLine: case kCgmDisjtLine: case kCgmIncrDisjtLine:
    case kCgmArc3Pt: case kCgmArcCtr: case kCgmArcCtrRev: case kCgmParabArc: case kCgmHyperbArc:
    case kCgmNub: case kCgmNurb: case kCgmPolyBezier:
      return true;
    default: return false;
  }
}

// The attributes a replay changes, written back when the SYMBOL ends,
// whichever way it ends.
class SavedAttributes {
 public:
  explicit SavedAttributes(WGraphicState& s)
      : s_(s), lineColour_(s.lineColour), fillColour_(s.fillColour), edgeColour_(s.edgeColour),
        textColour_(s.textColour), interiorStyle_(s.interiorStyle), edgeVisibility_(s.edgeVisibility),
        lineCap_(s.lineCap), edgeCap_(s.edgeCap), lineJoin_(s.lineJoin), edgeJoin_(s.edgeJoin),
        lineType_(s.lineType), edgeType_(s.edgeType), asfValues_(s.asfValues) {}
  SavedAttributes(const SavedAttributes&) = delete;
  SavedAttributes& operator=(const SavedAttributes&) = delete;
  ~SavedAttributes() {
    s_.lineColour = lineColour_;
    s_.fillColour = fillColour_;
    s_.edgeColour = edgeColour_;
    s_.textColour = textColour_;
    s_.interiorStyle = interiorStyle_;
    s_.edgeVisibility = edgeVisibility_;
    s_.lineCap = lineCap_;
    s_.edgeCap = edgeCap_;
    s_.lineJoin = lineJoin_;
    s_.edgeJoin = edgeJoin_;
    s_.lineType = lineType_;
    s_.edgeType = edgeType_;
    s_.asfValues = std::move(asfValues_);
    s_.symbolColourSet = 0;  // SYMBOL COLOUR holds for one SYMBOL
  }

 private:
  WGraphicState& s_;
  CgmColour lineColour_, fillColour_, edgeColour_, textColour_;
  int32_t interiorStyle_, edgeVisibility_, lineCap_, edgeCap_, lineJoin_, edgeJoin_, lineType_, edgeType_;
  std::vector<uint32_t> asfValues_;
};

// The placement of one symbol instance.
struct Placement {
  Matrix2x3 scale;     // S: the SYMBOL SIZE against the symbol's own size
  Matrix2x3 symbol;    // O with the position as its translation
  int32_t originX = 0, originY = 0;
};

std::vector<HostPoint> PlacedPoints(const std::vector<HostPoint>& points, const Placement& p, bool fromOrigin) {
  std::vector<HostPoint> out(points);
  if (fromOrigin)
    for (HostPoint& q : out) {
      q.x = TruncateToInt32(static_cast<double>(q.x) - p.originX);
      q.y = TruncateToInt32(static_cast<double>(q.y) - p.originY);
    }
  TransformPoints(&p.scale, out.data(), static_cast<int64_t>(out.size()));
  TransformPoints(&p.symbol, out.data(), static_cast<int64_t>(out.size()));
  return out;
}

// The recorded path's attributes into the state, then the display
// attributes built from them. Recorded values are already resolved through
// their bundles, so every attribute is taken as individual meanwhile.
DispAttrib PathAttributes(ImportCallbackContext& ctx, const PrimitiveRecord& rec) {
  WGraphicState& s = ctx.document->currentState;
  const RecordedPath& p = rec.path;
  for (uint32_t& v : s.asfValues) v = 0;
  s.interiorStyle = static_cast<int32_t>(p.interiorStyle);
  s.edgeVisibility = static_cast<int32_t>(p.edgeVisibility);
  const bool coloured = s.symbolColourSet != 0;
  s.lineColour = coloured ? s.symbolColour : p.lineColour;
  s.fillColour = coloured ? s.symbolColour : p.fillColour;
  s.edgeColour = coloured ? s.symbolColour : p.edgeColour;
  DispAttrib attr;
  const bool open = IsOpenPrimitive(rec.elementCode);
  if (open) {
    s.lineCap = static_cast<int32_t>(p.lineCap);
    s.lineType = static_cast<int32_t>(p.lineType);
    s.lineJoin = static_cast<int32_t>(p.lineJoin);
    ApplyToDispAttrib(s, ctx, attr, kGroupLine);
  } else {
    s.edgeCap = static_cast<int32_t>(p.edgeCap);
    s.edgeType = static_cast<int32_t>(p.edgeType);
    s.edgeJoin = static_cast<int32_t>(p.edgeJoin);
    if (p.edgeVisibility == 1) ApplyToDispAttrib(s, ctx, attr, kGroupEdge);
    // The interior style decides whether the shape is filled: a black fill
    // is a fill like any other.
    ApplyToDispAttrib(s, ctx, attr, kGroupFill);
  }
  if (attr.outline) attr.outline->width = TruncateToInt32(open ? p.lineWidth : p.edgeWidth);
  return attr;
}

int32_t DrawPath(ImportCallbackContext& ctx, DrawingPort& port, const PrimitiveRecord& rec, const Placement& at) {
  const std::vector<HostPoint> points = PlacedPoints(rec.path.points, at, true);
  const std::vector<uint8_t>& nodes = rec.path.nodes;
  if (points.size() != nodes.size() || points.empty()) return kUdiOk;  // nothing to draw
  const DispAttrib attr = PathAttributes(ctx, rec);
  const uint32_t count = static_cast<uint32_t>(points.size());
  const HostRect bounds = GetPointsBBox(points.data(), count);
  const bool set = rec.elementCode == kCgmPolygonSet || rec.elementCode == kCgmIncrPolygonSet ||
                   rec.elementCode == kCgmEndFigure;
  if (set) return DrawPolyCurve(port, attr, count, points.data(), nodes.data(), bounds);
  return port.PolyCurve(attr, count, points.data(), nodes.data(), bounds);
}

int32_t DrawImage(DrawingPort& port, const PrimitiveRecord& rec, const Placement& at) {
  if (!rec.image) return kUdiOk;
  Matrix2x3 m = at.symbol;
  ConcatMatrix(&m, &rec.image->matrix);
  RasterImage copy = rec.image->image;
  return port.DrawImage(rec.image->attr, std::move(copy), rec.image->rect, m);
}

int32_t DrawClip(DrawingPort& port, const PrimitiveRecord& rec, const Placement& at) {
  UdiRegion region = rec.clip.region;
  region.points = PlacedPoints(region.points, at, false);
  if (!region.points.empty()) {
    const HostRect r = GetPointsBBox(region.points.data(), static_cast<uint32_t>(region.points.size()));
    region.left = r.left;
    region.top = r.top;
    region.right = r.right;
    region.bottom = r.bottom;
  }
  return port.AddClippingRegion(region, rec.clip.mode, 1);
}

// A text's place goes as a path's points go. Its height follows the
// symbol's vertical scale alone: the orientation has unit vectors, and a
// turned symbol keeps its text's size.
TextPlacement TextPlace(const RecordedText& t, const Placement& at) {
  TextPlacement place;
  const HostPoint p{TruncateToInt32(VdcToDouble(t.position.x)), TruncateToInt32(VdcToDouble(t.position.y))};
  place.position = PlacedPoints({p}, at, true).front();
  place.orientation = at.symbol;
  place.heightFactor = at.scale.e;
  return place;
}

// One recorded primitive at the port.
int32_t Replay(ImportCallbackContext& ctx, DrawingPort& port, const PrimitiveRecord& rec, const Placement& at,
               int32_t* textHeight) {
  switch (rec.kind) {
    case kPrimPath: return DrawPath(ctx, port, rec, at);
    case kPrimText: return ReplaySymbolText(ctx, port, rec.text, TextPlace(rec.text, at), textHeight);
    case kPrimBeginCompoundTextPath: {
      if (!rec.textPath) return kUdiOk;
      const uint32_t* words = rec.textPath->words;
      return port.ObjectConductor(kUdiMsgBeginCompoundTextPath, &words);
    }
    case kPrimEndCompoundTextPath: return port.ObjectConductor(kUdiMsgEndCompoundTextPath, nullptr);
    case kPrimBeginGroup: return port.BeginGroup();
    case kPrimEndGroup: return port.EndGroup();
    case kPrimAddClip: return DrawClip(port, rec, at);
    case kPrimClearClip: return port.ClearClipping();
    case kPrimImage: return DrawImage(port, rec, at);
    default: return kUdiFailed;
  }
}

// The recorded primitive placed, as the library being read keeps it.
PrimitiveRecord PlacedCopy(const PrimitiveRecord& rec, const Placement& at) {
  PrimitiveRecord copy = rec;  // the compound-text-path record and the image are shared
  switch (rec.kind) {
    case kPrimPath: copy.path.points = PlacedPoints(rec.path.points, at, true); break;
    case kPrimAddClip: copy.clip.region.points = PlacedPoints(rec.clip.region.points, at, false); break;
    case kPrimImage:
      if (rec.image) {
        Matrix2x3 m = at.symbol;
        ConcatMatrix(&m, &rec.image->matrix);
        auto image = std::make_shared<RecordedImage>(*rec.image);
        image->matrix = m;
        copy.image = std::move(image);
      }
      break;
    case kPrimText: {
      const TextPlacement place = TextPlace(rec.text, at);
      copy.text.position = CgmPoint{VdcReal(place.position.x), VdcReal(place.position.y)};
      copy.text.charHeight = rec.text.charHeight * std::fabs(place.heightFactor);
      const Matrix2x3& o = at.symbol;
      const Matrix2x3& t = rec.text.matrix;
      copy.text.matrix = Matrix2x3{o.a * t.a + o.b * t.d, o.a * t.b + o.b * t.e, 0.0,
                                   o.d * t.a + o.e * t.d, o.d * t.b + o.e * t.e, 0.0};
      break;
    }
    default: break;
  }
  return copy;
}

uint64_t PointsOf(const PrimitiveRecord& rec) {
  return rec.kind == kPrimPath ? rec.path.points.size() : rec.kind == kPrimAddClip ? rec.clip.region.points.size() : 1;
}

// The symbol matrix O of the SYMBOL ORIENTATION, in host directions, with
// unit vectors; false when a vector has no length.
bool SymbolOrientation(const WGraphicState& s, const WCGMDocument& doc, Matrix2x3* out) {
  const Matrix2x3& sign = doc.axisSignMatrix;
  double upX = VdcToDouble(s.symbolOrientation[0]) * sign.a, upY = VdcToDouble(s.symbolOrientation[1]) * sign.e;
  double baseX = VdcToDouble(s.symbolOrientation[2]) * sign.a, baseY = VdcToDouble(s.symbolOrientation[3]) * sign.e;
  const double up = std::hypot(upX, upY), base = std::hypot(baseX, baseY);
  if (!(up > 0.0) || !(base > 0.0) || !std::isfinite(up) || !std::isfinite(base)) return false;
  *out = Matrix2x3{baseX / base, upX / up, 0.0, baseY / base, upY / up, 0.0};
  return true;
}

Matrix2x3 SymbolScale(const WGraphicState& s, const WCGMDocument& doc, const SymbolRecord& sym) {
  double sx = 1.0, sy = 1.0;
  const double w = std::fabs(doc.widthMatrix.a * VdcToDouble(s.symbolSize.width));
  const double h = std::fabs(doc.widthMatrix.e * VdcToDouble(s.symbolSize.height));
  const int indicator = s.symbolSize.scaleIndicator;
  if ((indicator == 0 || indicator == 2) && sym.height != 0.0) sy = h / std::fabs(sym.height);
  if ((indicator == 1 || indicator == 2) && sym.width != 0.0) sx = w / std::fabs(sym.width);
  return Matrix2x3{sx, 0.0, 0.0, 0.0, sy, 0.0};
}

}  // namespace

CgmCallbackResult OnSymbol(const CgmCallbackInfo* info, ...) {
  if (!info) return 1;
  va_list ap;
  va_start(ap, info);
  const auto* placed = va_arg(ap, const CgmSymbolPoints*);
  va_end(ap);
  if (!placed) return 0;
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx || !ctx->pass) return 1;
  WCGMDocument& doc = *ctx->document;
  WGraphicState& state = doc.currentState;
  ImportPassContext& pass = *ctx->pass;
  // Restores what the replay changes, and ends the SYMBOL COLOUR, on every
  // way out: a symbol that is not found uses it up too.
  SavedAttributes saved(state);

  const SymbolRecord* sym = FindSymbol(*ctx, state.symbolLibraryIndex, placed->symbolIndex);
  if (!sym || sym->width == 0.0 || sym->height == 0.0) return 0;  // a symbol not found draws nothing
  // The recorded range must lie within what was recorded.
  const uint64_t first = sym->firstPrimitive, count = sym->primitiveCount;
  if (first + count > pass.primitives.size() || !placed->points || placed->count == 0) return 0;

  Placement at;
  Matrix2x3 orientation;
  if (!SymbolOrientation(state, doc, &orientation)) return 1;
  at.scale = IsLibraryInCurrentFile(*ctx, *sym) ? Matrix2x3::Identity() : SymbolScale(state, doc, *sym);
  at.originX = sym->originX;
  at.originY = sym->originY;

  const bool recording = doc.mode() == 1;
  DrawingPort* port = PortOf(*ctx);
  if (!recording && !port) return 1;
  // Copies go into a vector of their own: appending to the primitives while
  // the symbol's range of them is read would move the records under it.
  std::vector<PrimitiveRecord> copies;
  int32_t textHeight = 0;
  const bool streamBefore = doc.textStreamOpen != 0;
  for (uint32_t i = 0; i < placed->count; ++i) {
    CgmPoint position = placed->points[i];
    TransformVdcPoint(&doc.vdcToHost, &position);
    at.symbol = orientation;
    at.symbol.c = VdcToDouble(position.x);
    at.symbol.f = VdcToDouble(position.y);
    doc.symbolMatrix = at.symbol;
    for (uint64_t k = first; k < first + count; ++k) {
      const PrimitiveRecord& rec = pass.primitives[static_cast<size_t>(k)];
      if (recording) {
        pass.copiedPoints += PointsOf(rec);
        if (pass.primitives.size() + copies.size() >= kMaxRecordedPrimitives || pass.copiedPoints > kMaxCopiedPoints) {
          filter::ReportError(ctx->record, filter::kMsgOutOfMemory);
          return 1;
        }
        try {
          copies.push_back(PlacedCopy(rec, at));
        } catch (const std::bad_alloc&) {
          filter::ReportError(ctx->record, filter::kMsgOutOfMemory);
          return 1;
        }
      } else if (Replay(*ctx, *port, rec, at, &textHeight) != kUdiOk) {
        if (!streamBefore) CloseOpenTextStream(*ctx);
        return 1;
      }
    }
    // A text of the symbol that was not ended ends with the symbol.
    if (!recording && !streamBefore && doc.textStreamOpen) CloseOpenTextStream(*ctx);
  }
  for (PrimitiveRecord& c : copies) pass.primitives.push_back(std::move(c));
  return 0;
}

}  // namespace cgmimport
