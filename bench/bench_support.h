// What the import benchmarks share: a writer sink into a file, integer VDC
// points, the process's peak memory, and one timed import into a document.
#pragma once
#include <sys/resource.h>

#include <chrono>
#include <cstdint>

#include "codec/cgm_writer.h"
#include "codec/data_manager.h"
#include "filter/filter_entry.h"
#include "host/document/host_document.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fengfx/udi_port.h"
#include "platform/file.h"
#include "platform/temp_file.h"

namespace bench_support {

class FileSink : public DataManagerF {
 public:
  explicit FileSink(platform::FileHandle h) : h_(h) {}
  uint32_t Write(const uint8_t* bytes, uint64_t size) override { return platform::WriteFile(h_, bytes, size) ? 0 : 1; }

 private:
  platform::FileHandle h_;
};

inline CgmPoint Point(int32_t x, int32_t y) {
  CgmPoint p{};
  p.x.tag = p.y.tag = kCgmVdcInteger;
  p.x.i = x;
  p.y.i = y;
  return p;
}

// Peak resident memory of this process so far, in KiB.
inline long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct TimedImport {
  int result = 0;  // FilterEntry's: 1 is success
  double seconds = 0;
};

// Command 1 on the file, already at its start, into doc on a letter page.
inline TimedImport ImportInto(platform::TempFile& file, host::HostDocument& doc) {
  UDIPORT port(&doc);
  // The files here are larger than one import may draw by default: the
  // benchmarks measure the reading, not the host's limits (0: none).
  port.SetBudget(UDIIMPORTBUDGET{0, 0, 0});
  FLTCLIPDATA record;
  record.SetFileName(file.path());
  record.SetFileHandle(file.handle());
  record.SetUDIPort(&port);
  record.SetPageRect(HostRect{-1079500, 1397000, 1079500, -1397000});
  const auto t0 = std::chrono::steady_clock::now();
  TimedImport timed;
  timed.result = filter::FilterEntry(1, &record);
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return timed;
}

}  // namespace bench_support
