// A host object's display attributes as metafile attributes: the colour
// mode of the shape, its fill (solid, hatch, linear fountain) and its
// outline (type, colour, cap, join, mitre limit, width), and transparency
// lenses.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "codec/writer_elements.h"
#include "export/cgm_export.h"
#include "export/line_types.h"
#include "filter/filter_messages.h"

using namespace filter;

namespace {

// The profile bytes read by position.
constexpr size_t kByteMitreOne = 1;   // a ratio of 0 is taken as 1.0, and lenses are written
constexpr size_t kByteMitreLimit = 6; // MITRE LIMIT is written

// Pops the shape's colour mode on every way out.
class ColourModeGuard {
 public:
  ColourModeGuard(WCgmExport& e, bool armed) : e_(e), armed_(armed) {}
  ~ColourModeGuard() {
    if (armed_) (void)e_.PopColourSelectionMode();
  }
  // A copy would pop a second entry, one that belongs to an outer caller.
  ColourModeGuard(const ColourModeGuard&) = delete;
  ColourModeGuard& operator=(const ColourModeGuard&) = delete;

 private:
  WCgmExport& e_;
  bool armed_;
};

// Keeps the order of first use and drops repeats, so the size of the set is the number of distinct
// colours, which WriteShapeAttributes compares with the table limit.
void AddColourToSet(std::vector<ExportRgb>* set, const ExportRgb& c) {
  if (std::find(set->begin(), set->end(), c) == set->end()) set->push_back(c);
}

// Serves caps and joins alike. Host value 0 gives 2, the one join for which WriteMitreLimit writes
// a limit; an unknown host value gives 1.
int32_t CapOrJoin(uint16_t host) {
  switch (host) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 4;
    default: return 1;
  }
}

// The colour half-way from the last stage colour to the first.
ExportRgb MidpointColour(const ExportRgb& first, const ExportRgb& last) {
  // Worked in double because the difference may be negative: first 0 and last 255 give 127.5,
  // which rounds to 128.
  auto mid = [](uint8_t f, uint8_t l) {
    return static_cast<uint8_t>(std::lround(l + (static_cast<double>(f) - l) * 0.5));
  };
  return {mid(first.r, last.r), mid(first.g, last.g), mid(first.b, last.b)};
}

void Rotate(double angleDegrees, double cx, double cy, double* x, double* y) {
  const double a = angleDegrees * std::numbers::pi / 180.0;
  const double dx = *x - cx, dy = *y - cy;
  *x = cx + dx * std::cos(a) - dy * std::sin(a);
  *y = cy + dx * std::sin(a) + dy * std::cos(a);
}

}  // namespace

// Angles are millionths of a degree and the division truncates, so 45900000 counts as 45. One
// family gives index 1 to 4. Two give 5 or 6, provided their line colours are equal and the first
// is the 0 or 45 degree family (or its opposite direction). A null index only asks whether the
// hatch can be expressed.
bool WCgmExport::GetHatchIndex(const VGE_FILL& fill, int32_t* index) {
  if (fill.type != kFillHatch) return false;
  const auto& families = fill.hatch.families;
  if (families.empty() || families.size() > 2) return false;
  auto degrees = [](int32_t millionths) { return millionths / 1000000; };
  const int32_t a = degrees(families[0].angle);
  int32_t found = 0;
  if (families.size() == 1) {
    if (a == 0 || a == 180) found = 1;
    else if (a == 90 || a == 270) found = 2;
    else if (a == 45 || a == 225) found = 3;
    else if (a == 135 || a == 315) found = 4;
  } else if (ToRgb(families[0].line.colour) == ToRgb(families[1].line.colour)) {
    const int32_t b = degrees(families[1].angle);
    if ((a == 0 || a == 180) && (b == 90 || b == 270)) found = 5;
    else if ((a == 45 || a == 225) && (b == 135 || b == 315)) found = 6;
  }
  if (found == 0) return false;
  if (index) *index = found;
  return true;
}

// The caller owns both results: under points at fill and at the lens of attributes, so these must
// outlive it. The fill passed in must not be the hatch itself, because it is cleared before the
// background colour is read.
bool WCgmExport::MakeHatchUnderlay(const DISPATTRIB* attributes, VGE_FILL* fill, DISPATTRIB* under) {
  const VGE_FILL* hatch = attributes ? attributes->fill : nullptr;
  if (!hatch || hatch->type != kFillHatch || !hatch->hatch.hasBackground || !GetHatchIndex(*hatch, nullptr))
    return false;
  fill->Clear();
  fill->type = kFillUniform;
  fill->colour = hatch->hatch.background;
  *under = DISPATTRIB{};
  under->fill = fill;
  under->lens = attributes->lens;
  return true;
}

