// Command 9: the export options, ready for an export.
#pragma once

struct FLTCLIPDATA;

namespace filter {

// Creates the export options in the record's options slot when it is empty
// (construction defaults, then the host's settings). Without the
// no-user-interface flag the options dialog follows: 1 on OK (the options are
// saved), 0 with error number 14 on cancel, 0 with a message when no dialog
// could be shown.
int ExportOptionsDialog(FLTCLIPDATA& record);

}  // namespace filter
