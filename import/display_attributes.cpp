/*
 * Turns the current attribute state into host outlines, fills and lenses, and draws through the
 * port the interpolated interiors that no single fill attribute can hold. ApplyToDispAttrib fills
 * in one group at a time; lines can also go through LineAttributes and NextLineAttributes, which
 * keep the last outline in ctx.lineAttributes. Widths and marker sizes all pass through
 * SizeToHost, which scales them by the picture and holds them to a minimum. The state is not read
 * only here: asking for a size can write a default into it or correct a bundle index. A shape
 * calls BeginFillClipGroup before it is drawn and EndFillClipGroup after, with the interior style
 * unchanged between them.
 */
#include "import/display_attributes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "model/document.h"

namespace cgmimport {

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kPi = 3.14159265358979323846;
// The nominal line and edge width that a scaled size multiplies, and the
// width a picture without one draws in absolute mode, as a part of the larger
// side of the VDC extent.
constexpr double kNominalWidthPerSide = 1.0 / 1000.0;
// Markers are ten times larger: a marker as thin as a line would be a speck,
// and producers and viewers draw a scale of 1 about a hundredth of the page.
constexpr double kNominalMarkerPerSide = 1.0 / 100.0;

// The tolerance is absolute, not relative to the operands, so it catches zero and rounding dust
// but not a small real length such as 1e-9.
bool NearZero(double v) { return std::fabs(v) <= kEpsilon; }

int32_t ToInt(double v) { return TruncateToInt32(v); }

// The size record a width or size comes from, following the bundle rule.
template <typename Bundle>
const CgmSizeSpec* BundledSize(std::vector<Bundle>& table, int32_t* index, const CgmSizeSpec Bundle::*member) {
  // Null tells the caller that there is no table to follow, and it goes on to the individual size.
  if (table.empty()) return nullptr;
  const int64_t n = static_cast<int64_t>(table.size());
  if (*index < 1 || *index > n - 1) {
    *index = 1;
    return &(table.front().*member);
  }
  return &(table[static_cast<size_t>(*index)].*member);
}

// The larger side of the picture's VDC extent, untruncated: real extents
// of a few units still give a nominal width.
double LargerVdcSide(const WCGMDocument& doc) {
  if (doc.metafile.vdcType > 1) return 0.0;
  const CgmVdc* e = doc.currentPicture.vdcExtent;
  // Absolute differences, because the corners may come in either order: (297, 0) to (0, 210) still
  // gives 297.
  const double side = std::max(std::fabs(VdcToDouble(e[2]) - VdcToDouble(e[0])),
                               std::fabs(VdcToDouble(e[3]) - VdcToDouble(e[1])));
  // An infinite or NaN side counts as 0, so it cannot spread into the sizes made from it.
  return std::isfinite(side) ? side : 0.0;
}

// The nominal line width in host units.
double NominalWidthHost(const WCGMDocument& doc) {
  const double w = LargerVdcSide(doc) * kNominalWidthPerSide;
  const Matrix2x3& m = doc.widthMatrix;
  // The first row of the width matrix applied to the point (w, w). Unlike SizeToHost this keeps no
  // minimum, since the result is a factor for a repeat length and not a width to draw.
  return w * m.a + w * m.b + m.c;
}

// The value of a size record in host units. A scaled size multiplies a
// nominal size that follows the picture, perSide of its larger VDC side, as
// the default absolute size does, so that a drawing keeps its weight whatever
// its page size.
int32_t SizeToHost(WCGMDocument& doc, CgmSizeSpec* record, uint32_t* given, uint32_t pictureMode, bool individual,
                   double perSide) {
  // Runs only for an individual size that the file has not set. The result is written back and
  // marked as given, so it is worked out once and later calls use the stored value.
  if (individual && *given == 0) {
    if (pictureMode == 0) {
      // A larger side of 32767 gives a line width of 32.767, cut to 32, and a marker size of 327.
      const int32_t side = TruncateToInt32(doc.largerVdcSide * perSide);
      record->mode = 0;
      record->value = doc.metafile.vdcType == kCgmVdcReal ? VdcReal(side) : VdcInteger(side);
      *given = 1;
    } else if (doc.metafile.vdcType == kCgmVdcReal && record->mode == 0 && record->value.tag != kCgmVdcReal) {
      // The default is still held as an integer while the metafile's VDCs are real: the number
      // stays the same and only its kind changes.
      record->value = VdcReal(static_cast<double>(record->value.i));
      *given = 1;
    }
  }
  const double v = doc.metafile.vdcType > 1 ? 0.0 : VdcToDouble(record->value);
  // A mode other than 0 or 1 leaves this at 0, which ends as the minimum width unless the matrix
  // offset raises it.
  double w = 0.0;
  if (record->mode == 0) {
    w = v;
  } else if (record->mode == 1) {
    w = v * LargerVdcSide(doc) * perSide;
  }
  const Matrix2x3& m = doc.widthMatrix;
  w = w * m.a + w * m.b + m.c;
  if (!(w >= kMinimumHostWidth)) w = kMinimumHostWidth;  // also NaN
  return RoundToInt32(w);
}

// Creates the outline only when there is none, so what an earlier group put into attr is kept.
OutlineAttr& EnsureOutline(DispAttrib& attr) {
  if (!attr.outline) attr.outline.emplace();
  return *attr.outline;
}

FillAttr& EnsureFill(DispAttrib& attr) {
  if (!attr.fill) attr.fill.emplace();
  return *attr.fill;
}

// The path begins and ends at the origin, which closes it. There is one node byte for each point,
// so the two lists must change together.
LineEndShape Triangle() {
  return {{{0, 0}, {-580000, 388620}, {-580000, -388874}, {0, 0}}, {0x0C, 0x44, 0x44, 0x48}};
}

// Four curved quarters: one start point, then two control points and an end point for each
// quarter, 1 + 4 * 3 = 13 points with 13 node bytes. The control offset 139700 is 0.55 of the
// radius 254000, the usual ratio for drawing a round quarter as a cubic curve.
LineEndShape Circle() {
  LineEndShape s;
  s.points = {{0, 254000},       {139700, 254000},  {254000, 139954},  {254000, 0},       {254000, -139954},
              {139700, -254000}, {0, -254000},      {-139700, -254000}, {-254000, -139954}, {-254000, 0},
              {-254000, 139954}, {-139700, 254000}, {0, 254000}};
  s.nodes = {0x2C, 0xC0, 0xC0, 0xA0, 0xC0, 0xC0, 0xA0, 0xC0, 0xC0, 0xA0, 0xC0, 0xC0, 0xA8};
  return s;
}

void SetDashes(OutlineAttr& o, std::initializer_list<uint32_t> dashes) {
  o.type = kOutlineDashed;
  o.dashes.assign(dashes);
  // Needs o.width to be set already: a width of 762 gives 762 + 8466 = 9228.
  o.dashLength = o.width + 8466;
}

// Adds in 64 bits and stops at the 32-bit maximum, so that very long dashes cannot wrap round to a
// small sum.
uint32_t SumOf(const std::vector<uint32_t>& v) {
  uint64_t s = 0;
  for (uint32_t e : v) s += e;
  return static_cast<uint32_t>(std::min<uint64_t>(s, UINT32_MAX));
}

// No element drops below 1, so no dash or gap disappears: {4, 1} becomes {2, 1} and then {1, 1},
// where the sum stops shrinking. The callers watch for that point.
void HalveAll(std::vector<uint32_t>& v) {
  for (auto& e : v) {
    e /= 2;
    if (e == 0) e = 1;
  }
}

// The first definition with the type wins. The pointer goes into the state's own list and lasts
// only as long as that list is unchanged.
const LineTypeDefinition* FindLineType(const WGraphicState& state, int32_t type) {
  for (const auto& d : state.lineTypeDefinitions)
    if (d.lineType == type) return &d;
  return nullptr;
}

// Brings the defined pattern to small whole numbers, then finds how many times it fits the repeat
// length, halving the pattern while too few fit. Returns 0 with the outline untouched when the
// type has no definition, and the caller then picks a fallback.
int ApplyUserLineType(const WGraphicState& state, int32_t lineType, OutlineAttr& o, const WCGMDocument& doc) {
  const LineTypeDefinition* def = FindLineType(state, lineType);
  if (!def) return 0;
  // A single element has no gap to alternate with, so the line is solid.
  if (def->dashes.size() == 1) {
    o.type = kOutlineSolid;
    return 1;
  }
  std::vector<uint32_t> elements;
  const size_t n = std::min(def->dashes.size(), kMaxDashElements);
  // Lengths below 1 are raised to 1, and elements beyond kMaxDashElements are dropped.
  for (size_t i = 0; i < n; ++i) elements.push_back(def->dashes[i] < 1 ? 1u : static_cast<uint32_t>(def->dashes[i]));
  uint32_t smallest = 0;
  for (uint32_t e : elements)
    if (e != 0 && (smallest == 0 || e < smallest)) smallest = e;
  // Shrinks the pattern until its smallest element is near 10, keeping the proportions apart from
  // integer rounding: {100, 50} has d = 5 and becomes {20, 10}. With a smallest element under 10,
  // d is 0 and nothing changes.
  if (const uint32_t d = smallest / 10; d > 0)
    for (auto& e : elements) e /= d;
  const uint32_t sum = SumOf(elements);
  double factor = 1.0;
  // A mode without a branch here keeps the factor 1, so the repeat length is taken as it stands.
  if (def->repeatLength.mode == 0) factor = doc.currentPicture.GetHostUnitsPerVdcUnit();
  else if (def->repeatLength.mode == 1) factor = NominalWidthHost(doc);  // scaled like a line width
  else if (def->repeatLength.mode == 3) factor = 10000.0;
  const double length = VdcToDouble(def->repeatLength.value) * factor;
  int32_t repetitions = 1;
  if (sum != 0) {
    if (NearZero(length)) {
      repetitions = 0;
    } else {
      // With {20, 10} the sum is 30. A length of 600 gives r = 20 and is used directly; a length
      // of 240 gives only 8, so the pattern is halved to {10, 5} and FitDashCount returns 240 / 15
      // = 16.
      const double r = length / sum;
      if (r > 10) {
        repetitions = ToInt(r);
      } else if (NearZero(r)) {
        repetitions = 1;
      } else {
        HalveAll(elements);
        const uint32_t halved = SumOf(elements);
        repetitions = halved <= 0.9 * sum ? FitDashCount(length, halved, elements) : ToInt(length / halved);
      }
    }
  }
  o.dashes = std::move(elements);
  o.dashLength = repetitions;
  o.type = kOutlineDashed;
  return 1;
}

host::CLR_COLORSPEC OutlineColour(WGraphicState& state, WCGMDocument& doc, bool edge) {
  const bool bundled = state.IsBundled(edge ? kAsfEdgeColour : kAsfLineColour);
  // The bundle flag is looked up separately for edge and line, so one can take its colour from a
  // bundle while the other uses the state's own.
  const CgmColour colour = edge ? (bundled ? state.GetBundledEdgeColour(doc) : state.edgeColour)
                                : (bundled ? state.GetBundledLineColour(doc) : state.lineColour);
  return state.ResolveColour(colour);
}

// Fills in the outline for a line or an edge. The order matters: the width comes before the line
// type, because SetDashes builds on it, and the line type before the cap, because the cap depends
// on whether the outline is dashed.
void ApplyOutline(WGraphicState& state, ImportCallbackContext& ctx, DispAttrib& attr, bool edge) {
  WCGMDocument& doc = *ctx.document;
  OutlineAttr& o = EnsureOutline(attr);
  o.matrix = Matrix2x3::Identity();
  o.width = edge ? GetEdgeWidthHost(state, doc) : GetLineWidthHost(state, doc);
  // An invisible edge never reaches the line type, which would turn the outline on again.
  if (edge && state.edgeVisibility == 0) {
    o.type = kOutlineNone;
    o.dashes.clear();
  } else if (!ApplyLineTypeToOutline(state, edge ? state.GetEdgeType(doc) : state.GetLineType(doc), o, doc)) {
    // A user-defined type without its definition: drawn as line type 1.
    o.type = kOutlineSolid;
    o.dashes.clear();
  }
  o.percentage = 100;
  o.colour = OutlineColour(state, doc, edge);
  o.cap = MapCapOrJoin(edge ? state.edgeCap : state.lineCap);
  // The host has one cap for the line's ends and its dashes. Unless the file
  // asks dashes to match the line cap, they end flat: a round or square cap on
  // every dash closes gaps as long as the line is wide, and dashed lines would
  // draw solid.
  if (o.type == kOutlineDashed && (edge ? state.edgeDashCap : state.lineDashCap) != 3) o.cap = 0;
  o.join = MapCapOrJoin(edge ? state.edgeJoin : state.lineJoin);
  // Join 0 is the one join that has a mitre limit; for the others the field is left alone.
  if (o.join == 0) o.mitreLimit = state.mitreLimit;
}

// Comparing bit patterns lets a NaN match itself. 0.0 and -0.0 count as different, which costs no
// more than one needless rebuild.
uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }
// The low part is cut to 32 unsigned bits first; without that a negative value such as line type
// -1 would spread its sign over the high half.
uint64_t Pair(int64_t low, int64_t high) { return static_cast<uint32_t>(low) | static_cast<uint64_t>(high) << 32; }

