// What the import asks of the host: the drawing port it draws into, the font
// manager's mapping run and the gzip plug-in. The import talks only to these
// small interfaces; one binding turns them into the host's own calls, and a
// test can hand in its own to watch or force every answer.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/fenflt/flt_clip_data.h"
#include "host/mbkintl/glb_char.h"
#include "host/mbkintl/host_colour.h"
#include "model/affine_transform.h"

namespace cgmimport {

// Results of a port operation (the host's UDI_RC).
enum : int32_t {
  kUdiOk = 0,
  kUdiFailed = 100,
  kUdiDataMissing = 200,
  kUdiOutOfMemory = 201,
  kUdiNotHandled = 202,
};

// Drawing-port messages the import sends.
enum UdiMessage : uint32_t {
  kUdiMsgBeginPage = 11,
  kUdiMsgEndPage = 12,
  kUdiMsgBeginLayer = 14,
  kUdiMsgEndLayer = 15,
  kUdiMsgObjectData = 25,
  kUdiMsgBeginCompoundTextPath = 33,
  kUdiMsgEndCompoundTextPath = 34,
  kUdiMsgGroupText = 41,
  kUdiMsgDocumentProperty = 56,
};

// Data of message 11.
struct UdiPageRecord {
  uint64_t reserved0 = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint64_t reserved1 = 0;
  const struct FillAttr* background = nullptr;  // null: none
};

// Data of message 56.
struct UdiPropertyPair {
  std::u16string key;
  std::u16string value;
};

// Data of message 14: a layer of an application structure.
struct UdiLayerRecord {
  const char16_t* name = nullptr;
  uint32_t visible = 1;
};

// One object-data item of message 25; the strings are borrowed for the call
// and any may be null.
struct UdiObjectDataItem {
  const char16_t* name = nullptr;
  const char16_t* value = nullptr;
  int32_t kind = 0;
  const char16_t* behaviour = nullptr;
  const char16_t* category = nullptr;
  const char16_t* element = nullptr;
  const char16_t* path = nullptr;
};
struct UdiObjectDataRecord {
  uint32_t count = 0;
  const UdiObjectDataItem* items = nullptr;
};

// Data of message 41: the text of a group that drew nothing.
struct UdiGroupTextRecord {
  const char16_t* text = nullptr;
};

// A line-end shape: a closed path in host units at the line's end.
struct LineEndShape {
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
};

// Outline of lines, edges and markers.
enum OutlineType : uint32_t { kOutlineNone = 1, kOutlineSolid = 2, kOutlineDashed = 4 };
inline constexpr size_t kMaxDashElements = 10;

struct OutlineAttr {
  Matrix2x3 matrix;  // identity
  uint32_t type = kOutlineSolid;
  int32_t width = 762;
  std::vector<uint32_t> dashes;  // at most kMaxDashElements, in units of the dash length
  int32_t dashLength = 0;        // standard types: width + 8466; user types: repetitions
  uint32_t percentage = 100;
  host::CLR_COLORSPEC colour = host::CLR_COLORSPEC::MakeRGB(0, 0, 0);
  uint32_t cap = 1;   // 0 butt, 1 round, 2 square
  uint32_t join = 1;  // 0 mitre, 1 round, 2 bevel
  double mitreLimit = 0.0;
  std::optional<LineEndShape> ends[2];  // start, end
};

// Fill types.
enum FillType : uint16_t {
  kFillNone = 0,
  kFillUniform = 1,
  kFillFountain = 2,
  kFillCallback = 9,
  kFillHatch = 12,
};

struct FountainStop {
  host::CLR_COLORSPEC colour;
  double position = 0.0;  // 0 to 100
};

struct HatchFamily {
  int32_t angle = 0;  // millionths of a degree
  int32_t spacing = 19050;
  int32_t offset = 0;
  OutlineAttr line;
};

struct FillAttr {
  uint16_t type = kFillNone;
  host::CLR_COLORSPEC colour = host::CLR_COLORSPEC::MakeRGB(0, 0, 0);
  // Fountain (linear, type 1).
  uint32_t fountainType = 1;
  double fountainAngle = 0.0;  // degrees from the x axis
  uint32_t steps = 256;
  std::vector<FountainStop> stops;
  // Hatch.
  double hatchScale[2] = {1.0, 1.0};
  std::optional<host::CLR_COLORSPEC> hatchBackground;
  std::vector<HatchFamily> families;
};

struct LensAttr {
  uint32_t kind = 5;
  FillAttr fill;
  double amounts[2] = {50.0, 50.0};
  uint32_t mode = 2;
};

// Display attributes of one host object (the host's DISPATTRIB).
struct DispAttrib {
  std::optional<OutlineAttr> outline;
  std::optional<FillAttr> fill;
  std::optional<LensAttr> lens;

