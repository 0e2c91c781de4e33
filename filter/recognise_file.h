// Command 3: does the record's file look like a metafile this module reads?
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct FLTCLIPDATA;

namespace filter {

inline constexpr std::u16string_view kOptionsFileName = u"CGMOptions.ini";
inline constexpr std::u16string_view kImportSection = u"CGM Import";
inline constexpr std::u16string_view kSimplifyModeKey = u"SimplifyMode";

// The module's options file in the user's configuration folder.
std::u16string OptionsFilePath();

// The host simplify mode for imports: "SimplifyMode" 0 gives 0, 2 gives 1,
// anything else (the default 1 included) gives 2; 2 without the options file.
int32_t ImportSimplifyMode();

// True for the first 8 bytes of a metafile in the binary or clear-text
// encoding: "BEGM" in any case, or 0 followed by 0x20..0x3F.
bool HasMetafileHeader(const uint8_t head[8]);

// Tells the host the simplify mode, then answers 1 when the record's file is
// recognised, 0 otherwise. Under the compressed-CGM filter any file of at
// least 8 bytes is.
int RecogniseFile(FLTCLIPDATA* record);

}  // namespace filter
