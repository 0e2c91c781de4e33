/*
 * Composes matrices, limits dash lists, asks gradient colours how they blend, and converts
 * line-end shapes to and from a packed memory block. The reader and the writer of that block share
 * one byte layout, so an offset or size changed in one has to change in the other. The create
 * functions allocate without throwing and answer null when memory runs out; each result goes back
 * to its matching destroy function.
 */
#include "host/fengfx/disp_attrib.h"

#include <cstring>
#include <new>

// Multiplies the two maps as if both had a third row 0 0 1. A doubling after a shift of x by 10
// gives m[2] = 2·10 + 0 = 20; the opposite order would give 10.
MATRIX MATRIX::After(const MATRIX& o) const {
  MATRIX r;
  r.m[0] = m[0] * o.m[0] + m[1] * o.m[3];
  r.m[1] = m[0] * o.m[1] + m[1] * o.m[4];
  r.m[2] = m[0] * o.m[2] + m[1] * o.m[5] + m[2];
  r.m[3] = m[3] * o.m[0] + m[4] * o.m[3];
  r.m[4] = m[3] * o.m[1] + m[4] * o.m[4];
  r.m[5] = m[3] * o.m[2] + m[4] * o.m[5] + m[5];
  return r;
}

void VGE_OUTLINE::SetDashes(const uint32_t* elements, size_t count) {
  if (!elements) count = 0;
  if (count > kOutlineMaxDashes) count = kOutlineMaxDashes;
  dashes.assign(elements, elements + count);
}

bool CLR_FOUNTCOLOR_ARRAY::HasHSBBlends() const {
  for (const auto& c : colours)
    if (c.blendMethod == 1) return true;
  return false;
}

// A linear blend whose midpoint is moved off 50 counts too; HSB colours do not, whatever their
// midpoint.
bool CLR_FOUNTCOLOR_ARRAY::HasNonLinearBlends() const {
  for (const auto& c : colours)
    if (c.blendMethod == 2 || (c.blendMethod == 0 && c.blendValue != 50)) return true;
  return false;
}

namespace {

uint16_t ReadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

bool ReadLineEndShape(MMHANDLE block, LineEndShape* shape) {
  shape->points.clear();
  shape->nodes.clear();
  const size_t size = MMGetTempSize(block);
  const auto* bytes = static_cast<const uint8_t*>(MMLockTemp(block));
  if (!bytes) return false;
  bool ok = false;
  if (size >= kLineEndPointsBase) {
    const size_t n = ReadU16(bytes + kLineEndCountOffset);
    // The node bytes must end before the count word, the points inside the block.
    if (n > 0 && kLineEndNodesOffset + n <= kLineEndCountOffset && kLineEndPointsBase + n + 8 * n <= size) {
      shape->nodes.assign(bytes + kLineEndNodesOffset, bytes + kLineEndNodesOffset + n);
      shape->points.resize(n);
      for (size_t i = 0; i < n; ++i) {
        // The points start at 272 + n, which is often not a multiple of four, so they are copied
        // out instead of read through an int32_t pointer.
        int32_t xy[2];
        std::memcpy(xy, bytes + kLineEndPointsBase + n + 8 * i, sizeof xy);
        shape->points[i] = {xy[0], xy[1]};
      }
      ok = true;
    }
  }
  MMUnlockTemp(block);
  return ok;
}

MMHANDLE MakeLineEndBlock(const LineEndShape& shape) {
  const size_t n = shape.points.size();
  // The node bytes from 10 must end by 264, which allows at most 254 points.
  if (n == 0 || n != shape.nodes.size() || kLineEndNodesOffset + n > kLineEndCountOffset) return nullptr;
  void* data = nullptr;
  // This is 128 bytes more than the layout's 272 + 9n: four points get 436 bytes and use 308.
  MMHANDLE block = MMAllocLockTemp((n + 34) * 8 + n + 128, &data);
  if (!block) return nullptr;
  auto* bytes = static_cast<uint8_t*>(data);
  std::memcpy(bytes + kLineEndNodesOffset, shape.nodes.data(), n);
  const uint16_t words[3] = {static_cast<uint16_t>(n), static_cast<uint16_t>(n + 268), 0};
  std::memcpy(bytes + kLineEndCountOffset, words, sizeof words);
  for (size_t i = 0; i < n; ++i) {
    const int32_t xy[2] = {shape.points[i].x, shape.points[i].y};
    std::memcpy(bytes + kLineEndPointsBase + n + 8 * i, xy, sizeof xy);
  }
  MMUnlockTemp(block);
  return block;
}

VGE_FILL* VGECreateFillInstance(uint16_t type) {
  auto* fill = new (std::nothrow) VGE_FILL;
  if (fill) fill->type = type;
  return fill;
}
void VGEDestroyFillInstance(VGE_FILL* fill) { delete fill; }
VGE_OUTLINE* VGECreateOutlineInstance() { return new (std::nothrow) VGE_OUTLINE; }
void VGEDestroyOutlineInstance(VGE_OUTLINE* outline) { delete outline; }
VGE_LENS* VGECreateLensInstance(uint16_t kind) {
  auto* lens = new (std::nothrow) VGE_LENS;
  if (lens) lens->kind = kind;
  return lens;
}
void VGEDestroyLensInstance(VGE_LENS* lens) { delete lens; }
