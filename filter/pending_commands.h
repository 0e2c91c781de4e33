// The handlers of the commands that live outside the entry: the import
// (import/import_driver.cpp), the export (filter/export_commands.cpp), and
// the automation objects, which are not built yet and answer failure with
// error number 2 (no object was created).
#pragma once

struct FLTCLIPDATA;

namespace filter {

struct ImportHolder;

int ImportMetafile(ImportHolder& holder, FLTCLIPDATA& record);
int BeginExportCommand(FLTCLIPDATA& record);
int EndExportCommand(FLTCLIPDATA& record);
int CreateAutomationObject(FLTCLIPDATA& record);

}  // namespace filter
