// Picture and metafile descriptor records: the picture descriptor with its
// bundle tables, and the metafile descriptor with the metafile defaults and
// the lists the export builds while it writes.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/cgm_records.h"
#include "model/cgm_string.h"
#include "model/graphic_state.h"

class WCGMDocument;

// Bundle entries, laid out as the representation elements deliver them.
struct LineBundle {
  int32_t bundleIndex = 1;
  int32_t lineType = 1;
  CgmSizeSpec width = ScaledIntegerSize(1);
  CgmColour colour = IndexedColour(1);
};
struct EdgeBundle {
  int32_t bundleIndex = 1;
  int32_t edgeType = 1;
  CgmSizeSpec width = ScaledIntegerSize(1);
  CgmColour colour = IndexedColour(1);
};
struct MarkerBundle {
  int32_t bundleIndex = 1;
  int32_t markerType = 3;
  CgmSizeSpec size = ScaledIntegerSize(1);
  CgmColour colour = IndexedColour(1);
};
struct TextBundle {
  int32_t bundleIndex = 1;
  int32_t fontIndex = 1;
  int32_t textPrecision = 0;
  double charExpansionFactor = 0.0;
  double charSpacing = 0.0;
  CgmColour colour = IndexedColour(1);
};
struct FillBundle {
  int32_t bundleIndex = 1;
  int32_t interiorStyle = 0;
  CgmColour colour = IndexedColour(1);
  int32_t hatchIndex = 0;
  int32_t patternIndex = 0;
};

class PictureDescriptor {
 public:
  PictureDescriptor() = default;

  // Sets the scalars and appends one default entry to each table; the tables
  // are not emptied, so every Reset adds a further entry. Returns 1.
  int Reset();
  double GetHostUnitsPerVdcUnit() const;

  // The entry at position index - 1; an index outside 1 .. size takes the
  // first entry; an empty table has none (null).
  const LineBundle* GetLineBundle(int32_t index) const;
  const MarkerBundle* GetMarkerBundle(int32_t index) const;
  const TextBundle* GetTextBundle(int32_t index) const;
  const FillBundle* GetFillBundle(int32_t index) const;
  const EdgeBundle* GetEdgeBundle(int32_t index) const;

  uint32_t scaleMode = 0;  // 0 abstract, 1 metric
  double metricScaleFactor = 0.0;
  uint32_t colourSelectionMode = 0;  // 0 indexed, 1 direct
  uint32_t lineWidthMode = 0;        // 0 absolute, 1 scaled
  uint32_t markerSizeMode = 0;
  uint32_t edgeWidthMode = 0;
  CgmVdc vdcExtent[4]{};  // first corner x, y, second corner x, y
  CgmColour backgroundColour{};
  // The reset background is white in 8-bit terms; only a BACKGROUND COLOUR
  // of the file is read under the colour value extent.
  uint32_t backgroundGiven = 0;
  std::vector<LineBundle> lineBundles;
  std::vector<MarkerBundle> markerBundles;
  std::vector<TextBundle> textBundles;
  std::vector<FillBundle> fillBundles;
  std::vector<EdgeBundle> edgeBundles;
  uint32_t interiorStyleMode = 0;
  uint64_t further = 0;
};

struct FontRecord {
  std::u16string name;
  std::u16string mappedName;
  std::optional<bool> found;          // the name was found in the base-font table
  std::optional<uint32_t> codePage;
  std::optional<uint32_t> styleFlags;  // host style-flag word
};

struct CharSetRecord {
  uint32_t designationId = 0;  // row of GetCharsetDesignation
  uint32_t type = 0;
  std::vector<uint8_t> designation;  // empty when the row has none

  CgmString AsCgmString() const {
    return {static_cast<uint32_t>(designation.size()), designation.empty() ? nullptr : designation.data()};
  }
};

// Structured-data members built by the module own their values: an array
// made with new[] of the storage's type (CgmSdrMember for nested members,
// CgmString for strings, whose bytes are new[] uint8_t too). FreeDataRecords
// releases them.
int FreeDataRecords(CgmSdrMember* members, int32_t count);

