// Records the host hands an export port with its numbered requests
// (PIPortTable::request) and its information queries. Where the graphics
// engine already has a record of the same layout (pages, layers, object
// data, document properties) the request uses that record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/fenflt/pi_port_table.h"
#include "host/fengfx/udi_port.h"

namespace pi {

// Request codes.
inline constexpr uint32_t kRequestBeginSymbol = 1;
inline constexpr uint32_t kRequestEndSymbol = 2;
inline constexpr uint32_t kRequestSymbolInstance = 3;
inline constexpr uint32_t kRequestBeginPage = 11;     // UDIPAGEINFO
inline constexpr uint32_t kRequestEndPage = 12;       // no data
inline constexpr uint32_t kRequestBeginLayer = 14;    // UDILAYERINFO
inline constexpr uint32_t kRequestEndLayer = 15;      // no data
inline constexpr uint32_t kRequestObjectData = 25;    // UDIOBJECTDATA
inline constexpr uint32_t kRequestObjectName = 39;    // PIObjectName
inline constexpr uint32_t kRequestLinkData = 47;
inline constexpr uint32_t kRequestMetadata = 56;      // UDIDOCPROPERTY {key, value}
inline constexpr uint32_t kRequestBeginGroup = 69;    // PIHostObject, or none
inline constexpr uint32_t kRequestEndGroup = 70;      // no data
inline constexpr uint32_t kRequestBeginObject = 71;   // PIHostObject
inline constexpr uint32_t kRequestEndObject = 72;     // no data
inline constexpr uint32_t kRequestSetClip = 105;      // PISetClipRequest
inline constexpr uint32_t kRequestResetClip = 106;    // no data
inline constexpr uint32_t kRequestProgressRecord = 133;  // PIProgressRecord
// A text object: attributes, then per piece of text its begin, font and
// glyph runs, a new line after each line, and the end.
inline constexpr uint32_t kRequestBeginTextObject = 101;  // PIBeginTextRequest
inline constexpr uint32_t kRequestNewTextLine = 102;      // no data
inline constexpr uint32_t kRequestEndTextObject = 104;    // no data
inline constexpr uint32_t kRequestTextFont = 113;         // PITextFontRequest
inline constexpr uint32_t kRequestGlyphRuns = 114;        // PIGlyphRunsRequest
inline constexpr uint32_t kRequestTextAttributes = 118;   // PITextAttributesRequest

// Capability query codes (PIPortTable::queryCapability); the port answers 1
// when the host may hand it the feature as it is.
inline constexpr uint32_t kCapGroupedObjects = 1;
inline constexpr uint32_t kCapProtectionClip = 2;
inline constexpr uint32_t kCapFill = 4;        // data: VGE_FILL
inline constexpr uint32_t kCapOutline = 17;    // data: VGE_OUTLINE
inline constexpr uint32_t kCapActiveCgm = 32;
inline constexpr uint32_t kCapStructures = 72;  // layers, groups and objects with their data

// Information codes (PIPortTable::getInfo).
inline constexpr uint32_t kInfoProgressRecord = 38;  // data: PIProgressRecord to fill
inline constexpr uint32_t kInfoMetadataKeys = 54;    // data: PIMetadataKeys to append to

using PIMetadataKeys = std::vector<std::u16string>;

}  // namespace pi

// A layer, group or object as the host describes it to the export: every
// text borrowed for the call and null when the host has none.
struct PIHostObject {
  const char16_t* name = nullptr;
  const char16_t* type = nullptr;  // groups: the group's type text
  const char16_t* linkUri = nullptr;
  const char16_t* linkTarget = nullptr;
};

// Request 39: the name of the kind of object that follows.
#pragma pack(push, 4)
struct PIObjectName {
  uint32_t size = sizeof(PIObjectName);
  uint32_t reserved = 0;  // must be 0
  uint32_t reserved1 = 0;
  const char16_t* name = nullptr;
};
#pragma pack(pop)
static_assert(offsetof(PIObjectName, name) == 12);

