// cgmhost export and convert: a host document (saved as JSON, or imported
// from a metafile with commands 3 and 1) exported the way the host exports:
// the chosen setting goes into the host's settings file, command 9 without a
// user interface loads it, command 5 begins the export, the host's driver
// renders the document into the module's port table, command 7 ends it.
//
// The module writes through a handle on a temporary file beside the output,
// which replaces the output only when the whole export succeeded; a failed
// export leaves whatever was there before.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/document/host_document.h"
#include "host/exportdriver/export_driver.h"
#include "host/exportdriver/export_settings.h"
#include "host/exportdriver/host_callback.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fengfx/udi_port.h"
#include "host/mbkutils/ini_parser.h"
#include "platform/file.h"
#include "platform/temp_file.h"
#include "platform/wide_text.h"
#include "tools/metafile_import.h"
#include "tools/subcommands.h"

namespace {

constexpr int kCommandBeginExport = 5;
constexpr int kCommandEndExport = 7;
constexpr int kCommandOptions = 9;
constexpr const char* kSettingsFileName = "cgmhost.ini";

struct ExportArgs {
  std::string input;
  std::string output;
  std::string setting;
  std::string settingsDir;  // empty: a temporary folder
  bool clearText = false;
  bool compressed = false;
  std::vector<std::pair<std::string, std::string>> options;  // --option KEY=VALUE
};

int Usage(const char* command) {
  std::fprintf(stderr,
               "usage: cgmhost %s %s -o OUT.cgm --setting NAME [--clear-text] [--compressed] "
               "[--settings-dir DIR] [--option KEY=VALUE]...\n",
               command, std::string_view(command) == "convert" ? "IN.cgm" : "IN.json");
  std::fprintf(stderr, "settings (cgmhost --help lists them): v1, v2, v3, acgm, webcgm-2.1, grex-2.12, ...\n");
  return 2;
}

// False on arguments that are not understood; the usage follows.
bool Parse(std::span<char*> args, ExportArgs* a) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) return false;
      *into = args[++i];
      return true;
    };
    if (arg == "-o") {
      if (!value(&a->output)) return false;
    } else if (arg == "--setting") {
      if (!value(&a->setting)) return false;
    } else if (arg == "--settings-dir") {
      if (!value(&a->settingsDir)) return false;
    } else if (arg == "--option") {
      std::string option;
      if (!value(&option)) return false;
      const size_t eq = option.find('=');
      if (eq == std::string::npos || eq == 0) return false;
      a->options.emplace_back(option.substr(0, eq), option.substr(eq + 1));
    } else if (arg == "--clear-text") {
      a->clearText = true;
    } else if (arg == "--compressed") {
      a->compressed = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return false;
    } else if (a->input.empty()) {
      a->input = arg;
    } else {
      return false;
    }
  }
  return !a->input.empty() && !a->output.empty();
}

std::string HostMessage(const FLTCLIPDATA& record) {
  if (const char16_t* msg = record.GetErrorMsg()) return platform::Utf16ToUtf8(msg);
  return "error number " + std::to_string(record.GetErrorNo());
}

// The folder that holds the settings file: the one given, created when
// missing, or a private temporary one removed afterwards.
class SettingsFolder {
 public:
  bool Open(const std::string& given, std::string* error) {
    if (!given.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(given, ec);
      if (!std::filesystem::is_directory(given, ec)) {
        *error = "cannot use the settings folder " + given;
        return false;
      }
      path_ = given;
      return true;
    }
    std::string pattern = platform::Utf16ToUtf8(platform::TempFolder()) + "/cgmhost-settings-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      *error = std::string("cannot make a temporary settings folder: ") + std::strerror(errno);
      return false;
    }
    path_ = pattern;
    temporary_ = true;
    return true;
  }
  ~SettingsFolder() {
    if (!temporary_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::u16string File() const { return platform::Utf8ToUtf16(path_ + "/" + kSettingsFileName); }
  std::string LockFile() const { return path_ + "/" + kSettingsFileName + ".lock"; }

 private:
  std::string path_;
  bool temporary_ = false;
};

// Runs sharing a settings folder take turns from writing their setting to
// command 9's load of it, so that no run loads another's setting. The lock
// is on a file of its own: the settings file is replaced on every write.
class SettingsLock {
 public:
  bool Take(const std::string& path, std::string* error) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    int rc = -1;
    if (fd_ >= 0) {
      do rc = ::flock(fd_, LOCK_EX);
      while (rc != 0 && errno == EINTR);
    }
    if (rc != 0) *error = "cannot lock the settings file " + path + ": " + std::strerror(errno);
    return rc == 0;
  }
  void Release() {
    if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
    fd_ = -1;
  }
  SettingsLock() = default;
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;
  ~SettingsLock() { Release(); }

 private:
  int fd_ = -1;
};

