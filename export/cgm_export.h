// The state of one export run: the drawing port the host draws into between
// commands 5 and 7, the first-pass writer over a temporary metafile, and the
// document state the elements are written from.
#pragma once
#include <cstdint>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/cgm_records.h"
#include "codec/cgm_writer.h"
#include "codec/data_manager.h"
#include "export/abstract_port.h"
#include "export/aps_export.h"
#include "export/export_flavour.h"
#include "export/raster_export.h"
#include "export/text_run_collector.h"
#include "filter/export_options.h"
#include "filter/slot_objects.h"
#include "model/affine_transform.h"
#include "model/document.h"

// The last value of each attribute written in the current picture, so that
// an attribute is written only when it changes.
struct ExportAttributeCache {
  // Colours start as no colour at all (direct 2), equal to nothing written.
  int32_t lineType = 0;
  CgmColour lineColour{2, {0, 0, 0}};
  int32_t edgeType = 0;
  CgmColour edgeColour{2, {0, 0, 0}};
  int32_t edgeVisibility = 0;
  int32_t interiorStyle = 0;
  CgmColour fillColour{2, {0, 0, 0}};
  CgmColour textColour{2, {0, 0, 0}};
  int32_t hatchIndex = 0;
  int32_t patternIndex = 0;
  CgmPoint fillReferencePoint{};
  CgmPoint patternSize[2]{};
  int32_t charSetIndex = 0;
  int32_t altCharSetIndex = 0;
  int32_t lineJoin = 0;
  int32_t edgeJoin = 0;
  int32_t restrictedTextType = 0;
  // Line and edge caps, widths and the mitre limit start unknown, so that
  // the first shape of a picture always writes them.
  int32_t lineCap = -1;
  int32_t edgeCap = -1;
  double lineWidth = -1.0;
  double edgeWidth = -1.0;
  double mitreLimit = -1.0;
};

// An RGB colour as a colour table orders it.
struct ExportRgb {
  uint8_t r = 0, g = 0, b = 0;
  friend auto operator<=>(const ExportRgb&, const ExportRgb&) = default;
};

// A host colour as red, green and blue.
ExportRgb ToRgb(const host::CLR_COLORSPEC& colour);
// The colours a text may name ("white", "black", "yellow", "magenta", "cyan",
// "blue", "green", "red"), built once.
const std::map<std::u16string, host::CLR_COLORSPEC>& GetNamedColourTable();

// The colours of one table with the index each was given; the same colour
// may be present more than once, and a look-up finds the first.
struct ColourTable {
  std::multimap<ExportRgb, uint32_t> entries;
  uint32_t size = 0;  // one more than the largest index

  std::optional<uint32_t> Find(const ExportRgb& c) const;
  void Insert(const ExportRgb& c, uint32_t index);
};

struct ColourModeEntry {
  uint32_t mode = 1;  // 0 indexed, 1 direct
  bool startedTable = false;
};

// A text of red, green and blue numbers ("R255 G128 B0") as a colour.
std::optional<host::CLR_COLORSPEC> ParseRgbColourText(std::u16string_view text);
// 0 to 255, halves rounded up.
int32_t ClampColourComponent(double value);

using SymbolLibraryList = std::vector<std::u16string>;

class WCgmExport final : public CAbstractPI, public filter::SlotObject<filter::SlotKind::kExportObject> {
 public:
  WCgmExport();
  ~WCgmExport() override;

  // Command 5 up to the first elements: 1 ready, 0 failed (reported).
  int BeginExport(FLTCLIPDATA* record);
  // BEGIN METAFILE named after the target and the descriptor: 0 or 100.
  int WriteMetafileHeader(std::u16string_view fileName);
  PIPortTable* CreatePort(FLTCLIPDATA* record);

  // Replacements of the port base.
  int32_t PIRequest(uint32_t code, void* data) override;
  int32_t PIEscape(uint32_t code, void* data) override;
  int32_t PIGetInfo(uint32_t code, void* data) override;
  int32_t PIProgress(int32_t value) override;
  int32_t PIProgressCheckAbort(int32_t value) override;
  bool PIDTShouldBreakupGlyphRuns() override { return true; }
  int32_t QueryCapability(uint32_t code, void* data);

  // Metafile frame.
  bool WriteBeginMetafile(std::u16string_view name);
  bool WriteMetafileDescriptor();
  bool OpenPicture();
  bool WriteBeginPicture();
  bool WriteBeginPictureBody();
  bool WriteEndPicture();
  bool WriteBeginFigure();
  bool WriteEndFigure();
  int32_t OnBeginPage(const void* page);