// A mode that is already direct stays direct. The range test relies on the bitmap fill types
// having consecutive values between the two named ones.
bool WCgmExport::FillNeedsDirectColour(const DISPATTRIB* attributes) const {
  if (GetColourSelectionMode() == 1) return true;
  const VGE_FILL* fill = attributes ? attributes->fill : nullptr;
  return fill && fill->type >= kFillTwoColourBitmap && fill->type <= kFillBitmap;
}

// Must gather each colour that WriteFill, WriteFountain and WriteOutline will convert for the
// shape: in indexed mode ConvertColour gives index 0 for a colour missing from the table, with no
// error. A change to what those methods write needs the same change here.
void WCgmExport::CollectFillColours(const DISPATTRIB* attributes, std::vector<ExportRgb>* colours) const {
  if (!attributes) return;
  if (const VGE_FILL* fill = attributes->fill) {
    if (fill->type == kFillUniform) AddColourToSet(colours, ToRgb(fill->colour));
    if (fill->type == kFillFountain && fill->fountain.type == kFountainLinear && flavour_ != kFlavourCgm1) {
      const auto& stages = fill->fountain.colours;
      for (const CLR_FOUNTCOLOR& c : stages.colours) AddColourToSet(colours, ToRgb(c.colour));
      if (stages.HasNonLinearBlends() && !stages.colours.empty())
        AddColourToSet(colours, MidpointColour(ToRgb(stages.colours.front().colour), ToRgb(stages.colours.back().colour)));
    }
    if (GetHatchIndex(*fill, nullptr)) AddColourToSet(colours, ToRgb(fill->hatch.families[0].line.colour));
  }
  if (attributes->outline) AddColourToSet(colours, ToRgb(attributes->outline->colour));
}

// The factor from host outline widths to metafile units. With 0.0254 it is 1/254, so a width of
// 508 becomes 2.0. A factor of 0 is replaced by 1 to avoid a division by zero.
double WCgmExport::WidthScale() const {
  const PictureDescriptor& p = document_.currentPicture;
  double f = p.scaleMode == 1 ? p.metricScaleFactor : 0.0254;
  if (f == 0.0) f = 1.0;
  return 1.0 / (f * 10000.0);
}

double WCgmExport::GetFountainReferenceSize() const {
  const PictureDescriptor& p = document_.currentPicture;
  double f = p.scaleMode == 1 ? p.metricScaleFactor : 0.0254;
  if (f == 0.0) f = 1.0;
  return 254000.0 * f * 10000.0;
}

// The order matters: the mode is chosen and the table filled first, then the mode is pushed, and
// only then are colours converted, since ConvertColour depends on both. Text skips the collecting
// step, so in indexed mode its colours must already be in the table.
bool WCgmExport::WriteShapeAttributes(const DISPATTRIB* attributes, bool closed, bool text, const HostRect* bounds) {
  if (!attributes) {
    ReportError(record_, kMsgInvalidData);
    return false;
  }
  uint32_t mode = GetColourSelectionMode();
  if (FillNeedsDirectColour(attributes)) {
    mode = 1;
  } else if (!text) {
    std::vector<ExportRgb> colours;
    CollectFillColours(attributes, &colours);
    // Only a shape that could not fit even an empty table goes direct. With a limit of 256, a
    // shape of 257 colours does; one of 10 colours that meets a table of 250 makes
    // AddColoursToTable start a new table instead.
    if (colours.size() > Traits().maxColourTable) mode = 1;
    else if (!AddColoursToTable(std::move(colours))) return false;
  }
  // An entry is pushed even when the mode does not change, so the guard has one of its own to pop.
  if (!PushColourSelectionMode(mode, false)) return false;
  ColourModeGuard guard(*this, true);
  if (!text && !WriteHatchTransparency(attributes->fill && attributes->fill->type == kFillHatch)) return false;
  if ((closed || text) && !WriteFill(attributes, text, bounds)) return false;
  return WriteOutline(attributes->outline, closed, text);
}

