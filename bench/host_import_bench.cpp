// What a person's import costs: time and peak resident memory of command 1
// into the stand-in's host document, alone, then saved as JSON and as SVG.
// Generates its metafiles (200,000 short polylines with changing line
// colours as plotting programs write them, the same doubled, and 5,000 large
// polygons), then measures each case in a fresh child process, so that every
// peak is the case's own:
//   in-process   this program calls the module directly (import only, or
//                import and save);
//   cgmhost      the whole `cgmhost import` process, dlopen included.
// Single thread; the median of several runs. Build it in release:
//   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCGM_TESTS=OFF && cmake --build build
//   build/bin/host_import_bench [--runs N] [--keep DIR]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "filter/filter_entry.h"
#include "host/document/host_document.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fengfx/udi_port.h"
#include "platform/file.h"
#include "platform/wide_text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultRuns = 5;
constexpr HostRect kLetterPage{-1079500, 1397000, 1079500, -1397000};

// ---- Metafiles ---------------------------------------------------------------

// A binary metafile written element by element.
class MetafileOut {
 public:
  explicit MetafileOut(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {}
  MetafileOut(const MetafileOut&) = delete;
  MetafileOut& operator=(const MetafileOut&) = delete;
  ~MetafileOut() {
    if (f_) std::fclose(f_);
  }
  bool ok() const { return f_ != nullptr; }

  // One element; parameters above 32767 bytes in partitions.
  void Element(int cls, int id, const std::vector<uint8_t>& params) {
    const uint32_t head = (static_cast<uint32_t>(cls) << 12) | (static_cast<uint32_t>(id) << 5);
    if (params.size() < 31) {
      Word(head | static_cast<uint32_t>(params.size()));
      Bytes(params.data(), params.size());
      return;
    }
    Word(head | 31);
    size_t pos = 0;
    do {
      const size_t left = params.size() - pos;
      const size_t n = left > 32766 ? 32766 : left;
      Word((left > 32766 ? 0x8000u : 0u) | static_cast<uint32_t>(n));
      Bytes(params.data() + pos, n);
      pos += n;
    } while (pos < params.size());
  }

 private:
  void Word(uint32_t w) {
    const uint8_t b[2] = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
    std::fwrite(b, 1, 2, f_);
  }
  void Bytes(const uint8_t* p, size_t n) {
    std::fwrite(p, 1, n, f_);
    if (n & 1) std::fputc(0, f_);
  }
  std::FILE* f_;
};

void PutInt16(std::vector<uint8_t>* v, int32_t x) {
  v->push_back(static_cast<uint8_t>(x >> 8));
  v->push_back(static_cast<uint8_t>(x));
}

std::vector<uint8_t> Name(const char* s) {
  const size_t n = std::strlen(s);
  std::vector<uint8_t> v(n + 1);
  v[0] = static_cast<uint8_t>(n);
  std::memcpy(v.data() + 1, s, n);
  return v;
}

void Begin(MetafileOut& out) {
  out.Element(0, 1, Name("bench"));
  out.Element(1, 1, {0, 1});
  out.Element(0, 3, Name("p"));
  std::vector<uint8_t> extent;
  for (int32_t v : {0, 0, 32767, 32767}) PutInt16(&extent, v);
  out.Element(2, 6, extent);
  out.Element(0, 4, {});
}

void End(MetafileOut& out) {
  out.Element(0, 5, {});
  out.Element(0, 2, {});
}

// Short polylines of 2 to 8 points, each after a LINE COLOUR of its own.
bool WritePolylines(const std::string& path, uint32_t lines) {
  MetafileOut out(path);
  if (!out.ok()) return false;
  Begin(out);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  std::vector<uint8_t> points;
  for (uint32_t i = 0; i < lines; ++i) {
    out.Element(5, 4, {static_cast<uint8_t>(1 + i % 7)});
    const uint32_t n = 2 + (next() >> 16) % 7;
    points.clear();
    int32_t x = static_cast<int32_t>((next() >> 16) % 32000), y = static_cast<int32_t>((next() >> 16) % 32000);
    for (uint32_t k = 0; k < n; ++k) {
      PutInt16(&points, x);
      PutInt16(&points, y);
      x = (x + static_cast<int32_t>((next() >> 16) % 200)) % 32767;
      y = (y + static_cast<int32_t>((next() >> 16) % 200)) % 32767;
    }
    out.Element(4, 1, points);
  }
  End(out);
  return true;
}

// Large polygons: vertices on a wavy circle.
bool WritePolygons(const std::string& path, uint32_t polygons, uint32_t vertices) {
  MetafileOut out(path);
  if (!out.ok()) return false;
  Begin(out);
  std::vector<uint8_t> points;
  for (uint32_t i = 0; i < polygons; ++i) {
    out.Element(5, 23, {static_cast<uint8_t>(1 + i % 7)});
    points.clear();
    const double cx = 2000 + (i * 37) % 28000, cy = 2000 + (i * 91) % 28000;
    for (uint32_t k = 0; k < vertices; ++k) {
      const double a = 6.283185307179586 * k / vertices;
      const double r = 1500 + 300 * std::sin(a * 12);
      PutInt16(&points, static_cast<int32_t>(cx + r * std::cos(a)));
      PutInt16(&points, static_cast<int32_t>(cy + r * std::sin(a)));
    }
    out.Element(4, 7, points);
  }
  End(out);
  return true;
}

// ---- One case in this process ------------------------------------------------------

// Imports file and saves it as output (.json or .svg; empty: not saved).
// 0 when everything succeeded.
int RunOneCase(const std::string& file, const std::string& output) {
  const std::u16string name = platform::Utf8ToUtf16(file);
  platform::UniqueFile handle(platform::OpenForRead(name));
  if (!handle.valid()) return 1;
  host::HostDocument doc;
  UDIPORT port(&doc);
  FLTCLIPDATA record;
  record.SetFileName(name);
  record.SetFileHandle(handle.get());
  record.SetUDIPort(&port);
  record.SetPageRect(kLetterPage);
  record.SetPageSizeRect(kLetterPage);
  record.SetFlags(kFltFlagNoUserInterface);
  if (filter::FilterEntry(1, &record) != 1) return 1;
  if (output.empty()) return 0;
  std::string error;
  if (output.ends_with(".json")) return host::SaveJson(doc, output, &error) ? 0 : 1;
  std::vector<std::string> written;
  return host::SaveSvg(doc, output, host::SvgOptions{}, &written, &error) ? 0 : 1;
}

// ---- Measuring children --------------------------------------------------------

struct Sample {
  bool ok = false;
  double seconds = 0;
  long peakKb = 0;
};

Sample RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Sample s;
  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return s;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return s;
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  s.peakKb = usage.ru_maxrss;
  return s;
}

