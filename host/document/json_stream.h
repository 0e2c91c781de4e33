// The JSON writer's streaming form, for saving a document without holding
// the whole of its text in memory.
#pragma once
#include "host/document/host_document.h"
#include "host/document/piece_buffer.h"

namespace host {

// Writes the text WriteJson makes to sink, in pieces of a bounded size.
// False when the sink refused a piece.
bool StreamJson(const HostDocument& doc, const PieceSink& sink);

}  // namespace host
