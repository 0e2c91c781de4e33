/*
 * Splits a text at its zero characters and hands each stretch to a sink, going on after a refused
 * run but answering failure at the end.
 */
#include "host/fenflt/glyph_runs.h"

namespace host {

bool PIDTShouldBreakupGlyphRunsDefault() { return false; }

int32_t OutputTextGlyphRuns(PIGlyphRunSink& sink, const PI_ATEXT& text) {
  if (!text.glyphs) return pi::kOk;
  bool allTaken = true;
  size_t start = 0;
  const size_t count = text.glyphCount;
  // The extra round at i == count closes the last run: characters a, b, 0, c give runs of 2 from
  // index 0 and 1 from index 3.
  for (size_t i = 0; i <= count; ++i) {
    if (i < count && text.glyphs[i].ch != 0) continue;
    if (i > start)
      allTaken = sink.OutputGlyphRun(text.glyphs + start, i - start, text.points ? text.points + start : nullptr,
                                     false) && allTaken;
    start = i + 1;
  }
  return allTaken ? pi::kOk : pi::kFailed;
}

int32_t UUTL_DefaultRequest(void*, uint32_t, void*) { return 0; }

}  // namespace host
