/*
 * Carries the host-facing side of a CGM export run, from taking over the host's record to giving
 * it back. BeginExport checks the options, derives the flavour, puts the port table into the
 * record and opens a first-pass writer over a sink; WriteMetafileHeader needs that writer. The
 * host then calls in through the port: PIRequest turns request codes into pictures, symbols and
 * structures, while QueryCapability uses the flavour's traits to say what the host may send as it
 * is. Both depend on the record, options and flavour set at the begin. The destructor undoes the
 * run, including the file swap made for compressed output.
 */
#include "export/cgm_export.h"

#include <cstring>
#include <new>

#include "filter/filter_messages.h"
#include "host/mbkutils/path.h"
#include "platform/temp_file.h"
#include "platform/wide_text.h"

using namespace filter;

namespace {

// Metric factors: millimetres per VDC unit.
constexpr double kFineMetricFactor = 0.0001;
// Multiplied by 10000 this gives the host units in one VDC unit: 254 here, 1 for the fine factor.
constexpr double kCoarseMetricFactor = 0.0254;
// MetadataRequest pads shorter names with spaces to this length; longer ones stay whole.
constexpr size_t kGrexNameLength = 33;

// Copying lets a field sit at any offset: request 39 holds a pointer at offset 12, which is no
// multiple of eight. The caller must rule out null and know that the record reaches offset plus
// the size of T.
template <typename T>
T ReadAt(const void* data, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof value);
  return value;
}

// A host text the host hands by pointer; empty for null.
std::u16string_view HostText(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

Matrix2x3 ScaleMatrix(double s) {
  Matrix2x3 m;
  m.a = s;
  m.e = s;
  return m;
}

}  // namespace

// The coarse scale, 1/254, holds until BeginExport replaces it according to the precision option.
WCgmExport::WCgmExport() : hostToVdc_(ScaleMatrix(1.0 / (kCoarseMetricFactor * 10000.0))) {}

WCgmExport::~WCgmExport() {
  // The host must not call a table that goes with this object.
  if (record_ && record_->GetExportPortTable() == &PortTable()) record_->SetExportPortTable(nullptr);
  // The writer was created over the sink's raw pointer, so it has to go while the sink still
  // exists.
  CgmWriterDestroy(&writer_);
  // The first pass's temporary file goes with the export when command 7
  // never took it over.
  if (sink_) {
    // The path is copied first because the sink cannot be asked for it after the reset.
    const std::u16string path = sink_->temporaryPath();
    sink_.reset();
    if (!path.empty()) platform::DeleteFile(path);
  }
  // Does nothing for an uncompressed export, where no temporary path or handle was set.
  RestoreHostFile();
}

// The host's name and handle go back only while the record still carries the temporary name, so a
// record given another file since then is left alone. Clearing the members makes a second call,
// such as the destructor's, harmless.
void WCgmExport::RestoreHostFile() {
  if (record_ && !tempPath_.empty() && record_->GetFileName() == tempPath_) {
    record_->SetFileName(targetName_);
    record_->SetFileHandle(targetHandle_);
  }
  // Closed before the deletion, since a file that is still open may refuse to be deleted.
  if (tempHandle_ != platform::kInvalidFile) platform::CloseFile(tempHandle_);
  tempHandle_ = platform::kInvalidFile;
  if (!tempPath_.empty()) platform::DeleteFile(tempPath_);
  tempPath_.clear();
  // The host's handle is the host's: forgotten, never closed.
  targetHandle_ = platform::kInvalidFile;
}

PIPortTable* WCgmExport::CreatePort(FLTCLIPDATA* record) {
  if (!record) return nullptr;
  PIPortTable* table = FillPortTable();
  record->SetExportPortTable(table);
  return table;
}

// Turns a writer status into a bool, zero being success, and reports a failure here so that
// callers need only pass it on, as PISetClip does with 100.
bool WCgmExport::Written(int status) {
  if (status == 0) return true;
  ReportError(record_, kMsgWriteError);
  return false;
}

