// Where the XCF file chosen for an import is kept in the host's settings.
#pragma once
#include <string_view>

#include "filter/xcf_import_data.h"

namespace filter {

inline constexpr std::u16string_view kXcfImportSection = u"CGM XCF Import";
inline constexpr std::u16string_view kKeyXcfFileName = u"FileName";

// Reads "FileName" into the record (empty when missing); nothing for a null
// record or without a settings file.
void LoadXcfImportOptions(CGM_XCF_IMP_DATA* options);
// Stores the chosen file name; true without a settings file, false when it
// could not be written.
bool SaveXcfImportFileName(const FLTCLIPDATA& record, std::u16string_view fileName);

}  // namespace filter
