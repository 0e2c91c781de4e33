// Command 7: the end of the export.
#pragma once
#include <string>

struct FLTCLIPDATA;

// Closes the first pass, copies it into the host's file through the second
// pass, compresses it under the compressed-CGM filter and moves the companion
// files to the destination; releases the export object and its options on
// every path. 1 success, 0 failure (reported in the record).
int EndExport(FLTCLIPDATA* record);

// Moves a file over a destination without ever deleting the destination
// before the new file is in place: true when the source is there now.
bool MoveOrReplaceFile(const std::u16string& source, const std::u16string& destination);
