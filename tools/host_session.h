// What the options and automation subcommands of cgmhost share: a settings
// folder (the one given, or a private temporary one), the host record over
// its settings file with the chosen setting, and the host's callback.
#pragma once
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/exportdriver/export_settings.h"
#include "host/exportdriver/host_callback.h"
#include "host/fenflt/flt_clip_data.h"

namespace cgmhost {

struct SessionArgs {
  std::string setting;      // empty: leave "Export Version" as the file has it
  std::string settingsDir;  // empty: a temporary folder
  std::string target = "drawing.cgm";  // the file name the host would export to
  std::vector<std::string> rest;       // arguments the session does not take
};

// Takes --setting, --settings-dir and --target out of args; false when one
// lacks its value.
bool ParseSessionArgs(std::span<char*> args, SessionArgs* out);

class HostSession {
 public:
  HostSession() = default;
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;
  ~HostSession();

  // Opens the folder, writes the setting's version and installs the
  // callback; false with a reason.
  bool Open(const SessionArgs& args, std::string* error);
  FLTCLIPDATA& Record() { return *record_; }
  const std::u16string& SettingsFile() const { return settingsFile_; }

 private:
  std::string folder_;
  bool temporary_ = false;
  std::u16string settingsFile_;
  std::unique_ptr<host::ExportHostCallback> callback_;
  std::unique_ptr<FLTCLIPDATA> record_;
};

std::string HostMessage(const FLTCLIPDATA& record);

}  // namespace cgmhost
