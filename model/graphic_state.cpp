/*
 * Holds the working values of the CGM attribute state and turns them into what drawing needs.
 * Reset loads the defaults, the setters replace a whole list or one table entry from a record, and
 * CopyFrom carries one state over to another. The getters then choose between bundled and
 * individual values, convert integers to reals, or map colours to host colours. Those that take
 * the document can also write to the state: they correct a bundle index or promote stored
 * coordinates, so they are not const. Tables are built aside and moved in, which keeps a failed
 * allocation from leaving half a table.
 */
#include "model/graphic_state.h"

#include <algorithm>
#include <new>

#include "model/document.h"

// ---- Records ----------------------------------------------------------------

PatternEntry::PatternEntry(const CgmPatternTable& source, HostImageHandle hostImage)
    : record(source), image(std::move(hostImage)) {
  // The cells are copied and the size is then taken from the copy, so a null data pointer with a
  // nonzero size ends as size 0 and null data.
  if (source.data && source.dataSize) cells.assign(source.data, source.data + source.dataSize);
  record.dataSize = static_cast<uint32_t>(cells.size());
  Repoint();
}

// The copied record still points into the other entry's cells until Repoint aims it at this
// entry's own. The image is not named here and so starts null.
PatternEntry::PatternEntry(const PatternEntry& other) : record(other.record), cells(other.cells) { Repoint(); }

PatternEntry& PatternEntry::operator=(const PatternEntry& other) {
  if (this != &other) {
    record = other.record;
    cells = other.cells;
    // The old image was made for the cells just replaced, and the source's image is not shared.
    image.reset();
    Repoint();
  }
  return *this;
}

PatternEntry::PatternEntry(PatternEntry&& other) noexcept
    : record(other.record), cells(std::move(other.cells)), image(std::move(other.image)) {
  Repoint();
  // The moved-from entry gave its cells away, so its record must let go of the pointer to them.
  other.Repoint();
}

PatternEntry& PatternEntry::operator=(PatternEntry&& other) noexcept {
  if (this != &other) {
    record = other.record;
    cells = std::move(other.cells);
    image = std::move(other.image);
    Repoint();
    other.Repoint();
  }
  return *this;
}

HatchStyleDefinition HatchStyleDefinition::FromRecord(const CgmHatchStyleDef& def) {
  HatchStyleDefinition h;
  h.hatchIndex = def.hatchIndex;
  h.style = def.style;
  h.startX = def.startX;
  h.startY = def.startY;
  h.endX = def.endX;
  h.endY = def.endY;
  h.dutyCycle = def.dutyCycle;
  // A negative count becomes 0 here; cast directly to size_t it would turn into a huge length for
  // the two copies below.
  const size_t n = def.lineCount > 0 ? static_cast<size_t>(def.lineCount) : 0;
  if (def.gaps) h.gaps.assign(def.gaps, def.gaps + n);
  if (def.lineTypes) h.lineTypes.assign(def.lineTypes, def.lineTypes + n);
  return h;
}

LineTypeDefinition LineTypeDefinition::FromRecord(const CgmLineEdgeTypeDef& def) {
  LineTypeDefinition l;
  l.lineType = def.lineType;
  l.repeatLength = def.repeatLength;
  if (def.dashes) l.dashes.assign(def.dashes, def.dashes + def.dashCount);
  return l;
}

// An index travels in the first component, which is where ResolveColour and
// GetTransparentCellColour read it when direct is 0.
CgmColour IndexedColour(uint32_t index) { return CgmColour{0, {index, 0, 0}}; }

CgmColour DirectColour(uint32_t r, uint32_t g, uint32_t b) { return CgmColour{1, {r, g, b}}; }

CgmSizeSpec ScaledIntegerSize(int32_t value) { return CgmSizeSpec{1, VdcInteger(value)}; }

// ---- Reset and copy -----------------------------------------------------------

