// A dialog without a window: when shown, it raises the show event, applies
// its puts in order the way a user edits controls (only enabled properties
// with a setter), takes a snapshot of every property, then presses OK or
// Cancel.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/mbkbinding/data_binding.h"
#include "host/mbkutils/host_api.h"

namespace MbkBinding {

struct PropertySnapshot {
  std::u16string name;
  std::u16string value;  // as text: true/false, the text, the item's id, or the item ids
  bool enabled = true;
  bool readOnly = false;
};

class HOST_API ScriptedDialog : public IDialogPresenter {
 public:
  ScriptedDialog(std::u16string showEvent, std::u16string okEvent)
      : showEvent_(std::move(showEvent)), okEvent_(std::move(okEvent)) {}

  void AddPut(std::u16string property, std::u16string value) { puts_.emplace_back(std::move(property), std::move(value)); }
  void SetPressOk(bool ok) { pressOk_ = ok; }

  void ShowDialog(std::u16string_view dialogKey, IDataSource& source) override;

  // What the last showing saw and did.
  bool Shown() const { return shown_; }
  const std::u16string& DialogKey() const { return dialogKey_; }
  const std::vector<PropertySnapshot>& Snapshot() const { return snapshot_; }
  // One line per put the dialog could not make; the dialog then cancels.
  const std::vector<std::u16string>& Refusals() const { return refusals_; }
  const std::vector<std::u16string>& Notifications() const { return notifications_; }

  // A value as text, the way Snapshot shows it.
  static std::u16string ValueText(const BindingValue& value);

 private:
  bool ApplyPut(IDataSource& source, const std::u16string& property, const std::u16string& text);
  void TakeSnapshot(IDataSource& source);

  std::u16string showEvent_;
  std::u16string okEvent_;
  std::vector<std::pair<std::u16string, std::u16string>> puts_;
  bool pressOk_ = true;
  bool shown_ = false;
  std::u16string dialogKey_;
  std::vector<PropertySnapshot> snapshot_;
  std::vector<std::u16string> refusals_;
  std::vector<std::u16string> notifications_;
};

}  // namespace MbkBinding
