// Clip requests: CLIP RECTANGLE for the flavours that clip by rectangle,
// protection regions for the profiles that clip that way.
#include <algorithm>
#include <cstring>

#include "codec/writer_elements.h"
#include "export/cgm_export.h"
#include "filter/filter_messages.h"

using namespace filter;

namespace {

// Copies the bytes out, so the record needs no particular alignment; the caller checks for null.
template <typename T>
T ReadAt(const void* data, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof value);
  return value;
}

const void* ReadPointer(const void* data, size_t offset) {
  return reinterpret_cast<const void*>(ReadAt<uintptr_t>(data, offset));
}

// These flavours have a single rectangle with an on/off switch, so PISetClip ignores path clips
// for them.
bool ClipsByRectangle(uint32_t flavour) {
  return flavour == kFlavourCgm1 || flavour == kFlavourCgm2 || flavour == kFlavourActiveCgm;
}

}  // namespace

// Types 1 and 2 are bands across the full page width or height, 3 is a rectangle, 4 a path and 0
// no bounds. Depending on the flavour the clip becomes a clip rectangle or a numbered protection
// region, and its entry is pushed for PIResetClip to pop. Unknown types return 0 with nothing
// written.
int32_t WCgmExport::PISetClip(uint64_t clip, uint32_t combine) {
  const void* record = reinterpret_cast<const void*>(static_cast<uintptr_t>(clip));
  if (!record) {
    ReportError(record_, kMsgInvalidData);
    return 100;
  }
  const int32_t type = ReadAt<int32_t>(record, 0);
  // Read whatever the type, so a record must reach 24 bytes. A path keeps its count and pointers
  // there and reads them again below.
  const int32_t p1 = ReadAt<int32_t>(record, 8), p2 = ReadAt<int32_t>(record, 12);
  const int32_t p3 = ReadAt<int32_t>(record, 16), p4 = ReadAt<int32_t>(record, 20);
  const HostRect page = record_ ? record_->GetPageSizeRect() : HostRect{};
  const int32_t pageBottom = std::min(page.top, page.bottom), pageTop = std::max(page.top, page.bottom);
  ClipRegion region;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  switch (type) {
    case 0: break;
    case 1: x0 = page.left, y0 = p1, x1 = page.right, y1 = p2; break;
    case 2: x0 = p1, y0 = pageBottom, x1 = p2, y1 = pageTop; break;
    // The values come as top, left, bottom, right: 90, 10, 20, 70 gives corners (10, 20) and (70,
    // 90).
    case 3: x0 = p2, y0 = p3, x1 = p4, y1 = p1; break;
    case 4: region.kind = 4; break;
    default: return 0;
  }
  if (type != 4) {
    // The stored region is put in order, with top the larger y, while the corners written keep the
    // record's order.
    region.left = std::min(x0, x1), region.right = std::max(x0, x1);
    region.top = std::max(y0, y1), region.bottom = std::min(y0, y1);
  }
  const CgmPoint corners[2] = {HostToVdcPoint(x0, y0), HostToVdcPoint(x1, y1)};

  if (ClipsByRectangle(flavour_)) {
    if (type == 4) return 0;
    if (!Written(CgmWriteOnOffElement(writer_, kCgmClip, type == 0 ? 0 : 1))) return 100;
    if (!Written(CgmWriteTwoPointElement(writer_, kCgmClipRect, corners))) return 100;
    // Type 0 gets an entry too, so a later PIResetClip has something to take back.
    ClipEntry entry;
    entry.region = std::move(region);
    document_.currentState.AddClipEntry(std::move(entry));
    return 0;
  }
  if (!Traits().Has(kTraitProtectionClip)) return 0;

  const tagPOINT* points = nullptr;
  const uint8_t* nodes = nullptr;
  uint32_t count = 0;
  if (type == 4) {
    count = ReadAt<uint32_t>(record, 8);
    points = static_cast<const tagPOINT*>(ReadPointer(record, 16));
    nodes = static_cast<const uint8_t*>(ReadPointer(record, 24));
    if (!points || !nodes) {
      ReportError(record_, kMsgInvalidData);
      return 100;
    }
    // The region keeps its own copy of the path, so the caller's arrays need not outlive the call.
    region.points.reserve(count);
    for (uint32_t i = 0; i < count; ++i) region.points.push_back({points[i].x, points[i].y});
    region.nodes.assign(nodes, nodes + count);
  }
  // Counting starts at 1, and a number is used up even if a later write fails.
  const uint32_t number = ++protectionRegions_;
  document_.currentState.edgeVisibility = 0;
  if (!WriteEdgeVisibility()) return 100;
  if (!Written(CgmWriteIntegerElement(writer_, kCgmBegProtRegion, static_cast<int32_t>(number)))) return 100;
  if (type == 4) {
    if (!WritePathAsFigure(nullptr, points, nodes, count, true, nullptr, hostToVdc_)) return 100;
  } else if (!Written(CgmWriteTwoPointElement(writer_, kCgmRect, corners))) {
    return 100;
  }
  if (!Written(CgmWriteNoParamElement(writer_, kCgmEndProtRegion))) return 100;
  // Zero replaces the earlier clips: three entries take three PIResetClip calls, after the new
  // region is defined but before it takes effect. Other values keep them in force.
  if (combine == 0)
    while (!document_.currentState.clipEntries.empty())
      if (PIResetClip() != 0) return 100;
  // The 2 puts the region in force as a clip; PIResetClip lifts it with 1.
  if (!Written(CgmWriteIntegerPairElement(writer_, kCgmProtRegion, static_cast<int32_t>(number), 2))) return 100;
  ClipEntry entry;
  entry.regionIndex = number;
  // This bit tells PIResetClip to switch off a protection region instead of the clip rectangle.
  entry.flags = 1;
  entry.indicator = 2;
  entry.region = std::move(region);
  document_.currentState.AddClipEntry(std::move(entry));
  return 0;
}

int32_t WCgmExport::PIResetClip() {
  auto& entries = document_.currentState.clipEntries;
  if (entries.empty()) return 0;
  // Copied because the pop destroys the original. The entry stays popped even if the write fails,
  // and an empty stack counts as success.
  const ClipEntry top = entries.back();
  entries.pop_back();
  const int status = (top.flags & 1)
                         ? CgmWriteIntegerPairElement(writer_, kCgmProtRegion, static_cast<int32_t>(top.regionIndex), 1)
                         : CgmWriteOnOffElement(writer_, kCgmClip, 0);
  return Written(status) ? 0 : 100;
}
