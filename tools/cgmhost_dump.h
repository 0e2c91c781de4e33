// cgmhost dump FILE: reads a metafile with a callback for every element and
// prints one line per element (code, clear-text name, main parameters), then
// the reader's final status. Non-zero exit status when the read failed.
#pragma once

int RunDump(int argc, char** argv);
