// The attribute state turned into host display attributes: sizes in host
// units, colours, dash patterns, caps and joins, fills and lenses, and the
// clip group that some fills draw in.
#pragma once
#include <cstdint>
#include <vector>

#include "import/host_port.h"
#include "import/import_context.h"

class WCGMDocument;
class WGraphicState;
struct LineTypeDefinition;

namespace cgmimport {

// Groups of ApplyToDispAttrib.
enum AttributeGroup : int {
  kGroupLine = 8,
  kGroupFill = 10,
  kGroupEdge = 11,
  kGroupTransparency = 43,
  kGroupMarker = 68,
};

inline constexpr int32_t kMinimumHostWidth = 762;

int32_t GetLineWidthHost(WGraphicState& state, WCGMDocument& doc);
int32_t GetEdgeWidthHost(WGraphicState& state, WCGMDocument& doc);
int32_t GetMarkerSizeHost(WGraphicState& state, WCGMDocument& doc);

void ApplyToDispAttrib(WGraphicState& state, ImportCallbackContext& ctx, DispAttrib& attr, int group);
// The line group of the current state, as ApplyToDispAttrib gives it; held
// in ctx and valid until the next call.
const DispAttrib& LineAttributes(ImportCallbackContext& ctx);
// LineAttributes for the line of the element being read: while the kept
// outline is settled only the colour is taken anew.
const DispAttrib& NextLineAttributes(ImportCallbackContext& ctx);

// 1 done, 0 when a user-defined type has no definition.
int ApplyLineTypeToOutline(const WGraphicState& state, int32_t lineType, OutlineAttr& outline, const WCGMDocument& doc);
int32_t FitDashCount(double length, uint32_t total, std::vector<uint32_t>& elements);

// CGM caps and joins to the host's.
uint32_t MapCapOrJoin(int32_t value);

int BuildHostHatchFill(const WGraphicState& state, ImportCallbackContext& ctx, FillAttr& fill);
void ApplyInterpolatedInterior(const WGraphicState& state, FillAttr& fill);

bool NeedsClipGroup(const WGraphicState& state);
// 1 on success; a failure means the shape is not drawn.
int BeginFillClipGroup(WGraphicState& state, ImportCallbackContext& ctx, const HostPoint* points,
                       const uint8_t* nodes, uint32_t count, DispAttrib& attr);
int EndFillClipGroup(const WGraphicState& state, ImportCallbackContext& ctx);

}  // namespace cgmimport
