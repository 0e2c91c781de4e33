// The workers of the arc elements: each draws one arc of the element of the
// info's code, or hands it to an open figure or a symbol recording.
#pragma once
#include <cstdint>

#include "codec/cgm_records.h"

namespace cgmimport {

// Closure: kArcOpen, kArcPie or kArcChord (import/arc_paths.h).
CgmCallbackResult DrawThreePointArc(const CgmCallbackInfo* info, const CgmPoint& start, const CgmPoint& intermediate,
                                    const CgmPoint& end, int32_t closure);
// Anticlockwise in VDC from the first vector to the second.
CgmCallbackResult DrawCentreArc(const CgmCallbackInfo* info, const CgmPoint& centre, const CgmPoint& first,
                                const CgmPoint& second, const CgmVdc& radius, int32_t closure);
CgmCallbackResult DrawEllipticalArc(const CgmCallbackInfo* info, const CgmPoint& centre, const CgmPoint& first,
                                    const CgmPoint& second, const CgmPoint& start, const CgmPoint& end,
                                    int32_t closure);

}  // namespace cgmimport
