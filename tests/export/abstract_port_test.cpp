/*
 * Checks the base port's three ways in: the function table whose adapters pack loose arguments
 * into records, the PIRequest dispatcher that reads records laid out by byte offset, and direct
 * calls to its methods. RecordingPort overrides the operations, logs their names and keeps copies
 * of their records, so a test can compare what went in with what arrived. BasePort overrides
 * nothing and shows the default answers. FillPortTable has to run before the table is used, and
 * the table's object member is what its functions take as first argument. The log and the records
 * live on between calls, so tests clear them where an earlier step would blur the result.
 */
#include "export/abstract_port.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The base with only construction opened up: every answer is a default.
class BasePort : public CAbstractPI {
 public:
  using CAbstractPI::FillPortTable;
  using CAbstractPI::StoredProgressRecord;
};

// Records which operations ran, with what.
class RecordingPort : public CAbstractPI {
 public:
  using CAbstractPI::FillPortTable;
  // Names in the order the operations ran. Nothing empties the log by itself, so a test that
  // compares the whole list first clears what earlier steps left.
  std::vector<std::string> calls;
  PIPathRecord path;
  PIRectangleRecord rectangle;
  PIEllipseRecord ellipse;
  PIFontRecord font;
  // A shallow copy: its glyph and point pointers still lead to the arrays of the caller.
  PI_ATEXT runs;
  PITextRecord text;
  // Copied out while PIOutputText runs, because the glyph pointer kept in text may not be good
  // after the call returns.
  std::u16string textChars;
  PIBeginTextRecord beginText;
  PIGroupRecord group;
  PISlot23Record slot23;
  PIQueryRecord query;
  // Starts at 99, a code the tests do not send, so that finding 0 or 6 here proves that PIEscape
  // ran.
  uint32_t escapeCode = 99;
  uint64_t clip = 0;
  uint32_t clipMode = 0;
  // Arguments of the last operation that recorded words. Every such operation replaces the list,
  // while operations that go through Call alone leave it as it was.
  std::vector<uint64_t> words;
  bool breakUp = false;
  std::vector<std::u16string> glyphRuns;
  std::vector<const POINT*> runPoints;

