// Display attributes of the graphics engine: the outline, fill and lens that
// a drawn object carries, and the small geometric records every drawing call
// takes. Host coordinates are 1/254000 inch, y growing upwards.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/fenrip/raster_image.h"
#include "host/mbkintl/host_colour.h"
#include "host/mbkutils/host_api.h"
#include "host/mbkutils/temp_memory.h"

struct UDIPORT;

struct tagPOINT {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const tagPOINT&, const tagPOINT&) = default;
};
static_assert(sizeof(tagPOINT) == 8);

// left, top, right, bottom; top is the larger y.
struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

// One byte per path point: bits 7-6 the node kind, bit 3 closes the subpath.
using NODETYPE = uint8_t;
inline constexpr NODETYPE kNodeKindMask = 0xC0;
inline constexpr NODETYPE kNodeMove = 0x00;     // starts a subpath
inline constexpr NODETYPE kNodeLine = 0x40;     // line to the point
inline constexpr NODETYPE kNodeCurveEnd = 0x80; // end of a curve segment
inline constexpr NODETYPE kNodeControl = 0xC0;  // curve control point
inline constexpr NODETYPE kNodeClose = 0x08;

// x' = m[0]·x + m[1]·y + m[2], y' = m[3]·x + m[4]·y + m[5].
struct MATRIX {
  double m[6] = {1, 0, 0, 0, 1, 0};
  static MATRIX Identity() { return MATRIX{}; }
  bool IsIdentity() const { return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 0 && m[4] == 1 && m[5] == 0; }
  // This matrix applied after other: (this ∘ other)(p) = this(other(p)).
  MATRIX After(const MATRIX& other) const;
  void Apply(double x, double y, double* ox, double* oy) const {
    *ox = m[0] * x + m[1] * y + m[2];
    *oy = m[3] * x + m[4] * y + m[5];
  }
  friend bool operator==(const MATRIX&, const MATRIX&) = default;
};

// Result of every drawing-port operation.
using UDI_RC = int32_t;
inline constexpr UDI_RC UDI_RC_OK = 0;
inline constexpr UDI_RC UDI_RC_FAILED = 100;
inline constexpr UDI_RC UDI_RC_DATA_MISSING = 200;
inline constexpr UDI_RC UDI_RC_OUT_OF_MEMORY = 201;
inline constexpr UDI_RC UDI_RC_NOT_HANDLED = 202;

// Outline types, caps and joins.
inline constexpr uint16_t kOutlineNone = 1;
inline constexpr uint16_t kOutlineSolid = 2;
inline constexpr uint16_t kOutlineDashed = 4;
inline constexpr uint16_t kCapButt = 0;
inline constexpr uint16_t kCapRound = 1;
inline constexpr uint16_t kCapSquare = 2;
inline constexpr uint16_t kJoinMitre = 0;
inline constexpr uint16_t kJoinRound = 1;
inline constexpr uint16_t kJoinBevel = 2;
// The dash reference of the standard patterns is the width plus this.
inline constexpr uint32_t kStandardDashReference = 8466;
// The most dash elements an outline holds.
inline constexpr size_t kOutlineMaxDashes = 64;

// A line-end shape (arrow head and the like) in a temporary-memory block:
// u32 0 at offset 0, the n node bytes from offset 10, u16 n at 264, u16 n+268
// at 266, u16 0 at 268 and the n points (two i32 each) from offset 272 + n.
struct LineEndShape {
  std::vector<tagPOINT> points;
  std::vector<NODETYPE> nodes;
  bool empty() const { return points.empty(); }
  friend bool operator==(const LineEndShape&, const LineEndShape&) = default;
};
inline constexpr size_t kLineEndNodesOffset = 10;
inline constexpr size_t kLineEndCountOffset = 264;
inline constexpr size_t kLineEndPointsBase = 272;
// Reads a line-end block; false (shape left empty) when the block is too
// small for what it claims.
HOST_API bool ReadLineEndShape(MMHANDLE block, LineEndShape* shape);
// Writes shape into a new block the caller frees with MMFreeTemp; null when
// the shape does not fit the layout.
HOST_API MMHANDLE MakeLineEndBlock(const LineEndShape& shape);

