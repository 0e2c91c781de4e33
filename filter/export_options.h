// The export options: one record per export, kept in the host record's
// options slot, stored per export setting in the host's settings file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "filter/slot_objects.h"

namespace filter {

struct CGM_EXP_DATA final : SlotObject<SlotKind::kExportOptions> {
  uint32_t version = 0;           // CgmExportVersion
  uint32_t encoding = 0;          // 0 binary, otherwise clear text
  FLTCLIPDATA* owner = nullptr;   // the host record that holds it
  uint32_t charEncoding = 0;      // CgmStringEncoding of names and texts
  uint32_t cgmPrecision = 1;      // 1: metric factor 0.0001, else 0.0254
  uint32_t charSetMode = 0;
  uint32_t fallbackEncoding = 0;
  uint32_t colorMode = 1;         // 0 indexed, 1 direct
  uint32_t outputPrecision = 1;   // 0: binary output is rescaled at the end
  uint32_t exportLayers = 1;      // layers as application structures
  uint32_t exportLayersOverride = 0;  // 0 none, 1 on, 2 off; never stored
};

inline constexpr std::u16string_view kExportSection = u"CGM Export";
inline constexpr std::u16string_view kKeyExportVersion = u"Export Version";
inline constexpr std::u16string_view kKeyExportEncoding = u"Export Encoding";
inline constexpr std::u16string_view kKeyCharEncoding = u"Char Encoding";
inline constexpr std::u16string_view kKeyCgmPrecision = u"CGM Precision";
inline constexpr std::u16string_view kKeyCharSetMode = u"CGM Character Set Mode";
inline constexpr std::u16string_view kKeyFallbackEncoding = u"CGM Fallback Encoding";
inline constexpr std::u16string_view kKeyColorMode = u"Color Mode";
inline constexpr std::u16string_view kKeyOutputPrecision = u"Output Precision";
inline constexpr std::u16string_view kKeyExportLayers = u"Export Layers";

// Identifier keys exchanged with the host for the metafile's name.
inline constexpr std::u16string_view kGrexNameKey = u"gnbr";
inline constexpr std::u16string_view kS1000DNameKey = u"ICN";

// The settings section of a version; a version without a row has the
// section of version 0.
std::u16string_view GetVersionSectionName(int64_t version);

// Reads every key of the version's section into the record (keys the file
// lacks take their defaults); nothing without a settings file. The owner and
// the layers override are left alone.
void LoadExportOptions(CGM_EXP_DATA* options);

// Mode 0: an export record (its version from "Export Version", then the
// version's section); any other mode: an import record ("FileName"). A null
// record, a record of the other kind or no settings file: nothing. Answers 1.
// A stored version without a row is read as version 0.
int LoadFilterOptions(FltModuleObject* record, int mode);

// Writes the options to the settings file, leaving out the keys that the
// version does not use. True without a settings file; false when the file
// could not be written.
bool SaveExportOptions(const CGM_EXP_DATA* options);

// Puts right the combinations a version does not allow: colour mode 0 is
// direct for versions 0 and 3, output precision 0 is 1 for version 3, and
// only versions 0, 2 and 3 have clear text.
void ValidateExportOptions(CGM_EXP_DATA* options);

// The metafile identifier the host holds for the version's key (message 11);
// empty without a record or a host callback.
std::u16string SuggestExportFileName(int32_t version, FLTCLIPDATA* record);
// Hands the host an identifier for the version's key (message 12), for the
// versions that have one.
void ApplyFileNamePrefix(std::u16string_view name, int32_t version, FLTCLIPDATA* record);

}  // namespace filter
