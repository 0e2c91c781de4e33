// The text attributes of the graphic state for the host's text records: the
// character height in host units, the text matrix, the vertical alignment,
// the mapped host font and the paragraph and run styles.
#pragma once
#include <cstdint>

#include "codec/cgm_records.h"
#include "import/host_port.h"
#include "import/import_context.h"

class WCGMDocument;
class WGraphicState;

namespace cgmimport {

// The glyph cell is this much taller than the character height.
inline constexpr double kCharCellRatio = 0.72;

// int(x × 10^6) rounded half away from zero.
int32_t ToMillionthsRounded(double x);

// The glyph cell height (CHARACTER HEIGHT / 0.72) in host units.
int32_t GetCharHeightHost(const WGraphicState& state, const WCGMDocument& doc);

// (base x, up x, x, base y, up y, y): the CHARACTER ORIENTATION vectors in
// host directions, each of unit length, and the position.
Matrix2x3 GetTextMatrix(const WGraphicState& state, const WCGMDocument& doc, double x, double y);

// Moves the VDC position from the alignment line to the base line.
void ApplyTextVerticalAlignment(const WGraphicState& state, const WCGMDocument& doc, CgmPoint* position);

// The code page of the character set in force.
uint32_t CurrentCharSetCodePage(const WCGMDocument& doc);

// The mapped host font of the current text font, or -1 (style then holds the
// requested style bits). codePage null: that of the character set in force.
int32_t MapTextFont(ImportCallbackContext& ctx, uint32_t* style, const uint32_t* codePage);

// The slot of a code page's language category.
int TextSlotOf(uint32_t codePage);

// Fills a paragraph or run style from the state; height is the character
// height in host units for the slot.
void ApplyTextAttributes(ImportCallbackContext& ctx, TextStyle& style, const uint32_t* codePage, int32_t height);

}  // namespace cgmimport
