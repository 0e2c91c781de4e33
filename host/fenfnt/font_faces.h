// The font manager's face of a host font: its face name and the Windows
// character set of the font, and whether the font writes right to left;
// and the host font object, which names both the family a document asked
// for and the installed face that draws it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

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
// the fonts it names; charSet -1 lets the face name decide. family is the
// name the document asked for when another face draws it (empty: the face).
HOST_API void VFMDeclareFontFace(int32_t hostFont, const std::u16string& name, int32_t charSet = -1,
                                 const std::u16string& family = {});
// Forgets every declared face.
HOST_API void VFMClearDeclaredFaces();

// A host font as a document uses it. A drawing application keeps the
// family that the document names even when it draws with a substitute, so
// that saving the document keeps the name.
class HOST_API IVFMFONT {
 public:
  IVFMFONT(std::u16string family, std::u16string face, uint32_t style)
      : family_(std::move(family)), face_(std::move(face)), style_(style) {}
  // The kind test: whether an installed face stands in for the family.
  bool IsSubstitute() const;
  // The family the document asked for.
  const std::u16string& GetFamilyName() const { return family_; }
  // The installed face that draws it.
  const std::u16string& GetFaceName() const { return face_; }
  uint32_t GetStyle() const { return style_; }

 private:
  std::u16string family_, face_;
  uint32_t style_;
};
// The font object of a host font in a style; null for an unknown number.
HOST_API std::unique_ptr<IVFMFONT> VFMCreateIVFMFONT(int32_t hostFont, uint32_t style);
