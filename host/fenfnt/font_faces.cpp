/*
 * Answers which face and character set a host font number stands for from two sources: a
 * process-wide table of declared faces, consulted first, and the font manager's mapped fonts.
 * Declaring a number again replaces its entry, and clearing the table lets the mapped font show
 * through again. The table has its own lock, which is released before the font manager, with a
 * lock of its own, is called.
 */
#include "host/fenfnt/font_faces.h"

#include <map>
#include <mutex>

#include "host/fenfnt/font_mapping.h"
#include "host/mbkintl/system_code_page.h"

namespace {

struct DeclaredFace {
  VFMFACE face;
  std::u16string family;  // empty: the face
};

struct DeclaredFaces {
  std::mutex lock;
  std::map<int32_t, DeclaredFace> faces;
};

DeclaredFaces& Declared() {
  static DeclaredFaces d;
  return d;
}

// Folds ASCII letters only, so accented letters must match exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameFace(const std::u16string& a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Faces whose fonts carry the symbol character set rather than a code page.
int32_t CharSetOfFace(const std::u16string& name) {
  for (std::u16string_view s : {u"Symbol", u"Wingdings", u"Webdings", u"ZapfDingbats", u"Dingbats"})
    if (SameFace(name, s)) return host::kCharSetSymbol;
  return host::kCharSetAnsi;
}

}  // namespace

bool VFMGetFace(int32_t hostFont, VFMFACE* face) {
  if (!face) return false;
  {
    DeclaredFaces& d = Declared();
    std::lock_guard<std::mutex> g(d.lock);
    auto it = d.faces.find(hostFont);
    if (it != d.faces.end()) {
      *face = it->second.face;
      return true;
    }
  }
  std::u16string name = VFMGetHostFontFace(hostFont);
  if (name.empty()) return false;
  // The character set is read from the name before the name is moved away.
  face->charSet = CharSetOfFace(name);
  face->name = std::move(name);
  return true;
}

bool VFMIsRTLFont(int32_t hostFont, int32_t) {
  VFMFACE face;
  if (!VFMGetFace(hostFont, &face)) return false;
  return face.charSet == host::kCharSetHebrew || face.charSet == host::kCharSetArabic;
}

void VFMDeclareFontFace(int32_t hostFont, const std::u16string& name, int32_t charSet, const std::u16string& family) {
  DeclaredFaces& d = Declared();
  std::lock_guard<std::mutex> g(d.lock);
  d.faces[hostFont] = DeclaredFace{VFMFACE{name, charSet < 0 ? CharSetOfFace(name) : charSet}, family};
}

void VFMClearDeclaredFaces() {
  DeclaredFaces& d = Declared();
  std::lock_guard<std::mutex> g(d.lock);
  d.faces.clear();
}

// Case differences do not make a substitute: family arial drawn by Arial answers false, and so
// does an empty family.
bool IVFMFONT::IsSubstitute() const { return !family_.empty() && !SameFace(family_, face_); }

std::unique_ptr<IVFMFONT> VFMCreateIVFMFONT(int32_t hostFont, uint32_t style) {
  std::u16string family, face;
  {
    DeclaredFaces& d = Declared();
    std::lock_guard<std::mutex> g(d.lock);
    auto it = d.faces.find(hostFont);
    if (it != d.faces.end()) {
      face = it->second.face.name;
      family = it->second.family;
    }
  }
  // A declaration with an empty face name is treated like none, and the mapped font's names are
  // used.
  if (face.empty()) {
    face = VFMGetHostFontFace(hostFont);
    if (face.empty()) return nullptr;
    family = VFMGetHostFontFamily(hostFont);
  }
  if (family.empty()) family = face;
  return std::make_unique<IVFMFONT>(std::move(family), std::move(face), style);
}
