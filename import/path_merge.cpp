#include "import/path_merge.h"

#include <algorithm>
#include <optional>

#include "codec/vocabulary.h"
#include "import/host_paths.h"

namespace cgmimport {

bool IsOpenPrimitive(uint32_t code) {
  switch (code) {
    case kCgmLine: case kCgmEllipArc: case kCgmIncrLine: case kCgmDisjtLine: case kCgmIncrDisjtLine:
    case kCgmArc3Pt: case kCgmArcCtr: case kCgmArcCtrRev: case kCgmHyperbArc: case kCgmParabArc:
    case kCgmNub: case kCgmNurb: case kCgmPolyBezier:
      return true;
    default: return false;
  }
}

bool IsClosedPrimitive(uint32_t code) {
  switch (code) {
    case kCgmPolygon: case kCgmEllipse: case kCgmIncrPolygon: case kCgmPolygonSet: case kCgmIncrPolygonSet:
    case kCgmRect: case kCgmCircle: case kCgmArc3PtClose: case kCgmArcCtrClose: case kCgmEllipArcClose:
      return true;
    default: return false;
  }
}

bool IsPieceMarker(uint32_t code) { return code == kCgmConnEdge || code == kCgmNewRegion; }

namespace {

enum : uint8_t { kMergeLine = 0x48, kMergeStart = 0x0C };

// A piece's usable length: its arrays should agree, and a piece whose arrays
// do not is read no further than the shorter.
size_t Length(const PathPiece& p) { return std::min(p.points.size(), p.nodes.size()); }

// The one walk behind both the count and the merge, so that the arrays sized
// from the count always hold what the merge writes.
template <typename Sink>
void WalkFigure(const std::vector<PathPiece>& pieces, Sink& sink) {
  std::optional<HostPoint> start;  // first point of the current subpath
  bool newSubpath = true;
  std::optional<uint8_t> carriedFirstNode;  // set by the piece before
  const size_t count = pieces.size();
  auto appendStart = [&](uint8_t node) {
    if (start) sink.Point(*start, node);
  };
  for (size_t i = 0; i < count; ++i) {
    const PathPiece& p = pieces[i];
    const PathPiece* prev = i > 0 ? &pieces[i - 1] : nullptr;
    const PathPiece* next = i + 1 < count ? &pieces[i + 1] : nullptr;
    const size_t length = Length(p);
    const bool open = IsOpenPrimitive(p.elementCode);
    uint8_t firstNode = length > 0 ? p.nodes[0] : 0;
    if (carriedFirstNode) firstNode = *carriedFirstNode;
    carriedFirstNode.reset();
    // A piece with points after markers that left no subpath begun starts one.
    if (newSubpath || (!start && length > 0)) {
      if (length > 0) {
        start = p.points[0];
        if (open) firstNode = static_cast<uint8_t>(firstNode | kNodeCloseBit);
      }
      newSubpath = false;
    }
    const bool prevOpen = prev && IsOpenPrimitive(prev->elementCode);
    const bool nextOpen = next && IsOpenPrimitive(next->elementCode);
    if (open) {
      sink.Piece(p, length, firstNode);
      if (nextOpen) {
        // The next piece goes on with a line from here.
        if (Length(*next) > 0) carriedFirstNode = static_cast<uint8_t>((next->nodes[0] & 0x3F) | 0x40);
      } else if (next && IsClosedPrimitive(next->elementCode)) {
        appendStart(kMergeLine);
        newSubpath = true;
      }
    } else if (IsClosedPrimitive(p.elementCode)) {
      sink.Piece(p, length, firstNode);
      if (nextOpen) newSubpath = true;
    } else if (p.elementCode == kCgmConnEdge) {
      // Before anything is drawn there is nothing to connect from.
      if (nextOpen && Length(*next) > 0 && !sink.Empty()) {
        sink.Point(next->points[0], kMergeLine);
      } else {
        newSubpath = true;
        if (prevOpen) appendStart(kMergeLine);
      }
    } else if (p.elementCode == kCgmNewRegion) {
      newSubpath = true;
      if (prevOpen) appendStart(kMergeStart);
    } else if (p.elementCode == kCgmEndFigure) {
      if (prev && !IsPieceMarker(prev->elementCode)) {
        const size_t prevLength = Length(*prev);
        if (prevLength > 0 && start && !(prev->points[prevLength - 1] == *start))
          appendStart(kMergeStart);
        else
          sink.CloseLast();
      }
      return;
    }
  }
}

struct CountSink {
  uint64_t n = 0;
  bool Empty() const { return n == 0; }
  void Point(const HostPoint&, uint8_t) { ++n; }
  void Piece(const PathPiece&, size_t length, uint8_t) { n += length; }
  void CloseLast() {}
};

struct FillSink {
  std::vector<HostPoint>& points;
  std::vector<uint8_t>& nodes;
  bool Empty() const { return nodes.empty(); }
  void Point(const HostPoint& p, uint8_t node) {
    points.push_back(p);
    nodes.push_back(node);
  }
  void Piece(const PathPiece& p, size_t length, uint8_t firstNode) {
    if (length == 0) return;
    points.insert(points.end(), p.points.begin(), p.points.begin() + static_cast<std::ptrdiff_t>(length));
    nodes.push_back(firstNode);
    nodes.insert(nodes.end(), p.nodes.begin() + 1, p.nodes.begin() + static_cast<std::ptrdiff_t>(length));
  }
  void CloseLast() {
    if (!nodes.empty()) nodes.back() = static_cast<uint8_t>((nodes.back() & 0xFB) | kNodeCloseBit);
  }
};

}  // namespace

uint64_t CountFigurePoints(const std::vector<PathPiece>& pieces) {
  CountSink sink;
  WalkFigure(pieces, sink);
  return sink.n;
}

void FillFigurePath(const std::vector<PathPiece>& pieces, std::vector<HostPoint>* points,
                    std::vector<uint8_t>* nodes) {
  points->clear();
  nodes->clear();
  const uint64_t n = CountFigurePoints(pieces);
  points->reserve(n);
  nodes->reserve(n);
  FillSink sink{*points, *nodes};
  WalkFigure(pieces, sink);
}

void MergeCompoundLine(const std::vector<PathPiece>& pieces, std::vector<HostPoint>* points,
                       std::vector<uint8_t>* nodes) {
  points->clear();
  nodes->clear();
  uint64_t total = 0;
  for (const PathPiece& p : pieces)
    if (IsOpenPrimitive(p.elementCode)) total += Length(p);
  points->reserve(total);
  nodes->reserve(total);
  for (const PathPiece& p : pieces) {
    const size_t length = Length(p);
    if (!IsOpenPrimitive(p.elementCode) || length == 0) continue;
    // Every piece after the first taken goes on with a line, so that the
    // compound is one continuous path that still begins with a start node.
    const bool first = nodes->empty();
    points->insert(points->end(), p.points.begin(), p.points.begin() + static_cast<std::ptrdiff_t>(length));
    nodes->insert(nodes->end(), p.nodes.begin(), p.nodes.begin() + static_cast<std::ptrdiff_t>(length));
    if (!first) {
      uint8_t& node = (*nodes)[nodes->size() - length];
      node = static_cast<uint8_t>((node & 0x3F) | 0x40);
    }
  }
}

void TrimMarkerRun(std::vector<PathPiece>& pieces) {
  const size_t n = pieces.size();
  if (n >= 2 && IsPieceMarker(pieces[n - 1].elementCode) && IsPieceMarker(pieces[n - 2].elementCode))
    pieces.pop_back();
}

}  // namespace cgmimport
