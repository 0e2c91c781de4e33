/*
 * Checks that the process lock can be taken again by the thread that holds it, shuts out other
 * threads, and is released when its guards leave scope.
 */
#include "platform/process_lock.h"

#include <future>

#include <gtest/gtest.h>

namespace {

// Probes from a new thread, since a recursive lock would let its holder in.
bool FreeForAnotherThread() {
  return std::async(std::launch::async, [] {
           if (!platform::ProcessLock().try_lock()) return false;
           platform::ProcessLock().unlock();
           return true;
         }).get();
}

TEST(ProcessLock, GuardIsRecursiveAndReleasesOnScopeEnd) {
  {
    platform::ProcessLockGuard outer;
    platform::ProcessLockGuard inner;  // a host callback re-entering on the same thread
    EXPECT_FALSE(FreeForAnotherThread());
  }
  EXPECT_TRUE(FreeForAnotherThread());
}

TEST(ProcessLock, ReleasedWhenAnExceptionLeaves) {
  try {
    platform::ProcessLockGuard g;
    throw 1;
  } catch (int) {
  }
  EXPECT_TRUE(FreeForAnotherThread());
}

}  // namespace