// A clip as request 105 carries it (48 bytes). Rectangle types: 1 a band
// from bottom to top across the page, 2 a band from left to right, 3 the
// rectangle {top, left, bottom, right}; type 4 an outline; type 0 clips
// nothing.
namespace pi {
inline constexpr int32_t kClipNone = 0;
inline constexpr int32_t kClipHorizontalBand = 1;
inline constexpr int32_t kClipVerticalBand = 2;
inline constexpr int32_t kClipRectangle = 3;
inline constexpr int32_t kClipOutline = 4;
}  // namespace pi
struct PIClipRecord {
  int32_t type = pi::kClipNone;
  int32_t reserved = 0;
  int32_t p[4] = {0, 0, 0, 0};
  uint64_t reserved2[3] = {0, 0, 0};
};
static_assert(sizeof(PIClipRecord) == 48);
static_assert(offsetof(PIClipRecord, p) == 8);
// Type 4 keeps its point count at byte 8 and its arrays at 16 and 24.
struct PIClipOutline {
  int32_t type = 0;
  int32_t reserved = 0;
  int32_t count = 0;
  int32_t reserved1 = 0;
  const tagPOINT* points = nullptr;
  const NODETYPE* nodes = nullptr;
  uint64_t reserved2[2] = {0, 0};
};
static_assert(sizeof(PIClipOutline) == 48);
static_assert(offsetof(PIClipOutline, count) == 8);
static_assert(offsetof(PIClipOutline, points) == 16);
static_assert(offsetof(PIClipOutline, nodes) == 24);

// Request 105: the clip, and whether it is combined with the clips already
// set (0: they are undone first).
struct PISetClipRequest {
  const void* clip = nullptr;  // PIClipRecord or PIClipOutline
  uint32_t combine = 0;
};
static_assert(offsetof(PISetClipRequest, combine) == 8);

// Request 118: the text's paragraph attributes as the engine lays them out;
// the export reads the extra space between characters (millionths of the
// character height) and the right-to-left flag.
struct PITextAttributesRequest {
  uint8_t reserved0[80] = {};
  int32_t extraSpacing = 0;
  uint8_t reserved1[1192 - 84] = {};
  uint32_t rightToLeft = 0;
  uint32_t reserved2 = 0;
};
static_assert(offsetof(PITextAttributesRequest, extraSpacing) == 80);
static_assert(offsetof(PITextAttributesRequest, rightToLeft) == 1192);

// Request 101: the display attributes of the text that follows and the text
// matrix (six doubles, null for none).
struct PIBeginTextRequest {
  uint64_t reserved0 = 0;
  const DISPATTRIB* attributes = nullptr;
  uint64_t extra = 0;
  uint64_t reserved1 = 0;
  const double* matrix = nullptr;
};
static_assert(offsetof(PIBeginTextRequest, attributes) == 8);
static_assert(offsetof(PIBeginTextRequest, extra) == 16);
static_assert(offsetof(PIBeginTextRequest, matrix) == 32);

// Request 113: the font of the text that follows; the size is the em height
// in host units.
struct PITextFontRequest {
  uint64_t value = 0;
  int32_t fontId = 0;
  uint32_t styleFlags = 0;
  uint32_t fontParameter = 0;
  int32_t size = 0;
  uint8_t reserved0[48] = {};
  const uint8_t* tableBegin = nullptr;
  const uint8_t* tableEnd = nullptr;
  uint64_t reserved1 = 0;
  uint8_t flag = 0;
};
static_assert(offsetof(PITextFontRequest, size) == 20);
static_assert(offsetof(PITextFontRequest, tableBegin) == 72);
static_assert(offsetof(PITextFontRequest, flag) == 96);

// Request 114: glyphs and one position each (text-matrix space), as ranges.
struct PIGlyphRunsRequest {
  const host::CGlbChar* glyphsBegin = nullptr;
  const host::CGlbChar* glyphsEnd = nullptr;
  uint64_t reserved0[4] = {};
  uint64_t context = 0;
  uint64_t reserved1[5] = {};
  const tagPOINT* pointsBegin = nullptr;
  const tagPOINT* pointsEnd = nullptr;
};
static_assert(offsetof(PIGlyphRunsRequest, context) == 48);
static_assert(offsetof(PIGlyphRunsRequest, pointsBegin) == 96);
static_assert(offsetof(PIGlyphRunsRequest, pointsEnd) == 104);

// The layouts the export reads out of the engine's records.
static_assert(offsetof(UDIPAGEINFO, background) == 24);
static_assert(offsetof(UDILAYERINFO, visible) == 8);
static_assert(offsetof(UDILAYERINFO, reserved) == 32);
static_assert(offsetof(UDIOBJECTDATA, items) == 8);
static_assert(offsetof(UDIDOCPROPERTY, value) == 8);
