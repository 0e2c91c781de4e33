// Command 9: the export options, ready for an export.
#pragma once

struct FLTCLIPDATA;

namespace filter {

// Creates the export options in the record's options slot when it is empty
// (construction defaults, then the host's settings), and answers 1. This
// build has no options dialog: with or without the no-user-interface flag
// the options are left as loaded and nothing is saved.
int ExportOptionsDialog(FLTCLIPDATA& record);

}  // namespace filter
