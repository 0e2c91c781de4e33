// The records every import callback receives: the callback context handed
// through the reader's user data, the pass context of the drawing pass, and
// what a symbol-library document records instead of drawing.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "codec/cgm_records.h"
#include "codec/vocabulary.h"
#include "import/host_port.h"
#include "model/affine_transform.h"
#include "model/document.h"

class WCGMDocument;
struct FLTCLIPDATA;

namespace cgmimport {

// A picture of a symbol-library metafile.
struct SymbolRecord {
  std::u16string libraryFile;  // canonical path of the library it was read from
  uint32_t libraryIndex = 0;   // position in SYMBOL LIBRARY LIST, from 1
  uint32_t symbolNumber = 0;
  uint32_t firstPrimitive = 0;
  uint32_t primitiveCount = 0;
  double width = 0.0, height = 0.0;
  int32_t originX = 0, originY = 0;
};

enum PrimitiveKind : uint32_t {
  kPrimPath = 0,
  kPrimText = 1,
  kPrimBeginCompoundTextPath = 2,
  kPrimEndCompoundTextPath = 3,
  kPrimBeginGroup = 4,
  kPrimEndGroup = 5,
  kPrimAddClip = 6,
  kPrimClearClip = 7,
  kPrimImage = 8,
};

// A path with the attribute state at the element that made it.
struct RecordedPath {
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  uint32_t edgeVisibility = 0;
  uint32_t interiorStyle = 0;
  CgmColour fillColour{};
  CgmColour lineColour{};
  CgmColour edgeColour{};
  double lineWidth = 0.0, edgeWidth = 0.0;
  uint32_t lineCap = 0, edgeCap = 0;
  uint32_t lineType = 0, edgeType = 0;
  uint32_t lineJoin = 0, edgeJoin = 0;
};

struct RecordedClip {
  UdiRegion region;
  uint32_t mode = 0;
};

// A TEXT, RESTRICTED TEXT or APPEND TEXT with the text attributes at the
// element. The position is in host units, before the symbol's placement.
enum TextSubKind : uint32_t { kTextRestricted = 0, kTextPlain = 1, kTextAppend = 2 };
struct RecordedText {
  uint32_t subKind = kTextPlain;
  CgmVdc extent[2]{};     // RESTRICTED TEXT
  CgmPoint position{};    // TEXT and RESTRICTED TEXT
  uint32_t final = 0;
  std::vector<uint8_t> bytes;
  // Only for an element that opens a text stream.
  double charHeight = 0.0;  // host units
  Matrix2x3 matrix;
  uint32_t fontNumber = 0;     // font base + TEXT FONT INDEX
  uint32_t charSetNumber = 0;  // character-set base + CHARACTER SET INDEX
  double charSpacing = 0.0;
  CgmColour colour{};  // TEXT COLOUR, for a symbol placed without SYMBOL COLOUR
  CgmTextAlignment alignment{};
  uint32_t textPath = 0;
  std::vector<CgmScoreType> scores;
};

// The data of the message that begins a compound text path: nine words.
struct CompoundTextPathRecord {
  enum : size_t { kDirection = 1, kVertical = 5, kHorizontal = 7 };
  uint32_t words[9] = {};
};

// An image with its placement, as a symbol-library document keeps it.
struct RecordedImage {
  RasterImage image;
  HostRect rect{};
  Matrix2x3 matrix;
  DispAttrib attr;
};

// One recorded drawing operation. The payload of the kinds not built here
// stays empty.
struct PrimitiveRecord {
  uint32_t kind = kPrimPath;
  uint32_t elementCode = 0;
  RecordedPath path;  // kind 0
  RecordedText text;  // kind 1
  RecordedClip clip;  // kind 6
  std::shared_ptr<const CompoundTextPathRecord> textPath;  // kind 2; copies share it
  std::shared_ptr<const RecordedImage> image;              // kind 8; copies share it
};

// An application structure that ended without a body and drew nothing:
// its attributes, for APPLICATION DATA to reopen it as a group.
struct ClosedApsRecord {
  std::vector<uint8_t> identifier;
  std::vector<uint8_t> type;
  std::vector<ApsAttribute> items;
};

// The closed structures of one import, with look-ups by identifier and by
// the identifier's part after its last ':' (first record wins).
struct ClosedApsList {
  std::vector<ClosedApsRecord> records;
  std::unordered_map<std::string, size_t> byIdentifier;
  std::unordered_map<std::string, size_t> bySuffix;
};

// The drawing pass's shared records.
struct ImportPassContext {
  std::unique_ptr<SymbolRecord> currentSymbol;
  std::vector<SymbolRecord> symbols;
  std::vector<PrimitiveRecord> primitives;
  ClosedApsList closedAps;
  // Symbol libraries read in this import (canonical paths), each read once
  // however often and however circularly the metafiles name them.
  std::set<std::u16string> librariesRead;
  uint32_t libraryDepth = 0;  // libraries being read inside one another
  uint64_t copiedPoints = 0;  // points of symbols placed inside libraries
  WCGMDocument* mainDocument = nullptr;  // of the imported file, which holds every library's fonts

