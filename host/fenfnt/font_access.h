// Font access of the host font manager: the advance widths of characters in
// a host font (from the installed font file through FreeType).
#pragma once
#include <cstdint>

#include "host/mbkintl/glb_char.h"
#include "host/mbkutils/host_api.h"

struct FONTACCESS;

// Opens host font hostFont (VFMGetFontMapping) in a style at size (the em
// height in host units); null for an unknown font. The other arguments are
// unused (a document, a matrix and the five words callers pass).
HOST_API FONTACCESS* VFMBeginFontAccess(void* doc, int32_t hostFont, uint32_t style, int32_t size,
                                        const void* matrix = nullptr, int32_t = 0, int32_t = 0, int32_t = 2,
                                        int32_t = 1, int32_t = 0);
// The advance width of each character in host units; false for a null
// access or arguments. A font without a usable file answers an estimate
// (half the size per character), so text can still be placed.
HOST_API bool VFMGetCharWidths(FONTACCESS* access, const host::CGlbChar* chars, uint32_t count, int32_t* widths);
HOST_API void VFMEndFontAccess(FONTACCESS* access);
