// Codec throughput: writes and reads a drawing of POLYLINE and POLYGON
// elements of about 50 MB, in binary with 16-bit integer VDC, in binary with
// real VDC and in clear text, single thread, and prints MB/s.
//
//   codec_throughput                  all measurements (files in a temporary folder)
//   codec_throughput memory           the same, reading from memory sources only
//   codec_throughput generate DIR     only write the three metafiles into DIR
//   codec_throughput read FILE        only read FILE, touching every point
//                                     (for /usr/bin/time -v: peak resident set)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/cgm_reader.h"
#include "codec/data_manager.h"
#include "codec/writer_elements.h"
#include "platform/file.h"
#include "platform/wide_text.h"

namespace {

// Builds one fixed drawing and pushes it through the codec in three flavours. WriteDrawing sends
// it to a sink that either counts bytes or stores them in a file; ReadSource runs a reader over a
// memory or file source and gathers totals through OnPoints. RunAll ties these together: it
// generates the files first, since both kinds of read need them, then times writing and reading
// for each flavour and removes the files. The generate and read forms of the command use the same
// pieces singly.
constexpr uint64_t kTargetBytes = 50ull << 20;
// Rates here are in units of 1,048,576 bytes, so the 50 MB target is 52,428,800 bytes.
constexpr double kMB = 1024.0 * 1024.0;

enum class Flavour { kBinaryInteger, kBinaryReal, kClearText };

const char* FlavourName(Flavour f) {
  switch (f) {
    case Flavour::kBinaryInteger: return "binary, 16-bit integer VDC";
    case Flavour::kBinaryReal: return "binary, real VDC";
    default: return "clear text";
  }
}

// A sink that only counts: the write measurements time the codec, not a disk.
class CountingSink : public DataManagerF {
 public:
  uint32_t Write(const uint8_t*, uint64_t size) override {
    bytes += size;
    return 0;
  }
  uint64_t bytes = 0;
};

// Returns 0 on success and 1 on failure, as the writer's status expects. The handle is borrowed,
// so its owner must outlive the sink. The count grows before the write is tried, so it is
// meaningful only when the writing succeeded.
class FileSink : public DataManagerF {
 public:
  explicit FileSink(platform::FileHandle h) : h_(h) {}
  uint32_t Write(const uint8_t* b, uint64_t n) override {
    bytes += n;
    return platform::WriteFile(h_, b, n) ? 0 : 1;
  }
  uint64_t bytes = 0;