// Everything ApplyOutline makes a line's outline from but the colour, taken
// after it ran: its changes to the state (the width made explicit, the
// bundle index brought into range) are then in, and a line with the same
// inputs gets the same outline. A VDC value counts by its value and whether
// it is real, as the sizes read it. The picture's larger side is left out:
// it is read only while the width is not yet explicit. Neither the bundles
// nor the line type definitions are in: a line that takes its width or type
// from them is made anew each time.
LineOutlineInputs TakeLineOutlineInputs(const WGraphicState& s, const WCGMDocument& doc) {
  const CgmVdc* e = doc.currentPicture.vdcExtent;
  const Matrix2x3& m = doc.widthMatrix;
  LineOutlineInputs in;
  in.typeAndCap = Pair(s.lineType, s.lineCap);
  in.joinAndDashCap = Pair(s.lineJoin, s.lineDashCap);
  in.mitreLimit = Bits(s.mitreLimit);
  in.widthModeAndKind = Pair(s.lineWidth.mode, s.lineWidth.value.tag == kCgmVdcReal);
  in.width = Bits(VdcToDouble(s.lineWidth.value));
  in.widthGivenAndPictureMode = Pair(s.vdcTypeFlags.lineWidth, doc.currentPicture.lineWidthMode);
  in.bundleIndexAndCount =
      Pair(s.lineBundleIndex, static_cast<int64_t>(doc.currentPicture.lineBundles.size()));
  in.vdcType = doc.metafile.vdcType;
  in.extent[0] = Bits(VdcToDouble(e[0]));
  in.extent[1] = Bits(VdcToDouble(e[1]));
  in.extent[2] = Bits(VdcToDouble(e[2]));
  in.extent[3] = Bits(VdcToDouble(e[3]));
  in.widthMatrix[0] = Bits(m.a);
  in.widthMatrix[1] = Bits(m.b);
  in.widthMatrix[2] = Bits(m.c);
  return in;
}

