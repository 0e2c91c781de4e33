/*
 * Shrinks or enlarges a metafile's coordinates so that they can be written as 16-bit integers,
 * reading it twice. Measure finds the largest magnitude, RescaleMetafile derives the scale from
 * it, and Rewrite sends each scaled element to a staged file. Both passes run through RescaleOne
 * and share one RescaleContext, which holds the mode of the pass, the measured values and the
 * marks that stop a rewrite. The measuring pass must come first, as the scale depends on it. Where
 * a rewrite is not possible or not worthwhile, the source bytes are copied instead.
 */
#include "export/rescale_metafile.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "codec/cgm_reader.h"
#include "codec/data_manager.h"
#include "codec/writer_elements.h"
#include "export/second_pass.h"
#include "filter/filter_messages.h"
#include "platform/temp_file.h"

namespace {

// Any tag other than real is read from the integer field.
double ValueOf(const CgmVdc& v) { return v.tag == kCgmVdcReal ? v.r : static_cast<double>(v.i); }

CgmVdc IntegerVdc(int32_t value) {
  CgmVdc v{};
  v.tag = kCgmVdcInteger;
  v.i = value;
  return v;
}

// Keeps the largest magnitude, so -500 and 300 leave 500. A value that is not finite is marked and
// kept out of the maximum, since no usable scale could come from it.
void Note(RescaleContext* c, double v) {
  if (!std::isfinite(v)) {
    c->notFinite = true;
    return;
  }
  if (v != 0) c->largest = std::max(c->largest, std::fabs(v));
}

// Rounds half away from zero; a value 16 bits cannot hold marks the rewrite
// as failed instead of wrapping.
int32_t ScaledInteger(RescaleContext* c, double v, bool keepNonZero) {
  double r = std::round(v * c->scale);
  // A size must not vanish by rounding: 20 at scale 0.01 is 0.2, rounds to 0 and is written as 1,
  // and -20 as -1. Coordinates pass false and may become 0.
  if (keepNonZero && v != 0 && r == 0) r = v > 0 ? 1 : -1;
  // Written as a negated test so that NaN, which fails every comparison, is refused as well before
  // the cast to an integer.
  if (!(std::fabs(r) <= kRescaleLimit)) {
    c->outOfRange = true;
    return 0;
  }
  return static_cast<int32_t>(r);
}

// Notes the value while measuring and replaces it while rewriting. The result is an integer even
// for a real input, to agree with the VDC type that RescaleStructure writes.
void Coordinate(RescaleContext* c, CgmVdc* v) {
  const double d = ValueOf(*v);
  if (!c->rewriting) {
    Note(c, d);
    return;
  }
  *v = IntegerVdc(ScaledInteger(c, d, false));
}

void AbsoluteSize(RescaleContext* c, CgmSizeSpec* size) {
  // Only mode 0 holds a length in VDC. A size in another mode neither counts towards the largest
  // value nor changes.
  if (size->mode == 0) CgmScaleSize(c, &size->value);
}

// A real that scales with the drawing but is written as a real.
void ScaledReal(RescaleContext* c, double* v) {
  // Neither rounded nor checked against the 16-bit limit, because the value stays a real.
  if (!c->rewriting) {
    Note(c, *v);
    return;
  }
  *v *= c->scale;
}

template <typename T>
std::vector<T> CopyOf(const T* items, uint32_t count) {
  // Null items and a zero count both give an empty vector, so callers can loop over the copy
  // without checking the source pointer.
  if (!items || count == 0) return {};
  return std::vector<T>(items, items + count);
}

void TransformAll(RescaleContext* c, std::vector<CgmPoint>* points) {
  for (CgmPoint& p : *points) CgmTransformPoint(c, &p);
}

// CHARACTER ORIENTATION only gives directions: its largest component
// becomes the largest that keeps room, whatever the scale.
void NormaliseOrientation(CgmPoint* v) {
  double f = 0;
  for (int i = 0; i < 2; ++i) {
    for (const CgmVdc* comp : {&v[i].x, &v[i].y}) {
      const double d = std::fabs(ValueOf(*comp));
      // The smallest quotient belongs to the largest component: for (0, 2) and (4, 0) f is
      // kRescaleTarget / 4, so 4 becomes the target and 2 half of it. One factor for both vectors
      // keeps their ratio. When all components are zero, f stays 0 and zeros are written.
      if (d != 0 && std::isfinite(d)) f = f == 0 ? kRescaleTarget / d : std::min(f, kRescaleTarget / d);
    }
  }
  for (int i = 0; i < 2; ++i) {
    for (CgmVdc* comp : {&v[i].x, &v[i].y}) {
      const double d = ValueOf(*comp);
      *comp = IntegerVdc(std::isfinite(d) ? static_cast<int32_t>(std::round(d * f)) : 0);
    }
  }
}

// The structured data record of an attribute with every VDC value scaled;
// nested records are copied as deep as they go.
struct OwnedMembers {
  // Deques, because TransformMembers keeps references to its entries while the recursion appends
  // more; growing a deque at its end leaves those references valid, where a vector could move its
  // entries. The owner must live until the element has been written, as the records point into it.
  std::deque<std::vector<CgmSdrMember>> members;
  std::deque<std::vector<CgmVdc>> vdcs;
};

// Copies one level of records and redirects the value pointers to scaled copies, leaving the
// source untouched. The returned pointer belongs to owned. It runs in both passes: while
// measuring, the values are noted and the copies are simply dropped.
CgmSdrMember* TransformMembers(RescaleContext* c, const CgmSdrMember* in, uint32_t count, OwnedMembers* owned,
                               int depth) {
  std::vector<CgmSdrMember>& out = owned->members.emplace_back(CopyOf(in, count));
  for (CgmSdrMember& m : out) {
    if (m.count == 0 || !m.values) continue;
    // Members of other storage kinds keep pointing at the source's values, which therefore must
    // stay alive until the write.
    if (m.storage == kSdrVdc) {
      std::vector<CgmVdc>& values = owned->vdcs.emplace_back(CopyOf(static_cast<const CgmVdc*>(m.values), m.count));
      for (CgmVdc& v : values) Coordinate(c, &v);
      m.values = values.data();
    } else if (m.storage == kSdrNested) {
      // The outermost record is depth 0. Records nested inside one at depth 33 are refused, which
      // bounds the recursion, and the mark sends the whole metafile to the plain copy.
      if (depth > 32) {
        c->untransformable = true;
        continue;
      }
      m.values = TransformMembers(c, static_cast<const CgmSdrMember*>(m.values), m.count, owned, depth + 1);
    }
  }
  return out.data();
}

// The handlers below follow this pattern: a null argument is passed over with status 0, values are
// transformed in a copy, and the measuring pass leaves before the writer is touched. The returned
// status is the writer's, with 0 for success.
int RescalePointList(RescaleContext* c, int32_t code, const CgmPointList* list) {
  if (!list) return 0;
  std::vector<CgmPoint> points = CopyOf(list->points, list->count);
  TransformAll(c, &points);
  if (!c->rewriting) return 0;
  // Copying the whole struct carries over its remaining fields; the points are then redirected to
  // the transformed vector, which lives until the write returns.
  CgmPointList copy = *list;
  copy.points = points.data();
  copy.count = static_cast<uint32_t>(points.size());
  return CgmWritePointListElement(c->writer, code, &copy);
}

int RescaleFixedPoints(RescaleContext* c, int32_t code, const CgmPoint* in) {
  if (!in) return 0;
  // The source array must hold five entries for an elliptical arc and three for the other codes;
  // the local array has room for the longer case.
  const int count = code == kCgmEllipArc ? 5 : 3;
  CgmPoint points[5]{};
  std::copy(in, in + count, points);
  for (int i = 0; i < count; ++i) CgmTransformPoint(c, &points[i]);
  if (!c->rewriting) return 0;
  switch (code) {
    case kCgmEllipse: return CgmWriteEllipse(c->writer, points);
    case kCgmEllipArc: return CgmWriteEllipArc(c->writer, points);
    default: return CgmWriteArc3Pt(c->writer, points);
  }
}

int RescaleTwoPoints(RescaleContext* c, int32_t code, const CgmPoint* in) {
  if (!in) return 0;
  CgmPoint points[2] = {in[0], in[1]};
  // An orientation says nothing about the drawing's size, so it is not noted while measuring. On
  // rewriting it is normalised by its own factor rather than by the scale.
  if (code == kCgmCharOri) {
    if (!c->rewriting) return 0;
    NormaliseOrientation(points);
  } else if (code == kCgmPatSize && c->interiorStyleMode != 0) {
    if (!c->rewriting) return 0;  // a factor of the fill's size, not VDC
  } else {
    CgmTransformPoint(c, &points[0]);
    CgmTransformPoint(c, &points[1]);
  }
  return c->rewriting ? CgmWriteTwoPointElement(c->writer, code, points) : 0;
}

// The write happens for every mode, so a relative width passes through with its value unchanged.
int RescaleSizeSpec(RescaleContext* c, int32_t code, const CgmSizeSpec* in) {
  if (!in) return 0;
  CgmSizeSpec size = *in;
  AbsoluteSize(c, &size);
  return c->rewriting ? CgmWriteWidthElement(c->writer, code, &size) : 0;
}

// The argument list yields one pointer, whose type depends on the code; reading it as the wrong
// type would be undefined behaviour.
int RescaleText(RescaleContext* c, int32_t code, va_list ap) {
  if (code == kCgmText) {
    const auto* in = va_arg(ap, const CgmText*);
    if (!in) return 0;
    CgmText text = *in;
    CgmTransformPoint(c, &text.position);
    return c->rewriting ? CgmWriteText(c->writer, &text) : 0;
  }
  const auto* in = va_arg(ap, const CgmRestrictedText*);
  if (!in) return 0;
  CgmRestrictedText text = *in;
  CgmTransformPoint(c, &text.position);
  // The box extents are scaled as sizes, so a non-zero width or height cannot round to 0, while
  // the position may.
  CgmScaleSize(c, &text.deltaWidth);
  CgmScaleSize(c, &text.deltaHeight);
  return c->rewriting ? CgmWriteRestrText(c->writer, &text) : 0;
}

int RescaleArc(RescaleContext* c, int32_t code, va_list ap) {
  switch (code) {
    case kCgmArc3PtClose: {
      const auto* in = va_arg(ap, const CgmArc3PtClose*);
      if (!in) return 0;
      CgmArc3PtClose arc = *in;
      CgmTransformPoint(c, &arc.start);
      CgmTransformPoint(c, &arc.intermediate);
      CgmTransformPoint(c, &arc.end);
      return c->rewriting ? CgmWriteArc3PtClose(c->writer, &arc) : 0;
    }
    case kCgmArcCtr:
    case kCgmArcCtrClose: {
      const auto* in = va_arg(ap, const CgmArcCentre*);
      if (!in) return 0;
      CgmArcCentre arc = *in;
      CgmTransformPoint(c, &arc.centre);
      // The vectors are scaled like points and not normalised like CHARACTER ORIENTATION, so their
      // components also count towards the largest value while measuring.
      CgmTransformVector(c, &arc.startVector);
      CgmTransformVector(c, &arc.endVector);
      CgmScaleSize(c, &arc.radius);
      if (!c->rewriting) return 0;
      return code == kCgmArcCtr ? CgmWriteArcCtr(c->writer, &arc) : CgmWriteArcCtrClose(c->writer, &arc);
    }
    case kCgmEllipArcClose: {
      const auto* in = va_arg(ap, const CgmEllipArcClose*);
      if (!in) return 0;
      CgmEllipArcClose arc = *in;
      CgmTransformPoint(c, &arc.centre);
      CgmTransformPoint(c, &arc.first);
      CgmTransformPoint(c, &arc.second);
      CgmTransformVector(c, &arc.startVector);
      CgmTransformVector(c, &arc.endVector);
      return c->rewriting ? CgmWriteEllipArcClose(c->writer, &arc) : 0;
    }
    // RescaleGeometry sends five codes here, so circle is what remains after the four named above.
    default: {  // CIRCLE
      const auto* in = va_arg(ap, const CgmCircle*);
      if (!in) return 0;
      CgmCircle circle = *in;
      CgmTransformPoint(c, &circle.centre);
      CgmScaleSize(c, &circle.radius);
      return c->rewriting ? CgmWriteCircle(c->writer, &circle) : 0;
    }
  }
}

int RescalePolygonSet(RescaleContext* c, const CgmPolygonSet* in) {
  if (!in) return 0;
  // Copies whole entries, so whatever stands beside each point travels with it and only the
  // coordinates change.
  std::vector<CgmPolygonSetPoint> points = CopyOf(in->points, in->count);
  for (CgmPolygonSetPoint& p : points) CgmTransformPoint(c, &p.point);
  if (!c->rewriting) return 0;
  CgmPolygonSet set = *in;
  set.points = points.data();
  return CgmWritePolygonSet(c->writer, &set);
}

int RescaleCurveOrSymbol(RescaleContext* c, int32_t code, va_list ap) {
  if (code == kCgmPolyBezier) {
    const auto* in = va_arg(ap, const CgmPolyBezier*);
    if (!in) return 0;
    std::vector<CgmPoint> points = CopyOf(in->points, in->count);
    TransformAll(c, &points);
    if (!c->rewriting) return 0;
    CgmPolyBezier curve = *in;
    curve.points = points.data();
    return CgmWritePolyBezier(c->writer, &curve);
  }
  // Symbols have their points scaled here; their size is an attribute of its own, handled in
  // RescaleAttribute.
  const auto* in = va_arg(ap, const CgmSymbolPoints*);
  if (!in) return 0;
  std::vector<CgmPoint> points = CopyOf(in->points, in->count);
  TransformAll(c, &points);
  if (!c->rewriting) return 0;
  CgmSymbolPoints symbol = *in;
  symbol.points = points.data();
  return CgmWriteSymbol(c->writer, &symbol);
}

int RescaleRaster(RescaleContext* c, int32_t code, va_list ap) {
  if (code == kCgmCellArray) {
    const auto* in = va_arg(ap, const CgmCellArray*);
    if (!in) return 0;
    CgmCellArray cells = *in;
    CgmTransformPoint(c, &cells.p);
    CgmTransformPoint(c, &cells.q);
    CgmTransformPoint(c, &cells.r);
    return c->rewriting ? CgmWriteCellArray(c->writer, &cells) : 0;
  }
  const auto* in = va_arg(ap, const CgmBeginTileArray*);
  if (!in) return 0;
  CgmBeginTileArray tiles = *in;
  CgmTransformPoint(c, &tiles.position);
  // The cell sizes are not noted while measuring, since they are not lengths.
  if (!c->rewriting) return 0;
  // A cell size counts cells per VDC unit.
  tiles.cellSizePath /= c->scale;
  // At scale 4, 12 cells per unit become 3, so the same cells span four times as many units, in
  // step with the scaled position.
  tiles.cellSizeLine /= c->scale;
  return CgmWriteBegTileArray(c->writer, &tiles);
}

int RescaleAttribute(RescaleContext* c, int32_t code, va_list ap) {
  switch (code) {
    case kCgmCharHeight: {
      const auto* in = va_arg(ap, const CgmVdc*);
      if (!in) return 0;
      CgmVdc height = *in;
      CgmScaleSize(c, &height);
      return c->rewriting ? CgmWriteCharHeight(c->writer, &height) : 0;
    }
    case kCgmFillRefPt: {
      const auto* in = va_arg(ap, const CgmPoint*);
      if (!in) return 0;
      CgmPoint point = *in;
      CgmTransformPoint(c, &point);
      return c->rewriting ? CgmWriteFillRefPt(c->writer, &point) : 0;
    }
    case kCgmSymbolSize: {
      const auto* in = va_arg(ap, const CgmSymbolSize*);
      if (!in) return 0;
      CgmSymbolSize size = *in;
      CgmScaleSize(c, &size.height);
      CgmScaleSize(c, &size.width);
      return c->rewriting ? CgmWriteSymbolSize(c->writer, &size) : 0;
    }
    case kCgmLineEdgeTypeDef: {
      const auto* in = va_arg(ap, const CgmLineEdgeTypeDef*);
      if (!in) return 0;
      CgmLineEdgeTypeDef def = *in;
      AbsoluteSize(c, &def.repeatLength);
      return c->rewriting ? CgmWriteLineEdgeTypeDef(c->writer, &def) : 0;
    }
    case kCgmInterpInt: {
      const auto* in = va_arg(ap, const CgmInterpolatedInterior*);
      if (!in) return 0;
      CgmInterpolatedInterior interior = *in;
      // Style 1 has two geometry entries and other styles four; the source array must be at least
      // that long.
      std::vector<CgmSizeSpec> geometry = CopyOf(in->geometry, in->style == 1 ? 2u : 4u);
      // A negative stage count is treated as zero, which keeps the conversion to unsigned from
      // turning it into a huge length.
      std::vector<double> stages = CopyOf(in->stages, in->stageCount > 0 ? static_cast<uint32_t>(in->stageCount) : 0);
      // The geometry is in VDC under interior style mode 0; otherwise it stays as it came, as with
      // the pattern size.
      if (c->interiorStyleMode == 0)
        for (CgmSizeSpec& g : geometry) Coordinate(c, &g.value);
      for (double& s : stages) ScaledReal(c, &s);
      if (!c->rewriting) return 0;
      // Pointers are swapped only where the source had one, so an absent array still reaches the
      // writer as null.
      if (in->geometry) interior.geometry = geometry.data();
      if (in->stages) interior.stages = stages.data();
      return CgmWriteInterpInt(c->writer, &interior);
    }
    default: {  // APPLICATION STRUCTURE ATTRIBUTE
      const auto* in = va_arg(ap, const CgmApsAttr*);
      if (!in) return 0;
      // Declared outside the call so that the copied records outlive TransformMembers and are
      // still there for the write.
      OwnedMembers owned;
      CgmApsAttr attribute = *in;
      attribute.members = TransformMembers(c, in->members, in->memberCount, &owned, 0);
      return c->rewriting ? CgmWriteApsAttr(c->writer, &attribute) : 0;
    }
  }
}

// The elements whose values the rewrite changes; the others pass as they are.
int RescaleGeometry(RescaleContext* c, int32_t code, va_list ap) {
  // Exactly one handler takes the arguments, and nothing reads from ap after it returns; a second
  // read after passing ap on would not be valid. Handlers that receive ap itself choose the
  // argument type from the code.
  switch (code) {
    case kCgmLine: case kCgmPolygon: case kCgmIncrLine: case kCgmDisjtLine:
      return RescalePointList(c, code, va_arg(ap, const CgmPointList*));
    case kCgmText: case kCgmRestrText:
      return RescaleText(c, code, ap);
    case kCgmEllipse: case kCgmEllipArc: case kCgmArc3Pt:
      return RescaleFixedPoints(c, code, va_arg(ap, const CgmPoint*));
    case kCgmArc3PtClose: case kCgmArcCtr: case kCgmArcCtrClose: case kCgmEllipArcClose: case kCgmCircle:
      return RescaleArc(c, code, ap);
    case kCgmPolygonSet:
      return RescalePolygonSet(c, va_arg(ap, const CgmPolygonSet*));
    case kCgmPolyBezier: case kCgmSymbol:
      return RescaleCurveOrSymbol(c, code, ap);
    case kCgmCellArray: case kCgmBegTileArray:
      return RescaleRaster(c, code, ap);
    case kCgmVdcExt: case kCgmMaxVdcExt: case kCgmClipRect: case kCgmRect: case kCgmCharOri: case kCgmPatSize:
    case kCgmSymbolOri:
      return RescaleTwoPoints(c, code, va_arg(ap, const CgmPoint*));
    case kCgmLineWidth: case kCgmEdgeWidth: case kCgmMarkerSize:
      return RescaleSizeSpec(c, code, va_arg(ap, const CgmSizeSpec*));
    default:
      return RescaleAttribute(c, code, ap);
  }
}

// This list decides which elements go to RescaleGeometry and, apart from CHARACTER ORIENTATION,
// which ones are measured for size. A code added here also needs its own case there or in
// RescaleAttribute, or its argument would be read as an application structure attribute.
bool IsRescaled(int32_t code) {
  switch (code) {
    case kCgmLine: case kCgmPolygon: case kCgmIncrLine: case kCgmDisjtLine: case kCgmText: case kCgmRestrText:
    case kCgmEllipse: case kCgmEllipArc: case kCgmArc3Pt: case kCgmArc3PtClose: case kCgmArcCtr:
    case kCgmArcCtrClose: case kCgmEllipArcClose: case kCgmCircle: case kCgmPolygonSet: case kCgmPolyBezier:
    case kCgmSymbol: case kCgmCellArray: case kCgmBegTileArray: case kCgmVdcExt: case kCgmMaxVdcExt:
    case kCgmClipRect: case kCgmRect: case kCgmCharOri: case kCgmPatSize: case kCgmSymbolOri: case kCgmLineWidth:
    case kCgmEdgeWidth: case kCgmMarkerSize: case kCgmCharHeight: case kCgmFillRefPt: case kCgmSymbolSize:
    case kCgmLineEdgeTypeDef: case kCgmInterpInt: case kCgmApsAttr:
      return true;
    default:
      return false;
  }
}

// Elements without VDC values, written as they came; anything not named here
// or above is beyond the rewrite and sends the metafile to the plain copy.
bool IsCopiedAsItIs(int32_t code) {
  switch (code) {
    case kCgmLineType: case kCgmMfVersion: case kCgmColrPrec: case kCgmColrIndexPrec: case kCgmMaxColrIndex:
    case kCgmLineIndex: case kCgmMarkerIndex: case kCgmMarkerType: case kCgmTextIndex: case kCgmTextFontIndex:
    case kCgmCharSetIndex: case kCgmAltCharSetIndex: case kCgmFillIndex: case kCgmHatchIndex: case kCgmPatIndex:
    case kCgmEdgeType: case kCgmBegSeg: case kCgmBegProtRegion: case kCgmLineJoin: case kCgmRestrTextType:
    case kCgmEdgeJoin: case kCgmSymbolLibIndex: case kCgmIntStyle: case kCgmTextPrec: case kCgmTextPath:
    case kCgmGenTextPathMode: case kCgmTransparency: case kCgmClip: case kCgmEdgeVis: case kCgmColrMode:
    case kCgmLineWidthMode: case kCgmMarkerSizeMode: case kCgmEdgeWidthMode: case kCgmLineClipMode:
    case kCgmMarkerClipMode: case kCgmEdgeClipMode: case kCgmCharCoding: case kCgmIntegerPrec: case kCgmIndexPrec:
    case kCgmRealPrec: case kCgmProtRegion: case kCgmLineCap: case kCgmEdgeCap: case kCgmMfDesc:
    case kCgmMfElemList: case kCgmAsf: case kCgmLineColr: case kCgmFillColr: case kCgmEdgeColr: case kCgmBackColr:
    case kCgmAuxColr: case kCgmMarkerColr: case kCgmTextColr: case kCgmCharExpan: case kCgmCharSpace:
    case kCgmMitreLimit: case kCgmLineTypeInitOffset: case kCgmEdgeTypeInitOffset: case kCgmTextAlign:
    case kCgmTextScoreType: case kCgmTranspCellColr: case kCgmPatTable: case kCgmApndText: case kCgmTile:
    case kCgmBitonalTile: case kCgmBegAps: case kCgmEndMf: case kCgmBegApsBody: case kCgmEndAps:
    case kCgmEndTileArray: case kCgmConnEdge: case kCgmEndSeg: case kCgmBegFigure: case kCgmEndFigure:
    case kCgmEndProtRegion: case kCgmBegCompoTextPath: case kCgmEndCompoTextPath: case kCgmNewRegion:
      return true;
    default:
      return false;
  }
}

// What the copy of the second pass does not write unchanged: the structure,
// the lists and tables, and the descriptor elements that the rewrite
// replaces.
int RescaleStructure(RescaleContext* c, int32_t code, va_list ap) {
  // The writer is used below only when rewriting; the measuring pass just updates the context.
  CgmWriterHandle w = c->writer;
  switch (code) {
    case kCgmBegMf: case kCgmBegPic: {
      const auto* name = va_arg(ap, const CgmString*);
      // Each picture starts from the mode set in the metafile defaults, so a mode chosen in one
      // picture does not reach the next.
      if (code == kCgmBegPic) c->interiorStyleMode = c->defaultInteriorStyleMode;
      return c->rewriting && name ? CgmWriteStringElement(w, code, name) : 0;
    }
    case kCgmBegPicBody: case kCgmEndPic:
      return c->rewriting ? CgmWriteNoParamElement(w, code) : 0;
    case kCgmBegMfDefaults:
      c->inDefaults = true;
      return c->rewriting ? CgmWriteBegMfDefaults(w) : 0;
    case kCgmEndMfDefaults:
      c->inDefaults = false;
      return c->rewriting ? CgmWriteEndMfDefaults(w) : 0;
    case kCgmIntStyleMode: {
      const int mode = va_arg(ap, int);
      c->interiorStyleMode = static_cast<uint32_t>(mode);
      // Within the defaults the mode also becomes the starting value for later pictures; elsewhere
      // it holds until the next change or picture.
      if (c->inDefaults) c->defaultInteriorStyleMode = c->interiorStyleMode;
      return c->rewriting ? CgmWriteModeElement(w, code, c->interiorStyleMode) : 0;
    }
    case kCgmScaleMode: {
      // Two values are passed for this element and have to be taken in this order, the mode before
      // the factor.
      const int mode = va_arg(ap, int);
      const double factor = va_arg(ap, double);
      if (!c->rewriting) {
        if (!std::isfinite(factor)) c->notFinite = true;
        // The first factor replaces the initial value, and later ones count only when larger.
        // Factors 0.1, 0.5 and 0.2 leave 0.5, so the coarsest picture decides whether a rewrite is
        // worthwhile.
        c->metricFactor = c->sawScalingMode ? std::max(c->metricFactor, factor) : factor;
        c->sawScalingMode = true;
        return 0;
      }
      // Dividing keeps the physical size: at scale 4 a factor of 0.5 becomes 0.125, as a length
      // now takes four times as many units.
      return CgmWriteScaleMode(w, static_cast<uint32_t>(mode), factor / c->scale);
    }
    case kCgmVdcType:
      // The source's type is ignored, because every VDC value is written as an integer.
      return c->rewriting ? CgmWriteVdcType(w, kCgmVdcInteger) : 0;
    // Either precision element is replaced by the 16-bit integer one, as a real precision would
    // describe values that no longer occur. A metafile with both gets the same element twice.
    case kCgmVdcRealPrec: case kCgmVdcIntegerPrec:
      return c->rewriting ? CgmWriteIntegerPrecElement(w, kCgmVdcIntegerPrec, 16, 0) : 0;
    case kCgmFontList: case kCgmSymbolLibList: {
      const auto* list = va_arg(ap, const CgmStringList*);
      return c->rewriting && list ? CgmWriteStringListElement(w, code, list) : 0;
    }
    case kCgmCharSetList: {
      const auto* list = va_arg(ap, const CgmCharSetList*);
      return c->rewriting && list ? CgmWriteCharSetList(w, list) : 0;
    }
    case kCgmFontProp: {
      const auto* props = va_arg(ap, const CgmFontProperties*);
      return c->rewriting && props ? CgmWriteFontProp(w, props) : 0;
    }
    case kCgmColrTable: {
      const auto* table = va_arg(ap, const CgmColourTable*);
      return c->rewriting && table ? CgmWriteColrTable(w, table) : 0;
    }
    case kCgmColrValueExt: {
      // Both pointers are taken before either is tested, minimum first, as they are passed.
      const auto* minimum = va_arg(ap, const uint32_t*);
      const auto* maximum = va_arg(ap, const uint32_t*);
      return c->rewriting && minimum && maximum ? CgmWriteColrValueExt(w, minimum, maximum) : 0;
    }
    case kCgmSymbolColr: {
      const auto* colour = va_arg(ap, const CgmColour*);
      return c->rewriting && colour ? CgmWriteColourElement(w, code, colour) : 0;
    }
    case kCgmMessage: {
      const auto* message = va_arg(ap, const CgmMessage*);
      return c->rewriting && message ? CgmWriteMessage(w, message) : 0;
    }
    case kCgmEscape: case kCgmApplData: {
      const auto* escape = va_arg(ap, const CgmEscape*);
      return c->rewriting && escape ? CgmWriteEscapeElement(w, code, escape) : 0;
    }
    default:
      if (IsCopiedAsItIs(code)) return c->rewriting ? CopyElementUnchanged(w, code, ap) : 0;
      // The mark makes RescaleOne stop the read; Measure then fails, or Rewrite ends with kCannot,
      // and either way the plain copy follows.
      c->untransformable = true;
      return 0;
  }
}

// Handles one element for either pass; 0 lets the reader go on and 1 asks it to stop. A value that
// is not finite does not stop the read, since RescaleMetafile tests that mark after measuring.
CgmCallbackResult RescaleOne(const CgmCallbackInfo* info, va_list ap) {
  if (!info || !info->userData) return 1;
  // The context travels as an integer in userData; Measure and Rewrite make the matching
  // conversion when they start the read, and the context must outlive it.
  auto* c = reinterpret_cast<RescaleContext*>(static_cast<uintptr_t>(info->userData));
  if (c->rewriting && !c->writer) return 1;
  const int32_t code = info->elementCode;
  const int st = IsRescaled(code) ? RescaleGeometry(c, code, ap) : RescaleStructure(c, code, ap);
  // The failing status is kept so that Rewrite can tell a failed write from a failed read
  // afterwards.
  if (st != 0) c->writeStatus = st;
  // An element that cannot be carried over ends the rewrite at once: the
  // plain copy follows.
  return st != 0 || c->untransformable || c->outOfRange ? 1 : 0;
}

// Releases the reader on every way out of Measure and Rewrite, including the early returns.
struct ReaderGuard {
  CgmReaderHandle reader = nullptr;
  ~ReaderGuard() { CgmReaderDestroy(&reader); }
};

// The measuring pass decodes only what carries sizes or changes how they
// are read; everything else is skipped undecoded.
void InstallMeasuring(CgmReaderHandle reader) {
  // CHARACTER ORIENTATION is left out because RescaleTwoPoints would note nothing for it.
  for (int32_t code = 0; code < kCgmElementCount; ++code)
    if (IsRescaled(code) && code != kCgmCharOri) CgmReaderSetCallback(reader, code, CgmMeasureExtentsCallback);
  // These carry no coordinates but steer the pass: the scale mode gives the metric factor, and the
  // others set the interior style mode that decides whether pattern sizes and interpolation
  // geometry count.
  for (int32_t code : {kCgmScaleMode, kCgmIntStyleMode, kCgmBegPic, kCgmBegMfDefaults, kCgmEndMfDefaults})
    CgmReaderSetCallback(reader, code, CgmMeasureExtentsCallback);
}

// An element that the reader has no decoder for never reaches a callback;
// seeing one means the rewrite would lose it.
bool SawUndecodedElement(const CgmReader* reader) {
  // The counts are filled by the read, so this has an answer only after CgmReaderRead has run.
  for (int32_t code = 0; code < kCgmElementCount; ++code)
    if (reader->countByCode[code] != 0 && reader->decoders[code] == nullptr) return true;
  return false;
}

// Copies from the start of one file to the current position of the other, which is not moved
// first. A failed sync counts as a failed copy.
bool CopyHandle(platform::FileHandle from, platform::FileHandle to) {
  if (!platform::SeekToStart(from)) return false;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[65536]);
  if (!buffer) return false;
  for (;;) {
    uint64_t got = 0;
    if (!platform::ReadFile(from, buffer.get(), 65536, &got)) return false;
    // Zero bytes without an error mark the end; a short read is written at its actual length and
    // the loop goes on.
    if (got == 0) break;
    if (!platform::WriteFile(to, buffer.get(), got)) return false;
  }
  return platform::SyncFile(to);
}

