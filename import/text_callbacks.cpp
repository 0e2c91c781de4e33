// TEXT, RESTRICTED TEXT and APPEND TEXT as host text objects. A text opens a
// text stream; NOT FINAL leaves it open for the APPEND TEXT elements that add
// their runs to the same paragraph, and the FINAL element closes it.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <new>

#include "codec/vocabulary.h"
#include "filter/filter_messages.h"
#include "import/font_matching.h"
#include "import/host_paths.h"
#include "import/import_callbacks.h"
#include "import/text_attributes.h"
#include "import/text_stream.h"
#include "model/cgm_string.h"
#include "model/document.h"

namespace cgmimport {

namespace {

// What the reader hands over, in one form for the three elements.
struct TextElement {
  uint32_t subKind = kTextPlain;
  CgmPoint position{};
  CgmVdc extent[2]{};
  bool final = true;
  const CgmString* string = nullptr;
};

// Reversed character by character; a surrogate pair stays one character.
void ReverseCharacters(std::u16string& s) {
  std::reverse(s.begin(), s.end());
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] >= 0xDC00 && s[i] <= 0xDFFF && s[i + 1] >= 0xD800 && s[i + 1] <= 0xDBFF) {
      std::swap(s[i], s[i + 1]);
      ++i;
    }
}

int64_t CharNumber(const WCGMDocument& doc) {
  return static_cast<int64_t>(doc.charSetBase) + doc.currentState.charSetIndex;
}

// The code page of the records: the text's own for the scripts whose fonts
// differ, else the character set's.
uint32_t RecordCodePage(const WCGMDocument& doc, uint32_t textCodePage) {
  if (textCodePage == 1255 || textCodePage == 1256 || textCodePage == 936) return textCodePage;
  return CurrentCharSetCodePage(doc);
}

// The width of the glyphs in the style's font as the host sets them, 0 when
// it cannot be measured. The host moves on from each glyph by its width
// times the style's character spacing factor, so the text reaches from the
// first glyph to the end of the last; a restricted text with CHARACTER
// SPACING is fitted to its extent spacing and all.
int64_t MeasureWidth(ImportCallbackContext& ctx, const TextStyle& style, uint32_t codePage, const Matrix2x3& m,
                     const GlbCharBuffer& glyphs) {
  FontMapper* mapper = ctx.host ? ctx.host->fonts : nullptr;
  const TextFontSlot& slot = style.slots[TextSlotOf(codePage)];
  const uint64_t n = glyphs.count();
  if (!mapper || n == 0 || n > UINT32_MAX || slot.font <= 0) return 0;
  std::vector<int32_t> widths(static_cast<size_t>(n), 0);
  if (!mapper->GetCharWidths(slot.font, slot.style, slot.size, m, glyphs.data(), static_cast<uint32_t>(n),
                             widths.data()))
    return 0;
  int64_t sum = 0;
  for (int32_t w : widths) sum += w;
  const double factor = style.spacing[0] / 1e6;
  if (factor <= 0 || factor == 1.0) return sum;
  const double last = widths.back();
  const double spaced = std::round((static_cast<double>(sum) - last) * factor + last);
  if (!(spaced > -9.0e18)) return INT64_MIN;
  return spaced < 9.0e18 ? static_cast<int64_t>(spaced) : INT64_MAX;
}

int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// CHARACTER EXPANSION FACTOR, or 1 where it could not widen anything.
double ExpansionOf(const WGraphicState& s) {
  const double e = s.charExpansionFactor;
  return std::isfinite(e) && e != 0.0 ? e : 1.0;
}

// The glyphs widened along the base line.
Matrix2x3 Expanded(Matrix2x3 m, double expansion) {
  m.a *= expansion;
  m.d *= expansion;
  return m;
}

void RecordText(ImportCallbackContext& ctx, const TextElement& e, double x, double y, double height,
                const Matrix2x3& matrix) {
  if (!ctx.pass) return;
  WCGMDocument& doc = *ctx.document;
  const WGraphicState& s = doc.currentState;
  PrimitiveRecord rec;
  rec.kind = kPrimText;
  rec.elementCode = e.subKind == kTextRestricted ? kCgmRestrText : e.subKind == kTextAppend ? kCgmApndText : kCgmText;
  RecordedText& t = rec.text;
  t.subKind = e.subKind;
  t.extent[0] = e.extent[0];
  t.extent[1] = e.extent[1];
  t.position = CgmPoint{VdcReal(x), VdcReal(y)};
  t.final = e.final ? 1 : 0;
  if (e.string->bytes && e.string->length) t.bytes.assign(e.string->bytes, e.string->bytes + e.string->length);
  if (e.subKind == kTextAppend) {
    ++doc.textRunCounter;
  } else if (!doc.textStreamOpen) {
    t.charHeight = height;
    t.matrix = matrix;
    doc.textStreamOpen = 1;
    doc.textRunCounter = -1;
  }
  if (e.final) doc.textStreamOpen = 0;
  t.fontNumber = static_cast<uint32_t>(static_cast<int64_t>(doc.fontBase) + s.textFontIndex);
  t.charSetNumber = static_cast<uint32_t>(CharNumber(doc));
  t.charSpacing = s.charSpacing;
  t.colour = s.textColour;
  t.alignment = s.textAlignment;
  t.textPath = static_cast<uint32_t>(s.textPath);
  t.scores = s.textScoreTypes;
  ctx.pass->primitives.push_back(std::move(rec));
}

