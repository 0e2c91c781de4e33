// The export's drawing-port base: holds the port table the host calls during
// an export, turns every port call and numbered host request into a virtual
// operation, and answers with defaults where a subclass does not replace one.
#pragma once
#include <cstdint>
#include <vector>

#include "host/fenflt/flt_clip_data.h"
#include "host/fenflt/glyph_runs.h"
#include "host/fenflt/pi_port_table.h"

// Records the adapters and the dispatcher hand the operations.
struct PIPathRecord {
  const DISPATTRIB* attributes = nullptr;
  uint32_t count = 0;
  const tagPOINT* points = nullptr;
  const uint8_t* nodes = nullptr;  // one NODETYPE byte per point
  const HostRect* bounds = nullptr;
};

struct PIRectangleRecord {
  const DISPATTRIB* attributes = nullptr;
  int32_t centreX = 0, centreY = 0, width = 0, height = 0;
  int32_t unused = 0;
  int32_t rotation = 0;  // degrees
  const HostRect* bounds = nullptr;
};

struct PIEllipseRecord {
  const DISPATTRIB* attributes = nullptr;
  int32_t centreX = 0, centreY = 0, width = 0, height = 0;
  int32_t unused0 = 0, unused1 = 0;
  int32_t arc = 0;  // non-zero: an arc, not a whole ellipse
  int32_t unused2 = 0;
  const HostRect* bounds = nullptr;
};

// One text: attributes, font, matrix and glyphs; request 115 adds one word.
struct PITextRecord {
  uint64_t attributes = 0;
  uint32_t fontId = 0, styleFlags = 0, fontParameter = 0, size = 0;
  uint64_t matrix = 0;
  uint64_t context = 0;
  const host::CGlbChar* glyphs = nullptr;
  uint32_t glyphCount = 0;
  uint64_t extra = 0;
};

struct PIBeginTextRecord {
  const DISPATTRIB* attributes = nullptr;
  const double* matrix = nullptr;  // six doubles, or null
  uint64_t extra = 0;
};

struct PIFontRecord {
  uint64_t value = 0;
  int32_t fontId = 0;
  uint32_t styleFlags = 0;
  uint32_t fontParameter = 0;
  int32_t size = 0;
  std::vector<uint8_t> table;  // the host's array, copied
  uint8_t flag = 0;
};

struct PIPageRecord {
  uint32_t values[8] = {};
};

struct PIGroupRecord {
  uint32_t kind = 0;
  uint64_t layerData = 0;
  uint64_t unused[2] = {};
};

struct PISlot23Record {
  uint64_t a = 0, b = 0, c = 0, d = 0;
  uint16_t e = 0;
  uint32_t f = 0, g = 0;
};

// What capability queries travel in through the escape operation.
struct PIQueryRecord {
  uint32_t code = 0;
  void* data = nullptr;
};

class CAbstractPI {
 public:
  CAbstractPI(const CAbstractPI&) = delete;
  CAbstractPI& operator=(const CAbstractPI&) = delete;

  // The table as filled by FillPortTable (empty before).
  const PIPortTable& PortTable() const { return table_; }

