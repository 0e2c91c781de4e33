// cgmhost: plays the host application. It loads the module the way the host
// does (dlopen, then the entry by name), fills a host record and drives the
// module's commands. One function per subcommand.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/fenflt/flt_clip_data.h"
#include "platform/wide_text.h"
#include "tools/cgmhost_dump.h"
#include "tools/metafile_import.h"
#include "tools/subcommands.h"

namespace {

constexpr int kCommandRecognise = 3;

using FilterEntryFn = int (*)(int, FLTCLIPDATA*);

// The loaded module. Records it filled must be destroyed before it unloads,
// since they may hold its objects.
class Module {
 public:
  // Looks for the library beside the program, so the working directory does not matter. If the
  // entry is missing, the handle stays set and the destructor closes it.
  bool Load(std::string* error) {
    const std::string path = OwnFolder() + "/libcgmfilter.so";
    // RTLD_NOW makes unresolved functions fail here, with a message, instead of in the middle of a
    // command. RTLD_LOCAL keeps the module's symbols out of the lookup for libraries loaded later.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      *error = ::dlerror();
      return false;
    }
    entry_ = reinterpret_cast<FilterEntryFn>(::dlsym(handle_, "FilterEntry"));
    if (!entry_) {
      *error = path + " has no FilterEntry";
      return false;
    }
    return true;
  }
  ~Module() {
    if (handle_) ::dlclose(handle_);
  }
  // Requires a successful Load, since the entry is called without a null check.
  int Run(int command, FLTCLIPDATA& record) const { return entry_(command, &record); }

 private:
  // The folder of this program, not of whatever argv[0] says.
  static std::string OwnFolder() {
    char buf[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string self(buf, static_cast<size_t>(n));
    const size_t slash = self.rfind('/');
    // /opt/t/cgmhost gives /opt/t. A program in the root folder gives an empty string, and adding
    // /libcgmfilter.so still forms a correct path.
    return slash == std::string::npos ? "." : self.substr(0, slash);
  }

  void* handle_ = nullptr;
  FilterEntryFn entry_ = nullptr;
};

// cgmhost recognise FILE...: command 3 on each file.
int Recognise(const Module& module, std::span<char*> files) {
  if (files.empty()) {
    std::fprintf(stderr, "usage: cgmhost recognise FILE...\n");
    return 2;
  }
  // Drops to false at the first unreadable or unrecognised file and stays there, but the loop goes
  // on so that each file gets its line.
  bool all = true;
  for (const char* file : files) {
    const std::string reason = WhyUnreadable(file);
    if (!reason.empty()) {
      std::printf("%s: cannot read: %s\n", file, reason.c_str());
      all = false;
      continue;
    }
    // A new record for each file, so nothing carries over, and it is destroyed while the module is
    // still loaded.
    FLTCLIPDATA record;
    record.SetFileName(platform::Utf8ToUtf16(file));
    // Only a result of 1 counts as recognised; any other value is a no.
    const bool recognised = module.Run(kCommandRecognise, record) == 1;
    std::printf("%s: %s (simplify mode %d)\n", file, recognised ? "recognised" : "not recognised",
                static_cast<int>(record.GetSimplifyMode()));
    all = all && recognised;
  }
  return all ? 0 : 1;
}

// The run member is a plain function pointer, so the lambdas in the table may capture nothing and
// get the module as an argument.
struct Subcommand {
  const char* name;
  const char* usage;
  int (*run)(const Module&, std::span<char*> args);
};

// Both the dispatch in main and the usage text read this table, so a new row is enough to add a
// subcommand. The inner lambdas hold the module by reference, which works because main keeps it
// alive for the whole call.
constexpr Subcommand kSubcommands[] = {
    {"recognise", "recognise FILE...   tell whether each file is a metafile the module reads", Recognise},
    {"dump", "dump FILE           print every element the codec reads, then the reader's status",
     [](const Module&, std::span<char*> a) { return RunDump(static_cast<int>(a.size()), a.data()); }},
    {"svg", "svg IN.json -o OUT.svg [--per-page] [--frame]   draw a saved host document", [](const Module&, std::span<char*> a) { return RunSvgCommand(a); }},
    {"import", "import IN [--compressed] [--per-page] [--frame] [--xcf FILE | --xcf-choice N] [-o OUT.svg|OUT.json]   import a metafile into a host document; with several XCF files that name it, --xcf or --xcf-choice (from 1; 0 cancels) answers the choice, else the first is used", [](const Module& m, std::span<char*> a) { return RunImport([&m](int c, FLTCLIPDATA& r) { return m.Run(c, r); }, a); }},
    {"export", "export IN.json -o OUT.cgm --setting NAME [--clear-text] [--compressed] [--settings-dir DIR]   export a saved host document", [](const Module& m, std::span<char*> a) { return RunExport([&m](int c, FLTCLIPDATA& r) { return m.Run(c, r); }, a); }},
    {"convert", "convert IN.cgm -o OUT.cgm --setting NAME [--clear-text] [--compressed] [--settings-dir DIR]   import a metafile, then export it", [](const Module& m, std::span<char*> a) { return RunConvert([&m](int c, FLTCLIPDATA& r) { return m.Run(c, r); }, a); }},
    {"options", "options show|set [--setting NAME] [--settings-dir DIR] [PROPERTY=VALUE...]   the export options dialog, scripted", [](const Module& m, std::span<char*> a) { return RunOptions([&m](int c, FLTCLIPDATA& r) { return m.Run(c, r); }, a); }},
    {"automation", "automation export|import [--setting NAME] [--settings-dir DIR] ACTION...   get P | set P=V | invoke NAME on the automation object", [](const Module& m, std::span<char*> a) { return RunAutomation([&m](int c, FLTCLIPDATA& r) { return m.Run(c, r); }, a); }},
};

void Usage(std::FILE* out = stderr) {
  std::fprintf(out, "usage: cgmhost COMMAND ARGS...\n");
  for (const auto& s : kSubcommands) std::fprintf(out, "  cgmhost %s\n", s.usage);
}

}  // namespace

// Help and unknown names are dealt with before the module loads, so they work without the library.
// Returns 2 for a bad command line or a module that cannot load, otherwise what the subcommand
// returned.
int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  if (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h") {
    Usage(stdout);
    PrintExportSettings(stdout);
    return 0;
  }
  const Subcommand* chosen = nullptr;
  for (const auto& s : kSubcommands)
    if (std::string_view(argv[1]) == s.name) chosen = &s;
  if (!chosen) {
    std::fprintf(stderr, "cgmhost: unknown command '%s'\n", argv[1]);
    Usage();
    return 2;
  }
  Module module;
  std::string error;
  if (!module.Load(&error)) {
    std::fprintf(stderr, "cgmhost: cannot load the filter module: %s\n", error.c_str());
    return 2;
  }
  // The program name and the subcommand are dropped: for cgmhost dump a.cgm the span holds just
  // a.cgm. The count cannot go below zero, as argc is at least 2 here.
  const int status = chosen->run(module, std::span<char*>(argv + 2, static_cast<size_t>(argc - 2)));
  // Output is flushed while the module is still loaded; its destructor unloads it when main
  // returns.
  std::fflush(stdout);
  return status;
}
