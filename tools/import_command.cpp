// cgmhost import: command 1 on a metafile into a host document, saved as
// SVG or JSON.
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/document/host_document.h"
#include "tools/metafile_import.h"
#include "tools/subcommands.h"
#include "tools/xcf_choice_dialog.h"

namespace {

// With neither xcf nor xcfChoice set, no dialog is made and the import runs without user
// interface. Parse keeps the two from being set together.
struct ImportOptions {
  std::string input;
  std::string output;
  bool compressed = false;
  bool onePerPage = false;
  bool frame = false;
  std::optional<std::string> xcf;       // --xcf FILE
  // Optional rather than a plain number, because 0 is an answer of its own: it cancels the dialog.
  std::optional<size_t> xcfChoice;      // --xcf-choice N
};

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

int Usage() {
  std::fprintf(stderr,
               "usage: cgmhost import IN [--compressed] [--per-page] [--frame] [--xcf FILE | --xcf-choice N]\n"
               "                         [-o OUT.svg | -o OUT.json]\n");
  return 2;
}

// Options that take a value step i onto the next argument, so a missing value is caught by the
// bounds test before args[i] is read. A repeated option is accepted and the last value wins, while
// a second input name is refused.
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
    } else if (a == "--xcf") {
      // Tests the other option here and in the next branch, so the pair is refused in either
      // order.
      if (++i >= args.size() || o->xcfChoice) return false;
      o->xcf = args[i];
    } else if (a == "--xcf-choice") {
      if (++i >= args.size() || o->xcf) return false;
      const std::string_view n = args[i];
      size_t value = 0;
      const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), value);
      // The whole argument must be a number that fits: "2x" stops at the x with end short of the
      // tail, "-1" and an empty argument fail to parse, and too large a value sets ec.
      if (ec != std::errc() || end != n.data() + n.size()) return false;
      o->xcfChoice = value;
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else if (o->input.empty()) {
      o->input = a;
    } else {
      return false;
    }
  }
  // The output's ending picks the format in Save, so an unknown one is refused before the import
  // is run. The match is case-sensitive: "a.svg" passes, "a.SVG" does not.
  if (!o->output.empty() && !EndsWith(o->output, ".svg") && !EndsWith(o->output, ".json")) return false;
  return !o->input.empty();
}

// Anything not ending in ".json" is written as SVG, which relies on Parse having checked the
// ending. The per-page and frame options affect SVG alone.
bool Save(const host::HostDocument& doc, const ImportOptions& o, std::string* error) {
  if (EndsWith(o.output, ".json")) return host::SaveJson(doc, o.output, error);
  host::SvgOptions svg;
  svg.onePerPage = o.onePerPage;
  svg.frame = o.frame;
  std::vector<std::string> written;
  return host::SaveSvg(doc, o.output, svg, &written, error);
}

// A large drawing is hundreds of thousands of small blocks; freeing them one
// by one just before the process ends costs a tenth of the import, while the
// system takes the memory back at once. Builds that check for leaks free it.
#if defined(__SANITIZE_ADDRESS__)
#define CGMHOST_CHECKS_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CGMHOST_CHECKS_LEAKS 1
#endif
#endif

void LeaveToExit(std::unique_ptr<host::HostDocument> doc) {
#if defined(CGMHOST_CHECKS_LEAKS)
  doc.reset();
#else
  // Gives up ownership without running the destructor, so this may be called only when the process
  // is about to end.
  static_cast<void>(doc.release());
#endif
}

}  // namespace

int RunImport(const RunCommandFn& run, std::span<char*> args) {
  ImportOptions o;
  if (!Parse(args, &o)) return Usage();
  // Held on the heap so that LeaveToExit can drop it undestroyed; the failure returns below still
  // free it normally.
  auto owned = std::make_unique<host::HostDocument>();
  host::HostDocument& doc = *owned;
  std::string error;
  std::optional<XcfChoiceDialog> dialog;
  if (o.xcf) dialog = XcfChoiceDialog::ByPath(*o.xcf);
  else if (o.xcfChoice) dialog = XcfChoiceDialog::ByNumber(*o.xcfChoice);
  // A name ending in ".gz" turns on decompression even without --compressed. The error text
  // already begins with the path, so it is printed as it stands.
  if (!ImportMetafile(run, o.input, o.compressed || NamesGzip(o.input), &doc, &error, dialog ? &*dialog : nullptr)) {
    std::printf("%s\n", error.c_str());
    return 1;
  }
  std::printf("%s: imported, %zu page(s), %zu object(s)\n", o.input.c_str(), doc.pages.size(), doc.ObjectCount());
  // Without -o the import still runs and prints its counts, and nothing is saved.
  if (!o.output.empty() && !Save(doc, o, &error)) {
    std::printf("%s: cannot save: %s\n", o.output.c_str(), error.c_str());
    return 1;
  }
  LeaveToExit(std::move(owned));
  return 0;
}