// Options are validated before the flavour is taken from their version, and the flavour must be
// set before Traits() is asked. After a failure past the file swap, the temporary file stays in
// the record until RestoreHostFile runs, at the latest from the destructor.
int WCgmExport::BeginExport(FLTCLIPDATA* record) {
  if (!record) return 0;
  const std::u16string target = record->GetFileName();
  CGM_EXP_DATA* options = SlotAs<CGM_EXP_DATA>(record->GetOptions());
  // One export per object: a second begin would orphan the first pass.
  if (!options || writer_) {
    ReportError(record, kMsgInvalidData);
    return 0;
  }
  if (record->GetFilterID() == kFltIdCompressedCgm) {
    std::u16string path;
    platform::UniqueFile file;
    // Nothing has been swapped at this point, so a failure needs no undoing.
    if (!platform::CreateTempFile(u"CGZ", &path, &file)) return 0;
    tempPath_ = std::move(path);
    // Ownership leaves the guard here; from now on RestoreHostFile closes the handle.
    tempHandle_ = file.release();
    targetHandle_ = record->GetFileHandle();
    targetName_ = target;
    record->SetFileName(tempPath_);
    record->SetFileHandle(tempHandle_);
  }
  // The destructor still reads this record, so it must outlive the export object.
  record_ = record;
  options_ = options;
  ValidateExportOptions(options_);
  flavour_ = FlavourOfVersion(options_->version);
  if (Traits().Has(kTraitXcf) && !aps_->BeginXcf(XcfRootVersion(options_->version))) return 0;
  options_->owner = record;
  CreatePort(record);

  document_.stringEncoding = options_->charEncoding;
  document_.ResetToDefaults();
  // Set after the reset, so that the defaults cannot replace these values.
  PictureDescriptor& picture = document_.currentPicture;
  picture.scaleMode = 1;
  picture.metricScaleFactor = options_->cgmPrecision == 1 ? kFineMetricFactor : kCoarseMetricFactor;
  // Precision 1 gives 0.0001 x 10000 = 1 and a scale of 1. Other precisions give 254, so a host
  // length of 508 becomes 2 VDC units.
  const double units = picture.metricScaleFactor * 10000.0;
  hostToVdc_ = ScaleMatrix(units == 0.0 ? 1.0 : 1.0 / units);

  sink_.reset(new (std::nothrow) WExportDataManager(platform::kInvalidFile, 1));
  if (!sink_ || sink_->handle() == platform::kInvalidFile) {
    sink_.reset();
    ReportError(record, kMsgOutOfMemory);
    return 0;
  }
  if (CgmWriterCreate(&writer_, sink_.get(), options_->encoding == 0 ? 1 : 0) != 0) {
    const std::u16string path = sink_->temporaryPath();
    sink_.reset();
    if (!path.empty()) platform::DeleteFile(path);
    ReportError(record, kMsgOutOfMemory);
    return 0;
  }
  return 1;
}

// Returns 100 for an empty name or before BeginExport has made the writer. The name loses its
// folder and extension, so "art/pump.cgm" begins the metafile "pump"; the descriptor is written
// only if that begin succeeded.
int WCgmExport::WriteMetafileHeader(std::u16string_view fileName) {
  if (fileName.empty() || !writer_) return 100;
  const std::u16string name = SystemIO::Path::GetFileNameWithoutExtension(fileName);
  return WriteBeginMetafile(name) && WriteMetafileDescriptor() ? 0 : 100;
}

