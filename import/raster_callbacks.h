// The raster element callbacks (CELL ARRAY and the tile-array elements) and
// the reader's hooks of the binary GDP raster convention.
#pragma once
#include "codec/cgm_records.h"

namespace cgmimport {

CgmCallbackResult OnCellArray(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnBeginTileArray(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnTile(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnBitonalTile(const CgmCallbackInfo* info, ...);
CgmCallbackResult OnEndTileArray(const CgmCallbackInfo* info, ...);

// GDP -5 delivers one column of 16-bit samples, GDP -4 the image the
// collected columns form.
CgmCallbackResult OnGdpRasterRow(const CgmCallbackInfo* info, const uint8_t* bytes, uint64_t count);
CgmCallbackResult OnGdpRasterImage(const CgmCallbackInfo* info, const CgmGdpImageBlock* block);

}  // namespace cgmimport