RescaleResult Failed(int code) {
  RescaleResult r;
  r.outcome = RescaleOutcome::kFailed;
  r.messageCode = code;
  return r;
}

// The scale is reported although it was not applied; 0 says that none was derived.
RescaleResult CopyUnchanged(platform::FileHandle source, platform::FileHandle host, double scale) {
  if (!CopyHandle(source, host)) return Failed(filter::kMsgWriteError);
  RescaleResult r;
  r.outcome = RescaleOutcome::kCopied;
  r.scale = scale;
  return r;
}

// Measures the whole metafile: false when it could not be read through.
bool Measure(WImportDataManager* input, RescaleContext* c) {
  // Both passes share one input, so each rewinds before it creates its reader.
  if (!input->Rewind()) return false;
  ReaderGuard reader;
  if (CgmReaderCreate(&reader.reader, input) != 0) return false;
  InstallMeasuring(reader.reader);
  const int status = CgmReaderRead(reader.reader, 1, reinterpret_cast<uintptr_t>(c));
  // An element without a decoder counts as a failed measurement, so such a metafile is copied
  // before any rewrite starts.
  return status == 0 && !SawUndecodedElement(reader.reader);
}

// kCannot leads to the plain copy, while kFailed is reported to the caller as an error.
enum class RewriteEnd { kDone, kCannot, kFailed };

