// The export settings as the host offers them: one per section of the
// module's options in the host's settings file, found by that section name
// or by a short name, both without regard to case.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/mbkutils/host_api.h"

namespace host {

struct ExportSetting {
  uint32_t version;        // the value of "Export Version"
  const char* section;     // the settings section of the version
  const char* shortName;
  bool allowsClearText;    // only these versions write the clear-text encoding
};

// The 19 settings in version order.
HOST_API std::span<const ExportSetting> ExportSettings();
// Null when name is neither a section name nor a short name.
HOST_API const ExportSetting* FindExportSetting(std::string_view name);

// Puts a setting into the host's settings file as the host's options page
// would: "Export Version" in "CGM Export", and the encoding in the setting's
// section (0 binary, 1 clear text). Other keys already in the file stay.
// False, with a reason, when the file cannot be written.
HOST_API bool WriteExportSetting(std::u16string_view settingsFile, const ExportSetting& setting, bool clearText,
                                 std::string* error);

}  // namespace host
