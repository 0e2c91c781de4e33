// The CGM attribute and control state of one metafile.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/cgm_records.h"
#include "host/mbkintl/host_colour.h"
#include "model/affine_transform.h"

class WCGMDocument;

// A host image made by the import for a pattern; whoever makes it supplies
// its deleter, so that the state can destroy it without knowing its type.
using HostImageHandle = std::shared_ptr<void>;

// A PATTERN TABLE entry with its own copy of the cell data. The record's data
// pointer always points into cells.
struct PatternEntry {
  CgmPatternTable record{};
  std::vector<uint8_t> cells;
  HostImageHandle image;  // null until the import makes one

  PatternEntry() = default;
  PatternEntry(const CgmPatternTable& source, HostImageHandle hostImage);
  // A copy has the cells but no host image.
  PatternEntry(const PatternEntry& other);
  PatternEntry& operator=(const PatternEntry& other);
  PatternEntry(PatternEntry&& other) noexcept;
  PatternEntry& operator=(PatternEntry&& other) noexcept;

 private:
  void Repoint() { record.data = cells.empty() ? nullptr : cells.data(); }
};

struct HatchStyleDefinition {
  int32_t hatchIndex = 0;
  int32_t style = 0;  // 1 parallel, 2 crosshatch
  CgmVdc startX{}, startY{}, endX{}, endY{};
  CgmSizeSpec dutyCycle{};
  std::vector<int32_t> gaps;
  std::vector<int32_t> lineTypes;

  static HatchStyleDefinition FromRecord(const CgmHatchStyleDef& def);
};

struct LineTypeDefinition {
  int32_t lineType = 0;
  CgmSizeSpec repeatLength{};
  std::vector<int32_t> dashes;

  static LineTypeDefinition FromRecord(const CgmLineEdgeTypeDef& def);
};

// A clip rectangle or protection region. Kind 3 is a rectangle in host
// coordinates; kind 4 an outline of points with one NODETYPE byte each.
struct ClipRegion {
  uint32_t kind = 3;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  uint32_t reserved[2] = {0, 0};
};

struct ClipEntry {
  uint32_t regionIndex = 0;  // protection regions; 0 for the clip rectangle
  uint32_t flags = 0;        // bit 0: a protection region
  ClipRegion region;
  uint32_t indicator = 1;    // protection regions: 1 off, 2 clip, 3 shield
};

struct InterpolatedInterior {
  int32_t style = 0;
  std::vector<CgmSizeSpec> geometry;
  int32_t stageCount = 0;
  std::vector<double> stages;
  std::vector<CgmColour> colours;
};

// Which values already hold the metafile's VDC type.
struct VdcTypeFlags {
  uint32_t patternSize = 0;
  uint32_t lineWidth = 0;
  uint32_t edgeWidth = 0;
  uint32_t charOrientation = 0;
  uint32_t charHeight = 0;
  uint32_t markerSize = 0;
  uint32_t fillReferencePoint = 0;
  uint32_t other = 0;
};

// Aspect source flag types.
enum : uint32_t {
  kAsfLineType = 0, kAsfLineWidth = 1, kAsfLineColour = 2, kAsfMarkerType = 3, kAsfMarkerSize = 4,
  kAsfMarkerColour = 5, kAsfTextFontIndex = 6, kAsfTextPrecision = 7, kAsfCharExpansion = 8,
  kAsfCharSpacing = 9, kAsfTextColour = 10, kAsfInteriorStyle = 11, kAsfFillColour = 12,
  kAsfHatchIndex = 13, kAsfPatternIndex = 14, kAsfEdgeType = 15, kAsfEdgeWidth = 16, kAsfEdgeColour = 17,
};

// A colour table entry, already mapped through the colour value extent in
// force when the table was set: each component is 0..255.
using RgbTriple = std::array<uint32_t, 3>;

// COLOUR VALUE EXTENT: the range of each direct colour component. Producers
// with 16-bit colour write 0..65535, so components are scaled, not cut.
struct ColourValueExtent {
  uint32_t minimum[3] = {0, 0, 0};
  uint32_t maximum[3] = {255, 255, 255};
  // round((c - min) * 255 / (max - min)) clamped to 0..255; a degenerate
  // range (max <= min) keeps the low byte.
  uint8_t Scale(int channel, uint32_t value) const;
  host::CLR_COLORSPEC ToRgb(uint32_t r, uint32_t g, uint32_t b) const {
    return host::CLR_COLORSPEC::MakeRGB(Scale(0, r), Scale(1, g), Scale(2, b));
  }
  friend bool operator==(const ColourValueExtent&, const ColourValueExtent&) = default;
};

class WGraphicState {
 public:
  WGraphicState() = default;
  virtual ~WGraphicState() = default;
  WGraphicState(const WGraphicState&) = delete;
  WGraphicState& operator=(const WGraphicState&) = delete;

  // 1, or 0 when an allocation failed (the fields set so far stay).
  int Reset();
  // Makes this state a copy of source, but for the symbol attributes, the
  // interpolated interior, the clip entries and the last flags of the state.
  void CopyFrom(const WGraphicState& source);

  // Replaces an entry of the same pattern index; the new one goes last.
  int SetPatternTableEntry(const CgmPatternTable& record, HostImageHandle image);
  int SetAspectSourceFlags(const CgmAsfList& flags);
  int SetTextScoreTypes(const CgmScoreTypeList& scores);
  // Keeps at most one clip rectangle (the newest); protection regions pile up.
  void AddClipEntry(ClipEntry entry);