// One more run of the waiting restricted text; the final one sends it all.
int AddPendingRun(ImportCallbackContext& ctx, DrawingPort& port, const TextStyle& style, std::u16string&& text,
                  uint32_t codePage, const GlbCharBuffer& glyphs, bool final) {
  PendingRestrictedText& p = *ctx.pendingText;
  p.naturalWidth += MeasureWidth(ctx, style, codePage, p.unplaced, glyphs);
  p.runs.push_back({style, std::move(text), codePage});
  if (final) FlushPendingText(ctx, port);
  return 0;
}

// Notes whether a text that is to go on lost its stream to the port, so
// that the APPEND TEXT elements after it are dropped rather than taken for
// misplaced ones. Always 0, the callback's answer.
int Refused(ImportCallbackContext& ctx, const TextElement& e) {
  ctx.textRefused = !ctx.document->textStreamOpen && !e.final ? 1 : 0;
  return 0;
}

// TEXT and RESTRICTED TEXT.
int Text(ImportCallbackContext& ctx, const TextElement& e) {
  WCGMDocument& doc = *ctx.document;
  WGraphicState& s = doc.currentState;
  const bool restricted = e.subKind == kTextRestricted;

  CgmPoint p = e.position;
  ApplyTextVerticalAlignment(s, doc, &p);
  TransformVdcPoint(&doc.vdcToHost, &p);
  HostPoint at;
  VdcPointsToPoints(&p, 1, &at);
  int64_t x = at.x, y = at.y;

  int32_t height = GetCharHeightHost(s, doc);
  double extentWidth = 0.0;
  if (restricted) {
    const Matrix2x3& m = doc.widthMatrix;
    extentWidth = std::fabs(VdcToDouble(e.extent[0]) * m.a);
    const double extentHeight = std::fabs(VdcToDouble(e.extent[1]) * m.e) / kCharCellRatio;
    if (std::isfinite(extentHeight) && height > extentHeight) height = TruncateToInt32(extentHeight);
    if (!std::isfinite(extentWidth)) extentWidth = 0.0;
  }

  std::u16string text;
  const uint32_t codePage = RecordCodePage(doc, DecodeTextString(*e.string, doc, CharNumber(doc), &text));
  const bool backwards = e.final && (s.textPath == 1 || s.textPath == 3);
  if (backwards) ReverseCharacters(text);
  const GlbCharBuffer glyphs(text.data(), static_cast<int64_t>(text.size()), codePage, false);
  if (glyphs.count() > UINT32_MAX) throw std::bad_alloc();

  TextStyle paragraph;
  ApplyTextAttributes(ctx, paragraph, &codePage, height);
  const Matrix2x3 unplaced = GetTextMatrix(s, doc, 0.0, 0.0);
  // Sums stay in 64 bits and are clamped to host coordinates once.
  if (backwards) {
    if (restricted) {
      if (s.textPath == 1) x -= TruncateToInt32(extentWidth);
      else y += TruncateToInt32(std::fabs(VdcToDouble(e.extent[1]) * doc.widthMatrix.e) / kCharCellRatio);
    } else if (s.textPath == 1) {
      x -= TruncateToInt32(static_cast<double>(MeasureWidth(ctx, paragraph, codePage, unplaced, glyphs)) *
                           std::fabs(ExpansionOf(s)));
    } else {
      y = Clamp32(y - TruncateToInt32(static_cast<double>(glyphs.count()) * height));
    }
  }
  const Matrix2x3 matrix = GetTextMatrix(s, doc, Clamp32(x), Clamp32(y));

  if (doc.mode() == 1) {
    RecordText(ctx, e, Clamp32(x), Clamp32(y), height, matrix);
    return 0;
  }
  DrawingPort* port = PortOf(ctx);
  if (!port) return 1;
  TextStyle run;
  ApplyTextAttributes(ctx, run, &codePage, height);
  if (ctx.pendingText) return AddPendingRun(ctx, *port, run, std::move(text), codePage, glyphs, e.final);
  TextStream stream(ctx, *port);
  if (!doc.textStreamOpen) {
    CountObjectInGroup(doc);
    if (restricted) {
      const double expansion = std::isfinite(s.charExpansionFactor) ? s.charExpansionFactor : 1.0;
      TextColumns layout;
      layout.width = TruncateToInt32(extentWidth);
      if (!e.final) {
        // The extent holds this text and its appends together: it is sized
        // once the last of them is read.
        auto pending = std::make_shared<PendingRestrictedText>();
        pending->layout = layout;
        pending->height = height;
        pending->upX = ToMillionthsRounded(matrix.b);
        pending->matrix = matrix;
        pending->unplaced = unplaced;
        pending->extentWidth = extentWidth;
        pending->expansion = expansion;
        pending->paragraph = paragraph;
        ctx.pendingText = std::move(pending);
        doc.textStreamOpen = 1;
        return AddPendingRun(ctx, *port, run, std::move(text), codePage, glyphs, false);
      }
      const int64_t natural = MeasureWidth(ctx, paragraph, codePage, unplaced, glyphs);
      const Matrix2x3 frame = RestrictedTextFrame(matrix, extentWidth, natural, expansion);
      if (!stream.OpenRestricted(layout, height, ToMillionthsRounded(matrix.b), frame, paragraph))
        return Refused(ctx, e);
    } else {
      if (!stream.OpenExtended(height, Expanded(matrix, ExpansionOf(s)), paragraph)) return Refused(ctx, e);
    }
  }
  stream.AddRun(run, glyphs, e.final);
  return Refused(ctx, e);
}

