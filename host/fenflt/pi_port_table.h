// The drawing-port table an export module hands the host, laid out as the
// host reads it, with the records its entries pass. The host calls every
// entry with the table's object pointer first.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/fenflt/flt_clip_data.h"
#include "host/fengfx/disp_attrib.h"
#include "host/mbkintl/host_colour.h"
#include "host/mbkintl/glb_char.h"

using POINT = tagPOINT;

// The host's answers to port calls.
namespace pi {
// The answers are the drawing engine's own UDI_RC codes, so a result from either side can be
// passed on unchanged.
inline constexpr int32_t kOk = UDI_RC_OK;
inline constexpr int32_t kFailed = UDI_RC_FAILED;
inline constexpr int32_t kNoData = UDI_RC_DATA_MISSING;
inline constexpr int32_t kNoMemory = UDI_RC_OUT_OF_MEMORY;
inline constexpr int32_t kNotHandled = UDI_RC_NOT_HANDLED;
}  // namespace pi

using PortQueryCapabilityFn = int32_t (*)(void* object, uint32_t code, void* data);
using PortCallSlot23Fn = int32_t (*)(void* object, uint64_t, uint64_t, uint64_t, uint64_t, uint16_t, uint32_t,
                                     uint32_t);
// context, host image, the rectangle it occupies, its placement (six doubles).
using PortOutputImageFn = int32_t (*)(void* object, void* context, const void* image, const HostRect* rect,
                                      const double* matrix);
using PortOutputEllipseFn = int32_t (*)(void* object, const DISPATTRIB* attributes, int32_t, int32_t, int32_t,
                                        int32_t, int32_t, int32_t, int32_t, int32_t, const HostRect* bounds);
using PortOutputPathFn = int32_t (*)(void* object, const DISPATTRIB* attributes, uint32_t count,
                                     const tagPOINT* points, const uint8_t* nodes, const HostRect* bounds);
using PortEscapeFn = int32_t (*)(void* object, void* data);
using PortOutputRectangleFn = int32_t (*)(void* object, const DISPATTRIB* attributes, int32_t, int32_t, int32_t,
                                          int32_t, int32_t, int32_t, const HostRect* bounds);
using PortOutputTextFn = int32_t (*)(void* object, uint64_t attributes, uint32_t fontId, uint32_t styleFlags,
                                     uint32_t fontParameter, uint32_t size, uint64_t matrix, uint64_t context,
                                     const char16_t* text, int32_t count);
using PortCallSlotValueFn = int32_t (*)(void* object, uint64_t value);
using PortCallSlotFn = int32_t (*)(void* object);
using PortFillPolygonFn = int32_t (*)(void* object, const tagPOINT* points, uint32_t count,
                                      const host::CLR_COLORSPEC* colour);
using PortPaintPathFn = int32_t (*)(void* object, const tagPOINT* points, const uint8_t* nodes, uint16_t count,
                                    const host::CLR_COLORSPEC* colour);
using PortProgressFn = int32_t (*)(void* object, int32_t value);
using PortGetInfoFn = int32_t (*)(void* object, uint32_t code, void* data);
using PortRequestFn = int32_t (*)(void* object, uint32_t code, void* data);

// 41 pointer-sized entries; those the host does not use here stay null.
struct PIPortTable {
  // The number behind a field is its byte offset with 8-byte pointers, and the number in an unused
  // name is its entry index: outputImage at 32 is entry 4, so the gap after it is unused5.
  void* unused0[2] = {};
  PortQueryCapabilityFn queryCapability = nullptr;  // 16
  // The numbers in the callSlot names are not entry indexes: callSlot23 is entry 3 and callSlot20
  // is entry 12.
  PortCallSlot23Fn callSlot23 = nullptr;            // 24
  PortOutputImageFn outputImage = nullptr;          // 32
  // Holds bytes 40 to 47; without it outputEllipse would slide to 40 and the host would call the
  // wrong entry.
  void* unused5 = nullptr;
  PortOutputEllipseFn outputEllipse = nullptr;      // 48
  PortOutputPathFn outputPath = nullptr;            // 56
  PortEscapeFn escape = nullptr;                    // 64
  PortOutputRectangleFn outputRectangle = nullptr;  // 72
  // Attributes and matrix come as plain 64-bit words here, unlike the typed pointers that the path
  // and image entries get.
  PortOutputTextFn outputText = nullptr;            // 80
  void* unused11 = nullptr;
  PortCallSlotValueFn callSlot20 = nullptr;         // 96
  PortCallSlotValueFn callSlot21 = nullptr;         // 104
  PortCallSlotFn callSlot22 = nullptr;              // 112
  PortFillPolygonFn fillPolygon = nullptr;          // 120
  void* unused16 = nullptr;
  // Its count has 16 bits, so one call carries at most 65535 points, while outputPath and
  // fillPolygon count with 32 bits.
  PortPaintPathFn fillPath = nullptr;               // 136
  // This entry and progress have the same type and no offset assertion, so swapping the two would
  // compile unnoticed.
  PortProgressFn progressCheckAbort = nullptr;      // 144
  PortProgressFn progress = nullptr;                // 152
  PortPaintPathFn strokePath = nullptr;             // 160
  void* unused21[2] = {};
  // getInfo, request and queryCapability share one signature, so the compiler accepts a function
  // meant for one in the place of another.
  PortGetInfoFn getInfo = nullptr;                  // 184
  void* unused24[2] = {};
  PortRequestFn request = nullptr;                  // 208
  void* unused27[2] = {};
  // The table does not own the object; whoever fills the table must keep it alive for as long as
  // the host may call an entry.
  void* object = nullptr;                           // 232: first argument of every entry
  // Entries 30 to 40 bring the table to its full 41, which is 328 bytes.
  void* unused30[11] = {};
};
static_assert(sizeof(PIPortTable) == 41 * sizeof(void*));
// The offsets are fixed numbers, so a build with 4-byte pointers stops here, where this field
// would be at 8.
static_assert(offsetof(PIPortTable, queryCapability) == 16);
static_assert(offsetof(PIPortTable, outputImage) == 32);
static_assert(offsetof(PIPortTable, outputEllipse) == 48);
static_assert(offsetof(PIPortTable, outputText) == 80);
static_assert(offsetof(PIPortTable, callSlot20) == 96);
static_assert(offsetof(PIPortTable, fillPolygon) == 120);
static_assert(offsetof(PIPortTable, fillPath) == 136);
static_assert(offsetof(PIPortTable, strokePath) == 160);
static_assert(offsetof(PIPortTable, getInfo) == 184);
static_assert(offsetof(PIPortTable, request) == 208);
static_assert(offsetof(PIPortTable, object) == 232);

// A text as glyph runs: the glyphs, an opaque word of the host's, and one
// position per glyph (null when the host gives none).
struct PI_ATEXT {
  uint32_t glyphCount = 0;
  // OutputTextGlyphRuns takes null as a text with nothing to draw and answers kOk, whatever
  // glyphCount says.
  const host::CGlbChar* glyphs = nullptr;
  uint64_t context = 0;
  // Shares its index with glyphs, zero characters included: a run that starts at glyph 3 takes its
  // positions from points + 3.
  const tagPOINT* points = nullptr;
};
