// The element records that decoders hand to callbacks and that the writer's
// element functions take. All plain data: a record handed to a callback, and
// everything it points to, lives only during that call.
#pragma once
#include <cstdint>

// ---- Value records shared by the whole codec --------------------------------

enum : uint32_t { kCgmVdcInteger = 0, kCgmVdcReal = 1 };

// A tagged number: tag 1 real, any other value integer.
struct CgmVdc {
  uint32_t tag;
  union {
    int32_t i;
    double r;
  };
};

struct CgmPoint {
  CgmVdc x;
  CgmVdc y;
};

struct CgmPointList {
  uint32_t count;
  uint32_t incremental;  // 1 for the clear-text incremental forms
  CgmPoint* points;
};

// Direct: red, green, blue in c[0..2]; indexed: the index in c[0].
struct CgmColour {
  uint32_t direct;
  uint32_t c[3];
};

// Bytes, not terminated; their encoding is the metafile's.
struct CgmString {
  uint32_t length;
  const uint8_t* bytes;
};

struct CgmStringList {
  uint32_t count;
  CgmString* strings;
};

// ---- Structured data records ------------------------------------------------

enum CgmSdrStorage : uint32_t {
  kSdrNested = 0,     // CgmSdrMember
  kSdrInt32 = 1,      // int32_t
  kSdrUint32 = 2,     // uint32_t
  kSdrColour = 3,     // three uint32_t
  kSdrDouble = 4,     // double
  kSdrString = 5,     // CgmString
  kSdrVdc = 6,        // CgmVdc
  kSdrRawBytes = 7,   // bytes, reader only
};

struct CgmSdrMember {
  uint32_t dataType;  // CgmSdrDataType 1..22, 7 reserved
  uint32_t count;
  uint32_t storage;   // CgmSdrStorage
  uint32_t length;    // storage 7 only: number of raw bytes
  void* values;       // count values of the storage's type; null when count is 0
};

// 0 not yet known, 1 decide at the first record, 2 wrapped, 3 inline.
enum CgmSdrForm : uint32_t { kSdrFormUnknown = 0, kSdrFormDecide = 1, kSdrFormWrapped = 2, kSdrFormInline = 3 };

// ---- Callback plumbing ------------------------------------------------------

struct CgmCallbackInfo {
  int32_t elementCode;
  uint64_t userData;
};

// 0 go on; 1 or 2 abort (status -7); 3 stop (status -8); anything else is ignored.
using CgmCallbackResult = int32_t;

// Left pending by a binary GENERALIZED DRAWING PRIMITIVE with identifier -4.
struct CgmGdpImageBlock {
  double a0_7[8];
  uint16_t b0;
  double a8_13[6];
  uint16_t b1_3[3];
  double a14_15[2];
  uint16_t b4_7[4];
};

// ---- Descriptor and control records -----------------------------------------

struct CgmElementList {
  uint32_t count;
  int32_t* codes;  // element codes; null when count is 0
};

struct CgmCharSetList {
  uint32_t count;
  int32_t* types;            // 0 STD94 .. 4 COMPLETECODE
  CgmString* designations;
};

struct CgmAsfList {
  uint32_t count;
  uint32_t* types;
  uint32_t* values;  // 0 INDIV, 1 BUNDLED
};

struct CgmMessage {
  uint32_t action;  // 0 NOACTION, 1 ACTION
  CgmString text;
};

// ESCAPE and APPLICATION DATA.
struct CgmEscape {
  int32_t identifier;
  CgmString data;
};

// ---- Attribute records ------------------------------------------------------

struct CgmSizeSpec {
  uint32_t mode;  // 0 absolute, 1 scaled
  CgmVdc value;   // real when read as a REAL, else with the VDC tag
};

struct CgmTextAlignment {
  int32_t horizontal;  // 0 normal, 1 left, 2 centre, 3 right, 4 continuous
  int32_t vertical;    // 0 normal, 1 top, 2 cap, 3 half, 4 base, 5 bottom, 6 continuous
  double continuousHorizontal;
  double continuousVertical;
};

struct CgmSymbolSize {
  int32_t scaleIndicator;  // 0 height, 1 width, 2 both
  CgmVdc height;
  CgmVdc width;
};

struct CgmScoreType {
  int32_t type;
  int32_t flag;  // 0 off, 1 on
};

struct CgmScoreTypeList {
  uint32_t count;
  CgmScoreType* entries;
};

struct CgmTransparentCellColour {
  int32_t indicator;  // 0 off, 1 on
  CgmColour colour;
};

struct CgmColourTable {
  uint32_t start;
  uint32_t count;
  uint32_t* rgb;  // count triples: red, green, blue
};

struct CgmFontProperties {
  uint32_t count;
  int32_t* indicators;
  int32_t* priorities;
  CgmSdrMember* values;  // one member per property
};

struct CgmLineEdgeTypeDef {
  int32_t lineType;
  CgmSizeSpec repeatLength;
  uint32_t dashCount;
  int32_t* dashes;
};

struct CgmHatchStyleDef {
  int32_t hatchIndex;
  int32_t style;  // 1 parallel, 2 crosshatch
  CgmVdc startX;
  CgmVdc startY;
  CgmVdc endX;
  CgmVdc endY;
  CgmSizeSpec dutyCycle;
  int32_t lineCount;
  int32_t* gaps;
  int32_t* lineTypes;
};

