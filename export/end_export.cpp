#include "export/end_export.h"

#include <memory>
#include <new>

#include "codec/cgm_reader.h"
#include "codec/writer_elements.h"
#include "export/cgm_export.h"
#include "export/rescale_metafile.h"
#include "export/second_pass.h"
#include "filter/filter_messages.h"
#include "host/fencpr/fencpr_api.h"
#include "host/mbkutils/mbk_library.h"
#include "host/mbkutils/path.h"
#include "platform/temp_file.h"
#include "platform/wide_text.h"

using namespace filter;

namespace {

// Gzips source into destination through the host's compression plug-in:
// false when the plug-in does not load, lacks the entry or fails.
bool CompressWithPlugin(platform::FileHandle source, platform::FileHandle destination) {
  MbkUtils::MbkLibrary plugin;
  if (!MbkUtils::LoadHostPlugin(kFenCprLibraryName, &plugin)) return false;
  auto compress = reinterpret_cast<CprFileCompressGzipFn>(plugin.GetProcAddress(kCprCompressGzipExport));
  return compress && compress(source, destination) != 0;
}

// Reader statuses as the host learns them.
void ReportReadStatus(FLTCLIPDATA* record, int status) {
  switch (status) {
    case -14: case -11: case -10: case -9: case -2: ReportError(record, kMsgInvalidData); break;
    case -13: case -12: case -6: case -5: case -4: case -3: ReportError(record, kMsgReadError); break;
    case -1: ReportError(record, kMsgOutOfMemory); break;
    case -7: ReportError(record, kMsgCancelled); break;
    default: break;
  }
}

// Destroys a writer, flushing it: false when anything it wrote was lost.
bool FinishWriter(CgmWriterHandle* writer) {
  if (!*writer) return true;
  const bool failedBefore = (*writer)->status < 0;
  const int flush = CgmWriterDestroy(writer);
  return !failedBefore && flush == 0;
}

struct ReaderGuard {
  CgmReaderHandle reader = nullptr;
  ~ReaderGuard() { CgmReaderDestroy(&reader); }
};
struct WriterGuard {
  CgmWriterHandle writer = nullptr;
  ~WriterGuard() { CgmWriterDestroy(&writer); }
};

// Everything the end of an export created or took over, released on every
// road; the options go last, after the export object that points at them.
class EndOfExport {
 public:
  EndOfExport(FLTCLIPDATA* record, std::unique_ptr<FltModuleObject> exportObject)
      : record_(record), owned_(std::move(exportObject)), export_(static_cast<WCgmExport*>(owned_.get())) {}
  ~EndOfExport() {
    if (!firstPassPath_.empty()) platform::DeleteFile(firstPassPath_);
    if (!rescalePath_.empty()) platform::DeleteFile(rescalePath_);
    if (export_) export_->RestoreHostFile();
    owned_.reset();
    record_->SetOptions(nullptr);
  }

  int Run();

 private:
  bool CloseFirstPass();
  bool SecondPass();
  bool Compress();
  bool SaveCompanionFile();
  bool MoveCompanionFiles(const std::u16string& destination);
  bool RescaleIntoHostFile(const std::u16string& path);

