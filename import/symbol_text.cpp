/*
 * Redraws one recorded piece of symbol text at a given placement. ReplaySymbolText guards Draw,
 * which loads the recorded attributes into the document's current graphic state, decodes the
 * bytes, and either opens a text stream or adds a run to the one already open. The caller must
 * pass the same openHeight for consecutive pieces: the opening piece writes it and those that
 * continue the stream read it.
 */
#include "import/symbol_text.h"

#include <cmath>
#include <string>

#include "import/font_matching.h"
#include "import/text_attributes.h"
#include "import/text_stream.h"
#include "model/cgm_string.h"
#include "model/document.h"

namespace cgmimport {

namespace {

// The text attributes a replay sets, written back after the text.
class SavedTextAttributes {
 public:
  explicit SavedTextAttributes(WGraphicState& s)
      : s_(s), font_(s.textFontIndex), charSet_(s.charSetIndex), path_(s.textPath), alignment_(s.textAlignment),
        spacing_(s.charSpacing), colour_(s.textColour), scores_(s.textScoreTypes) {}
  SavedTextAttributes(const SavedTextAttributes&) = delete;
  SavedTextAttributes& operator=(const SavedTextAttributes&) = delete;
  ~SavedTextAttributes() {
    s_.textFontIndex = font_;
    s_.charSetIndex = charSet_;
    s_.textPath = path_;
    s_.textAlignment = alignment_;
    s_.charSpacing = spacing_;
    s_.textColour = colour_;
    s_.textScoreTypes = std::move(scores_);
  }

 private:
  WGraphicState& s_;
  int32_t font_, charSet_, path_;
  CgmTextAlignment alignment_;
  double spacing_;
  CgmColour colour_;
  std::vector<CgmScoreType> scores_;
};

// These three code pages, when decoding reports them, win over that of the current character set.
uint32_t CodePageOf(const WCGMDocument& doc, uint32_t textCodePage) {
  if (textCodePage == 1255 || textCodePage == 1256 || textCodePage == 936) return textCodePage;
  return CurrentCharSetCodePage(doc);
}

// The recorded text matrix turned by the symbol's orientation and moved to
// the text's place.
Matrix2x3 PlacedMatrix(const Matrix2x3& t, const TextPlacement& at) {
  // Only the recorded turn and scale survive; its own offset is replaced by at.position. With
  // orientation a=0, b=-1, d=1, e=0 and a recorded scale of 2, the result is a=0, b=-2, d=2, e=0.
  const Matrix2x3& o = at.orientation;
  return Matrix2x3{o.a * t.a + o.b * t.d, o.a * t.b + o.b * t.e, static_cast<double>(at.position.x),
                   o.d * t.a + o.e * t.d, o.d * t.b + o.e * t.e, static_cast<double>(at.position.y)};
}

void Draw(ImportCallbackContext& ctx, DrawingPort& port, const RecordedText& t, const TextPlacement& at,
          int32_t* openHeight) {
  WCGMDocument& doc = *ctx.document;
  WGraphicState& s = doc.currentState;
  // A piece that is not an append still joins a stream that is already open.
  const bool opens = t.subKind != kTextAppend && !doc.textStreamOpen;
  if (!opens && !doc.textStreamOpen) return;  // what it continued was left out
  // Must come before the writes to s below; its destructor also restores them on the early return
  // and when an exception passes through.
  SavedTextAttributes saved(s);
  s.textFontIndex = static_cast<int32_t>(t.fontNumber);
  s.charSetIndex = static_cast<int32_t>(t.charSetNumber);
  s.textPath = static_cast<int32_t>(t.textPath);
  s.textAlignment = t.alignment;
  s.charSpacing = t.charSpacing;
  s.textScoreTypes = t.scores;
  s.textColour = s.symbolColourSet ? s.symbolColour : t.colour;

  const CgmString bytes{static_cast<uint32_t>(t.bytes.size()), t.bytes.data()};
  std::u16string text;
  // Widened before adding, so that the sum cannot wrap in 32 bits.
  const int64_t charSet = static_cast<int64_t>(doc.charSetBase) + s.charSetIndex;
  const uint32_t codePage = CodePageOf(doc, DecodeTextString(bytes, doc, charSet, &text));
  const GlbCharBuffer glyphs(text.data(), static_cast<int64_t>(text.size()), codePage, false);
  // A negative factor still gives a positive height: 10 with factor -1.5 gives 15.
  if (opens) *openHeight = TruncateToInt32(t.charHeight * std::fabs(at.heightFactor));
  TextStyle run;
  ApplyTextAttributes(ctx, run, &codePage, *openHeight);
  TextStream stream(ctx, port);
  if (opens) {
    TextStyle paragraph;
    ApplyTextAttributes(ctx, paragraph, &codePage, *openHeight);
    if (!stream.OpenExtended(*openHeight, PlacedMatrix(t.matrix, at), paragraph)) return;
  }
  stream.AddRun(run, glyphs, t.final != 0);
}

}  // namespace

int32_t ReplaySymbolText(ImportCallbackContext& ctx, DrawingPort& port, const RecordedText& text,
                         const TextPlacement& at, int32_t* openHeight) {
  try {
    Draw(ctx, port, text, at, openHeight);
  } catch (...) {
    // The text is left out; the rest of the symbol is drawn.
  }
  return kUdiOk;
}

}  // namespace cgmimport