CgmColour FillColourOf(WGraphicState& state, WCGMDocument& doc) {
  if (!state.IsBundled(kAsfFillColour)) return state.fillColour;
  auto& table = doc.currentPicture.fillBundles;
  // A bundled colour without a table to look in falls back to the individual fill colour.
  if (table.empty()) return state.fillColour;
  int32_t& index = state.fillBundleIndex;
  if (index < 1 || index > static_cast<int64_t>(table.size()) - 1) {
    index = 1;
    return table.front().colour;
  }
  return table[static_cast<size_t>(index)].colour;
}

void ApplyFill(WGraphicState& state, ImportCallbackContext& ctx, DispAttrib& attr) {
  FillAttr& f = EnsureFill(attr);
  switch (state.interiorStyle) {
    case 1:
      f.type = kFillUniform;
      f.colour = state.ResolveColour(FillColourOf(state, *ctx.document));
      break;
    case 2:
      // Pattern cells need host raster images, which the port does not take
      // yet: the pattern is left out as when the table has no entry.
      break;
    case 3: break;  // the hatch is built with the clip group
    // Sets a fill for interpolation style 1 only. Style 2 is drawn piece by piece in the clip
    // group, and f stays as it was.
    case 6: ApplyInterpolatedInterior(state, f); break;
    // A style without a case gives a shape with no fill, which can still have its edge.
    default: f.type = kFillNone; break;
  }
}

