#include "filter/filter_entry.h"

#include "platform/process_lock.h"

namespace filter {

int FilterEntry(int command, FLTCLIPDATA* record) {
  platform::ProcessLockGuard lock;
  (void)record;
  switch (command) {
    case 2: case 8: case 10:
      return 1;
    default:
      return 0;
  }
}

}  // namespace filter
