// The callback tables of the two reader passes.
#pragma once
#include "codec/cgm_reader.h"

namespace cgmimport {

// 0 for a null handle, else 1 after storing the callbacks; each store resets
// the reader's last status to 0.
int RegisterFontScanHandlers(CgmReaderHandle reader);
int RegisterImportHandlers(CgmReaderHandle reader);

}  // namespace cgmimport