  // Answers 7 where the page body answers 8. The different numbers let a test tell which of the
  // two answers request 11 passes back.
  int32_t PIBeginPage(const PIPageRecord* r) override {
    calls.push_back("BeginPage " + std::to_string(r->values[0]));
    return 7;
  }
  int32_t PIBeginPageBody(const PIPageRecord* r) override {
    calls.push_back("BeginPageBody " + std::to_string(r->values[0]));
    return 8;
  }
  // The page body's end answers 3 and the page's end 4, so the answer to request 12 shows which of
  // them came last.
  int32_t PIEndPageBody() override { return Call("EndPageBody", 3); }
  int32_t PIEndPage() override { return Call("EndPage", 4); }
  int32_t PIBeginGroup(const PIGroupRecord* r) override {
    group = *r;
    return Call("BeginGroup", 5);
  }
  int32_t PIEndGroup() override { return Call("EndGroup", 6); }
  int32_t PISetClip(uint64_t c, uint32_t m) override {
    clip = c;
    clipMode = m;
    return Call("SetClip", 0);
  }
  int32_t PIResetClip() override { return Call("ResetClip", 0); }
  int32_t PIOperation14() override { return Call("Op14", 0); }
  int32_t PIOperation20(uint64_t v) override { return Word("Op20", v); }
  int32_t PIOperation21(uint64_t v) override { return Word("Op21", v); }
  int32_t PIOperation22() override { return Call("Op22", 0); }
  int32_t PIOperation23(const PISlot23Record* r) override {
    slot23 = *r;
    return Call("Op23", 0);
  }
  int32_t PIOutputRectangle(const PIRectangleRecord* r) override {
    rectangle = *r;
    return Call("Rectangle", 0);
  }
  int32_t PIOutputEllipse(const PIEllipseRecord* r) override {
    ellipse = *r;
    return Call("Ellipse", 0);
  }
  int32_t PIOutputPath(const PIPathRecord* r) override {
    path = *r;
    return Call("Path", 0);
  }
  int32_t PIOutputText(const PITextRecord* r) override {
    text = *r;
    textChars.clear();
    for (uint32_t i = 0; i < r->glyphCount; ++i) textChars.push_back(r->glyphs[i].ch);
    return Call("Text", 0);
  }
  int32_t PIProgress(int32_t v) override { return Word("Progress", static_cast<uint64_t>(v)); }
  int32_t PIProgressCheckAbort(int32_t v) override { return Word("CheckAbort", static_cast<uint64_t>(v)); }
  int32_t PIOperation31() override { return Call("Op31", 0); }
  int32_t PIEndTextObject() override { return Call("EndText", 0); }
  int32_t PIBeginTextObject(const PIBeginTextRecord* r) override {
    beginText = *r;
    return Call("BeginText", 0);
  }
  int32_t PINewTextLine() override { return Call("NewLine", 0); }
  int32_t PISetTextFont(const PIFontRecord* r) override {
    font = *r;
    return Call("Font", 0);
  }
  // Logs the call and then runs the base's version, so that the base's splitting into runs is
  // tested through the two PIDT overrides below. The answer is the base's, which is why Call is
  // not used here.
  int32_t PIOutputGlyphRuns(const PI_ATEXT* t) override {
    runs = *t;
    calls.push_back("GlyphRuns");
    return CAbstractPI::PIOutputGlyphRuns(t);
  }
  int32_t PISetTextMode(uint32_t m) override { return Word("TextMode", m); }
  int32_t PIOperation38() override { return Call("Op38", 0); }
  int32_t PISetTextAttributes(void* d) override { return Word("TextAttributes", reinterpret_cast<uintptr_t>(d)); }
  int32_t PIOperation40() override { return Call("Op40", 0); }
  int32_t PIOperation41(void* d) override { return Word("Op41", reinterpret_cast<uintptr_t>(d)); }
  int32_t PIOperation43(uint32_t a, uint64_t b, uint64_t c, uint64_t d) override {
    words = {a, b, c, d};
    return Call("Op43", 0);
  }
  int32_t PIEscape(uint32_t code, void* data) override {
    escapeCode = code;
    // Only code 0 carries a query record. For other codes the pointer may lead to something
    // smaller, such as the int in the adapter test, and must not be read as one.
    if (code == 0) query = *static_cast<PIQueryRecord*>(data);
    return Call("Escape", 11);
  }
  bool PIDTShouldBreakupGlyphRuns() override { return breakUp; }
  // Keeps the characters of each run and the address of its points, so that a test can check where
  // in the caller's array a run starts. The text "refused" is answered with false to play a port
  // that fails.
  bool PIDTOutputGlyphRun(const host::CGlbChar* g, size_t n, const POINT* points, bool) override {
    std::u16string s;
    for (size_t i = 0; i < n; ++i) s.push_back(g[i].ch);
    glyphRuns.push_back(s);
    runPoints.push_back(points);
    return s != u"refused";
  }

 private:
  // Logs the name and hands the answer back, which lets an override record and answer in one
  // statement.
  int32_t Call(const char* name, int32_t answer) {
    calls.push_back(name);
    return answer;
  }
  int32_t Word(const char* name, uint64_t v) {
    words = {v};
    return Call(name, 0);
  }
};

