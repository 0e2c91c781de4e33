// The filter manager runs another host import filter on a file, for the
// module's nested raster imports: the JPEG filter (kFltIdJpeg) and the PNG
// filter (kFltIdPng) draw the file's image into the nested record's port.
#pragma once
#include "host/fenflt/flt_clip_data.h"

// A record for a nested import under parent (sharing its colour context),
// or null. The caller deletes it.
HOST_API FLTCLIPDATA* FMCreateNewFltClipData(FLTCLIPDATA* parent);
// Non-zero: the record's filter accepts the header of the record's file.
HOST_API int FMReadHeaderCB(FLTCLIPDATA* record);
// Non-zero: the file's image was drawn into the record's port.
HOST_API int FMImportClipCB(FLTCLIPDATA* record);
HOST_API int FMEndImportCB(FLTCLIPDATA* record);
