// The XCF choice dialog answered from cgmhost's command line: a candidate
// named by its path (--xcf FILE) or by its place in the list (--xcf-choice
// N, counted from 1; 0 cancels).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/mbkbinding/data_binding.h"

class XcfChoiceDialog final : public MbkBinding::IDialogPresenter {
 public:
  static XcfChoiceDialog ByPath(std::string path);
  static XcfChoiceDialog ByNumber(size_t number);

  void ShowDialog(std::u16string_view dialogKey, MbkBinding::IDataSource& source) override;

  bool Shown() const { return shown_; }
  // Why the dialog was cancelled, for the user; empty when OK was pressed.
  const std::string& Refusal() const { return refusal_; }

 private:
  XcfChoiceDialog() = default;
  const MbkBinding::BindingItem* Pick(const MbkBinding::BindingItemList& items);

  std::optional<std::string> path_;
  size_t number_ = 0;
  bool shown_ = false;
  std::string refusal_;
};