bool WCgmExport::WriteFill(const DISPATTRIB* attributes, bool text, const HostRect* bounds) {
  (void)bounds;
  WGraphicState& state = document_.currentState;
  const VGE_FILL* fill = attributes->fill;
  const uint16_t type = fill ? fill->type : kFillNone;
  switch (type) {
    case kFillUniform:
      if (text) {
        state.textColour = ConvertColour(fill->colour);
        return WriteTextColour();
      }
      state.interiorStyle = 1;
      state.fillColour = ConvertColour(fill->colour);
      return WriteInteriorStyle() && WriteFillColour();
    // The same condition as in CollectFillColours, so the stages of a fountain written here have
    // been offered to the table.
    case kFillFountain:
      if (fill->fountain.type != kFountainLinear || flavour_ == kFlavourCgm1) return true;
      return WriteFountain(fill->fountain);
    case kFillHatch: {
      int32_t index = 0;
      // A hatch without an index fails the whole shape, for text too.
      if (!GetHatchIndex(*fill, &index)) return false;
      if (text) return true;
      state.interiorStyle = 3;
      state.hatchIndex = index;
      state.fillColour = ConvertColour(fill->hatch.families[0].line.colour);
      return WriteInteriorStyle() && WriteHatchIndex() && WriteFillColour();
    }
    default:
      // Bitmap patterns are left to the host to simplify (see the capability
      // query); anything else is empty.
      state.interiorStyle = 4;
      return WriteInteriorStyle();
  }
}

// Writes the axis start as the fill reference point, then the axis, the stage designators and the
// colours, and last the interior style that selects them. There is one designator fewer than
// colours: three stages with padding and a midpoint give k = 5, so 5 colours and 4 designators.
bool WCgmExport::WriteFountain(const VGE_FOUNTAINFILL& fountain) {
  const auto& stages = fountain.colours.colours;
  if (stages.empty()) return true;
  const bool padded = fountain.padding > 0.0 && fountain.padding < 50.0;
  const bool midpoint = fountain.colours.HasNonLinearBlends();
  const size_t k = stages.size() + (padded ? 1 : 0) + (midpoint ? 1 : 0);

  const double r = GetFountainReferenceSize();
  const int64_t whole = static_cast<int64_t>(r);
  const double cx = static_cast<double>(whole / 2), cy = static_cast<double>(whole / 2);
  double x0 = 0.0, y0 = cy, x1 = static_cast<double>(whole), y1 = cy;
  // For a turned fountain the square is rotated back so that the axis lies level, its x extent is
  // measured, and an axis of that length is turned forward again about the centre. With a side of
  // 1000 and 45 degrees the extent is about 1414, and the axis runs from corner (0, 0) to corner
  // (1000, 1000).
  if (fountain.angle != 0.0) {
    double xs[4] = {0, r, r, 0}, ys[4] = {0, 0, r, r};
    double lo = 0, hi = 0;
    for (int i = 0; i < 4; ++i) {
      Rotate(-fountain.angle, cx, cy, &xs[i], &ys[i]);
      lo = i == 0 ? xs[i] : std::min(lo, xs[i]);
      hi = i == 0 ? xs[i] : std::max(hi, xs[i]);
    }
    const double w = hi - lo;
    x0 = cx - w / 2.0, y0 = cy, x1 = cx + w / 2.0, y1 = cy;
    Rotate(fountain.angle, cx, cy, &x0, &y0);
    Rotate(fountain.angle, cx, cy, &x1, &y1);
  }
  WGraphicState& state = document_.currentState;
  state.fillReferencePoint[0] = VdcReal(x0);
  state.fillReferencePoint[1] = VdcReal(y0);
  if (!WriteFillReferencePoint()) return false;

  const double length = std::hypot(x1 - x0, y1 - y0);
  double start = 0.0, span = length;
  const double p = fountain.padding;
  // Padding shortens the blend at both ends, less one percent of the length. With padding 10 and
  // length 1000, start is 90, the end 910 and span 820, so position 50 lands at 500.
  if (padded) {
    start = (p / 100.0 - 0.01) * length;
    span = (1.01 - p / 100.0) * length - start;
  }
  std::vector<double> designators;
  std::vector<CgmColour> colours;
  for (size_t i = 0; i < stages.size(); ++i) {
    if (i + 1 < stages.size()) designators.push_back(start + stages[i].position / 100.0 * span);
    colours.push_back(ConvertColour(stages[i].colour));
    if (i == 0 && midpoint) {
      designators.push_back(designators.front());
      const ExportRgb mid = MidpointColour(ToRgb(stages.front().colour), ToRgb(stages.back().colour));
      colours.push_back(ConvertColour(host::CLR_COLORSPEC::MakeRGB(mid.r, mid.g, mid.b)));
    }
  }
  // The last colour is repeated at the end of the blend, so it stays constant over the padding
  // that follows.
  if (padded) {
    designators.push_back(start + span);
    colours.push_back(colours.back());
  }
  designators.resize(k - 1, start + span);
  colours.resize(k, colours.back());
  // The end of the axis is given as an offset from the reference point written above, not as a
  // position.
  CgmSizeSpec geometry[2] = {{0, VdcReal(x1 - x0)}, {0, VdcReal(y1 - y0)}};
  const CgmInterpolatedInterior interior{1, geometry, static_cast<int32_t>(designators.size()), designators.data(),
                                         colours.data()};
  if (!Written(CgmWriteInterpInt(writer_, &interior))) return false;
  state.interiorStyle = 6;
  return WriteInteriorStyle();
}