void ApplyTransparency(const WGraphicState& state, DispAttrib& attr) {
  // Returns without touching attr, so a lens that is already there stays.
  if (state.transparency == 0) return;
  LensAttr lens;
  lens.kind = 5;
  lens.fill.type = kFillUniform;
  lens.fill.colour = host::CLR_COLORSPEC::MakeRGB(0, 0, 0);
  lens.mode = 2;
  attr.lens = std::move(lens);
}

// The result lies between -180 and 180, and atan2 takes both signs into account: (1, 1) gives 45
// and (-1, 1) gives 135. A zero vector gives 0.
double AngleDegrees(double x, double y) { return std::atan2(y, x) * 180.0 / kPi; }

// The unit of the host's hatch angles: 45 degrees becomes 45000000, like the constants in
// BuildHostHatchFill.
int32_t Millionths(double degrees) { return RoundToInt32(degrees * 1e6); }

const HatchStyleDefinition* FindHatch(const WGraphicState& state, int32_t index) {
  for (const auto& h : state.hatchStyles)
    if (h.hatchIndex == index) return &h;
  return nullptr;
}

// Declared ahead because BeginFillClipGroup calls it before its definition below.
int32_t DrawInterpolatedInterior(WGraphicState& state, ImportCallbackContext& ctx, const HostRect& box);

}  // namespace

int32_t GetLineWidthHost(WGraphicState& state, WCGMDocument& doc) {
  if (state.IsBundled(kAsfLineWidth)) {
    if (const CgmSizeSpec* s = BundledSize(doc.currentPicture.lineBundles, &state.lineBundleIndex, &LineBundle::width)) {
      // A copy, because SizeToHost takes a writable record and a bundle entry must stay as the
      // file defined it. Marking it as given keeps the step for unset sizes out of the way.
      CgmSizeSpec copy = *s;
      uint32_t given = 1;
      return SizeToHost(doc, &copy, &given, doc.currentPicture.lineWidthMode, false, kNominalWidthPerSide);
    }
  }
  // Also reached when the width is bundled but the table is empty. The state's own record and flag
  // are passed, so a default worked out here stays in the state.
  return SizeToHost(doc, &state.lineWidth, &state.vdcTypeFlags.lineWidth, doc.currentPicture.lineWidthMode, true,
                    kNominalWidthPerSide);
}