// Lays a request record out byte by byte, as the host does.
struct RawRecord {
  // Zeroed, so a field that a test does not put reads as zero or null. The highest offset used is
  // 232 with 8 bytes, which ends at 240 and fits in 256.
  uint8_t bytes[256] = {};
  template <typename T>
  void Put(size_t offset, T value) {
    // Copying bytes works at any offset, aligned or not. There is no bounds check: offset plus the
    // size of the value must stay within 256.
    std::memcpy(bytes + offset, &value, sizeof value);
  }
  // Pointers take 8 bytes in these records, so the value is widened to 64 bits before it is
  // stored.
  void PutPointer(size_t offset, const void* p) { Put<uint64_t>(offset, reinterpret_cast<uintptr_t>(p)); }
};

TEST(AbstractPortTest, TheTableHoldsTheListedEntriesAndTheObject) {
  RecordingPort port;
  PIPortTable* table = port.FillPortTable();
  EXPECT_EQ(table, &port.PortTable());
  // Byte offsets of the 18 function entries that must be filled. Dividing by 8 gives the index, so
  // offset 16 is entry 2 and offset 208 is entry 26.
  const std::set<size_t> listed = {16, 24, 32, 48, 56, 64, 72, 80, 96, 104, 112, 120, 136, 144, 152, 160, 184, 208};
  void* entries[41];
  // Views the table as 41 plain pointers, 328 bytes in all. The table must be at least that large
  // for this copy to stay inside it.
  std::memcpy(entries, table, sizeof entries);
  for (size_t i = 0; i < 41; ++i) {
    // Entry 29 is the object, not a function. The cast to the base matters because the entry is an
    // untyped pointer: it has to hold the address of the CAbstractPI part, whatever the derived
    // class adds.
    if (i * 8 == 232) EXPECT_EQ(entries[i], static_cast<CAbstractPI*>(&port));
    else EXPECT_EQ(entries[i] != nullptr, listed.count(i * 8) == 1) << "offset " << i * 8;
  }
}

TEST(AbstractPortTest, AdaptersPackTheirArguments) {
  RecordingPort port;
  const PIPortTable& t = *port.FillPortTable();
  void* self = t.object;
  // A made-up address. It may be compared but not dereferenced, which is enough to see that the
  // adapter passes the pointer through.
  const auto* attributes = reinterpret_cast<const DISPATTRIB*>(uintptr_t{0x1000});
  const tagPOINT points[2] = {{1, 2}, {3, 4}};
  const uint8_t nodes[2] = {0x04, 0x4C};
  const HostRect bounds{1, 2, 3, 4};

  EXPECT_EQ(t.outputPath(self, attributes, 2, points, nodes, &bounds), 0);
  EXPECT_EQ(port.path.attributes, attributes);
  EXPECT_EQ(port.path.count, 2u);
  EXPECT_EQ(port.path.points, points);
  EXPECT_EQ(port.path.nodes, nodes);
  EXPECT_EQ(port.path.bounds, &bounds);

  // Each number differs from its neighbours, so two swapped arguments would show: the first lands
  // in centreX, the fourth in height and the sixth in rotation.
  t.outputRectangle(self, attributes, 10, 20, 30, 40, 50, 45, &bounds);
  EXPECT_EQ(port.rectangle.centreX, 10);
  EXPECT_EQ(port.rectangle.height, 40);
  EXPECT_EQ(port.rectangle.rotation, 45);
  EXPECT_EQ(port.rectangle.bounds, &bounds);
  t.outputEllipse(self, attributes, 1, 2, 3, 4, 5, 6, 7, 8, nullptr);
  EXPECT_EQ(port.ellipse.width, 3);
  EXPECT_EQ(port.ellipse.arc, 7);
  EXPECT_EQ(port.ellipse.unused2, 8);

  t.callSlot23(self, 1, 2, 3, 4, 5, 6, 7);
  EXPECT_EQ(port.slot23.d, 4u);
  EXPECT_EQ(port.slot23.e, 5);
  EXPECT_EQ(port.slot23.g, 7u);

  int data = 0;
  // The adapter adds the escape code 6 itself; the caller gives only the data. The 11 is
  // RecordingPort's answer, passed back unchanged.
  EXPECT_EQ(t.escape(self, &data), 11);
  EXPECT_EQ(port.escapeCode, 6u);
  // A capability query becomes escape 0, with the asked code 72 and the caller's pointer packed
  // into a PIQueryRecord.
  EXPECT_EQ(t.queryCapability(self, 72, &data), 11);
  EXPECT_EQ(port.escapeCode, 0u);
  EXPECT_EQ(port.query.code, 72u);
  EXPECT_EQ(port.query.data, &data);

  port.calls.clear();
  t.callSlot20(self, 9);
  t.callSlot21(self, 10);
  t.callSlot22(self);
  t.progress(self, 50);
  t.progressCheckAbort(self, 60);
  EXPECT_EQ(port.calls, (std::vector<std::string>{"Op20", "Op21", "Op22", "Progress", "CheckAbort"}));
  // Only the last word is left: 9, 10 and 50 were each replaced in turn, and Op22 records no word.
  EXPECT_EQ(port.words, std::vector<uint64_t>{60});
  // A call without the object pointer reaches nothing.
  EXPECT_EQ(t.request(nullptr, 11, nullptr), pi::kNoData);
}

