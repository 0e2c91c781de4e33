/*
 * Turns class and id pairs, element names and keywords into positions in fixed tables. An
 * element's code is its row number, which the writer also uses to index the table. Class and id
 * pairs are looked up in an array built on first use, with a scan of the rows for values outside
 * it; names are found by scanning. Both routes pass the row through the alias step, so an element
 * with two rows comes back under one code. Keywords are matched only within a list the caller
 * supplies, and the answer is a place in that list.
 */
#include "codec/vocabulary.h"

#include <cstring>

// Each row gives the name, its length without the terminating zero, the class and the id. The
// order must stay fixed, since the row number is the code. The length must be exact, because
// CgmFindElementByName compares it first and the writer outputs that many bytes. Class -1, and
// class 4 with id 0, mark names that the writer refuses in binary.
const CgmElementDesc CgmElementTable[kCgmElementCount] = {
    {"Line", 4, 4, 1},  // 0
    {"Polygon", 7, 4, 7},  // 1
    {"Text", 4, 4, 4},  // 2
    {"RestrText", 9, 4, 5},  // 3
    {"Ellipse", 7, 4, 17},  // 4
    {"EllipArc", 8, 4, 18},  // 5
    {"LineType", 8, 5, 2},  // 6
    {"LineWidth", 9, 5, 3},  // 7
    {"LineColr", 8, 5, 4},  // 8
    {"IntStyle", 8, 5, 22},  // 9
    {"FillColr", 8, 5, 23},  // 10
    {"EdgeColr", 8, 5, 29},  // 11
    {"BegMf", 5, 0, 1},  // 12
    {"EndMf", 5, 0, 2},  // 13
    {"BegPic", 6, 0, 3},  // 14
    {"BegPicBody", 10, 0, 4},  // 15
    {"EndPic", 6, 0, 5},  // 16
    {"MfVersion", 9, 1, 1},  // 17
    {"MfDesc", 6, 1, 2},  // 18
    {"VdcType", 7, 1, 3},  // 19
    {"IntegerPrec", 11, 1, 4},  // 20
    {"RealPrec", 8, 1, 5},  // 21
    {"IndexPrec", 9, 1, 6},  // 22
    {"ColrPrec", 8, 1, 7},  // 23
    {"ColrIndexPrec", 13, 1, 8},  // 24
    {"MaxColrIndex", 12, 1, 9},  // 25
    {"ColrValueExt", 12, 1, 10},  // 26
    {"MfElemList", 10, 1, 11},  // 27
    {"BegMfDefaults", 13, 1, 12},  // 28
    {"EndMfDefaults", 13, 1, 0},  // 29
    {"FontList", 8, 1, 13},  // 30
    {"CharSetList", 11, 1, 14},  // 31
    {"CharCoding", 10, 1, 15},  // 32
    {"ScaleMode", 9, 2, 1},  // 33
    {"ColrMode", 8, 2, 2},  // 34
    {"LineWidthMode", 13, 2, 3},  // 35
    {"MarkerSizeMode", 14, 2, 4},  // 36
    {"EdgeWidthMode", 13, 2, 5},  // 37
    {"VdcExt", 6, 2, 6},  // 38
    {"BackColr", 8, 2, 7},  // 39
    {"VdcIntegerPrec", 14, 3, 1},  // 40
    {"VdcRealPrec", 11, 3, 2},  // 41
    {"AuxColr", 7, 3, 3},  // 42
    {"Transparency", 12, 3, 4},  // 43
    {"ClipRect", 8, 3, 5},  // 44
    {"Clip", 4, 3, 6},  // 45
    {"IncrLine", 8, 4, 0},  // 46
    {"DisjtLine", 9, 4, 2},  // 47
    {"IncrDisjtLine", 13, 4, 0},  // 48
    {"Marker", 6, 4, 3},  // 49
    {"IncrMarker", 10, 4, 0},  // 50
    {"ApndText", 8, 4, 6},  // 51
    {"IncrPolygon", 11, 4, 0},  // 52
    {"PolygonSet", 10, 4, 8},  // 53
    {"IncrPolygonSet", 14, 4, 0},  // 54
    {"CellArray", 9, 4, 9},  // 55
    {"Gdp", 3, 4, 10},  // 56
    {"Rect", 4, 4, 11},  // 57
    {"Circle", 6, 4, 12},  // 58
    {"Arc3Pt", 6, 4, 13},  // 59
    {"Arc3PtClose", 11, 4, 14},  // 60
    {"ArcCtr", 6, 4, 15},  // 61
    {"ArcCtrClose", 11, 4, 16},  // 62
    {"EllipArcClose", 13, 4, 19},  // 63
    {"LineIndex", 9, 5, 1},  // 64
    {"MarkerIndex", 11, 5, 5},  // 65
    {"MarkerType", 10, 5, 6},  // 66
    {"MarkerSize", 10, 5, 7},  // 67
    {"MarkerColr", 10, 5, 8},  // 68
    {"TextIndex", 9, 5, 9},  // 69
    {"TextFontIndex", 13, 5, 10},  // 70
    {"TextPrec", 8, 5, 11},  // 71
    {"CharExpan", 9, 5, 12},  // 72
    {"CharSpace", 9, 5, 13},  // 73
    {"TextColr", 8, 5, 14},  // 74
    {"CharHeight", 10, 5, 15},  // 75
    {"CharOri", 7, 5, 16},  // 76
    {"TextPath", 8, 5, 17},  // 77
    {"TextAlign", 9, 5, 18},  // 78
    {"CharSetIndex", 12, 5, 19},  // 79
    {"AltCharSetIndex", 15, 5, 20},  // 80
    {"FillIndex", 9, 5, 21},  // 81
    {"HatchIndex", 10, 5, 24},  // 82
    {"PatIndex", 8, 5, 25},  // 83
    {"EdgeIndex", 9, 5, 26},  // 84
    {"EdgeType", 8, 5, 27},  // 85
    {"EdgeWidth", 9, 5, 28},  // 86
    {"EdgeVis", 7, 5, 30},  // 87
    {"FillRefPt", 9, 5, 31},  // 88
    {"PatTable", 8, 5, 32},  // 89
    {"PatSize", 7, 5, 33},  // 90
    {"ColrTable", 9, 5, 34},  // 91
    {"Asf", 3, 5, 35},  // 92
    {"Escape", 6, 6, 1},  // 93
    {"Message", 7, 7, 1},  // 94
    {"ApplData", 8, 7, 2},  // 95
    {"DrawingSet", 10, -1, 0},  // 96
    {"DrawingPlus", 11, -1, 1},  // 97
    {"NoOp", 4, 0, 0},  // 98
    {"BegAps", 6, 0, 21},  // 99
    {"BegApsBody", 10, 0, 22},  // 100
    {"EndAps", 6, 0, 23},  // 101
    {"ApsAttr", 7, 9, 1},  // 102
    {"BegTileArray", 12, 0, 19},  // 103
    {"EndTileArray", 12, 0, 20},  // 104
    {"BitonalTile", 11, 4, 28},  // 105
    {"Tile", 4, 4, 29},  // 106
    {"TranspCellColr", 14, 3, 20},  // 107
    {"ArcCtrRev", 9, 4, 20},  // 108
    {"ConnEdge", 8, 4, 21},  // 109
    {"HyperbArc", 9, 4, 22},  // 110
    {"ParabArc", 8, 4, 23},  // 111
    {"Nub", 3, 4, 24},  // 112
    {"Nurb", 4, 4, 25},  // 113
    {"PolyBezier", 10, 4, 26},  // 114
    {"Symbol", 6, 4, 27},  // 115
    {"IncrSymbol", 10, 4, 0},  // 116
    {"BegSeg", 6, 0, 6},  // 117
    {"EndSeg", 6, 0, 7},  // 118
    {"BegFigure", 9, 0, 8},  // 119
    {"EndFigure", 9, 0, 9},  // 120
    {"BegProtRegion", 13, 0, 13},  // 121
    {"EndProtRegion", 13, 0, 14},  // 122
    {"BegCompoLine", 12, 0, 15},  // 123
    {"EndCompoLine", 12, 0, 16},  // 124
    {"BegCompoTextPath", 16, 0, 17},  // 125
    {"EndCompoTextPath", 16, 0, 18},  // 126
    {"NamePrec", 8, 1, 16},  // 127
    {"MaxVdcExt", 9, 1, 17},  // 128
    {"SegPriExt", 9, 1, 18},  // 129
    {"ColrModel", 9, 1, 19},  // 130
    {"ColrCalib", 9, 1, 20},  // 131
    {"FontProp", 8, 1, 21},  // 132
    {"GlyphMap", 8, 1, 22},  // 133
    {"SymbolLibList", 13, 1, 23},  // 134
    {"DevVp", 5, 2, 8},  // 135
    {"DevVpMode", 9, 2, 9},  // 136
    {"DevVpMap", 8, 2, 10},  // 137
    {"LineRep", 7, 2, 11},  // 138
    {"MarkerRep", 9, 2, 12},  // 139
    {"TextRep", 7, 2, 13},  // 140
    {"FillRep", 7, 2, 14},  // 141
    {"EdgeRep", 7, 2, 15},  // 142
    {"IntStyleMode", 12, 2, 16},  // 143
    {"LineEdgeTypeDef", 15, 2, 17},  // 144
    {"HatchStyleDef", 13, 2, 18},  // 145
    {"GeoPatDef", 9, 2, 19},  // 146
    {"LineClipMode", 12, 3, 7},  // 147
    {"MarkerClipMode", 14, 3, 8},  // 148
    {"EdgeClipMode", 12, 3, 9},  // 149
    {"NewRegion", 9, 3, 10},  // 150
    {"SavePrimCont", 12, 3, 11},  // 151
    {"ResPrimCont", 11, 3, 12},  // 152
    {"ProtRegion", 10, 3, 17},  // 153
    {"GenTextPathMode", 15, 3, 18},  // 154
    {"MitreLimit", 10, 3, 19},  // 155
    {"PickId", 6, 5, 36},  // 156
    {"LineCap", 7, 5, 37},  // 157
    {"LineJoin", 8, 5, 38},  // 158
    {"LineTypeCont", 12, 5, 39},  // 159
    {"LineTypeInitOffset", 18, 5, 40},  // 160
    {"TextScoreType", 13, 5, 41},  // 161
    {"RestrTextType", 13, 5, 42},  // 162
    {"InterpInt", 9, 5, 43},  // 163
    {"EdgeCap", 7, 5, 44},  // 164
    {"EdgeJoin", 8, 5, 45},  // 165
    {"EdgeTypeCont", 12, 5, 46},  // 166
    {"EdgeTypeInitOffset", 18, 5, 47},  // 167
    {"SymbolLibIndex", 14, 5, 48},  // 168
    {"SymbolColr", 10, 5, 49},  // 169
    {"SymbolSize", 10, 5, 50},  // 170
    {"SymbolOri", 9, 5, 51},  // 171
    {"CopySeg", 7, 8, 1},  // 172
    {"InhFilter", 9, 8, 2},  // 173
    {"ClipInh", 7, 8, 3},  // 174
    {"SegTran", 7, 8, 4},  // 175
    {"SegHighl", 8, 8, 5},  // 176
    {"SegDispPri", 10, 8, 6},  // 177
    {"SegPickPri", 10, 8, 7},  // 178
    {"PicDir", 6, 1, 24},  // 179
    {"ApsDir", 6, 2, 20},  // 180
    {"Version2", 8, -1, 2},  // 181
    {"ExtdPrim", 8, -1, 3},  // 182
    {"Version2Gksm", 12, -1, 4},  // 183
    {"Version3", 8, -1, 5},  // 184
    {"Version4", 8, -1, 6},  // 185
    {"SymbolList", 10, 1, 23},  // 186
    {"SymbolIndex", 11, 5, 48},  // 187
    {"ObsApsAttr", 10, 7, 3},  // 188
    {"CharExp", 7, 5, 12},  // 189
};

