// The state of one metafile while it is read or written: current and default
// attribute state, descriptors, the XCF document, the font-matching state and
// what the import keeps between element callbacks.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/cgm_records.h"
#include "model/affine_transform.h"
#include "model/cgm_string.h"
#include "model/descriptors.h"
#include "model/graphic_state.h"
#include "model/xcf_document.h"

// One attribute of an application structure; also the carrier of XCF data.
struct ApsAttribute {
  std::u16string name;
  std::u16string element;
  std::u16string path;
  std::optional<std::u16string> value;
  int32_t valueKind = 0;  // 0 plain text, 17, 24, 25
  std::u16string behaviour;
  std::u16string category;
};

// One open application structure.
struct ApsRecord {
  std::vector<uint8_t> identifier;  // bytes as the metafile gave them
  std::vector<uint8_t> type;
  std::vector<ApsAttribute> attributes;
  uint32_t groupState = 0;  // 0 body not begun, 1 begun without a host group, 2 host group open
  uint32_t objectCount = 0;
  uint8_t flag = 0;     // 1: pushed by APPLICATION DATA, for its closing element only
  bool hostBegun = false;  // a layer the port began, so its end goes to the port too
  uint32_t state = 3;  // 3 ordinary, 0 layer, 1 begun while a text is open, 2 pending text data
};

// A finished host path collected while a figure, protection region or
// compound is open. Marker pieces have no points.
struct PathPiece {
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;  // one NODETYPE byte per point
  uint32_t elementCode = 0;

  uint32_t pointCount() const { return static_cast<uint32_t>(points.size()); }
};

// The tile array being assembled.
struct TileArrayState {
  CgmBeginTileArray placement{};
  int32_t positionX = 0, positionY = 0;
  int32_t imageWidth = 0, imageHeight = 0;      // host units
  int32_t imageCellsX = 0, imageCellsY = 0;
  uint32_t resolutionX = 0, resolutionY = 0;
  HostImageHandle image;        // null when none
  HostImageHandle rasterState;  // sets the image's pixels
  uint32_t tileCounter = 0;
  Matrix2x3 tileMatrix;
};

// The host font-mapping run of an import. The list belongs to the host,
// which frees it when the run ends.
struct FontMapSession {
  void* fontMapList = nullptr;
  int32_t mode = -1;
  uint8_t active = 0;
  uint32_t codePage = 0;
  uint32_t further[2] = {0, 0};
  void* appDocument = nullptr;
};

// A symbol library read in the font pass, with the list sizes before it.
struct LibraryIndexBase {
  std::u16string path;
  uint32_t fontBase = 0;
  uint32_t charSetBase = 0;
};

// A CHARACTER SET LIST entry as the font pass collects it.
struct FontMatchCharSet {
  int32_t type = 0;
  std::vector<uint8_t> designation;
};

// The fonts and character sets that the import's font matching works on.
class WFontMatchInfo {
 public:
  explicit WFontMatchInfo(WCGMDocument* owner);
  virtual ~WFontMatchInfo() = default;
  WFontMatchInfo(const WFontMatchInfo&) = delete;
  WFontMatchInfo& operator=(const WFontMatchInfo&) = delete;

  WCGMDocument* owner() const { return owner_; }

  std::vector<FontRecord> fonts;
  std::vector<FontRecord> secondList;
  std::vector<FontMatchCharSet> charSets;
  std::vector<LibraryIndexBase> libraryBases;
  uint32_t textFontIndex = 1;
  uint32_t charSetIndex = 1;
  uint32_t textBundleIndex = 1;
  uint32_t further = 1;
  CgmVdc charHeight{};
  uint64_t further64 = 0;
  std::unique_ptr<FontRecord> defaultFont;

 private:
  WCGMDocument* owner_;
};

class WCGMDocument {
 public:
  // Mode 0: a metafile of its own; 1: a symbol-library metafile.
  explicit WCGMDocument(int mode);
  virtual ~WCGMDocument();
  WCGMDocument(const WCGMDocument&) = delete;
  WCGMDocument& operator=(const WCGMDocument&) = delete;

  // The export's reset before it writes.
  void ResetToDefaults();

  // A copy of the XCF document, maps included.
  WCGMXcf GetXcf() const { return xcf; }
  void SetXcf(WCGMXcf document) { xcf = std::move(document); }

  int mode() const { return constructionMode; }

  WGraphicState currentState;
  WCGMXcf xcf;
  PictureDescriptor currentPicture;
  FontMapSession fontMapSession;
  Matrix2x3 vdcToHost;    // the VDC-to-host matrix of the import
  Matrix2x3 widthMatrix;  // scale only, for widths and sizes
  TileArrayState tileArray;
  // GDP raster convention: sample columns collected until the image element.
  std::vector<std::vector<uint8_t>> gdpColumns;
  uint64_t gdpColumnBytes = 0;
  uint32_t insideDefaults = 0;  // between BEGIN and END METAFILE DEFAULTS

  // ---- Import fields ----------------------------------------------------------
  std::vector<uint8_t> importBuffer;
  int32_t constructionMode = 0;
  uint32_t firstPicture = 1;
  int32_t textRunCounter = -1;
  uint32_t textStreamOpen = 0;
  uint32_t figureOpen = 0;
  uint32_t compoundTextPathOpen = 0;
  uint32_t compoundLineOpen = 0;
  uint32_t collectingPieces = 0;
  uint32_t protectionRegionOpen = 0;
  uint32_t protectionRegionIndex = 0;
  uint32_t objectDataFlag = 0;
  uint32_t applicationDataGroupFlag = 0;
  uint32_t importFurther[3] = {0, 0, 0};
  int32_t largerVdcSide = 0;
  uint32_t fontBase = 0;
  uint32_t charSetBase = 0;
  Matrix2x3 axisSignMatrix;
  int32_t axisAgreement = -1;
  Matrix2x3 symbolMatrix;
  std::u16string pictureName;

  WFontMatchInfo fontMatch;
  uint32_t copyDefaultsAtBeginPicture = 1;
  uint32_t stringEncoding = kCgmStringCodePage;
  std::deque<std::unique_ptr<ApsRecord>> apsStack;  // innermost at the back
  std::unique_ptr<ApsRecord> pendingObjectData;
  std::vector<PathPiece> pathPieces;
  std::vector<uint64_t> values64;
  uint32_t further = 0;
  MetafileDescriptor metafile;
};