// Positive results are standard types, negative ones custom definitions kept in the document. A
// standard pattern is used directly only if its dash reference is standard too. A pattern with
// more dashes than the flavour can define falls back to a standard type, the nearest if none
// matches.
int32_t WCgmExport::LineTypeOf(const VGE_OUTLINE& outline, double scale) {
  if (outline.type != kOutlineDashed || outline.dashes.empty()) return 1;
  const std::vector<uint32_t>& d = outline.dashes;
  const int32_t standard = StandardLineTypeOf(d);
  if (standard && HasStandardDashReference(outline)) return standard;
  if (d.size() > MaxDefinedDashes(flavour_)) return standard ? standard : NearestStandardLineType(d);
  // A custom type: one below the smallest defined, an equal definition
  // reused.
  int32_t smallest = 0;
  for (const LineEdgeTypeDef& def : document_.metafile.lineEdgeTypeDefs) smallest = std::min(smallest, def.lineType);
  // Summed in 64 bits because the dashes are 32-bit values whose total could wrap.
  uint64_t sum = 0;
  for (uint32_t v : d) sum += v;
  LineEdgeTypeDef def;
  def.lineType = smallest - 1;
  def.repeatLength = {0, VdcReal(DashUnitOf(outline) * static_cast<double>(sum) * scale)};
  def.dashes = d;
  // The number returned is that of the stored definition, which for a reused one is not the number
  // proposed here.
  return document_.metafile.FindOrAddLineEdgeTypeDef(std::move(def)).lineType;
}

// A ratio of 0 means none was given: without the profile byte, the limit of an earlier outline
// stays in force.
void WCgmExport::SetMitreLimit(double ratio) {
  if (ratio == 0.0) {
    if (Traits().Has(kByteMitreOne)) document_.currentState.mitreLimit = 1.0;
    return;
  }
  document_.currentState.mitreLimit = ratio;
}

// Lines and edges share one limit, so either join may call for it. The caller must put the join
// into the state first, or the test sees the join of the previous shape.
bool WCgmExport::WriteMitreLimit() {
  const WGraphicState& state = document_.currentState;
  if (state.lineJoin != 2 && state.edgeJoin != 2) return true;
  if (!Traits().Has(kByteMitreLimit)) return true;
  const double value = state.mitreLimit == 0.0 && Traits().Has(kByteMitreOne) ? 1.0 : state.mitreLimit;
  if (value == cache_.mitreLimit) return true;
  cache_.mitreLimit = value;
  return Written(CgmWriteRealElement(writer_, kCgmMitreLimit, value));
}

// The cache passed in must be the one that belongs to the element code, since an equal width is
// not written again.
bool WCgmExport::WriteWidth(int32_t code, double width, double* cached) {
  if (width == *cached) return true;
  *cached = width;
  const CgmSizeSpec size{document_.currentPicture.lineWidthMode, VdcReal(width)};
  return Written(CgmWriteWidthElement(writer_, code, &size));
}

