// Decoders of the metafile-descriptor, picture-descriptor and control
// elements without geometry, and of the elements whose state the reader
// keeps (precisions, modes, VDC type). State changes take effect after the
// callback and the end of the element, never after an abort.
//
// What each element's callback receives after the CgmCallbackInfo (by value:
// int as int32_t, unsigned as uint32_t, double; records by pointer):
//   one-integer elements (LineType, MfVersion, ColrPrec, ...)  int value
//   no-parameter elements (EndMf, BegPicBody, EndPic, ...)     nothing
//   BegMf, BegPic, MfDesc                                      const CgmString*
//   NoOp                                                       uint64_t bytes read away
//   ColrMode, LineWidthMode, MarkerSizeMode, EdgeWidthMode,
//   IntStyleMode, VdcType, CharCoding                          int value
//   IntegerPrec, VdcIntegerPrec, IndexPrec, NamePrec           int first, int second
//       (binary: bits, 0; clear text: smallest, largest)
//   RealPrec, VdcRealPrec                                      double, double, uint32_t
//       (binary: form, first width, second width; clear text: smallest, largest, digits)
//   ScaleMode                                                  int mode, double factor
//   CharSetList                                                const CgmCharSetList*
//   ColrValueExt                                               const uint32_t* min, const uint32_t* max (3 each)
//   MfElemList                                                 const CgmElementList*
//   Message                                                    const CgmMessage*
//   Escape, ApplData                                           const CgmEscape*
//   Asf                                                        const CgmAsfList*
#pragma once
#include "codec/cgm_reader.h"

int CgmDecodeIntegerElement(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeNoParamElement(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeStringElement(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeNoOp(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeModeElement(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeVdcType(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeIntegerPrecElement(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeIndexPrec(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeNamePrec(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeRealPrecElement(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeScaleMode(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeCharCoding(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeCharSetList(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeColrValueExt(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeMfElemList(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeMessage(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeEscapeOrApplData(CgmReader* reader, CgmElementHeader* header);
int CgmDecodeAsf(CgmReader* reader, CgmElementHeader* header);

// The precision code (8, 16, 24, 32 bits as 0-3) for a clear-text largest
// value: below 256 8 bits, up to 65535 16, above 16777215 32, else 24.
uint32_t CgmPrecisionForLargest(int64_t largest);
// The code for a number of bits 8, 16, 24 or 32; -1 for any other.
int32_t CgmPrecisionForBits(int32_t bits);
