// cgmhost import: command 1 on a metafile into a host document, saved as
// SVG or JSON.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/document/host_document.h"
#include "tools/metafile_import.h"
#include "tools/subcommands.h"

namespace {

struct ImportOptions {
  std::string input;
  std::string output;
  bool compressed = false;
  bool onePerPage = false;
  bool frame = false;
};

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

int Usage() {
  std::fprintf(stderr, "usage: cgmhost import IN [--compressed] [--per-page] [--frame] [-o OUT.svg | -o OUT.json]\n");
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
    } else if (a == "--frame") {
      o->frame = true;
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

bool Save(const host::HostDocument& doc, const ImportOptions& o, std::string* error) {
  if (EndsWith(o.output, ".json")) return host::SaveJson(doc, o.output, error);
  host::SvgOptions svg;
  svg.onePerPage = o.onePerPage;
  svg.frame = o.frame;
  std::vector<std::string> written;
  return host::SaveSvg(doc, o.output, svg, &written, error);
}

}  // namespace

int RunImport(const RunCommandFn& run, std::span<char*> args) {
  ImportOptions o;
  if (!Parse(args, &o)) return Usage();
  host::HostDocument doc;
  std::string error;
  if (!ImportMetafile(run, o.input, o.compressed || NamesGzip(o.input), &doc, &error)) {
    std::printf("%s\n", error.c_str());
    return 1;
  }
  std::printf("%s: imported, %zu page(s), %zu object(s)\n", o.input.c_str(), doc.pages.size(), doc.ObjectCount());
  if (o.output.empty()) return 0;
  if (!Save(doc, o, &error)) {
    std::printf("%s: cannot save: %s\n", o.output.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