int32_t GetEdgeWidthHost(WGraphicState& state, WCGMDocument& doc) {
  if (state.IsBundled(kAsfEdgeWidth)) {
    if (const CgmSizeSpec* s = BundledSize(doc.currentPicture.edgeBundles, &state.edgeBundleIndex, &EdgeBundle::width)) {
      CgmSizeSpec copy = *s;
      uint32_t given = 1;
      return SizeToHost(doc, &copy, &given, doc.currentPicture.edgeWidthMode, false, kNominalWidthPerSide);
    }
  }
  return SizeToHost(doc, &state.edgeWidth, &state.vdcTypeFlags.edgeWidth, doc.currentPicture.edgeWidthMode, true,
                    kNominalWidthPerSide);
}

// Works like the line width but with the marker's nominal size: on a side of 1000 a scale of 1 is
// 10 VDC units, where a line would get 1.
int32_t GetMarkerSizeHost(WGraphicState& state, WCGMDocument& doc) {
  if (state.IsBundled(kAsfMarkerSize)) {
    if (const CgmSizeSpec* s =
            BundledSize(doc.currentPicture.markerBundles, &state.markerBundleIndex, &MarkerBundle::size)) {
      CgmSizeSpec copy = *s;
      uint32_t given = 1;
      return SizeToHost(doc, &copy, &given, doc.currentPicture.markerSizeMode, false, kNominalMarkerPerSide);
    }
  }
  return SizeToHost(doc, &state.markerSize, &state.vdcTypeFlags.markerSize, doc.currentPicture.markerSizeMode, true,
                    kNominalMarkerPerSide);
}

// 2 becomes 0, which is a flat cap or a mitred join, and 4 becomes 2. Everything else becomes 1,
// so 1, 3 and unknown values share one shape.
uint32_t MapCapOrJoin(int32_t value) {
  if (value == 2) return 0;
  if (value == 4) return 2;
  return 1;
}

int ApplyLineTypeToOutline(const WGraphicState& state, int32_t lineType, OutlineAttr& o, const WCGMDocument& doc) {
  // Negative types are the user-defined ones and the only ones that can return 0; a positive type
  // succeeds even when it has no case.
  if (lineType < 0) return ApplyUserLineType(state, lineType, o, doc);
  switch (lineType) {
    case 1:
      o.type = kOutlineSolid;
      o.dashes.clear();
      break;
    case 2: case 9: case 12: SetDashes(o, {4, 1}); break;
    case 3: SetDashes(o, {1, 1}); break;
    case 4: case 11: SetDashes(o, {4, 1, 1, 1}); break;
    case 10: SetDashes(o, {2, 1, 1, 1}); break;
    case 5: case 13: SetDashes(o, {4, 1, 1, 1, 1, 1}); break;
    case 6:
      o.type = kOutlineSolid;
      o.ends[1] = Triangle();
      break;
    case 8:
      o.type = kOutlineSolid;
      o.ends[0] = Triangle();
      o.ends[1] = Triangle();
      break;
    case 7:
      o.type = kOutlineSolid;
      o.ends[1] = Circle();
      break;
    default: break;  // 0 and 14 on: the outline as it is
  }
  return 1;
}

// Halves the elements in place until more than 10 repetitions fit. For length 100 and {20, 10}:
// 100 / 30 is 3.3, {10, 5} gives 6.7, {5, 2} gives 14.3, so it returns 14 and leaves {5, 2} for
// the caller to draw with.
int32_t FitDashCount(double length, uint32_t total, std::vector<uint32_t>& elements) {
  for (;;) {
    if (NearZero(length)) return 0;
    if (total == 0) return 1;
    const double r = length / total;
    if (r > 10) return ToInt(r);
    if (NearZero(r) || elements.empty()) return 1;
    HalveAll(elements);
    const uint32_t halved = SumOf(elements);
    if (halved < 1) return 1;
    // Goes round again only if the sum fell by at least a tenth, which makes sure the loop ends.
    // {1, 1} halves to itself, 2 is more than 1.8, and a length of 10 returns 10 / 2 = 5.
    if (halved <= 0.9 * total) {
      total = halved;
      continue;
    }
    return ToInt(length / halved);
  }
}

