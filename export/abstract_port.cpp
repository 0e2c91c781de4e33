/*
 * Lets a host that calls plain functions drive a C++ drawing port. FillPortTable installs the free
 * functions below, which turn the object pointer back into a CAbstractPI, gather loose arguments
 * into a record where needed and call a virtual operation. Numbered requests take a second path:
 * PIRequest picks fields out of the host's record by byte offset and calls operations of the same
 * class. A null object, or a null record that a request must read, is answered with kNoData.
 * Operation records are built on the stack, so an operation must copy whatever it wants to keep
 * after returning.
 */
#include "export/abstract_port.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The pointer must have been stored as a CAbstractPI*, as FillPortTable does; a void* made from
// another base of a subclass would not convert back correctly.
CAbstractPI* Port(void* object) { return static_cast<CAbstractPI*>(object); }

// The host's request records are laid out by byte offset.
template <typename T>
T ReadAt(const void* data, size_t offset) {
  // Copying the bytes avoids alignment and aliasing trouble that a cast pointer could bring. T
  // must be trivially copyable, and the record must reach at least offset + sizeof(T) bytes.
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof value);
  return value;
}

// Elements of size bytes between two addresses; 0 for a range that runs
// backwards or could not be counted in 32 bits.
uint32_t CountBetween(uint64_t start, uint64_t end, uint64_t size) {
  if (end < start) return 0;
  // A partial element at the end is dropped: addresses 1000 to 1030 with size 8 give 3.
  const uint64_t n = (end - start) / size;
  return n > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(n);
}

host::CGlbChar GlyphOf(char16_t unit) {
  host::CGlbChar g;
  g.ch = unit;
  g.attr = 0;
  return g;
}

int32_t PortQueryCapability(void* object, uint32_t code, void* data) {
  return object ? Port(object)->PIQuery(code, data) : pi::kNoData;
}

int32_t PortCallSlot23(void* object, uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint16_t e, uint32_t f,
                       uint32_t g) {
  if (!object) return pi::kNoData;
  // The braces fill the record by position, so the order of its fields in the header must match
  // the order here; the same holds for the ellipse, path and rectangle records below.
  const PISlot23Record record{a, b, c, d, e, f, g};
  return Port(object)->PIOperation23(&record);
}

int32_t PortOutputImage(void* object, void* context, const void* image, const HostRect* rect,
                        const double* matrix) {
  return object ? Port(object)->PIOutputImage(context, image, rect, matrix) : pi::kNoData;
}

int32_t PortOutputEllipse(void* object, const DISPATTRIB* attributes, int32_t cx, int32_t cy, int32_t w, int32_t h,
                          int32_t u0, int32_t u1, int32_t arc, int32_t u2, const HostRect* bounds) {
  if (!object) return pi::kNoData;
  const PIEllipseRecord record{attributes, cx, cy, w, h, u0, u1, arc, u2, bounds};
  return Port(object)->PIOutputEllipse(&record);
}

int32_t PortOutputPath(void* object, const DISPATTRIB* attributes, uint32_t count, const tagPOINT* points,
                       const uint8_t* nodes, const HostRect* bounds) {
  if (!object) return pi::kNoData;
  const PIPathRecord record{attributes, count, points, nodes, bounds};
  return Port(object)->PIOutputPath(&record);
}

// The code is fixed at 6, which lets an override of PIEscape tell this entry from a capability
// query, which arrives there as code 0.
int32_t PortEscape(void* object, void* data) { return object ? Port(object)->PIEscape(6, data) : pi::kNoData; }

int32_t PortOutputRectangle(void* object, const DISPATTRIB* attributes, int32_t cx, int32_t cy, int32_t w,
                            int32_t h, int32_t unused, int32_t rotation, const HostRect* bounds) {
  if (!object) return pi::kNoData;
  const PIRectangleRecord record{attributes, cx, cy, w, h, unused, rotation, bounds};
  return Port(object)->PIOutputRectangle(&record);
}

