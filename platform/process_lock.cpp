/*
 * Builds the shared mutex on first call and returns it.
 */
#include "platform/process_lock.h"

namespace platform {

std::recursive_mutex& ProcessLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace platform