  void ClearRecords() {
    symbols.clear();
    primitives.clear();
  }
};

struct PendingRestrictedText;

// What a line's outline is made from but its colour, as LineAttributes
// (display_attributes.cpp) takes it. Doubles are kept as bits, so that
// -0.0 and 0.0 differ.
struct LineOutlineInputs {
  uint64_t typeAndCap = 0, joinAndDashCap = 0, mitreLimit = 0;
  uint64_t widthModeAndKind = 0, width = 0, widthGivenAndPictureMode = 0;
  uint64_t bundleIndexAndCount = 0, vdcType = 0;
  uint64_t extent[4] = {};
  uint64_t widthMatrix[3] = {};
  friend bool operator==(const LineOutlineInputs&, const LineOutlineInputs&) = default;
};

// A line's display attributes, kept from one line to the next: a drawing
// that changes only the colour between lines makes its outline once.
struct LineAttributeCache {
  LineOutlineInputs inputs{};
  bool valid = false;
  // Set by a line that found attr valid; cleared by ContextOf for any element
  // but a POLYLINE, a DISJOINT POLYLINE or a LINE COLOUR. While set, the
  // inputs cannot have changed, and the next line takes only its colour
  // (NextLineAttributes).
  bool settled = false;
  bool colourBundled = false;  // when settled: the colour comes from the line bundle
  uint64_t revision = 0;       // the port's, for attr as it was last made
  DispAttrib attr{};
};

// The user data of every import callback.
struct ImportCallbackContext {
  WCGMDocument* document = nullptr;
  FLTCLIPDATA* record = nullptr;
  uint32_t inCurrentFile = 0;
  ImportPassContext* pass = nullptr;  // null in the font pass
  uint32_t pageBackground = 0;
  HostServices* host = nullptr;  // the port and the font manager of this import
  uint32_t metafileBegun = 0;    // BEGIN METAFILE was read whole
  // Of the open figure or compound, taken at its first piece.
  DispAttrib figureAttributes{};
  uint32_t compoundHostOpen = 0;  // the port began the open compound's group or text path
  uint32_t textRefused = 0;       // the port refused the open text: its APPEND TEXT elements are dropped
  // A RESTRICTED TEXT waiting for its APPEND TEXT elements (text_stream.h).
  std::shared_ptr<PendingRestrictedText> pendingText{};
  // The file being read as its symbol libraries are resolved against (the
  // host's name, not a decompressed copy); empty: the record's file name.
  std::u16string currentFile{};
  uint32_t currentFileResolved = 0;  // currentFile is canonical
  // Per SYMBOL LIBRARY LIST entry of this file, the library its symbols are
  // recorded under; empty when it was not read.
  std::vector<std::u16string> libraryFiles{};
  uint32_t libraryDepth = 0;  // the font pass's libraries being read inside one another
  // The host points and node types of the polyline being drawn, kept from
  // one element to the next: a drawing of many short lines then allocates
  // nothing per line.
  std::vector<HostPoint> linePoints{};
  std::vector<uint8_t> lineNodes{};
  LineAttributeCache lineAttributes{};
};

// Elements that cannot change what a line's outline is made from, but for
// its colour.
inline bool KeepsLineOutline(int32_t elementCode) {
  return elementCode == kCgmLine || elementCode == kCgmDisjtLine || elementCode == kCgmLineColr;
}

// The context of a callback, or null when the info, the context, its document
// or its record is missing (the callback then aborts the read). Every
// callback begins here, so this is where an element that may change a line's
// outline unsettles the kept one.
inline ImportCallbackContext* ContextOf(const CgmCallbackInfo* info) {
  if (!info) return nullptr;
  auto* ctx = reinterpret_cast<ImportCallbackContext*>(static_cast<uintptr_t>(info->userData));
  if (!ctx || !ctx->document || !ctx->record) return nullptr;
  if (!KeepsLineOutline(info->elementCode)) ctx->lineAttributes.settled = false;
  return ctx;
}

inline uint64_t AsUserData(ImportCallbackContext* ctx) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ctx));
}

// The drawing port of the context, or null.
inline DrawingPort* PortOf(const ImportCallbackContext& ctx) { return ctx.host ? ctx.host->port : nullptr; }

}  // namespace cgmimport
