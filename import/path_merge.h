// The pieces that drawing callbacks collect while a figure, protection region
// or compound is open, merged into one host path.
#pragma once
#include <cstdint>
#include <vector>

#include "model/document.h"

namespace cgmimport {

// Pieces by element code: open paths (lines, open arcs, curves), closed
// shapes, and the markers CONNECTING EDGE and NEW REGION. The end of a figure
// is a piece of its own, coded END FIGURE.
bool IsOpenPrimitive(uint32_t elementCode);
bool IsClosedPrimitive(uint32_t elementCode);
bool IsPieceMarker(uint32_t elementCode);

// Node count of the merged figure path: exactly what FillFigurePath appends.
uint64_t CountFigurePoints(const std::vector<PathPiece>& pieces);

// The figure's pieces up to its end piece as one path of closed subpaths.
// The vectors are replaced; may throw std::bad_alloc.
void FillFigurePath(const std::vector<PathPiece>& pieces, std::vector<HostPoint>* points,
                    std::vector<uint8_t>* nodes);

// The open pieces of a compound as one continuous path; closed pieces take
// no part. May throw std::bad_alloc.
void MergeCompoundLine(const std::vector<PathPiece>& pieces, std::vector<HostPoint>* points,
                       std::vector<uint8_t>* nodes);

// Called before a CONNECTING EDGE or NEW REGION marker is appended. A marker
// between two other markers changes nothing in the merge, so a run of markers
// keeps only its first and last: a file of nothing but markers cannot grow
// the list.
void TrimMarkerRun(std::vector<PathPiece>& pieces);

}  // namespace cgmimport