// A closed shape that is not text takes the edge attributes; open shapes and text take the line
// attributes. Without an outline, a closed shape still needs its edge switched off, or it would
// keep the previous shape's.
bool WCgmExport::WriteOutline(const VGE_OUTLINE* outline, bool closed, bool text) {
  WGraphicState& state = document_.currentState;
  if (!outline) {
    if (!closed) return true;
    state.edgeVisibility = 0;
    return WriteEdgeVisibility();
  }
  const double s = WidthScale();
  const bool none = outline->type == kOutlineNone || outline->type == 0;
  const int32_t type = LineTypeOf(*outline, s);
  const int32_t cap = CapOrJoin(outline->cap), join = CapOrJoin(outline->join);
  const double w = outline->width * s;
  double width;
  // In mode 1 the metric factor cancels the one inside WidthScale when the picture is metric:
  // factor 0.5 and width 20000 give w = 4 and a result of 2.0. In the other modes thin lines are
  // raised to 1, so a width of 100 at 1/254 becomes 1.0, not 0.39.
  if (document_.currentPicture.lineWidthMode == 1) {
    double f = document_.currentPicture.metricScaleFactor;
    width = f * w;
  } else {
    width = none ? 1.0 : std::max(w, 1.0);
  }
  // Compares flavours by number, so the order of the enumerators matters.
  const bool caps = flavour_ >= kFlavourCgm3 && flavour_ != kFlavourActiveCgm;
  const CgmColour colour = ConvertColour(outline->colour);
  SetMitreLimit(outline->GetMiterLimitRatio());
  if (closed && !text) {
    state.edgeVisibility = none ? 0 : 1;
    state.edgeType = type;
    state.edgeColour = colour;
    if (!WriteEdgeVisibility() || !WriteEdgeType() || !WriteEdgeColour()) return false;
    if (caps && cap != cache_.edgeCap) {
      cache_.edgeCap = cap;
      if (!Written(CgmWriteIntegerPairElement(writer_, kCgmEdgeCap, cap, 3))) return false;
    }
    state.edgeJoin = join;
    return WriteMitreLimit() && WriteEdgeJoin() && WriteWidth(kCgmEdgeWidth, width, &cache_.edgeWidth);
  }
  state.lineType = type;
  state.lineColour = colour;
  if (!WriteLineType() || !WriteLineColour()) return false;
  if (caps && cap != cache_.lineCap) {
    cache_.lineCap = cap;
    if (!Written(CgmWriteIntegerPairElement(writer_, kCgmLineCap, cap, 3))) return false;
  }
  state.lineJoin = join;
  return WriteMitreLimit() && WriteLineJoin() && WriteWidth(kCgmLineWidth, width, &cache_.lineWidth);
}

// Hatch lines lie over what was drawn before (a background of their own
// comes as a shape under them), so TRANSPARENCY is on while a hatch is
// written, and off again after it unless a lens asked for it.
bool WCgmExport::WriteHatchTransparency(bool hatch) {
  if (hatch) {
    // If a lens switched it on, hatchTransparency_ stays false, and the next shape without a hatch
    // leaves it on.
    if (transparencyOn_) return true;
    if (!Written(CgmWriteOnOffElement(writer_, kCgmTransparency, 1))) return false;
    transparencyOn_ = 1;
    hatchTransparency_ = true;
    return true;
  }
  if (!hatchTransparency_ || !transparencyOn_) return true;
  hatchTransparency_ = false;
  if (!Written(CgmWriteOnOffElement(writer_, kCgmTransparency, 0))) return false;
  transparencyOn_ = 0;
  return true;
}

// Returns 0 to go on, or 100 when a write failed. Attributes without a lens change nothing here;
// EndLensTransparency deals with them.
int32_t WCgmExport::BeginLensTransparency(const DISPATTRIB* attributes) {
  if (!attributes || !attributes->lens || !Traits().Has(kByteMitreOne)) return 0;
  const VGE_LENS& lens = *attributes->lens;
  if (lens.kind == kLensTransparency && lens.fill && lens.fill->type == kFillUniform) {
    // An amount of 50 counts as transparent, 49.9 does not. A transparent lens also takes over
    // from a hatch, so that WriteHatchTransparency will not switch it off.
    lastLens_ = lens.amounts[0] >= 50.0 ? 1 : 0;
    if (lastLens_) hatchTransparency_ = false;
    if (lastLens_ && !transparencyOn_) {
      if (!Written(CgmWriteOnOffElement(writer_, kCgmTransparency, 1))) return 100;
      transparencyOn_ = 1;
    }
    return 0;
  }
  if (transparencyOn_) {
    if (!Written(CgmWriteOnOffElement(writer_, kCgmTransparency, 0))) return 100;
    transparencyOn_ = 0;
  }
  return 0;
}

// Acts on the first shape without a lens after a transparent one. lastLens_ stays set, but
// transparencyOn_ at 0 prevents a second OFF element.
int32_t WCgmExport::EndLensTransparency(const DISPATTRIB* attributes) {
  if (!lastLens_ || !attributes || attributes->lens || !transparencyOn_) return 0;
  if (hatchTransparency_) return 0;  // the hatch about to be drawn needs it
  if (!Written(CgmWriteOnOffElement(writer_, kCgmTransparency, 0))) return 100;
  transparencyOn_ = 0;
  return 0;
}
