// The host font manager's mapping run: the import queues the fonts a
// metafile asks for, the manager maps each to an installed host font
// (fontconfig's best match), and text later asks for the mapping of its
// font. Host fonts are numbered from 1, process-wide.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/mbkutils/host_api.h"

class IMabrikCmn_Doc;

// A mapping run's list of requested fonts.
struct FONTMAPINFO;

// Style bits: weight and posture, one bit each (1 thin, 2 thin italic, ...
// 64 normal, 128 italic, ... 4096 bold, 8192 bold italic, ... 0x20000 black
// italic).
inline constexpr uint32_t kFontStyleNormal = 64;
inline constexpr uint32_t kFontStyleMask = 0x3ffff;
inline constexpr uint32_t kFontStyleItalicBits = 0x2aaaa;

// Answers of VFMMapFonts.
inline constexpr int32_t kVfmMapped = 0;
inline constexpr int32_t kVfmCancelled = -2;

// A new run; null when the manager cannot start one.
HOST_API FONTMAPINFO* VFMBeginMapFonts();
// Queues a font (name, Windows character set, style bits); the answer is its
// mapping number (the same for the same request), -1 for a null list or an
// empty name. The other arguments are unused.
HOST_API int32_t VFMAddFontInfoToBeMapped(FONTMAPINFO* list, const char16_t* name, int32_t charSet, uint32_t style,
                                          const void* = nullptr, const void* = nullptr, int32_t = 0,
                                          const void* = nullptr, const void* = nullptr);
// Maps every queued font. The stand-in has no substitution dialog, so
// showDialog changes nothing. kVfmMapped, or -1 for a null list.
HOST_API int32_t VFMMapFonts(FONTMAPINFO* list, int32_t showDialog, int32_t, int32_t, IMabrikCmn_Doc* doc);
// Ends the run and frees the list; null is ignored.
HOST_API void VFMEndMapFonts(FONTMAPINFO* list);
// The host font and style of a mapping number (mapped on demand when it was
// queued after VFMMapFonts); false for an unknown number.
HOST_API bool VFMGetFontMapping(FONTMAPINFO* list, int32_t mapping, int32_t* hostFont, uint32_t* style);
// The face name of a host font (the installed face that draws it); empty
// for an unknown number.
HOST_API std::u16string VFMGetHostFontFace(int32_t hostFont);
// The family a host font was asked for under, which a document keeps when
// another face draws it; empty for an unknown number.
HOST_API std::u16string VFMGetHostFontFamily(int32_t hostFont);
// The requested name of a mapping number; empty when unknown.
HOST_API std::u16string VFMGetRequestedName(FONTMAPINFO* list, int32_t mapping);

// Test hooks: forced answers for the next calls (nullopt: normal work).
struct VfmForcedAnswers {
  bool beginFails = false;
  std::optional<int32_t> addAnswer;
  std::optional<int32_t> mapAnswer;
};
HOST_API void VFMSetForcedAnswers(const VfmForcedAnswers& answers);
// Runs begun and not yet ended, so a test can see a run left open.
HOST_API int VFMOpenRuns();