namespace {

constexpr uint32_t kResetColourCount = 25;
// Types 0 to 23 are 24 values, and leaving out kAsfPatternIndex gives 23. This must match the
// number of types Reset pushes, because IsBundled pairs types and values by position and stops at
// the shorter list.
constexpr uint32_t kResetAsfCount = 23;

// The first pair is the vector (0, 32767) and the second (32767, 0). For an orientation these are
// up and base, so text stands upright; for the pattern size they are height and width, giving an
// unrotated square.
void SetOrientation(CgmVdc* v) {
  v[0] = VdcInteger(0);
  v[1] = VdcInteger(32767);
  v[2] = VdcInteger(32767);
  v[3] = VdcInteger(0);
}

}  // namespace

void WGraphicState::ResetScalars() {
  lineBundleIndex = 1;
  lineType = 1;
  lineWidth = ScaledIntegerSize(1);
  lineColour = IndexedColour(1);
  markerBundleIndex = 1;
  markerType = 3;
  markerSize = ScaledIntegerSize(1);
  markerColour = IndexedColour(1);
  textBundleIndex = 1;
  textFontIndex = 1;
  textPrecision = 0;
  charExpansionFactor = 1.0;
  charSpacing = 0.0;
  textColour = IndexedColour(1);
  charHeight = VdcInteger(327);
  SetOrientation(charOrientation);
  textPath = 0;
  textAlignment = CgmTextAlignment{0, 0, 0.0, 0.0};
  charSetIndex = 1;
  altCharSetIndex = 1;
  fillBundleIndex = 1;
  interiorStyle = 0;
  fillColour = IndexedColour(1);
  hatchIndex = 1;
  patternIndex = 1;
  // An orientation marked as set survives the reset; the other values here are overwritten
  // unconditionally.
  if (symbolOrientationSet == 0) SetOrientation(symbolOrientation);
  symbolColour = IndexedColour(1);
  edgeBundleIndex = 1;
  edgeType = 1;
  edgeWidth = ScaledIntegerSize(1);
  edgeColour = IndexedColour(1);
  edgeVisibility = 0;
  fillReferencePoint[0] = VdcInteger(0);
  fillReferencePoint[1] = VdcInteger(0);
  SetOrientation(patternSize);
}

