// The element copy: one callback that takes each element's records the way
// its decoder hands them on and calls the matching writer function.
#include "codec/writer_elements_copy.h"

#include <cstdarg>

#include "codec/writer_elements.h"
#include "codec/writer_elements_detail.h"

namespace {

using cgm_writer_detail::PrecisionCodeFromBits;

// A precision given in clear text as its largest value, as a reader takes it.
int32_t BitsForLargest(int64_t largest) {
  // The limits are those of unsigned values, yet the largest value of a signed range falls into
  // the same steps: 127 and 255 give 8, 32767 and 65535 give 16, 8388607 and 16777215 give 24,
  // 2147483647 gives 32. A negative value gives 8.
  if (largest < 256) return 8;
  if (largest <= 65535) return 16;
  if (largest > 16777215) return 32;
  return 24;
}

// Compared afresh on each call. Where it is false, the precision functions below hand their
// parameters on untouched.
bool CopyCrossesEncodings(const CgmElementCopy* c) { return c->source->encoding != c->target->encoding; }

// INTEGER, INDEX, NAME and VDC INTEGER PRECISION: bits in binary, the
// smallest and largest value in clear text.
int CopyIntegerPrecision(CgmElementCopy* c, int32_t code, int32_t first, int32_t second) {
  // Same encoding: first and second already mean what the target expects and skip the translation.
  if (CopyCrossesEncodings(c)) {
    if (CgmWriterIsBinary(c->target)) {
      // Only the largest value decides the width, the smallest is dropped: -32768 and 32767 become
      // 16 bits. Binary writes first alone, so second is cleared.
      first = BitsForLargest(second);
      second = 0;
    } else if (PrecisionCodeFromBits(first) >= 0) {
      // The range of a two's complement integer: 16 bits give half = 32768, hence -32768 to 32767.
      // The shift is done in 64 bits because at 32 bits half is 2147483648, which an int32_t
      // cannot hold, while -half and half - 1 both fit.
      int64_t half = int64_t{1} << (first - 1);
      second = static_cast<int32_t>(half - 1);
      first = static_cast<int32_t>(-half);
    }
  }
  return CgmWriteIntegerPrecElement(c->target, code, first, second);
}

// COLOUR and COLOUR INDEX PRECISION: bits in binary, the largest value in
// clear text.
int32_t CopyColourPrecision(const CgmElementCopy* c, int32_t value) {
  if (!CopyCrossesEncodings(c)) return value;
  // The value travels as a signed int, so 4294967295 arrives as -1. The unsigned cast restores it
  // and gives 32 bits; without it the negative number would count as below 256 and give 8.
  if (CgmWriterIsBinary(c->target)) return BitsForLargest(static_cast<uint32_t>(value));
  // 24 bits become 16777215. Any other count than 8, 16, 24 or 32 is passed on unchanged.
  return PrecisionCodeFromBits(value) >= 0 ? CgmCellPrecisionLargestValue(value) : value;
}

// REAL and VDC REAL PRECISION: binary names a coding, clear text a range
// and a number of digits. Each binary coding has one clear-text form, with
// digits that write every value of the coding exactly (fixed point) or to
// its full precision (IEEE), and that form reads back as the same coding.
struct RealForm {
  // What REAL PRECISION holds in binary: the form (1 fixed point, 0 floating point) and the two
  // widths in bits.
  int32_t form, width1, width2;
  // What the same element holds in clear text, together with digits.
  double smallest, largest;
  uint32_t digits;
};
// The order matters: CopyRealPrecision picks rows 0, 1 and 3 by index when a clear-text range
// matches no row. The digits of the fixed rows agree with DigitsFor, as do those of the floating
// ones, so change both together.
constexpr RealForm kRealForms[] = {
    {1, 16, 16, -32768.0, 32767.0, 16},
    {1, 32, 32, -2147483648.0, 2147483647.0, 32},
    {0, 9, 23, -1e38, 1e38, 9},
    {0, 12, 52, -1e100, 1e100, 17},  // as wide as a clear-text number may be written
};

// Digits that write a value of a binary real coding without loss.
uint32_t DigitsFor(uint32_t precision) {
  // A fraction of n bits needs n decimals to be exact: 1/65536 is 0.0000152587890625, which is 16
  // places. 9 and 17 significant digits are enough to read an IEEE single or double back
  // unchanged. The default takes the widest case.
  switch (precision) {
    case kCgmRealFixed16: return 16;
    case kCgmRealFixed32: return 32;
    case kCgmRealFloat32: return 9;
    default: return 17;
  }
}

int CopyRealPrecision(CgmElementCopy* c, int32_t code, double a, double b, uint32_t third) {
  // The third parameter is a fraction width or a digit count depending on the encoding, so it can
  // only be passed straight through when both sides agree.
  if (!CopyCrossesEncodings(c)) return CgmWriteRealPrecElement(c->target, code, a, b, static_cast<int32_t>(third));
  if (CgmWriterIsBinary(c->target)) {
    // Exact matches go first, so that a range this copy wrote earlier returns to its own coding.
    // The estimate below would miss it: -32768 to 32767 with 16 digits exceeds the limit of 4
    // digits and would end up as a 64-bit float.
    for (const RealForm& f : kRealForms)
      if (a == f.smallest && b == f.largest && third == f.digits)
        return CgmWriteRealPrecElement(c->target, code, f.form, f.width1, f.width2);
    // For any other range, take the larger magnitude of the two ends and the first coding that
    // holds both range and digits. With -1000 to 1000, 4 digits give 16+16 fixed point, 6 digits
    // give 32+32, and 12 digits give the 64-bit float. The 32-bit float is reached only through an
    // exact match above.
    double range = b > -a ? b : -a;
    const RealForm& f = range <= 32768.0 && third <= 4 ? kRealForms[0]
                        : range <= 2147483648.0 && third <= 9 ? kRealForms[1]
                                                              : kRealForms[3];
    return CgmWriteRealPrecElement(c->target, code, f.form, f.width1, f.width2);
  }
  // Binary to clear text: the parameters arrive as doubles and are truncated to integers before
  // the comparison, as the binary writer does. Form 1 with widths 16 and 16 is written as -32768,
  // 32767 and 16 digits.
  for (const RealForm& f : kRealForms)
    if (static_cast<int32_t>(a) == f.form && static_cast<int32_t>(b) == f.width1 &&
        static_cast<int32_t>(third) == f.width2)
      return CgmWriteRealPrecElement(c->target, code, f.smallest, f.largest, static_cast<int32_t>(f.digits));
  // A coding the codec does not know: its parameters as they came.
  return CgmWriteRealPrecElement(c->target, code, a, b, static_cast<int32_t>(third));
}

// From binary to clear text, reals get the digits their binary coding needs
// even where no REAL PRECISION element says so (the default coding).
void KeepRealDigits(CgmElementCopy* c) {
  // Reals copied within one encoding, or into binary, do not depend on the digit counts raised
  // here.
  if (!CopyCrossesEncodings(c) || CgmWriterIsBinary(c->target)) return;
  // Read from the source each time, since its precisions can change in the course of the metafile.
  uint32_t real = DigitsFor(c->source->realPrecision);
  uint32_t vdc = DigitsFor(c->source->vdcRealPrecision);
  // The digits are only ever raised. A target set to more keeps its setting, and a later change of
  // the source to a coarser coding does not lower it here.
  if (c->target->realDigits < real) c->target->realDigits = real;
  if (c->target->vdcDigits < vdc) c->target->vdcDigits = vdc;
}

// The list is taken by reference so that each call moves the caller's list on; after a va_arg in a
// callee that got the list by value, the caller could not go on reading it. T must be a type that
// survives default argument promotion, such as int, double or a pointer.
template <typename T>
T Arg(va_list& ap) {
  return va_arg(ap, T);
}

// Calls the writer function of the element; -1000 when there is none.
constexpr int kNoWriter = -1000;

// The cases are the contract with the decoders: each must read exactly the types, number and order
// of arguments that the reader passes for that code. The compiler cannot check this, and a
// mismatch is undefined behaviour. Results below 0 other than kNoWriter are the writer's own
// status.
int CopyOne(CgmElementCopy* c, int32_t code, va_list& ap) {
  CgmWriter* w = c->target;
  switch (code) {
    // no parameters
    case kCgmEndMf: case kCgmBegPicBody: case kCgmEndPic: case kCgmBegApsBody: case kCgmEndAps:
    case kCgmEndTileArray: case kCgmConnEdge: case kCgmEndSeg: case kCgmBegFigure: case kCgmEndFigure:
    case kCgmEndProtRegion: case kCgmBegCompoLine: case kCgmEndCompoLine: case kCgmBegCompoTextPath:
    case kCgmEndCompoTextPath: case kCgmNewRegion:
      return CgmWriteNoParamElement(w, code);
    // With a binary target, what is copied between these two elements collects in the side block
    // and is written by the second call, so the pair belongs together.
    case kCgmBegMfDefaults:
      return CgmWriteBegMfDefaults(w);
    case kCgmEndMfDefaults:
      return CgmWriteEndMfDefaults(w);
    // one integer
    case kCgmColrPrec: case kCgmColrIndexPrec:
      return CgmWriteIntegerElement(w, code, CopyColourPrecision(c, Arg<int>(ap)));
    case kCgmLineType: case kCgmMfVersion: case kCgmMaxColrIndex: case kCgmLineIndex: case kCgmMarkerIndex:
    case kCgmMarkerType: case kCgmTextIndex: case kCgmTextFontIndex: case kCgmCharSetIndex:
    case kCgmAltCharSetIndex: case kCgmFillIndex: case kCgmHatchIndex: case kCgmPatIndex: case kCgmEdgeIndex:
    case kCgmEdgeType: case kCgmBegSeg: case kCgmBegProtRegion: case kCgmColrModel: case kCgmSavePrimCont:
    case kCgmResPrimCont: case kCgmPickId: case kCgmLineJoin: case kCgmLineTypeCont: case kCgmRestrTextType:
    case kCgmEdgeJoin: case kCgmEdgeTypeCont: case kCgmSymbolLibIndex:
      return CgmWriteIntegerElement(w, code, Arg<int>(ap));
    case kCgmIntegerPrec: case kCgmVdcIntegerPrec: case kCgmNamePrec: case kCgmIndexPrec: {
      // Read into locals, one statement each: the order in which the arguments of a call are
      // evaluated is unspecified, so two reads inside one call could swap the values. The other
      // cases with several arguments leave at most one read in the call for the same reason.
      int first = Arg<int>(ap);
      int second = Arg<int>(ap);
      return CopyIntegerPrecision(c, code, first, second);
    }
    case kCgmRealPrec: case kCgmVdcRealPrec: {
      double a = Arg<double>(ap);
      double b = Arg<double>(ap);
      return CopyRealPrecision(c, code, a, b, Arg<uint32_t>(ap));
    }
    // enumerations
    case kCgmVdcType:
      // Enumerations come through the variable arguments as int. A negative one turns into a large
      // unsigned value and so falls outside the writer's list instead of passing for a valid
      // choice.
      return CgmWriteVdcType(w, static_cast<uint32_t>(Arg<int>(ap)));
    // These set state in the writer that later widths and colours are written by. If leaveOut
    // names one of them, those later elements go out under the mode the target already has.
    case kCgmColrMode: case kCgmLineWidthMode: case kCgmMarkerSizeMode: case kCgmEdgeWidthMode:
    case kCgmIntStyleMode:
      return CgmWriteModeElement(w, code, static_cast<uint32_t>(Arg<int>(ap)));
    case kCgmCharCoding:
      return CgmWriteCharCoding(w, static_cast<uint32_t>(Arg<int>(ap)));
    case kCgmIntStyle:
      return CgmWriteIntStyle(w, static_cast<uint32_t>(Arg<int>(ap)));
    case kCgmTextPrec:
      return CgmWriteTextPrec(w, static_cast<uint32_t>(Arg<int>(ap)));
    case kCgmTextPath:
      return CgmWriteTextPath(w, static_cast<uint32_t>(Arg<int>(ap)));
    case kCgmTransparency: case kCgmClip: case kCgmEdgeVis:
      return CgmWriteOnOffElement(w, code, static_cast<uint32_t>(Arg<int>(ap)));
    case kCgmScaleMode: {
      int mode = Arg<int>(ap);
      return CgmWriteScaleMode(w, static_cast<uint32_t>(mode), Arg<double>(ap));
    }
    // strings and lists
    case kCgmBegMf: case kCgmBegPic: case kCgmMfDesc:
      return CgmWriteStringElement(w, code, Arg<const CgmString*>(ap));
    case kCgmFontList: case kCgmSymbolLibList:
      return CgmWriteStringListElement(w, code, Arg<const CgmStringList*>(ap));
    case kCgmCharSetList:
      return CgmWriteCharSetList(w, Arg<const CgmCharSetList*>(ap));
    case kCgmColrValueExt: {
      const uint32_t* lo = Arg<const uint32_t*>(ap);
      return CgmWriteColrValueExt(w, lo, Arg<const uint32_t*>(ap));
    }
    case kCgmMfElemList:
      return CgmWriteMfElemList(w, Arg<const CgmElementList*>(ap));
    case kCgmMessage:
      return CgmWriteMessage(w, Arg<const CgmMessage*>(ap));
    case kCgmEscape: case kCgmApplData:
      return CgmWriteEscapeElement(w, code, Arg<const CgmEscape*>(ap));
    case kCgmAsf:
      return CgmWriteAsf(w, Arg<const CgmAsfList*>(ap));
    // attributes
    case kCgmCharExpan: case kCgmCharSpace: case kCgmMitreLimit: case kCgmLineTypeInitOffset:
    case kCgmEdgeTypeInitOffset:
      return CgmWriteRealElement(w, code, Arg<double>(ap));
    case kCgmCharHeight:
      return CgmWriteCharHeight(w, Arg<const CgmVdc*>(ap));
    case kCgmFillRefPt:
      return CgmWriteFillRefPt(w, Arg<const CgmPoint*>(ap));
    case kCgmVdcExt: case kCgmClipRect: case kCgmRect: case kCgmCharOri: case kCgmPatSize: case kCgmMaxVdcExt:
    case kCgmDevVp: case kCgmSymbolOri:
      return CgmWriteTwoPointElement(w, code, Arg<const CgmPoint*>(ap));
    // The record's own mode is ignored; the target's current mode decides between a scale factor
    // and a VDC.
    case kCgmLineWidth: case kCgmMarkerSize: case kCgmEdgeWidth:
      return CgmWriteWidthElement(w, code, Arg<const CgmSizeSpec*>(ap));
    case kCgmLineColr: case kCgmFillColr: case kCgmEdgeColr: case kCgmBackColr: case kCgmAuxColr:
    case kCgmMarkerColr: case kCgmTextColr: case kCgmSymbolColr:
      return CgmWriteColourElement(w, code, Arg<const CgmColour*>(ap));
    case kCgmSegPriExt: case kCgmProtRegion: case kCgmLineCap: case kCgmEdgeCap: case kCgmSegDispPri:
    case kCgmSegPickPri: {
      int first = Arg<int>(ap);
      return CgmWriteIntegerPairElement(w, code, first, Arg<int>(ap));
    }
    case kCgmTextAlign:
      return CgmWriteTextAlign(w, Arg<const CgmTextAlignment*>(ap));
    case kCgmSymbolSize:
      return CgmWriteSymbolSize(w, Arg<const CgmSymbolSize*>(ap));
    case kCgmTranspCellColr:
      return CgmWriteTranspCellColr(w, Arg<const CgmTransparentCellColour*>(ap));
    case kCgmTextScoreType:
      return CgmWriteTextScoreType(w, Arg<const CgmScoreTypeList*>(ap));
    case kCgmColrTable:
      return CgmWriteColrTable(w, Arg<const CgmColourTable*>(ap));
    case kCgmFontProp:
      return CgmWriteFontProp(w, Arg<const CgmFontProperties*>(ap));
    case kCgmLineEdgeTypeDef:
      return CgmWriteLineEdgeTypeDef(w, Arg<const CgmLineEdgeTypeDef*>(ap));
    case kCgmPatTable:
      return CgmWritePatTable(w, Arg<const CgmPatternTable*>(ap));
    case kCgmInterpInt:
      return CgmWriteInterpInt(w, Arg<const CgmInterpolatedInterior*>(ap));
    // primitives
    case kCgmLine: case kCgmPolygon: case kCgmDisjtLine: case kCgmMarker: case kCgmIncrLine:
    case kCgmIncrDisjtLine: case kCgmIncrMarker: case kCgmIncrPolygon:
      return CgmWritePointListElement(w, code, Arg<const CgmPointList*>(ap));
    case kCgmPolygonSet:
      return CgmWritePolygonSet(w, Arg<const CgmPolygonSet*>(ap));
    case kCgmSymbol:
      return CgmWriteSymbol(w, Arg<const CgmSymbolPoints*>(ap));
    case kCgmArc3Pt:
      return CgmWriteArc3Pt(w, Arg<const CgmPoint*>(ap));
    case kCgmArc3PtClose:
      return CgmWriteArc3PtClose(w, Arg<const CgmArc3PtClose*>(ap));
    case kCgmArcCtr:
      return CgmWriteArcCtr(w, Arg<const CgmArcCentre*>(ap));
    case kCgmArcCtrClose:
      return CgmWriteArcCtrClose(w, Arg<const CgmArcCentre*>(ap));
    case kCgmCircle:
      return CgmWriteCircle(w, Arg<const CgmCircle*>(ap));
    // Points come as a bare array without a count: three here, five for the elliptical arc below.
    case kCgmEllipse:
      return CgmWriteEllipse(w, Arg<const CgmPoint*>(ap));
    case kCgmEllipArc:
      return CgmWriteEllipArc(w, Arg<const CgmPoint*>(ap));
    case kCgmEllipArcClose:
      return CgmWriteEllipArcClose(w, Arg<const CgmEllipArcClose*>(ap));
    case kCgmPolyBezier:
      return CgmWritePolyBezier(w, Arg<const CgmPolyBezier*>(ap));
    case kCgmText:
      return CgmWriteText(w, Arg<const CgmText*>(ap));
    case kCgmRestrText:
      return CgmWriteRestrText(w, Arg<const CgmRestrictedText*>(ap));
    case kCgmApndText:
      return CgmWriteApndText(w, Arg<const CgmAppendText*>(ap));
    // raster elements and application structures
    case kCgmCellArray:
      return CgmWriteCellArray(w, Arg<const CgmCellArray*>(ap));
    case kCgmBegTileArray:
      return CgmWriteBegTileArray(w, Arg<const CgmBeginTileArray*>(ap));
    case kCgmTile:
      return CgmWriteTile(w, Arg<const CgmTile*>(ap));
    case kCgmBitonalTile:
      return CgmWriteBitonalTile(w, Arg<const CgmBitonalTile*>(ap));
    case kCgmBegAps:
      return CgmWriteBegAps(w, Arg<const CgmBeginAps*>(ap));
    case kCgmApsAttr:
      return CgmWriteApsAttr(w, Arg<const CgmApsAttr*>(ap));
    default:
      // Reported by a value of its own rather than a writer status, so that OnElement can tell a
      // code it has to skip from a write that failed.
      return kNoWriter;
  }
}

CgmCallbackResult OnElement(const CgmCallbackInfo* info, ...) {
  // The user data must be the address of a CgmElementCopy that lives through the whole read, with
  // both target and source set, since both are dereferenced without a check.
  auto* c = reinterpret_cast<CgmElementCopy*>(info->userData);
  int32_t code = info->elementCode;
  // The range is tested before the code indexes the flags. An element left out is not counted
  // anywhere; its effect on the source's precisions is still picked up by KeepRealDigits at the
  // next element copied.
  if (c->leaveOut && code >= 0 && code < kCgmElementCount && c->leaveOut[code]) return 0;
  // Has to come before the write, so that this very element already gets enough digits.
  KeepRealDigits(c);
  va_list ap;
  va_start(ap, info);
  int st = CopyOne(c, code, ap);
  va_end(ap);
  // Not an error: the element is dropped, the read goes on, and the caller learns from the count
  // and the first such code that the copy has gaps.
  if (st == kNoWriter) {
    if (c->withoutWriter++ == 0) c->firstWithoutWriter = code;
    return 0;
  }
  if (st < 0) {
    c->status = st;
    return 1;  // abort: the copy would be incomplete
  }
  // Counts only elements whose writer call succeeded; the one that ends the copy is not included.
  ++c->copied;
  return 0;
}

}  // namespace

