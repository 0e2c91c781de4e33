// Commands 5 and 7: the begin and the end of an export.
#include <memory>
#include <new>

#include "export/cgm_export.h"
#include "export/end_export.h"
#include "filter/filter_messages.h"
#include "filter/pending_commands.h"
#include "host/fenflt/flt_clip_data.h"

namespace filter {

int BeginExportCommand(FLTCLIPDATA& record) {
  int result = 0;
  FltModuleObject* slot = record.GetFilterObject();
  if (slot && !SlotAs<WCgmExport>(slot)) {
    // The slot holds an object of another command; it is neither used nor freed.
    ReportError(&record, kMsgInvalidData);
    return 0;
  }
  if (!slot) {
    std::unique_ptr<WCgmExport> created(new (std::nothrow) WCgmExport);
    if (!created) {
      record.SetErrorNo(kErrorOutOfMemory);
      return 0;
    }
    record.SetFilterObject(std::move(created));
  }
  WCgmExport* exportObject = SlotAs<WCgmExport>(record.GetFilterObject());
  result = exportObject->BeginExport(&record);
  const std::u16string name =
      record.GetFilterID() == kFltIdCompressedCgm ? exportObject->TargetName() : record.GetFileName();
  return exportObject->WriteMetafileHeader(name) == 0 ? result : 0;
}

int EndExportCommand(FLTCLIPDATA& record) { return EndExport(&record); }

}  // namespace filter