// The output's replacement, written beside it so that the final rename
// stays on one file system.
bool CreateReplacement(const std::string& output, std::u16string* path, platform::UniqueFile* file,
                       std::string* error) {
  const std::filesystem::path out(output);
  std::error_code ec;
  if (std::filesystem::exists(out, ec) && !std::filesystem::is_regular_file(out, ec)) {
    *error = output + " exists and is not a regular file";
    return false;
  }
  const std::string name = out.filename().string();
  if (name.empty()) {
    *error = output + " names no file";
    return false;
  }
  const std::string folder = out.has_parent_path() ? out.parent_path().string() : std::string(".");
  if (!platform::CreateTempFileIn(platform::Utf8ToUtf16(folder), platform::Utf8ToUtf16("." + name + "."), path,
                                  file, u".part")) {
    *error = "cannot create a file in " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Puts the finished replacement in place of the output, with the mode a
// new file of this user gets.
bool PutInPlace(platform::UniqueFile* file, const std::u16string& from, const std::string& output,
                std::string* error) {
  if (!platform::SetNewFileMode(file->get()) || !platform::SyncFile(file->get())) {
    *error = "cannot finish " + output + ": " + std::strerror(errno);
    return false;
  }
  file->reset();
  if (!platform::RenameFile(from, platform::Utf8ToUtf16(output))) {
    *error = "cannot write " + output + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Removes a path when it goes out of scope, unless released.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::u16string path) : path_(std::move(path)) {}
  ~RemoveOnExit() {
    if (!path_.empty()) platform::DeleteFile(path_);
  }
  void Release() { path_.clear(); }

 private:
  std::u16string path_;
};

int Fail(const char* command, const std::string& what) {
  std::fprintf(stderr, "cgmhost %s: %s\n", command, what.c_str());
  return 1;
}

int ExportDocument(const RunCommandFn& run, const host::HostDocument& doc, const ExportArgs& a,
                   const host::ExportSetting& setting, const char* command) {
  std::string error;
  SettingsFolder settings;
  if (!settings.Open(a.settingsDir, &error)) return Fail(command, error);
  const std::u16string settingsFile = settings.File();
  SettingsLock lock;
  if (!lock.Take(settings.LockFile(), &error)) return Fail(command, error);
  if (!host::WriteExportSetting(settingsFile, setting, a.clearText, &error)) return Fail(command, error);
  // Further options go into the setting's section, where command 9 reads them.
  for (const auto& [key, value] : a.options)
    if (!host::IniParser::WriteString(settingsFile, platform::Utf8ToUtf16(setting.section),
                                      platform::Utf8ToUtf16(key), platform::Utf8ToUtf16(value)))
      return Fail(command, "cannot write the option " + key + " into the settings file");

  std::u16string partPath;
  platform::UniqueFile part;
  if (!CreateReplacement(a.output, &partPath, &part, &error)) return Fail(command, error);
  RemoveOnExit removePart(partPath);

  const std::u16string target = platform::Utf8ToUtf16(a.output);
  host::ExportHostCallback callback(target);
  for (const auto& [key, value] : doc.properties) callback.SetIdentifier(key, value);

  FLTCLIPDATA record;
  record.SetAppIniFile(settingsFile);
  record.SetFlags(kFltFlagNoUserInterface);
  callback.Install(&record);
  if (run(kCommandOptions, record) != 1)
    return Fail(command, "the module did not load the export options: " + HostMessage(record));
  lock.Release();

  record.SetFileName(target);
  record.SetFileHandle(part.get());
  if (a.compressed) record.SetFilterID(kFltIdCompressedCgm);
  if (run(kCommandBeginExport, record) != 1)
    return Fail(command, "the export did not begin: " + HostMessage(record));

  host::ExportDriver driver(doc, record);
  const host::ExportWalkResult walk = driver.Run();
  // The export is ended whatever the walk gave, so that the module lets go
  // of its files; a walk that stopped discards the result.
  const int ended = run(kCommandEndExport, record);
  if (!walk.ok) return Fail(command, "the export stopped: " + walk.error);
  if (ended != 1) return Fail(command, "the export failed: " + HostMessage(record));
  // The compressed road lends the record a temporary file; what the module
  // wrote counts only when the record is back on the host's own file.
  if (record.GetFileHandle() != part.get() || record.GetFileName() != target)
    return Fail(command, "the export did not give the host's file back");

  if (!PutInPlace(&part, partPath, a.output, &error)) return Fail(command, error);
  removePart.Release();
  std::printf("%s: exported %zu page(s), %zu object(s) as %s%s%s\n", a.output.c_str(), walk.pages, walk.objects,
              setting.section, a.clearText ? ", clear text" : "", a.compressed ? ", compressed" : "");
  if (walk.skipped) std::printf("%s: %zu object(s) left out\n",
                                a.output.c_str(), walk.skipped);
  return 0;
}

// The setting named on the command line, or null after a message.
const host::ExportSetting* ChosenSetting(const ExportArgs& a, const char* command) {
  if (a.setting.empty()) {
    std::fprintf(stderr, "cgmhost %s: no --setting given (cgmhost --help lists the settings)\n", command);
    return nullptr;
  }
  const host::ExportSetting* s = host::FindExportSetting(a.setting);
  if (!s) {
    std::fprintf(stderr, "cgmhost %s: unknown setting '%s' (cgmhost --help lists the settings)\n", command,
                 a.setting.c_str());
    return nullptr;
  }
  if (a.clearText && !s->allowsClearText) {
    std::fprintf(stderr,
                 "cgmhost %s: setting %s writes only the binary encoding; clear text is for CGM_VERSION_1, "
                 "CGM_VERSION_3 and CGM_VERSION_4_ACGM\n",
                 command, s->section);
    return nullptr;
  }
  return s;
}

}  // namespace

void PrintExportSettings(std::FILE* out) {
  std::fprintf(out, "export settings (--setting NAME, any case; * also --clear-text):\n");
  for (const host::ExportSetting& s : host::ExportSettings())
    std::fprintf(out, "  %-12s %s%s\n", s.shortName, s.section, s.allowsClearText ? " *" : "");
}

int RunExport(const RunCommandFn& run, std::span<char*> args) {
  ExportArgs a;
  if (!Parse(args, &a)) return Usage("export");
  const host::ExportSetting* setting = ChosenSetting(a, "export");
  if (!setting) return 2;
  host::HostDocument doc;
  std::string error;
  if (!host::LoadJson(a.input, &doc, &error)) return Fail("export", a.input + ": " + error);
  return ExportDocument(run, doc, a, *setting, "export");
}

int RunConvert(const RunCommandFn& run, std::span<char*> args) {
  ExportArgs a;
  if (!Parse(args, &a)) return Usage("convert");
  const host::ExportSetting* setting = ChosenSetting(a, "convert");
  if (!setting) return 2;
  host::HostDocument doc;
  std::string error;
  // The input's name chooses gzip, as import does; --compressed is about the
  // output here.
  if (!ImportMetafile(run, a.input, NamesGzip(a.input), &doc, &error)) return Fail("convert", error);
  return ExportDocument(run, doc, a, *setting, "convert");
}