  // Attribute writers: true written or nothing to write, false failed.
  bool WriteLineType();
  bool WriteLineColour();
  bool WriteTextColour();
  bool WriteCharSetIndex();
  bool WriteAltCharSetIndex();
  bool WriteInteriorStyle();
  bool WriteFillColour();
  bool WriteHatchIndex();
  bool WritePatternIndex();
  bool WriteEdgeType();
  bool WriteEdgeColour();
  bool WriteEdgeVisibility();
  bool WriteFillReferencePoint();
  bool WritePatternSize();
  bool WriteLineJoin();
  bool WriteRestrictedTextType();
  bool WriteEdgeJoin();
  CgmColour ConvertColour(host::CLR_COLORSPEC colour);

  // Colour selection modes and tables.
  uint32_t GetColourSelectionMode() const;
  bool PushColourSelectionMode(uint32_t mode, bool startTable);
  bool PopColourSelectionMode();
  bool StartColourTable();
  std::optional<uint32_t> FindColourIndex(const ExportRgb& colour) const;
  void WriteDefaultColours();
  // Takes the set; false in direct mode, without a table, or when a new
  // table could not be started.
  bool AddColoursToTable(std::vector<ExportRgb> colours);
  // Kind 6: white 0 and black 1; kind 10: the palette, at most one table.
  bool AddImageColoursToTable(const _RIMAGE* image, uint32_t kind);
  // The n-th token of the text is index n: a colour name, an "R G B" text
  // or black.
  bool LoadNamedColourTable(const char16_t* text, int32_t length);
  bool PushCurrentColourTable();
  const std::shared_ptr<ColourTable>& NamedColourTable() const { return namedColourTable_; }

  // Geometry.
  int32_t PIOutputPath(const PIPathRecord* path) override;
  int32_t PIOutputRectangle(const PIRectangleRecord* rect) override;
  int32_t PIOutputEllipse(const PIEllipseRecord* ellipse) override;
  int32_t PISetClip(uint64_t clip, uint32_t combine) override;
  int32_t PIResetClip() override;
  bool WritePathAsFigure(const DISPATTRIB* attributes, const tagPOINT* points, const uint8_t* nodes, uint32_t count,
                         bool skipAttributes, const HostRect* bounds, const Matrix2x3& transform);
  bool WritePathAsPolylines(const DISPATTRIB* attributes, const tagPOINT* points, const uint8_t* nodes,
                            uint32_t count, const HostRect* bounds, const Matrix2x3& transform);

  // Images.
  int32_t PIOutputImage(void* context, const void* image, const HostRect* rect, const double* matrix) override;
  TilingLimits GetTilingLimits() const;
  bool WriteCellArray(const ImageCorners& at, const _RIMAGE& image, uint32_t kind);
  bool ShareCurrentColourTable(_RIMAGE* image, uint32_t kind);
  // method 1 run length, 3 JPEG; the image must be RGB.
  bool WriteTileArray(const ImageCorners& at, const _RIMAGE& image, uint32_t method);
  bool WriteBitonalTileArray(const ImageCorners& at, const _RIMAGE& image);
  // Each block of the image's tiles between BEGIN and END TILE ARRAY;
  // writeTile puts out the tile whose top left cell is (x, top).
  bool WriteTileBlocks(const ImageCorners& at, const _RIMAGE& image, const RipRgb* transparent,
                       const std::function<bool(const TileArrayBlock& b, int32_t x, int32_t top)>& writeTile);
  // A colour no shown pixel uses, given to the hidden pixels of the image;
  // false without a mask or a free colour.
  bool FindMaskedColour(_RIMAGE* image, RipRgb* colour) const;

  // Fills and outlines.
  bool WriteShapeAttributes(const DISPATTRIB* attributes, bool closed, bool text, const HostRect* bounds);
  static bool GetHatchIndex(const VGE_FILL& fill, int32_t* index);
  // A hatch over a background colour: readers disagree on what lies under
  // hatch lines (the auxiliary colour, white, or nothing), so the export
  // draws the background first as a solid shape of its own without an
  // outline. True with under (pointing at fill) set when one is needed.
  static bool MakeHatchUnderlay(const DISPATTRIB* attributes, VGE_FILL* fill, DISPATTRIB* under);
  bool FillNeedsDirectColour(const DISPATTRIB* attributes) const;
  void CollectFillColours(const DISPATTRIB* attributes, std::vector<ExportRgb>* colours) const;
  void SetMitreLimit(double ratio);
  bool WriteMitreLimit();
  int32_t BeginLensTransparency(const DISPATTRIB* attributes);
  int32_t EndLensTransparency(const DISPATTRIB* attributes);
  double GetFountainReferenceSize() const;
  uint32_t ProtectionRegions() const { return protectionRegions_; }