int32_t WCgmExport::PIRequest(uint32_t code, void* data) {
  // A structure's begin waits for its data, but not past anything else.
  if (code != 25 && code != 47 && aps_->FlushPending() != 0) return 100;
  switch (code) {
    case 1:
      return WriteSymbolDefinitionBegin(data) ? 0 : 100;
    case 2:
      // The colour mode is popped while the picture is still open, before its end is written.
      PopColourSelectionMode();
      return WriteEndPicture() ? 0 : 100;
    case 3:
      return WriteSymbolInstance(data);
    case 4:
    case 62:
      return 0;
    case 11: {
      const int32_t r = OnBeginPage(data);
      objectName_.clear();
      return r;
    }
    case 12:
      // busy_ is set while PIProgressCheckAbort runs the host's callback. A page end arriving then
      // drops the grouping flag but leaves page and picture open.
      if (busy_) {
        groupedObjects_ = 0;
        return 0;
      }
      // A page that opened no picture (the host was busy) ends none.
      if (pictureOpen_) (void)WriteEndPicture();
      pageOpen_ = 0;
      return 0;
    case 14:
    case 25:
    case 47:
    case 69:
    case 71: {
      // The structure code can still read the name stored by request 39 during this call; it is
      // cleared afterwards so that it does not carry over to the next object.
      const int32_t r = aps_->Request(code, data);
      objectName_.clear();
      return r;
    }
    case 15:
    case 70:
    case 72:
      return aps_->Request(code, data);
    case 39: {
      if (!data) return pi::kNoData;
      // Only records with zero at offset 4 name an object. The text is copied, and a null pointer
      // empties the name.
      if (ReadAt<uint32_t>(data, 4) != 0) return pi::kNotHandled;
      objectName_ = HostText(reinterpret_cast<const char16_t*>(ReadAt<uintptr_t>(data, 12)));
      return 0;
    }
    case 56:
      return MetadataRequest(data);
    case 133:
      if (data && record_) std::memcpy(&record_->ProgressArea(), data, sizeof(PIProgressRecord));
      return pi::kNotHandled;
    default:
      return CAbstractPI::PIRequest(code, data);
  }
}

// Takes a key and value pair as the metafile name if the flavour knows the key, ignoring case. A
// GREX value "PUMP" gets 29 trailing spaces to reach 33 characters. Other keys are passed over,
// and the result is 0 either way.
int32_t WCgmExport::MetadataRequest(const void* data) {
  if (!data) return 0;
  const std::u16string_view key = HostText(reinterpret_cast<const char16_t*>(ReadAt<uintptr_t>(data, 0)));
  const std::u16string_view value = HostText(reinterpret_cast<const char16_t*>(ReadAt<uintptr_t>(data, 8)));
  const ProfileTraits& traits = Traits();
  if (traits.Has(kTraitGrexName) && platform::EqualsNoCase(key, kGrexNameKey)) {
    std::u16string name(value);
    if (name.size() < kGrexNameLength) name.resize(kGrexNameLength, u' ');
    document_.metafile.name = std::move(name);
  } else if (traits.Has(kTraitS1000DName) && platform::EqualsNoCase(key, kS1000DNameKey)) {
    document_.metafile.name = value;
  }
  return 0;
}

int32_t WCgmExport::PIEscape(uint32_t code, void* data) {
  if (!data) {
    ReportError(record_, kMsgInvalidData);
    return 0;
  }
  if (code == 0) {
    const auto* query = static_cast<const PIQueryRecord*>(data);
    return QueryCapability(query->code, query->data);
  }
  return code == 6 ? 1 : 0;
}

