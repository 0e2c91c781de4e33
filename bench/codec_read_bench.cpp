// Times the codec: writing a metafile of long point lists in both encodings,
// then reading it back through a file data manager with unhandled elements
// skipped. Plain timing; prints one line per encoding.
#include <chrono>
#include <cstdio>
#include <vector>

#include "codec/cgm_reader.h"
#include "codec/cgm_writer.h"
#include "codec/data_manager.h"
#include "platform/temp_file.h"

namespace {

// Builds a metafile in memory and reads it back from a temporary file, once in binary and once in
// clear text. main takes the bytes from MakeMetafile, stores them, rewinds the file and runs a
// reader over it with no callbacks set. One pair of clock readings encloses the building and
// another the reading, so the file write between them counts for neither.
std::vector<uint8_t> MakeMetafile(bool binary, int elements, int points) {
  WMemoryDataManagerF sink;
  CgmWriter* w = nullptr;
  CgmWriterCreate(&w, &sink, binary ? 1 : 0);
  const char name[] = "bench";
  CgmString title{5, reinterpret_cast<const uint8_t*>(name)};
  CgmElementWriteState s;
  // A binary element states its length in the header, ahead of the parameters, so it must be known
  // here; clear text passes 0.
  CgmInitWriteState(&s, kCgmBegMf, binary ? CgmStringBinarySize(5) : 0);
  CgmWriteBeginElement(w, &s);
  CgmWriteString(w, &s, title);
  CgmWriteEndElement(w, &s);
  for (int e = 0; e < elements; ++e) {
    CgmInitWriteState(&s, kCgmLine, binary ? uint64_t(points) * CgmPointValueSize(w) : 0);
    CgmWriteBeginElement(w, &s);
    for (int i = 0; i < points; ++i) {
      CgmPoint p{};
      p.x.i = i * 7;
      p.y.i = -i * 3;
      CgmWritePoint(w, &s, p);
    }
    CgmWriteEndElement(w, &s);
  }
  CgmInitWriteState(&s, kCgmEndMf, 0);
  CgmWriteBeginElement(w, &s);
  CgmWriteEndElement(w, &s);
  // Destroying the writer can still flush bytes into the sink, so it comes before the data is
  // taken.
  CgmWriterDestroy(&w);
  return sink.data();
}

}  // namespace

int main() {
  for (bool binary : {true, false}) {
    auto t0 = std::chrono::steady_clock::now();
    std::vector<uint8_t> bytes = MakeMetafile(binary, 500, 5000);
    auto t1 = std::chrono::steady_clock::now();
    platform::TempFile f;
    // Writing leaves the file position at the end; without the seek the reader would start there.
    if (!f.Create(u"cgmbench") || !platform::WriteFile(f.handle(), bytes.data(), bytes.size()) ||
        !platform::SeekToStart(f.handle()))
      return 1;
    WImportDataManager source(f.handle());
    CgmReader* r = nullptr;
    CgmReaderCreate(&r, &source);
    auto t2 = std::chrono::steady_clock::now();
    int st = CgmReaderRead(r, 1, 0);
    auto t3 = std::chrono::steady_clock::now();
    double mb = bytes.size() / 1e6;
    std::printf("%-10s %8.1f MB  write %6.1f MB/s  read %6.1f MB/s  status %d\n", binary ? "binary" : "clear text", mb,
                mb / std::chrono::duration<double>(t1 - t0).count(), mb / std::chrono::duration<double>(t3 - t2).count(), st);
    CgmReaderDestroy(&r);
  }
  return 0;
}
