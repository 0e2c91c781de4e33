// Fuzzes the XCF reader: a file beside a metafile is loaded as its
// companion, and every identifier it binds is applied to an open structure,
// as the drawing pass does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "filter/import_holder.h"
#include "import/xcf_import.h"
#include "model/document.h"
#include "platform/wide_text.h"

namespace {

// One file for the whole run, rewritten for each input. It is unlinked at
// once and read through its descriptor, so nothing is left behind.
struct XcfFile {
  int fd = -1;
  std::u16string path;
  XcfFile() {
    char name[] = "/tmp/fuzz_xcf_XXXXXX";
    fd = ::mkstemp(name);
    if (fd < 0) return;
    ::unlink(name);
    path = platform::Utf8ToUtf16("/proc/self/fd/" + std::to_string(fd));
  }
  bool Write(const uint8_t* data, size_t size) const {
    return fd >= 0 && ::ftruncate(fd, 0) == 0 && ::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size);
  }
};

const XcfFile& File() {
  static const XcfFile file;
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!File().Write(data, size)) return 0;
  WCGMDocument doc(0);
  filter::ImportHolder holder;
  holder.document = &doc;
  // The metafile's name is what the seeds' "filename" gives.
  if (!cgmimport::TryLoadXcf(holder, u"/tmp/out.cgm", File().path)) return 0;
  doc.apsStack.push_back(std::make_unique<ApsRecord>());
  for (const auto& [id, nodes] : doc.xcf.Bindings().byIdentifier) {
    cgmimport::ApplyXcfToAps(id, &doc);
    cgmimport::ApplyXcfToAps(u"'" + id + u"'", &doc);
  }
  return 0;
}