TEST(AbstractPortTest, TextEntryTakesAtMostSixtyFourCharacters) {
  RecordingPort port;
  const PIPortTable& t = *port.FillPortTable();
  const std::u16string seventy(70, u'x');
  struct Case {
    const char16_t* text;
    // Covers the limit (70 gives 64), a plain count, zero, a negative count and null text. The
    // last three give no glyphs; a count of -4 must not turn into a huge unsigned number.
    int32_t count;
    size_t glyphs;
  } cases[] = {{seventy.c_str(), 70, 64}, {u"abc", 3, 3}, {u"abc", 0, 0}, {u"abc", -4, 0}, {nullptr, 5, 0}};
  for (const auto& c : cases) {
    // Cleared for each case, so that a glyph count left by the case before cannot make this one
    // pass.
    port.text = {};
    t.outputText(t.object, 0xA, 1, 2, 3, 4, 0xB, 0xC, c.text, c.count);
    EXPECT_EQ(port.text.glyphCount, c.glyphs) << c.count;
    EXPECT_EQ(port.textChars, c.text ? std::u16string(c.text, c.glyphs) : u"");
    EXPECT_EQ(port.text.attributes, 0xAu);
    EXPECT_EQ(port.text.size, 4u);
    EXPECT_EQ(port.text.matrix, 0xBu);
    EXPECT_EQ(port.text.context, 0xCu);
  }
}