// The pattern table, hatch styles, line type definitions, clip entries, mitre limit and
// transparency are not touched, so a used state keeps them. A return of 0 means the steps after
// the failed allocation did not run.
int WGraphicState::Reset() {
  ResetScalars();
  try {
    std::vector<RgbTriple> table(kResetColourCount, RgbTriple{0, 0, 0});
    // Entry 0 is white and entries 1 to 24 are black, so the default colour index 1 resolves to
    // black.
    table[0] = RgbTriple{255, 255, 255};
    colourTable = std::move(table);
    colourTableFirst = 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  try {
    std::vector<uint32_t> types;
    types.reserve(kResetAsfCount);
    for (uint32_t t = 0; t <= 23; ++t)
      if (t != kAsfPatternIndex) types.push_back(t);
    // All zero: after a reset each attribute is taken from its individual value, not from a
    // bundle.
    std::vector<uint32_t> values(kResetAsfCount, 0);
    asfTypes = std::move(types);
    asfValues = std::move(values);
  } catch (const std::bad_alloc&) {
    // With both lists empty IsBundled answers false for every type, so a failed reset falls back
    // to individual attributes.
    asfTypes.clear();
    asfValues.clear();
    return 0;
  }
  lineCap = 4;
  lineJoin = 3;
  lineFurther[0] = lineFurther[1] = 0;
  lineDashCap = edgeDashCap = 1;
  try {
    textScoreTypes.assign(1, CgmScoreType{1, 0});
  } catch (const std::bad_alloc&) {
    // The new flag lists were already in place at this point; they are dropped so that this
    // failure ends like the one above.
    asfTypes.clear();
    asfValues.clear();
    return 0;
  }
  restrictedTextType = 1;
  edgeCap = 4;
  edgeJoin = 3;
  clipRectangleFlags[0] = clipRectangleFlags[1] = 0;
  clipRectangle[0] = VdcInteger(0);
  clipRectangle[1] = VdcInteger(0);
  clipRectangle[2] = VdcInteger(32767);
  clipRectangle[3] = VdcInteger(32767);
  clipIndicator = 1;
  generalizedTextPathMode = 0;
  transparentCellColour.indicator = 0;
  colourValueExtent = ColourValueExtent{};
  // The values above are integers again, so the flags must be cleared or the getters would take
  // them for reals already and skip the promotion.
  vdcTypeFlags = VdcTypeFlags{};
  return 1;
}

void WGraphicState::CopyScalarsFrom(const WGraphicState& s) {
  lineBundleIndex = s.lineBundleIndex;
  lineType = s.lineType;
  lineWidth = s.lineWidth;
  lineColour = s.lineColour;
  markerBundleIndex = s.markerBundleIndex;
  markerType = s.markerType;
  markerSize = s.markerSize;
  markerColour = s.markerColour;
  textBundleIndex = s.textBundleIndex;
  textFontIndex = s.textFontIndex;
  textPrecision = s.textPrecision;
  charExpansionFactor = s.charExpansionFactor;
  charSpacing = s.charSpacing;
  textColour = s.textColour;
  charHeight = s.charHeight;
  std::copy(std::begin(s.charOrientation), std::end(s.charOrientation), charOrientation);
  textPath = s.textPath;
  textAlignment = s.textAlignment;
  charSetIndex = s.charSetIndex;
  altCharSetIndex = s.altCharSetIndex;
  fillBundleIndex = s.fillBundleIndex;
  interiorStyle = s.interiorStyle;
  fillColour = s.fillColour;
  hatchIndex = s.hatchIndex;
  patternIndex = s.patternIndex;
  edgeBundleIndex = s.edgeBundleIndex;
  edgeType = s.edgeType;
  edgeWidth = s.edgeWidth;
  edgeColour = s.edgeColour;
  edgeVisibility = s.edgeVisibility;
  std::copy(std::begin(s.fillReferencePoint), std::end(s.fillReferencePoint), fillReferencePoint);
  std::copy(std::begin(s.patternSize), std::end(s.patternSize), patternSize);
  lineCap = s.lineCap;
  lineJoin = s.lineJoin;
  lineFurther[0] = s.lineFurther[0];
  lineFurther[1] = s.lineFurther[1];
  lineDashCap = s.lineDashCap;
  edgeDashCap = s.edgeDashCap;
  restrictedTextType = s.restrictedTextType;
  edgeCap = s.edgeCap;
  edgeJoin = s.edgeJoin;
  clipRectangleFlags[0] = s.clipRectangleFlags[0];
  clipRectangleFlags[1] = s.clipRectangleFlags[1];
  std::copy(std::begin(s.clipRectangle), std::end(s.clipRectangle), clipRectangle);
  clipIndicator = s.clipIndicator;
  generalizedTextPathMode = s.generalizedTextPathMode;
  transparentCellColour = s.transparentCellColour;
  colourValueExtent = s.colourValueExtent;
  transparency = s.transparency;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) vdcTriples[i][j] = s.vdcTriples[i][j];
  // The flags must travel with the values they describe: an integer copied under a set flag would
  // never be promoted.
  vdcTypeFlags = s.vdcTypeFlags;
  symbolOrientationSet = s.symbolOrientationSet;
}

void WGraphicState::CopyFrom(const WGraphicState& source) {
  if (&source == this) return;
  CopyScalarsFrom(source);
  try {
    // Built aside and swapped in, so that a failure leaves no half tables.
    std::vector<uint32_t> types = source.asfTypes;
    std::vector<uint32_t> values = source.asfValues;
    std::vector<RgbTriple> table = source.colourTable;
    std::vector<CgmScoreType> scores = source.textScoreTypes;
    // The copy replaces this state's tables rather than adding to them: an
    // appended copy would leave stale entries of the same index in front.
    std::vector<PatternEntry> patterns = source.patternTable;
    std::vector<HatchStyleDefinition> hatches = source.hatchStyles;
    std::vector<LineTypeDefinition> lineTypes = source.lineTypeDefinitions;
    asfTypes = std::move(types);
    asfValues = std::move(values);
    colourTableFirst = source.colourTableFirst;
    colourTable = std::move(table);
    textScoreTypes = std::move(scores);
    // These entries have their own cells but no host image, since copying a PatternEntry drops it.
    // The moves from here on do not allocate.
    patternTable = std::move(patterns);
    hatchStyles = std::move(hatches);
    lineTypeDefinitions = std::move(lineTypes);
  } catch (const std::bad_alloc&) {
    // A failure empties the tables instead of keeping this state's old ones beside the scalars
    // already copied. Indexed colours then resolve to black, and every attribute counts as
    // individual.
    asfTypes.clear();
    asfValues.clear();
    colourTable.clear();
    textScoreTypes.clear();
    patternTable.clear();
    hatchStyles.clear();
    lineTypeDefinitions.clear();
  }
  mitreLimit = source.mitreLimit;
}

