/*
 * Gives scripts access to the options of an export or import through objects that check each call.
 * CreateAutomationObject makes sure the record's options slot is filled, then puts a new object
 * into the automation slot. A script's call arrives in Invoke, which clears the last error,
 * matches the name without regard to case and calls the typed method. That method fetches the
 * options from the record afresh, through Readable, Writable or Options, and a null there means
 * the error is already reported. After InvokeDataCallback an object is finished and refuses
 * further access to the options.
 */
#include "filter/automation_objects.h"

#include <memory>
#include <new>

#include "filter/export_dialog_data_source.h"
#include "filter/export_options.h"
#include "filter/filter_messages.h"
#include "filter/pending_commands.h"
#include "filter/profile_traits.h"
#include "filter/xcf_import_data.h"
#include "host/fenflt/flt_clip_data.h"

namespace filter {

namespace {

// Folds ASCII letters only, which is enough for the member names here and does not depend on a
// locale.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// An export runs on the options from command 5 to command 7: its object is
// in the filter slot all that time.
bool ExportRunning(const FLTCLIPDATA* record) {
  // A missing record or an empty filter slot counts as no export running.
  const FltModuleObject* slot = record ? record->GetFilterObject() : nullptr;
  return slot && slot->Kind() == static_cast<uint32_t>(SlotKind::kExportObject);
}

// A value from the script as a 32-bit integer: integers and flags (true is
// VARIANT_TRUE); texts do not convert.
bool AsInt(const AutomationValue& v, int32_t* out) {
  switch (v.kind) {
    case AutomationValue::Kind::kInt: *out = static_cast<int32_t>(v.number); return true;
    case AutomationValue::Kind::kBool: *out = v.flag ? kVariantTrue : 0; return true;
    default: return false;
  }
}

using IntGet = HRESULT (CComCGMExport::*)(int32_t*);
using IntPut = HRESULT (CComCGMExport::*)(int32_t);

// One row of the table that Invoke searches for integer properties: the published name with its
// getter and setter.
struct ExportIntProperty {
  std::u16string_view name;
  IntGet get;
  IntPut put;
};

// A further integer property needs only a row here. HasDialog, ExportLayers and the metafile
// identifier carry other types or rules, so Invoke handles them before it reaches the table.
constexpr ExportIntProperty kExportIntProperties[] = {
    {u"Version", &CComCGMExport::get_Version, &CComCGMExport::put_Version},
    {u"FileEncoding", &CComCGMExport::get_FileEncoding, &CComCGMExport::put_FileEncoding},
    {u"OutputPrecision", &CComCGMExport::get_OutputPrecision, &CComCGMExport::put_OutputPrecision},
    {u"CharacterSetMode", &CComCGMExport::get_CharacterSetMode, &CComCGMExport::put_CharacterSetMode},
    {u"FallbackTextEncoding", &CComCGMExport::get_FallbackTextEncoding, &CComCGMExport::put_FallbackTextEncoding},
    {u"Type", &CComCGMExport::get_Type, &CComCGMExport::put_Type},
    {u"ColorMode", &CComCGMExport::get_ColorMode, &CComCGMExport::put_ColorMode},
};

// The identifier is published under two names.
bool IsMetafileIdName(std::u16string_view name) {
  return SameName(name, u"MetafileID") || SameName(name, u"FileNamePrefix");
}

// Without a record or a hook nothing runs, and the result is still success.
HRESULT RunDataHook(FLTCLIPDATA* record) {
  if (record && record->GetDataHook()) record->GetDataHook()(record, 1);
  return kSOk;
}

}  // namespace

// ---- Export object ----------------------------------------------------------

HRESULT CComCGMExport::Fail(std::u16string why) { return errors_.Report(kExportAutomationError, kEFail, std::move(why)); }

// Each null return has gone through Fail first, so callers can pass on errors_.Result() as their
// own result. The finished test comes first and holds even when the record still has options.
CGM_EXP_DATA* CComCGMExport::Readable() {
  if (finished_) {
    Fail(u"The options were handed to the host: the object is finished.");
    return nullptr;
  }
  CGM_EXP_DATA* options = record_ ? SlotAs<CGM_EXP_DATA>(record_->GetOptions()) : nullptr;
  if (!options) Fail(u"The host record holds no export options.");
  return options;
}

CGM_EXP_DATA* CComCGMExport::Writable() {
  // When Readable fails, its report stands and the export test is skipped, so the script gets the
  // first reason.
  CGM_EXP_DATA* options = Readable();
  if (options && ExportRunning(record_)) {
    Fail(u"An export is running on these options; they cannot change now.");
    return nullptr;
  }
  return options;
}

HRESULT CComCGMExport::Reset() {
  CGM_EXP_DATA* o = Writable();
  if (!o) return errors_.Result();
  // With the override at 0, get_ExportLayers falls back to exportLayers, which is 0 too, so layers
  // read as off.
  o->version = o->encoding = o->charEncoding = o->charSetMode = o->fallbackEncoding = 0;
  o->exportLayers = o->exportLayersOverride = 0;
  // These two return to 1, the value that their setters accept for every version.
  o->colorMode = o->outputPrecision = 1;
  return kSOk;
}

// Works without options and does not ask whether an export is running; only a second call is
// refused.
HRESULT CComCGMExport::InvokeDataCallback() {
  if (finished_) return Fail(u"The options were handed to the host: the object is finished.");
  RunDataHook(record_);
  // Set after the hook, so calls that the hook makes on this object still get through, and a hook
  // that throws leaves the object usable. Nothing sets it back, Reset included; a new object is
  // needed.
  finished_ = 1;
  return kSOk;
}

// Does not go through Readable, so it still answers when the object is finished or has no options.
HRESULT CComCGMExport::get_HasDialog(bool* value) {
  *value = true;
  return kSOk;
}

HRESULT CComCGMExport::ShowDialog(bool* accepted) {
  *accepted = false;
  CGM_EXP_DATA* o = Writable();
  if (!o) return errors_.Result();
  // Unattended use shows nothing, as command 9 does.
  if (record_->GetFlags() & kFltFlagNoUserInterface) return kSOk;
  switch (RunExportOptionsDialog(o)) {
    case DialogOutcome::kAccepted:
      *accepted = true;
      return kSOk;
    case DialogOutcome::kCancelled:
      // Cancelling is no error for the script, which gets success and false. The host learns of it
      // from the record.
      record_->SetErrorNo(kErrorCancelled);
      return kSOk;
    case DialogOutcome::kNotSaved:
      return Fail(u"The options could not be saved.");
    default:
      return kSOk;
  }
}

HRESULT CComCGMExport::get_Version(int32_t* value) {
  const CGM_EXP_DATA* o = Readable();
  if (!o) return errors_.Result();
  *value = static_cast<int32_t>(o->version);
  return kSOk;
}

HRESULT CComCGMExport::put_Version(int32_t value) {
  CGM_EXP_DATA* o = Writable();
  if (!o) return errors_.Result();
  // The cast to unsigned catches negative values with the same test: -1 becomes 4294967295, fails
  // the comparison and gives version 0.
  o->version = static_cast<uint32_t>(value) < kExportVersionCount ? static_cast<uint32_t>(value) : 0;
  // Some settings depend on the version, as the colour mode and precision setters show, so the
  // options are checked again once the new version is stored.
  ValidateExportOptions(o);
  return kSOk;
}

// Any non-zero stored value reads as 1, while the setter stores 1 only for exactly 1: putting 2
// gives 0.
HRESULT CComCGMExport::get_FileEncoding(int32_t* value) {
  const CGM_EXP_DATA* o = Readable();
  if (!o) return errors_.Result();
  *value = o->encoding != 0 ? 1 : 0;
  return kSOk;
}

HRESULT CComCGMExport::put_FileEncoding(int32_t value) {
  CGM_EXP_DATA* o = Writable();
  if (!o) return errors_.Result();
  o->encoding = value == 1 ? 1 : 0;
  return kSOk;
}

// The identifier is not a field of the options; it is worked out at each call from the version and
// the record.
HRESULT CComCGMExport::get_MetafileID(std::u16string* value) {
  const CGM_EXP_DATA* o = Readable();
  if (!o) return errors_.Result();
  *value = SuggestExportFileName(static_cast<int32_t>(o->version), record_);
  return kSOk;
}

HRESULT CComCGMExport::put_MetafileID(const std::u16string& value) {
  // Nothing in the options is written here, but asking for Writable keeps the name from changing
  // during an export.
  const CGM_EXP_DATA* o = Writable();
  if (!o) return errors_.Result();
  ApplyFileNamePrefix(value, static_cast<int32_t>(o->version), record_);
  return kSOk;
}

HRESULT CComCGMExport::get_OutputPrecision(int32_t* value) {
  const CGM_EXP_DATA* o = Readable();
  if (!o) return errors_.Result();
  *value = static_cast<int32_t>(o->outputPrecision);
  return kSOk;
}

HRESULT CComCGMExport::put_OutputPrecision(int32_t value) {
  CGM_EXP_DATA* o = Writable();
  if (!o) return errors_.Result();
  // ActiveCGM is always written with real precision.
  if (value == 0 && o->version == kExportActiveCgm) return kSOk;
  o->outputPrecision = value != 0 ? 1 : 0;
  return kSOk;
}

HRESULT CComCGMExport::get_CharacterSetMode(int32_t* value) {
  const CGM_EXP_DATA* o = Readable();
  if (!o) return errors_.Result();
  *value = static_cast<int32_t>(o->charSetMode);
  return kSOk;
}

HRESULT CComCGMExport::put_CharacterSetMode(int32_t value) {
  CGM_EXP_DATA* o = Writable();
  if (!o) return errors_.Result();
  // Only 0 and 1 are kept. Both 2 and -1 end as 0, the latter because it is huge as an unsigned
  // number.
  o->charSetMode = static_cast<uint32_t>(value) <= 1 ? static_cast<uint32_t>(value) : 0;
  return kSOk;
}

HRESULT CComCGMExport::get_FallbackTextEncoding(int32_t* value) {
  const CGM_EXP_DATA* o = Readable();
  if (!o) return errors_.Result();
  *value = static_cast<int32_t>(o->fallbackEncoding);
  return kSOk;
}

HRESULT CComCGMExport::put_FallbackTextEncoding(int32_t value) {
  CGM_EXP_DATA* o = Writable();
  if (!o) return errors_.Result();
  // The same range rule as for the character set mode: anything but 0 and 1 becomes 0.
  o->fallbackEncoding = static_cast<uint32_t>(value) <= 1 ? static_cast<uint32_t>(value) : 0;
  return kSOk;
}

HRESULT CComCGMExport::get_Type(int32_t* value) {
  const CGM_EXP_DATA* o = Readable();
  if (!o) return errors_.Result();
  *value = static_cast<int32_t>(o->charEncoding);
  return kSOk;
}

// The script's Type lives in charEncoding, not in encoding, which belongs to FileEncoding. Values
// 0 to 2 are kept and others become 0.
HRESULT CComCGMExport::put_Type(int32_t value) {
  CGM_EXP_DATA* o = Writable();
  if (!o) return errors_.Result();
  o->charEncoding = static_cast<uint32_t>(value) <= 2 ? static_cast<uint32_t>(value) : 0;
  return kSOk;
}

HRESULT CComCGMExport::get_ColorMode(int32_t* value) {
  const CGM_EXP_DATA* o = Readable();
  if (!o) return errors_.Result();
  *value = static_cast<int32_t>(o->colorMode);
  return kSOk;
}

HRESULT CComCGMExport::put_ColorMode(int32_t value) {
  CGM_EXP_DATA* o = Writable();
  if (!o) return errors_.Result();
  // These two versions do not take colour mode 0. The stored mode stays and the call succeeds, as
  // with the precision of ActiveCGM.
  if (value == 0 && (o->version == kExportCgm1 || o->version == kExportActiveCgm)) return kSOk;
  o->colorMode = value != 0 ? 1 : 0;
  return kSOk;
}

// The override has three states: 1 forces layers on, 2 forces them off, and otherwise the
// exportLayers setting decides.
HRESULT CComCGMExport::get_ExportLayers(bool* value) {
  const CGM_EXP_DATA* o = Readable();
  if (!o) return errors_.Result();
  *value = o->exportLayersOverride == 1 ? true : o->exportLayersOverride == 2 ? false : o->exportLayers != 0;
  return kSOk;
}

HRESULT CComCGMExport::put_ExportLayers(int32_t value) {
  CGM_EXP_DATA* o = Writable();
  if (!o) return errors_.Result();
  // Only the override changes. "Off" needs its own value 2, because 0 would mean that the script
  // has made no choice and would let exportLayers show through.
  o->exportLayersOverride = value != 0 ? 1 : 2;
  return kSOk;
}

HRESULT CComCGMExport::Invoke(std::u16string_view name, InvokeKind kind, AutomationValue* value) {
  // Anything thrown inside becomes a result; nothing unwinds into the script.
  try {
    // Must come before any dispatch, so that the error a script reads belongs to this call. An
    // unknown member or a wrong type returns its code without a report, which leaves the error
    // number at 0.
    errors_.Clear();
    // Methods and properties are separate: asking for Reset as a property, or for Version as a
    // method, finds no member.
    if (kind == InvokeKind::kMethod) {
      if (SameName(name, u"Reset")) return Reset();
      if (SameName(name, u"InvokeDataCallback")) return InvokeDataCallback();
      if (SameName(name, u"ShowDialog")) {
        bool accepted = false;
        const HRESULT hr = ShowDialog(&accepted);
        *value = AutomationValue::Bool(accepted);
        return hr;
      }
      return kDispMemberNotFound;
    }
    if (SameName(name, u"HasDialog")) {
      // Read-only, so an attempt to set it is answered as if the member did not exist.
      if (kind != InvokeKind::kGet) return kDispMemberNotFound;
      bool has = false;
      const HRESULT hr = get_HasDialog(&has);
      *value = AutomationValue::Bool(has);
      return hr;
    }
    if (SameName(name, u"ExportLayers")) {
      if (kind == InvokeKind::kGet) {
        bool on = false;
        const HRESULT hr = get_ExportLayers(&on);
        *value = AutomationValue::Bool(on);
        return hr;
      }
      // From here the call is a set, as for the other properties below. The type is checked before
      // the setter runs, so a text gives a type mismatch even on a finished object.
      int32_t v = 0;
      return AsInt(*value, &v) ? put_ExportLayers(v) : kDispTypeMismatch;
    }
    if (IsMetafileIdName(name)) {
      if (kind == InvokeKind::kGet) {
        std::u16string text;
        const HRESULT hr = get_MetafileID(&text);
        *value = AutomationValue::Text(std::move(text));
        return hr;
      }
      return value->kind == AutomationValue::Kind::kText ? put_MetafileID(value->text) : kDispTypeMismatch;
    }
    for (const ExportIntProperty& p : kExportIntProperties) {
      if (!SameName(name, p.name)) continue;
      if (kind == InvokeKind::kGet) {
        int32_t v = 0;
        // On failure v is still 0 and goes into value all the same; the script has to go by the
        // result.
        const HRESULT hr = (this->*p.get)(&v);
        *value = AutomationValue::Int(v);
        return hr;
      }
      int32_t v = 0;
      return AsInt(*value, &v) ? (this->*p.put)(v) : kDispTypeMismatch;
    }
    return kDispMemberNotFound;
  } catch (const std::bad_alloc&) {
    // Keeps the object's usual error number but returns the out-of-memory result, so that a script
    // can tell it from other failures.
    return errors_.Report(kExportAutomationError, kEOutOfMemory, u"Out of memory.");
  } catch (...) {
    return Fail(u"The call failed.");
  }
}

// ---- Import object ----------------------------------------------------------

HRESULT CComCGMImport::Fail(std::u16string why) { return errors_.Report(kImportAutomationError, kEFail, std::move(why)); }

// Reads and writes share this one check, as the import object has no refusal for a running
// operation.
CGM_XCF_IMP_DATA* CComCGMImport::Options() {
  if (finished_) {
    Fail(u"The options were handed to the host: the object is finished.");
    return nullptr;
  }
  CGM_XCF_IMP_DATA* options = record_ ? SlotAs<CGM_XCF_IMP_DATA>(record_->GetOptions()) : nullptr;
  if (!options) Fail(u"The host record holds no import options.");
  return options;
}

HRESULT CComCGMImport::Reset() {
  CGM_XCF_IMP_DATA* o = Options();
  if (!o) return errors_.Result();
  // The file name is the one option that this object exposes, so clearing it is the whole reset.
  o->xcfFileName.clear();
  return kSOk;
}

HRESULT CComCGMImport::InvokeDataCallback() {
  if (finished_) return Fail(u"The options were handed to the host: the object is finished.");
  RunDataHook(record_);
  // Set after the hook, as in the export object, so the hook can still read the file name through
  // this object.
  finished_ = 1;
  return kSOk;
}

HRESULT CComCGMImport::get_HasDialog(bool* value) {
  *value = false;
  return kSOk;
}

// Succeeds without doing anything, in keeping with HasDialog, which answers false.
HRESULT CComCGMImport::ShowDialog() { return kSOk; }

HRESULT CComCGMImport::put_Options(const std::u16string& xcfFileName) {
  CGM_XCF_IMP_DATA* o = Options();
  if (!o) return errors_.Result();
  o->xcfFileName = xcfFileName;
  return kSOk;
}

HRESULT CComCGMImport::get_Options(std::u16string* xcfFileName) {
  CGM_XCF_IMP_DATA* o = Options();
  if (!o) return errors_.Result();
  *xcfFileName = o->xcfFileName;
  return kSOk;
}

HRESULT CComCGMImport::Invoke(std::u16string_view name, InvokeKind kind, AutomationValue* value) {
  try {
    errors_.Clear();
    if (kind == InvokeKind::kMethod) {
      if (SameName(name, u"Reset")) return Reset();
      if (SameName(name, u"InvokeDataCallback")) return InvokeDataCallback();
      if (SameName(name, u"ShowDialog")) return ShowDialog();
      return kDispMemberNotFound;
    }
    // A set of HasDialog fails this test, matches nothing further down and ends as an unknown
    // member.
    if (SameName(name, u"HasDialog") && kind == InvokeKind::kGet) {
      bool has = false;
      const HRESULT hr = get_HasDialog(&has);
      *value = AutomationValue::Bool(has);
      return hr;
    }
    if (SameName(name, u"Options")) {
      if (kind == InvokeKind::kGet) {
        std::u16string text;
        const HRESULT hr = get_Options(&text);
        *value = AutomationValue::Text(std::move(text));
        return hr;
      }
      return value->kind == AutomationValue::Kind::kText ? put_Options(value->text) : kDispTypeMismatch;
    }
    return kDispMemberNotFound;
  } catch (const std::bad_alloc&) {
    return errors_.Report(kImportAutomationError, kEOutOfMemory, u"Out of memory.");
  } catch (...) {
    return Fail(u"The call failed.");
  }
}

// ---- Command 11 ---------------------------------------------------------------

namespace {

// The export options of the slot, created, loaded and put right when the
// slot is empty; false after an allocation failure.
bool EnsureExportOptions(FLTCLIPDATA& record) {
  // Options already in the slot are kept as they are, neither loaded nor validated again, so
  // earlier changes survive a new automation object.
  if (record.GetOptions()) return true;
  std::unique_ptr<CGM_EXP_DATA> options(new (std::nothrow) CGM_EXP_DATA);
  if (!options) return false;
  options->owner = &record;
  // The plain pointer is taken before the move, which leaves the unique_ptr empty. From then on
  // the record is the owner.
  CGM_EXP_DATA* created = options.get();
  record.SetOptions(std::move(options));
  LoadFilterOptions(created, 0);
  // Has to follow the load, so that it checks the loaded values and not the initial ones.
  ValidateExportOptions(created);
  return true;
}

bool EnsureImportOptions(FLTCLIPDATA& record) {
  if (record.GetOptions()) return true;
  // Starts with an empty file name and gets its owner through the constructor. Unlike the export
  // options, these have no validation step after the load.
  std::unique_ptr<CGM_XCF_IMP_DATA> options(new (std::nothrow) CGM_XCF_IMP_DATA(u"", &record));
  if (!options) return false;
  CGM_XCF_IMP_DATA* created = options.get();
  record.SetOptions(std::move(options));
  LoadFilterOptions(created, 1);
  return true;
}

}  // namespace

// Returns 1 with the new object in the slot, or 0 with the out-of-memory error on the record. The
// options come first, so that the object finds them from its first call.
int CreateAutomationObject(FLTCLIPDATA& record) {
  // No kind at all and a kind of 0 both mean import; any other value means export.
  const bool exportKind = record.GetAutomationKind() && *record.GetAutomationKind() != 0;
  if (!(exportKind ? EnsureExportOptions(record) : EnsureImportOptions(record))) {
    record.SetErrorNo(kErrorOutOfMemory);
    return 0;
  }
  std::shared_ptr<FltModuleObject> object;
  if (exportKind)
    object = std::shared_ptr<CComCGMExport>(new (std::nothrow) CComCGMExport(&record));
  else
    object = std::shared_ptr<CComCGMImport>(new (std::nothrow) CComCGMImport(&record));
  // The non-throwing new gives null instead of an exception, and a shared_ptr made from null tests
  // as false. Options created above stay in their slot, and an earlier automation object is still
  // in place.
  if (!object) {
    record.SetErrorNo(kErrorOutOfMemory);
    return 0;
  }
  // The slot lets go of an earlier object before it takes the new one.
  record.SetAutomationObject(nullptr);
  record.SetAutomationObject(std::move(object));
  return 1;
}

}  // namespace filter
