/*
 * Picks one companion file from the list a data source offers and presses OK on it, or leaves a
 * reason in refusal_ and presses nothing. ShowDialog fetches the list, Pick finds the entry by
 * path or by number, and the choice is put back before the OK event. The caller reads the refusal
 * once the import has failed.
 */
#include "tools/xcf_choice_dialog.h"

#include <filesystem>
#include <system_error>

#include "platform/wide_text.h"

namespace {

// Paths compare as the files they name, so that a relative name or one
// through a symbolic link picks the candidate it means.
std::filesystem::path Canonical(const std::string& path) {
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist; on any other error the path is
  // compared as given.
  std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  return ec ? std::filesystem::path(path) : p;
}

}  // namespace

XcfChoiceDialog XcfChoiceDialog::ByPath(std::string path) {
  XcfChoiceDialog d;
  d.path_ = std::move(path);
  return d;
}

XcfChoiceDialog XcfChoiceDialog::ByNumber(size_t number) {
  XcfChoiceDialog d;
  d.number_ = number;
  return d;
}

const MbkBinding::BindingItem* XcfChoiceDialog::Pick(const MbkBinding::BindingItemList& items) {
  if (path_) {
    const std::filesystem::path wanted = Canonical(*path_);
    for (const MbkBinding::BindingItem& item : items)
      if (Canonical(platform::Utf16ToUtf8(item.label)) == wanted) return &item;
    refusal_ = *path_ + " is not one of the companion files that name the metafile:";
    for (const MbkBinding::BindingItem& item : items) refusal_.append(" ").append(platform::Utf16ToUtf8(item.label));
    return nullptr;
  }
  // Zero has to be caught before the subtraction below, where it would wrap to a huge index.
  if (number_ == 0) {
    refusal_ = "the choice of companion file was cancelled";
    return nullptr;
  }
  if (number_ > items.size()) {
    refusal_ = "--xcf-choice " + std::to_string(number_) + ": only " + std::to_string(items.size()) +
               " companion files name the metafile";
    return nullptr;
  }
  // Counted from 1: with three items, 3 gives index 2 and 4 was refused above.
  return &items[number_ - 1];
}

void XcfChoiceDialog::ShowDialog(std::u16string_view, MbkBinding::IDataSource& source) {
  shown_ = true;
  refusal_.clear();
  MbkBinding::BindingValue list;
  if (!source.Get(u"XCFSelectionList", &list) || !list.list) {
    refusal_ = "the dialog offered no companion files";
    return;
  }
  const MbkBinding::BindingItem* item = Pick(*list.list);
  // Pick has already set the reason, and returning without OnOK leaves the dialog cancelled.
  if (!item) return;
  // The item points into list, which stays alive until this function returns.
  source.Put(u"XCFSelectionListItemSelected", MbkBinding::BindingValue::Item(item));
  source.RaiseEvent(u"OnOK");
}
