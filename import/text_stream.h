// The host text object that a TEXT or RESTRICTED TEXT opens and a FINAL
// element closes, carried across elements by the document's stream flag.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "import/host_port.h"
#include "import/import_context.h"

class GlbCharBuffer;

namespace cgmimport {

// A RESTRICTED TEXT that APPEND TEXT elements continue: its extent holds the
// whole text, so the runs wait for the FINAL one before the frame is sized.
struct PendingRestrictedText {
  struct Run {
    TextStyle style;
    std::u16string text;
    uint32_t codePage = 0;
  };
  TextColumns layout;
  int32_t height = 0;
  int32_t upX = 0;
  Matrix2x3 matrix{};    // the text matrix at the position
  Matrix2x3 unplaced{};  // the same at the origin, for measuring
  double extentWidth = 0.0;
  double expansion = 1.0;
  TextStyle paragraph;
  int64_t naturalWidth = 0;  // of the runs so far
  std::vector<Run> runs;
};

class TextStream {
 public:
  TextStream(ImportCallbackContext& ctx, DrawingPort& port) : ctx_(ctx), port_(port) {}

  // Begins the stream, its frame and its paragraph. False when the port
  // refused one of them; what was begun is then ended again.
  bool OpenExtended(int32_t height, const Matrix2x3& m, const TextStyle& paragraph);
  bool OpenRestricted(const TextColumns& layout, int32_t height, int32_t upX, const Matrix2x3& frame,
                      const TextStyle& paragraph);
  // One run in the open paragraph (none for an empty text); a final run
  // ends the object. A refused run ends it too.
  void AddRun(const TextStyle& run, const GlbCharBuffer& glyphs, bool final);
  // Ends the object: its pending object data, the paragraph and the stream.
  void Finish();

 private:
  bool Open(bool restricted, const TextColumns& layout, int32_t height, int32_t word, const Matrix2x3& m,
            const TextStyle& paragraph);
  void Abandon();

  ImportCallbackContext& ctx_;
  DrawingPort& port_;
};

// The object data that structures inside the text collected goes to the
// text; the pending object ends with the text.
void FinishPendingObject(ImportCallbackContext& ctx);

// The frame of a restricted text: the text matrix widened or narrowed so
// that the natural width, expanded, fills the extent.
Matrix2x3 RestrictedTextFrame(Matrix2x3 matrix, double extentWidth, int64_t natural, double expansion);

// Opens the waiting restricted text, now that its whole width is known, and
// hands the port every run; the last ends the object.
void FlushPendingText(ImportCallbackContext& ctx, DrawingPort& port);

// A stream still open when the picture ends is ended there, so that the
// page can end.
int CloseOpenTextStream(ImportCallbackContext& ctx);

}  // namespace cgmimport
