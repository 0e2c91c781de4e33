// The filter manager runs another host import filter on a file, for the
// module's nested raster imports. The stand-in has no such filters: it makes
// no record and refuses every step.
#pragma once
#include "host/fenflt/flt_clip_data.h"

// A record for a nested import under parent, or null.
HOST_API FLTCLIPDATA* FMCreateNewFltClipData(FLTCLIPDATA* parent);
// Non-zero: the filter accepted the file's header.
HOST_API int FMReadHeaderCB(FLTCLIPDATA* record);
// Non-zero: the file was drawn into the record's port.
HOST_API int FMImportClipCB(FLTCLIPDATA* record);
HOST_API int FMEndImportCB(FLTCLIPDATA* record);