// Rewrites into output; kCannot when an element or value cannot be carried
// over, kFailed with *message for a failure of the read or the write.
RewriteEnd Rewrite(WImportDataManager* input, platform::FileHandle output, RescaleContext* c, int* message) {
  *message = filter::kMsgWriteError;
  if (!input->Rewind()) {
    *message = filter::kMsgReadError;
    return RewriteEnd::kFailed;
  }
  ReaderGuard reader;
  if (CgmReaderCreate(&reader.reader, input) != 0) {
    *message = filter::kMsgOutOfMemory;
    return RewriteEnd::kFailed;
  }
  CgmRewriteInstallCallbacks(reader.reader);
  // The sink is local, so the writer has to be destroyed before this function returns.
  WExportDataManager sink(output, 0);
  if (CgmWriterCreate(&c->writer, &sink, 1) != 0) {
    *message = filter::kMsgOutOfMemory;
    return RewriteEnd::kFailed;
  }
  // Set once the writer exists, because RescaleOne stops the read when asked to rewrite without
  // one.
  c->rewriting = true;
  const int status = CgmReaderRead(reader.reader, 0, reinterpret_cast<uintptr_t>(c));
  // Has to be read before the writer is destroyed on the next line. It joins failures returned
  // through a callback with those recorded in the writer itself.
  const bool writerFailed = c->writeStatus != 0 || c->writer->status < 0;
  const int flush = CgmWriterDestroy(&c->writer);
  // The order of these tests matters. A callback that asks to stop can also affect the read's
  // status, so the marks are checked first and write failures next; otherwise a case for the plain
  // copy could be reported as a read error.
  if (c->untransformable || c->outOfRange || SawUndecodedElement(reader.reader)) return RewriteEnd::kCannot;
  if (writerFailed || flush != 0) return RewriteEnd::kFailed;
  if (status != 0) {
    *message = filter::kMsgReadError;
    return RewriteEnd::kFailed;
  }
  return RewriteEnd::kDone;
}

}  // namespace