  void Clear() {
    outline.reset();
    fill.reset();
    lens.reset();
  }
};

// A clip region: kind 3 a rectangle, kind 4 an outline.
struct UdiRegion {
  uint32_t kind = 3;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
};

// Text: a frame's column layout {columns, equal widths, width (1: as wide as
// the text), gutter, flags}.
struct TextColumns {
  int32_t columnCount = 1;
  int32_t equalWidths = 1;
  int32_t width = 1;
  int32_t gutter = 0;
  int32_t flags = 0;
};

// One font slot of a text style; the host keeps one per language category
// (0 Latin, 1 East Asian, 2 the other scripts).
struct TextFontSlot {
  int32_t font = 0;  // host font, 0 none
  uint32_t style = 64;
  int32_t size = 0;  // host units
  uint32_t flags = 0;  // score bits
};

// Horizontal alignments of a paragraph.
enum TextAlignment : uint32_t { kTextAlignLeft = 1, kTextAlignCentre = 2, kTextAlignRight = 3, kTextAlignForce = 5 };

// The attributes of a paragraph or of one character run (the host's
// VGE_TXT_Attributes and VGE_TXT_CharInfo share this layout).
struct TextStyle {
  OutlineAttr outline;  // text is drawn without one: type kOutlineNone
  FillAttr fill;
  TextFontSlot slots[3];
  // Millionths: character, word, line, before, after, language.
  int32_t spacing[6] = {1000000, 1000000, 0, 0, 1000000, 0};
  uint32_t reverse = 0;  // 1: right to left
  uint32_t alignment = kTextAlignLeft;
  uint32_t codePage = 1252;
  uint32_t language = 0;
};

struct DrawingBudget {
  uint64_t points = 0;
  bool exceeded = false;
};

// A raster image for the port. Rows run from the bottom (row 0 lowest);
// pixels are three bytes r, g, b (kRasterRgb) or one byte: grey, a palette
// index, or 0 / 1 (kRasterBitonal: 0 shows the outline colour of the
// drawing, 1 its fill colour).
enum RasterKind : int32_t { kRasterRgb = 1, kRasterGrey = 5, kRasterBitonal = 6, kRasterPaletted = 10 };
struct RasterImage {
  int32_t kind = kRasterRgb;
  int32_t width = 0, height = 0;
  uint32_t resolutionX = 0, resolutionY = 0;  // pixels per metre
  std::vector<uint8_t> pixels;
  std::vector<std::array<uint8_t, 3>> palette;  // kRasterPaletted
  std::vector<uint8_t> mask;                    // empty, or one byte per pixel: 1 shows

  int BytesPerPixel() const { return kind == kRasterRgb ? 3 : 1; }
};

// The drawing port of one import. Every operation answers a UDI_RC.
class DrawingPort {
 public:
  virtual ~DrawingPort() = default;
  virtual int32_t PolyCurve(const DispAttrib& attr, uint32_t count, const HostPoint* points, const uint8_t* nodes,
                            const HostRect& bounds) = 0;
  // PolyCurve for a line whose attributes are those of the last call with the
  // same revision (from NewOutlineRevision; 0: none) but for the outline's
  // colour, so that a port may keep what it made of them.
  virtual int32_t LinePolyCurve(const DispAttrib& attr, uint64_t /*revision*/, uint32_t count,
                                const HostPoint* points, const uint8_t* nodes, const HostRect& bounds) {
    return PolyCurve(attr, count, points, nodes, bounds);
  }
  // A revision no earlier call gave on this port.
  uint64_t NewOutlineRevision() { return ++outlineRevisions_; }
  virtual int32_t Rectangle(const DispAttrib& attr, int32_t cx, int32_t cy, int32_t width, int32_t height,
                            const HostRect& bounds) = 0;
  virtual int32_t Ellipse(const DispAttrib& attr, int32_t cx, int32_t cy, int32_t width, int32_t height,
                          double rotation, const HostRect& bounds) = 0;
  // A transform of the drawing calls that follow, until it is restored.
  virtual int32_t AddGlobalTransfo(const Matrix2x3& m) = 0;
  virtual int32_t RestoreLastGlobalTransfo() = 0;
  virtual int32_t BeginGroup() = 0;
  virtual int32_t EndGroup() = 0;
  // A group with a name and a type (either may be null), and the end of the
  // innermost layer, for application structures.
  virtual int32_t BeginNamedGroup(const char16_t* /*name*/, const char16_t* /*type*/) { return BeginGroup(); }
  virtual int32_t EndLayer() { return kUdiFailed; }
  virtual int32_t AddClippingRegion(const UdiRegion& region, uint32_t mode, int32_t value) = 0;
  virtual int32_t ClearClipping() = 0;
  // One text object: BeginTextStream, a frame, then paragraphs of runs
  // (CharInfo + Characters), EndParagraph, EndTextStream. A port that cannot
  // hold text refuses them all.
  virtual int32_t BeginTextStream(int32_t /*kind*/) { return kUdiFailed; }
  virtual int32_t TextFrame(const TextColumns& /*layout*/, int32_t /*height*/, int32_t /*upX*/,
                            const Matrix2x3& /*m*/) {
    return kUdiFailed;
  }
  virtual int32_t TextFrameEx(const TextColumns& /*layout*/, int32_t /*height*/, int32_t /*word*/,
                              const Matrix2x3& /*m*/, int32_t /*vjust*/, int32_t /*extra*/) {
    return kUdiFailed;
  }
  virtual int32_t BeginParagraph(const TextStyle& /*style*/) { return kUdiFailed; }
  virtual int32_t CharInfo(int32_t /*index*/, const TextStyle& /*style*/) { return kUdiFailed; }
  virtual int32_t Characters(const host::CGlbChar* /*chars*/, uint32_t /*count*/) { return kUdiFailed; }
  virtual int32_t EndParagraph() { return kUdiFailed; }
  virtual int32_t EndTextStream() { return kUdiFailed; }
  // Messages of the object conductor; data as each message says.
  virtual int32_t ObjectConductor(uint32_t message, void* data) = 0;
  // The clipper: the outline of a combined with b by the operation (7: a
  // minus b), as one outline region. False when it gives nothing.
  virtual bool Weld(const UdiRegion& a, const UdiRegion& b, int32_t operation, UdiRegion* out) = 0;
  // What the host lets one import draw: the most points (0: no limit), and
  // whether the import has already gone beyond the host's budget.
  virtual DrawingBudget Budget() { return {}; }
  // An image whose rectangle rect (image space, rows from rect.bottom) the
  // matrix places on the page. The port may take the pixels over.
  virtual int32_t DrawImage(const DispAttrib& /*attr*/, RasterImage&& /*image*/, const HostRect& /*rect*/,
                            const Matrix2x3& /*m*/) {
    return kUdiFailed;
  }

