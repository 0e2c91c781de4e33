/*
 * Serves the export options dialog by property name: a static table gives each bindable property a
 * getter, an optional setter and its related property names, and Get and Put look rows up there.
 * Option values live in working_, except that output precision and colour mode wait in two cached
 * members, where a version can force them. A choice in any of the three version lists ends in
 * SelectVersion, which reloads that version's saved options and then notifies the dialog. OnOk
 * merges the cached values and fills the caller's record, which RunExportOptionsDialog then saves.
 */
#include "filter/export_dialog_data_source.h"

#include <array>
#include <new>

#include "filter/profile_traits.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/mbkresources/resource_texts.h"
#include "host/mbkutils/path.h"

namespace filter {

namespace {

using MbkBinding::BindingItem;
using MbkBinding::BindingItemList;
using MbkBinding::BindingValue;

// The two-way options travel as these texts, not as numbers. The setters compare them exactly, so
// a text outside its pair falls to a fixed side: binary and precision-0, but mode-1 and
// encoding-1.
constexpr std::u16string_view kOptBinary = u"binary";
constexpr std::u16string_view kOptClearText = u"clear-text";
constexpr std::u16string_view kOptPrecision0 = u"precision-0";
constexpr std::u16string_view kOptPrecision1 = u"precision-1";
constexpr std::u16string_view kOptMode0 = u"mode-0";
constexpr std::u16string_view kOptMode1 = u"mode-1";
constexpr std::u16string_view kOptEncoding0 = u"encoding-0";
constexpr std::u16string_view kOptEncoding1 = u"encoding-1";

constexpr uint32_t kProfileItemVersion = 3;  // the version item that stands for a profile

BindingItem Item(std::u16string_view id, std::u16string_view key, int32_t value) {
  return BindingItem{std::u16string(id), host::GetResourceText(key), value};
}

// Every list the dialog offers, built on first use and kept for the life of
// the process, so that each dialog, the first or any later one, shows the
// same items.
struct DialogItemLists {
  // One entry, v4, stands for all the profiles: versions 3 to 18 show it, and the profile list
  // tells them apart. Version 1 has no entry in any of the lists.
  BindingItemList versions;
  BindingItemList plainVersions;
  BindingItemList profiles;
  BindingItemList types;
  BindingItemList colourModes;

