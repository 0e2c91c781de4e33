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
#include "model/cgm_string.h"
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
  if (ctx.currentFileResolved) return ctx.currentFile;
  ctx.currentFileResolved = 1;
  if (ctx.currentFile.empty()) ctx.currentFile = ctx.record->GetFileName();
  std::error_code ec;
  const fs::path c = fs::weakly_canonical(fs::path(platform::Utf16ToUtf8(ctx.currentFile)), ec);
  if (!ec) ctx.currentFile = platform::Utf8ToUtf16(c.string());
  return ctx.currentFile;
}

const LibraryIndexBase* FindLibraryBase(const WCGMDocument& doc, const std::u16string& path) {
  for (const LibraryIndexBase& b : doc.fontMatch.libraryBases)
    if (b.path == path) return &b;
  return nullptr;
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
  // Its texts name fonts by their place in the importing file's lists.
  if (outer.pass->mainDocument)
    if (const LibraryIndexBase* base = FindLibraryBase(*outer.pass->mainDocument, key)) {
      library->fontBase = base->fontBase;
      library->charSetBase = base->charSetBase;
    }

  ImportPassContext& pass = *outer.pass;
  RecordFileSwap swap(*outer.record, source, file.get());
  SymbolAside aside(pass);
  ImportCallbackContext ctx{library.get(), outer.record, inCurrentFile, &pass, 0, outer.host};
  ctx.currentFile = key;
  ctx.currentFileResolved = 1;
  ++pass.libraryDepth;
  const int status = CgmReaderRead(raw, 0, AsUserData(&ctx));
  --pass.libraryDepth;
  pass.currentSymbol.reset();  // a picture cut short records nothing
  return MapReadStatus(status, true).success && !CgmReaderEndedInsideElement(raw) ? 1 : 0;
}

// The font-pass state a library's elements change in the document they
// join, put back after the library: the importing file's own font indexes
// keep their meaning.
class FontPassState {
 public:
  explicit FontPassState(WCGMDocument& doc)
      : doc_(doc), fontBase_(doc.fontBase), charSetBase_(doc.charSetBase), font_(doc.fontMatch.textFontIndex),
        charSet_(doc.fontMatch.charSetIndex), bundle_(doc.fontMatch.textBundleIndex),
        height_(doc.fontMatch.charHeight), encoding_(doc.stringEncoding) {}
  FontPassState(const FontPassState&) = delete;
  FontPassState& operator=(const FontPassState&) = delete;
  ~FontPassState() {
    doc_.fontBase = fontBase_;
    doc_.charSetBase = charSetBase_;
    doc_.fontMatch.textFontIndex = font_;
    doc_.fontMatch.charSetIndex = charSet_;
    doc_.fontMatch.textBundleIndex = bundle_;
    doc_.fontMatch.charHeight = height_;
    doc_.stringEncoding = encoding_;
  }

 private:
  WCGMDocument& doc_;
  uint32_t fontBase_, charSetBase_, font_, charSet_, bundle_;
  CgmVdc height_;
  uint32_t encoding_;
};

std::u16string DecodeLibraryName(const CgmString& s, uint32_t encoding) {
  if (s.length == 0 || !s.bytes) return {};
  switch (encoding) {
    case kCgmStringUtf8: return DecodeCgmBytes(s, kCgmStringUtf8);
    case kCgmStringUtf16Be: return DecodeUtf16Be(s);
    default: return DecodeCgmBytes(s, kCgmStringCodePage);
  }
}

// Reads one library's font elements into the document of the importing file.
void ScanLibrary(ImportCallbackContext& outer, const std::u16string& path) {
  WCGMDocument& doc = *outer.document;
  platform::UniqueFile file(platform::OpenForRead(path));
  if (!file.valid()) return;
  WImportDataManager data(file.get());
  CgmReaderHandle raw = nullptr;
  if (CgmReaderCreate(&raw, &data) != 0) return;
  std::unique_ptr<CgmReader, ReaderDeleter> reader(raw);
  if (!RegisterFontScanHandlers(raw)) return;
  FontPassState kept(doc);
  doc.fontBase = static_cast<uint32_t>(doc.fontMatch.fonts.size());
  doc.charSetBase = static_cast<uint32_t>(doc.fontMatch.charSets.size());
  doc.fontMatch.libraryBases.push_back(LibraryIndexBase{path, doc.fontBase, doc.charSetBase});
  RecordFileSwap swap(*outer.record, path, file.get());
  ImportCallbackContext ctx{&doc, outer.record, 0, nullptr, 0, outer.host};
  ctx.currentFile = path;
  ctx.currentFileResolved = 1;
  ctx.libraryDepth = outer.libraryDepth + 1;
  CgmReaderRead(raw, 0, AsUserData(&ctx));  // a library that does not read is the drawing pass's to report
}

}  // namespace

int ScanSymbolLibraryFonts(ImportCallbackContext& ctx, const CgmStringList* list) {
  if (!list || !list->strings || !ctx.document || !ctx.record) return 0;
  if (ctx.libraryDepth >= kMaxLibraryDepth) return 0;
  WCGMDocument& doc = *ctx.document;
  const std::u16string self = CurrentFile(ctx);
  for (uint32_t i = 0; i < list->count; ++i) {
    const std::u16string name = DecodeLibraryName(list->strings[i], doc.stringEncoding);
    // "#": the file itself, whose fonts are read already.
    if (name.empty() || name.find(kThisFile) != std::u16string::npos) continue;
    const fs::path file = ResolveSymbolFile(self, name);
    if (file.empty()) continue;
    const std::u16string path = platform::Utf8ToUtf16(file.string());
    // Known already: read once, however the libraries list one another.
    if (path == self || FindLibraryBase(doc, path)) continue;
    ScanLibrary(ctx, path);
  }
  return 0;
}

int LoadSymbolLibraries(ImportCallbackContext& ctx) {
  if (!ctx.pass || !ctx.document || !ctx.record) return 0;
  FLTCLIPDATA& record = *ctx.record;
  if (record.GetFileName().empty() || record.GetFileHandle() == platform::kInvalidFile) return 0;
  ImportPassContext& pass = *ctx.pass;
  if (!pass.mainDocument) pass.mainDocument = ctx.document;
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
