// Subcommands of cgmhost that live in files of their own. Each takes the
// arguments after its name and answers the exit status.
#pragma once
#include <span>

// cgmhost svg IN.json -o OUT.svg [--per-page]
int RunSvgCommand(std::span<char*> args);
