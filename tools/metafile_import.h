// Reading a metafile into a host document as the host does: command 3
// recognises it, command 1 imports it onto a letter-size page. Shared by
// cgmhost import and convert, so that both read the same inputs.
#pragma once
#include <string>

#include "host/document/host_document.h"
#include "tools/subcommands.h"

// Why a file cannot be read at all ("No such file or directory", "is a
// folder", ...), or empty when it can.
std::string WhyUnreadable(const std::string& path);

// True when the name asks for gzip: it ends in ".gz".
bool NamesGzip(const std::string& path);

class XcfChoiceDialog;

// Imports path into doc; gzip reads it through the compression plug-in.
// On failure error holds a line that begins with the path. Without a
// dialog the import runs without user interface; with one, the dialog
// answers the choice among several XCF companion files.
bool ImportMetafile(const RunCommandFn& run, const std::string& path, bool gzip, host::HostDocument* doc,
                    std::string* error, XcfChoiceDialog* xcfDialog = nullptr);