 private:
  platform::FileHandle h_;
};

// The drawing: shapes of 20 to 400 points from a fixed pseudo-random walk,
// repeated until the binary integer form reaches the target size.
struct Drawing {
  // Both lists hold the same shapes at the same indexes; the real coordinates are the integer ones
  // divided by 16.
  std::vector<std::vector<CgmPoint>> integerShapes;
  std::vector<std::vector<CgmPoint>> realShapes;
  uint64_t elements = 0;  // polylines and polygons in the whole drawing
};

Drawing MakeDrawing() {
  Drawing d;
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  // A xorshift generator: the fixed seed gives the same drawing on every run, and it must not be
  // zero, because zero would only ever yield zero.
  auto next = [&seed]() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  uint64_t bytes = 0;
  for (int s = 0; s < 1000; ++s) {
    // The remainder is 0 to 380, giving 20 to 400 points.
    uint32_t n = 20 + static_cast<uint32_t>(next() % 381);
    std::vector<CgmPoint> ip(n), rp(n);
    int32_t x = static_cast<int32_t>(next() % 60000) - 30000;
    int32_t y = static_cast<int32_t>(next() % 60000) - 30000;
    for (uint32_t i = 0; i < n; ++i) {
      x += static_cast<int32_t>(next() % 201) - 100;
      y += static_cast<int32_t>(next() % 201) - 100;
      // Halving pulls a stray coordinate back so that it fits 16 bits: a step from 31990 to 32050
      // becomes 16025.
      if (x > 32000 || x < -32000) x /= 2;
      if (y > 32000 || y < -32000) y /= 2;
      ip[i].x.tag = ip[i].y.tag = kCgmVdcInteger;
      ip[i].x.i = x;
      ip[i].y.i = y;
      rp[i].x.tag = rp[i].y.tag = kCgmVdcReal;
      // Dividing by a power of two is exact, so the real form adds fractions without rounding.
      rp[i].x.r = x / 16.0;
      rp[i].y.r = y / 16.0;
    }
    // Four bytes per point in 16-bit integers, plus four for the long-form element header, which
    // even the smallest shape (80 bytes of points) needs.
    bytes += 4ull * n + 4;
    d.integerShapes.push_back(std::move(ip));
    d.realShapes.push_back(std::move(rp));
  }
  // The division drops the remainder and one more pass makes up for it, so the target is always
  // passed. With an average of 210 points a pass is 844,000 bytes: 52,428,800 / 844,000 gives 62,
  // hence 63,000 elements.
  d.elements = kTargetBytes / bytes * 1000 + 1000;
  return d;
}

// Writes the whole drawing; the status of the writer.
int WriteDrawing(const Drawing& d, Flavour f, DataManagerF* sink) {
  CgmWriterHandle w = nullptr;
  if (CgmWriterCreate(&w, sink, f != Flavour::kClearText) != 0) return -1;
  CgmString name{5, reinterpret_cast<const uint8_t*>("bench")};
  CgmWriteStringElement(w, kCgmBegMf, &name);
  CgmWriteIntegerElement(w, kCgmMfVersion, 1);
  // VDC TYPE belongs to the metafile descriptor, so it must precede the first picture; the other
  // flavours keep the default integer type.
  if (f == Flavour::kBinaryReal) CgmWriteVdcType(w, 1);
  CgmWriteStringElement(w, kCgmBegPic, &name);
  CgmWriteNoParamElement(w, kCgmBegPicBody);
  const auto& shapes = f == Flavour::kBinaryReal ? d.realShapes : d.integerShapes;
  // Real VDC values take twice the bytes: half the elements make as big a file.
  uint64_t elements = f == Flavour::kBinaryReal ? d.elements / 2 : d.elements;
  for (uint64_t e = 0; e < elements && w->status == 0; ++e) {
    const auto& s = shapes[e % shapes.size()];
    // The list wants a non-const pointer, but the shapes are shared by all passes and runs, so the
    // writer must leave the points unchanged.
    CgmPointList list{static_cast<uint32_t>(s.size()), 0, const_cast<CgmPoint*>(s.data())};
    // Kinds alternate. With 1000 shapes, an even number, a given shape is always drawn as the same
    // kind.
    CgmWritePointListElement(w, (e & 1) ? kCgmPolygon : kCgmLine, &list);
  }
  CgmWriteNoParamElement(w, kCgmEndPic);
  CgmWriteNoParamElement(w, kCgmEndMf);
  // The status has to be read while the writer exists. An earlier error takes precedence over the
  // result of the final flush.
  int st = w->status;
  int flush = CgmWriterDestroy(&w);
  return st != 0 ? st : flush;
}

// ---- Reading ---------------------------------------------------------------------

// A source over a file already in memory that hands out pointers into it, so
// that a read measures the codec rather than the source. The reader asks
// for exactly the bytes it misses, often one at a time in clear text.
class MemorySource : public DataManager {
 public:
  explicit MemorySource(std::vector<uint8_t> data) : data_(std::move(data)) {}
  // A request that fits is answered with a pointer into the data, without copying. One that runs
  // past the end gets a zero-padded copy and status 3: with 10 bytes left and 16 asked for, 10
  // real bytes and 6 zeros. That copy lasts until the next short read.
  uint32_t Read(uint64_t size, const uint8_t** block, uint64_t* got) override {
    if (size == 0) return 0;
    *got = size;
    // pos_ never exceeds the data size, so the unsigned subtraction cannot wrap.
    if (data_.size() - pos_ >= size) {
      *block = data_.data() + pos_;
      pos_ += size;
      return 0;
    }
    tail_.assign(size, 0);
    std::memcpy(tail_.data(), data_.data() + pos_, data_.size() - pos_);
    pos_ = data_.size();
    *block = tail_.data();
    return 3;
  }
  // Needed before each repeated run; otherwise the next reader would begin at the end of the data.
  void Rewind() { pos_ = 0; }

