/*
 * Drives the port through one text object: stream, frame, paragraph, runs, then the matching ends.
 * A TextStream holds no state of its own; the document's textStreamOpen, textRunCounter and
 * pendingObjectData carry the object from one element to the next, so a new TextStream can
 * continue it. Restricted text that is still growing waits in the context instead, and
 * FlushPendingText sends it through the same Open and AddRun path. CloseOpenTextStream ends
 * whichever of the two is left over.
 */
#include "import/text_stream.h"

#include <cmath>
#include <memory>
#include <new>

#include "import/aps_callbacks.h"
#include "model/cgm_string.h"
#include "model/document.h"

namespace cgmimport {

void FinishPendingObject(ImportCallbackContext& ctx) {
  WCGMDocument& doc = *ctx.document;
  // Only data still in state 1 is merged and attached; in any case the pending record is gone
  // afterwards.
  if (doc.pendingObjectData && doc.pendingObjectData->state == 1) {
    doc.pendingObjectData->state = 2;
    MergeContentAttributes(doc);
    AttachApsAttributes(ctx);
  }
  doc.pendingObjectData.reset();
}

bool TextStream::Open(bool restricted, const TextColumns& layout, int32_t height, int32_t word, const Matrix2x3& m,
                      const TextStyle& paragraph) {
  WCGMDocument& doc = *ctx_.document;
  auto pending = std::make_unique<ApsRecord>();
  pending->state = 1;
  doc.pendingObjectData = std::move(pending);
  if (port_.BeginTextStream(1) != kUdiOk) {
    doc.pendingObjectData.reset();
    return false;
  }
  const int32_t framed = restricted ? port_.TextFrame(layout, height, word, m)
                                    : port_.TextFrameEx(layout, height, word, m, 0, 1);
  if (framed != kUdiOk) {
    port_.EndTextStream();
    doc.pendingObjectData.reset();
    return false;
  }
  // The paragraph did not begin, so only the stream is ended on failure.
  if (port_.BeginParagraph(paragraph) != kUdiOk) {
    port_.EndTextStream();
    doc.pendingObjectData.reset();
    return false;
  }
  doc.textStreamOpen = 1;
  // AddRun increments before use, so the first run has index 0.
  doc.textRunCounter = -1;
  return true;
}

bool TextStream::OpenExtended(int32_t height, const Matrix2x3& m, const TextStyle& paragraph) {
  return Open(false, TextColumns{}, height, 0, m, paragraph);
}

bool TextStream::OpenRestricted(const TextColumns& layout, int32_t height, int32_t upX, const Matrix2x3& frame,
                                const TextStyle& paragraph) {
  return Open(true, layout, height, upX, frame, paragraph);
}

void TextStream::AddRun(const TextStyle& run, const GlbCharBuffer& glyphs, bool final) {
  WCGMDocument& doc = *ctx_.document;
  if (!doc.textStreamOpen) return;
  // An empty text sends no run and uses no index, but a final one must still close the object
  // below.
  if (glyphs.count() > 0) {
    const int32_t index = doc.textRunCounter < INT32_MAX ? ++doc.textRunCounter : doc.textRunCounter;
    if (port_.CharInfo(index, run) != kUdiOk ||
        port_.Characters(glyphs.data(), static_cast<uint32_t>(glyphs.count())) != kUdiOk) {
      // Abandon has already ended the paragraph and stream; going on to Finish would end them
      // twice.
      Abandon();
      return;
    }
  }
  if (final) Finish();
}

void TextStream::Finish() {
  WCGMDocument& doc = *ctx_.document;
  // The object data is settled while the paragraph and stream are still open.
  FinishPendingObject(ctx_);
  port_.EndParagraph();
  port_.EndTextStream();
  doc.textStreamOpen = 0;
}

void TextStream::Abandon() {
  WCGMDocument& doc = *ctx_.document;
  port_.EndParagraph();
  port_.EndTextStream();
  // Unlike Finish, this drops the object data without merging it.
  doc.pendingObjectData.reset();
  doc.textStreamOpen = 0;
}

Matrix2x3 RestrictedTextFrame(Matrix2x3 matrix, double extentWidth, int64_t natural, double expansion) {
  // With a natural width of 100, expansion 2 and extent 300, the divisor is 200, k is 1.5 and the
  // scale is 3, so 100 units fill 300. An unmeasured width of 0 leaves k at 1 and applies the
  // expansion alone; a zero extent ends with scale 1.
  const double divisor = std::trunc(static_cast<double>(natural) * expansion + 0.5);
  double k = divisor != 0.0 ? extentWidth / divisor : 1.0;
  if (!std::isfinite(k)) k = 1.0;
  double sx = expansion * k;
  if (sx == 0.0 || !std::isfinite(sx)) sx = 1.0;
  matrix.a *= sx;
  matrix.d *= sx;
  return matrix;
}

void FlushPendingText(ImportCallbackContext& ctx, DrawingPort& port) {
  // Taken out of the context and the flag cleared first, so that an exception below leaves no text
  // waiting; opening the stream sets the flag again.
  const std::shared_ptr<PendingRestrictedText> p = std::move(ctx.pendingText);
  ctx.pendingText.reset();
  ctx.document->textStreamOpen = 0;
  if (!p) return;
  // Every buffer before the port hears of the text, so that running out of
  // memory leaves no stream open.
  std::vector<std::unique_ptr<GlbCharBuffer>> glyphs;
  glyphs.reserve(p->runs.size());
  for (const PendingRestrictedText::Run& r : p->runs)
    glyphs.push_back(
        std::make_unique<GlbCharBuffer>(r.text.data(), static_cast<int64_t>(r.text.size()), r.codePage, false));
  TextStream stream(ctx, port);
  const Matrix2x3 frame = RestrictedTextFrame(p->matrix, p->extentWidth, p->naturalWidth, p->expansion);
  if (!stream.OpenRestricted(p->layout, p->height, p->upX, frame, p->paragraph)) return;
  // If the port refuses a run, the flag is cleared and the remaining AddRun calls return at once.
  for (size_t i = 0; i < p->runs.size(); ++i) stream.AddRun(p->runs[i].style, *glyphs[i], i + 1 == p->runs.size());
}

int CloseOpenTextStream(ImportCallbackContext& ctx) {
  WCGMDocument& doc = *ctx.document;
  ctx.textRefused = 0;
  DrawingPort* port = PortOf(ctx);
  if (ctx.pendingText) {
    // What the text holds so far is drawn; its last append never came.
    try {
      if (doc.mode() != 1 && port) FlushPendingText(ctx, *port);
    } catch (const std::bad_alloc&) {
      // Dropped, as any text that cannot be built.
    }
    ctx.pendingText.reset();
    doc.textStreamOpen = 0;
    return 0;
  }
  if (!doc.textStreamOpen) return 0;
  // While recording, the flag stands for no port stream, so clearing it is enough.
  if (doc.mode() == 1 || !port) {
    doc.textStreamOpen = 0;
    if (doc.mode() != 1) doc.pendingObjectData.reset();
    return 0;
  }
  TextStream(ctx, *port).Finish();
  return 0;
}

}  // namespace cgmimport