// The first bytes are laid out as the host reads them: type at 0, width at 8,
// the percentage member right after the width, a u16 at 14 that only special
// (calligraphic) outlines set. A new outline is empty: every member 0 (type
// 0 draws nothing, like type 1), its matrix the identity.
struct VGE_OUTLINE {
  uint16_t type = 0;
  uint16_t cap = kCapButt;
  uint16_t join = kJoinMitre;
  uint16_t reserved6 = 0;
  int32_t width = 0;
  uint16_t percentage = 0;
  uint16_t calligraphic = 0;
  host::CLR_COLORSPEC colour;
  MATRIX matrix;
  double mitreLimitRatio = 0.0;
  // Dashed outlines: dash elements in units of the outline width, and the
  // dash-reference value (width + 8466 for the standard patterns, else a
  // repetition count).
  std::vector<uint32_t> dashes;
  uint32_t dashLength = 0;
  uint8_t dashAdjusted = 0;
  // Line ends (start, end): temporary-memory blocks owned by whoever set them.
  MMHANDLE lineEnds[2] = {nullptr, nullptr};

  uint16_t GetType() const { return type; }
  // Only solid and dashed outlines draw.
  bool Draws() const { return type == kOutlineSolid || type == kOutlineDashed; }
  void SetToNoOutline() {
    *this = VGE_OUTLINE{};
    type = kOutlineNone;
  }
  bool IsDashAdjusted() const { return dashAdjusted != 0; }
  uint16_t GetDashCount() const { return static_cast<uint16_t>(dashes.size()); }
  double GetMiterLimitRatio() const { return mitreLimitRatio; }
  // Replaces the dash list (at most kOutlineMaxDashes kept).
  void SetDashes(const uint32_t* elements, size_t count);
  friend bool operator==(const VGE_OUTLINE&, const VGE_OUTLINE&) = default;
};
static_assert(offsetof(VGE_OUTLINE, width) == 8);
static_assert(offsetof(VGE_OUTLINE, percentage) == 12);
static_assert(offsetof(VGE_OUTLINE, calligraphic) == 14);

// Fountain (gradient) fills.
inline constexpr uint16_t kFountainLinear = 1;
inline constexpr uint16_t kFountainRadial = 2;
struct CLR_FOUNTCOLOR {
  double position = 0;  // 0 to 100
  host::CLR_COLORSPEC colour;
  uint16_t blendMethod = 0;  // 0 linear RGB; 1 HSB; 2 non-linear
  double blendValue = 50;    // midpoint, percent
  friend bool operator==(const CLR_FOUNTCOLOR&, const CLR_FOUNTCOLOR&) = default;
};
struct CLR_FOUNTCOLOR_ARRAY {
  std::vector<CLR_FOUNTCOLOR> colours;
  bool HasHSBBlends() const;
  bool HasNonLinearBlends() const;
  friend bool operator==(const CLR_FOUNTCOLOR_ARRAY&, const CLR_FOUNTCOLOR_ARRAY&) = default;
};
struct VGE_FOUNTAINFILL {
  uint16_t type = kFountainLinear;
  double angle = 0;  // degrees, anticlockwise from the x axis
  tagPOINT centre;   // reference point in host units
  double padding = 0;
  uint32_t steps = 0;  // 0: smooth
  CLR_FOUNTCOLOR_ARRAY colours;

  uint16_t GetType() const { return type; }
  double GetAngle() const { return angle; }
  uint32_t GetNumSteps() const { return steps; }
  void SetPadding(double p) { padding = p; }
  friend bool operator==(const VGE_FOUNTAINFILL&, const VGE_FOUNTAINFILL&) = default;
};