// Cell values are of kind 1 (unsigned 16-bit) up to 16 bits, kind 3 above.
struct CgmPatternTable {
  uint32_t colourMode;  // 0 indexed, 1 direct
  int32_t index;
  int32_t nx;
  int32_t ny;
  int32_t localPrecision;  // bits
  uint32_t dataSize;
  const uint8_t* data;
  uint32_t valueKind;
};

struct CgmInterpolatedInterior {
  int32_t style;  // 1 parallel, 2 elliptical, 3 triangular
  CgmSizeSpec* geometry;  // 2 entries for style 1, 4 for the others
  int32_t stageCount;
  double* stages;
  CgmColour* colours;  // 3 for style 3, stageCount + 1 for the others
};

// ---- Graphical primitive records --------------------------------------------

struct CgmPolygonSetPoint {
  CgmPoint point;
  int32_t edgeFlag;  // 0 invisible, 1 visible, 2 close invisible, 3 close visible
};

struct CgmPolygonSet {
  uint32_t count;
  uint32_t incremental;
  CgmPolygonSetPoint* points;
};

struct CgmCircle {
  CgmPoint centre;
  CgmVdc radius;
};

struct CgmArc3PtClose {
  CgmPoint start;
  CgmPoint intermediate;
  CgmPoint end;
  int32_t closeType;  // 0 pie, 1 chord
};

struct CgmArcCentre {
  CgmPoint centre;
  CgmPoint startVector;
  CgmPoint endVector;
  CgmVdc radius;
  int32_t closeType;  // ArcCtrClose only
};

struct CgmEllipArcClose {
  CgmPoint centre;
  CgmPoint first;
  CgmPoint second;
  CgmPoint startVector;
  CgmPoint endVector;
  int32_t closeType;
};

struct CgmPolyBezier {
  int32_t continuity;
  uint32_t count;
  CgmPoint* points;
};

struct CgmNub {
  int32_t order;
  int32_t controlPointsRead;
  uint32_t controlPointCount;
  CgmPoint* controlPoints;
  uint32_t knotCount;
  double* knots;
  double parameterStart;
  double parameterEnd;
};

struct CgmNurb {
  int32_t order;
  int32_t controlPointsRead;
  uint32_t controlPointCount;
  CgmPoint* controlPoints;
  uint32_t knotCount;
  double* knots;
  double parameterStart;
  double parameterEnd;
  uint32_t weightCount;
  double* weights;
};

struct CgmSymbolPoints {
  int32_t symbolIndex;
  uint32_t count;
  uint32_t incremental;
  CgmPoint* points;
};

struct CgmText {
  CgmPoint position;
  int32_t final;
  CgmString text;
};

struct CgmRestrictedText {
  CgmVdc deltaWidth;
  CgmVdc deltaHeight;
  CgmPoint position;
  int32_t final;
  CgmString text;
};

struct CgmAppendText {
  int32_t final;
  CgmString text;
};

// ---- Raster, GDP and application-structure records --------------------------

struct CgmCellArray {
  uint32_t colourMode;
  CgmPoint p;
  CgmPoint q;
  CgmPoint r;
  int32_t nx;
  int32_t ny;
  int32_t localPrecision;  // bits
  int32_t representation;  // 0 run-length, 1 packed
  uint32_t dataSize;
  const uint8_t* data;
  uint32_t valueKind;
  uint32_t integerPrecision;  // width code of the run counts
};

struct CgmBeginTileArray {
  uint32_t colourMode;
  CgmPoint position;
  int32_t cellPathDirection;        // 0, 1, 2, 3 for 0, 90, 180, 270 degrees
  int32_t lineProgressionDirection;  // 0 for 90, 1 for 270 degrees
  int32_t tilesInPath;
  int32_t tilesInLine;
  int32_t cellsPerTilePath;
  int32_t cellsPerTileLine;
  double cellSizePath;
  double cellSizeLine;
  int32_t imageOffsetPath;
  int32_t imageOffsetLine;
  int32_t imageCellsPath;
  int32_t imageCellsLine;
};

struct CgmTile {
  uint32_t colourMode;
  int32_t compressionType;
  int32_t rowPadding;
  int32_t cellColourPrecision;  // bits
  CgmSdrMember* parameters;
  uint32_t dataSize;
  const uint8_t* data;
};

struct CgmBitonalTile {
  uint32_t colourMode;
  int32_t compressionType;
  int32_t rowPadding;
  CgmColour background;
  CgmColour foreground;
  CgmSdrMember* parameters;
  uint32_t dataSize;
  const uint8_t* data;
};

struct CgmGdp {
  int32_t identifier;
  uint32_t pointCount;
  CgmPoint* points;
  CgmString data;
};

struct CgmBeginAps {
  CgmString identifier;
  CgmString type;
  int32_t inheritance;  // 0 state list, 1 picture
};

inline constexpr uint32_t kCgmApsAttrMaxMembers = 64;

struct CgmApsAttr {
  CgmString name;
  uint32_t memberCount;  // at most kCgmApsAttrMaxMembers
  CgmSdrMember* members;
};
