// Temporary memory blocks of the host utility library: allocated locked,
// unlocked when filled, locked again to read, freed by whoever holds the
// handle.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/mbkutils/host_api.h"

struct MMTempBlock;
using MMHANDLE = MMTempBlock*;

// The largest block the host hands out.
inline constexpr size_t kMMTempMaxSize = size_t{256} << 20;

// A new block of size bytes, all zero, locked: *data points at it. Null (and
// *data null) when size is 0, too large, or memory ran out.
HOST_API MMHANDLE MMAllocLockTemp(size_t size, void** data);
HOST_API void* MMLockTemp(MMHANDLE block);
HOST_API void MMUnlockTemp(MMHANDLE block);
HOST_API size_t MMGetTempSize(MMHANDLE block);
// Frees the block; null is ignored.
HOST_API void MMFreeTemp(MMHANDLE block);
