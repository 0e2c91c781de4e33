// The writer's element functions: one function per element or family of
// like elements, taking the element's parameters in the records the reader
// hands to its callbacks. Each counts the element, works out the binary
// declared length under the writer's current precisions, writes the element
// and records the state it announces (precisions, modes, VDC type, digits).
//
// Every function returns 0 or the first negative CgmWriteStatus, which also
// stays in the writer's status. A parameter outside its list gives -11
// before anything of the element is written.
#pragma once
#include <cstdint>

#include "codec/cgm_records.h"
#include "codec/cgm_writer.h"

// ---- Descriptor and control elements ------------------------------------------

// Elements without parameters (END METAFILE, BEGIN PICTURE BODY, ...).
int CgmWriteNoParamElement(CgmWriterHandle writer, int32_t elementCode);
// One-integer elements. MfVersion, ColrPrec and ColrIndexPrec are integers,
// MaxColrIndex a colour index, the segment and pick names names, every other
// code an index. ColrPrec and ColrIndexPrec given 8, 16, 24 or 32 record the
// new precision.
int CgmWriteIntegerElement(CgmWriterHandle writer, int32_t elementCode, int32_t value);
// INTEGER PRECISION (20), VDC INTEGER PRECISION (40) and NAME PRECISION (127):
// binary writes the bits (first), clear text the smallest and largest value
// (first, second). A first value of 8, 16, 24 or 32 becomes the precision.
int CgmWriteIntegerPrecElement(CgmWriterHandle writer, int32_t elementCode, int32_t first, int32_t second);
// INDEX PRECISION (22), as above.
int CgmWriteIndexPrec(CgmWriterHandle writer, int32_t first, int32_t second);
// REAL PRECISION (21) and VDC REAL PRECISION (41). Binary: form, exponent or
// whole-part width and fraction width (the doubles truncated); the four
// triples the codec knows switch its real coding. Clear text: smallest and
// largest real and the digits, which become the REAL or VDC digits.
int CgmWriteRealPrecElement(CgmWriterHandle writer, int32_t elementCode, double first, double second,
                            int32_t third);
int CgmWriteVdcType(CgmWriterHandle writer, uint32_t vdcType);
// COLOUR SELECTION MODE (34) and the line width, marker size, edge width and
// interior style modes (35, 36, 37, 143).
int CgmWriteModeElement(CgmWriterHandle writer, int32_t elementCode, uint32_t value);
int CgmWriteClipModeElement(CgmWriterHandle writer, int32_t elementCode, uint32_t value);
// TRANSPARENCY, CLIP INDICATOR, EDGE VISIBILITY: OFF or ON.
int CgmWriteOnOffElement(CgmWriterHandle writer, int32_t elementCode, uint32_t value);
int CgmWriteCharCoding(CgmWriterHandle writer, uint32_t value);
int CgmWriteIntStyle(CgmWriterHandle writer, uint32_t value);
int CgmWriteTextPath(CgmWriterHandle writer, uint32_t value);
int CgmWriteTextPrec(CgmWriterHandle writer, uint32_t value);
int CgmWriteGenTextPathMode(CgmWriterHandle writer, uint32_t value);
// BEGIN METAFILE, BEGIN PICTURE, METAFILE DESCRIPTION.
int CgmWriteStringElement(CgmWriterHandle writer, int32_t elementCode, const CgmString* text);
// FONT LIST, SYMBOL LIBRARY LIST.
int CgmWriteStringListElement(CgmWriterHandle writer, int32_t elementCode, const CgmStringList* list);
int CgmWriteScaleMode(CgmWriterHandle writer, uint32_t mode, double factor);
int CgmWriteCharSetList(CgmWriterHandle writer, const CgmCharSetList* list);
int CgmWriteFontProp(CgmWriterHandle writer, const CgmFontProperties* properties);
// METAFILE ELEMENT LIST: -12 when empty (in binary, once END METAFILE
// DEFAULTS is left out), -11 for a code above 185.
int CgmWriteMfElemList(CgmWriter* writer, const CgmElementList* list);
// ASPECT SOURCE FLAGS: binary expands the group types 18 to 23.
int CgmWriteAsf(CgmWriter* writer, const CgmAsfList* list);
// Metafile defaults: clear text writes the two elements; binary diverts what
// follows into the side block and writes it as one METAFILE DEFAULTS
// REPLACEMENT at the end.
int CgmWriteBegMfDefaults(CgmWriterHandle writer);
int CgmWriteEndMfDefaults(CgmWriterHandle writer);

// Elements the reader delivers that have no family above, so that a reader
// callback can copy every element it receives.
// Two integers: SegPriExt (I, I), ProtRegion, LineCap, EdgeCap (IX, IX),
// SegDispPri, SegPickPri (N, I).
int CgmWriteIntegerPairElement(CgmWriterHandle writer, int32_t elementCode, int32_t first, int32_t second);
// COLOUR VALUE EXTENT: two direct colours.
int CgmWriteColrValueExt(CgmWriterHandle writer, const uint32_t minimum[3], const uint32_t maximum[3]);
int CgmWriteMessage(CgmWriterHandle writer, const CgmMessage* message);
// ESCAPE (93) and APPLICATION DATA (95).
int CgmWriteEscapeElement(CgmWriterHandle writer, int32_t elementCode, const CgmEscape* escape);

