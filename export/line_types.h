// How a dashed host outline becomes a metafile line type. The host keeps a
// dash pattern as elements (in widths of the line for its standard
// patterns, marked by a dash-reference value of width + 8466; otherwise the
// reference value is the length of one element unit in host units). The
// export writes, in this order of preference: the standard type that the
// pattern is, a LINE AND EDGE TYPE DEFINITION where the setting allows one
// of that many elements, else the standard type that looks most like it.
//
// Adding a setting's limit: extend MaxDefinedDashes; the pattern rules need
// nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/fengfx/disp_attrib.h"

// The standard line type (2 dash, 3 dot, 4 dash-dot, 5 dash-dot-dot) that
// the pattern is: 1 or 2 elements give 2, or 3 when the first is 1; 4
// elements with a first of at least 4 and a third of 1 give 4; 6 elements
// with a first of at least 4 and a third and fifth of 1 give 5. 0 for any
// other pattern.
int32_t StandardLineTypeOf(const std::vector<uint32_t>& dashes);

// The standard type that looks most like the pattern, for settings that
// cannot define it: dashes are the "on" elements at least half as long as
// the longest one, dots the shorter ones; 2 to 5, or 1 for no elements.
int32_t NearestStandardLineType(const std::vector<uint32_t>& dashes);

// Whether the outline's reference value marks a standard pattern.
bool HasStandardDashReference(const VGE_OUTLINE& outline);

// The length in host units of one dash element unit: the line's width for
// standard patterns (a hairline counts as 1), the reference value otherwise.
double DashUnitOf(const VGE_OUTLINE& outline);

// The most dash elements a LINE AND EDGE TYPE DEFINITION may hold under the
// flavour (ExportFlavour), 0 where the setting has no such definitions
// (versions 1 and 2, and ActiveCGM, which keeps to the standard types).
size_t MaxDefinedDashes(uint32_t flavour);
