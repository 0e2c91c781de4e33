// Subcommands of cgmhost that live in files of their own. Each takes the
// arguments after its name and answers the exit status.
#pragma once
#include <cstdio>
#include <functional>
#include <span>

struct FLTCLIPDATA;

// cgmhost svg IN.json -o OUT.svg [--per-page] [--frame]
int RunSvgCommand(std::span<char*> args);

// Runs one command of the module's entry on a record.
using RunCommandFn = std::function<int(int command, FLTCLIPDATA& record)>;

// cgmhost import IN [--compressed] [--per-page] [--frame] [-o OUT.svg | -o OUT.json]:
// commands 3 and 1 through run, the module's entry.
int RunImport(const RunCommandFn& run, std::span<char*> args);
// cgmhost export IN.json -o OUT.cgm --setting NAME [--clear-text] [--compressed] [--settings-dir DIR]
int RunExport(const RunCommandFn& run, std::span<char*> args);
// cgmhost convert IN.cgm -o OUT.cgm --setting NAME [--clear-text] [--compressed] [--settings-dir DIR]:
// commands 3 and 1 into a host document, then the export.
int RunConvert(const RunCommandFn& run, std::span<char*> args);
// cgmhost options show|set ...: command 9 with the scripted dialog.
int RunOptions(const RunCommandFn& run, std::span<char*> args);
// cgmhost automation export|import ...: command 11, then the object's calls.
int RunAutomation(const RunCommandFn& run, std::span<char*> args);
// The export settings with their short names, for --help.
void PrintExportSettings(std::FILE* out);
