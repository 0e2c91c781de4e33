/*
 * Fills a reader's callback table for one of two passes: a font scan that sends a short list of
 * elements to a single handler, and the import proper, which spreads the elements over handlers
 * for structure, attributes, drawing, rasters and application structures. Elements that share a
 * handler are registered together through SetAll, and the handler tells them apart by the element
 * code in its info argument. Registration only stores function pointers, so it has to come before
 * the reader is run.
 */
#include "import/callback_registration.h"

#include <initializer_list>

#include "codec/vocabulary.h"
#include "import/aps_callbacks.h"
#include "import/import_callbacks.h"
#include "import/raster_callbacks.h"

namespace cgmimport {

namespace {

// The callback is variadic, so the compiler cannot check that it suits a code. Group only codes
// whose arguments the handler knows how to read.
void SetAll(CgmReaderHandle reader, std::initializer_list<int32_t> codes, CgmElementCallback callback) {
  for (int32_t code : codes) CgmReaderSetCallback(reader, code, callback);
}

}  // namespace

int RegisterFontScanHandlers(CgmReaderHandle reader) {
  if (!reader) return 0;
  // Text elements are listed along with the font, character set and text index attributes, so the
  // one handler sees strings and the settings in force around them in file order. kCgmFontProp is
  // registered for this pass only.
  SetAll(reader,
         {kCgmText, kCgmRestrText, kCgmBegMf, kCgmFontList, kCgmFontProp, kCgmCharSetList, kCgmTextRep,
          kCgmApndText, kCgmTextIndex, kCgmTextFontIndex, kCgmCharHeight, kCgmCharSetIndex, kCgmAsf,
          kCgmSymbolLibList, kCgmBegAps, kCgmEndAps, kCgmApsAttr},
         OnFontPassElement);
  return 1;
}

int RegisterImportHandlers(CgmReaderHandle reader) {
  if (!reader) return 0;
  // The metafile and picture brackets each have their own handler, unlike the descriptor and
  // attribute groups below.
  CgmReaderSetCallback(reader, kCgmBegMf, OnBeginMetafile);
  CgmReaderSetCallback(reader, kCgmEndMf, OnEndMetafile);
  CgmReaderSetCallback(reader, kCgmBegPic, OnBeginPicture);
  CgmReaderSetCallback(reader, kCgmBegPicBody, OnBeginPictureBody);
  CgmReaderSetCallback(reader, kCgmEndPic, OnEndPicture);
  // The begin and end of the metafile defaults come here and not to OnAttribute, which merely
  // reads insideDefaults to choose the state it writes to.
  SetAll(reader,
         {kCgmMfVersion, kCgmMfDesc, kCgmVdcType, kCgmMaxColrIndex, kCgmColrValueExt, kCgmBegMfDefaults,
          kCgmEndMfDefaults, kCgmFontList, kCgmCharSetList, kCgmCharCoding, kCgmSymbolLibList},
         OnMetafileDescriptor);
  SetAll(reader,
         {kCgmScaleMode, kCgmColrMode, kCgmLineWidthMode, kCgmMarkerSizeMode, kCgmEdgeWidthMode, kCgmVdcExt,
          kCgmBackColr, kCgmLineRep, kCgmMarkerRep, kCgmTextRep, kCgmFillRep, kCgmEdgeRep, kCgmIntStyleMode},
         OnPictureDescriptor);
  // This list and the switch in OnAttribute must be kept in step. A code listed here without a
  // case falls to the default and has no effect, as the two initial offset elements do; a case
  // whose code is not listed is not reached through this table.
  SetAll(reader,
         {kCgmLineType,         kCgmLineWidth,        kCgmIntStyle,         kCgmTransparency,
          kCgmClipRect,         kCgmClip,             kCgmLineIndex,        kCgmMarkerIndex,
          kCgmTextIndex,        kCgmFillIndex,        kCgmMarkerType,       kCgmMarkerSize,
          kCgmTextFontIndex,    kCgmTextPrec,         kCgmCharExpan,        kCgmCharSpace,
          kCgmCharHeight,       kCgmCharOri,          kCgmTextPath,         kCgmTextAlign,
          kCgmCharSetIndex,     kCgmAltCharSetIndex,  kCgmHatchIndex,       kCgmPatIndex,
          kCgmEdgeType,         kCgmEdgeWidth,        kCgmEdgeVis,          kCgmFillRefPt,
          kCgmPatTable,         kCgmPatSize,          kCgmColrTable,        kCgmAsf,
          kCgmTranspCellColr,   kCgmLineEdgeTypeDef,  kCgmHatchStyleDef,    kCgmProtRegion,
          kCgmGenTextPathMode,  kCgmMitreLimit,       kCgmLineCap,          kCgmLineJoin,
          kCgmLineTypeInitOffset, kCgmTextScoreType,    kCgmRestrTextType,    kCgmInterpInt,
          kCgmEdgeCap,          kCgmEdgeJoin,         kCgmEdgeTypeInitOffset, kCgmSymbolLibIndex,
          kCgmSymbolColr,       kCgmSymbolSize,       kCgmSymbolOri},
         OnAttribute);
  // Colours are kept out of the list above because OnAttribute has no cases for them; moved there,
  // they would be silently ignored.
  SetAll(reader, {kCgmLineColr, kCgmFillColr, kCgmEdgeColr, kCgmMarkerColr, kCgmTextColr}, OnColourAttribute);
  SetAll(reader, {kCgmLine, kCgmPolygon, kCgmIncrLine, kCgmDisjtLine, kCgmIncrDisjtLine, kCgmIncrPolygon},
         OnPolyline);
  SetAll(reader, {kCgmPolygonSet, kCgmIncrPolygonSet}, OnPolygonSet);
  CgmReaderSetCallback(reader, kCgmRect, OnRectangle);
  // Figures and protection regions share their begin and end handlers, so a change to either
  // handler affects both kinds of element.
  SetAll(reader, {kCgmBegFigure, kCgmBegProtRegion}, OnBeginFigure);
  SetAll(reader, {kCgmEndFigure, kCgmEndProtRegion}, OnEndFigure);
  SetAll(reader, {kCgmConnEdge, kCgmNewRegion}, OnConnectingEdge);
  SetAll(reader, {kCgmBegCompoLine, kCgmBegCompoTextPath}, OnBeginCompound);
  SetAll(reader, {kCgmEndCompoLine, kCgmEndCompoTextPath}, OnEndCompound);
  CgmReaderSetCallback(reader, kCgmPolyBezier, OnPolyBezier);
  CgmReaderSetCallback(reader, kCgmParabArc, OnParabolicArc);
  CgmReaderSetCallback(reader, kCgmHyperbArc, OnHyperbolicArc);
  SetAll(reader, {kCgmNub, kCgmNurb}, OnBSpline);
  CgmReaderSetCallback(reader, kCgmCircle, OnCircle);
  CgmReaderSetCallback(reader, kCgmEllipse, OnEllipse);
  CgmReaderSetCallback(reader, kCgmArc3Pt, OnArc3Pt);
  CgmReaderSetCallback(reader, kCgmArc3PtClose, OnArc3PtClose);
  // Both directions of the centre arc reach one handler, which has only the element code to tell
  // the reversed form by.
  SetAll(reader, {kCgmArcCtr, kCgmArcCtrRev}, OnArcCentre);
  CgmReaderSetCallback(reader, kCgmArcCtrClose, OnArcCentreClose);
  CgmReaderSetCallback(reader, kCgmEllipArc, OnEllipticalArc);
  CgmReaderSetCallback(reader, kCgmEllipArcClose, OnEllipticalArcClose);
  SetAll(reader, {kCgmMarker, kCgmIncrMarker}, OnMarker);
  CgmReaderSetCallback(reader, kCgmText, OnText);
  CgmReaderSetCallback(reader, kCgmRestrText, OnRestrictedText);
  CgmReaderSetCallback(reader, kCgmApndText, OnAppendText);
  // OnCellArray takes its colours from the current state, so the colour table and transparent cell
  // colour registered above must have been handled before a cell array arrives.
  CgmReaderSetCallback(reader, kCgmCellArray, OnCellArray);
  CgmReaderSetCallback(reader, kCgmBegTileArray, OnBeginTileArray);
  CgmReaderSetCallback(reader, kCgmTile, OnTile);
  CgmReaderSetCallback(reader, kCgmBitonalTile, OnBitonalTile);
  CgmReaderSetCallback(reader, kCgmEndTileArray, OnEndTileArray);
  // GDP rasters come through two hooks of the reader instead of an element code, so they do not
  // appear in any of the lists here.
  CgmReaderSetGdpRowHook(reader, OnGdpRasterRow);
  CgmReaderSetGdpImageHook(reader, OnGdpRasterImage);
  CgmReaderSetCallback(reader, kCgmBegAps, OnBeginAps);
  CgmReaderSetCallback(reader, kCgmBegApsBody, OnBeginApsBody);
  CgmReaderSetCallback(reader, kCgmEndAps, OnEndAps);
  CgmReaderSetCallback(reader, kCgmApsAttr, OnApsAttribute);
  CgmReaderSetCallback(reader, kCgmApplData, OnApplicationData);
  // The symbol attributes go to OnAttribute with the others; only the elements that place a symbol
  // come to this handler.
  SetAll(reader, {kCgmSymbol, kCgmIncrSymbol}, OnSymbol);
  return 1;
}

}  // namespace cgmimport