  // Whether the attribute of an ASF type comes from its bundle. A type that
  // the current lists do not hold is individual.
  // Inline: every drawn primitive asks it several times.
  bool IsBundled(uint32_t asfType) const {
    const size_t n = asfTypes.size() < asfValues.size() ? asfTypes.size() : asfValues.size();
    for (size_t i = 0; i < n; ++i)
      if (asfTypes[i] == asfType) return asfValues[i] != 0;
    return false;
  }

  int32_t GetLineType(const WCGMDocument& doc);
  int32_t GetEdgeType(const WCGMDocument& doc);
  CgmColour GetBundledLineColour(const WCGMDocument& doc);
  CgmColour GetBundledEdgeColour(const WCGMDocument& doc);
  // Integer values become reals once when the metafile's VDC type is real.
  std::array<CgmVdc, 2> GetFillReferencePoint(const WCGMDocument& doc);
  std::array<CgmVdc, 4> GetPatternSize(const WCGMDocument& doc);
  const PatternEntry* GetCurrentPattern() const;
  host::CLR_COLORSPEC GetTransparentCellColour() const;
  host::CLR_COLORSPEC ResolveColour(const CgmColour& colour) const;

  uint32_t colourTableCount() const { return static_cast<uint32_t>(colourTable.size()); }

  // ---- Fields, in the order of the metafile's state -------------------------
  int32_t lineBundleIndex = 0;
  int32_t lineType = 0;
  CgmSizeSpec lineWidth{};
  CgmColour lineColour{};
  int32_t markerBundleIndex = 0;
  int32_t markerType = 0;
  CgmSizeSpec markerSize{};
  CgmColour markerColour{};
  int32_t textBundleIndex = 0;
  int32_t textFontIndex = 0;
  int32_t textPrecision = 0;
  double charExpansionFactor = 0.0;
  double charSpacing = 0.0;
  CgmColour textColour{};
  CgmVdc charHeight{};
  CgmVdc charOrientation[4]{};  // x up, y up, x base, y base
  int32_t textPath = 0;
  CgmTextAlignment textAlignment{};
  int32_t charSetIndex = 0;
  int32_t altCharSetIndex = 0;
  int32_t fillBundleIndex = 0;
  int32_t interiorStyle = 0;
  CgmColour fillColour{};
  int32_t hatchIndex = 0;
  int32_t patternIndex = 0;
  CgmSymbolSize symbolSize{};
  CgmVdc symbolOrientation[4]{};  // x up, y up, x base, y base
  CgmColour symbolColour{};
  int32_t symbolLibraryIndex = 0;
  int32_t edgeBundleIndex = 0;
  int32_t edgeType = 0;
  CgmSizeSpec edgeWidth{};
  CgmColour edgeColour{};
  int32_t edgeVisibility = 0;
  CgmVdc fillReferencePoint[2]{};
  CgmVdc patternSize[4]{};  // height x, height y, width x, width y
  uint32_t colourTableFirst = 0;
  std::vector<RgbTriple> colourTable;
  std::vector<uint32_t> asfTypes;
  std::vector<uint32_t> asfValues;  // 0 individual, 1 bundled
  int32_t lineCap = 0;
  int32_t lineJoin = 0;
  int32_t lineFurther[2] = {0, 0};
  // LINE CAP and EDGE CAP's dash cap: 1 unspecified, 2 butt, 3 match.
  int32_t lineDashCap = 1;
  int32_t edgeDashCap = 1;
  std::vector<CgmScoreType> textScoreTypes;
  int32_t restrictedTextType = 0;
  int32_t edgeCap = 0;
  int32_t edgeJoin = 0;
  int32_t clipRectangleFlags[2] = {0, 0};
  CgmVdc clipRectangle[4]{};  // first corner x, y, second corner x, y
  int32_t clipIndicator = 0;
  int32_t generalizedTextPathMode = 0;
  CgmTransparentCellColour transparentCellColour{};
  // A metafile descriptor value: it lives in both the default and the
  // current state so that the pictures' restore of the defaults keeps it.
  ColourValueExtent colourValueExtent;
  int32_t transparency = 0;
  InterpolatedInterior interpolatedInterior;
  std::vector<PatternEntry> patternTable;
  std::vector<ClipEntry> clipEntries;
  std::vector<HatchStyleDefinition> hatchStyles;
  std::vector<LineTypeDefinition> lineTypeDefinitions;
  CgmVdc vdcTriples[2][3]{};
  VdcTypeFlags vdcTypeFlags;
  uint32_t symbolOrientationSet = 0;
  uint32_t lastColourTableSize = 0;
  double mitreLimit = 0.0;
  // Set by BEGIN PICTURE BODY; CLIP RECTANGLE is taken only while it is set.
  uint32_t clipRectangleEnabled = 0;
  uint32_t symbolColourSet = 0;

 private:
  void ResetScalars();
  void CopyScalarsFrom(const WGraphicState& s);
};

// Reset values that other records share.
CgmColour IndexedColour(uint32_t index);
CgmColour DirectColour(uint32_t r, uint32_t g, uint32_t b);
CgmSizeSpec ScaledIntegerSize(int32_t value);