// The median time and the largest peak of runs children.
Sample Measure(const std::vector<std::string>& args, int runs) {
  std::vector<double> times;
  Sample result{true, 0, 0};
  for (int i = 0; i < runs; ++i) {
    const Sample s = RunChild(args);
    if (!s.ok) return Sample{};
    times.push_back(s.seconds);
    result.peakKb = std::max(result.peakKb, s.peakKb);
  }
  std::sort(times.begin(), times.end());
  result.seconds = times[times.size() / 2];
  return result;
}

void Report(const char* file, const char* how, const char* what, const Sample& s) {
  if (!s.ok) {
    std::printf("%-18s %-11s %-14s FAILED\n", file, how, what);
    return;
  }
  std::printf("%-18s %-11s %-14s %8.1f ms %8.1f MB\n", file, how, what, s.seconds * 1e3, s.peakKb / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  // The child's form: --one FILE [OUTPUT].
  if (argc >= 3 && std::strcmp(argv[1], "--one") == 0) return RunOneCase(argv[2], argc >= 4 ? argv[3] : "");

  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is measured
  int runs = kDefaultRuns;
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string cgmhost = (fs::path(self).parent_path() / "cgmhost").string();
  std::error_code ec;
  const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("cgm_host_bench_" + std::to_string(::getpid()))
                                    : fs::path(keep);
  fs::create_directories(dir, ec);

  struct Input {
    const char* label;
    std::string path;
  };
  const Input inputs[] = {{"lines-200k.cgm", (dir / "lines-200k.cgm").string()},
                          {"lines-400k.cgm", (dir / "lines-400k.cgm").string()},
                          {"polygons-5k.cgm", (dir / "polygons-5k.cgm").string()}};
  if (!WritePolylines(inputs[0].path, 200'000) || !WritePolylines(inputs[1].path, 400'000) ||
      !WritePolygons(inputs[2].path, 5'000, 1'000)) {
    std::fprintf(stderr, "cannot write the metafiles into %s\n", dir.c_str());
    return 1;
  }
  std::printf("median of %d runs; peak resident memory of the process\n", runs);
  for (const Input& in : inputs) {
    std::printf("%s: %.1f MB\n", in.label, static_cast<double>(fs::file_size(in.path)) / 1e6);
  }
  bool ok = true;
  const std::string json = (dir / "out.json").string(), svg = (dir / "out.svg").string();
  // The whole-process samples of the two polyline files, to show how the
  // cost grows with the drawing.
  std::vector<Sample> lines200, lines400;
  for (const Input& in : inputs) {
    struct Mode {
      const char* what;
      std::string output;
    };
    for (const Mode& m : {Mode{"import", ""}, Mode{"import+json", json}, Mode{"import+svg", svg}}) {
      std::vector<std::string> own = {self, "--one", in.path};
      std::vector<std::string> host = {cgmhost, "import", in.path};
      if (!m.output.empty()) {
        own.push_back(m.output);
        host.insert(host.end(), {"-o", m.output});
      }
      const Sample a = Measure(own, runs), b = Measure(host, runs);
      Report(in.label, "in-process", m.what, a);
      Report(in.label, "cgmhost", m.what, b);
      ok = ok && a.ok && b.ok;
      if (&in == &inputs[0]) lines200.push_back(b);
      if (&in == &inputs[1]) lines400.push_back(b);
    }
  }
  // Twice the drawing should cost twice the time and memory.
  const char* const modes[] = {"import", "import+json", "import+svg"};
  for (size_t i = 0; i < lines200.size() && i < lines400.size(); ++i) {
    if (!lines200[i].ok || !lines400[i].ok || lines200[i].seconds <= 0 || lines200[i].peakKb <= 0) continue;
    std::printf("400k / 200k lines  cgmhost     %-14s  time x%.2f  memory x%.2f\n", modes[i],
                lines400[i].seconds / lines200[i].seconds,
                static_cast<double>(lines400[i].peakKb) / static_cast<double>(lines200[i].peakKb));
  }
  if (keep.empty()) fs::remove_all(dir, ec);
  return ok ? 0 : 1;
}
