/*
 * Keeps a fixed table of settings, looks rows up by name and writes a chosen row to the settings
 * file. A lookup returns a pointer into the static table, so the caller never frees it and can
 * pass it straight to the writer. Names are UTF-8 here and become UTF-16 only when written.
 */
#include "host/exportdriver/export_settings.h"

#include <array>
#include <string>

#include "host/mbkutils/ini_parser.h"
#include "platform/wide_text.h"

namespace host {

namespace {

// Keep the size in step with the rows: with fewer than 19, the rest would hold null names, which
// the lookup cannot compare.
constexpr std::array<ExportSetting, 19> kSettings{{
    {0, "CGM_VERSION_1", "v1", true},
    {1, "CGM_VERSION_2", "v2", false},
    {2, "CGM_VERSION_3", "v3", true},
    {3, "CGM_VERSION_4_ACGM", "acgm", true},
    {4, "CGM_VERSION_4_WEBCGM_1_0", "webcgm-1.0", false},
    {5, "CGM_VERSION_4_GREX_2_4", "grex-2.4", false},
    {6, "CGM_VERSION_4_GREX_2_6", "grex-2.6", false},
    {7, "CGM_VERSION_4_GREX_2_8", "grex-2.8", false},
    {8, "CGM_VERSION_4_GREX_2_9", "grex-2.9", false},
    {9, "CGM_VERSION_4_GREX_2_10", "grex-2.10", false},
    {10, "CGM_VERSION_4_GREX_2_11", "grex-2.11", false},
    {11, "CGM_VERSION_4_GREX_2_12", "grex-2.12", false},
    {12, "CGM_VERSION_4_WEBCGM_2_0", "webcgm-2.0", false},
    {13, "CGM_VERSION_4_WEBCGM_2_1", "webcgm-2.1", false},
    {14, "CGM_VERSION_4_WEBCGM_S1000D_ISSUE_2_3", "s1000d-2.3", false},
    {15, "CGM_VERSION_4_WEBCGM_S1000D_ISSUE_3_0", "s1000d-3.0", false},
    {16, "CGM_VERSION_4_WEBCGM_S1000D_ISSUE_4_0", "s1000d-4.0", false},
    {17, "CGM_VERSION_4_WEBCGM_S1000D_ISSUE_4_1", "s1000d-4.1", false},
    {18, "CGM_VERSION_4_WEBCGM_S1000D_ISSUE_4_2", "s1000d-4.2", false},
}};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The size check comes first because the loop indexes b by a's length. Only A to Z are folded, so
// "ACGM" equals "acgm".
bool SameWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

std::span<const ExportSetting> ExportSettings() { return kSettings; }

const ExportSetting* FindExportSetting(std::string_view name) {
  for (const ExportSetting& s : kSettings)
    if (SameWithoutCase(name, s.section) || SameWithoutCase(name, s.shortName)) return &s;
  return nullptr;
}

bool WriteExportSetting(std::u16string_view settingsFile, const ExportSetting& setting, bool clearText,
                        std::string* error) {
  const std::u16string version = platform::Utf8ToUtf16(std::to_string(setting.version));
  const std::u16string section = platform::Utf8ToUtf16(setting.section);
  // The version goes first, and if that fails the encoding is not tried. If only the second write
  // fails, the new version stays in the file. For "grex-2.6" in binary, "Export Version" becomes 6
  // and "Export Encoding" in CGM_VERSION_4_GREX_2_6 becomes 0.
  if (!IniParser::WriteString(settingsFile, u"CGM Export", u"Export Version", version) ||
      !IniParser::WriteString(settingsFile, section, u"Export Encoding", clearText ? u"1" : u"0")) {
    if (error) *error = "cannot write the settings file " + platform::Utf16ToUtf8(settingsFile);
    return false;
  }
  return true;
}

}  // namespace host