// The row number is the keyword's number, which the keyword lists and CgmWriteEnumKeyword use, so
// the order must stay fixed. Each length leaves out the terminating zero and decides both what
// matches and how many characters are written.
const CgmKeywordDesc CgmKeywordTable[kCgmKeywordCount] = {
    {"INTEGER", 7},  // 0
    {"REAL", 4},  // 1
    {"BASIC7BIT", 9},  // 2
    {"BASIC8BIT", 9},  // 3
    {"EXTD7BIT", 8},  // 4
    {"EXTD8BIT", 8},  // 5
    {"ABSTRACT", 8},  // 6
    {"METRIC", 6},  // 7
    {"INDEXED", 7},  // 8
    {"DIRECT", 6},  // 9
    {"ABS", 3},  // 10
    {"SCALED", 6},  // 11
    {"OFF", 3},  // 12
    {"ON", 2},  // 13
    {"INVIS", 5},  // 14
    {"VIS", 3},  // 15
    {"CLOSEINVIS", 10},  // 16
    {"CLOSEVIS", 8},  // 17
    {"STRING", 6},  // 18
    {"CHAR", 4},  // 19
    {"STROKE", 6},  // 20
    {"RIGHT", 5},  // 21
    {"LEFT", 4},  // 22
    {"UP", 2},  // 23
    {"DOWN", 4},  // 24
    {"NORMHORIZ", 9},  // 25
    {"CTR", 3},  // 26
    {"CONTHORIZ", 9},  // 27
    {"NORMVERT", 8},  // 28
    {"TOP", 3},  // 29
    {"CAP", 3},  // 30
    {"HALF", 4},  // 31
    {"BASE", 4},  // 32
    {"BOTTOM", 6},  // 33
    {"CONTVERT", 8},  // 34
    {"HOLLOW", 6},  // 35
    {"SOLID", 5},  // 36
    {"PAT", 3},  // 37
    {"HATCH", 5},  // 38
    {"EMPTY", 5},  // 39
    {"INDIV", 5},  // 40
    {"BUNDLED", 7},  // 41
    {"ASFNAME", 7},  // 42
    {"PSEUDOASF", 9},  // 43
    {"ALL", 3},  // 44
    {"ALLLINE", 7},  // 45
    {"ALLMARKER", 9},  // 46
    {"ALLTEXT", 7},  // 47
    {"ALLFILL", 7},  // 48
    {"ALLEDGE", 7},  // 49
    {"ACTION", 6},  // 50
    {"NOACTION", 8},  // 51
    {"FINAL", 5},  // 52
    {"NOTFINAL", 8},  // 53
    {"PIE", 3},  // 54
    {"CHORD", 5},  // 55
    {"STD94", 5},  // 56
    {"STD96", 5},  // 57
    {"STD94MULTIBYTE", 14},  // 58
    {"STD96MULTIBYTE", 14},  // 59
    {"COMPLETECODE", 12},  // 60
    {"INDEX", 5},  // 61
    {"STLIST", 6},  // 62
    {"PIC", 3},  // 63
    {"0", 1},  // 64
    {"90", 2},  // 65
    {"180", 3},  // 66
    {"270", 3},  // 67
    {"HEIGHT", 6},  // 68
    {"WIDTH", 5},  // 69
    {"BOTH", 4},  // 70
    {"LOCUS", 5},  // 71
    {"SHAPE", 5},  // 72
    {"LOCUSTHENSHAPE", 14},  // 73
    {"NONAXIS", 7},  // 74
    {"AXIS", 4},  // 75
    {"PARALLEL", 8},  // 76
    {"CROSSHATCH", 10},  // 77
    {"GEOPAT", 6},  // 78
    {"INTERP", 6},  // 79
    {"FRACTIONAL", 10},  // 80
    {"MM", 2},  // 81
};

