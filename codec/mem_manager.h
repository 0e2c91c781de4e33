// The codec's allocator. Every reader and writer owns one and takes all its
// buffers from it, so a host can put the codec on a heap of its own.
#pragma once
#include <cstdint>

class MemManager {
 public:
  static constexpr uint64_t kDefaultGrowthStep = 8192;

  MemManager() = default;
  MemManager(const MemManager&) = delete;
  MemManager& operator=(const MemManager&) = delete;
  virtual ~MemManager() = default;

  // A block of at least size bytes, or null.
  virtual void* Alloc(uint64_t size);
  // count zeroed bytes, or null.
  virtual void* AllocZeroed(uint64_t count);
  // Frees *block (null is fine) and clears the caller's pointer.
  virtual void Free(void** block);
  // block resized to size bytes (possibly moved), or null (block untouched).
  virtual void* Realloc(void* block, uint64_t size);
  // The step by which growing buffers grow.
  virtual uint64_t GrowthStep();

 protected:
  uint64_t growthStep_ = kDefaultGrowthStep;
};

// Typed convenience over Free(void**).
template <typename T>
inline void CgmFree(MemManager* mm, T*& block) {
  void* p = const_cast<void*>(static_cast<const void*>(block));
  mm->Free(&p);
  block = nullptr;
}
