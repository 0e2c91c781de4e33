// The host text object that a TEXT or RESTRICTED TEXT opens and a FINAL
// element closes, carried across elements by the document's stream flag.
#pragma once
#include <cstdint>

#include "import/host_port.h"
#include "import/import_context.h"

class GlbCharBuffer;

namespace cgmimport {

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

// A stream still open when the picture ends is ended there, so that the
// page can end.
int CloseOpenTextStream(ImportCallbackContext& ctx);

}  // namespace cgmimport
