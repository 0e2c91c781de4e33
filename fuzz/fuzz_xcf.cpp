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
#include "platform/file.h"
#include "platform/wide_text.h"

namespace {

// One file for the whole run, rewritten for each input.
const std::u16string& XcfPath() {
  static const std::u16string path = [] {
    char name[] = "/tmp/fuzz_xcf_XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    return platform::Utf8ToUtf16(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    platform::UniqueFile file(platform::CreateAlways(XcfPath()));
    if (!file.valid() || !platform::WriteFile(file.get(), data, size)) return 0;
  }
  WCGMDocument doc(0);
  filter::ImportHolder holder;
  holder.document = &doc;
  // The metafile's name is what the seeds' "filename" gives.
  if (!cgmimport::TryLoadXcf(holder, u"/tmp/out.cgm", XcfPath())) return 0;
  doc.apsStack.push_back(std::make_unique<ApsRecord>());
  for (const auto& [id, nodes] : doc.xcf.Bindings().byIdentifier) {
    cgmimport::ApplyXcfToAps(id, &doc);
    cgmimport::ApplyXcfToAps(u"'" + id + u"'", &doc);
  }
  return 0;
}
