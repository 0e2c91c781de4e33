/*
 * Backs the dialog in which the user picks one XCF companion file for a metafile. ShowDialog
 * stores the candidates, has the UI manager show the dialog and answers whether OK was raised. In
 * between, the dialog works by property name: Get reads the title, list and selection, Put moves
 * the selection and RaiseEvent notes the OK. An index means the same entry in candidates_ and
 * items_, so both must be filled together. SelectedName gives the first candidate even after a
 * cancel, so the answer of ShowDialog has to be checked first.
 */
#include "filter/xcf_import_dialog_data_source.h"

#include <new>

#include "host/mbkresources/resource_texts.h"
#include "platform/wide_text.h"

namespace filter {

namespace {

using MbkBinding::BindingItem;
using MbkBinding::BindingValue;

class XcfDialogFactory final : public MbkBinding::IDataSourceFactory {
 public:
  std::u16string TypeName() const override { return std::u16string(kXcfDialogTypeName); }
  std::shared_ptr<MbkBinding::IDataSource> Create(MbkBinding::DataContext& context) override {
    return std::shared_ptr<WCGMXCFImportDialogDS>(new (std::nothrow) WCGMXCFImportDialogDS(context.UiManager()));
  }
};

// The module's one factory; the registrar only borrows it.
XcfDialogFactory& Factory() {
  // One static object, so that Register and Unregister are given the same address.
  static XcfDialogFactory factory;
  return factory;
}

}  // namespace

std::u16string FormatXcfDialogTitle(std::u16string_view format, std::u16string_view name) {
  std::u16string title(format);
  // Only the first "%s" is replaced: "XCF for %s" with "a.cgm" gives "XCF for a.cgm". A format
  // without one, or an empty one, is returned unchanged.
  const size_t at = title.find(u"%s");
  if (at != std::u16string::npos) title.replace(at, 2, name);
  return title;
}

std::vector<std::u16string> WCGMXCFImportDialogDS::PropertyNames() const {
  return {std::u16string(kPropXcfTitle), std::u16string(kPropXcfList), std::u16string(kPropXcfSelected)};
}

bool WCGMXCFImportDialogDS::HasSetter(std::u16string_view name) const { return name == kPropXcfSelected; }

std::u16string WCGMXCFImportDialogDS::EnablingProperty(std::u16string_view) const { return {}; }

std::u16string WCGMXCFImportDialogDS::ItemsProperty(std::u16string_view name) const {
  return name == kPropXcfSelected ? std::u16string(kPropXcfList) : std::u16string();
}

bool WCGMXCFImportDialogDS::Get(std::u16string_view name, BindingValue* value) {
  if (name == kPropXcfList) {
    *value = BindingValue::List(&items_);
  } else if (name == kPropXcfSelected) {
    *value = BindingValue::Item(selected_ < items_.size() ? &items_[selected_] : nullptr);
  } else if (name == kPropXcfTitle) {
    *value = BindingValue::Text(title_);
  } else {
    return false;
  }
  return true;
}

bool WCGMXCFImportDialogDS::Put(std::u16string_view name, const BindingValue& value) {
  if (name != kPropXcfSelected) return false;
  // The property is known, so a value without an item still answers true and leaves the selection
  // alone; an item that matches nothing in the loop below does the same.
  if (value.kind != BindingValue::Kind::kItem || !value.item) return true;
  // Only one of the listed items selects: the dialog names a candidate by
  // its place in the list, never by a path of its own.
  for (size_t i = 0; i < items_.size(); ++i)
    if (&items_[i] == value.item || items_[i].id == value.item->id) {
      Select(i);
      break;
    }
  return true;
}

bool WCGMXCFImportDialogDS::RaiseEvent(std::u16string_view event) {
  if (event != kEventXcfOk) return false;
  // Nothing else sets this to 1, so a dialog closed without the OK event leaves the 0 from
  // ShowDialog.
  accepted_ = 1;
  return true;
}

void WCGMXCFImportDialogDS::Select(size_t index) {
  selected_ = index;
  NotifyPropertyChanged(kPropXcfSelected);
}

std::optional<size_t> WCGMXCFImportDialogDS::SelectedIndex() const {
  // SetSelectionList selects 0 even for an empty list; the range test turns that into no
  // selection.
  if (selected_ >= candidates_.size()) return std::nullopt;
  return selected_;
}

std::u16string WCGMXCFImportDialogDS::SelectedName() const {
  const std::optional<size_t> index = SelectedIndex();
  return index ? candidates_[*index] : std::u16string();
}

int WCGMXCFImportDialogDS::SetSelectionList(FLTCLIPDATA* record, std::u16string_view metafileName,
                                            const std::vector<std::u16string>& candidates) {
  record_ = record;
  candidates_ = candidates;
  title_ = FormatXcfDialogTitle(host::GetResourceText(kXcfDialogKey), metafileName);
  items_.clear();
  items_.reserve(candidates_.size());
  for (size_t i = 0; i < candidates_.size(); ++i)
    items_.push_back(BindingItem{platform::Utf8ToUtf16(std::to_string(i)), candidates_[i], static_cast<int32_t>(i)});
  // Comes after the items are filled, because Select notifies and a listener may call Get at once,
  // which reads items_.
  Select(0);
  NotifyPropertyChanged(kPropXcfList);
  return 1;
}

bool WCGMXCFImportDialogDS::ShowDialog(FLTCLIPDATA* record, std::u16string_view metafileName,
                                       const std::vector<std::u16string>& candidates) {
  // Cleared before each showing, or an earlier OK would count for this one, also when there is no
  // UI manager and no dialog appears.
  accepted_ = 0;
  SetSelectionList(record, metafileName, candidates);
  if (ui_) ui_->ShowDialog(kXcfDialogKey, *this);
  // The record belongs to one import; a later showing brings its own.
  record_ = nullptr;
  return accepted_ != 0;
}

std::shared_ptr<WCGMXCFImportDialogDS> WCGMXCFImportDialogDS::FindDataSource() {
  std::unique_ptr<MbkBinding::DataContext> context = MbkBinding::OpenDataContext(kXcfDialogContext);
  if (!context || !context->UiManager()) return nullptr;
  // The returned pointer shares ownership, so the source outlives the context, which ends here. A
  // source of another class under that name gives null.
  return std::dynamic_pointer_cast<WCGMXCFImportDialogDS>(context->FindDataSource(kXcfDialogTypeName));
}

void RegisterXcfImportDialogDataSource() { MbkBinding::GetDataSourceRegistrar().Register(&Factory()); }

void UnregisterXcfImportDialogDataSource() { MbkBinding::GetDataSourceRegistrar().Unregister(&Factory()); }

}  // namespace filter