int32_t PortOutputText(void* object, uint64_t attributes, uint32_t fontId, uint32_t styleFlags,
                       uint32_t fontParameter, uint32_t size, uint64_t matrix, uint64_t context, const char16_t* text,
                       int32_t count) {
  if (!object) return pi::kNoData;
  host::CGlbChar glyphs[CAbstractPI::kMaxPortTextGlyphs] = {};
  // Longer text is cut, so 100 characters give the first 64. A null text or a count of zero or
  // less gives no glyphs, but the operation is still called with glyphCount 0.
  const int32_t n = text && count > 0 ? std::min(count, CAbstractPI::kMaxPortTextGlyphs) : 0;
  for (int32_t i = 0; i < n; ++i) glyphs[i] = GlyphOf(text[i]);
  PITextRecord record;
  record.attributes = attributes;
  record.fontId = fontId;
  record.styleFlags = styleFlags;
  record.fontParameter = fontParameter;
  record.size = size;
  record.matrix = matrix;
  record.context = context;
  // Points into this function's own array, so the glyphs are gone once the operation returns. The
  // record's extra word stays 0 on this path; only request 115 sets it.
  record.glyphs = glyphs;
  record.glyphCount = static_cast<uint32_t>(n);
  return Port(object)->PIOutputText(&record);
}

int32_t PortCallSlot20(void* object, uint64_t value) {
  return object ? Port(object)->PIOperation20(value) : pi::kNoData;
}
int32_t PortCallSlot21(void* object, uint64_t value) {
  return object ? Port(object)->PIOperation21(value) : pi::kNoData;
}
int32_t PortCallSlot22(void* object) { return object ? Port(object)->PIOperation22() : pi::kNoData; }

// A path painted in one colour: filled with no outline, or stroked with the
// host's thinnest solid line.
int32_t PaintPath(void* object, const tagPOINT* points, const uint8_t* nodes, uint32_t count,
                  const host::CLR_COLORSPEC* colour, bool stroke) {
  if (!object) return pi::kNoData;
  VGE_FILL fill;
  VGE_OUTLINE outline;
  // The half that is not painted gets an explicit none type, so the operation sees either a fill
  // or an outline, never both. With a null colour the struct's default colour stays.
  if (stroke) {
    fill.type = kFillNone;
    outline = VGE_OUTLINE{};
    outline.type = kOutlineSolid;
    outline.cap = 0;
    outline.join = 0;
    outline.width = 762;
    outline.percentage = 100;
    if (colour) outline.colour = *colour;
  } else {
    fill.type = kFillUniform;
    if (colour) fill.colour = *colour;
    outline.type = kOutlineNone;
  }
  DISPATTRIB attributes;
  attributes.fill = &fill;
  attributes.outline = &outline;
  // The attributes point at the local fill and outline above, and no bounds are passed, so an
  // override of PIOutputPath has to accept null there.
  const PIPathRecord record{&attributes, count, points, nodes, nullptr};
  return Port(object)->PIOutputPath(&record);
}

int32_t PortFillPolygon(void* object, const tagPOINT* points, uint32_t count, const host::CLR_COLORSPEC* colour) {
  if (!object) return pi::kNoData;
  std::vector<uint8_t> nodes;
  // Running out of memory for the node array becomes a status here instead of an exception passing
  // into the host's call.
  try {
    nodes = CAbstractPI::ClosedPolygonNodes(count);
  } catch (const std::bad_alloc&) {
    return pi::kFailed;
  }
  return PaintPath(object, points, nodes.data(), count, colour, false);
}
int32_t PortFillPath(void* object, const tagPOINT* points, const uint8_t* nodes, uint16_t count,
                     const host::CLR_COLORSPEC* colour) {
  // The caller supplies the node bytes here, unlike the polygon entry, which makes its own.
  return PaintPath(object, points, nodes, count, colour, false);
}
int32_t PortStrokePath(void* object, const tagPOINT* points, const uint8_t* nodes, uint16_t count,
                       const host::CLR_COLORSPEC* colour) {
  return PaintPath(object, points, nodes, count, colour, true);
}