// Both passes read the elements through the same code; only the context
// says whether values are noted or changed and written.
CgmCallbackResult CgmMeasureExtentsCallback(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  // RescaleOne takes what it needs from the list, which is then only ended here.
  const CgmCallbackResult result = RescaleOne(info, ap);
  va_end(ap);
  return result;
}

CgmCallbackResult CgmRewriteElementCallback(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const CgmCallbackResult result = RescaleOne(info, ap);
  va_end(ap);
  return result;
}

// Every element reaches the rewrite, so that none is lost unseen: one it
// cannot carry over stops it.
void CgmRewriteInstallCallbacks(CgmReaderHandle reader) {
  for (int32_t code = 0; code < kCgmElementCount; ++code)
    CgmReaderSetCallback(reader, code, CgmRewriteElementCallback);
}

// Both axes use the same scale and no offset, so proportions hold up to rounding and the origin
// stays at 0.
void CgmTransformPoint(RescaleContext* c, CgmPoint* point) {
  Coordinate(c, &point->x);
  Coordinate(c, &point->y);
}

// Without translation a vector scales as a point does.
void CgmTransformVector(RescaleContext* c, CgmPoint* vector) { CgmTransformPoint(c, vector); }

// Differs from Coordinate in keeping a non-zero size at least 1 in magnitude after rounding.
void CgmScaleSize(RescaleContext* c, CgmVdc* size) {
  const double d = ValueOf(*size);
  if (!c->rewriting) {
    Note(c, d);
    return;
  }
  *size = IntegerVdc(ScaledInteger(c, d, true));
}

