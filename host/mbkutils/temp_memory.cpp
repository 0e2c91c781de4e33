/*
 * Hands out zeroed heap blocks whose address serves as the handle. The lock count is bookkeeping:
 * locking and unlocking change it, but freeing does not consult it.
 */
#include "host/mbkutils/temp_memory.h"

#include <new>
#include <vector>

struct MMTempBlock {
  std::vector<uint8_t> bytes;
  int locks = 0;
};

MMHANDLE MMAllocLockTemp(size_t size, void** data) {
  if (data) *data = nullptr;
  if (size == 0 || size > kMMTempMaxSize) return nullptr;
  auto* block = new (std::nothrow) MMTempBlock;
  if (!block) return nullptr;
  // The vector reports lack of memory by throwing; callers get null instead.
  try {
    block->bytes.assign(size, 0);
  } catch (const std::bad_alloc&) {
    delete block;
    return nullptr;
  }
  block->locks = 1;
  if (data) *data = block->bytes.data();
  return block;
}

void* MMLockTemp(MMHANDLE block) {
  if (!block) return nullptr;
  ++block->locks;
  // bytes keeps its size after allocation, so every lock yields the same address.
  return block->bytes.data();
}

void MMUnlockTemp(MMHANDLE block) {
  // The count stops at zero, so an extra unlock has no effect.
  if (block && block->locks > 0) --block->locks;
}

size_t MMGetTempSize(MMHANDLE block) { return block ? block->bytes.size() : 0; }

void MMFreeTemp(MMHANDLE block) { delete block; }