int32_t PortProgressCheckAbort(void* object, int32_t value) {
  return object ? Port(object)->PIProgressCheckAbort(value) : pi::kNoData;
}
int32_t PortProgress(void* object, int32_t value) { return object ? Port(object)->PIProgress(value) : pi::kNoData; }
int32_t PortGetInfo(void* object, uint32_t code, void* data) {
  return object ? Port(object)->PIGetInfo(code, data) : pi::kNoData;
}
int32_t PortRequest(void* object, uint32_t code, void* data) {
  return object ? Port(object)->PIRequest(code, data) : pi::kNoData;
}

// Runs of the host's breaking go to the port's glyph-run operation.
class RunsToPort final : public host::PIGlyphRunSink {
 public:
  // Holds a reference only, so the sink must not outlive the port; OutputTextGlyphRuns keeps it on
  // the stack for a single call.
  explicit RunsToPort(CAbstractPI& port) : port_(port) {}
  bool OutputGlyphRun(const host::CGlbChar* glyphs, size_t count, const tagPOINT* points, bool reverse) override {
    return port_.PIDTOutputGlyphRun(glyphs, count, points, reverse);
  }

 private:
  CAbstractPI& port_;
};

// Requests whose record the dispatcher reads itself.
PIBeginTextRecord BeginTextRecordOf(const void* data) {
  // Both pointers are taken over as they are, so the attributes and the matrix remain the host's
  // memory. The caller has already ruled out null data.
  PIBeginTextRecord r;
  r.attributes = reinterpret_cast<const DISPATTRIB*>(ReadAt<uintptr_t>(data, 8));
  r.matrix = reinterpret_cast<const double*>(ReadAt<uintptr_t>(data, 32));
  r.extra = ReadAt<uint64_t>(data, 16);
  return r;
}

PIFontRecord FontRecordOf(const void* data) {
  PIFontRecord r;
  r.value = ReadAt<uint64_t>(data, 0);
  r.fontId = ReadAt<int32_t>(data, 8);
  r.styleFlags = ReadAt<uint32_t>(data, 12);
  r.fontParameter = ReadAt<uint32_t>(data, 16);
  r.size = ReadAt<int32_t>(data, 20);
  const uint64_t begin = ReadAt<uint64_t>(data, 72);
  const uint64_t end = ReadAt<uint64_t>(data, 80);
  // A null start or an empty or backwards range leaves the table empty. Otherwise the bytes are
  // copied, so the table does not depend on the host's array afterwards: 0x1000 to 0x1010 gives 16
  // bytes.
  if (begin && end > begin) {
    const auto* first = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(begin));
    r.table.assign(first, first + (end - begin));
  }
  r.flag = ReadAt<uint8_t>(data, 96);
  return r;
}

PI_ATEXT GlyphRunsOf(const void* data) {
  PI_ATEXT t;
  const uint64_t start = ReadAt<uint64_t>(data, 0);
  t.glyphCount = CountBetween(start, ReadAt<uint64_t>(data, 8), sizeof(host::CGlbChar));
  t.glyphs = reinterpret_cast<const host::CGlbChar*>(static_cast<uintptr_t>(start));
  t.context = ReadAt<uint64_t>(data, 48);
  const uint64_t pointsBegin = ReadAt<uint64_t>(data, 96);
  const uint64_t pointsEnd = ReadAt<uint64_t>(data, 104);
  // An empty range means no positions and is passed on as null, so that an address with nothing
  // behind it is not taken for a point array.
  t.points = pointsBegin == pointsEnd ? nullptr : reinterpret_cast<const tagPOINT*>(static_cast<uintptr_t>(pointsBegin));
  return t;
}

PITextRecord TextRecordOf(const void* data) {
  PITextRecord r;
  r.attributes = ReadAt<uint64_t>(data, 0);
  r.fontId = ReadAt<uint32_t>(data, 8);
  r.styleFlags = ReadAt<uint32_t>(data, 12);
  r.fontParameter = ReadAt<uint32_t>(data, 16);
  r.size = ReadAt<uint32_t>(data, 20);
  r.matrix = ReadAt<uint64_t>(data, 224);
  r.context = ReadAt<uint64_t>(data, 152);
  const uint64_t start = ReadAt<uint64_t>(data, 104);
  // The glyphs are not copied, unlike the font table, so they last only as long as the host's
  // array. A range that CountBetween rejects keeps its address but has glyphCount 0.
  r.glyphs = reinterpret_cast<const host::CGlbChar*>(static_cast<uintptr_t>(start));
  r.glyphCount = CountBetween(start, ReadAt<uint64_t>(data, 112), sizeof(host::CGlbChar));
  r.extra = ReadAt<uint64_t>(data, 232);
  return r;
}