// Leaves host with the rewritten metafile or an unchanged copy, and the outcome tells which; a
// failure carries a message code instead.
RescaleResult RescaleMetafile(const std::u16string& path, platform::FileHandle host) {
  if (host == platform::kInvalidFile) return Failed(filter::kMsgWriteError);
  platform::UniqueFile source(platform::OpenForReadWrite(path));
  if (!source.valid()) return Failed(filter::kMsgReadError);
  std::unique_ptr<WImportDataManager> input(new (std::nothrow) WImportDataManager(source.get()));
  if (!input) return Failed(filter::kMsgOutOfMemory);

  // One context serves both passes, so what measuring learned, such as the default interior style
  // mode, is still there for the rewrite.
  RescaleContext context;
  // A metafile that cannot be measured through, or whose values span
  // nothing, is not worth the risk of a rewrite.
  if (!Measure(input.get(), &context) || context.notFinite || !(context.largest > 0))
    return CopyUnchanged(source.get(), host, 0);
  // Maps the largest magnitude onto the target: if it is 500, a value of 250 lands on half of
  // kRescaleTarget. The check above rules out a division by zero.
  const double scale = kRescaleTarget / context.largest;
  // Without a scale mode element the fixed factor stands in for the measured one.
  const double factor = context.sawScalingMode ? context.metricFactor : 0.0001;
  // The quotient is what one step of the new integers stands for: a factor of 1 at scale 50 gives
  // 0.02. Above the limit, rounding would be too coarse, so the original values are kept.
  if (factor / scale > kRescaleCoarsestMm) return CopyUnchanged(source.get(), host, scale);

  // The rewrite goes to a file of its own first, so that the host's file
  // gets either the whole result or the plain copy.
  platform::TempFile staged;
  if (!staged.Create(u"CGM")) return Failed(filter::kMsgOutOfMemory);
  // Has to be set before Rewrite, whose callbacks multiply and divide by it.
  context.scale = scale;
  int message = 0;
  const RewriteEnd end = Rewrite(input.get(), staged.handle(), &context, &message);
  // Nothing has been written to host yet, so the plain copy does not follow on from partial
  // output.
  if (end == RewriteEnd::kCannot) return CopyUnchanged(source.get(), host, scale);
  if (end == RewriteEnd::kFailed) return Failed(message);
  // The rewritten bytes reach host only here, after the read, the writer and its closing have all
  // succeeded.
  if (!CopyHandle(staged.handle(), host)) return Failed(filter::kMsgWriteError);
  RescaleResult r;
  r.outcome = RescaleOutcome::kRewritten;
  r.scale = scale;
  return r;
}