// Each group writes its own part of attr, so a caller can apply several groups to one DispAttrib.
// A group without a case changes nothing.
void ApplyToDispAttrib(WGraphicState& state, ImportCallbackContext& ctx, DispAttrib& attr, int group) {
  switch (group) {
    case kGroupLine: ApplyOutline(state, ctx, attr, false); break;
    case kGroupEdge: ApplyOutline(state, ctx, attr, true); break;
    // The marker's outline is solid and of minimum width whatever the line type and line width
    // are. The size of the marker is asked for separately, through GetMarkerSizeHost.
    case kGroupMarker: {
      OutlineAttr& o = EnsureOutline(attr);
      o.matrix = Matrix2x3::Identity();
      o.dashes.clear();
      o.type = kOutlineSolid;
      o.width = kMinimumHostWidth;
      o.percentage = 100;
      o.colour = state.ResolveColour(state.markerColour);
      break;
    }
    case kGroupFill: ApplyFill(state, ctx, attr); break;
    case kGroupTransparency: ApplyTransparency(state, attr); break;
    default: break;
  }
}

const DispAttrib& LineAttributes(ImportCallbackContext& ctx) {
  WCGMDocument& doc = *ctx.document;
  WGraphicState& state = doc.currentState;
  LineAttributeCache& cache = ctx.lineAttributes;
  const bool keepable = !state.IsBundled(kAsfLineWidth) && !state.IsBundled(kAsfLineType) && state.lineType >= 0;
  if (keepable && cache.valid && cache.inputs == TakeLineOutlineInputs(state, doc)) {
    // The colour is not among the inputs, so it is resolved again even when the rest of the
    // outline is reused. The revision stays the same on this path.
    cache.attr.outline->colour = OutlineColour(state, doc, false);
    return cache.attr;
  }
  // Starts from cleared attributes, because line types 1 to 5 do not touch the line ends and would
  // otherwise inherit the triangle of an earlier type 6.
  cache.attr.Clear();
  ApplyOutline(state, ctx, cache.attr, false);
  DrawingPort* port = PortOf(ctx);
  // Each rebuilt outline gets a new revision from the port, which tells it apart from the one kept
  // before; without a port it is 0.
  cache.revision = port ? port->NewOutlineRevision() : 0;
  cache.valid = keepable;
  if (keepable) cache.inputs = TakeLineOutlineInputs(state, doc);
  return cache.attr;
}

const DispAttrib& NextLineAttributes(ImportCallbackContext& ctx) {
  LineAttributeCache& cache = ctx.lineAttributes;
  WCGMDocument& doc = *ctx.document;
  WGraphicState& state = doc.currentState;
  // Skips even the comparison of the inputs. Neither this method nor LineAttributes clears
  // settled, so code that changes an input of the outline has to clear it before the next line.
  if (cache.settled) {
    // A bundled colour is as settled as the bundle.
    if (!cache.colourBundled) cache.attr.outline->colour = state.ResolveColour(state.lineColour);
    return cache.attr;
  }
  const DispAttrib& attr = LineAttributes(ctx);
  // An outline that may not be kept is never settled, so the next line goes through LineAttributes
  // again.
  cache.settled = cache.valid;
  cache.colourBundled = state.IsBundled(kAsfLineColour);
  return attr;
}

// Makes one family of parallel lines for each angle, so two angles give a cross hatch. Indexes 1
// to 6 have fixed angles; others take the direction of the vectors in the file's hatch definition.
int BuildHostHatchFill(const WGraphicState& state, ImportCallbackContext& ctx, FillAttr& fill) {
  std::vector<int32_t> angles;
  switch (state.hatchIndex) {
    case 1: angles = {0}; break;
    case 2: angles = {90000000}; break;
    case 3: angles = {45000000}; break;
    case 4: angles = {135000000}; break;
    case 5: angles = {0, 90000000}; break;
    case 6: angles = {45000000, 135000000}; break;
    default: {
      const HatchStyleDefinition* def = FindHatch(state, state.hatchIndex);
      // Returns before the fill is touched, so an unknown hatch leaves it as it was.
      if (!def || (def->style != 1 && def->style != 2)) return 0;
      angles.push_back(Millionths(AngleDegrees(VdcToDouble(def->startX), VdcToDouble(def->startY))));
      if (def->style == 2) angles.push_back(Millionths(AngleDegrees(VdcToDouble(def->endX), VdcToDouble(def->endY))));
      break;
    }
  }
  fill.type = kFillHatch;
  fill.hatchScale[0] = fill.hatchScale[1] = 1.0;
  // Without transparency the gaps between the lines are painted white; otherwise the background is
  // not set here.
  if (state.transparency == 0) fill.hatchBackground = host::CLR_COLORSPEC::MakeRGB(255, 255, 255);
  DispAttrib lineAttr;
  // A scratch outline supplies the line type, cap and join for the hatch lines. ApplyOutline can
  // write a default width or a bundle index into the state, so the object behind the const
  // reference must itself be writable.
  ApplyOutline(const_cast<WGraphicState&>(state), ctx, lineAttr, false);
  OutlineAttr line = *lineAttr.outline;
  // Hatch lines take the fill colour, not the line colour that ApplyOutline set.
  line.colour = state.ResolveColour(state.fillColour);
  line.width = kMinimumHostWidth;
  // The dash length was built on the old width and is set again for the minimum one: 762 + 8466 =
  // 9228.
  if (line.type == kOutlineDashed) line.dashLength = line.width + 8466;
  fill.families.clear();
  for (int32_t a : angles) fill.families.push_back(HatchFamily{a, 19050, 0, line});
  return 1;
}