// ---- Setters ------------------------------------------------------------------

int WGraphicState::SetPatternTableEntry(const CgmPatternTable& record, HostImageHandle image) {
  try {
    // The entry is complete before the old one is erased, so a failed copy of the cells leaves the
    // table as it was.
    PatternEntry entry(record, std::move(image));
    // A replaced entry moves to the back, which can change the fallback of GetCurrentPattern. With
    // indexes 1, 2 in the table, setting 1 again gives 2, 1, and an unknown index then takes
    // pattern 2.
    std::erase_if(patternTable, [&](const PatternEntry& e) { return e.record.index == record.index; });
    patternTable.push_back(std::move(entry));
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int WGraphicState::SetAspectSourceFlags(const CgmAsfList& flags) {
  try {
    // The new lists replace the old ones and are not merged with them, so a type missing from the
    // record becomes individual. A zero count or a null array empties both lists; a return of 0
    // leaves the old ones.
    std::vector<uint32_t> types, values;
    if (flags.count && flags.types && flags.values) {
      types.assign(flags.types, flags.types + flags.count);
      values.assign(flags.values, flags.values + flags.count);
    }
    asfTypes = std::move(types);
    asfValues = std::move(values);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int WGraphicState::SetTextScoreTypes(const CgmScoreTypeList& scores) {
  try {
    // Stays empty for a zero count or null entries, which clears the stored score types.
    std::vector<CgmScoreType> copy;
    if (scores.count && scores.entries) copy.assign(scores.entries, scores.entries + scores.count);
    textScoreTypes = std::move(copy);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void WGraphicState::AddClipEntry(ClipEntry entry) {
  if ((entry.flags & 1) == 0) {
    // Bit 0 clear marks the clip rectangle. One erase is enough because each call removes the
    // previous rectangle before adding another; the new one goes behind any protection regions.
    auto it = std::find_if(clipEntries.begin(), clipEntries.end(), [](const ClipEntry& e) { return (e.flags & 1) == 0; });
    if (it != clipEntries.end()) clipEntries.erase(it);
  }
  clipEntries.push_back(std::move(entry));
}

// ---- Getters ------------------------------------------------------------------

namespace {

// The bundle entry of *index, or null for an empty table. An index outside
// 1 .. size is set to 1 and takes the first entry.
template <typename Entry>
const Entry* SelectBundle(const std::vector<Entry>& table, int32_t* index) {
  // An empty table leaves the index alone, so the value survives until bundles exist.
  if (table.empty()) return nullptr;
  // The correction is written back to the state: with three bundles, index 5 becomes 1 and stays 1
  // for later calls.
  if (*index < 1 || static_cast<size_t>(*index) > table.size()) *index = 1;
  return &table[static_cast<size_t>(*index) - 1];
}

void PromoteToReal(CgmVdc* v, size_t n) {
  // Values already real are skipped, so an array with mixed tags is converted correctly.
  for (size_t i = 0; i < n; ++i)
    if (v[i].tag != kCgmVdcReal) v[i] = VdcReal(static_cast<double>(v[i].i));
}

// Keeps the low byte, so 300 becomes 44, where Clamp8 gives 255.
uint8_t Low8(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }

uint8_t Clamp8(uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(v, 255)); }

}  // namespace

int32_t WGraphicState::GetLineType(const WCGMDocument& doc) {
  // Runs before the flag is looked at, so an index out of range is corrected even when the
  // individual line type is returned.
  const LineBundle* b = SelectBundle(doc.currentPicture.lineBundles, &lineBundleIndex);
  return b && IsBundled(kAsfLineType) ? b->lineType : lineType;
}

int32_t WGraphicState::GetEdgeType(const WCGMDocument& doc) {
  const EdgeBundle* b = SelectBundle(doc.currentPicture.edgeBundles, &edgeBundleIndex);
  return b && IsBundled(kAsfEdgeType) ? b->edgeType : edgeType;
}

// Does not ask the aspect source flags: the bundle's colour wins whenever there is a bundle, and
// the individual colour serves only for an empty table.
CgmColour WGraphicState::GetBundledLineColour(const WCGMDocument& doc) {
  const LineBundle* b = SelectBundle(doc.currentPicture.lineBundles, &lineBundleIndex);
  return b ? b->colour : lineColour;
}

CgmColour WGraphicState::GetBundledEdgeColour(const WCGMDocument& doc) {
  const EdgeBundle* b = SelectBundle(doc.currentPicture.edgeBundles, &edgeBundleIndex);
  return b ? b->colour : edgeColour;
}

std::array<CgmVdc, 2> WGraphicState::GetFillReferencePoint(const WCGMDocument& doc) {
  // The flag limits the promotion to one pass per value; Reset clears it together with the stored
  // point.
  if (doc.metafile.vdcType == kCgmVdcReal && vdcTypeFlags.fillReferencePoint == 0) {
    PromoteToReal(fillReferencePoint, 2);
    vdcTypeFlags.fillReferencePoint = 1;
  }
  return {fillReferencePoint[0], fillReferencePoint[1]};
}

std::array<CgmVdc, 4> WGraphicState::GetPatternSize(const WCGMDocument& doc) {
  if (doc.metafile.vdcType == kCgmVdcReal && vdcTypeFlags.patternSize == 0) {
    PromoteToReal(patternSize, 4);
    vdcTypeFlags.patternSize = 1;
  }
  return {patternSize[0], patternSize[1], patternSize[2], patternSize[3]};
}

// An index without an entry falls back to the first pattern, and null is returned only for an
// empty table. The pointer leads into the vector and does not outlive a change to it.
const PatternEntry* WGraphicState::GetCurrentPattern() const {
  for (const auto& e : patternTable)
    if (e.record.index == patternIndex) return &e;
  return patternTable.empty() ? nullptr : &patternTable.front();
}

uint8_t ColourValueExtent::Scale(int channel, uint32_t value) const {
  const uint32_t lo = minimum[channel], hi = maximum[channel];
  // Also keeps the division below from having a zero span.
  if (hi <= lo) return Low8(value);
  if (value <= lo) return 0;
  if (value >= hi) return 255;
  const uint64_t span = static_cast<uint64_t>(hi) - lo;
  // Half the span is added so that the division rounds to nearest. For 0..65535, the value 32768
  // gives (8355840 + 32767) / 65535 = 128. The product is formed in 64 bits because a wide extent
  // times 255 exceeds 32.
  return static_cast<uint8_t>(((static_cast<uint64_t>(value) - lo) * 255 + span / 2) / span);
}

host::CLR_COLORSPEC WGraphicState::GetTransparentCellColour() const {
  const CgmColour& c = transparentCellColour.colour;
  if (c.direct) return colourValueExtent.ToRgb(c.c[0], c.c[1], c.c[2]);
  // An indexed colour goes on as an index of 16 bits and is not looked up in the colour table,
  // unlike in ResolveColour.
  return host::CLR_COLORSPEC::MakeINDEX(static_cast<uint16_t>(c.c[0]));
}

host::CLR_COLORSPEC WGraphicState::ResolveColour(const CgmColour& colour) const {
  if (colour.direct) return colourValueExtent.ToRgb(colour.c[0], colour.c[1], colour.c[2]);
  const uint32_t i = colour.c[0];
  // Tested first because the unsigned subtraction would wrap for a lower index. With a first index
  // of 10 and five entries, index 12 takes the third entry, while 9 and 15 both come out black.
  if (i >= colourTableFirst) {
    const uint64_t pos = static_cast<uint64_t>(i) - colourTableFirst;
    if (pos < colourTable.size()) {
      const RgbTriple& rgb = colourTable[pos];
      return host::CLR_COLORSPEC::MakeRGB(Clamp8(rgb[0]), Clamp8(rgb[1]), Clamp8(rgb[2]));
    }
  }
  return host::CLR_COLORSPEC::MakeRGB(0, 0, 0);
}
