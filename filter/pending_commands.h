// The handlers of the commands that live outside the entry: the import
// (import/import_driver.cpp), the export (filter/export_commands.cpp) and
// the automation objects (filter/automation_objects.cpp).
#pragma once

struct FLTCLIPDATA;

namespace filter {

struct ImportHolder;

int ImportMetafile(ImportHolder& holder, FLTCLIPDATA& record);
int BeginExportCommand(FLTCLIPDATA& record);
int EndExportCommand(FLTCLIPDATA& record);
int CreateAutomationObject(FLTCLIPDATA& record);

}  // namespace filter
