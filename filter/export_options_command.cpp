#include "filter/export_options_command.h"

#include <memory>
#include <new>

#include "filter/export_dialog_data_source.h"
#include "filter/export_options.h"
#include "filter/filter_messages.h"
#include "host/fenflt/flt_clip_data.h"

namespace filter {

namespace {

// The options of the slot, created and loaded when the slot is empty; null
// after a failure, which is reported in the record.
CGM_EXP_DATA* OptionsForDialog(FLTCLIPDATA& record) {
  FltModuleObject* slot = record.GetOptions();
  if (slot) {
    // Import options left by an import are not export options; they are
    // neither used nor freed here.
    CGM_EXP_DATA* existing = SlotAs<CGM_EXP_DATA>(slot);
    if (!existing) ReportError(&record, kMsgInvalidData);
    return existing;
  }
  std::unique_ptr<CGM_EXP_DATA> options(new (std::nothrow) CGM_EXP_DATA);
  if (!options) {
    record.SetErrorNo(kErrorOutOfMemory);
    return nullptr;
  }
  options->owner = &record;
  CGM_EXP_DATA* created = options.get();
  record.SetOptions(std::move(options));
  LoadFilterOptions(created, 0);
  return created;
}

}  // namespace

int ExportOptionsDialog(FLTCLIPDATA& record) {
  CGM_EXP_DATA* options = OptionsForDialog(record);
  if (!options) return 0;
  if (record.GetFlags() & kFltFlagNoUserInterface) return 1;
  switch (RunExportOptionsDialog(options)) {
    case DialogOutcome::kAccepted:
      return 1;
    case DialogOutcome::kCancelled:
      record.SetErrorNo(kErrorCancelled);
      return 0;
    case DialogOutcome::kNotSaved:
      ReportError(&record, kMsgWriteError);
      return 0;
    default:
      // Without a dialog the user saw nothing and chose nothing.
      ReportError(&record, kMsgOutOfMemory);
      return 0;
  }
}

}  // namespace filter