int32_t WCgmExport::QueryCapability(uint32_t code, void* data) {
  const ProfileTraits& traits = Traits();
  switch (code) {
    // Besides answering 0, this query marks the objects as grouped.
    case 1:
      groupedObjects_ = 1;
      return 0;
    case 2:
    case 10:
      return traits.Has(kTraitProtectionClip) ? 1 : 0;
    case 4: {
      // Bitmap patterns are left to the host to simplify.
      if (!data) return 1;
      const auto* fill = static_cast<const VGE_FILL*>(data);
      switch (fill->GetType()) {
        case kFillNone:
        case kFillUniform:
          return 1;
        // Only a linear fountain without HSB blends and with a step count of 0 is accepted, and
        // not in the two flavours excluded here; a linear one with 20 steps is refused.
        case kFillFountain:
          return fill->fountain.GetType() == kFountainLinear && !fill->fountain.colours.HasHSBBlends() &&
                         fill->fountain.GetNumSteps() == 0 && flavour_ != kFlavourCgm1 &&
                         flavour_ != kFlavourActiveCgm
                     ? 1
                     : 0;
        // The null index asks only whether a matching hatch exists.
        case kFillHatch:
          return GetHatchIndex(*fill, nullptr) ? 1 : 0;
        default:
          return 0;
      }
    }
    case 17: {
      // Every drawn outline the host can hand over is taken: dashes the
      // setting cannot define go out as the nearest standard type, which
      // keeps a dashed line dashed where the host would make it solid.
      if (!data) return 0;
      const auto* outline = static_cast<const VGE_OUTLINE*>(data);
      if (outline->calligraphic != 0) return 0;
      switch (outline->GetType()) {
        case kOutlineNone:
        case kOutlineSolid:
          return 1;
        case kOutlineDashed:
          // Dashes of 4 and 2 pass the checks here, while 0 and 2 are refused.
          if (outline->IsDashAdjusted()) return 0;
          // A zero element is a dot drawn by the cap alone: no line type has one.
          for (uint32_t element : outline->dashes)
            if (element == 0) return 0;
          return 1;
        default:
          return 0;
      }
    }
    case 6:
    case 7:
    case 9:
    case 14:
    case 18:
    case 19:
    case 25:
    case 29:
    case 43:
    case 48:
      return 1;
    case 28: {
      if (!data || ReadAt<uint8_t>(data, 0) != 5) return 0;
      const auto* flag = reinterpret_cast<const uint16_t*>(ReadAt<uintptr_t>(data, 208));
      return flag && *flag == 1 ? 1 : 0;
    }
    case 32:
      return flavour_ == kFlavourActiveCgm ? 1 : 0;
    case 72:
      return traits.Has(kTraitLayerAps) ? 1 : 0;
    default:
      return 0;
  }
}

int32_t WCgmExport::PIGetInfo(uint32_t code, void* data) {
  switch (code) {
    case 15:
    case 18:
    case 50:
      return 1;
    case 38:
      if (!data || !record_) return 0;
      // The counterpart of request 133; data must have room for a whole PIProgressRecord.
      std::memcpy(data, &record_->ProgressArea(), sizeof(PIProgressRecord));
      return 1;
    case 54: {
      if (!data) return 0;
      auto* keys = static_cast<std::vector<std::u16string>*>(data);
      // The keys offered here are the ones MetadataRequest accepts under the same traits.
      if (Traits().Has(kTraitGrexName)) keys->emplace_back(kGrexNameKey);
      if (Traits().Has(kTraitS1000DName)) keys->emplace_back(kS1000DNameKey);
      return keys->empty() ? 0 : 1;
    }
    default:
      return CAbstractPI::PIGetInfo(code, data);
  }
}

// Without a record or callback nothing is forwarded, and the result is still 1.
int32_t WCgmExport::PIProgress(int32_t value) {
  if (record_) {
    const PIProgressRecord& p = record_->ProgressArea();
    if (p.progress) p.progress(record_->GetUDIPort(), value, p.argument);
  }
  return 1;
}

int32_t WCgmExport::PIProgressCheckAbort(int32_t value) {
  if (record_) {
    const PIProgressRecord& p = record_->ProgressArea();
    if (p.progressCheckAbort) {
      // The host may call back into the port meanwhile.
      busy_ = 1;
      p.progressCheckAbort(record_->GetUDIPort(), value, p.argument);
      busy_ = 0;
    }
  }
  return 0;
}
