/*
 * Separates session options from a command's own arguments and prepares what the module is run
 * with: a settings folder, the path of an ini file in it, and a record with that path and a host
 * callback installed. Open makes the record last, so after a failed first Open there is none to
 * use.
 */
#include "tools/host_session.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "host/mbkutils/ini_parser.h"
#include "platform/temp_file.h"
#include "platform/wide_text.h"

namespace cgmhost {

bool ParseSessionArgs(std::span<char*> args, SessionArgs* out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::string* into = arg == "--setting" ? &out->setting
                        : arg == "--settings-dir" ? &out->settingsDir
                        : arg == "--target" ? &out->target
                                            : nullptr;
    // Anything unrecognised, dashes included, passes on in order: "--setting v2 in.cgm -x" sets v2
    // and leaves in.cgm and -x in rest.
    if (!into) {
      out->rest.emplace_back(arg);
      continue;
    }
    // An option in last place has no value and fails; earlier arguments are already stored in out
    // by then.
    if (i + 1 >= args.size()) return false;
    *into = args[++i];
  }
  return true;
}

HostSession::~HostSession() {
  record_.reset();
  // Set only once mkdtemp has succeeded, so a folder the caller named is never deleted.
  if (!temporary_) return;
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

bool HostSession::Open(const SessionArgs& args, std::string* error) {
  if (!args.settingsDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(args.settingsDir, ec);
    // This check decides, not create_directories' error code.
    if (!std::filesystem::is_directory(args.settingsDir, ec)) {
      *error = "cannot use the settings folder " + args.settingsDir;
      return false;
    }
    folder_ = args.settingsDir;
  } else {
    std::string pattern = platform::Utf16ToUtf8(platform::TempFolder()) + "/cgmhost-settings-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      *error = std::string("cannot make a temporary settings folder: ") + std::strerror(errno);
      return false;
    }
    // mkdtemp has replaced the X's in pattern with the real name.
    folder_ = pattern;
    temporary_ = true;
  }
  settingsFile_ = platform::Utf8ToUtf16(folder_ + "/cgmhost.ini");
  // Without a setting, an ini file already in the folder stays as it is.
  if (!args.setting.empty()) {
    const host::ExportSetting* s = host::FindExportSetting(args.setting);
    if (!s) {
      *error = "unknown setting '" + args.setting + "' (cgmhost --help lists the settings)";
      return false;
    }
    if (!host::IniParser::WriteString(settingsFile_, u"CGM Export", u"Export Version",
                                      platform::Utf8ToUtf16(std::to_string(s->version)))) {
      *error = "cannot write " + platform::Utf16ToUtf8(settingsFile_);
      return false;
    }
  }
  record_ = std::make_unique<FLTCLIPDATA>();
  record_->SetAppIniFile(settingsFile_);
  callback_ = std::make_unique<host::ExportHostCallback>(platform::Utf8ToUtf16(args.target));
  callback_->Install(record_.get());
  return true;
}

std::string HostMessage(const FLTCLIPDATA& record) {
  if (const char16_t* msg = record.GetErrorMsg()) return platform::Utf16ToUtf8(msg);
  return "error number " + std::to_string(record.GetErrorNo());
}

}  // namespace cgmhost
