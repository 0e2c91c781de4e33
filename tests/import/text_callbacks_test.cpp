// TEXT, RESTRICTED TEXT and APPEND TEXT: text streams, alignment and path,
// character sets, the restricted extent, failures and hostile values, and
// texts of real metafiles in the host document.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "codec/vocabulary.h"
#include "filter/filter_entry.h"
#include "host/document/host_document.h"
#include "host/fengfx/udi_port.h"
#include "import/import_callbacks.h"
#include "import/text_attributes.h"
#include "model/document.h"
#include "tests/import/import_test_support.h"
#include "tests/integration/run_program.h"

namespace {

using cgmimport::TextColumns;
using cgmimport::TextStyle;
using importtest::ClearText;
using importtest::ImportRun;

// One recorded text call. Only the fields that belong to its kind are filled in; the others keep
// their defaults, so a test must look at the kind before it reads a field.
struct TextCall {
  enum Kind { kBegin, kFrame, kFrameEx, kParagraph, kCharInfo, kCharacters, kEndParagraph, kEnd };
  explicit TextCall(Kind k) : kind(k) {}
  Kind kind;
  TextColumns layout{};
  // height and word come from the two frame calls, index from CharInfo.
  int32_t height = 0, word = 0, index = 0;
  Matrix2x3 matrix;
  TextStyle style;
  std::u16string text;
};

// The recording port with text streams; one operation can be refused.
class TextPort : public importtest::RecordingPort {
 public:
  // All text calls in the order they arrived, which lets a test ask whether back() is the call
  // that closed the stream.
  std::vector<TextCall> text;
  // The default of -1 matches no Kind, since the enumerators count from 0, so nothing is refused
  // unless a test sets it.
  int refuse = -1;  // a TextCall::Kind answered 100

  int32_t BeginTextStream(int32_t) override { return Add(TextCall(TextCall::kBegin)); }
  int32_t TextFrame(const TextColumns& l, int32_t h, int32_t w, const Matrix2x3& m) override {
    TextCall c{TextCall::kFrame};
    c.layout = l, c.height = h, c.word = w, c.matrix = m;
    return Add(c);
  }
  // Kept apart from TextFrame by its kind: in these tests a plain text arrives here and a
  // restricted text arrives at TextFrame. The last two arguments are not recorded.
  int32_t TextFrameEx(const TextColumns& l, int32_t h, int32_t w, const Matrix2x3& m, int32_t, int32_t) override {
    TextCall c{TextCall::kFrameEx};
    c.layout = l, c.height = h, c.word = w, c.matrix = m;
    return Add(c);
  }
  int32_t BeginParagraph(const TextStyle& s) override {
    TextCall c{TextCall::kParagraph};
    c.style = s;
    return Add(c);
  }
  int32_t CharInfo(int32_t index, const TextStyle& s) override {
    TextCall c{TextCall::kCharInfo};
    c.index = index, c.style = s;
    return Add(c);
  }
  // Copies the characters one by one, so the record does not depend on the caller's buffer after
  // the call returns.
  int32_t Characters(const host::CGlbChar* chars, uint32_t n) override {
    TextCall c{TextCall::kCharacters};
    for (uint32_t i = 0; i < n; ++i) c.text.push_back(chars[i].ch);
    return Add(c);
  }
  int32_t EndParagraph() override { return Add(TextCall(TextCall::kEndParagraph)); }
  int32_t EndTextStream() override { return Add(TextCall(TextCall::kEnd)); }

  // The pointers lead into the text vector. They hold until another call is recorded, which may
  // move its elements, so the tests collect them after the import has finished.
  std::vector<const TextCall*> Of(TextCall::Kind k) const {
    std::vector<const TextCall*> out;
    for (const auto& c : text)
      if (c.kind == k) out.push_back(&c);
    return out;
  }
  // One string for each Characters call, not joined, so a test sees where the importer cut the
  // text into runs.
  std::vector<std::u16string> Runs() const {
    std::vector<std::u16string> out;
    for (const TextCall* c : Of(TextCall::kCharacters)) out.push_back(c->text);
    return out;
  }

