// Command 1: one metafile into the host's drawing port, in two reader passes
// (fonts first, then the drawing) around the host's font mapping.
#pragma once
#include <cstdint>

#include "import/host_port.h"

class WCGMDocument;
struct FLTCLIPDATA;

namespace filter {
struct ImportHolder;
}

namespace cgmimport {

// The import with the host services given: 1 success, 0 failure with the
// reason in the record.
int ImportMetafileWith(filter::ImportHolder& holder, FLTCLIPDATA& record, HostServices services);

// Resets what the import keeps per metafile.
void ResetDocumentForImport(WCGMDocument& doc, FontMapper* mapper);

// Queues the current text font with the mapping run; 1 when that failed.
int AddFontForMapping(uint32_t codePage, WCGMDocument& doc, FontMapper* mapper);

// Message code of a reader status (0 for none); success says whether the
// status ends the pass well.
struct StatusOutcome {
  bool success;
  int message;
};
StatusOutcome MapReadStatus(int status, bool drawingPass);

}  // namespace cgmimport