// A list kept by hand beside the switch in CopyOne. OnElement does not consult it, so a case added
// or removed there needs the same change here, or the answer no longer fits what the copy does.
bool CgmCopyHasWriter(int32_t code) {
  switch (code) {
    case kCgmGdp: case kCgmNoOp: case kCgmArcCtrRev: case kCgmHyperbArc: case kCgmParabArc: case kCgmNub:
    case kCgmNurb: case kCgmIncrSymbol: case kCgmIncrPolygonSet: case kCgmHatchStyleDef:
      return false;
    default:
      // The range tests stand first so that the short-circuit keeps a code outside the table from
      // indexing it. Entries with a negative class are refused as well, then the single codes and
      // code ranges without a case in CopyOne.
      return code >= 0 && code < kCgmElementCount && CgmElementTable[code].elementClass >= 0 &&
             !(code >= kCgmDevVpMode && code <= kCgmEdgeRep) && code != kCgmColrCalib && code != kCgmGlyphMap &&
             !(code >= kCgmCopySeg && code <= kCgmSegHighl) && code != kCgmPicDir && code != kCgmApsDir && code != kCgmGeoPatDef &&
             !(code >= kCgmLineClipMode && code <= kCgmEdgeClipMode) && code != kCgmGenTextPathMode &&
             code < kCgmVersion2;
  }
}

void CgmCopyRegisterCallbacks(CgmReaderHandle reader) {
  // One function serves every code and learns which one it has from the callback info. The
  // CgmElementCopy is not bound here but handed over with the read.
  for (int32_t code = 0; code < kCgmElementCount; ++code) CgmReaderSetCallback(reader, code, OnElement);
}
