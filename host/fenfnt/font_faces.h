// The font manager's face of a host font: its face name and the Windows
// character set of the font, and whether the font writes right to left.
#pragma once
#include <cstdint>
#include <string>

#include "host/mbkutils/host_api.h"

struct VFMFACE {
  std::u16string name;
  int32_t charSet = 0;  // Windows character-set number
};

// The face of a host font: a face declared for the number, else the mapped
// font's face with the character set its name suggests (symbol faces 2,
// others ANSI 0). False for an unknown number.
HOST_API bool VFMGetFace(int32_t hostFont, VFMFACE* face);
// Whether the font's character set is one written right to left (Hebrew,
// Arabic). The second argument is unused.
HOST_API bool VFMIsRTLFont(int32_t hostFont, int32_t);
// Makes a host font number known by its face, as a loaded document does for
// the fonts it names; charSet -1 lets the face name decide.
HOST_API void VFMDeclareFontFace(int32_t hostFont, const std::u16string& name, int32_t charSet = -1);
// Forgets every declared face.
HOST_API void VFMClearDeclaredFaces();