namespace {

// Rows 186 to 189 stand for other rows; lookups never return them.
int32_t ResolveAlias(int32_t code) {
  // One step is enough, since no target is itself an alias. The name SymbolList is found at row
  // 186 but reported as kCgmSymbolLibList, so callers need to handle only one code for both names.
  switch (code) {
    case kCgmSymbolList: return kCgmSymbolLibList;
    case kCgmSymbolIndex: return kCgmSymbolLibIndex;
    case kCgmObsApsAttr: return kCgmApsAttr;
    case kCgmCharExp: return kCgmCharExpan;
    default: return code;
  }
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads up to n characters from both sides and does not stop at a zero byte, so the caller must
// first know that both are that long.
bool EqualNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace

namespace {

// The binary header's 4-bit class and 7-bit id index this table, which the
// reader consults once per element.
constexpr int32_t kBinaryClasses = 16;
constexpr int32_t kBinaryIds = 128;

struct CodeTable {
  int16_t code[kBinaryClasses][kBinaryIds];
};

const CodeTable& BinaryCodes() {
  // Filled once, on the first call; C++ makes other threads wait until it is ready.
  static const CodeTable table = [] {
    // The cells hold no defined value yet, so the loop must set every one to -1 before the rows
    // are entered; pairs without a row keep that value.
    CodeTable t;
    for (auto& row : t.code)
      for (int16_t& c : row) c = -1;
    // From the last row down, so that the first match wins.
    for (int32_t i = kCgmElementCount - 1; i >= 0; --i) {
      // Some pairs occur in several rows. Class 4 with id 0 is in rows 46, 48, 50, 52, 54 and 116;
      // going down, row 46 is stored last and stays.
      const CgmElementDesc& d = CgmElementTable[i];
      // Rows of class -1 have to be left out, as their index would fall before the start of the
      // array.
      if (d.elementClass >= 0 && d.elementClass < kBinaryClasses && d.elementId >= 0 && d.elementId < kBinaryIds)
        t.code[d.elementClass][d.elementId] = static_cast<int16_t>(ResolveAlias(i));
    }
    return t;
  }();
  return table;
}

}  // namespace

// The cells lie row by row, so a pair is at class * 128 + id: class 5 and id 4 give 644, which
// holds 8, the row of LineColr. The caller must keep the class below 16 and the id below 128, and
// must not free the memory, which is static.
const int16_t* CgmBinaryCodeTable() { return &BinaryCodes().code[0][0]; }

int32_t CgmFindElementByCode(int32_t elementClass, int32_t elementId) {
  if (elementClass >= 0 && elementClass < kBinaryClasses && elementId >= 0 && elementId < kBinaryIds)
    return BinaryCodes().code[elementClass][elementId];
  // Reached only with a class or id outside the array, such as class -1 with id 2, which gives row
  // 181. Scanning upward keeps the rule that the lowest row wins.
  for (int32_t i = 0; i < kCgmElementCount; ++i) {
    const CgmElementDesc& d = CgmElementTable[i];
    if (d.elementClass == elementClass && d.elementId == elementId) return ResolveAlias(i);
  }
  return -1;
}

int32_t CgmFindElementByName(const char* name, size_t length) {
  // The name need not end in a zero byte, as at most length characters are read. An empty or null
  // name gives -1 without a scan.
  if (name == nullptr || length == 0) return -1;
  for (int32_t i = 0; i < kCgmElementCount; ++i) {
    const CgmElementDesc& d = CgmElementTable[i];
    // The whole name has to match, not just its start: Line has 4 characters and cannot match
    // LineType with 8. Letter case is ignored, so LINETYPE and linetype both give 6.
    if (d.nameLength == length && EqualNoCase(d.name, name, length)) return ResolveAlias(i);
  }
  return -1;
}

// Gives the place in the caller's list, not the keyword's number: with a list of 18, 19 and 20 the
// text STROKE gives 2, although its number is 20. If a keyword is listed twice, the first place is
// returned.
int32_t CgmKeywordPosition(const int32_t* list, uint32_t count, const char* text, size_t length) {
  for (uint32_t i = 0; i < count; ++i) {
    int32_t k = list[i];
    // An entry outside the table is passed over but still takes up a place, so the positions of
    // later entries do not shift.
    if (k < 0 || k >= kCgmKeywordCount) continue;
    const CgmKeywordDesc& d = CgmKeywordTable[k];
    // This comparison is exact, unlike the one for element names, so text has to arrive in the
    // capitals used by the table. A zero length skips memcmp, whose pointers must not be null.
    if (d.length == length && (length == 0 || std::memcmp(d.text, text, length) == 0))
      return static_cast<int32_t>(i);
  }
  return -1;
}