 private:
  // A refused call is recorded like any other before the error goes back. With refuse set to
  // kBegin, Of(kBegin) still has one entry, and a second entry would show that the importer tried
  // again.
  int32_t Add(TextCall c) {
    const int32_t answer = c.kind == refuse ? 100 : 0;
    text.push_back(std::move(c));
    return answer;
  }
};

// A font manager that maps every font to host font 7 and measures every
// character half as wide as the size.
class MeasuringFonts : public importtest::FakeFontMapper {
 public:
  bool GetFontMapping(void*, int32_t, int32_t* font, uint32_t* style) override {
    *font = 7;
    *style = 64;
    return true;
  }
  bool GetCharWidths(int32_t, uint32_t, int32_t size, const Matrix2x3&, const host::CGlbChar*, uint32_t n,
                     int32_t* widths) override {
    // Integer division: a size of 100 gives widths of 50, so 'abcd' measures 200. The expected
    // squeeze factors and path shifts below rest on this, and an odd size loses half a unit for
    // each character.
    for (uint32_t i = 0; i < n; ++i) widths[i] = size / 2;
    return true;
  }
};

// An import whose port records text calls and whose font widths are predictable. Each test case
// uses a fresh one, because the recorded calls add up and nothing clears them.
struct TextRun : ImportRun {
  TextPort textPort;
  MeasuringFonts measuring;
  TextRun() { record.SetUDIPort(reinterpret_cast<UDIPORT*>(&textPort)); }
  // Imports one clear text metafile with the body as its picture and returns the importer's
  // answer, 1 where the read succeeds and 0 where it fails. The extent is fixed at 1000 by 1000,
  // so the VDC numbers in the tests are read against that; the metafile argument takes elements
  // such as the character set list.
  int Go(const std::string& body, const std::string& metafile = "") {
    MetafileOnDisk file(ClearText(body, "VDCEXT 0 0 1000 1000;\n", metafile));
    record.SetFileName(file.path());
    record.SetFileHandle(file.handle());
    // The recording port, the measuring fonts and the decompressor go in as services, so no host
    // document takes part in these tests.
    result = cgmimport::ImportMetafileWith(holder, record, HostServices{&textPort, &measuring, &decompressor});
    return result;
  }
  using MetafileOnDisk = importtest::MetafileOnDisk;
  using HostServices = cgmimport::HostServices;
};

// The stream, the frame and the paragraph are opened once by the TEXT element. Each append then
// adds only its character information and its characters.
TEST(TextStreams, NotFinalAndTwoAppendsMakeOneObjectOfThreeRuns) {
  TextRun r;
  ASSERT_EQ(r.Go("TEXT 100 100 NOTFINAL 'one';\nAPNDTEXT NOTFINAL 'two';\nAPNDTEXT FINAL 'three';\n"), 1);
  EXPECT_EQ(r.textPort.Of(TextCall::kBegin).size(), 1u);
  EXPECT_EQ(r.textPort.Of(TextCall::kFrameEx).size(), 1u);
  EXPECT_EQ(r.textPort.Of(TextCall::kParagraph).size(), 1u);
  EXPECT_EQ(r.textPort.Runs(), (std::vector<std::u16string>{u"one", u"two", u"three"}));
  const auto infos = r.textPort.Of(TextCall::kCharInfo);
  ASSERT_EQ(infos.size(), 3u);
  // The index counts the runs of one text object from 0: 'one' is 0, 'two' is 1 and 'three' is 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(infos[i]->index, i);
  EXPECT_EQ(r.textPort.text.back().kind, TextCall::kEnd);
  EXPECT_EQ(r.textPort.Of(TextCall::kEnd).size(), 1u);
}

// The position 500 500 of 'b' has no effect because the object is already open. As 'b' is FINAL it
// also closes that object, so 'c' begins the second one: two begins for three runs.
TEST(TextStreams, ASecondTextWhileOpenOnlyAddsItsRun) {
  TextRun r;
  ASSERT_EQ(r.Go("TEXT 100 100 NOTFINAL 'a';\nTEXT 500 500 FINAL 'b';\nTEXT 10 10 FINAL 'c';\n"), 1);
  EXPECT_EQ(r.textPort.Of(TextCall::kBegin).size(), 2u);
  EXPECT_EQ(r.textPort.Runs(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

// The failure has to show in both places, as the answer 0 and as an error number in the record,
// and the port must not have seen any text call.
TEST(TextStreams, AppendWithoutOpenStreamIsInvalidData) {
  TextRun r;
  EXPECT_EQ(r.Go("APNDTEXT FINAL 'stray';\n"), 0);
  EXPECT_TRUE(r.textPort.text.empty());
  EXPECT_NE(r.record.GetErrorNo(), 0u);
}

// No FINAL element ever arrives here, so the end of the picture has to send the closing call, and
// the text read so far is kept.
TEST(TextStreams, AStreamLeftOpenEndsWithThePicture) {
  TextRun r;
  ASSERT_EQ(r.Go("TEXT 100 100 NOTFINAL 'left open';\n"), 1);
  ASSERT_FALSE(r.textPort.text.empty());
  EXPECT_EQ(r.textPort.text.back().kind, TextCall::kEnd);
  EXPECT_EQ(r.textPort.Runs(), (std::vector<std::u16string>{u"left open"}));
}

// An empty first string must still leave the text open, or the append of 'x' would be refused as a
// stray one. An empty FINAL append adds no run but still closes the stream.
TEST(TextStreams, EmptyStringsMakeNoRuns) {
  TextRun r;
  ASSERT_EQ(r.Go("TEXT 1 1 NOTFINAL '';\nAPNDTEXT NOTFINAL 'x';\nAPNDTEXT FINAL '';\n"), 1);
  EXPECT_EQ(r.textPort.Runs(), (std::vector<std::u16string>{u"x"}));
  EXPECT_EQ(r.textPort.Of(TextCall::kEnd).size(), 1u);
}

// Each call that a plain text makes is refused in turn, except the closing one. kFrame is not in
// the list because only restricted texts use it.
TEST(TextStreams, ARefusedCallEndsTheObjectAndTheReadGoesOn) {
  for (int refused : {TextCall::kBegin, TextCall::kFrameEx, TextCall::kParagraph, TextCall::kCharInfo,
                      TextCall::kCharacters}) {
    TextRun r;
    r.textPort.refuse = refused;
    ASSERT_EQ(r.Go("TEXT 1 1 FINAL 'a';\nLINE 0 0 10 10;\n"), 1) << refused;
    // The LINE after the text must still reach the port, which shows that a refusal costs one
    // object and not the import.
    EXPECT_EQ(r.textPort.Count(importtest::PortCall::kPolyCurve), 1u) << refused;
    const auto begins = r.textPort.Of(TextCall::kBegin).size(), ends = r.textPort.Of(TextCall::kEnd).size();
    // A stream that was opened must be closed even if a later call failed. If the begin itself was
    // refused there is nothing to close: one begin is recorded and no end.
    EXPECT_EQ(ends, refused == TextCall::kBegin ? 0u : begins) << refused;
  }
}

// The appends belong to a text that no longer exists at the port. They must neither start a new
// stream nor count as stray appends, which would turn the answer into 0.
TEST(TextStreams, TheAppendsOfARefusedTextAreDropped) {
  for (int refused : {TextCall::kBegin, TextCall::kCharacters}) {
    TextRun r;
    r.textPort.refuse = refused;
    EXPECT_EQ(r.Go("TEXT 1 1 NOTFINAL 'a';\nAPNDTEXT NOTFINAL 'b';\nAPNDTEXT FINAL 'c';\nLINE 0 0 1 1;\n"), 1);
    EXPECT_EQ(r.textPort.Of(TextCall::kBegin).size(), 1u);
    EXPECT_EQ(r.textPort.Count(importtest::PortCall::kPolyCurve), 1u);
  }
  // After the dropped text's FINAL element a stray append is misplaced again.
  TextRun r;
  r.textPort.refuse = TextCall::kBegin;
  // 'c' is FINAL and ends the dropped text without error. 'd' then belongs to no text and fails
  // the import.
  EXPECT_EQ(r.Go("TEXT 1 1 NOTFINAL 'a';\nAPNDTEXT FINAL 'c';\nAPNDTEXT FINAL 'd';\n"), 0);
}

// Host y of the text's frame.
double FrameY(const TextRun& r, size_t i = 0) { return r.textPort.Of(TextCall::kFrameEx).at(i)->matrix.f; }

// Three texts are placed: 'a' and 'b' with the default alignment give the scale, and 'c' stands at
// the position of 'b' with the alignment under test. The distance between 'c' and 'b' is then the
// offset alone.
TEST(TextPlacement, VerticalAlignmentMovesTheBaseLine) {
  struct Case {
    const char* vertical;
    double offset;  // VDC, character height 72
  };
  // CAP lowers the base line by the full height of 72 and HALF by 36. TOP and BOTTOM lie 86 + 14 =
  // 100 VDC apart, which is the font size for this height (72 / 0.72). NORMVERT acts as BASE for a
  // path to the right.
  const Case cases[] = {{"TOP", -86}, {"CAP", -72}, {"HALF", -36}, {"BASE", 0}, {"BOTTOM", 14}, {"NORMVERT", 0}};
  for (const Case& c : cases) {
    TextRun r;
    ASSERT_EQ(r.Go(std::string("CHARHEIGHT 72;\nTEXT 0 0 FINAL 'a';\nTEXT 0 500 FINAL 'b';\nTEXTALIGN NORMHORIZ ") +
                   c.vertical + " 0 0;\nTEXT 0 500 FINAL 'c';\n"),
              1);
    const double perVdc = (FrameY(r, 1) - FrameY(r, 0)) / 500.0;
    EXPECT_NEAR(FrameY(r, 2) - FrameY(r, 1), c.offset * perVdc, perVdc) << c.vertical;
  }
}

// Horizontal alignment is passed on as a paragraph value and not worked into the frame's matrix.
// NORMHORIZ gives the same value as LEFT because the default path runs to the right.
TEST(TextPlacement, HorizontalAlignmentGoesToTheParagraph) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"NORMHORIZ", 1}, {"LEFT", 1}, {"CTR", 2}, {"RIGHT", 3}, {"CONTHORIZ", 5}};
  for (const auto& [keyword, host] : cases) {
    TextRun r;
    ASSERT_EQ(r.Go(std::string("TEXTALIGN ") + keyword + " NORMVERT 0 0;\nTEXT 0 0 FINAL 'a';\n"), 1);
    EXPECT_EQ(r.textPort.Of(TextCall::kParagraph).at(0)->style.alignment, host) << keyword;
  }
}

// A path to the left is made from an ordinary left-to-right run: the characters are reversed and
// the frame starts one text width before the position.
TEST(TextPlacement, PathLeftReversesAndEndsAtThePosition) {
  TextRun r;
  ASSERT_EQ(r.Go("CHARHEIGHT 72;\nTEXT 500 500 FINAL 'ABC';\nTEXTPATH LEFT;\nTEXT 500 500 FINAL 'ABC';\n"
                 "TEXT 500 500 NOTFINAL 'DE';\nAPNDTEXT FINAL 'F';\n"),
            1);
  // 'ABC' is complete in one element and comes out as 'CBA'. The text cut into 'DE' and 'F' keeps
  // the order of its characters in the stream.
  EXPECT_EQ(r.textPort.Runs(), (std::vector<std::u16string>{u"ABC", u"CBA", u"DE", u"F"}));
  const auto frames = r.textPort.Of(TextCall::kFrameEx);
  const auto paragraphs = r.textPort.Of(TextCall::kParagraph);
  // Three characters of half the size each.
  EXPECT_NEAR(frames[0]->matrix.c - frames[1]->matrix.c, 3 * (frames[1]->height / 2), 1);
  EXPECT_EQ(paragraphs[1]->style.reverse, 1u);
  EXPECT_EQ(paragraphs[0]->style.reverse, 0u);
}

// The character height and the orientation vectors end up in different places: the height as the
// size of the font slot and of the frame, the vectors as the columns of the matrix, with a and d
// for the base and b and e for up.
TEST(TextPlacement, SizeAndOrientationMakeTheFrame) {
  TextRun r;
  ASSERT_EQ(r.Go("CHARHEIGHT 72;\nCHARORI -1 0 0 1;\nTEXT 0 0 FINAL 'up';\n"), 1);
  const TextCall& frame = *r.textPort.Of(TextCall::kFrameEx).at(0);
  const TextCall& run = *r.textPort.Of(TextCall::kCharInfo).at(0);
  EXPECT_EQ(run.style.slots[0].size, frame.height);
  EXPECT_EQ(run.style.slots[0].font, 7);
  // Base along +y, up along -x: a quarter turn.
  EXPECT_NEAR(frame.matrix.a, 0, 1e-12);
  EXPECT_NEAR(frame.matrix.d, 1, 1e-12);
  EXPECT_NEAR(frame.matrix.b, -1, 1e-12);
  EXPECT_NEAR(frame.matrix.e, 0, 1e-12);
}

TEST(TextPlacement, ReflectedAndShearedOrientationsReachTheFrame) {
  // Orientations as GNU libplot writes them under a mirror, a flip and a
  // shear of its user frame.
  struct Case {
    const char* name;
    const char* orientation;  // x up, y up, x base, y base
    double a, b, d, e;        // base x, up x, base y, up y
  };
  // Each vector is scaled to length 1 on its own. The sheared up vector 1789 3578 is about 4000
  // long and becomes 0.447 0.894, which is 0.5 * k and k; its base vector 3578 0 becomes 1 0.
  const double k = 1 / std::sqrt(1.25);
  const Case cases[] = {
      {"upright", "0 4000 4000 0", 1, 0, 0, 1},
      {"mirrored", "0 4000 -4000 0", -1, 0, 0, 1},
      {"flipped", "0 -4000 4000 0", 1, 0, 0, -1},
      {"sheared", "1789 3578 3578 0", 1, 0.5 * k, 0, k},
  };
  for (const Case& c : cases) {
    // Both elements must carry the same orientation although they reach the port through different
    // frame calls.
    for (const char* element : {"TEXT 100 100 FINAL 'ab';\n", "RESTRTEXT 200 50 100 100 FINAL 'ab';\n"}) {
      TextRun r;
      ASSERT_EQ(r.Go(std::string("CHARHEIGHT 40;\nCHARORI ") + c.orientation + ";\n" + element), 1) << c.name;
      auto frames = r.textPort.Of(TextCall::kFrameEx);
      // The restricted text has no kFrameEx record, so the lookup falls back to kFrame.
      if (frames.empty()) frames = r.textPort.Of(TextCall::kFrame);
      ASSERT_EQ(frames.size(), 1u) << c.name;
      const TextCall& frame = *frames[0];
      // The restricted frame also squeezes x to the extent: compare the sign
      // of the base and the up column there.
      if (frame.kind == TextCall::kFrameEx) {
        EXPECT_NEAR(frame.matrix.a, c.a, 1e-3) << c.name;
        EXPECT_NEAR(frame.matrix.d, c.d, 1e-3) << c.name;
      } else {
        // A product above 0 means that both have the same sign, so a mirrored base stays mirrored
        // whatever the squeeze factor is.
        EXPECT_GT(frame.matrix.a * c.a, 0) << c.name;
      }
      EXPECT_NEAR(frame.matrix.b, c.b, 1e-3) << c.name << " " << element;
      EXPECT_NEAR(frame.matrix.e, c.e, 1e-3) << c.name << " " << element;
    }
  }
}

TEST(TextPlacement, VerticalAlignmentMovesAlongTheUpVector) {
  struct Case {
    const char* orientation;
    double dx, dy;  // VDC offset of CAP alignment, character height 72
  };
  // The offset is -72 times the unit up vector: up 0 1 gives 0 -72, up 0 -1 gives 0 72, and up -1
  // 0 gives 72 0.
  const Case cases[] = {{"0 1 1 0", 0, -72}, {"0 -1 1 0", 0, 72}, {"-1 0 0 1", 72, 0}};
  for (const Case& c : cases) {
    TextRun r;
    ASSERT_EQ(r.Go(std::string("CHARHEIGHT 72;\nCHARORI ") + c.orientation +
                   ";\nTEXT 500 500 FINAL 'a';\nTEXT 600 600 FINAL 'b';\nTEXTALIGN NORMHORIZ CAP 0 0;\n"
                   "TEXT 500 500 FINAL 'c';\n"),
              1);
    const auto frames = r.textPort.Of(TextCall::kFrameEx);
    ASSERT_EQ(frames.size(), 3u);
    // 'b' stands 100 VDC further along both axes only to measure the scale. The same scale is then
    // used for x and y, so the page mapping must not stretch one axis.
    const double perVdc = (frames[1]->matrix.f - frames[0]->matrix.f) / 100.0;
    EXPECT_NEAR(frames[2]->matrix.c - frames[0]->matrix.c, c.dx * perVdc, perVdc) << c.orientation;
    EXPECT_NEAR(frames[2]->matrix.f - frames[0]->matrix.f, c.dy * perVdc, perVdc) << c.orientation;
  }
}

// The expansion factor stays in force for all later texts of the picture, so one import covers the
// plain, widened, turned and leftward cases as frames 0 to 3.
TEST(TextPlacement, ExpansionWidensTextAlongItsBaseLine) {
  TextRun r;
  ASSERT_EQ(r.Go("CHARHEIGHT 72;\nCHARORI 0 1 1 0;\nTEXT 500 500 FINAL 'ABC';\nCHAREXPAN 2.0;\n"
                 "TEXT 500 500 FINAL 'ABC';\nCHARORI -1 0 0 1;\nTEXT 500 500 FINAL 'ABC';\n"
                 "CHARORI 0 1 1 0;\nTEXTPATH LEFT;\nTEXT 500 500 FINAL 'ABC';\nTEXTPATH RIGHT;\n"
                 "RESTRTEXT 100 72 10 10 FINAL 'abcd';\n"),
            1);
  const auto frames = r.textPort.Of(TextCall::kFrameEx);
  // The fifth text is restricted and is recorded as kFrame, so it is not counted here.
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_NEAR(frames[0]->matrix.a, 1.0, 1e-12);
  // The base vector doubles whichever way it points; the up vector stays.
  EXPECT_NEAR(frames[1]->matrix.a, 2.0, 1e-12);
  EXPECT_NEAR(frames[1]->matrix.e, 1.0, 1e-12);
  EXPECT_NEAR(frames[2]->matrix.d, 2.0, 1e-12);
  EXPECT_NEAR(frames[2]->matrix.b, -1.0, 1e-12);
  // Path left ends at the position: three characters, each twice as wide.
  EXPECT_NEAR(frames[0]->matrix.c - frames[3]->matrix.c, 2 * 3 * (frames[0]->height / 2), 2);
  // A restricted text still fills its extent, whatever the factor.
  EXPECT_NEAR(r.textPort.Of(TextCall::kFrame).at(0)->matrix.a, 0.5, 0.01);
}

TEST(TextPlacement, RestrictedTextIsSqueezedIntoItsExtent) {
  TextRun r;
  // Four characters half as wide as the size (72 / 0.72 = 100): 200 VDC
  // wide, in an extent of 100.
  ASSERT_EQ(r.Go("CHARHEIGHT 72;\nRESTRTEXT 100 72 10 10 FINAL 'abcd';\n"), 1);
  const auto frames = r.textPort.Of(TextCall::kFrame);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_NEAR(frames[0]->matrix.a, 0.5, 0.01);
  // Only the base direction is squeezed; the extent is as high as the characters, so the up vector
  // keeps its length.
  EXPECT_NEAR(frames[0]->matrix.e, 1.0, 1e-12);
  EXPECT_GT(frames[0]->layout.width, 0);
  EXPECT_EQ(frames[0]->word, 0);  // the up vector has no x component
}

// The factor depends on the width of the whole text. 'ab' alone is 100 wide and would fit into 200
// without a squeeze, so the frame is right only if it takes in the pieces that follow: 200 / 400 =
// 0.5.
TEST(TextPlacement, ARestrictedTextAndItsAppendsShareTheExtent) {
  struct Case {
    const char* body;
    std::vector<std::u16string> runs;
  };
  // Characters are half the size wide (72 / 0.72 = 100): eight of them are
  // 400 VDC, in an extent of 200, however the text is cut into elements.
  const Case cases[] = {
      {"RESTRTEXT 200 72 10 10 FINAL 'abcdefgh';\n", {u"abcdefgh"}},
      {"RESTRTEXT 200 72 10 10 NOTFINAL 'ab';\nAPNDTEXT NOTFINAL 'cdef';\nAPNDTEXT FINAL 'gh';\n",
       {u"ab", u"cdef", u"gh"}},
      {"RESTRTEXT 200 72 10 10 NOTFINAL 'abcd';\nTEXT 500 500 FINAL 'efgh';\n", {u"abcd", u"efgh"}},
      // Never finished: drawn as far as it goes when the picture ends.
      {"RESTRTEXT 200 72 10 10 NOTFINAL 'abcd';\nAPNDTEXT NOTFINAL 'efgh';\n", {u"abcd", u"efgh"}},
  };
  for (const Case& c : cases) {
    TextRun r;
    ASSERT_EQ(r.Go(std::string("CHARHEIGHT 72;\n") + c.body), 1) << c.body;
    const auto frames = r.textPort.Of(TextCall::kFrame);
    // One frame for the whole text, also when it comes in three elements or is continued by a
    // second TEXT.
    ASSERT_EQ(frames.size(), 1u) << c.body;
    EXPECT_NEAR(frames[0]->matrix.a, 0.5, 0.01) << c.body;
    EXPECT_EQ(r.textPort.Runs(), c.runs) << c.body;
    EXPECT_EQ(r.textPort.Of(TextCall::kBegin).size(), 1u) << c.body;
    ASSERT_FALSE(r.textPort.text.empty());
    EXPECT_EQ(r.textPort.text.back().kind, TextCall::kEnd) << c.body;
  }
  // A frame the port refuses drops the whole text, appends included; the
  // read goes on.
  TextRun r;
  r.textPort.refuse = TextCall::kFrame;
  ASSERT_EQ(r.Go("RESTRTEXT 200 72 10 10 NOTFINAL 'ab';\nAPNDTEXT FINAL 'cd';\nLINE 0 0 1 1;\n"), 1);
  EXPECT_TRUE(r.textPort.Runs().empty());
  EXPECT_EQ(r.textPort.Count(importtest::PortCall::kPolyCurve), 1u);
  // The stream was already open when the frame was refused, so it still needs its end.
  EXPECT_EQ(r.textPort.Of(TextCall::kBegin).size(), r.textPort.Of(TextCall::kEnd).size());
}

// The extent is 1000 wide, far more than one character needs, so only its height of 36 can take
// effect: half of the character height of 72. The plain text before it gives the full height to
// compare with.
TEST(TextPlacement, RestrictedExtentLimitsTheHeight) {
  TextRun r;
  ASSERT_EQ(r.Go("CHARHEIGHT 72;\nTEXT 0 0 FINAL 'a';\nRESTRTEXT 1000 36 10 10 FINAL 'a';\n"), 1);
  const int32_t full = r.textPort.Of(TextCall::kFrameEx).at(0)->height;
  EXPECT_NEAR(r.textPort.Of(TextCall::kFrame).at(0)->height, full / 2, 2);
}

// The index counts from 1, so 2 selects the second entry of the list, where the bytes C3 A9 are
// read as UTF-8 and give U+00E9. An index past the end of the list, 9 for a single entry, must not
// lose the text.
TEST(TextCharacterSets, StringsDecodeWithTheCharacterSetInForce) {
  struct Case {
    const char* list;
    const char* index;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"CHARSETLIST STD94 'B';\n", "1", "plain", u"plain"},
      {"CHARSETLIST STD94 'B' COMPLETECODE '%/I';\n", "2", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"CHARSETLIST STD96 'M';\n", "1", "\xFD", u"\u0131"},
      {"CHARSETLIST STD94 'B';\n", "9", "out of range", u"out of range"},
  };
  for (const Case& c : cases) {
    TextRun r;
    // The character set list goes into the metafile part and the index into the picture body,
    // where it must come before the text it applies to.
    ASSERT_EQ(r.Go(std::string("CHARSETINDEX ") + c.index + ";\nTEXT 0 0 FINAL '" + c.bytes + "';\n", c.list), 1)
        << c.list;
    EXPECT_EQ(r.textPort.Runs(), (std::vector<std::u16string>{c.text})) << c.list;
  }
}

