// The SVG writer's streaming form, for saving a document without holding
// its drawing in memory.
#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

#include "host/document/host_document.h"

namespace host {

// Takes the next piece of the SVG text; false stops the writing.
using SvgSink = std::function<bool(std::string_view piece)>;

// Writes pages [first, first + count) side by side as one SVG to sink, in
// pieces of a bounded size. False when the pages are out of range or the
// sink refused a piece.
bool StreamSvg(const HostDocument& doc, const SvgOptions& options, size_t first, size_t count, const SvgSink& sink);

}  // namespace host