  // Text.
  int32_t PIOutputText(const PITextRecord* text) override;
  int32_t PIBeginTextObject(const PIBeginTextRecord* record) override;
  int32_t PISetTextFont(const PIFontRecord* font) override;
  int32_t PISetTextAttributes(void* data) override;
  int32_t PISetTextMode(uint32_t mode) override;
  int32_t PIOutputGlyphRuns(const PI_ATEXT* text) override;
  int32_t PINewTextLine() override;
  int32_t PIEndTextObject() override;
  using CAbstractPI::PIDTOutputGlyphRun;
  bool PIDTOutputGlyphRun(const host::CGlbChar* glyphs, size_t count, const POINT* points, bool reverse) override;
  int32_t PIGetRunFontParam() override;
  int32_t PIGetRunFontSize() override;
  // The bytes of a piece of text as the options encode it; null on failure
  // (reported).
  std::unique_ptr<uint8_t[]> EncodeTextRun(int32_t fontId, const std::vector<host::CGlbChar>& text,
                                           uint32_t* length);
  // 0 the code page's own bytes, 1 bytes of a 94/96 set, 2 the fallback
  // encoding; may move the current code page to 1252.
  uint32_t CheckCodePageForText(const std::u16string& wide, const std::vector<host::CGlbChar>& text);
  bool SelectCharacterSets(uint32_t mode);
  bool WriteTextRunAttributes(uint32_t attributesIndex, int32_t fontId, uint32_t styleFlags, int32_t size,
                              double angle, bool first, int32_t* width);
  bool WriteTextFont(int32_t fontId, uint32_t styleFlags, int32_t size);
  bool WriteCharOrientation(const std::array<double, 6>& matrix, double upX, double upY, double baseX,
                            double baseY);
  bool WriteRestrictedText(const uint8_t* bytes, uint32_t length, int32_t width, int32_t height, int32_t x,
                           int32_t y, bool final);
  bool WriteAppendText(const uint8_t* bytes, uint32_t length, bool final);
  FontRecord GetFontFaceRecord(int32_t fontId, uint32_t styleFlags) const;
  int32_t GetGlyphAdvance(host::CGlbChar glyph, int32_t fontId, uint32_t styleFlags, int32_t size) const;
  double LengthToPoints(double length) const;
  uint32_t CurrentCodePage() const { return codePage_; }
  WTextRunCollector* TextCollector() const { return textCollector_.get(); }

  // What the end of the export takes over.
  CgmWriterHandle& FirstPassWriter() { return writer_; }
  std::unique_ptr<WExportDataManager>& FirstPassSink() { return sink_; }
  filter::CGM_EXP_DATA* Options() const { return options_; }
  WCGMDocument& Document() { return document_; }
  const WCGMDocument& Document() const { return document_; }
  uint32_t Flavour() const { return flavour_; }
  const filter::ProfileTraits& Traits() const { return GetProfileTraits(flavour_); }
  FLTCLIPDATA* Record() const { return record_; }
  uint32_t SymbolDefinitions() const { return symbolDefinitions_; }
  SymbolLibraryList* SymbolLibraries() const { return symbolLibraries_.get(); }
  std::unique_ptr<SymbolLibraryList>& SymbolLibrariesSlot() { return symbolLibraries_; }
  std::deque<std::shared_ptr<ColourTable>>& ColourTables() { return colourTables_; }
  const Matrix2x3& HostToVdc() const { return hostToVdc_; }
  const std::u16string& XcfPath() const { return xcfPath_; }

  // The compressed-CGM road: the temporary file in the record's place and
  // the host's own file, kept by the begin of the export.
  const std::u16string& TempPath() const { return tempPath_; }
  platform::FileHandle TempHandle() const { return tempHandle_; }
  const std::u16string& TargetName() const { return targetName_; }
  platform::FileHandle TargetHandle() const { return targetHandle_; }
  // Puts the host's file back into the record, closes and deletes the
  // temporary file; nothing when there is none.
  void RestoreHostFile();