  // Virtual operations with their default answers; a default of 0 does
  // nothing. Positions 6 to 11, 15 to 19, 42, 44, 46, 52, 53, 56 and 63 are
  // reached by no entry and no request, so they are not carried.
  virtual int32_t PIBeginPage(const PIPageRecord*) { return 0; }
  virtual int32_t PIEndPage() { return 0; }
  virtual int32_t PIBeginPageBody(const PIPageRecord*) { return 0; }
  virtual int32_t PIEndPageBody() { return 0; }
  virtual int32_t PIBeginGroup(const PIGroupRecord*) { return 0; }
  virtual int32_t PIEndGroup() { return 0; }
  virtual int32_t PISetClip(uint64_t /*clip*/, uint32_t /*mode*/) { return 0; }
  virtual int32_t PIResetClip() { return 0; }
  virtual int32_t PIOperation14() { return 0; }
  virtual int32_t PIOperation20(uint64_t) { return 0; }
  virtual int32_t PIOperation21(uint64_t) { return 0; }
  virtual int32_t PIOperation22() { return 0; }
  virtual int32_t PIOperation23(const PISlot23Record*) { return 0; }
  virtual int32_t PIOutputRectangle(const PIRectangleRecord*) { return pi::kNotHandled; }
  virtual int32_t PIOutputEllipse(const PIEllipseRecord*) { return pi::kNotHandled; }
  virtual int32_t PIOutputPath(const PIPathRecord*) { return 0; }
  virtual int32_t PIOutputText(const PITextRecord*) { return 0; }
  virtual int32_t PIOutputImage(void* /*context*/, const void* /*image*/, const HostRect*, const double* /*matrix*/) {
    return 0;
  }
  virtual int32_t PIProgress(int32_t) { return 0; }
  virtual int32_t PIProgressCheckAbort(int32_t) { return 0; }
  virtual int32_t PIOperation31() { return 0; }
  virtual int32_t PIEndTextObject() { return 0; }
  virtual int32_t PIBeginTextObject(const PIBeginTextRecord*) { return 0; }
  virtual int32_t PINewTextLine() { return 0; }
  virtual int32_t PISetTextFont(const PIFontRecord*) { return 0; }
  // Through the host's run breaking when the port wants runs, else nothing.
  virtual int32_t PIOutputGlyphRuns(const PI_ATEXT* text);
  virtual int32_t PISetTextMode(uint32_t) { return 0; }
  virtual int32_t PIOperation38() { return 0; }
  virtual int32_t PISetTextAttributes(void* /*data*/) { return 0; }
  virtual int32_t PIOperation40() { return 0; }
  virtual int32_t PIOperation41(void* /*data*/) { return 0; }
  virtual int32_t PIOperation43(uint32_t, uint64_t, uint64_t, uint64_t) { return 0; }
  // The request dispatcher.
  virtual int32_t PIRequest(uint32_t code, void* data);
  virtual int32_t PIEscape(uint32_t /*code*/, void* /*data*/) { return 0; }
  // Capability queries travel as escape 0.
  virtual int32_t PIQuery(uint32_t code, void* data);
  // Code 38: the progress record the host last gave (request 133).
  virtual int32_t PIGetInfo(uint32_t code, void* data);
  virtual uint32_t PIGetMode() { return mode_; }
  virtual uint32_t PISetMode(uint32_t mode);
  // A layer is a group of kind 1 unless a subclass says otherwise.
  virtual int32_t PIBeginLayer(uint64_t layerData);
  virtual int32_t PIEndLayer() { return PIEndGroup(); }
  virtual bool PIDTShouldBreakupGlyphRuns() { return host::PIDTShouldBreakupGlyphRunsDefault(); }
  virtual bool PIDTOutputGlyphRun(const char16_t* text, size_t count, POINT origin);
  virtual bool PIDTOutputGlyphRun(const char16_t* text, size_t count, const POINT* points, bool reverse);
  virtual bool PIDTOutputGlyphRun(const host::CGlbChar* glyphs, size_t count, const POINT* points, bool reverse);
  virtual int32_t PIGetRunFontParam() { return 0; }
  virtual int32_t PIGetRunFontSize() { return 0; }

  // The host's run breaking over this port's glyph-run operation.
  int32_t OutputTextGlyphRuns(const PI_ATEXT* text);

  // What the text entry turns at most this many characters into.
  static constexpr int32_t kMaxPortTextGlyphs = 64;
  // Node types of a closed polygon of count points: the first starts the
  // path, the others are lines, the last closes it.
  static std::vector<uint8_t> ClosedPolygonNodes(uint32_t count);

 protected:
  CAbstractPI() = default;
  // Not virtual: the subclass is deleted through its own base.
  ~CAbstractPI() = default;

  // Fills the port table with this object's entries (every other entry
  // null, the object pointer last) and answers its address.
  PIPortTable* FillPortTable();
  const PIProgressRecord& StoredProgressRecord() const { return progress_; }

 private:
  PIPortTable table_;
  PIProgressRecord progress_;  // the base's copy of request 133's record
  uint32_t mode_ = 1;
};