// Largest integers, orientation vectors of length zero, and extents that are zero or negative. The
// leftward path adds the width of 200000 characters to a position that is already at the limit,
// and the import must still answer 1.
TEST(TextHostile, WildValuesStayFiniteAndLongTextsWhole) {
  TextRun r;
  const std::string longText(200000, 'x');
  ASSERT_EQ(r.Go("CHARHEIGHT 2147483647;\nCHARORI 0 0 0 0;\nTEXTPATH LEFT;\nTEXT 2147483647 -2147483647 FINAL '" +
                     longText + "';\nRESTRTEXT 0 0 0 0 FINAL 'z';\nRESTRTEXT -2147483647 2147483647 0 0 FINAL 'z';\n"
                     "TEXTPATH UP;\nTEXT 0 0 FINAL '" + longText + "';\n"),
            1);
  for (const TextCall& c : r.textPort.text) {
    // Only the two frame kinds carry a matrix from the importer; in other records the field is
    // just the default.
    if (c.kind != TextCall::kFrame && c.kind != TextCall::kFrameEx) continue;
    for (double v : {c.matrix.a, c.matrix.b, c.matrix.c, c.matrix.d, c.matrix.e, c.matrix.f}) EXPECT_TRUE(std::isfinite(v));
  }
  // Two plain and two restricted texts give four runs, so a long string is handed over in one
  // piece. The assertion comes first because the next line reads element 0.
  ASSERT_EQ(r.textPort.Runs().size(), 4u);
  EXPECT_EQ(r.textPort.Runs()[0].size(), longText.size());
}

