/*
 * Gives the document its starting values: the constructor prepares the metafile defaults, and
 * ResetToDefaults sets the current state, both descriptors and the import fields. The two set
 * different numbers, so a document that was only constructed has version 0 and an empty element
 * list.
 */
#include "model/document.h"

WFontMatchInfo::WFontMatchInfo(WCGMDocument* owner)
    : defaultFont(std::make_unique<FontRecord>()), owner_(owner) {
  defaultFont->name = u"Avant Garde Book BT";
  // WeightAndPostureFromStyle has no case for 0x40 and so gives {5, 1}; with found false, AddFont
  // writes a properties record when it stores this font.
  defaultFont->styleFlags = 0x40;
  defaultFont->found = false;
}

WCGMDocument::WCGMDocument(int mode) : constructionMode(mode), fontMatch(this), metafile(this) {
  // The metafile defaults are usable at once; the current state and picture
  // wait for the import to reset them when a metafile starts.
  metafile.version = 0;
  metafile.vdcType = kCgmVdcReal;
  metafile.maxColourIndex = 0;
  metafile.charCodingAnnouncer = 0;
  for (auto& v : metafile.maxVdcExtent) v = VdcReal(0.0);
  metafile.defaultState.Reset();
  metafile.defaultPicture.Reset();
}

WCGMDocument::~WCGMDocument() {
  // Innermost structures go first, as they were opened last.
  while (!apsStack.empty()) apsStack.pop_back();
}

void WCGMDocument::ResetToDefaults() {
  currentState.Reset();

  MetafileDescriptor& m = metafile;
  m.version = 1;
  m.firstBytes.clear();
  m.secondBytes.clear();
  m.vdcType = kCgmVdcReal;
  m.descriptionU32 = 3;
  m.descriptionReal = 3.0;
  m.further64 = 1;
  m.furtherU32 = 1;
  m.maxColourIndex = 18;
  m.elementList.emplace_back(1, kCgmElementDrawingPlus);
  m.charCodingAnnouncer = 1;
  for (auto& v : m.maxVdcExtent) v = VdcReal(0.0);

  PictureDescriptor& p = currentPicture;
  // Metric scaling with 0.0254 gives 0.0254 * 10000 = 254 host units per VDC unit, the same as
  // abstract scaling.
  p.scaleMode = 1;
  p.metricScaleFactor = 0.0254;
  p.colourSelectionMode = 1;
  p.lineWidthMode = p.markerSizeMode = p.edgeWidthMode = 0;
  for (auto& v : p.vdcExtent) v = VdcInteger(0);
  p.backgroundColour = DirectColour(255, 255, 255);
  p.interiorStyleMode = 0;
  p.further = 0;

  vdcToHost = Matrix2x3::Identity();
  widthMatrix = Matrix2x3::Identity();

  pathPieces.clear();
  tileArray = TileArrayState{};
  insideDefaults = 0;
  importBuffer.clear();
  textRunCounter = -1;
  importFurther[0] = importFurther[1] = importFurther[2] = 0;
}