struct FontPropertiesRecord {
  static constexpr int32_t kPropertyCount = 7;

  FontPropertiesRecord();
  ~FontPropertiesRecord();
  FontPropertiesRecord(const FontPropertiesRecord&) = delete;
  FontPropertiesRecord& operator=(const FontPropertiesRecord&) = delete;
  FontPropertiesRecord(FontPropertiesRecord&& other) noexcept;
  FontPropertiesRecord& operator=(FontPropertiesRecord&& other) noexcept;

  // Copies the values: integers for SDR types 11 and 18, the string with its
  // own NUL-terminated bytes for type 14; other types get none. 1, or 0 for
  // a slot out of range or a failed allocation.
  int SetProperty(int32_t slot, uint32_t indicator, uint32_t sdrType, uint32_t count, uint32_t storage,
                  const void* values);

  int32_t count = kPropertyCount;
  std::vector<uint32_t> indicators;
  std::vector<uint32_t> priorities;
  std::vector<CgmSdrMember> values;
};

struct LineEdgeTypeDef {
  int32_t lineType = 0;
  CgmSizeSpec repeatLength{};
  std::vector<uint32_t> dashes;

  uint32_t dashCount() const { return static_cast<uint32_t>(dashes.size()); }
};

// The parameters of CHARACTER SET LIST; designations point into the
// metafile descriptor's records, which must outlive this.
struct CharSetListParams {
  std::vector<int32_t> types;
  std::vector<CgmString> designations;

  CgmCharSetList AsRecord() {
    return {static_cast<uint32_t>(types.size()), types.data(), designations.data()};
  }
};

// Weight and posture of the FONT PROPERTIES element for a host style word.
std::pair<int32_t, int32_t> WeightAndPostureFromStyle(uint32_t styleFlags);

class MetafileDescriptor {
 public:
  explicit MetafileDescriptor(WCGMDocument* owner) : owner_(owner) {}
  MetafileDescriptor(const MetafileDescriptor&) = delete;
  MetafileDescriptor& operator=(const MetafileDescriptor&) = delete;

  int Reset();

  // The 1-based font index, or 0 (the record may then stay in the list).
  uint32_t AddFont(FontRecord font);
  // The 1-based index in the character-set list, or 0.
  uint32_t AddCharSet(const CharsetDesignation& row);
  // Null when the list is empty or memory runs out.
  std::unique_ptr<CharSetListParams> BuildCharSetListParams() const;
  // The stored equal definition, or the appended argument.
  const LineEdgeTypeDef& FindOrAddLineEdgeTypeDef(LineEdgeTypeDef def);
  void AppendLineEdgeTypeDef(LineEdgeTypeDef def);
  int AddFontProperties(const CgmString* name, uint32_t fontIndex, int32_t styleFlags);

  WCGMDocument* owner() const { return owner_; }

  WGraphicState defaultState;
  PictureDescriptor defaultPicture;
  uint32_t version = 0;
  std::vector<uint8_t> firstBytes;
  uint32_t vdcType = kCgmVdcReal;
  std::vector<uint8_t> secondBytes;
  std::u16string description;
  uint32_t descriptionU32 = 0;
  double descriptionReal = 0.0;
  uint64_t further64 = 0;
  uint32_t furtherU32 = 0;
  int32_t maxColourIndex = 0;
  std::vector<std::pair<uint32_t, uint32_t>> elementList;
  std::vector<FontRecord> fonts;
  std::vector<CharSetRecord> charSets;
  std::vector<std::u16string> symbolLibraryNames;
  std::vector<LineEdgeTypeDef> lineEdgeTypeDefs;
  std::vector<FontPropertiesRecord> fontProperties;
  uint32_t charCodingAnnouncer = 0;
  CgmVdc maxVdcExtent[4] = {VdcReal(0.0), VdcReal(0.0), VdcReal(0.0), VdcReal(0.0)};
  std::u16string name;

 private:
  WCGMDocument* owner_;
};

// The CgmElementCode of the DrawingPlus group, which element lists name.
inline constexpr uint32_t kCgmElementDrawingPlus = 97;
