/*
 * Forwards the codec's allocations to the C heap, raising zero sizes to one byte.
 */
#include "codec/mem_manager.h"

#include <cstdlib>

void* MemManager::Alloc(uint64_t size) {
  if (size == 0) size = 1;  // a valid block even for empty requests
  return std::malloc(static_cast<size_t>(size));
}

void* MemManager::AllocZeroed(uint64_t count) {
  if (count == 0) count = 1;
  return std::calloc(1, static_cast<size_t>(count));
}

void MemManager::Free(void** block) {
  if (block == nullptr) return;
  std::free(*block);
  *block = nullptr;
}

void* MemManager::Realloc(void* block, uint64_t size) {
  // A realloc to zero bytes may free the block and return null, which callers would take for a
  // failure that left it intact.
  if (size == 0) size = 1;
  return std::realloc(block, static_cast<size_t>(size));
}

uint64_t MemManager::GrowthStep() { return growthStep_; }