TEST(AbstractPortTest, BaseDefaults) {
  BasePort port;
  const PIPortTable& t = *port.FillPortTable();
  // By default rectangles and ellipses are answered with kNotHandled, while a path is answered
  // with 0.
  EXPECT_EQ(t.outputRectangle(t.object, nullptr, 0, 0, 0, 0, 0, 0, nullptr), pi::kNotHandled);
  EXPECT_EQ(t.outputEllipse(t.object, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), pi::kNotHandled);
  EXPECT_EQ(t.outputPath(t.object, nullptr, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(t.queryCapability(t.object, 1, nullptr), 0);
  EXPECT_EQ(t.getInfo(t.object, 15, nullptr), 0);  // the host's default knows nothing
  EXPECT_EQ(port.PIGetMode(), 1u);
  // The answer is the mode that was set before, 1, and not the new 5, which the next call reads
  // back.
  EXPECT_EQ(port.PISetMode(5), 1u);
  EXPECT_EQ(port.PIGetMode(), 5u);
  PI_ATEXT text;
  EXPECT_EQ(port.PIOutputGlyphRuns(&text), 0);  // the base wants no runs
}

TEST(AbstractPortTest, DispatcherCodesWithoutHandling) {
  BasePort port;
  // Codes the dispatcher has no handling for are answered with 202, among them 0 and the largest
  // 32-bit value.
  for (uint32_t code : {0u, 10u, 13u, 100u, 134u, 0xFFFFFFFFu}) EXPECT_EQ(port.PIRequest(code, nullptr), 202) << code;
  EXPECT_EQ(port.PIRequest(122, nullptr), 0);
  // With nothing overridden and no data, these codes reach operations whose default answer is 0,
  // so they differ from the unknown codes above.
  for (uint32_t code : {11u, 12u, 14u, 15u, 69u, 70u, 102u, 104u, 106u}) EXPECT_EQ(port.PIRequest(code, nullptr), 0);
}

TEST(AbstractPortTest, ProgressRecordIsKeptAndAnsweredAsInformation) {
  BasePort port;
  PIProgressRecord given;
  // A pattern in the reserved field makes the byte comparison below fail if only the known fields
  // were copied.
  given.reserved0 = 0x1122334455667788u;
  given.argument = &port;
  EXPECT_EQ(port.PIRequest(133, &given), 202);
  // A null record is answered like a valid one but must not wipe the stored record, which is read
  // back next.
  EXPECT_EQ(port.PIRequest(133, nullptr), 202);
  PIProgressRecord out;
  EXPECT_EQ(port.PIGetInfo(38, &out), 1);
  EXPECT_EQ(std::memcmp(&out, &given, sizeof out), 0);
  EXPECT_EQ(port.PIGetInfo(38, nullptr), 0);
}

TEST(AbstractPortTest, PageLayerAndGroupRequests) {
  RecordingPort port;
  // One request runs two operations, page first and body second. The caller gets 8 from the body;
  // the 7 from the page is dropped.
  EXPECT_EQ(port.PIRequest(11, nullptr), 8);  // the page body's answer
  EXPECT_EQ(port.calls, (std::vector<std::string>{"BeginPage 601", "BeginPageBody 1"}));
  port.calls.clear();
  // Ending runs in the opposite order, body before page, and the answer is the last one, 4.
  EXPECT_EQ(port.PIRequest(12, nullptr), 4);
  EXPECT_EQ(port.calls, (std::vector<std::string>{"EndPageBody", "EndPage"}));

  uint64_t layer = 0xABCDEF;
  // The data points at a 64-bit word whose value is copied into the group record as layerData,
  // with kind set to 1.
  EXPECT_EQ(port.PIRequest(14, &layer), 5);
  EXPECT_EQ(port.group.kind, 1u);
  EXPECT_EQ(port.group.layerData, 0xABCDEFu);
  // Null data is allowed here and gives layerData 0, unlike the requests further down that refuse
  // to run without a record.
  EXPECT_EQ(port.PIRequest(14, nullptr), 5);
  EXPECT_EQ(port.group.layerData, 0u);
  // Only the group's end is replaced: a layer's end reaches it.
  port.calls.clear();
  EXPECT_EQ(port.PIRequest(15, nullptr), 6);
  EXPECT_EQ(port.calls, std::vector<std::string>{"EndGroup"});
  EXPECT_EQ(port.PIRequest(69, nullptr), 5);
  EXPECT_EQ(port.group.layerData, 0u);
}

TEST(AbstractPortTest, RequestsThatReadTheirRecords) {
  RecordingPort port;
  const DISPATTRIB* attributes = reinterpret_cast<const DISPATTRIB*>(uintptr_t{0x2000});
  const double matrix[6] = {1, 0, 0, 0, 1, 0};
  RawRecord r;
  // The offsets are the layout this request is expected to read: attributes at 8, the extra word
  // at 16 and the matrix pointer at 32. Moving a field in the reader breaks the match.
  r.PutPointer(8, attributes);
  r.PutPointer(32, matrix);
  r.Put<uint64_t>(16, 77);
  EXPECT_EQ(port.PIRequest(101, r.bytes), 0);
  EXPECT_EQ(port.beginText.attributes, attributes);
  EXPECT_EQ(port.beginText.matrix, matrix);
  EXPECT_EQ(port.beginText.extra, 77u);

  RawRecord clip;
  clip.Put<uint64_t>(0, 0x55);
  clip.Put<uint32_t>(8, 3);
  port.PIRequest(105, clip.bytes);
  EXPECT_EQ(port.clip, 0x55u);
  EXPECT_EQ(port.clipMode, 3u);

  const uint8_t table[5] = {9, 8, 7, 6, 5};
  RawRecord font;
  font.Put<uint64_t>(0, 1);
  // Negative on purpose: the font id has to be read as a signed 32-bit value. The style flags next
  // to it have their top bit set and must stay unsigned.
  font.Put<int32_t>(8, -2);
  font.Put<uint32_t>(12, 0x80000001u);
  font.Put<uint32_t>(16, 4);
  font.Put<int32_t>(20, 12000000);
  // The table is given as a begin and an end pointer, at 72 and 80. The bytes between them, here
  // 5, are copied into the record's own vector.
  font.PutPointer(72, table);
  font.PutPointer(80, table + 5);
  font.Put<uint8_t>(96, 1);
  port.PIRequest(113, font.bytes);
  EXPECT_EQ(port.font.fontId, -2);
  EXPECT_EQ(port.font.styleFlags, 0x80000001u);
  EXPECT_EQ(port.font.size, 12000000);
  EXPECT_EQ(port.font.table, std::vector<uint8_t>(table, table + 5));
  EXPECT_EQ(port.font.flag, 1);
  font.PutPointer(80, table);  // a range that runs backwards is empty
  font.PutPointer(72, table + 5);
  port.PIRequest(113, font.bytes);
  EXPECT_TRUE(port.font.table.empty());

  host::CGlbChar glyphs[3] = {{u'a', 0}, {u'b', 0}, {u'c', 0}};
  const POINT positions[3] = {};
  RawRecord runs;
  // The glyph count is not stored but comes from the distance between begin and end, here 3
  // glyphs.
  runs.PutPointer(0, glyphs);
  runs.PutPointer(8, glyphs + 3);
  runs.Put<uint64_t>(48, 0x99);
  runs.PutPointer(96, positions);
  runs.PutPointer(104, positions + 3);
  port.PIRequest(114, runs.bytes);
  EXPECT_EQ(port.runs.glyphCount, 3u);
  EXPECT_EQ(port.runs.glyphs, glyphs);
  EXPECT_EQ(port.runs.context, 0x99u);
  EXPECT_EQ(port.runs.points, positions);
  // With begin equal to end there are no positions, and the port gets null instead of a pointer to
  // an empty range.
  runs.PutPointer(104, positions);  // no positions
  port.PIRequest(114, runs.bytes);
  EXPECT_EQ(port.runs.points, nullptr);

  RawRecord text;
  text.Put<uint64_t>(0, 0xA0);
  text.Put<uint32_t>(8, 1);
  text.Put<uint32_t>(20, 4);
  text.Put<uint64_t>(224, 0xB0);
  text.Put<uint64_t>(152, 0xC0);
  text.PutPointer(104, glyphs);
  // The end pointer stops after two of the three glyphs, so the text is "ab" and the "c" must not
  // appear.
  text.PutPointer(112, glyphs + 2);
  text.Put<uint64_t>(232, 0xD0);
  port.PIRequest(115, text.bytes);
  EXPECT_EQ(port.text.attributes, 0xA0u);
  EXPECT_EQ(port.text.fontId, 1u);
  EXPECT_EQ(port.text.size, 4u);
  EXPECT_EQ(port.text.matrix, 0xB0u);
  EXPECT_EQ(port.text.context, 0xC0u);
  EXPECT_EQ(port.textChars, u"ab");
  EXPECT_EQ(port.text.extra, 0xD0u);

  RawRecord op43;
  op43.Put<uint32_t>(0, 1);
  // The first field has 4 bytes, yet the next starts at 8, because the 64-bit words are aligned.
  op43.Put<uint64_t>(8, 2);
  op43.Put<uint64_t>(16, 3);
  op43.Put<uint64_t>(24, 4);
  port.PIRequest(121, op43.bytes);
  EXPECT_EQ(port.words, (std::vector<uint64_t>{1, 2, 3, 4}));
  uint32_t mode = 6;
  port.PIRequest(116, &mode);
  EXPECT_EQ(port.words, std::vector<uint64_t>{6});

  port.calls.clear();
  // Nine codes that need no record, each matched with the operation at the same place in the list
  // below. The pointers of 118 and 120 are passed on even when null.
  for (uint32_t code : {102u, 103u, 104u, 106u, 107u, 117u, 118u, 119u, 120u}) port.PIRequest(code, nullptr);
  EXPECT_EQ(port.calls, (std::vector<std::string>{"NewLine", "Op31", "EndText", "ResetClip", "Op14", "Op38",
                                                  "TextAttributes", "Op40", "Op41"}));
}

TEST(AbstractPortTest, RequestsWithoutTheirRecordReachNothing) {
  RecordingPort port;
  // These requests read fields from their record, so null has to be refused before any operation
  // runs; the empty log confirms it.
  for (uint32_t code : {101u, 105u, 113u, 114u, 115u, 116u, 121u})
    EXPECT_EQ(port.PIRequest(code, nullptr), pi::kNoData) << code;
  EXPECT_TRUE(port.calls.empty());
}

TEST(AbstractPortTest, GlyphRunsThroughTheHostsBreaking) {
  RecordingPort port;
  // Glyphs with character 0 separate the runs. "ab" ends at index 2, "c" starts at index 3, and
  // the two zeros at the end must not produce empty runs.
  host::CGlbChar glyphs[6] = {{u'a', 0}, {u'b', 0}, {0, 0}, {u'c', 0}, {0, 0}, {0, 0}};
  const POINT positions[6] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  PI_ATEXT text;
  text.glyphCount = 6;
  text.glyphs = glyphs;
  text.points = positions;
  EXPECT_EQ(port.PIOutputGlyphRuns(&text), 0);
  EXPECT_TRUE(port.glyphRuns.empty());  // this port did not ask for runs
  port.breakUp = true;
  EXPECT_EQ(port.PIOutputGlyphRuns(&text), 0);
  EXPECT_EQ(port.glyphRuns, (std::vector<std::u16string>{u"ab", u"c"}));
  // Each run gets the points from its own first glyph on, so the second run starts at positions +
  // 3.
  EXPECT_EQ(port.runPoints, (std::vector<const POINT*>{positions, positions + 3}));

  host::CGlbChar refused[7];
  for (int i = 0; i < 7; ++i) refused[i] = {static_cast<char16_t>(u"refused"[i]), 0};
  text.glyphs = refused;
  text.glyphCount = 7;
  text.points = nullptr;
  // One run refused by the port is enough to turn the whole call into kFailed.
  EXPECT_EQ(port.PIOutputGlyphRuns(&text), pi::kFailed);
  // Without points the run gets plain null, not null moved on by the index of the run.
  EXPECT_EQ(port.runPoints.back(), nullptr);
}

TEST(AbstractPortTest, ClosedPolygonNodeTypes) {
  // Three points give a first, a middle and a last node, and only the last has the bit 0x08. A
  // single point is first and last at once, so 0x04 and 0x08 join into 0x0C.
  EXPECT_EQ(CAbstractPI::ClosedPolygonNodes(3), (std::vector<uint8_t>{0x04, 0x44, 0x4C}));
  EXPECT_EQ(CAbstractPI::ClosedPolygonNodes(1), std::vector<uint8_t>{0x0C});
  EXPECT_TRUE(CAbstractPI::ClosedPolygonNodes(0).empty());
}

}  // namespace
