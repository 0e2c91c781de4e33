#include "host/fenflt/filter_manager.h"

FLTCLIPDATA* FMCreateNewFltClipData(FLTCLIPDATA*) { return nullptr; }
int FMReadHeaderCB(FLTCLIPDATA*) { return 0; }
int FMImportClipCB(FLTCLIPDATA*) { return 0; }
int FMEndImportCB(FLTCLIPDATA*) { return 0; }
