// Times command 1 on generated binary metafiles of many tiny application
// structures (BEGIN APS, one attribute, END APS, no body: each is kept for
// APPLICATION DATA to reopen), at growing counts, so that the time per
// structure shows whether the import stays linear. Prints the peak resident
// memory after each run.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "codec/cgm_writer.h"
#include "codec/writer_elements.h"
#include "host/document/host_document.h"
#include "platform/file.h"
#include "platform/temp_file.h"

namespace {

using bench_support::FileSink;
using bench_support::ImportInto;
using bench_support::PeakKiB;
using bench_support::TimedImport;

CgmString Str(const std::string& s) {
  return CgmString{static_cast<uint32_t>(s.size()), reinterpret_cast<const uint8_t*>(s.data())};
}

void MakeMetafile(platform::FileHandle file, uint32_t structures) {
  FileSink sink(file);
  CgmWriter* w = nullptr;
  CgmWriterCreate(&w, &sink, 1);
  const std::string mf = "bench", pic = "p", type = "grobject", attrName = "name", value = "part";
  const CgmString mfName = Str(mf), picName = Str(pic);
  CgmWriteStringElement(w, kCgmBegMf, &mfName);
  CgmWriteStringElement(w, kCgmBegPic, &picName);
  CgmWriteNoParamElement(w, kCgmBegPicBody);
  CgmString valueString = Str(value);
  CgmSdrMember member{14, 1, kSdrString, 0, &valueString};
  for (uint32_t i = 0; i < structures; ++i) {
    const std::string id = "id" + std::to_string(i);
    CgmBeginAps aps{Str(id), Str(type), 0};
    CgmWriteBegAps(w, &aps);
    CgmApsAttr attr{Str(attrName), 1, &member};
    CgmWriteApsAttr(w, &attr);
    CgmWriteNoParamElement(w, kCgmEndAps);
  }
  CgmWriteNoParamElement(w, kCgmEndPic);
  CgmWriteNoParamElement(w, kCgmEndMf);
  CgmWriterDestroy(&w);
}

bool Run(uint32_t structures) {
  platform::TempFile file;
  if (!file.Create(u"cgmapsbench")) return false;
  MakeMetafile(file.handle(), structures);
  if (!platform::SeekToStart(file.handle())) return false;
  host::HostDocument doc;
  const TimedImport timed = ImportInto(file, doc);
  const int result = timed.result;
  const double seconds = timed.seconds;
  std::printf("%8u structures: import %s in %.3f s, %.2f us per structure, peak memory %.1f MB\n", structures,
              result == 1 ? "ok" : "FAILED", seconds, seconds * 1e6 / structures, PeakKiB() / 1024.0);
  return result == 1;
}

}  // namespace

int main() {
  bool ok = true;
  for (uint32_t n : {125000u, 250000u, 500000u, 1000000u}) ok = Run(n) && ok;
  return ok ? 0 : 1;
}
