// How the host breaks a text into glyph runs for an export module.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/fenflt/pi_port_table.h"
#include "host/mbkutils/host_api.h"

namespace host {

// Receives the runs of one text.
class HOST_API PIGlyphRunSink {
 public:
  // One run: count glyphs and as many positions (or null); reverse when the
  // positions run from the last glyph to the first. False: not taken.
  virtual bool OutputGlyphRun(const CGlbChar* glyphs, size_t count, const tagPOINT* points, bool reverse) = 0;

 protected:
  ~PIGlyphRunSink() = default;
};

// Whether a port that does not say otherwise gets text as glyph runs.
HOST_API bool PIDTShouldBreakupGlyphRunsDefault();

// Hands the text to the sink in runs of glyphs that stand together. This
// host breaks a text only at glyphs with character 0, which stand for
// nothing. Answers 0 when every run was taken, else 100.
HOST_API int32_t OutputTextGlyphRuns(PIGlyphRunSink& sink, const PI_ATEXT& text);

// The host's default for unknown information codes of a port: 0, nothing known.
HOST_API int32_t UUTL_DefaultRequest(void* port, uint32_t code, void* data);

}  // namespace host