  // Application structures and the companion file.
  ApsExport& Aps() { return *aps_; }
  const ApsExport& Aps() const { return *aps_; }
  bool Busy() const { return busy_ != 0; }
  bool GroupedObjects() const { return groupedObjects_ != 0; }
  const std::u16string& ObjectName() const { return objectName_; }
  uint32_t VdcType() const { return vdcType_; }

  bool PictureOpen() const { return pictureOpen_ != 0; }
  bool PageOpen() const { return pageOpen_ != 0; }
  const ExportAttributeCache& Cache() const { return cache_; }

 private:
  bool WriteSymbolDefinitionBegin(const void* data);
  int32_t WriteSymbolInstance(const void* data);
  int32_t MetadataRequest(const void* data);
  bool Written(int status);
  CgmPoint HostToVdcPoint(int32_t x, int32_t y) const;
  void PictureExtentFromPage(CgmPoint extent[2]) const;
  void ApplyPageSizeBound();
  // The name in the export's string encoding; with announce, after the
  // escape of UTF-8 or UTF-16 as metafile names carry it.
  bool EncodeName(std::u16string_view name, std::vector<uint8_t>* bytes, bool announce) const;
  // The primitives of one path in the flavour's form.
  bool WritePath(const DISPATTRIB* attributes, const tagPOINT* points, const uint8_t* nodes, uint32_t count,
                 const HostRect* bounds);
  int32_t WriteRectangle(const PIRectangleRecord& rect);
  int32_t WriteEllipse(const PIEllipseRecord& ellipse);
  bool WriteFill(const DISPATTRIB* attributes, bool text, const HostRect* bounds);
  bool WriteHatchTransparency(bool hatch);
  bool WriteOutline(const VGE_OUTLINE* outline, bool closed, bool text);
  bool WriteFountain(const VGE_FOUNTAINFILL& fountain);
  int32_t LineTypeOf(const VGE_OUTLINE& outline, double scale);
  // Host widths to VDC: 1 / (f x 10000) for the metric factor f.
  double WidthScale() const;
  bool WriteWidth(int32_t code, double width, double* cached);
  bool WriteSubpath(std::vector<CgmPoint>& points, bool curves, bool closed, bool figure, const DISPATTRIB* attributes);

  bool WriteTextFrame(bool rightToLeft, double spacing, int32_t horizontal);
  bool WriteTextPiece(const TextRun& run, bool firstOfRun, bool firstOfObject, bool final, int32_t width,
                      int32_t height, bool scaleWidth);

  std::unique_ptr<WTextRunCollector> textCollector_;
  bool textNoFill_ = false;
  double textMatrix_[4] = {1.0, 0.0, 0.0, 1.0};
  int32_t textOffset_[2] = {0, 0};
  uint32_t codePage_ = 0;
  int32_t restrictedTextWidth_ = 0;

  uint32_t backgroundPicture_ = 0;
  uint32_t pictureOpen_ = 0;
  CgmWriterHandle writer_ = nullptr;
  filter::CGM_EXP_DATA* options_ = nullptr;
  WCGMDocument document_{0};
  std::unique_ptr<WExportDataManager> sink_;
  uint32_t flavour_ = kFlavourCgm1;
  FLTCLIPDATA* record_ = nullptr;
  uint32_t symbolDefinitions_ = 0;
  std::vector<uint32_t> symbolIds_;
  std::u16string pendingPictureName_;
  std::u16string objectName_;
  std::unique_ptr<SymbolLibraryList> symbolLibraries_;
  uint32_t pageOpen_ = 0;
  uint32_t firstGroup_ = 1;
  uint32_t busy_ = 0;
  uint32_t groupedObjects_ = 0;
  uint32_t pictureBodyBegun_ = 0;
  Matrix2x3 hostToVdc_;
  ExportAttributeCache cache_;
  std::u16string tempPath_;
  platform::FileHandle tempHandle_ = platform::kInvalidFile;
  std::u16string targetName_;
  platform::FileHandle targetHandle_ = platform::kInvalidFile;
  std::u16string xcfPath_;
  uint32_t vdcType_ = kCgmVdcReal;
  uint32_t protectionRegions_ = 0;
  uint32_t transparencyOn_ = 0;
  uint32_t lastLens_ = 0;
  bool hatchTransparency_ = false;  // TRANSPARENCY is on for a hatch, not for a lens
  std::deque<ColourModeEntry> colourModes_;
  std::deque<std::shared_ptr<ColourTable>> colourTables_;
  std::shared_ptr<ColourTable> namedColourTable_;
  std::unique_ptr<ApsExport> aps_ = std::make_unique<ApsExport>(*this);
};
