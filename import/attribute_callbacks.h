// Attribute and control elements into the graphic state, and the clip
// regions of the state put on the drawing port.
#pragma once
#include <cstdint>

#include "codec/cgm_records.h"
#include "import/import_context.h"

class WGraphicState;

namespace cgmimport {

// Colour table entries beyond this index are not kept: a table start is a
// bare number in the file, and a wild one must not size an allocation.
inline constexpr uint64_t kColourTableLimit = 65536;

// 1 when every clip region reached the port, else 0.
int ApplyClipping(ImportCallbackContext& ctx);

void StoreColourTable(WGraphicState& state, const CgmColourTable& table);

}  // namespace cgmimport
