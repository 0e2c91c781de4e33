/*
 * Queues font requests in a run, resolves each through fontconfig and enters the result in a
 * process-wide table whose positions give the host font numbers. A run is begun, filled, mapped
 * and ended; a request still unmapped when its mapping is asked for is resolved then. Table
 * entries outlive the run, so a number stays usable after its list is freed. One mutex guards the
 * table, the lists and the forced answers: the exported functions take it, and the helpers that
 * receive the manager rely on it being held.
 */
#include "host/fenfnt/font_mapping.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/wide_text.h"

namespace {

// A host font: the family a document asked for, the installed face that
// draws it (fontconfig's best match, the family itself when installed) and
// the style.
struct HostFont {
  std::u16string family;
  std::u16string face;
  uint32_t style = kFontStyleNormal;
};

struct Request {
  std::u16string name;
  // Takes part only in finding duplicate requests; the match and the host font table ignore it.
  int32_t charSet = 0;
  uint32_t style = kFontStyleNormal;
  int32_t hostFont = 0;  // 0 until mapped
  uint32_t hostStyle = kFontStyleNormal;
};

// The host's font table and the test overrides, shared by every run.
struct FontManager {
  std::mutex mutex;
  // Entry i has number i + 1, and entries are only added, so a number handed out keeps its
  // meaning.
  std::vector<HostFont> fonts;
  VfmForcedAnswers forced;
  int openRuns = 0;
};

FontManager& Manager() {
  static FontManager manager;
  return manager;
}

int FcWeightOf(uint32_t style) {
  static const int kWeights[] = {FC_WEIGHT_THIN,     FC_WEIGHT_EXTRALIGHT, FC_WEIGHT_LIGHT,
                                 FC_WEIGHT_REGULAR,  FC_WEIGHT_MEDIUM,     FC_WEIGHT_DEMIBOLD,
                                 FC_WEIGHT_BOLD,     FC_WEIGHT_EXTRABOLD,  FC_WEIGHT_BLACK};
  // Each weight owns two neighbouring bits, upright then italic, and the lowest pair with a bit
  // set wins. Bold italic, 8192, is bit 13, so it meets the mask 3 << 12 at i = 6 and gives
  // FC_WEIGHT_BOLD.
  for (int i = 0; i < 9; ++i)
    if (style & (3u << (2 * i))) return kWeights[i];
  return FC_WEIGHT_REGULAR;
}

// fontconfig's best installed match for the request: its family name, or
// the requested name itself when fontconfig has nothing.
std::u16string MatchFamily(const Request& r) {
  std::u16string face = r.name;
  const std::string name = platform::Utf16ToUtf8(r.name);
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return face;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightOf(r.style));
  FcPatternAddInteger(pattern, FC_SLANT, (r.style & kFontStyleItalicBits) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // FcFontMatch expects the configuration's substitutions and the defaults to be applied to the
  // pattern first.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
      face = platform::Utf8ToUtf16(reinterpret_cast<const char*>(family));
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return face;
}

// The host font number for a family drawn by a face in a style, registered
// on first use. Families that share a substitute stay apart, so that the
// document keeps the name each text asked for.
int32_t HostFontFor(FontManager& m, const std::u16string& family, const std::u16string& face, uint32_t style) {
  for (size_t i = 0; i < m.fonts.size(); ++i)
    if (m.fonts[i].family == family && m.fonts[i].face == face && m.fonts[i].style == style)
      return static_cast<int32_t>(i + 1);
  m.fonts.push_back({family, face, style});
  return static_cast<int32_t>(m.fonts.size());
}

void MapOne(FontManager& m, Request& r) {
  // Makes mapping repeatable: VFMMapFonts and VFMGetFontMapping may both reach the same request,
  // and its number must not change.
  if (r.hostFont != 0) return;
  r.hostStyle = r.style & kFontStyleMask;
  // Bits outside the mask are dropped; with none left the font counts as normal, which agrees with
  // the regular weight FcWeightOf falls back to.
  if (r.hostStyle == 0) r.hostStyle = kFontStyleNormal;
  r.hostFont = HostFontFor(m, r.name, MatchFamily(r), r.hostStyle);
}

}  // namespace

struct FONTMAPINFO {
  std::vector<Request> requests;
};

FONTMAPINFO* VFMBeginMapFonts() {
  FontManager& m = Manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.forced.beginFails) return nullptr;
  auto* list = new (std::nothrow) FONTMAPINFO;
  if (list) ++m.openRuns;
  return list;
}

int32_t VFMAddFontInfoToBeMapped(FONTMAPINFO* list, const char16_t* name, int32_t charSet, uint32_t style,
                                 const void*, const void*, int32_t, const void*, const void*) {
  FontManager& m = Manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  // A forced answer comes before the argument checks and queues nothing.
  if (m.forced.addAnswer) return *m.forced.addAnswer;
  if (!list || !name || !name[0]) return -1;
  const std::u16string n(name);
  for (size_t i = 0; i < list->requests.size(); ++i) {
    const Request& r = list->requests[i];
    // The mapping number is the position in the list, counted from 0, so a repeated request gets
    // its earlier number.
    if (r.name == n && r.charSet == charSet && r.style == style) return static_cast<int32_t>(i);
  }
  try {
    list->requests.push_back({n, charSet, style});
  } catch (const std::bad_alloc&) {
    // push_back leaves the list as it was when it throws, so earlier mapping numbers stay valid.
    return -1;
  }
  return static_cast<int32_t>(list->requests.size() - 1);
}

int32_t VFMMapFonts(FONTMAPINFO* list, int32_t, int32_t, int32_t, IMabrikCmn_Doc*) {
  FontManager& m = Manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.forced.mapAnswer) return *m.forced.mapAnswer;
  if (!list) return -1;
  for (Request& r : list->requests) MapOne(m, r);
  return kVfmMapped;
}

void VFMEndMapFonts(FONTMAPINFO* list) {
  if (!list) return;
  FontManager& m = Manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  --m.openRuns;
  delete list;
}

bool VFMGetFontMapping(FONTMAPINFO* list, int32_t mapping, int32_t* hostFont, uint32_t* style) {
  FontManager& m = Manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!list || mapping < 0 || static_cast<size_t>(mapping) >= list->requests.size()) return false;
  Request& r = list->requests[static_cast<size_t>(mapping)];
  MapOne(m, r);
  if (hostFont) *hostFont = r.hostFont;
  if (style) *style = r.hostStyle;
  return true;
}

std::u16string VFMGetHostFontFace(int32_t hostFont) {
  FontManager& m = Manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  // Numbers run from 1 to the table's size, so 0, the mark of an unmapped request, is answered
  // with an empty name.
  if (hostFont < 1 || static_cast<size_t>(hostFont) > m.fonts.size()) return {};
  return m.fonts[static_cast<size_t>(hostFont - 1)].face;
}

std::u16string VFMGetHostFontFamily(int32_t hostFont) {
  FontManager& m = Manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (hostFont < 1 || static_cast<size_t>(hostFont) > m.fonts.size()) return {};
  return m.fonts[static_cast<size_t>(hostFont - 1)].family;
}

std::u16string VFMGetRequestedName(FONTMAPINFO* list, int32_t mapping) {
  FontManager& m = Manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!list || mapping < 0 || static_cast<size_t>(mapping) >= list->requests.size()) return {};
  return list->requests[static_cast<size_t>(mapping)].name;
}

void VFMSetForcedAnswers(const VfmForcedAnswers& answers) {
  FontManager& m = Manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.forced = answers;
}

int VFMOpenRuns() {
  FontManager& m = Manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.openRuns;
}