// ---- Attributes ------------------------------------------------------------------

// LINE, FILL, EDGE, BACKGROUND, AUXILIARY, MARKER, TEXT and SYMBOL COLOUR, by
// the writer's colour selection mode (BACKGROUND COLOUR always direct).
int CgmWriteColourElement(CgmWriterHandle writer, int32_t elementCode, const CgmColour* colour);
// CHARACTER EXPANSION, CHARACTER SPACING, MITRE LIMIT, the two type offsets.
int CgmWriteRealElement(CgmWriterHandle writer, int32_t elementCode, double value);
// LINE WIDTH, MARKER SIZE, EDGE WIDTH: a REAL under the writer's scaled mode,
// else a VDC; the record's own mode is not used.
int CgmWriteWidthElement(CgmWriterHandle writer, int32_t elementCode, const CgmSizeSpec* size);
int CgmWriteCharHeight(CgmWriterHandle writer, const CgmVdc* height);
int CgmWriteFillRefPt(CgmWriterHandle writer, const CgmPoint* point);
// VDC EXTENT, CLIP RECTANGLE, RECTANGLE, CHARACTER ORIENTATION, PATTERN
// SIZE, MAXIMUM VDC EXTENT, SYMBOL ORIENTATION: points[0] and points[1].
int CgmWriteTwoPointElement(CgmWriterHandle writer, int32_t elementCode, const CgmPoint* points);
int CgmWriteTextAlign(CgmWriterHandle writer, const CgmTextAlignment* alignment);
int CgmWriteTextScoreType(CgmWriterHandle writer, const CgmScoreTypeList* list);
int CgmWriteSymbolSize(CgmWriterHandle writer, const CgmSymbolSize* size);
int CgmWriteColrTable(CgmWriterHandle writer, const CgmColourTable* table);
int CgmWriteTranspCellColr(CgmWriterHandle writer, const CgmTransparentCellColour* colour);
int CgmWriteLineEdgeTypeDef(CgmWriterHandle writer, const CgmLineEdgeTypeDef* definition);
int CgmWriteInterpInt(CgmWriterHandle writer, const CgmInterpolatedInterior* interior);
int CgmWritePatTable(CgmWriterHandle writer, const CgmPatternTable* table);

// ---- Graphical primitives --------------------------------------------------------

// POLYLINE, POLYGON, DISJOINT POLYLINE, POLYMARKER and their clear-text
// incremental forms (-8 in binary).
int CgmWritePointListElement(CgmWriterHandle writer, int32_t elementCode, const CgmPointList* list);
int CgmWritePolygonSet(CgmWriterHandle writer, const CgmPolygonSet* set);
int CgmWriteSymbol(CgmWriterHandle writer, const CgmSymbolPoints* symbol);
int CgmWriteArc3Pt(CgmWriterHandle writer, const CgmPoint* points);  // three points
int CgmWriteArc3PtClose(CgmWriterHandle writer, const CgmArc3PtClose* arc);
int CgmWriteArcCtr(CgmWriterHandle writer, const CgmArcCentre* arc);
int CgmWriteArcCtrClose(CgmWriterHandle writer, const CgmArcCentre* arc);
int CgmWriteCircle(CgmWriterHandle writer, const CgmCircle* circle);
int CgmWriteEllipse(CgmWriterHandle writer, const CgmPoint* points);   // centre, two diameter ends
int CgmWriteEllipArc(CgmWriterHandle writer, const CgmPoint* points);  // and two vectors
int CgmWriteEllipArcClose(CgmWriterHandle writer, const CgmEllipArcClose* arc);
int CgmWritePolyBezier(CgmWriterHandle writer, const CgmPolyBezier* bezier);
int CgmWriteText(CgmWriterHandle writer, const CgmText* text);
int CgmWriteRestrText(CgmWriterHandle writer, const CgmRestrictedText* text);
int CgmWriteApndText(CgmWriterHandle writer, const CgmAppendText* text);

// ---- Raster elements and application structures ----------------------------------

int CgmWriteCellArray(CgmWriterHandle writer, const CgmCellArray* cells);
int CgmWriteTile(CgmWriterHandle writer, const CgmTile* tile);
int CgmWriteBitonalTile(CgmWriterHandle writer, const CgmBitonalTile* tile);
int CgmWriteBegTileArray(CgmWriterHandle writer, const CgmBeginTileArray* array);
int CgmWriteBegAps(CgmWriterHandle writer, const CgmBeginAps* aps);
// The members with a count of 0 are left out of the record.
int CgmWriteApsAttr(CgmWriterHandle writer, const CgmApsAttr* attribute);

// ---- Helpers shared with the clear-text cell writers -----------------------------

// The largest value of a cell precision in bits as clear text gives it
// (1 for 1 bit ... 16777215 for 24 bits). 32 bits give 2147483647: the
// largest value a signed 32-bit reader takes in, which still means 32 bits.
int32_t CgmCellPrecisionLargestValue(int32_t bits);
