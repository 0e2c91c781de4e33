#include "import/import_driver.h"

#include <memory>
#include <new>
#include <string>

#include "codec/cgm_reader.h"
#include "codec/data_manager.h"
#include "filter/filter_messages.h"
#include "filter/import_holder.h"
#include "filter/pending_commands.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/mbkutils/path.h"
#include "import/callback_registration.h"
#include "import/font_matching.h"
#include "import/import_context.h"
#include "import/xcf_import.h"
#include "model/document.h"
#include "platform/file.h"

namespace cgmimport {

namespace {

struct ReaderDeleter {
  void operator()(CgmReader* r) const { CgmReaderDestroy(&r); }
};
using ReaderPtr = std::unique_ptr<CgmReader, ReaderDeleter>;

ReaderPtr CreateReader(DataManager* source, DrawingPort* port) {
  CgmReaderHandle handle = nullptr;
  if (CgmReaderCreate(&handle, source) != 0) return nullptr;
  // No element may hold more points than the host could draw.
  if (port) CgmReaderSetPointLimit(handle, port->Budget().points);
  return ReaderPtr(handle);
}

// The decompressed copy of a gzip metafile. While it lives the host record
// names it; whatever way the import ends, the record gets the host's own file
// and handle back and the copy is removed.
class DecompressedCopy {
 public:
  explicit DecompressedCopy(FLTCLIPDATA& record)
      : record_(record), hostName_(record.GetFileName()), hostHandle_(record.GetFileHandle()) {}
  DecompressedCopy(const DecompressedCopy&) = delete;
  DecompressedCopy& operator=(const DecompressedCopy&) = delete;
  ~DecompressedCopy() { Restore(); }

  const std::u16string& hostName() const { return hostName_; }

  // 1 done, 0 failure without a message, -1 failure that wants message 14.
  int Make(Decompressor* decompressor) {
    path_ = SystemIO::Path::GetTempFileNameW();
    if (path_.empty()) return 0;
    if (!decompressor || !decompressor->Available()) return 0;
    if (decompressor->DecompressGzip(hostName_, path_) == 0) return -1;
    file_.reset(platform::OpenForRead(path_));
    if (!file_.valid()) return 0;
    record_.SetFileName(path_);
    record_.SetFileHandle(file_.get());
    return 1;
  }

  void Restore() {
    if (path_.empty()) return;
    record_.SetFileName(hostName_);
    record_.SetFileHandle(hostHandle_);
    file_.reset();
    platform::DeleteFile(path_);
    path_.clear();
  }

 private:
  FLTCLIPDATA& record_;
  std::u16string hostName_;
  platform::FileHandle hostHandle_;
  std::u16string path_;
  platform::UniqueFile file_;
};

// Ends the host's font-mapping run on every way out of the import.
class FontRun {
 public:
  FontRun(FontMapSession& session, FontMapper* mapper) : session_(session), mapper_(mapper) {}
  FontRun(const FontRun&) = delete;
  FontRun& operator=(const FontRun&) = delete;
  ~FontRun() { End(); }

  bool Begin(FLTCLIPDATA& record) {
    void* list = mapper_ ? mapper_->BeginMapFonts() : nullptr;
    session_.fontMapList = list;
    session_.mode = 0;
    session_.appDocument = record.GetAppDocInterface();
    session_.active = list ? 1 : 0;
    return list != nullptr;
  }
  void End() { EndFontMapping(session_, mapper_); }

 private:
  FontMapSession& session_;
  FontMapper* mapper_;
};

// Frees the document and empties the holder on every way out.
class HeldDocument {
 public:
  explicit HeldDocument(filter::ImportHolder& holder) : holder_(holder) {}
  HeldDocument(const HeldDocument&) = delete;
  HeldDocument& operator=(const HeldDocument&) = delete;
  ~HeldDocument() { holder_.document = nullptr; }

  WCGMDocument* Create() {
    doc_.reset(new (std::nothrow) WCGMDocument(0));
    holder_.document = doc_.get();
    return doc_.get();
  }

