// The data source of the dialog in which the user picks one of several XCF
// companion files for an import. The host makes it through the factory the
// module registers when it loads; the dialog binds to its properties.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/mbkbinding/data_binding.h"

struct FLTCLIPDATA;

namespace filter {

inline constexpr std::u16string_view kXcfDialogTypeName = u"WCGMXCFImportDialogDS";
// The dialog's resource key, which is also the key of its title format.
inline constexpr std::u16string_view kXcfDialogKey = u"CGM_XCF_DIALOG_TITLE";
inline constexpr std::u16string_view kXcfDialogContext = u"CGMXcfImportDialog";
inline constexpr std::u16string_view kPropXcfList = u"XCFSelectionList";
inline constexpr std::u16string_view kPropXcfSelected = u"XCFSelectionListItemSelected";
inline constexpr std::u16string_view kPropXcfTitle = u"CGMFileName";
inline constexpr std::u16string_view kEventXcfOk = u"OnOK";

// The title: the format with its first "%s" replaced by the name. The
// format is host text, so nothing else in it is interpreted.
std::u16string FormatXcfDialogTitle(std::u16string_view format, std::u16string_view name);

class WCGMXCFImportDialogDS final : public MbkBinding::IDataSource {
 public:
  explicit WCGMXCFImportDialogDS(MbkBinding::IDialogPresenter* ui) : ui_(ui) {}

  std::vector<std::u16string> PropertyNames() const override;
  bool HasSetter(std::u16string_view name) const override;
  std::u16string EnablingProperty(std::u16string_view name) const override;
  std::u16string ItemsProperty(std::u16string_view name) const override;
  bool Get(std::u16string_view name, MbkBinding::BindingValue* value) override;
  bool Put(std::u16string_view name, const MbkBinding::BindingValue& value) override;
  bool RaiseEvent(std::u16string_view event) override;

  // The source of the application's data context; null when no factory is
  // registered or the host has no user-interface manager to show it.
  static std::shared_ptr<WCGMXCFImportDialogDS> FindDataSource();

  // Shows the candidates with the metafile's name in the title; true when
  // the user pressed OK. The record is held only while the dialog is up.
  bool ShowDialog(FLTCLIPDATA* record, std::u16string_view metafileName,
                  const std::vector<std::u16string>& candidates);
  int SetSelectionList(FLTCLIPDATA* record, std::u16string_view metafileName,
                       const std::vector<std::u16string>& candidates);

  bool Accepted() const { return accepted_ != 0; }
  // The chosen candidate's index, checked against the list; none without
  // candidates.
  std::optional<size_t> SelectedIndex() const;
  // The chosen candidate, or empty.
  std::u16string SelectedName() const;
  const std::vector<std::u16string>& Candidates() const { return candidates_; }
  const std::u16string& Title() const { return title_; }
  FLTCLIPDATA* Record() const { return record_; }

 private:
  void Select(size_t index);

  MbkBinding::IDialogPresenter* ui_;
  std::vector<std::u16string> candidates_;
  std::u16string title_;
  size_t selected_ = 0;
  FLTCLIPDATA* record_ = nullptr;
  uint32_t accepted_ = 0;
  MbkBinding::BindingItemList items_;
};

// Adds the data source's factory to the host's registrar, and takes it out
// again; the module calls them when it is loaded and unloaded. Either may be
// called more than once.
void RegisterXcfImportDialogDataSource();
void UnregisterXcfImportDialogDataSource();

}  // namespace filter