void ApplyInterpolatedInterior(const WGraphicState& state, FillAttr& fill) {
  const InterpolatedInterior& ii = state.interpolatedInterior;
  if (ii.style != 1) return;
  fill.type = kFillFountain;
  fill.fountainType = 1;
  fill.steps = 256;
  fill.stops.clear();
  if (ii.colours.size() < 2 || ii.geometry.size() < 2) return;
  const double x = VdcToDouble(ii.geometry[0].value), y = VdcToDouble(ii.geometry[1].value);
  fill.fountainAngle = AngleDegrees(x, y);
  // The length of the geometry vector stands for 100 percent; the stages are measured against it.
  const double length = std::hypot(x, y);
  if (length == 0.0 || !std::isfinite(length)) return;
  constexpr size_t kMaxStops = 101;
  auto add = [&](const CgmColour& c, double position) {
    if (fill.stops.size() >= kMaxStops) {
      // At the limit of 101 stops the last one kept is moved to 100, so the fountain still reaches
      // its end.
      fill.stops.back().position = 100.0;
      return false;
    }
    fill.stops.push_back({state.ResolveColour(c), position});
    return true;
  };
  const size_t stages = std::min(ii.stages.size(), ii.colours.size());
  // Adds a stop at 0 when the first stage lies further in. With length 200, stages 50 and 150 and
  // three colours, the stops are the first colour at 0 and 25, the second at 75 and the third at
  // 100.
  if (stages > 0 && ii.stages[0] / length * 100.0 != 0.0) add(ii.colours[0], 0.0);
  double last = 0.0;
  for (size_t i = 0; i < stages; ++i) {
    last = ii.stages[i] / length * 100.0;
    if (!add(ii.colours[i], last)) return;
  }
  if (last != 100.0) add(ii.colours.back(), 100.0);
}

// BeginFillClipGroup and EndFillClipGroup both ask this, which is what pairs the opening of the
// group with its closing. The style must not change between the two calls.
bool NeedsClipGroup(const WGraphicState& state) {
  return state.interiorStyle == 2 || (state.interiorStyle == 6 && state.interpolatedInterior.style == 2);
}

