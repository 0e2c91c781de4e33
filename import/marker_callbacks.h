// The marker shapes of POLYMARKER: each draws one marker at a VDC position
// with the current marker size and colour, or records it in a symbol-library
// document. 1 when drawn or recorded, 0 when the port refused it.
#pragma once
#include "codec/cgm_records.h"

namespace cgmimport {

int DrawCircleMarker(const CgmPoint& position, const CgmCallbackInfo* info);  // dot and circle
int DrawPlusMarker(const CgmPoint& position, const CgmCallbackInfo* info);
int DrawAsteriskMarker(const CgmPoint& position, const CgmCallbackInfo* info);
int DrawCrossMarker(const CgmPoint& position, const CgmCallbackInfo* info);

}  // namespace cgmimport
