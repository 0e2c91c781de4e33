// The one process-wide lock that serialises every entry into the module. It is
// recursive because a host callback may re-enter the entry on the same thread.
#pragma once
#include <mutex>

namespace platform {

std::recursive_mutex& ProcessLock();

// Held for the lifetime of the guard.
class ProcessLockGuard {
 public:
  ProcessLockGuard() : lock_(ProcessLock()) {}
  ProcessLockGuard(const ProcessLockGuard&) = delete;
  ProcessLockGuard& operator=(const ProcessLockGuard&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

}  // namespace platform