 private:
  uint64_t outlineRevisions_ = 0;
};

// The host's own raster import filters, run on a file for a tile's data.
class RasterImporter {
 public:
  virtual ~RasterImporter() = default;
  // The last image the filter (kFltIdJpeg, kFltIdPng) drew from the file;
  // false when it refused the file or drew none.
  virtual bool ImportImage(int32_t filterId, const std::u16string& path, RasterImage* out) = 0;
};

// The font manager's mapping run.
class FontMapper {
 public:
  virtual ~FontMapper() = default;
  // The run's list, or null when no run could start.
  virtual void* BeginMapFonts() = 0;
  // The font's mapping number, or negative on failure.
  virtual int32_t AddFontInfoToBeMapped(void* list, std::u16string_view name, int32_t charSet, uint32_t style) = 0;
  // -2: the user ended the import.
  virtual int32_t MapFonts(void* list, int32_t showDialog, void* appDocument) = 0;
  virtual void EndMapFonts(void* list) = 0;
  // The host font and style bits of a mapping number of the run; false when
  // it has none.
  virtual bool GetFontMapping(void* /*list*/, int32_t /*mapping*/, int32_t* /*hostFont*/, uint32_t* /*style*/) {
    return false;
  }
  // The advance widths of count characters in a host font at a size (host
  // units); false when the font cannot be opened.
  virtual bool GetCharWidths(int32_t /*hostFont*/, uint32_t /*style*/, int32_t /*size*/, const Matrix2x3& /*m*/,
                             const host::CGlbChar* /*chars*/, uint32_t /*count*/, int32_t* /*widths*/) {
    return false;
  }
};

// Gzip decompression of the compressed-CGM filter.
class Decompressor {
 public:
  virtual ~Decompressor() = default;
  // False when the plug-in or its export is missing.
  virtual bool Available() const = 0;
  // The plug-in's answer: non-zero when the file was written.
  virtual int32_t DecompressGzip(std::u16string_view from, std::u16string_view to) = 0;
};

// Everything the import takes from the host for one command.
struct HostServices {
  DrawingPort* port = nullptr;
  FontMapper* fonts = nullptr;
  Decompressor* decompressor = nullptr;
  RasterImporter* images = nullptr;
};

// The host's own services behind a record; members are null for what the
// record or the host does not provide.
class HostBinding {
 public:
  virtual ~HostBinding() = default;
  virtual HostServices Services() = 0;
};
std::unique_ptr<HostBinding> BindHost(FLTCLIPDATA& record);
// The host's raster import filters behind a record, for a host of its own.
std::unique_ptr<RasterImporter> MakeHostRasterImporter(FLTCLIPDATA& record);
// The graphics engine's port alone, for a host of its own (tests, fuzzing).
std::unique_ptr<DrawingPort> MakeHostDrawingPort(UDIPORT* port);

}  // namespace cgmimport
