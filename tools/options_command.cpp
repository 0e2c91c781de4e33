// cgmhost options show|set: the export options dialog as a script drives
// it. The host's dialog is a scripted one: it shows the module's data
// source, makes the puts a user would make (only on enabled properties),
// and presses OK (set) or Cancel (show); OK saves through the module.
#include <cstdio>
#include <string>
#include <string_view>

#include "host/mbkbinding/scripted_dialog.h"
#include "platform/wide_text.h"
#include "tools/host_session.h"
#include "tools/subcommands.h"

namespace {

constexpr int kCommandOptions = 9;

int Usage() {
  std::fprintf(stderr,
               "usage: cgmhost options show [--setting NAME] [--settings-dir DIR] [--target FILE]\n"
               "       cgmhost options set [--setting NAME] [--settings-dir DIR] [--target FILE] PROPERTY=VALUE...\n");
  return 2;
}

void PrintSnapshot(const MbkBinding::ScriptedDialog& dialog) {
  for (const MbkBinding::PropertySnapshot& p : dialog.Snapshot())
    std::printf("%s = %s (%s%s)\n", platform::Utf16ToUtf8(p.name).c_str(), platform::Utf16ToUtf8(p.value).c_str(),
                p.enabled ? "enabled" : "disabled", p.readOnly ? ", read-only" : "");
}

// Clears the application's dialog when the command is done with it.
struct PresenterScope {
  explicit PresenterScope(MbkBinding::IDialogPresenter* p) { MbkBinding::SetApplicationDialogPresenter(p); }
  ~PresenterScope() { MbkBinding::SetApplicationDialogPresenter(nullptr); }
};

}  // namespace

int RunOptions(const RunCommandFn& run, std::span<char*> args) {
  if (args.empty()) return Usage();
  const std::string_view action = args[0];
  if (action != "show" && action != "set") return Usage();
  cgmhost::SessionArgs a;
  if (!cgmhost::ParseSessionArgs(args.subspan(1), &a)) return Usage();
  const bool set = action == "set";
  MbkBinding::ScriptedDialog dialog(u"OnExportDialogShow", u"OnExportDialogOk");
  for (const std::string& put : a.rest) {
    const size_t eq = put.find('=');
    if (!set || eq == std::string::npos || eq == 0) return Usage();
    dialog.AddPut(platform::Utf8ToUtf16(put.substr(0, eq)), platform::Utf8ToUtf16(put.substr(eq + 1)));
  }
  dialog.SetPressOk(set);

  cgmhost::HostSession session;
  std::string error;
  if (!session.Open(a, &error)) {
    std::fprintf(stderr, "cgmhost options: %s\n", error.c_str());
    return 1;
  }
  PresenterScope scope(&dialog);
  const int result = run(kCommandOptions, session.Record());
  if (!dialog.Shown()) {
    std::fprintf(stderr, "cgmhost options: no dialog was shown: %s\n", cgmhost::HostMessage(session.Record()).c_str());
    return 1;
  }
  PrintSnapshot(dialog);
  for (const std::u16string& refusal : dialog.Refusals())
    std::fprintf(stderr, "cgmhost options: %s\n", platform::Utf16ToUtf8(refusal).c_str());
  if (!set) return 0;
  if (result != 1) {
    std::fprintf(stderr, "cgmhost options: nothing saved: %s\n",
                 dialog.Refusals().empty() ? cgmhost::HostMessage(session.Record()).c_str() : "a put was refused");
    return 1;
  }
  std::printf("saved to %s\n", platform::Utf16ToUtf8(session.SettingsFile()).c_str());
  return 0;
}