// These bounds match the lowest and highest case in PIRequest. A case added outside them is never
// reached until they are widened.
constexpr uint32_t kFirstRequest = 11;
constexpr uint32_t kLastRequest = 133;

}  // namespace

PIPortTable* CAbstractPI::FillPortTable() {
  // Clearing first leaves null in the entries not set below, also when the table is filled a
  // second time.
  table_ = PIPortTable{};
  table_.queryCapability = PortQueryCapability;
  table_.callSlot23 = PortCallSlot23;
  table_.outputImage = PortOutputImage;
  table_.outputEllipse = PortOutputEllipse;
  table_.outputPath = PortOutputPath;
  table_.escape = PortEscape;
  table_.outputRectangle = PortOutputRectangle;
  table_.outputText = PortOutputText;
  table_.callSlot20 = PortCallSlot20;
  table_.callSlot21 = PortCallSlot21;
  table_.callSlot22 = PortCallSlot22;
  table_.fillPolygon = PortFillPolygon;
  table_.fillPath = PortFillPath;
  table_.progressCheckAbort = PortProgressCheckAbort;
  table_.progress = PortProgress;
  table_.strokePath = PortStrokePath;
  table_.getInfo = PortGetInfo;
  table_.request = PortRequest;
  // The table and this pointer both belong to this object, so the returned address is good only
  // while the object lives.
  table_.object = this;
  return &table_;
}

std::vector<uint8_t> CAbstractPI::ClosedPolygonNodes(uint32_t count) {
  // For 3 points the result is 0x04, 0x44, 0x4C.
  std::vector<uint8_t> nodes(count, 0x44);
  // Calling front or back on an empty vector is undefined.
  if (count == 0) return nodes;
  nodes.front() = 0x04;
  // Added with an or after the first node is set, so a single point keeps both marks: 0x04 becomes
  // 0x0C.
  nodes.back() |= 0x08;
  return nodes;
}

int32_t CAbstractPI::PIOutputGlyphRuns(const PI_ATEXT* text) {
  // The answer 0 means the port did not ask for runs, and the text is then not looked at, not even
  // for null.
  return PIDTShouldBreakupGlyphRuns() ? OutputTextGlyphRuns(text) : 0;
}

int32_t CAbstractPI::OutputTextGlyphRuns(const PI_ATEXT* text) {
  if (!text) return pi::kNoData;
  // The host's breaking calls back through this sink into the virtual PIDTOutputGlyphRun, once for
  // each run it hands over.
  RunsToPort sink(*this);
  return host::OutputTextGlyphRuns(sink, *text);
}

// The character overloads have no glyph positions of their own to give:
// this host draws no text through them.
bool CAbstractPI::PIDTOutputGlyphRun(const char16_t*, size_t, POINT) { return false; }
bool CAbstractPI::PIDTOutputGlyphRun(const char16_t*, size_t, const POINT*, bool) { return false; }
// RunsToPort calls this overload, so a port that asks for runs has to override this one to draw
// them.
bool CAbstractPI::PIDTOutputGlyphRun(const host::CGlbChar*, size_t, const POINT*, bool) { return false; }

int32_t CAbstractPI::PIQuery(uint32_t code, void* data) {
  // An override of PIEscape that gets code 0 must read its data as a PIQueryRecord, not as the
  // caller's buffer, which sits one level down in the record.
  PIQueryRecord record{code, data};
  return PIEscape(0, &record);
}

int32_t CAbstractPI::PIGetInfo(uint32_t code, void* data) {
  // The caller's buffer must have room for a whole PIProgressRecord. The answer is 1 when the
  // record was copied and 0 when there was no buffer.
  if (code == 38) {
    if (!data) return 0;
    std::memcpy(data, &progress_, sizeof progress_);
    return 1;
  }
  return host::UUTL_DefaultRequest(nullptr, code, data);
}