int AppendText(ImportCallbackContext& ctx, const TextElement& e) {
  WCGMDocument& doc = *ctx.document;
  if (doc.mode() == 1) {
    RecordText(ctx, e, 0.0, 0.0, 0.0, Matrix2x3{});
    return 0;
  }
  if (!doc.textStreamOpen) {
    if (ctx.textRefused) {
      // The port refused the text this one continues.
      if (e.final) ctx.textRefused = 0;
      return 0;
    }
    filter::ReportError(ctx.record, filter::kMsgInvalidData);
    return 1;
  }
  DrawingPort* port = PortOf(ctx);
  if (!port) return 1;
  std::u16string text;
  const uint32_t codePage = RecordCodePage(doc, DecodeTextString(*e.string, doc, CharNumber(doc), &text));
  const GlbCharBuffer glyphs(text.data(), static_cast<int64_t>(text.size()), codePage, false);
  if (glyphs.count() > UINT32_MAX) throw std::bad_alloc();
  TextStyle run;
  ApplyTextAttributes(ctx, run, &codePage, GetCharHeightHost(doc.currentState, doc));
  if (ctx.pendingText) return AddPendingRun(ctx, *port, run, std::move(text), codePage, glyphs, e.final);
  TextStream stream(ctx, *port);
  stream.AddRun(run, glyphs, e.final);
  return Refused(ctx, e);
}

// An element that cannot be built is dropped; the read goes on.
constexpr CgmCallbackResult kDropped = 201;

// Allocations are made before the port hears of the element, so a failed
// one leaves the port as it was; an open stream stays open.
template <typename Body>
CgmCallbackResult Guarded(Body body) {
  try {
    return body();
  } catch (...) {
    return kDropped;
  }
}

const CgmString kEmptyString{0, nullptr};

}  // namespace

CgmCallbackResult OnText(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  const auto* t = va_arg(ap, const CgmText*);
  va_end(ap);
  if (!t) return 0;
  TextElement e;
  e.subKind = kTextPlain;
  e.position = t->position;
  e.final = t->final != 0;
  e.string = t->text.bytes || t->text.length == 0 ? &t->text : &kEmptyString;
  return Guarded([&] { return Text(*ctx, e); });
}

CgmCallbackResult OnRestrictedText(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  const auto* t = va_arg(ap, const CgmRestrictedText*);
  va_end(ap);
  if (!t) return 0;
  TextElement e;
  e.subKind = kTextRestricted;
  e.position = t->position;
  e.extent[0] = t->deltaWidth;
  e.extent[1] = t->deltaHeight;
  e.final = t->final != 0;
  e.string = t->text.bytes || t->text.length == 0 ? &t->text : &kEmptyString;
  return Guarded([&] { return Text(*ctx, e); });
}

CgmCallbackResult OnAppendText(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  const auto* t = va_arg(ap, const CgmAppendText*);
  va_end(ap);
  if (!t) return 0;
  TextElement e;
  e.subKind = kTextAppend;
  e.final = t->final != 0;
  e.string = t->text.bytes || t->text.length == 0 ? &t->text : &kEmptyString;
  return Guarded([&] { return AppendText(*ctx, e); });
}

}  // namespace cgmimport
