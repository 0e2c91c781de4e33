#include "filter/filter_entry.h"

#include <memory>
#include <new>

#include "filter/export_options_command.h"
#include "filter/filter_messages.h"
#include "filter/import_holder.h"
#include "filter/pending_commands.h"
#include "filter/recognise_file.h"
#include "filter/xcf_import_data.h"
#include "host/fenflt/flt_clip_data.h"
#include "platform/process_lock.h"

namespace filter {

namespace {

int ImportCommand(FLTCLIPDATA* record) {
  if (!record) return 0;
  FltModuleObject* slot = record->GetFilterObject();
  // The slot may hold the object of an export that was begun and not ended;
  // it is neither used as a holder nor freed here.
  if (slot && !SlotAs<ImportHolder>(slot)) {
    ReportError(record, kMsgInvalidData);
    return 0;
  }
  if (!slot) {
    std::unique_ptr<ImportHolder> holder(new (std::nothrow) ImportHolder);
    if (!holder) {
      record->SetErrorNo(kErrorOutOfMemory);
      return 0;
    }
    record->SetFilterObject(std::move(holder));
  }
  ImportHolder* holder = SlotAs<ImportHolder>(record->GetFilterObject());
  const int result = ImportMetafile(*holder, *record);
  // The closed application structures live in the import's pass context
  // and end with it, so nothing of them outlives this command.
  holder->document = nullptr;
  record->SetFilterObject(nullptr);
  return result;
}

int ReleaseImportOptions(FLTCLIPDATA* record) {
  if (!record) return 0;
  // Export options in the slot belong to an export and stay.
  if (SlotAs<CGM_XCF_IMP_DATA>(record->GetOptions())) record->SetOptions(nullptr);
  return 1;
}

int Dispatch(int command, FLTCLIPDATA* record) {
  switch (command) {
    case kCmdImport:
      return ImportCommand(record);
    case kCmdNothing2:
    case kCmdNothing8:
    case kCmdNothing10:
      return 1;
    case kCmdRecognise:
      return RecogniseFile(record);
    case kCmdNothing4:
      return 0;
    case kCmdBeginExport:
      return record ? BeginExportCommand(*record) : 0;
    case kCmdReleaseImportOptions:
      return ReleaseImportOptions(record);
    case kCmdEndExport:
      return record ? EndExportCommand(*record) : 0;
    case kCmdExportOptionsDialog:
      return record ? ExportOptionsDialog(*record) : 0;
    case kCmdCreateAutomationObject:
      if (!record) return 0;
      record->SetAutomationObject(nullptr);
      return CreateAutomationObject(*record);
    default:
      return 0;
  }
}

}  // namespace

int FilterEntry(int command, FLTCLIPDATA* record) {
  platform::ProcessLockGuard lock;
  // Nothing may unwind into the host: a C caller cannot catch it.
  try {
    return Dispatch(command, record);
  } catch (const std::bad_alloc&) {
    if (record) record->SetErrorNo(kErrorOutOfMemory);
    return 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace filter
