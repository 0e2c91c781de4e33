// Times command 1 on a generated binary metafile of about 50 MB of polylines,
// drawn into the stand-in's host document. Prints MB/s, objects/s and the
// peak resident memory before and after.
#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "codec/cgm_writer.h"
#include "host/document/host_document.h"
#include "platform/file.h"
#include "platform/temp_file.h"

namespace {

using bench_support::FileSink;
using bench_support::ImportInto;
using bench_support::PeakKiB;
using bench_support::Point;
using bench_support::TimedImport;

// Generates a metafile of equal-length polylines in a temporary file, then imports it once into an
// empty document. MakeMetafile writes through WriteName and WriteElement and returns the line
// count; main rewinds the file, hands it to ImportInto and prints that count beside the document's
// object count for comparison.
constexpr uint64_t kTargetBytes = 50'000'000;
constexpr int kPointsPerLine = 200;

// Writes one element of points, or none with points empty.
void WriteElement(CgmWriter* w, int32_t code, const std::vector<CgmPoint>& points) {
  CgmElementWriteState s;
  // The length is declared before any point is written, so it must match the loop below exactly;
  // an empty list gives the zero length of elements without parameters.
  CgmInitWriteState(&s, code, uint64_t(points.size()) * CgmPointValueSize(w));
  CgmWriteBeginElement(w, &s);
  for (const CgmPoint& p : points) CgmWritePoint(w, &s, p);
  CgmWriteEndElement(w, &s);
}

// length excludes the terminating zero; CgmStringBinarySize turns it into the encoded size.
void WriteName(CgmWriter* w, int32_t code, const char* name, uint32_t length) {
  CgmElementWriteState s;
  CgmInitWriteState(&s, code, CgmStringBinarySize(length));
  CgmWriteBeginElement(w, &s);
  CgmWriteString(w, &s, CgmString{length, reinterpret_cast<const uint8_t*>(name)});
  CgmWriteEndElement(w, &s);
}

// The metafile into a file of its own; the number of polylines.
uint64_t MakeMetafile(platform::FileHandle file) {
  FileSink sink(file);
  CgmWriter* w = nullptr;
  CgmWriterCreate(&w, &sink, 1);
  WriteName(w, kCgmBegMf, "bench", 5);
  WriteName(w, kCgmBegPic, "p", 1);
  WriteElement(w, kCgmVdcExt, {Point(0, 0), Point(32767, 32767)});
  WriteElement(w, kCgmBegPicBody, {});
  std::vector<CgmPoint> points(kPointsPerLine);
  // 200 points of 4 bytes plus a 4-byte header make 804 bytes, so the loop writes 62,190 lines to
  // reach 50,000,000.
  const uint64_t perLine = uint64_t(kPointsPerLine) * 4 + 4;
  uint64_t lines = 0;
  for (uint64_t written = 0; written < kTargetBytes; written += perLine, ++lines) {
    for (int i = 0; i < kPointsPerLine; ++i)
      points[i] = Point(static_cast<int32_t>((i * 163 + lines * 7) % 32768), static_cast<int32_t>((i * 97 + lines) % 32768));
    WriteElement(w, kCgmLine, points);
  }
  WriteElement(w, kCgmEndPic, {});
  WriteElement(w, kCgmEndMf, {});
  CgmWriterDestroy(&w);
  return lines;
}

}  // namespace

int main() {
  platform::TempFile file;
  if (!file.Create(u"cgmimportbench")) return 1;
  const uint64_t lines = MakeMetafile(file.handle());
  const int64_t size = platform::FileSize(file.handle());
  // ImportInto expects the file at its start, and generation left it at the end.
  if (size <= 0 || !platform::SeekToStart(file.handle())) return 1;
  // The peak never falls, so this records what generation alone reached; an import that needs less
  // leaves the later figure unchanged.
  const long before = PeakKiB();

  host::HostDocument doc;
  const TimedImport timed = ImportInto(file, doc);
  const int result = timed.result;
  const double seconds = timed.seconds;
  const double mb = static_cast<double>(size) / 1e6;
  std::printf("import %s: %.1f MB, %llu polylines, %zu objects in the document\n", result == 1 ? "ok" : "FAILED", mb,
              static_cast<unsigned long long>(lines), doc.ObjectCount());
  std::printf("%.3f s  %.1f MB/s  %.0f objects/s\n", seconds, mb / seconds, static_cast<double>(doc.ObjectCount()) / seconds);
  std::printf("peak memory %.1f MB before the import, %.1f MB after\n", before / 1024.0, PeakKiB() / 1024.0);
  return result == 1 ? 0 : 1;
}
