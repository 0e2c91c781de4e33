// The recorded texts of a placed symbol drawn through the host's text
// stream, at the symbol's place and size.
#pragma once
#include <cstdint>

#include "import/host_port.h"
#include "import/import_context.h"

namespace cgmimport {

// Where a recorded text goes: its position on the page, the linear part of
// the symbol's placement, and the factor its character height takes.
struct TextPlacement {
  HostPoint position{};
  Matrix2x3 orientation;  // translation unused
  double heightFactor = 1.0;
};

// Draws one recorded TEXT, RESTRICTED TEXT or APPEND TEXT. openHeight carries
// the frame height of the text an APPEND TEXT continues. A text the port
// refuses, or one that cannot be built, is left out; the answer is the
// port's for the rest of the symbol, always kUdiOk.
int32_t ReplaySymbolText(ImportCallbackContext& ctx, DrawingPort& port, const RecordedText& text,
                         const TextPlacement& at, int32_t* openHeight);

}  // namespace cgmimport
