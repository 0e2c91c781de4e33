// cgmhost import: command 1 on a metafile into a host document, saved as
// SVG or JSON.
#pragma once
#include <functional>
#include <span>

struct FLTCLIPDATA;

using RunCommandFn = std::function<int(int command, FLTCLIPDATA& record)>;

int RunImport(const RunCommandFn& run, std::span<char*> args);
