// cgmhost automation export|import: a script's use of the automation object
// that command 11 hands out. Actions run in order on one object:
//   get PROPERTY | set PROPERTY=VALUE | invoke METHOD
// ShowDialog shows the scripted dialog, which presses OK without changes.
#include <cstdio>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>

#include "host/mbkautomation/dispatch.h"
#include "host/mbkbinding/scripted_dialog.h"
#include "platform/wide_text.h"
#include "tools/host_session.h"
#include "tools/subcommands.h"

namespace {

using MbkAutomation::AutomationValue;
using MbkAutomation::InvokeKind;

constexpr int kCommandAutomation = 11;
// The automation slot kinds of the module's two objects.
constexpr uint32_t kExportObjectKind = 5;
constexpr uint32_t kImportObjectKind = 6;

// Returns 2, the exit status for a bad command line; a failed run gives 1.
int Usage() {
  std::fprintf(stderr,
               "usage: cgmhost automation export|import [--setting NAME] [--settings-dir DIR] [--target FILE] "
               "[--unattended] ACTION...\n"
               "  ACTION: get PROPERTY | set PROPERTY=VALUE | invoke METHOD\n");
  return 2;
}

// A number, a flag (true, false) or else a text.
AutomationValue ParseValue(const std::string& text) {
  int64_t number = 0;
  const char* end = text.data() + text.size();
  if (!text.empty()) {
    // The number must use up the whole text: 12 becomes an integer, while 12pt, +5 or a value too
    // large for 64 bits falls through and ends up as text.
    auto [p, ec] = std::from_chars(text.data(), end, number);
    if (ec == std::errc() && p == end) return AutomationValue::Int(number);
  }
  if (text == "true") return AutomationValue::Bool(true);
  if (text == "false") return AutomationValue::Bool(false);
  return AutomationValue::Text(platform::Utf8ToUtf16(text));
}

// Quotes mark a text, so the text "5" can be told from the number 5 in the output.
std::string ValueText(const AutomationValue& v) {
  switch (v.kind) {
    case AutomationValue::Kind::kInt: return std::to_string(v.number);
    case AutomationValue::Kind::kBool: return v.flag ? "true" : "false";
    case AutomationValue::Kind::kText: {
      std::string quoted(1, '"');
      return quoted.append(platform::Utf16ToUtf8(v.text)).append(1, '"');
    }
    default: return "(nothing)";
  }
}

std::string Hex(int32_t hr) {
  char buf[16];
  // The cast makes a negative code print as its eight hex digits: -2147352573 gives 0x80020003.
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

// One action; false when it failed (printed).
bool RunAction(MbkAutomation::IDispatchObject& object, const std::string& verb, const std::string& operand) {
  AutomationValue value;
  // The verb was checked by RunAutomation, so whatever is neither set nor invoke is a get.
  InvokeKind kind = InvokeKind::kGet;
  std::string name = operand;
  if (verb == "set") {
    const size_t eq = operand.find('=');
    // The split is at the first equals sign: A=b=c sets A to b=c, and A= sets an empty text. With
    // nothing before the sign there is no name, so =5 is refused.
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "cgmhost automation: set needs PROPERTY=VALUE, not %s\n", operand.c_str());
      return false;
    }
    name = operand.substr(0, eq);
    value = ParseValue(operand.substr(eq + 1));
    kind = InvokeKind::kPut;
  } else if (verb == "invoke") {
    kind = InvokeKind::kMethod;
  }
  // The same value goes in and comes out: a set passes the parsed value, while get and invoke
  // start with an empty one and print what the object left in it.
  const MbkAutomation::HRESULT hr = object.Invoke(platform::Utf8ToUtf16(name), kind, &value);
  if (hr != MbkAutomation::kSOk) {
    std::string what = verb + " " + name + ": failed with " + Hex(hr);
    if (object.ErrorNumber() != 0)
      what += ", error " + std::to_string(object.ErrorNumber()) + ": " +
              platform::Utf16ToUtf8(object.ErrorDescription());
    std::fprintf(stderr, "cgmhost automation: %s\n", what.c_str());
    return false;
  }
  if (kind == InvokeKind::kPut)
    std::printf("%s := %s\n", name.c_str(), ValueText(value).c_str());
  else
    std::printf("%s = %s\n", name.c_str(), ValueText(value).c_str());
  return true;
}

// Registers the dialog for the whole application and clears it on every way out. The pointer is
// not owned, so the dialog must outlive this scope.
struct PresenterScope {
  explicit PresenterScope(MbkBinding::IDialogPresenter* p) { MbkBinding::SetApplicationDialogPresenter(p); }
  ~PresenterScope() { MbkBinding::SetApplicationDialogPresenter(nullptr); }
};

}  // namespace

// The whole command line is parsed before the session opens, so a malformed action list runs
// nothing. Returns 2 for bad usage, 1 when the session, the object or an action fails, and 0
// otherwise.
int RunAutomation(const RunCommandFn& run, std::span<char*> args) {
  if (args.empty()) return Usage();
  const std::string_view which = args[0];
  if (which != "export" && which != "import") return Usage();
  cgmhost::SessionArgs a;
  if (!cgmhost::ParseSessionArgs(args.subspan(1), &a)) return Usage();
  bool unattended = false;
  std::vector<std::pair<std::string, std::string>> actions;
  for (size_t i = 0; i < a.rest.size(); ++i) {
    const std::string& verb = a.rest[i];
    // Accepted in any place where a verb may stand; right after a verb it would be taken as that
    // verb's operand.
    if (verb == "--unattended") {
      unattended = true;
      continue;
    }
    if ((verb != "get" && verb != "set" && verb != "invoke") || i + 1 >= a.rest.size()) return Usage();
    actions.emplace_back(verb, a.rest[++i]);
  }

  cgmhost::HostSession session;
  std::string error;
  if (!session.Open(a, &error)) {
    std::fprintf(stderr, "cgmhost automation: %s\n", error.c_str());
    return 1;
  }
  FLTCLIPDATA& record = session.Record();
  const uint32_t kindWord = which == "export" ? 1 : 0;
  record.SetAutomationKind(&kindWord);
  if (unattended) record.SetFlags(kFltFlagNoUserInterface);
  // Declared before the scope below, so the presenter is unregistered before the dialog is
  // destroyed.
  MbkBinding::ScriptedDialog dialog(u"OnExportDialogShow", u"OnExportDialogOk");
  PresenterScope scope(&dialog);
  if (run(kCommandAutomation, record) != 1) {
    std::fprintf(stderr, "cgmhost automation: no object: %s\n", cgmhost::HostMessage(record).c_str());
    return 1;
  }
  // The script's own reference: the object lives while it is held.
  const std::shared_ptr<FltModuleObject> held = record.ShareAutomationObject();
  const uint32_t expected = kindWord ? kExportObjectKind : kImportObjectKind;
  // This check guards the static_cast below, which verifies nothing itself: an object of another
  // kind would be used through the wrong type.
  if (!held || held->Kind() != expected) {
    std::fprintf(stderr, "cgmhost automation: the module handed out no %s object\n", std::string(which).c_str());
    return 1;
  }
  auto& object = static_cast<MbkAutomation::IDispatchObject&>(*held);
  bool ok = true;
  // RunAction stands left of the &&, so later actions still run after one has failed; the failure
  // stays in the result.
  for (const auto& [verb, operand] : actions) ok = RunAction(object, verb, operand) && ok;
  return ok ? 0 : 1;
}
