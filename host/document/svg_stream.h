// The SVG writer's streaming form, for saving a document without holding
// its drawing in memory.
#pragma once
#include <cstddef>

#include "host/document/host_document.h"
#include "host/document/piece_buffer.h"

namespace host {

// Writes pages [first, first + count) side by side as one SVG to sink, in
// pieces of a bounded size. False when the pages are out of range or the
// sink refused a piece.
bool StreamSvg(const HostDocument& doc, const SvgOptions& options, size_t first, size_t count, const PieceSink& sink);

}  // namespace host
