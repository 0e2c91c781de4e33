#include "import/symbol_libraries.h"

#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "codec/cgm_reader.h"
#include "codec/data_manager.h"
#include "filter/filter_messages.h"
#include "host/fenflt/flt_clip_data.h"
#include "import/callback_registration.h"
#include "import/import_driver.h"
#include "import/symbol_library_files.h"
#include "model/document.h"
#include "platform/file.h"
#include "platform/wide_text.h"

namespace cgmimport {

namespace fs = std::filesystem;

namespace {

// A name that stands for the file it is listed in.
constexpr char16_t kThisFile = u'#';

struct ReaderDeleter {
  void operator()(CgmReader* r) const { CgmReaderDestroy(&r); }
};

// The record names the library while it is read; its own file, handle and
// page come back on every way out.
class RecordFileSwap {
 public:
  RecordFileSwap(FLTCLIPDATA& record, const std::u16string& name, platform::FileHandle handle)
      : record_(record), name_(record.GetFileName()), handle_(record.GetFileHandle()), page_(record.GetPageRect()) {
    record_.SetFileName(name);
    record_.SetFileHandle(handle);
  }
  RecordFileSwap(const RecordFileSwap&) = delete;
  RecordFileSwap& operator=(const RecordFileSwap&) = delete;
  ~RecordFileSwap() {
    record_.SetFileName(name_);
    record_.SetFileHandle(handle_);
    // A library's pictures size the page as they are read: the host's page
    // is the one the metafile itself is drawn on.
    record_.SetPageRect(page_);
  }

 private:
  FLTCLIPDATA& record_;
  std::u16string name_;
  platform::FileHandle handle_;
  HostRect page_;
};

// The symbol being recorded belongs to the library that lists another: it
// is put aside while that one is read.
class SymbolAside {
 public:
  explicit SymbolAside(ImportPassContext& pass) : pass_(pass), kept_(std::move(pass.currentSymbol)) {}
  SymbolAside(const SymbolAside&) = delete;
  SymbolAside& operator=(const SymbolAside&) = delete;
  ~SymbolAside() { pass_.currentSymbol = std::move(kept_); }

 private:
  ImportPassContext& pass_;
  std::unique_ptr<SymbolRecord> kept_;
};

// The canonical name of the file the context reads.
const std::u16string& CurrentFile(ImportCallbackContext& ctx) {
  if (ctx.currentFile.empty()) ctx.currentFile = ctx.record->GetFileName();
  std::error_code ec;
  const fs::path c = fs::weakly_canonical(fs::path(platform::Utf16ToUtf8(ctx.currentFile)), ec);
  if (!ec) ctx.currentFile = platform::Utf8ToUtf16(c.string());
  return ctx.currentFile;
}

// Reads one library into a document of its own; 1 when it was read whole.
// source is the file to read, key the name its symbols are recorded under.
int ReadLibrary(ImportCallbackContext& outer, const std::u16string& source, const std::u16string& key,
                uint32_t inCurrentFile) {
  platform::UniqueFile file(platform::OpenForRead(source));
  if (!file.valid()) return 0;
  std::unique_ptr<WImportDataManager> data(new (std::nothrow) WImportDataManager(file.get()));
  if (!data) return 0;
  CgmReaderHandle raw = nullptr;
  if (CgmReaderCreate(&raw, data.get()) != 0) return 0;
  std::unique_ptr<CgmReader, ReaderDeleter> reader(raw);
  if (DrawingPort* port = PortOf(outer)) CgmReaderSetPointLimit(raw, port->Budget().points);
  if (!RegisterImportHandlers(raw)) return 0;
  std::unique_ptr<WCGMDocument> library(new (std::nothrow) WCGMDocument(1));
  if (!library) return 0;
  ResetDocumentForImport(*library, nullptr);

  ImportPassContext& pass = *outer.pass;
  RecordFileSwap swap(*outer.record, source, file.get());
  SymbolAside aside(pass);
  ImportCallbackContext ctx{library.get(), outer.record, inCurrentFile, &pass, 0, outer.host};
  ctx.currentFile = key;
  ++pass.libraryDepth;
  const int status = CgmReaderRead(raw, 0, AsUserData(&ctx));
  --pass.libraryDepth;
  pass.currentSymbol.reset();  // a picture cut short records nothing
  return MapReadStatus(status, true).success && !CgmReaderEndedInsideElement(raw) ? 1 : 0;
}

}  // namespace

int LoadSymbolLibraries(ImportCallbackContext& ctx) {
  if (!ctx.pass || !ctx.document || !ctx.record) return 0;
  FLTCLIPDATA& record = *ctx.record;
  if (record.GetFileName().empty() || record.GetFileHandle() == platform::kInvalidFile) return 0;
  ImportPassContext& pass = *ctx.pass;
  const std::vector<std::u16string>& names = ctx.document->metafile.symbolLibraryNames;
  const std::u16string self = CurrentFile(ctx);
  int all = 1;
  while (ctx.libraryFiles.size() < names.size()) {
    const std::u16string& name = names[ctx.libraryFiles.size()];
    std::u16string key, source;
    uint32_t inCurrentFile = 0;
    if (name.find(kThisFile) != std::u16string::npos) {
      key = self;
      source = record.GetFileName();  // under the gzip road, the decompressed copy
      inCurrentFile = 1;
    } else {
      const fs::path file = ResolveSymbolFile(self, name);
      key = source = file.empty() ? std::u16string() : platform::Utf8ToUtf16(file.string());
    }
    ctx.libraryFiles.push_back(key);
    if (key.empty()) {
      filter::ReportError(&record, filter::kMsgSymbolLibrary);
      all = 0;
      continue;
    }
    // Each library is read once: a file that lists itself, or libraries that
    // list each other, find it read (or being read) already.
    if (pass.librariesRead.count(key)) continue;
    if (pass.libraryDepth >= kMaxLibraryDepth) {
      filter::ReportError(&record, filter::kMsgSymbolLibrary);
      all = 0;
      continue;
    }
    pass.librariesRead.insert(key);
    if (!ReadLibrary(ctx, source, key, inCurrentFile)) {
      filter::ReportError(&record, filter::kMsgSymbolLibrary);
      all = 0;
    }
  }
  return all;
}

const SymbolRecord* FindSymbol(const ImportCallbackContext& ctx, int32_t libraryIndex, int32_t symbolNumber) {
  if (!ctx.pass || libraryIndex < 1 || symbolNumber < 1) return nullptr;
  if (static_cast<size_t>(libraryIndex) > ctx.libraryFiles.size()) return nullptr;
  const std::u16string& file = ctx.libraryFiles[static_cast<size_t>(libraryIndex) - 1];
  if (file.empty()) return nullptr;
  for (const SymbolRecord& s : ctx.pass->symbols)
    if (s.libraryFile == file && s.symbolNumber == static_cast<uint32_t>(symbolNumber)) return &s;
  return nullptr;
}

bool IsLibraryInCurrentFile(ImportCallbackContext& ctx, const SymbolRecord& symbol) {
  return symbol.libraryFile == CurrentFile(ctx);
}

}  // namespace cgmimport