 private:
  filter::ImportHolder& holder_;
  std::unique_ptr<WCGMDocument> doc_;
};

int Fail(FLTCLIPDATA& record, int message) {
  if (message) filter::ReportError(&record, message);
  return 0;
}

int RunFontCollectionPass(WCGMDocument& doc, CgmReader* reader, FLTCLIPDATA& record, HostServices& services,
                          const std::u16string& hostFile) {
  RegisterFontScanHandlers(reader);
  ImportCallbackContext ctx{&doc, &record, 0, nullptr, 0, &services};
  ctx.currentFile = hostFile;  // symbol libraries lie beside the host's file
  // Only the font elements matter here: the rest is skipped unread, and the
  // drawing pass, which decodes every element, reports what is wrong in it.
  const int status = CgmReaderRead(reader, 1, AsUserData(&ctx));
  // A file that ends before its BEGIN METAFILE is whole (an empty file, a
  // header cut short) holds no metafile, and one cut inside an element lost
  // what followed: neither is a success. A file that merely stops after a
  // whole element imports what it holds.
  if (status == kCgmReadEndOfFile && (!ctx.metafileBegun || CgmReaderEndedInsideElement(reader)))
    return Fail(record, filter::kMsgReadError);
  const StatusOutcome out = MapReadStatus(status, false);
  if (out.success) return 1;
  return Fail(record, out.message);
}

}  // namespace

StatusOutcome MapReadStatus(int status, bool drawingPass) {
  switch (status) {
    case kCgmReadOk:
    case kCgmReadEndOfFile: return {true, 0};
    case kCgmReadStopped: return {drawingPass, 0};
    case kCgmReadBadSdrType:
    case kCgmReadBadRealPrecision:
    case kCgmReadBadIntPrecision:
    case kCgmReadDataExhausted:
    case kCgmReadUnsupportedEncoding: return {false, filter::kMsgInvalidData};
    case kCgmReadBadKeyword:
    case kCgmReadSdrFull:
    case kCgmReadSyntax:
    case kCgmReadUnknownElement:
    case kCgmReadShort:
    case kCgmReadSourceFailed: return {false, filter::kMsgReadError};
    case kCgmReadNoMemory: return {false, filter::kMsgOutOfMemory};
    default: return {false, 0};
  }
}

void ResetDocumentForImport(WCGMDocument& doc, FontMapper* mapper) {
  doc.currentState.Reset();
  doc.metafile.Reset();
  doc.currentPicture.Reset();
  EndFontMapping(doc.fontMapSession, mapper);
  doc.vdcToHost = Matrix2x3::Identity();
  doc.widthMatrix = Matrix2x3::Identity();
  doc.symbolMatrix = Matrix2x3::Identity();
  doc.pathPieces.clear();
  doc.tileArray = TileArrayState{};
  doc.insideDefaults = 0;
  doc.textStreamOpen = 0;
  doc.figureOpen = 0;
  doc.compoundTextPathOpen = 0;
  doc.compoundLineOpen = 0;
  doc.collectingPieces = 0;
  doc.protectionRegionOpen = 0;
  doc.textRunCounter = -1;
}

int ImportMetafileWith(filter::ImportHolder& holder, FLTCLIPDATA& record, HostServices services) {
  HeldDocument held(holder);
  WCGMDocument* doc = held.Create();
  if (!doc) return 0;
  if (record.GetFlags() & kFltFlagImportWithoutReading) return 1;
  if (record.GetFileHandle() == platform::kInvalidFile || !record.GetUDIPort() || !services.port)
    return Fail(record, filter::kMsgInvalidData);

  // The companion file lies beside the file the host named, not beside a
  // decompressed copy.
  const std::u16string hostFileName = record.GetFileName();
  // Declared before everything that reads the file, so that the record has
  // its own file back before the host sees the answer.
  DecompressedCopy copy(record);
  if (record.GetFilterID() == kFltIdCompressedCgm) {
    const int made = copy.Make(services.decompressor);
    if (made <= 0) return Fail(record, made < 0 ? filter::kMsgInvalidData : 0);
  }

  std::unique_ptr<WImportDataManager> data(new (std::nothrow) WImportDataManager(record.GetFileHandle()));
  if (!data) return Fail(record, filter::kMsgOutOfMemory);
  ResetDocumentForImport(*doc, services.fonts);
  ReaderPtr reader = CreateReader(data.get(), services.port);
  if (!reader) return Fail(record, filter::kMsgOutOfMemory);

  if (!FindAndLoadXcf(holder, &record, hostFileName)) return 0;

  FontRun fontRun(doc->fontMapSession, services.fonts);
  if (!fontRun.Begin(record)) return Fail(record, filter::kMsgNotStarted);
  if (!RunFontCollectionPass(*doc, reader.get(), record, services, copy.hostName())) return 0;

  if (doc->fontMapSession.active) {
    const int32_t dialog = record.GetAppSettings3()->ShowsFontMappingDialog() ? 1 : 0;
    if (services.fonts->MapFonts(doc->fontMapSession.fontMapList, dialog, doc->fontMapSession.appDocument) == -2)
      return 1;
  }

  if (!data->Rewind()) return 0;
  reader.reset();
  reader = CreateReader(data.get(), services.port);
  if (!reader) return Fail(record, filter::kMsgOutOfMemory);
  if (!RegisterImportHandlers(reader.get())) return Fail(record, filter::kMsgNotStarted);

  std::unique_ptr<ImportPassContext> pass(new (std::nothrow) ImportPassContext);
  if (!pass) return Fail(record, filter::kMsgOutOfMemory);
  ImportCallbackContext ctx{doc, &record, 0, pass.get(), 0, &services};
  ctx.currentFile = copy.hostName();  // symbol libraries lie beside the host's file
  const int status = CgmReaderRead(reader.get(), 0, AsUserData(&ctx));

  if (!data->Rewind()) return 0;
  fontRun.End();
  copy.Restore();

  // Past the host's budget every later drawing call failed: what the host
  // holds is a part of the drawing, and no success.
  if (services.port->Budget().exceeded) return Fail(record, filter::kMsgOutOfMemory);
  if (status == kCgmReadEndOfFile && CgmReaderEndedInsideElement(reader.get()))
    return Fail(record, filter::kMsgReadError);
  const StatusOutcome out = MapReadStatus(status, true);
  if (out.success) return 1;
  // A callback that aborted the read without a word of its own would leave
  // the host with a failure and no reason: the data was what it refused.
  if (status == kCgmReadAborted && record.GetErrorNo() == 0) return Fail(record, filter::kMsgInvalidData);
  return Fail(record, out.message);
}

}  // namespace cgmimport

namespace filter {

int ImportMetafile(ImportHolder& holder, FLTCLIPDATA& record) {
  std::unique_ptr<cgmimport::HostBinding> binding = cgmimport::BindHost(record);
  return cgmimport::ImportMetafileWith(holder, record, binding ? binding->Services() : cgmimport::HostServices{});
}

}  // namespace filter
