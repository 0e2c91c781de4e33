#include "filter/xcf_import_options.h"

#include "host/fenflt/flt_clip_data.h"
#include "host/mbkutils/ini_parser.h"

namespace filter {

void LoadXcfImportOptions(CGM_XCF_IMP_DATA* options) {
  if (!options || !options->record) return;
  const char16_t* file = options->record->GetAppIniFile();
  if (!file) return;
  // Kept whole: a path cut to a fixed length would name another file.
  options->xcfFileName = host::IniParser::ReadString(file, kXcfImportSection, kKeyXcfFileName);
}

bool SaveXcfImportFileName(const FLTCLIPDATA& record, std::u16string_view fileName) {
  const char16_t* file = record.GetAppIniFile();
  if (!file) return true;
  return host::IniParser::WriteString(file, kXcfImportSection, kKeyXcfFileName, fileName);
}

}  // namespace filter
