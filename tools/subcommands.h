// Subcommands of cgmhost that live in files of their own. Each takes the
// arguments after its name and answers the exit status.
#pragma once
#include <functional>
#include <span>

struct FLTCLIPDATA;

// cgmhost svg IN.json -o OUT.svg [--per-page]
int RunSvgCommand(std::span<char*> args);

// cgmhost import IN [--compressed] [--per-page] [-o OUT.svg | -o OUT.json]:
// commands 3 and 1 through run, the module's entry.
using RunCommandFn = std::function<int(int command, FLTCLIPDATA& record)>;
int RunImport(const RunCommandFn& run, std::span<char*> args);