 private:
  std::vector<uint8_t> data_;
  std::vector<uint8_t> tail_;
  uint64_t pos_ = 0;
};

// Returns an empty vector for a file that cannot be opened, is empty or fails to read; callers
// cannot tell these apart.
std::vector<uint8_t> LoadFile(const std::string& path) {
  std::vector<uint8_t> data;
  platform::UniqueFile f(platform::OpenForRead(platform::Utf8ToUtf16(path)));
  int64_t size = f.valid() ? platform::FileSize(f.get()) : -1;
  if (size <= 0) return data;
  data.resize(static_cast<size_t>(size));
  uint64_t got = 0;
  if (!platform::ReadFile(f.get(), data.data(), data.size(), &got)) got = 0;
  data.resize(got);
  return data;
}

struct ReadTotals {
  uint64_t points = 0;
  int64_t sum = 0;  // touches every coordinate
  double realSum = 0;
};

// The element's parameters arrive as a variadic argument, here a pointer to the point list.
// userData is the address of the ReadTotals that ReadSource passed as an integer.
CgmCallbackResult OnPoints(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* list = va_arg(ap, const CgmPointList*);
  va_end(ap);
  auto* t = reinterpret_cast<ReadTotals*>(info->userData);
  for (uint32_t i = 0; i < list->count; ++i) {
    const CgmPoint& p = list->points[i];
    if (p.x.tag == kCgmVdcReal)
      t->realSum += p.x.r + p.y.r;
    else
      t->sum += p.x.i + p.y.i;
  }
  t->points += list->count;
  return 0;
}

struct ReadResult {
  int status = 0;
  uint64_t elements = 0;
  ReadTotals totals;
};

ReadResult ReadSource(DataManager* source) {
  ReadResult r;
  CgmReaderHandle reader = nullptr;
  if (CgmReaderCreate(&reader, source) != 0) {
    r.status = -1;
    return r;
  }
  CgmReaderSetCallback(reader, kCgmLine, OnPoints);
  CgmReaderSetCallback(reader, kCgmPolygon, OnPoints);
  // The totals' address travels as a plain integer, so r must stay in place until the read
  // returns.
  r.status = CgmReaderRead(reader, 1, reinterpret_cast<uint64_t>(&r.totals));
  r.elements = reader->elementsRead;
  CgmReaderDestroy(&reader);
  return r;
}

// Through the file source the import uses.
ReadResult ReadFile(const std::string& path) {
  platform::UniqueFile file(platform::OpenForRead(platform::Utf8ToUtf16(path)));
  if (!file.valid()) {
    ReadResult r;
    // Tells a file that cannot be opened from a reader that cannot be created, which is -1.
    r.status = -3;
    return r;
  }
  WImportDataManager source(file.get());
  return ReadSource(&source);
}

// ---- Timing ----------------------------------------------------------------------

template <typename F>
double BestSeconds(int runs, F&& f) {
  // The minimum is kept because interference from the system only adds time. With no runs the
  // result would stay 1e30.
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

std::string FileFor(const std::string& dir, Flavour f) {
  switch (f) {
    case Flavour::kBinaryInteger: return dir + "/bench_int16.cgm";
    case Flavour::kBinaryReal: return dir + "/bench_real.cgm";
    default: return dir + "/bench_cleartext.cgm";
  }
}

// Stops at the first failure and leaves the files already written; RunAll removes its own
// afterwards.
bool GenerateFiles(const Drawing& d, const std::string& dir) {
  for (Flavour f : {Flavour::kBinaryInteger, Flavour::kBinaryReal, Flavour::kClearText}) {
    platform::UniqueFile h(platform::CreateAlways(platform::Utf8ToUtf16(FileFor(dir, f))));
    if (!h.valid()) return false;
    FileSink sink(h.get());
    int st = WriteDrawing(d, f, &sink);
    if (st != 0) {
      std::fprintf(stderr, "writing %s failed: %d\n", FileFor(dir, f).c_str(), st);
      return false;
    }
    std::printf("wrote %s: %.1f MB\n", FileFor(dir, f).c_str(), sink.bytes / kMB);
  }
  return true;
}

// A failed read gets a status line and still its figures. The rate uses the byte count the caller
// passes, not what the reader consumed.
void Report(const char* what, Flavour f, const ReadResult& r, uint64_t bytes, double seconds) {
  if (r.status != 0) std::printf("%s %s: status %d\n", what, FlavourName(f), r.status);
  std::printf("%s %-28s %8.1f MB/s  (%llu elements, %llu points, %.3f s)\n", what, FlavourName(f),
              bytes / kMB / seconds, static_cast<unsigned long long>(r.elements),
              static_cast<unsigned long long>(r.totals.points), seconds);
  std::fflush(stdout);
}

int RunAll(bool fileSources) {
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char tmpl[] = "/tmp/cgmbenchXXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  std::string dir = tmpl;
  Drawing d = MakeDrawing();
  int rc = GenerateFiles(d, dir) ? 0 : 1;
  const int runs = 3;
  for (Flavour f : {Flavour::kBinaryInteger, Flavour::kBinaryReal, Flavour::kClearText}) {
    // Leaves the loop rather than returning, so that the cleanup below still runs.
    if (rc != 0) break;
    uint64_t bytes = 0;
    double ws = BestSeconds(runs, [&] {
      CountingSink sink;
      WriteDrawing(d, f, &sink);
      bytes = sink.bytes;
    });
    std::printf("write                 %-28s %8.1f MB/s  (%.1f MB in %.3f s)\n", FlavourName(f), bytes / kMB / ws, bytes / kMB, ws);
    std::fflush(stdout);
    // Loaded outside the timed part, so disk time does not enter the memory figures.
    MemorySource memory(LoadFile(FileFor(dir, f)));
    ReadResult r;
    double ms = BestSeconds(runs, [&] {
      memory.Rewind();
      r = ReadSource(&memory);
    });
    Report("read  (memory source)", f, r, bytes, ms);
    if (r.status != 0) rc = 1;
    if (!fileSources) continue;
    double fs = BestSeconds(1, [&] { r = ReadFile(FileFor(dir, f)); });
    Report("read  (file source)  ", f, r, bytes, fs);
    if (r.status != 0) rc = 1;
  }
  // rmdir removes only an empty directory, so the files go first.
  for (Flavour f : {Flavour::kBinaryInteger, Flavour::kBinaryReal, Flavour::kClearText})
    ::unlink(FileFor(dir, f).c_str());
  ::rmdir(dir.c_str());
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "generate") == 0) return GenerateFiles(MakeDrawing(), argv[2]) ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "read") == 0) {
    // The clock starts before the file is opened, so opening counts towards the rate.
    auto t0 = std::chrono::steady_clock::now();
    ReadResult r = ReadFile(argv[2]);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    struct stat st{};
    ::stat(argv[2], &st);
    std::printf("status %d, %llu elements, %llu points, %.1f MB/s\n", r.status,
                static_cast<unsigned long long>(r.elements), static_cast<unsigned long long>(r.totals.points),
                st.st_size / kMB / s);
    return r.status == 0 ? 0 : 1;
  }
  if (argc == 1) return RunAll(true);
  if (argc == 2 && std::strcmp(argv[1], "memory") == 0) return RunAll(false);
  std::fprintf(stderr, "usage: codec_throughput [memory | generate DIR | read FILE]\n");
  return 2;
}
