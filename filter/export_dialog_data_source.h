// The export options dialog's data source: the properties the host's dialog
// binds to, their enabling rules by setting, the item lists, and OK. The
// dialog edits a copy of the options; only OK puts the copy into the record.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "filter/export_options.h"
#include "host/mbkbinding/data_binding.h"

namespace filter {

inline constexpr std::u16string_view kExportDialogContext = u"CGMExportDialog";
inline constexpr std::u16string_view kExportDialogKey = u"CGM_DLG_EXPORT_OPTIONS";
inline constexpr std::u16string_view kEventDialogShow = u"OnExportDialogShow";
inline constexpr std::u16string_view kEventDialogOk = u"OnExportDialogOk";
// The most characters the host's target name may bring.
inline constexpr size_t kHostTextCapacity = 260;

// Copies every option field; the owner and the slot kind stay.
void CopyExportOptions(const CGM_EXP_DATA& from, CGM_EXP_DATA* to);

class WCGMExportDialogDS final : public MbkBinding::IDataSource {
 public:
  // Edits a copy of *options; OK writes it back into *options.
  explicit WCGMExportDialogDS(CGM_EXP_DATA* options);

  std::vector<std::u16string> PropertyNames() const override;
  bool HasSetter(std::u16string_view name) const override;
  std::u16string EnablingProperty(std::u16string_view name) const override;
  std::u16string ItemsProperty(std::u16string_view name) const override;
  bool Get(std::u16string_view name, MbkBinding::BindingValue* value) override;
  bool Put(std::u16string_view name, const MbkBinding::BindingValue& value) override;
  bool RaiseEvent(std::u16string_view event) override;

  // Clears the accepted flag, has the context's dialog shown, and answers
  // whether OK was pressed.
  bool ShowDialog(MbkBinding::DataContext& context);

  bool Accepted() const { return accepted_ != 0; }
  const CGM_EXP_DATA& Working() const { return working_; }

 private:
  struct Property;
  static const Property* Find(std::u16string_view name);

  bool Trait(size_t byte) const;
  uint32_t Version() const { return working_.version; }
  void SelectVersion(uint32_t version);
  void Refresh();
  void OnShow();
  void OnOk();
  std::u16string MetafileIdText();
  void Notify(std::initializer_list<std::u16string_view> names) const;

  CGM_EXP_DATA* record_;
  CGM_EXP_DATA working_;
  uint8_t accepted_ = 1;
  uint32_t cachedOutputPrecision_ = 1;
  uint32_t cachedColourMode_ = 1;
  std::u16string identifier_;
  std::u16string proposal_;
  std::u16string targetName_;
  uint8_t identifierEdited_ = 0;
};

// Creates the data source over options in a data context; null when it
// cannot be made.
std::shared_ptr<WCGMExportDialogDS> CreateExportDialogDataSource(MbkBinding::DataContext& context,
                                                                 CGM_EXP_DATA* options);

enum class DialogOutcome { kAccepted, kCancelled, kNoDataSource, kNotSaved };
// Opens the dialog's data context, shows the dialog over options and, on
// OK, saves them to the settings file.

DialogOutcome RunExportOptionsDialog(CGM_EXP_DATA* options);

}  // namespace filter