// With real coordinates the numbers are no longer held to the integer range: 1e300 times 1e300 is
// already beyond a double and would become infinite. A character height of 0 follows, with an
// alignment that depends on the height.
TEST(TextHostile, HugeRealValues) {
  TextRun r;
  const std::string body =
      "CHARHEIGHT 1e300;\nTEXTPATH LEFT;\nRESTRTEXT 1e300 -1e300 1e300 1e300 FINAL 'z';\nTEXTPATH UP;\n"
      "RESTRTEXT 1e300 1e300 0 0 FINAL 'z';\nCHARHEIGHT 0;\nTEXTALIGN NORMHORIZ TOP 0 0;\nTEXT 0.5 0.5 FINAL 'y';\n";
  // Built by hand because Go always writes an extent of 1000, while this metafile needs real
  // coordinates and a unit extent.
  importtest::MetafileOnDisk file(ClearText(body, "VDCEXT 0 0 1 1;\n", "VDCTYPE REAL;\n"));
  r.record.SetFileName(file.path());
  r.record.SetFileHandle(file.handle());
  ASSERT_EQ(cgmimport::ImportMetafileWith(r.holder, r.record,
                                          cgmimport::HostServices{&r.textPort, &r.measuring, &r.decompressor}),
            1);
  EXPECT_EQ(r.textPort.Runs().size(), 3u);
  for (const TextCall& c : r.textPort.text) {
    if (c.kind != TextCall::kFrame && c.kind != TextCall::kFrameEx) continue;
    for (double v : {c.matrix.a, c.matrix.b, c.matrix.c, c.matrix.d, c.matrix.e, c.matrix.f}) EXPECT_TRUE(std::isfinite(v));
  }
}

