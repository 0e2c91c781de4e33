// cgmhost svg: draws a saved host document as SVG, so that a person can look
// at what an import made.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/document/host_document.h"
#include "tools/subcommands.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: cgmhost svg IN.json -o OUT.svg [--per-page] [--frame]\n");
  return 2;
}

}  // namespace

// Arguments may come in any order, and nothing is loaded until both names are known. Usage errors
// return 2, load and save failures 1.
int RunSvgCommand(std::span<char*> args) {
  std::string in, out;
  host::SvgOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // A trailing -o with no value fails this test and falls through to the '-' branch below, which
    // prints the usage.
    if (a == "-o" && i + 1 < args.size()) out = args[++i];
    else if (a == "--per-page") options.onePerPage = true;
    else if (a == "--frame") options.frame = true;
    else if (!a.empty() && a[0] == '-') return Usage();
    else if (in.empty()) in = a;
    else return Usage();
  }
  if (in.empty() || out.empty()) return Usage();
  host::HostDocument doc;
  std::string error;
  if (!host::LoadJson(in, &doc, &error)) {
    std::fprintf(stderr, "cgmhost svg: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  std::vector<std::string> written;
  if (!host::SaveSvg(doc, out, options, &written, &error)) {
    std::fprintf(stderr, "cgmhost svg: %s\n", error.c_str());
    return 1;
  }
  // Prints the names SaveSvg reported, one to a line, so a script can pick up what was written.
  for (const std::string& w : written) std::printf("%s\n", w.c_str());
  return 0;
}
