// The handlers of the commands whose work is not built yet: import, export,
// the export options dialog and the automation objects. Until it is, each
// answers failure with error number 2 (no object was created).
#pragma once

struct FLTCLIPDATA;

namespace filter {

struct ImportHolder;

int ImportMetafile(ImportHolder& holder, FLTCLIPDATA& record);
int BeginExportCommand(FLTCLIPDATA& record);
int EndExportCommand(FLTCLIPDATA& record);
int CreateAutomationObject(FLTCLIPDATA& record);

}  // namespace filter