// One family of parallel hatch lines; angles in millionths of a degree.
struct VGE_HATCHLINE {
  int32_t offset = 0;
  int32_t spacing = 19050;
  int32_t angle = 0;
  VGE_OUTLINE line;
  friend bool operator==(const VGE_HATCHLINE&, const VGE_HATCHLINE&) = default;
};
struct VGE_HATCHFILL {
  std::vector<VGE_HATCHLINE> families;
  double scales[2] = {1.0, 1.0};
  bool hasBackground = false;
  host::CLR_COLORSPEC background = host::CLR_COLORSPEC::MakeRGB(255, 255, 255);
  void SetHatchArraySize(size_t n) { families.resize(n); }
  size_t GetHatchArraySize() const { return families.size(); }
  friend bool operator==(const VGE_HATCHFILL&, const VGE_HATCHFILL&) = default;
};

// The function a callback fill has the port call while it fills an object:
// (port, the fill's record) → 1 when it drew.
using VGE_FILL_CALLBACK = int (*)(UDIPORT* port, void* record);

// The port's callback data: the function it calls, then five words the
// caller leaves zero.
struct VGE_CALLBACK_DATA {
  VGE_FILL_CALLBACK function = nullptr;
  uint64_t reserved[5] = {};
};

// Fill types.
inline constexpr uint16_t kFillNone = 0;
inline constexpr uint16_t kFillUniform = 1;
inline constexpr uint16_t kFillFountain = 2;
inline constexpr uint16_t kFillTwoColourBitmap = 7;
inline constexpr uint16_t kFillBitmap = 9;  // a full-colour bitmap, or a callback that draws it
inline constexpr uint16_t kFillHatch = 12;

// A new fill is empty: type 0 (none).
struct VGE_FILL {
  uint16_t type = kFillNone;
  host::CLR_COLORSPEC colour;  // uniform
  VGE_FOUNTAINFILL fountain;                                         // type 2
  VGE_HATCHFILL hatch;                                               // type 12
  // Types 7 and 9: three offset words and one more word, the callback and its
  // record (or, once drawn, the tile image), the tile cell rectangle and size.
  uint32_t offsets[3] = {0, 0, 0};
  uint32_t reserved = 0;
  VGE_FILL_CALLBACK callback = nullptr;
  void* callbackRecord = nullptr;
  RECT rect;
  int32_t width = 0;
  int32_t height = 0;
  _RIMAGE tile;  // the tile image of a bitmap fill, empty for a callback fill

  uint16_t GetType() const { return type; }
  void Clear() { *this = VGE_FILL{}; }
  friend bool operator==(const VGE_FILL&, const VGE_FILL&) = default;
};

// Lenses: kind 5 is transparency.
inline constexpr uint16_t kLensTransparency = 5;
struct VGE_LENS {
  uint16_t kind = 0;
  VGE_FILL* fill = nullptr;  // owned by whoever set it
  double amounts[2] = {0, 0};
  uint16_t mode = 0;
  friend bool operator==(const VGE_LENS&, const VGE_LENS&) = default;
};

// What a drawing call draws with; all members are borrowed.
struct DISPATTRIB {
  VGE_FILL* fill = nullptr;
  VGE_OUTLINE* outline = nullptr;
  VGE_LENS* lens = nullptr;
  const MATRIX* patternMatrix = nullptr;
  // Forgets the members; whoever made them frees them.
  void Clear() { *this = DISPATTRIB{}; }
};

// Instances that the module creates and destroys.
HOST_API VGE_FILL* VGECreateFillInstance(uint16_t type);
HOST_API void VGEDestroyFillInstance(VGE_FILL* fill);
HOST_API VGE_OUTLINE* VGECreateOutlineInstance();
HOST_API void VGEDestroyOutlineInstance(VGE_OUTLINE* outline);
HOST_API VGE_LENS* VGECreateLensInstance(uint16_t kind);
HOST_API void VGEDestroyLensInstance(VGE_LENS* lens);
