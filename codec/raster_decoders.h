// Decoders of the raster elements (cell arrays, tile arrays, tiles), of the
// generalized drawing primitive with its two binary hook identifiers, and of
// the application-structure elements.
//
// What each element's callback receives after the CgmCallbackInfo:
//   CellArray     const CgmCellArray*, const uint8_t* own-block flag
//   BegTileArray  const CgmBeginTileArray*
//   Tile          const CgmTile*, const uint8_t* own-block flag
//   BitonalTile   const CgmBitonalTile*, const uint8_t* own-block flag
//   Gdp           const CgmGdp*
//   BegAps        const CgmBeginAps*
//   ApsAttr       const CgmApsAttr*
// The own-block flag is 1 when the data lies in a block of its own rather
// than in the reader's scratch buffer; either way it lives only during the call.
//
// Binary GDPs with identifier -5 go to the row hook (slot 190) with the bytes
// of their current partition after the identifier; with identifier -4 they
// leave an image block pending for the image hook (slot 191). Neither reaches
// the Gdp callback. In clear text both are ordinary GDPs.
#pragma once
#include "codec/cgm_reader.h"

int CgmDecodeCellArray(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeBegTileArray(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeTile(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeBitonalTile(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeGdp(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeBegAps(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeApsAttr(CgmReader* reader, CgmElementHeader* header);

inline constexpr int32_t kCgmGdpRowIdentifier = -5;
inline constexpr int32_t kCgmGdpImageIdentifier = -4;
inline constexpr uint64_t kCgmGdpImageBlockBytes = 80;

// Fills an image block from the 80 big-endian bytes of a GDP -4 record.
void CgmParseGdpImageBlock(const uint8_t* bytes, CgmGdpImageBlock* block);