uint32_t CAbstractPI::PISetMode(uint32_t mode) {
  // The previous mode is returned so that a caller can put it back later.
  const uint32_t old = mode_;
  mode_ = mode;
  return old;
}

int32_t CAbstractPI::PIBeginLayer(uint64_t layerData) {
  PIGroupRecord record;
  // PIEndLayer ends a group by default, so a subclass that replaces one of the pair should look at
  // the other too.
  record.kind = 1;
  record.layerData = layerData;
  return PIBeginGroup(&record);
}

int32_t CAbstractPI::PIRequest(uint32_t code, void* data) {
  if (code < kFirstRequest || code > kLastRequest) return pi::kNotHandled;
  switch (code) {
    // One request opens two levels, the page and then its body. The page's answer is dropped and
    // the body's is returned; values not set here stay 0.
    case 11: {
      PIPageRecord page;
      page.values[0] = 601;
      page.values[2] = page.values[3] = page.values[4] = 1;
      (void)PIBeginPage(&page);
      PIPageRecord body;
      body.values[0] = 1;
      return PIBeginPageBody(&body);
    }
    // Closes in the reverse order of request 11, and here the page's answer is the one returned.
    case 12:
      (void)PIEndPageBody();
      return PIEndPage();
    case 14:
      // Null data still begins a layer, with layerData 0, so that the matching request 15 has
      // something to end.
      return PIBeginLayer(data ? ReadAt<uint64_t>(data, 0) : 0);
    case 15:
      return PIEndLayer();
    // Calls PIBeginGroup directly, so an override of PIBeginLayer does not see this group although
    // its kind is also 1.
    case 69: {
      PIGroupRecord group;
      group.kind = 1;
      return PIBeginGroup(&group);
    }
    case 70:
      return PIEndGroup();
    case 101: {
      if (!data) return pi::kNoData;
      const PIBeginTextRecord record = BeginTextRecordOf(data);
      return PIBeginTextObject(&record);
    }
    case 102:
      return PINewTextLine();
    case 103:
      return PIOperation31();
    case 104:
      return PIEndTextObject();
    case 105:
      if (!data) return pi::kNoData;
      return PISetClip(ReadAt<uint64_t>(data, 0), ReadAt<uint32_t>(data, 8));
    case 106:
      return PIResetClip();
    case 107:
      return PIOperation14();
    case 113: {
      if (!data) return pi::kNoData;
      const PIFontRecord record = FontRecordOf(data);
      return PISetTextFont(&record);
    }
    case 114: {
      if (!data) return pi::kNoData;
      const PI_ATEXT text = GlyphRunsOf(data);
      // The runs take the PIOutputGlyphRuns path and depend on the port wanting them, whereas
      // request 115 goes straight to PIOutputText.
      return PIOutputGlyphRuns(&text);
    }
    case 115: {
      if (!data) return pi::kNoData;
      const PITextRecord record = TextRecordOf(data);
      return PIOutputText(&record);
    }
    case 116:
      if (!data) return pi::kNoData;
      return PISetTextMode(ReadAt<uint32_t>(data, 0));
    case 117:
      return PIOperation38();
    case 118:
      // The data is handed on unread and may be null, so the override must check it; request 120
      // does the same.
      return PISetTextAttributes(data);
    case 119:
      return PIOperation40();
    case 120:
      return PIOperation41(data);
    case 121:
      if (!data) return pi::kNoData;
      // The first value has 32 bits but the next starts at offset 8, so bytes 4 to 7 are skipped.
      return PIOperation43(ReadAt<uint32_t>(data, 0), ReadAt<uint64_t>(data, 8), ReadAt<uint64_t>(data, 16),
                           ReadAt<uint64_t>(data, 24));
    case 122:
      // Answered with 0 without calling an operation, unlike the unknown codes, which get
      // kNotHandled.
      return 0;
    case 133:
      // Kept for PIGetInfo code 38. Null data leaves the earlier record in place, and the answer
      // is kNotHandled even when the record was stored.
      if (data) std::memcpy(&progress_, data, sizeof progress_);
      return pi::kNotHandled;
    default:
      return pi::kNotHandled;
  }
}
