// The path machinery every drawing callback shares: VDC points to host
// points, the hand-off of a path to a figure or a symbol recording, and the
// drawing of paths whose subpaths need separate fill and outline passes.
#pragma once
#include <cstdint>
#include <vector>

#include "codec/cgm_records.h"
#include "import/host_port.h"
#include "import/import_context.h"
#include "model/document.h"

namespace cgmimport {

// Node bytes of host paths.
enum : uint8_t {
  kNodeOpenStart = 0x04,
  kNodeClosedStart = 0x0C,
  kNodeLine = 0x44,
  kNodeCloseLine = 0x48,
  kNodeHiddenLine = 0x05,
  kNodeSetStart = 0x0D,
  kNodeSetLine = 0x45,
  kNodeSetClose = 0x4D,
  kNodeCloseBit = 0x08,
};

// Rounded half away from zero, integer or real by each value's tag.
void VdcPointsToPoints(const CgmPoint* points, uint32_t count, HostPoint* out);

// The points through the VDC-to-host matrix straight to host points, as
// TransformVdcPoints followed by VdcPointsToPoints: integer VDC truncated
// toward zero, real VDC rounded half away from zero, both saturating.
// Answers their bounding box, as GetPointsBBox would.
HostRect VdcToHostPoints(const Matrix2x3& m, const CgmPoint* points, uint32_t count, HostPoint* out);

HostRect GetPointsBBox(const HostPoint* points, uint32_t count);

// Takes the path for an open figure or compound, or records it in a
// symbol-library document; 1 when taken, 0 for an incomplete context.
int StorePathSegment(ImportCallbackContext& ctx, std::vector<HostPoint>&& points, std::vector<uint8_t>&& nodes,
                     uint32_t elementCode);

// Records the path with the attribute state of this moment, as a
// symbol-library document keeps its primitives.
void RecordPathPrimitive(ImportCallbackContext& ctx, std::vector<HostPoint>&& points, std::vector<uint8_t>&& nodes,
                         uint32_t elementCode);

// True while paths go to StorePathSegment instead of the port.
inline bool PathsAreCollected(const WCGMDocument& doc) { return doc.collectingPieces == 1 || doc.mode() == 1; }

int32_t DrawPolyCurve(DrawingPort& port, const DispAttrib& attr, uint32_t count, const HostPoint* points,
                      const uint8_t* nodes, const HostRect& bounds);

// 1 when the path needs no change for filling.
int NormalizePathNodeFlags(const uint8_t* nodes, uint32_t count, std::vector<uint8_t>* out);
void SplitClosedSubpaths(const HostPoint* points, const uint8_t* nodes, uint32_t count, std::vector<HostPoint>* outPoints,
                         std::vector<uint8_t>* outNodes);

// One more object in the innermost open application structure.
inline void CountObjectInGroup(WCGMDocument& doc) {
  if (!doc.apsStack.empty() && doc.apsStack.back()) ++doc.apsStack.back()->objectCount;
}

}  // namespace cgmimport