  DialogItemLists() {
    versions = {Item(u"v1", u"CGM_DLG_VERSION_1", 0), Item(u"v3", u"CGM_DLG_VERSION_3", 2),
                Item(u"v4", u"CGM_DLG_VERSION_4", kProfileItemVersion)};
    // Plain version 4 is WebCGM 1.0: one id and one label for both.
    plainVersions = {Item(u"v1", u"CGM_DLG_VERSION_1", 0), Item(u"v3", u"CGM_DLG_VERSION_3", 2),
                     Item(u"webcgm-1.0", u"CGM_DLG_PROFILE_WEBCGM_1_0", 4)};
    // The values are version numbers, the same ones that index the settings section names, so they
    // do not follow the display order: webcgm-2.0 comes third here but has the value 12.
    profiles = {Item(u"acgm", u"CGM_DLG_PROFILE_ACGM", 3),
                Item(u"webcgm-1.0", u"CGM_DLG_PROFILE_WEBCGM_1_0", 4),
                Item(u"webcgm-2.0", u"CGM_DLG_PROFILE_WEBCGM_2_0", 12),
                Item(u"webcgm-2.1", u"CGM_DLG_PROFILE_WEBCGM_2_1", 13),
                Item(u"s1000d-2.3", u"CGM_DLG_PROFILE_S1000D_2_3", 14),
                Item(u"s1000d-3.0", u"CGM_DLG_PROFILE_S1000D_3_0", 15),
                Item(u"s1000d-4.0", u"CGM_DLG_PROFILE_S1000D_4_0", 16),
                Item(u"s1000d-4.1", u"CGM_DLG_PROFILE_S1000D_4_1", 17),
                Item(u"s1000d-4.2", u"CGM_DLG_PROFILE_S1000D_4_2", 18),
                Item(u"grex-2.4", u"CGM_DLG_PROFILE_GREX_2_4", 5),
                Item(u"grex-2.6", u"CGM_DLG_PROFILE_GREX_2_6", 6),
                Item(u"grex-2.8", u"CGM_DLG_PROFILE_GREX_2_8", 7),
                Item(u"grex-2.9", u"CGM_DLG_PROFILE_GREX_2_9", 8),
                Item(u"grex-2.10", u"CGM_DLG_PROFILE_GREX_2_10", 9),
                Item(u"grex-2.11", u"CGM_DLG_PROFILE_GREX_2_11", 10),
                Item(u"grex-2.12", u"CGM_DLG_PROFILE_GREX_2_12", 11)};
    types = {Item(u"code-page", u"CGM_DLG_TYPE_CODE_PAGE", 0), Item(u"utf-8", u"CGM_DLG_TYPE_UTF8", 1),
             Item(u"utf-16", u"CGM_DLG_TYPE_UTF16", 2)};
    colourModes = {Item(u"indexed", u"CGM_DLG_COLOR_INDEXED", 0), Item(u"direct", u"CGM_DLG_COLOR_DIRECT", 1)};
  }
};

// The getters hand out pointers to these lists and their items, so the lists must stay unchanged
// once built. The language makes the first construction happen once, even with several threads.
const DialogItemLists& ItemLists() {
  static const DialogItemLists lists;
  return lists;
}

// The pointer leads into list itself. Null is an ordinary answer and shows as no selection:
// plainVersions has no value 3, so ActiveCGM selects nothing there.
const BindingItem* ItemOf(const BindingItemList& list, int64_t value) {
  for (const BindingItem& item : list)
    if (item.value == value) return &item;
  return nullptr;
}

// The item as one of list's own, or null for an item from elsewhere.
const BindingItem* InList(const BindingItemList& list, const BindingItem* item) {
  if (!item) return nullptr;
  // A match by id alone still yields the list's own item, so the setters take the version or
  // option value from here and not from the item the dialog passed in.
  for (const BindingItem& own : list)
    if (&own == item || own.id == item->id) return &own;
  return nullptr;
}

bool IsClearTextVersion(uint32_t v) { return v == 0 || v == 2 || v == 3; }

// A value of another kind counts as empty text, which each setter then treats like any unknown
// text.
std::u16string TextOf(const BindingValue& v) { return v.kind == BindingValue::Kind::kText ? v.text : u""; }

}  // namespace

// The fields are copied one by one because a plain assignment would overwrite the owner too. A new
// option must be added here, or it is lost both on the way into the dialog and on OK.
void CopyExportOptions(const CGM_EXP_DATA& from, CGM_EXP_DATA* to) {
  to->version = from.version;
  to->encoding = from.encoding;
  to->charEncoding = from.charEncoding;
  to->cgmPrecision = from.cgmPrecision;
  to->charSetMode = from.charSetMode;
  to->fallbackEncoding = from.fallbackEncoding;
  to->colorMode = from.colorMode;
  to->outputPrecision = from.outputPrecision;
  to->exportLayers = from.exportLayers;
  to->exportLayersOverride = from.exportLayersOverride;
}

struct WCGMExportDialogDS::Property {
  // One row of the property table. The enabling and items fields name other rows of the same table
  // and are empty when there is no such relation.
  std::u16string_view name;
  BindingValue (*get)(WCGMExportDialogDS&);
  void (*put)(WCGMExportDialogDS&, const BindingValue&);  // null: read-only
  std::u16string_view enabling;
  std::u16string_view items;
};

// Options must not be null and must outlive this object, since OnOk and the identifier code go
// back to it through record_.
WCGMExportDialogDS::WCGMExportDialogDS(CGM_EXP_DATA* options) : record_(options) {
  CopyExportOptions(*options, &working_);
  // CopyExportOptions leaves the owner out, yet LoadExportOptions finds the settings file through
  // it. Without this line a version change would load nothing.
  working_.owner = options->owner;
  (void)ItemLists();
}

bool WCGMExportDialogDS::Trait(size_t byte) const { return TraitsOfVersion(Version()).Has(byte); }

void WCGMExportDialogDS::Notify(std::initializer_list<std::u16string_view> names) const {
  for (std::u16string_view n : names) NotifyPropertyChanged(n);
}

// The rows hold captureless lambdas that receive the data source as an argument, so a single table
// serves all instances.
const WCGMExportDialogDS::Property* WCGMExportDialogDS::Find(std::u16string_view name) {
  using DS = WCGMExportDialogDS;
  // The count must equal the number of rows. With a larger one, the spare rows would have an empty
  // name and a null getter, and a lookup of the empty name would find them.
  static const std::array<Property, 27> kProperties{{
      {u"MetafileIDLabel",
       [](DS& d) {
         return BindingValue::Text(host::GetResourceText(d.Trait(kTraitGrexName) ? u"CGM_DLG_ID_LABEL_GREX"
                                                                                  : u"CGM_DLG_ID_LABEL_ICN"));
       },
       nullptr, {}, {}},
      {u"MetafileIDEnabled",
       [](DS& d) { return BindingValue::Bool(d.Trait(kTraitGrexName) || d.Trait(kTraitS1000DName)); }, nullptr,
       {}, {}},
      {u"MetafileIDText", [](DS& d) { return BindingValue::Text(d.MetafileIdText()); },
       [](DS& d, const BindingValue& v) {
         // Text equal to identifier_ is no edit. The getter stores its suggestion there, so a
         // dialog that merely writes the shown text back does not mark it as typed, and OK does
         // not send it to the host.
         const std::u16string text = TextOf(v);
         if (text == d.identifier_) return;
         d.identifier_ = text;
         d.identifierEdited_ = 1;
         d.Notify({u"MetafileIDText"});
       },
       u"MetafileIDEnabled", {}},
      {u"VersionItems", [](DS&) { return BindingValue::List(&ItemLists().versions); }, nullptr, {}, {}},
      {u"VersionSelected",
       [](DS& d) {
         // Versions 0 and 2 have items of their own, and each version from 3 up shows the profile
         // item: 12 is looked up as 3 and gives v4. Version 1 gives no selection.
         const uint32_t v = d.Version();
         return BindingValue::Item(v == 0 || v == 2 ? ItemOf(ItemLists().versions, v)
                                   : v >= 3 && v < kExportVersionCount
                                       ? ItemOf(ItemLists().versions, kProfileItemVersion)
                                       : nullptr);
       },
       [](DS& d, const BindingValue& v) {
         const BindingItem* item = InList(ItemLists().versions, v.item);
         if (!item) return;
         // The profile item picks the first profile, ActiveCGM.
         d.SelectVersion(static_cast<uint32_t>(item->value));
       },
       {}, u"VersionItems"},
      {u"VersionPlainItems", [](DS&) { return BindingValue::List(&ItemLists().plainVersions); }, nullptr, {}, {}},
      {u"VersionPlainSelected",
       [](DS& d) { return BindingValue::Item(ItemOf(ItemLists().plainVersions, d.Version())); },
       [](DS& d, const BindingValue& v) {
         // An item that is missing or not in the list leaves the version alone, as in
         // VersionSelected.
         const BindingItem* item = InList(ItemLists().plainVersions, v.item);
         if (item) d.SelectVersion(static_cast<uint32_t>(item->value));
       },
       {}, u"VersionPlainItems"},
      {u"ProfileItems", [](DS&) { return BindingValue::List(&ItemLists().profiles); }, nullptr, {}, {}},
      {u"ProfileSelected",
       [](DS& d) {
         return BindingValue::Item(d.Version() >= 3 ? ItemOf(ItemLists().profiles, d.Version()) : nullptr);
       },
       [](DS& d, const BindingValue& v) {
         // Here a missing or unknown item does change the version: it selects 3, the first
         // profile.
         const BindingItem* item = InList(ItemLists().profiles, v.item);
         d.SelectVersion(item ? static_cast<uint32_t>(item->value) : kProfileItemVersion);
       },
       u"ProfileEnabled", u"ProfileItems"},
      {u"ProfileEnabled", [](DS& d) { return BindingValue::Bool(d.Version() >= 3 && d.Version() <= 18); }, nullptr,
       {}, {}},
      {u"FileEncoding",
       [](DS& d) {
         return BindingValue::Text(std::u16string(d.working_.encoding != 0 ? kOptClearText : kOptBinary));
       },
       [](DS& d, const BindingValue& v) {
         d.working_.encoding = TextOf(v) == kOptClearText ? 1 : 0;
         d.Notify({u"FileEncoding"});
       },
       u"FileEncodingEnabled", {}},
      {u"FileEncodingEnabled", [](DS& d) { return BindingValue::Bool(IsClearTextVersion(d.Version())); }, nullptr,
       {}, {}},
      {u"OutputPrecision",
       [](DS& d) {
         // Read from the cached value, because Refresh may force it to 1 while working_ keeps what
         // the settings file said until OK.
         return BindingValue::Text(std::u16string(d.cachedOutputPrecision_ == 1 ? kOptPrecision1 : kOptPrecision0));
       },
       [](DS& d, const BindingValue& v) {
         d.cachedOutputPrecision_ = TextOf(v) == kOptPrecision1 ? 1 : 0;
         d.Notify({u"OutputPrecision"});
       },
       u"OutputPrecisionEnabled", {}},
      {u"OutputPrecisionEnabled", [](DS& d) { return BindingValue::Bool(d.Version() != 3); }, nullptr, {}, {}},
      {u"CharacterSetMode",
       [](DS& d) { return BindingValue::Text(std::u16string(d.working_.charSetMode != 0 ? kOptMode1 : kOptMode0)); },
       [](DS& d, const BindingValue& v) {
         d.working_.charSetMode = TextOf(v) == kOptMode0 ? 0 : 1;
         // Whether the fallback encoding is enabled depends on this mode, so the dialog must read
         // that property again too.
         d.Notify({u"CharacterSetMode", u"FallbackTextEncodingEnabled"});
       },
       u"CharacterSetModeEnabled", {}},
      {u"CharacterSetModeEnabled",
       [](DS& d) { return BindingValue::Bool(d.Trait(kTraitGrexName) && !d.Trait(kTraitFixedCharSet)); },
       nullptr, {}, {}},
      {u"FallbackTextEncoding",
       [](DS& d) {
         return BindingValue::Text(std::u16string(d.working_.fallbackEncoding != 0 ? kOptEncoding1 : kOptEncoding0));
       },
       [](DS& d, const BindingValue& v) {
         d.working_.fallbackEncoding = TextOf(v) == kOptEncoding0 ? 0 : 1;
         d.Notify({u"FallbackTextEncoding"});
       },
       u"FallbackTextEncodingEnabled", {}},
      {u"FallbackTextEncodingEnabled",
       [](DS& d) {
         // Disabled in one case only: a version with the GREX name trait, without a fixed
         // character set, whose mode is not 1.
         return BindingValue::Bool(!d.Trait(kTraitGrexName) || d.Trait(kTraitFixedCharSet) ||
                                   d.working_.charSetMode == 1);
       },
       nullptr, {}, {}},
      {u"TypeItems", [](DS&) { return BindingValue::List(&ItemLists().types); }, nullptr, {}, {}},
      {u"TypeSelected", [](DS& d) { return BindingValue::Item(ItemOf(ItemLists().types, d.working_.charEncoding)); },
       [](DS& d, const BindingValue& v) {
         const BindingItem* item = InList(ItemLists().types, v.item);
         // With no usable item the type goes back to 0, the code page entry, rather than keeping
         // its old value.
         d.working_.charEncoding = item ? static_cast<uint32_t>(item->value) : 0;
         d.Notify({u"TypeSelected"});
       },
       u"TypeEnabled", u"TypeItems"},
      {u"TypeEnabled", [](DS& d) { return BindingValue::Bool(d.Version() == 4 || (d.Version() >= 10 && d.Version() <= 18)); },
       nullptr, {}, {}},
      {u"TypeVisible", [](DS&) { return BindingValue::Bool(true); }, nullptr, {}, {}},
      {u"ColorModeItems", [](DS&) { return BindingValue::List(&ItemLists().colourModes); }, nullptr, {}, {}},
      {u"ColorModeSelected",
       [](DS& d) { return BindingValue::Item(ItemOf(ItemLists().colourModes, d.cachedColourMode_)); },
       [](DS& d, const BindingValue& v) {
         if (const BindingItem* item = InList(ItemLists().colourModes, v.item))
           d.cachedColourMode_ = static_cast<uint32_t>(item->value);
         // Sent even when the item was unknown and nothing changed, so that the dialog can go back
         // to the stored choice.
         d.Notify({u"ColorModeSelected"});
       },
       u"ColorModeEnabled", u"ColorModeItems"},
      {u"ColorModeEnabled", [](DS& d) { return BindingValue::Bool(d.Version() != 0 && d.Version() != 3); }, nullptr,
       {}, {}},
      {u"ExportLayers",
       [](DS& d) { return BindingValue::Bool(d.Trait(kTraitLayerAps) && d.working_.exportLayers != 0); },
       [](DS& d, const BindingValue& v) {
         // The new flag is compared with what the dialog shows, not with the stored field. For a
         // version without layers the property shows false, so writing false back returns early
         // and keeps the stored value.
         const bool shown = d.Trait(kTraitLayerAps) && d.working_.exportLayers != 0;
         if (v.flag == shown) return;
         d.working_.exportLayers = v.flag ? 1 : 0;
         d.Notify({u"ExportLayers"});
       },
       u"LayerEnabled", {}},
      {u"LayerEnabled", [](DS& d) { return BindingValue::Bool(d.Trait(kTraitLayerAps)); }, nullptr, {}, {}},
  }};
  for (const Property& p : kProperties)
    if (p.name == name) return &p;
  return nullptr;
}

// These are the names of the table in Find, in the same order. A property added to one must be
// added to the other, or it can be read but is not listed, or is listed but not found.
std::vector<std::u16string> WCGMExportDialogDS::PropertyNames() const {
  return {u"MetafileIDLabel",   u"MetafileIDEnabled",   u"MetafileIDText",     u"VersionItems",
          u"VersionSelected",   u"VersionPlainItems",   u"VersionPlainSelected", u"ProfileItems",
          u"ProfileSelected",   u"ProfileEnabled",      u"FileEncoding",       u"FileEncodingEnabled",
          u"OutputPrecision",   u"OutputPrecisionEnabled", u"CharacterSetMode", u"CharacterSetModeEnabled",
          u"FallbackTextEncoding", u"FallbackTextEncodingEnabled", u"TypeItems", u"TypeSelected",
          u"TypeEnabled",       u"TypeVisible",         u"ColorModeItems",     u"ColorModeSelected",
          u"ColorModeEnabled",  u"ExportLayers",        u"LayerEnabled"};
}

bool WCGMExportDialogDS::HasSetter(std::u16string_view name) const {
  const Property* p = Find(name);
  return p && p->put;
}

std::u16string WCGMExportDialogDS::EnablingProperty(std::u16string_view name) const {
  const Property* p = Find(name);
  return p ? std::u16string(p->enabling) : std::u16string();
}

std::u16string WCGMExportDialogDS::ItemsProperty(std::u16string_view name) const {
  const Property* p = Find(name);
  return p ? std::u16string(p->items) : std::u16string();
}

// An unknown name returns false and leaves value as it was. A getter may change state: reading
// MetafileIDText can ask the host and stores the result.
bool WCGMExportDialogDS::Get(std::u16string_view name, BindingValue* value) {
  const Property* p = Find(name);
  if (!p) return false;
  *value = p->get(*this);
  return true;
}

// True means that the setter ran, not that anything changed, since a setter may ignore its value.
// The enabling property is not consulted here.
bool WCGMExportDialogDS::Put(std::u16string_view name, const BindingValue& value) {
  const Property* p = Find(name);
  if (!p || !p->put) return false;
  p->put(*this, value);
  return true;
}

bool WCGMExportDialogDS::RaiseEvent(std::u16string_view event) {
  if (event == kEventDialogShow) {
    OnShow();
    return true;
  }
  if (event == kEventDialogOk) {
    OnOk();
    return true;
  }
  return false;
}

// Every version change takes one road, whichever list it came from: the
// setting's saved options, its forced values and its enabling.
void WCGMExportDialogDS::SelectVersion(uint32_t version) {
  // The version must be set before Refresh, which loads by it, and a number past the table becomes
  // 0. The reload replaces the options in working_, so unsaved changes made under the previous
  // version are dropped.
  working_.version = version < kExportVersionCount ? version : 0;
  // An identifier typed for one setting is not the identifier of another.
  identifierEdited_ = 0;
  // Only the identifier is cleared. The target name and the proposal made from it do not depend on
  // the version and are kept.
  identifier_.clear();
  Refresh();
  // Sent last, so that the getters called in answer see the new version with its options already
  // loaded and forced.
  Notify({u"VersionSelected", u"VersionPlainSelected", u"ProfileSelected", u"MetafileIDEnabled",
          u"MetafileIDLabel", u"MetafileIDText", u"ProfileEnabled", u"ColorModeEnabled", u"FileEncodingEnabled",
          u"LayerEnabled", u"ExportLayers", u"OutputPrecisionEnabled", u"TypeEnabled",
          u"FallbackTextEncodingEnabled", u"CharacterSetModeEnabled"});
}

void WCGMExportDialogDS::Refresh() {
  // Without an owner or a settings file this changes nothing, and the rules below then work on the
  // values already in working_.
  LoadExportOptions(&working_);
  if (!IsClearTextVersion(Version())) working_.encoding = 0;
  // ActiveCGM, version 3, forces precision 1, and the next line forces direct colour for versions
  // 0 and 3. Only the cached members change: a 0 read for version 3 stays in working_ and becomes
  // 1 when OnOk copies the cached value over it.
  cachedOutputPrecision_ = Version() == 3 ? 1 : working_.outputPrecision;
  cachedColourMode_ = Version() == 0 || Version() == 3 ? 1 : working_.colorMode;
  // Everything the reload may have changed is shown afresh.
  Notify({u"FallbackTextEncoding", u"ColorModeSelected", u"FileEncoding", u"OutputPrecision", u"CharacterSetMode",
          u"TypeSelected", u"ExportLayers", u"FallbackTextEncodingEnabled"});
}

// Showing the dialog reloads the current version's options, so values from the settings file
// replace those copied from the record by the constructor.
void WCGMExportDialogDS::OnShow() {
  cachedOutputPrecision_ = working_.outputPrecision;
  cachedColourMode_ = working_.colorMode;
  Refresh();
}

void WCGMExportDialogDS::OnOk() {
  // Only a typed identifier is sent to the host; a suggestion that was merely displayed is not.
  if (identifierEdited_) ApplyFileNamePrefix(identifier_, static_cast<int32_t>(Version()), record_->owner);
  // Both cached values must be in working_ before the copy below, or the record would receive the
  // loaded values instead of those the dialog showed.
  working_.outputPrecision = cachedOutputPrecision_;
  working_.colorMode = cachedColourMode_;
  CopyExportOptions(working_, record_);
  accepted_ = 1;
}

std::u16string WCGMExportDialogDS::MetafileIdText() {
  // Typed text wins as long as it is not empty. If the user clears the field, the next read falls
  // through to the suggestion.
  if (!identifier_.empty() && identifierEdited_) return identifier_;
  std::u16string suggested = SuggestExportFileName(static_cast<int32_t>(Version()), record_->owner);
  if (!suggested.empty()) {
    // Stored without setting identifierEdited_, so it remains a suggestion and the host is asked
    // again on the next read.
    identifier_ = std::move(suggested);
    return identifier_;
  }
  identifier_.clear();
  // The target name is fetched once and then reused. An empty result is not kept as final: the
  // host is asked again on the next read.
  if ((proposal_.empty() || targetName_.empty()) && record_->owner) {
    std::u16string target;
    record_->owner->CallHost(kFltMsgGetTargetName, &target);
    if (target.size() > kHostTextCapacity) target.resize(kHostTextCapacity);
    // A target of plate7.cgm gives plate7, and the proposal becomes ICN-plate7.
    targetName_ = SystemIO::Path::GetFileNameWithoutExtension(target);
    proposal_ = u"ICN-" + targetName_;
  }
  if (Trait(kTraitGrexName)) identifier_ = targetName_;
  // This trait is tested last and wins if a version has both. With neither, the identifier stays
  // empty.
  if (Trait(kTraitS1000DName)) identifier_ = proposal_;
  return identifier_;
}

bool WCGMExportDialogDS::ShowDialog(MbkBinding::DataContext& context) {
  // The flag starts out as 1 and may be left over from an earlier showing, so it must be cleared
  // first. It is read as soon as the presenter returns, so the OK event has to arrive before that.
  accepted_ = 0;
  MbkBinding::IDialogPresenter* ui = context.UiManager();
  if (ui) ui->ShowDialog(kExportDialogKey, *this);
  return accepted_ != 0;
}

std::shared_ptr<WCGMExportDialogDS> CreateExportDialogDataSource(MbkBinding::DataContext& context,
                                                                 CGM_EXP_DATA* options) {
  // Rejects null options before the constructor dereferences them, and a context without a
  // presenter, which could show nothing.
  if (!options || !context.UiManager()) return nullptr;
  std::shared_ptr<WCGMExportDialogDS> source(new (std::nothrow) WCGMExportDialogDS(options));
  if (source) context.Add(source);
  return source;
}

DialogOutcome RunExportOptionsDialog(CGM_EXP_DATA* options) {
  std::unique_ptr<MbkBinding::DataContext> context = MbkBinding::OpenDataContext(kExportDialogContext);
  // A context that did not open and a source that could not be made both end as kNoDataSource.
  std::shared_ptr<WCGMExportDialogDS> source = context ? CreateExportDialogDataSource(*context, options) : nullptr;
  if (!source) return DialogOutcome::kNoDataSource;
  if (!source->ShowDialog(*context)) return DialogOutcome::kCancelled;
  // By now OnOk has filled options, so after kNotSaved they hold the new choices although the file
  // does not. Having no settings file counts as saved.
  return SaveExportOptions(options) ? DialogOutcome::kAccepted : DialogOutcome::kNotSaved;
}

}  // namespace filter