// Calls the two callbacks directly, without a metafile. In this mode each element becomes a
// primitive in the pass context, to be looked at after the call.
TEST(TextSymbolLibrary, TextsAreRecordedInsteadOfDrawn) {
  WCGMDocument doc(1);
  doc.currentState.Reset();
  FLTCLIPDATA record;
  cgmimport::ImportPassContext pass;
  TextPort port;
  MeasuringFonts fonts;
  cgmimport::HostServices services{&port, &fonts, nullptr};
  cgmimport::ImportCallbackContext ctx{&doc, &record, 0, &pass, 0, &services};
  const CgmCallbackInfo textInfo{kCgmText, cgmimport::AsUserData(&ctx)};
  const CgmCallbackInfo appendInfo{kCgmApndText, cgmimport::AsUserData(&ctx)};
  const uint8_t bytes[] = {'h', 'i'};
  CgmText text{};
  text.position = CgmPoint{VdcInteger(10), VdcInteger(20)};
  // Not final, so for a drawn text this would open a stream that the append continues.
  text.final = 0;
  // The string is a length and a pointer; the bytes have no terminating zero, so the length must
  // be respected.
  text.text = CgmString{2, bytes};
  CgmAppendText append{};
  append.final = 1;
  append.text = CgmString{2, bytes};
  EXPECT_EQ(cgmimport::OnText(&textInfo, &text), 0);
  EXPECT_EQ(cgmimport::OnAppendText(&appendInfo, &append), 0);
  // The port is supplied and ready, which makes its empty record meaningful: nothing was drawn.
  EXPECT_TRUE(port.text.empty());
  ASSERT_EQ(pass.primitives.size(), 2u);
  const cgmimport::RecordedText& t = pass.primitives[0].text;
  EXPECT_EQ(pass.primitives[0].kind, cgmimport::kPrimText);
  EXPECT_EQ(t.subKind, cgmimport::kTextPlain);
  // The bytes are kept as they stood in the element, not converted to UTF-16 as the drawn runs
  // are.
  EXPECT_EQ(t.bytes, (std::vector<uint8_t>{'h', 'i'}));
  // No character height was set, so the value has to come from the state that Reset prepared.
  EXPECT_GT(t.charHeight, 0.0);
  EXPECT_EQ(pass.primitives[1].text.subKind, cgmimport::kTextAppend);
  EXPECT_EQ(pass.primitives[1].text.final, 1u);
  // A recorded text does not open a stream even when it is not final, and the append after it is
  // accepted all the same.
  EXPECT_EQ(doc.textStreamOpen, 0u);
}

