// Font requests for the host font manager: style words in a font name, the
// FONT PROPERTIES element, the PostScript base fonts, and the code page of a
// CGM character set.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/cgm_records.h"
#include "model/descriptors.h"

class WCGMDocument;
class WFontMatchInfo;
struct FontMapSession;

namespace cgmimport {

class FontMapper;

// Host style bits (weight and posture), 18 of them.
inline constexpr uint32_t kStyleMask = 0x3FFFF;
inline constexpr uint32_t kStyleNormal = 64;
inline constexpr uint32_t kStyleItalic = 128;

uint32_t ParseFontStyleWords(std::u16string_view name);

// Queues the font with the mapping run: its mapping number, or -1.
int32_t AddFontToMapping(FontMapSession& session, FontMapper* mapper, FontRecord& font, uint32_t codePage);
// Ends the run when it is active.
void EndFontMapping(FontMapSession& session, FontMapper* mapper);

void ApplyFontProperties(WFontMatchInfo& match, const WCGMDocument& doc, const CgmFontProperties& props);

uint32_t CharSetToCodePage(int32_t type, const uint8_t* designation, uint32_t length);

// How the strings of a character set are encoded.
enum TextEncodingKind : uint32_t { kTextCodePage = 0, kTextUtf8 = 1, kTextUtf16Be = 2 };

// The character set numbered from 1 in the font-match list: out of range
// takes the first; an empty list behaves as a 94-character set "B".
void ResolveCharacterSet(const WCGMDocument& doc, int64_t number, uint32_t* kind, uint32_t* codePage);

// Decodes a text string under the character set numbered from 1 (character
// set base plus index); the answer is the code page that suits its first
// character. text may be null.
uint32_t DecodeTextString(const CgmString& s, const WCGMDocument& doc, int64_t charSetNumber, std::u16string* text);

}  // namespace cgmimport
