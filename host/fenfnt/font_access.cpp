/*
 * Turns a host font number into an open FreeType face and reads character advances from it.
 * Opening looks up the face name, asks fontconfig for a matching file and loads it; the handle
 * keeps the library, the face and the em size until it is ended. An unknown number yields no
 * handle, while a missing or unreadable file still yields one, whose widths are estimates.
 */
#include "host/fenfnt/font_access.h"
#include "host/fenfnt/font_faces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <new>
#include <string>

#include "host/fenfnt/font_mapping.h"
#include "platform/wide_text.h"

namespace {

// The installed file fontconfig picks for a face and style.
std::string FontFile(const std::u16string& face, uint32_t style) {
  std::string file;
  const std::string name = platform::Utf16ToUtf8(face);
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return file;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  // The mask covers bits 12 to 17, bold and heavier; lighter styles such as demibold (1024) ask
  // for the regular weight.
  FcPatternAddInteger(pattern, FC_WEIGHT, (style & 0x3f000) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, (style & kFontStyleItalicBits) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* path = nullptr;
    // The path belongs to match, so it is copied before match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

}  // namespace

struct FONTACCESS {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int32_t size = 0;
  ~FONTACCESS() {
    // The face goes first, because FT_Done_FreeType also frees the faces its library still holds.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

FONTACCESS* VFMBeginFontAccess(void*, int32_t hostFont, uint32_t style, int32_t size, const void*, int32_t, int32_t,
                               int32_t, int32_t, int32_t) {
  VFMFACE found;
  if (!VFMGetFace(hostFont, &found) || size < 0) return nullptr;
  const std::u16string& face = found.name;
  auto* access = new (std::nothrow) FONTACCESS;
  if (!access) return nullptr;
  access->size = size;
  const std::string file = FontFile(face, style);
  if (!file.empty() && FT_Init_FreeType(&access->library) == 0) {
    if (FT_New_Face(access->library, file.c_str(), 0, &access->face) != 0) access->face = nullptr;
  }
  return access;
}

bool VFMGetCharWidths(FONTACCESS* access, const host::CGlbChar* chars, uint32_t count, int32_t* widths) {
  if (!access || (count > 0 && (!chars || !widths))) return false;
  const FT_Face face = access->face;
  const double em = face && face->units_per_EM ? face->units_per_EM : 0;
  for (uint32_t i = 0; i < count; ++i) {
    double w = access->size / 2.0;
    if (em > 0) {
      const FT_UInt glyph = FT_Get_Char_Index(face, chars[i].ch);
      // The unscaled advance is in font units, hence the division: 1229 in an em of 2048 at size
      // 100 gives 60. A character the font lacks has index 0 and gets the missing glyph's width.
      if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0) w = face->glyph->advance.x * double(access->size) / em;
    }
    widths[i] = static_cast<int32_t>(std::lround(w));
  }
  return true;
}

void VFMEndFontAccess(FONTACCESS* access) { delete access; }