// ---- Real metafiles into the host document ---------------------------------

namespace fs = std::filesystem;

// Runs the filter's own entry point into a real host document and returns one string for each text
// shape. Runs, paragraphs and frames are joined without a separator, so a label cut into several
// appends is found as a whole.
std::vector<std::u16string> HostTexts(const std::string& path, int* result) {
  host::HostDocument doc;
  UDIPORT port(&doc);
  FLTCLIPDATA record;
  platform::UniqueFile file(platform::OpenForRead(platform::Utf8ToUtf16(path)));
  record.SetFileName(platform::Utf8ToUtf16(path));
  record.SetFileHandle(file.get());
  record.SetUDIPort(&port);
  // The page is centred on the origin, 2159000 wide and 2794000 high in host units, with the
  // larger y at the top.
  record.SetPageRect(HostRect{-1079500, 1397000, 1079500, -1397000});
  *result = filter::FilterEntry(1, &record);
  std::vector<std::u16string> texts;
  doc.ForEach([&](const host::DocNode& n, int) {
    if (n.kind != host::NodeKind::Text) return;
    std::u16string all;
    for (const auto& f : n.As<host::TextShape>().frames)
      for (const auto& p : f.paragraphs)
        for (const auto& run : p.runs) all += run.text;
    texts.push_back(all);
  });
  return texts;
}

