/*
 * Builds the table that leads from an element code to its decoder, and decides which codes stay
 * empty; the clearing pass runs last, so it wins over whatever a family installed.
 */
#include "codec/decoder_table.h"

bool CgmElementHasNoDecoder(int32_t code) {
  switch (code) {
    case kCgmDrawingSet:
    case kCgmDrawingPlus:
    case kCgmColrCalib:
    case kCgmGlyphMap:
    case kCgmPicDir:
    case kCgmApsDir:
    case kCgmGenTextPathMode:
      return true;
    default:
      break;
  }
  if (code >= kCgmDevVpMode && code <= kCgmEdgeRep) return true;    // 136-142
  if (code >= kCgmGeoPatDef && code <= kCgmEdgeClipMode) return true;  // 146-149
  if (code >= kCgmCopySeg && code <= kCgmSegHighl) return true;     // 172-176
  if (code >= kCgmVersion2) return true;                             // 181-189
  return code < 0;
}

void CgmFillDecoderTable(CgmElementDecoder* table) {
  // Families set only their own slots, so the others must be null before the first family runs.
  for (int32_t i = 0; i < kCgmElementCount; ++i) table[i] = nullptr;
  table[kCgmBegMfDefaults] = CgmDecodeBegMfDefaults;
  CgmInstallDescriptorDecoders(table);
  CgmInstallAttributeDecoders(table);
  CgmInstallPrimitiveDecoders(table);
  CgmInstallRasterDecoders(table);
  for (int32_t i = 0; i < kCgmElementCount; ++i)
    if (CgmElementHasNoDecoder(i)) table[i] = nullptr;
}