  FLTCLIPDATA* record_;
  std::unique_ptr<FltModuleObject> owned_;
  WCgmExport* export_;
  std::u16string firstPassPath_;
  std::u16string rescalePath_;  // the final file when it is to be rescaled
};

bool EndOfExport::CloseFirstPass() {
  CgmWriterHandle& writer = export_->FirstPassWriter();
  bool ok = true;
  if (CgmWriteNoParamElement(writer, kCgmEndMf) != 0) {
    ReportError(record_, kMsgWriteError);
    ok = false;
  }
  firstPassPath_ = export_->FirstPassSink()->temporaryPath();
  // A first pass that lost an element or could not be flushed would give an
  // incomplete metafile: that is a failure, never a success.
  if (!FinishWriter(&writer)) ok = false;
  export_->FirstPassSink().reset();
  if (!ok) ReportError(record_, kMsgWriteError);
  return ok;
}

bool EndOfExport::SecondPass() {
  CGM_EXP_DATA* options = export_->Options();
  WCGMDocument& doc = export_->Document();
  SecondPassContext context;
  context.fontsUsed = doc.metafile.fonts.empty() ? nullptr : &doc.metafile.fonts;
  std::unique_ptr<CharSetListParams> charSets = doc.metafile.BuildCharSetListParams();
  context.charSets = charSets.get();
  const CgmVdc* m = doc.metafile.maxVdcExtent;
  context.maxVdcExtent[0] = {m[0], m[1]};
  context.maxVdcExtent[1] = {m[2], m[3]};
  context.symbolDefinitions = export_->SymbolDefinitions();
  context.encoding = options->encoding;
  context.symbolLibraries = export_->SymbolLibraries();
  context.stringEncoding = options->charEncoding;
  context.lineEdgeTypeDefs = &doc.metafile.lineEdgeTypeDefs;
  context.fontProperties = doc.metafile.fontProperties.empty() ? nullptr : &doc.metafile.fontProperties;
  context.colourTables = &export_->ColourTables();
  context.metafileName = &doc.metafile.name;

  platform::UniqueFile source(platform::OpenForReadWrite(firstPassPath_));
  if (!source.valid()) return false;
  std::unique_ptr<WImportDataManager> input(new (std::nothrow) WImportDataManager(source.get()));
  if (!input) {
    ReportError(record_, kMsgOutOfMemory);
    return false;
  }
  if (!input->Rewind()) return false;
  ReaderGuard reader;
  if (CgmReaderCreate(&reader.reader, input.get()) != 0) {
    ReportError(record_, kMsgOutOfMemory);
    return false;
  }
  if (!InstallCopyCallbacks(record_, reader.reader)) return false;

  const bool rescale = options->outputPrecision == 0 && options->encoding == 0 &&
                       record_->GetFilterID() != kFltIdCompressedCgm;
  std::unique_ptr<WExportDataManager> output(
      rescale ? new (std::nothrow) WExportDataManager(platform::kInvalidFile, 1)
              : new (std::nothrow) WExportDataManager(record_->GetFileHandle(), 0));
  if (!output || output->handle() == platform::kInvalidFile) {
    ReportError(record_, kMsgOutOfMemory);
    return false;
  }
  if (rescale) rescalePath_ = output->temporaryPath();
  WriterGuard writer;
  if (CgmWriterCreate(&writer.writer, output.get(), options->encoding == 0 ? 1 : 0) != 0) {
    ReportError(record_, kMsgOutOfMemory);
    return false;
  }
  context.mainWriter = writer.writer;
  const int status = CgmReaderRead(reader.reader, 0, reinterpret_cast<uintptr_t>(&context));
  if (status != 0) {
    ReportReadStatus(record_, status);
    return false;
  }
  // The library closes at its last picture; one still open is incomplete.
  const bool libraryComplete = context.libraryWriter == nullptr;
  const bool written = FinishWriter(&writer.writer) && context.CloseLibrary() == 0 && libraryComplete;
  if (written && !rescale && !platform::SyncFile(record_->GetFileHandle())) {
    ReportError(record_, kMsgWriteError);
    return false;
  }
  // The library goes into its place in one step, over any earlier one.
  if (written && !context.libraryTempPath.empty()) {
    if (!platform::RenameFile(context.libraryTempPath, context.symbolLibraries->front())) {
      ReportError(record_, kMsgWriteError);
      return false;
    }
    context.libraryTempPath.clear();
  }
  if (!written) {
    ReportError(record_, kMsgWriteError);
    return false;
  }
  return true;
}

bool EndOfExport::Compress() {
  if (record_->GetFilterID() != kFltIdCompressedCgm) return true;
  // An error already set means the metafile may be incomplete: it is not
  // handed on as if it were whole.
  const bool clean = record_->GetErrorNo() == 0;
  bool ok = false;
  if (clean) {
    ok = platform::SeekToStart(export_->TempHandle()) &&
         CompressWithPlugin(export_->TempHandle(), export_->TargetHandle()) &&
         platform::SyncFile(export_->TargetHandle());
  }
  export_->RestoreHostFile();
  if (!ok) ReportError(record_, kMsgWriteError);
  return ok;
}

// The companion file is written once, for the file the host will keep:
// the destination it named, else its own file (never a temporary file).
bool EndOfExport::SaveCompanionFile() {
  std::u16string metafile = record_->GetDestinationPath();
  if (metafile.empty()) metafile = export_->TargetName().empty() ? record_->GetFileName() : export_->TargetName();
  if (export_->Aps().SaveXcf(metafile)) return true;
  ReportError(record_, kMsgWriteError);
  return false;
}

bool EndOfExport::MoveCompanionFiles(const std::u16string& destination) {
  std::u16string folder, file;
  SystemIO::Path::Split(destination, &folder, &file);
  const std::u16string name = SystemIO::Path::GetFileNameWithoutExtension(destination);
  const std::u16string extension = SystemIO::Path::GetExtension(destination);
  if (folder.empty() || name.empty() || extension.empty()) return true;
  bool ok = true;
  if (!export_->XcfPath().empty())
    ok = MoveOrReplaceFile(export_->XcfPath(), SystemIO::Path::Combine(folder, name + u".xml")) && ok;
  if (const SymbolLibraryList* list = export_->SymbolLibraries(); list && !list->empty() && !list->front().empty())
    ok = MoveOrReplaceFile(list->front(), SystemIO::Path::Combine(folder, SystemIO::Path::GetFileName(list->front()))) &&
         ok;
  if (!ok) ReportError(record_, kMsgWriteError);
  return ok;
}

// The final metafile with integer VDC, or the second pass's result
// unchanged when it cannot be rescaled.
bool EndOfExport::RescaleIntoHostFile(const std::u16string& path) {
  const RescaleResult result = RescaleMetafile(path, record_->GetFileHandle());
  if (result.outcome != RescaleOutcome::kFailed) return true;
  ReportError(record_, result.messageCode);
  return false;
}

int EndOfExport::Run() {
  if (!CloseFirstPass()) return 0;
  if (!SecondPass()) return 0;
  platform::DeleteFile(firstPassPath_);
  firstPassPath_.clear();
  if (!Compress()) return 0;
  if (!record_->GetDestinationPath().empty() && !MoveCompanionFiles(record_->GetDestinationPath())) return 0;
  if (!rescalePath_.empty() && !RescaleIntoHostFile(rescalePath_)) return 0;
  // Last, so that no failed export leaves a companion file behind.
  return SaveCompanionFile() ? 1 : 0;
}

}  // namespace

bool MoveOrReplaceFile(const std::u16string& source, const std::u16string& destination) {
  if (platform::RenameFile(source, destination)) return true;
  // Another file system: a copy beside the destination, then one rename over
  // it, so the destination is whole at every moment.
  const std::u16string folder = SystemIO::Path::GetDirectoryName(destination);
  std::u16string staged;
  platform::UniqueFile file;
  if (!platform::CreateTempFileIn(folder.empty() ? u"." : folder, u".cgm-move-", &staged, &file)) return false;
  file.reset();
  if (platform::CopyFile(source, staged) && platform::RenameFile(staged, destination)) {
    platform::DeleteFile(source);
    return true;
  }
  platform::DeleteFile(staged);
  return false;
}

int EndExport(FLTCLIPDATA* record) {
  if (!record) return 0;
  WCgmExport* exportObject = SlotAs<WCgmExport>(record->GetFilterObject());
  if (!exportObject || !exportObject->FirstPassSink() || !exportObject->Options()) return 0;
  EndOfExport end(record, record->TakeFilterObject());
  return end.Run();
}