// Compares whole texts; a label that is only part of a longer text does not count.
bool Holds(const std::vector<std::u16string>& texts, const std::u16string& t) {
  return std::find(texts.begin(), texts.end(), t) != texts.end();
}

TEST(TextRealFiles, TechdrawLabels) {
  const std::string path = std::string(CGM_CORPUS_DIR) + "/techdraw.cgm";
  if (!fs::exists(path)) GTEST_SKIP() << "no techdraw.cgm";
  int result = 0;
  const auto texts = HostTexts(path, &result);
  ASSERT_EQ(result, 1);
  // Counts text shapes, not runs: a label continued by appends is one of the 47.
  EXPECT_EQ(texts.size(), 47u);
  EXPECT_TRUE(Holds(texts, u"Figure 102 (Sheet 4)"));
  EXPECT_TRUE(Holds(texts, u"Lift Augmenting - Component Location"));
}

TEST(TextRealFiles, ProducerTitles) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  const fs::path dir = fs::temp_directory_path() / ("text_producers_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Each half runs only where its program is installed.
  if (fs::exists("/usr/bin/gnuplot")) {
    const std::string out = (dir / "hello.cgm").string();
    const std::string script = "set terminal cgm; set output '" + out + "'; set title \"Hello\"; plot x";
    ASSERT_EQ(testing_support::RunProgram({"/usr/bin/gnuplot", "-e", script}).exitStatus, 0);
    int result = 0;
    const auto texts = HostTexts(out, &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(Holds(texts, u"Hello"));
  }
  if (fs::exists("/usr/bin/graph")) {
    // The temporary stream is closed at the end of the statement, so the data is on disk before
    // the program starts.
    std::ofstream(dir / "data.txt") << "0 0\n1 1\n2 0\n";
    const auto made = testing_support::RunProgram({"/usr/bin/graph", "-T", "cgm", "-L", "Title", (dir / "data.txt").string()});
    ASSERT_EQ(made.exitStatus, 0);
    const std::string out = (dir / "title.cgm").string();
    // graph writes the metafile to its standard output, unlike gnuplot, which is given a file
    // name. Binary mode keeps the captured bytes unchanged.
    std::ofstream(out, std::ios::binary) << made.out;
    int result = 0;
    const auto texts = HostTexts(out, &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(Holds(texts, u"Title"));
  }
  fs::remove_all(dir);
}

// Texts as GNU libplot writes them under a mirror, a shear and a flip of its
// user frame.
constexpr const char* kTransformedTexts =
    "CHARHEIGHT 941;\nTEXTALIGN LEFT BOTTOM 0.0 0.0;\n"
    "CHARORI 0 4000 4000 0;\nRESTRTEXT 6700 941 -4915 4915 FINAL 'Normal';\n"
    "CHARORI 0 4000 -4000 0;\nRESTRTEXT 4878 941 4915 1638 FINAL 'Mirrored';\n"
    "CHARORI 1789 3578 3578 0;\nRESTRTEXT 4954 1052 -3277 -1638 FINAL 'Sheared';\n"
    "CHARORI 0 -4000 4000 0;\nRESTRTEXT 4298 941 -4915 -4915 FINAL 'Flipped';\n";

// The sign tells whether a matrix mirrors: an upright text has 1 * 1 - 0 * 0 = 1, a mirrored one
// -1. A shear leaves the sign positive.
double Determinant(double a, double b, double d, double e) { return a * e - b * d; }

// Follows the orientation through the whole chain, from the metafile to the frames of the host
// document and on to the SVG.
TEST(TextRealFiles, MirroredAndShearedTextsKeepTheirMatrixIntoTheSvg) {
  importtest::MetafileOnDisk file(ClearText(kTransformedTexts, "VDCEXT -8191 -8191 8191 8191;\n"));
  int result = 0;
  host::HostDocument doc;
  {
    UDIPORT port(&doc);
    FLTCLIPDATA record;
    record.SetFileName(file.path());
    record.SetFileHandle(file.handle());
    record.SetUDIPort(&port);
    record.SetPageRect(HostRect{-1079500, 1397000, 1079500, -1397000});
    result = filter::FilterEntry(1, &record);
  }
  ASSERT_EQ(result, 1);
  std::vector<MATRIX> matrices;
  doc.ForEach([&](const host::DocNode& n, int) {
    if (n.kind == host::NodeKind::Text)
      for (const auto& f : n.As<host::TextShape>().frames) matrices.push_back(f.matrix);
  });
  ASSERT_EQ(matrices.size(), 4u);
  const double signs[4] = {1, -1, 1, -1};  // normal, mirrored, sheared, flipped
  for (size_t i = 0; i < 4; ++i) {
    // The host matrix is stored by rows, so entries 0 and 3 are the base vector and 1 and 4 the up
    // vector.
    const MATRIX& m = matrices[i];
    EXPECT_GT(signs[i] * Determinant(m.m[0], m.m[1], m.m[3], m.m[4]), 0) << i;
  }
  // The up vector 1789 3578 has an x part of 1789 / 4000 = 0.447 at unit length, and the squeeze
  // to the extent leaves it alone.
  EXPECT_GT(matrices[2].m[1], 0.4);  // the shear leans the up vector right

  // The SVG draws each text under its frame's matrix.
  const std::vector<std::string> svg = host::WriteSvg(doc);
  ASSERT_EQ(svg.size(), 1u);
  std::vector<double> determinants;
  for (size_t at = svg[0].find("<text"); at != std::string::npos; at = svg[0].find("<text", at + 1)) {
    // Searches backwards from the text element for the nearest matrix, the one it is drawn under.
    const size_t open = svg[0].rfind("matrix(", at);
    ASSERT_NE(open, std::string::npos);
    double v[4] = {0, 0, 0, 0};
    // The 7 skips the word matrix and its bracket. Only the first four numbers are read, and they
    // must be separated by blanks, as a comma would stop the stream.
    std::istringstream in(svg[0].substr(open + 7, 200));
    for (double& x : v) in >> x;
    // SVG lists a matrix by columns, base x, base y, up x, up y, so the two middle numbers change
    // places for Determinant.
    determinants.push_back(Determinant(v[0], v[2], v[1], v[3]));
  }
  ASSERT_EQ(determinants.size(), 4u);
  // The signs are matched by position, so the SVG must hold the texts in the order of the
  // document.
  for (size_t i = 0; i < 4; ++i) EXPECT_GT(signs[i] * determinants[i], 0) << i;
}

}  // namespace
