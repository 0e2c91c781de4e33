/*
 * Loads and saves the CGM export options in the host's settings file, and exchanges the export
 * identifier with the host. One common section holds the chosen version, and each version has a
 * section of its own for the remaining options. The version must therefore be known before
 * anything else is read: LoadFilterOptions gets it first and LoadExportOptions then reads its
 * section. The identifier functions pick their key from the version's traits and do nothing
 * without a host callback.
 */
#include "filter/export_options.h"

#include <charconv>

#include "filter/profile_traits.h"
#include "filter/xcf_import_options.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/mbkutils/ini_parser.h"

namespace filter {

namespace {

// Indexed by version number, so the order is part of the file format: 4 is WebCGM 1.0 and 12 is
// WebCGM 2.0. Moving a row would make saved options load under another version.
constexpr std::u16string_view kSectionNames[kExportVersionCount] = {
    u"CGM_VERSION_1",
    u"CGM_VERSION_2",
    u"CGM_VERSION_3",
    u"CGM_VERSION_4_ACGM",
    u"CGM_VERSION_4_WEBCGM_1_0",
    u"CGM_VERSION_4_GREX_2_4",
    u"CGM_VERSION_4_GREX_2_6",
    u"CGM_VERSION_4_GREX_2_8",
    u"CGM_VERSION_4_GREX_2_9",
    u"CGM_VERSION_4_GREX_2_10",
    u"CGM_VERSION_4_GREX_2_11",
    u"CGM_VERSION_4_GREX_2_12",
    u"CGM_VERSION_4_WEBCGM_2_0",
    u"CGM_VERSION_4_WEBCGM_2_1",
    u"CGM_VERSION_4_WEBCGM_S1000D_ISSUE_2_3",
    u"CGM_VERSION_4_WEBCGM_S1000D_ISSUE_3_0",
    u"CGM_VERSION_4_WEBCGM_S1000D_ISSUE_4_0",
    u"CGM_VERSION_4_WEBCGM_S1000D_ISSUE_4_1",
    u"CGM_VERSION_4_WEBCGM_S1000D_ISSUE_4_2",
};

const char16_t* SettingsFile(const FLTCLIPDATA* record) { return record ? record->GetAppIniFile() : nullptr; }

uint32_t ReadValue(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                   uint32_t defaultValue) {
  // The casts keep the bits, so a negative number in the file arrives as a large one: -1 becomes
  // 4294967295.
  return static_cast<uint32_t>(host::IniParser::ReadInt(file, section, key, static_cast<int32_t>(defaultValue)));
}

bool WriteValue(std::u16string_view file, std::u16string_view section, std::u16string_view key, uint32_t value) {
  // The largest value, 4294967295, has ten digits. No terminator is written, which is why the text
  // is built from the range up to end.
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;  // a u32 always fits
  const std::u16string text(digits, end);
  return host::IniParser::WriteString(file, section, key, text);
}

// The identifier key of a version's traits row, or empty.
std::u16string_view NameKeyOfVersion(int64_t version) {
  const ProfileTraits& traits = TraitsOfVersion(ClampExportVersion(version));
  // The GREX key takes precedence if a row has both traits.
  if (traits.Has(kTraitGrexName)) return kGrexNameKey;
  if (traits.Has(kTraitS1000DName)) return kS1000DNameKey;
  return {};
}

}  // namespace

std::u16string_view GetVersionSectionName(int64_t version) { return kSectionNames[ClampExportVersion(version)]; }

// The version must be set by the caller, as it picks both the section and the layer default.
// Without options or a settings file all fields keep their values.
void LoadExportOptions(CGM_EXP_DATA* options) {
  if (!options) return;
  const char16_t* file = SettingsFile(options->owner);
  if (!file) return;
  const std::u16string_view section = GetVersionSectionName(options->version);
  const ProfileTraits& traits = TraitsOfVersion(options->version);
  options->encoding = ReadValue(file, section, kKeyExportEncoding, 0);
  options->charEncoding = ReadValue(file, section, kKeyCharEncoding, 0);
  // The one fixed default that is 1; a missing key gives 0 for the other options, apart from the
  // layers.
  options->cgmPrecision = ReadValue(file, section, kKeyCgmPrecision, 1);
  options->charSetMode = ReadValue(file, section, kKeyCharSetMode, 0);
  options->fallbackEncoding = ReadValue(file, section, kKeyFallbackEncoding, 0);
  options->colorMode = ReadValue(file, section, kKeyColorMode, 0);
  options->outputPrecision = ReadValue(file, section, kKeyOutputPrecision, 0);
  // The traits only supply the default. A 0 stored in the file stays 0 even for a version that
  // exports layers by default.
  options->exportLayers = ReadValue(file, section, kKeyExportLayers, traits.flags[kTraitLayersByDefault]);
}

// Mode 0 loads export options and any other mode the XCF import options. The result is 1 on every
// path, so it does not tell whether anything was loaded.
int LoadFilterOptions(FltModuleObject* record, int mode) {
  if (mode == 0) {
    CGM_EXP_DATA* options = SlotAs<CGM_EXP_DATA>(record);
    if (!options) return 1;
    const char16_t* file = SettingsFile(options->owner);
    if (!file) return 1;
    // The version indexes the traits and section tables: a stray value is
    // taken as version 0 here, before anything looks it up.
    options->version = ClampExportVersion(host::IniParser::ReadInt(file, kExportSection, kKeyExportVersion, 0));
    LoadExportOptions(options);
    return 1;
  }
  LoadXcfImportOptions(SlotAs<CGM_XCF_IMP_DATA>(record));
  return 1;
}

bool SaveExportOptions(const CGM_EXP_DATA* options) {
  // Nothing to save, or no file to save to, counts as success; false means that at least one write
  // failed.
  if (!options) return true;
  const char16_t* file = SettingsFile(options->owner);
  if (!file) return true;
  const uint32_t version = options->version;
  const std::u16string_view section = GetVersionSectionName(version);
  // In the lines below, each write stands before "&& ok", so one failed write does not stop the
  // rest. With the operands swapped, the first failure would skip all later keys.
  bool ok = WriteValue(file, kExportSection, kKeyExportVersion, version);
  if (version == kExportCgm1 || version == kExportCgm3 || version == kExportActiveCgm)
    ok = WriteValue(file, section, kKeyExportEncoding, options->encoding) && ok;
  ok = WriteValue(file, section, kKeyCharEncoding, options->charEncoding) && ok;
  ok = WriteValue(file, section, kKeyCgmPrecision, options->cgmPrecision) && ok;
  ok = WriteValue(file, section, kKeyCharSetMode, options->charSetMode) && ok;
  ok = WriteValue(file, section, kKeyFallbackEncoding, options->fallbackEncoding) && ok;
  // Indexed colour and rescaling are not offered by these versions; leaving
  // the key out keeps the file's value for when the version changes back.
  if (!(options->colorMode == 0 && (version == kExportCgm1 || version == kExportActiveCgm)))
    ok = WriteValue(file, section, kKeyColorMode, options->colorMode) && ok;
  if (!(options->outputPrecision == 0 && version == kExportActiveCgm))
    ok = WriteValue(file, section, kKeyOutputPrecision, options->outputPrecision) && ok;
  ok = WriteValue(file, section, kKeyExportLayers, options->exportLayers) && ok;
  return ok;
}

// Corrects the options in place for their version. Colour mode 0 becomes 1 in the cases where
// SaveExportOptions would leave the key out, and a clear-text encoding is reset to 0 outside the
// three versions that allow it: version 4 with encoding 1 ends with 0.
void ValidateExportOptions(CGM_EXP_DATA* options) {
  if (!options) return;
  const uint32_t version = options->version;
  if (options->colorMode == 0 && (version == kExportCgm1 || version == kExportActiveCgm)) options->colorMode = 1;
  if (options->outputPrecision == 0 && version == kExportActiveCgm) options->outputPrecision = 1;
  if (version != kExportCgm1 && version != kExportCgm3 && version != kExportActiveCgm) options->encoding = 0;
}

std::u16string SuggestExportFileName(int32_t version, FLTCLIPDATA* record) {
  if (!record || !record->GetHostCallback()) return {};
  FltValueKeyPair pair;
  pair.key = NameKeyOfVersion(version);
  // The host is asked even when the version has no identifier key, unlike in ApplyFileNamePrefix,
  // which returns early.
  record->CallHost(kFltMsgGetIdentifier, &pair);
  // The value is a member of a local, which a plain return would copy; hence the explicit move.
  return std::move(pair.value);
}

void ApplyFileNamePrefix(std::u16string_view name, int32_t version, FLTCLIPDATA* record) {
  if (!record || !record->GetHostCallback()) return;
  const std::u16string_view key = NameKeyOfVersion(version);
  if (key.empty()) return;
  FltValueKeyPair pair;
  pair.value = name;
  pair.key = key;
  record->CallHost(kFltMsgPutIdentifier, &pair);
}

}  // namespace filter
