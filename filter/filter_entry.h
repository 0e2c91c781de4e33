// The one door through which the host reaches the module.
#pragma once

struct FLTCLIPDATA;

namespace filter {

enum FilterCommand : int {
  kCmdImport = 1,
  kCmdNothing2 = 2,
  kCmdRecognise = 3,
  kCmdNothing4 = 4,
  kCmdBeginExport = 5,
  kCmdReleaseImportOptions = 6,
  kCmdEndExport = 7,
  kCmdNothing8 = 8,
  kCmdExportOptionsDialog = 9,
  kCmdNothing10 = 10,
  kCmdCreateAutomationObject = 11,
};

// Runs one command under the process-wide lock: 1 success (command 3: the
// file is recognised), 0 failure with the reason in the record's error number.
// Commands outside 1 to 11 answer 0 and change nothing.
int FilterEntry(int command, FLTCLIPDATA* record);

}  // namespace filter
