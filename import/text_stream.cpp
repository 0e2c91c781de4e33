#include "import/text_stream.h"

#include <memory>

#include "import/aps_callbacks.h"
#include "model/cgm_string.h"
#include "model/document.h"

namespace cgmimport {

void FinishPendingObject(ImportCallbackContext& ctx) {
  WCGMDocument& doc = *ctx.document;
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
  if (port_.BeginParagraph(paragraph) != kUdiOk) {
    port_.EndTextStream();
    doc.pendingObjectData.reset();
    return false;
  }
  doc.textStreamOpen = 1;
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
  if (glyphs.count() > 0) {
    const int32_t index = doc.textRunCounter < INT32_MAX ? ++doc.textRunCounter : doc.textRunCounter;
    if (port_.CharInfo(index, run) != kUdiOk ||
        port_.Characters(glyphs.data(), static_cast<uint32_t>(glyphs.count())) != kUdiOk) {
      Abandon();
      return;
    }
  }
  if (final) Finish();
}

void TextStream::Finish() {
  WCGMDocument& doc = *ctx_.document;
  FinishPendingObject(ctx_);
  port_.EndParagraph();
  port_.EndTextStream();
  doc.textStreamOpen = 0;
}

void TextStream::Abandon() {
  WCGMDocument& doc = *ctx_.document;
  port_.EndParagraph();
  port_.EndTextStream();
  doc.pendingObjectData.reset();
  doc.textStreamOpen = 0;
}

int CloseOpenTextStream(ImportCallbackContext& ctx) {
  WCGMDocument& doc = *ctx.document;
  ctx.textRefused = 0;
  if (!doc.textStreamOpen) return 0;
  DrawingPort* port = PortOf(ctx);
  if (doc.mode() == 1 || !port) {
    doc.textStreamOpen = 0;
    if (doc.mode() != 1) doc.pendingObjectData.reset();
    return 0;
  }
  TextStream(ctx, *port).Finish();
  return 0;
}

}  // namespace cgmimport
