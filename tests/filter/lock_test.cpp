// The process-wide lock around every command.
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filter/filter_entry.h"
#include "host/fenflt/flt_clip_data.h"
#include "platform/process_lock.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

namespace {

// Tries the lock from a separate thread, because the lock is recursive and the thread holding it
// would always succeed. The unlock has to happen on that same thread, and get() waits for its
// answer.
bool LockIsFree() {
  return std::async(std::launch::async, [] {
           if (!platform::ProcessLock().try_lock()) return false;
           platform::ProcessLock().unlock();
           return true;
         }).get();
}

TEST(FilterEntryLock, CommandsOfManyThreadsNeverOverlap) {
  testing_support::ScopedTempDir config;
  testing_support::ScopedEnv env("XDG_CONFIG_HOME", config.path().c_str());
  const std::string file = config.Write("a.cgm", "BEGMF \"a\";");

  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> calls{0};
  // The host hears the simplify mode from inside command 3; a second thread
  // in there at the same time would show here.
  auto listener = [&](int32_t) {
    // The old count is returned, so anything but 0 means another thread is already inside the
    // listener.
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    std::this_thread::yield();
    // Staying inside for a while makes an overlap likely to be caught if the lock fails to prevent
    // it.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    calls.fetch_add(1);
    inside.fetch_sub(1);
  };
  constexpr int kThreads = 8, kRounds = 40;
  std::vector<std::thread> threads;
  std::atomic<int> recognised{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        // Each round has its own record, so the threads meet only in the lock and the shared
        // counters.
        FLTCLIPDATA record;
        record.SetFileName(platform::Utf8ToUtf16(file));
        record.SetSimplifyModeListener(listener);
        recognised.fetch_add(filter::FilterEntry(3, &record));
        // Runs from -1 to 11 and starts over: round 0 gives -1, round 12 gives 11, round 13 gives
        // -1 again. Round 4 gives 3, which is skipped since it would call the listener once more
        // and break the total of 8 * 40 = 320.
        const int other = i % 13 - 1;  // the other commands, failing ones too
        if (other != 3) filter::FilterEntry(other, &record);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(calls.load(), kThreads * kRounds);
  EXPECT_EQ(recognised.load(), kThreads * kRounds);
  EXPECT_TRUE(LockIsFree());
}

TEST(FilterEntryLock, ReleasedOnEveryReturn) {
  FLTCLIPDATA record;
  // A file that cannot be opened sends commands that read it down their failure path, where the
  // lock must be released as well.
  record.SetFileName(u"/nonexistent/file.cgm");
  for (int command = -1; command <= 12; ++command) {
    filter::FilterEntry(command, &record);
    EXPECT_TRUE(LockIsFree()) << "command " << command;
    filter::FilterEntry(command, nullptr);
    EXPECT_TRUE(LockIsFree()) << "command " << command << " without a record";
  }
}

TEST(FilterEntryLock, HostMayReenterFromInsideACommand) {
  FLTCLIPDATA record;
  // Starts at a value that differs from both 0 and 1, so a listener that is never called fails the
  // check.
  int inner = -1;
  record.SetSimplifyModeListener([&](int32_t) {
    FLTCLIPDATA other;
    inner = filter::FilterEntry(2, &other);  // same thread: the lock is recursive
  });
  filter::FilterEntry(3, &record);
  EXPECT_EQ(inner, 1);
  EXPECT_TRUE(LockIsFree());
}

}  // namespace
