// cgmhost import: command 1 on a metafile into a host document, saved as
// SVG or JSON.
#include "tools/subcommands.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/document/host_document.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fengfx/udi_port.h"
#include "platform/file.h"
#include "platform/wide_text.h"

namespace {

constexpr int kCommandImport = 1;
constexpr int kCommandRecognise = 3;
// A letter-size page centred on the origin, in host units.
constexpr HostRect kLetterPage{-1079500, 1397000, 1079500, -1397000};

struct ImportOptions {
  std::string input;
  std::string output;
  bool compressed = false;
  bool onePerPage = false;
};

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

int Usage() {
  std::fprintf(stderr, "usage: cgmhost import IN [--compressed] [--per-page] [-o OUT.svg | -o OUT.json]\n");
  return 2;
}

bool Parse(std::span<char*> args, ImportOptions* o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "-o") {
      if (++i >= args.size()) return false;
      o->output = args[i];
    } else if (a == "--compressed") {
      o->compressed = true;
    } else if (a == "--per-page") {
      o->onePerPage = true;
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else if (o->input.empty()) {
      o->input = a;
    } else {
      return false;
    }
  }
  if (!o->output.empty() && !EndsWith(o->output, ".svg") && !EndsWith(o->output, ".json")) return false;
  return !o->input.empty();
}

std::string HostMessage(const FLTCLIPDATA& record) {
  if (const char16_t* msg = record.GetErrorMsg()) return platform::Utf16ToUtf8(msg);
  return "error number " + std::to_string(record.GetErrorNo());
}

bool Save(const host::HostDocument& doc, const ImportOptions& o, std::string* error) {
  if (EndsWith(o.output, ".json")) return host::SaveJson(doc, o.output, error);
  host::SvgOptions svg;
  svg.onePerPage = o.onePerPage;
  std::vector<std::string> written;
  return host::SaveSvg(doc, o.output, svg, &written, error);
}

}  // namespace

int RunImport(const RunCommandFn& run, std::span<char*> args) {
  ImportOptions o;
  if (!Parse(args, &o)) return Usage();
  const bool gzip = o.compressed || EndsWith(o.input, ".gz");
  const std::u16string name = platform::Utf8ToUtf16(o.input);

  FLTCLIPDATA record;
  record.SetFileName(name);
  if (gzip) record.SetFilterID(kFltIdCompressedCgm);
  if (run(kCommandRecognise, record) != 1) {
    std::printf("%s: not a metafile the module reads\n", o.input.c_str());
    return 1;
  }
  platform::UniqueFile file(platform::OpenForRead(name));
  if (!file.valid()) {
    std::printf("%s: cannot open\n", o.input.c_str());
    return 1;
  }
  host::HostDocument doc;
  UDIPORT port(&doc);
  record.SetFileHandle(file.get());
  record.SetUDIPort(&port);
  record.SetPageRect(kLetterPage);
  record.SetPageSizeRect(kLetterPage);
  record.SetFlags(kFltFlagNoUserInterface);
  if (run(kCommandImport, record) != 1) {
    std::printf("%s: import failed: %s\n", o.input.c_str(), HostMessage(record).c_str());
    return 1;
  }
  std::printf("%s: imported, %zu page(s), %zu object(s)\n", o.input.c_str(), doc.pages.size(), doc.ObjectCount());
  if (o.output.empty()) return 0;
  std::string error;
  if (!Save(doc, o, &error)) {
    std::printf("%s: cannot save: %s\n", o.output.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