int BeginFillClipGroup(WGraphicState& state, ImportCallbackContext& ctx, const HostPoint* points, const uint8_t* nodes,
                       uint32_t count, DispAttrib& attr) {
  // A hatch is an ordinary fill attribute, so it is built into attr here and needs no group.
  if (state.interiorStyle == 3) {
    BuildHostHatchFill(state, ctx, EnsureFill(attr));
    return 1;
  }
  if (!NeedsClipGroup(state)) return 1;
  DrawingPort* port = PortOf(ctx);
  if (!port || !points || !nodes || count == 0) return 0;
  if (port->BeginGroup() != kUdiOk) return 0;
  UdiRegion outline;
  outline.kind = 4;
  outline.points.assign(points, points + count);
  outline.nodes.assign(nodes, nodes + count);
  if (port->AddClippingRegion(outline, 1, 1) != kUdiOk) return 0;
  if (state.interiorStyle == 6) {
    // Starts inside out so that the first point sets all four sides. Points (10, 20) and (30, 5)
    // give left 10, right 30, bottom 5 and top 20. Control points count as well, so the box can be
    // larger than a curved shape.
    HostRect box{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    for (uint32_t i = 0; i < count; ++i) {
      box.left = std::min(box.left, points[i].x);
      box.right = std::max(box.right, points[i].x);
      box.bottom = std::min(box.bottom, points[i].y);
      box.top = std::max(box.top, points[i].y);
    }
    if (!DrawInterpolatedInterior(state, ctx, box)) return 0;
  }
  // Only the clipping ends here. The group stays open for what the caller still draws, until
  // EndFillClipGroup.
  return port->ClearClipping() == kUdiOk ? 1 : 0;
}

int EndFillClipGroup(const WGraphicState& state, ImportCallbackContext& ctx) {
  // No group was opened for these styles, so there is nothing to end and the call succeeds.
  if (!NeedsClipGroup(state)) return 1;
  DrawingPort* port = PortOf(ctx);
  return port && port->EndGroup() == kUdiOk ? 1 : 0;
}

namespace {

// Paints the box in the first colour and then a pile of shrinking ellipses over it, from the
// outside in, so that each covers the middle of the one before. The clip region set by the caller
// cuts them to the shape.
int32_t DrawInterpolatedInterior(WGraphicState& state, ImportCallbackContext& ctx, const HostRect& box) {
  const InterpolatedInterior& ii = state.interpolatedInterior;
  DrawingPort* port = PortOf(ctx);
  WCGMDocument& doc = *ctx.document;
  // Four geometry values are needed, for the two vectors. A single colour is enough and paints
  // just the box.
  if (!port || ii.geometry.size() < 4 || ii.colours.empty()) return 0;
  const Matrix2x3& m = doc.vdcToHost;
  // The conjugate diameters as host vectors from the reference point.
  const double v1x = VdcToDouble(ii.geometry[0].value) * m.a, v1y = VdcToDouble(ii.geometry[1].value) * m.e;
  const double v2x = VdcToDouble(ii.geometry[2].value) * m.a, v2y = VdcToDouble(ii.geometry[3].value) * m.e;
  const double r1 = std::hypot(v1x, v1y), r2 = std::hypot(v2x, v2y);
  if (r1 == 0.0 || !std::isfinite(r1) || !std::isfinite(r2)) return 0;
  const double rotation = AngleDegrees(v1x, v1y);
  const auto ref = state.GetFillReferencePoint(doc);
  CgmPoint centre{ref[0], ref[1]};
  // The reference point is a position and gets the whole transform, while the two vectors above
  // are distances and are only scaled.
  TransformVdcPoint(&m, &centre);
  const int32_t cx = RoundToInt32(VdcToDouble(centre.x)), cy = RoundToInt32(VdcToDouble(centre.y));

  DispAttrib solid;
  solid.fill.emplace();
  solid.fill->type = kFillUniform;
  solid.fill->colour = state.ResolveColour(ii.colours[0]);
  const int64_t w = static_cast<int64_t>(box.right) - box.left, h = static_cast<int64_t>(box.top) - box.bottom;
  // The rectangle is given by its centre and size: left 10 and width 20 give a centre of 20.
  if (port->Rectangle(solid, static_cast<int32_t>(box.left + w / 2), static_cast<int32_t>(box.bottom + h / 2),
                      static_cast<int32_t>(w), static_cast<int32_t>(h), box) != kUdiOk)
    return 0;
  // Each pair of neighbouring colours is one stage, so 4 colours give 3 stages. The cap of 100
  // limits the drawing to 10000 ellipses.
  const size_t stages = std::min<size_t>(ii.colours.size() > 1 ? ii.colours.size() - 1 : 0, 100);
  constexpr int kSteps = 100;
  for (size_t s = 0; s < stages; ++s) {
    const host::CLR_COLORSPEC from = state.ResolveColour(ii.colours[s]);
    const host::CLR_COLORSPEC to = state.ResolveColour(ii.colours[s + 1]);
    for (int k = 0; k < kSteps; ++k) {
      // The part of the full size that this ellipse has: 1 for the first, and for s = 1, k = 50 of
      // two stages 1 - 150 / 200 = 0.25. It never reaches 0, as k stops at 99.
      const double f = 1.0 - (static_cast<double>(s) * kSteps + k) / (static_cast<double>(stages) * kSteps);
      DispAttrib ring;
      ring.fill.emplace();
      ring.fill->type = kFillUniform;
      uint8_t c[3];
      // From 200 to 100 at k = 25 gives 200 - 100 * 25 / 100 = 175. The end colour appears as the
      // start of the next stage, so the last colour is approached to 99 percent.
      for (int i = 0; i < 3; ++i) c[i] = static_cast<uint8_t>(from.c[i] + (to.c[i] - from.c[i]) * k / kSteps);
      ring.fill->colour = host::CLR_COLORSPEC::MakeRGB(c[0], c[1], c[2]);
      if (state.transparency) ApplyTransparency(state, ring);
      const int32_t dw = RoundToInt32(2 * r1 * f), dh = RoundToInt32(2 * r2 * f);
      if (port->Ellipse(ring, cx, cy, dw, dh, rotation, box) != kUdiOk) return 0;
    }
  }
  return 1;
}

}  // namespace

}  // namespace cgmimport
