// The second pass of the export: the temporary metafile is read back and
// copied element by element into the final file, with the elements known
// only at the end put right and the symbol library split into its own file.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "codec/cgm_reader.h"
#include "codec/cgm_writer.h"
#include "codec/data_manager.h"
#include "export/cgm_export.h"
#include "model/descriptors.h"
#include "platform/file.h"

struct SecondPassContext {
  const std::vector<FontRecord>* fontsUsed = nullptr;  // null when none
  CharSetListParams* charSets = nullptr;               // null when none
  CgmPoint maxVdcExtent[2]{};
  CgmWriterHandle mainWriter = nullptr;
  CgmWriterHandle libraryWriter = nullptr;
  std::unique_ptr<WExportDataManager> librarySink;
  platform::UniqueFile libraryFile;
  // The library is written under a private name beside its place and put
  // there only when the whole export succeeded.
  std::u16string libraryTempPath;
  uint32_t symbolDefinitions = 0;
  uint32_t libraryPictures = 0;
  uint32_t inLibrary = 0;
  uint32_t encoding = 0;  // 0 binary, otherwise clear text
  const SymbolLibraryList* symbolLibraries = nullptr;
  uint32_t stringEncoding = 0;
  const std::vector<LineEdgeTypeDef>* lineEdgeTypeDefs = nullptr;
  const std::vector<FontPropertiesRecord>* fontProperties = nullptr;
  std::deque<std::shared_ptr<ColourTable>>* colourTables = nullptr;
  const std::u16string* metafileName = nullptr;
  uint32_t metafilesBegun = 0;  // the first BEGIN METAFILE is the main one

  SecondPassContext() = default;
  SecondPassContext(const SecondPassContext&) = delete;
  SecondPassContext& operator=(const SecondPassContext&) = delete;
  ~SecondPassContext() {
    CloseLibrary();
    if (!libraryTempPath.empty()) platform::DeleteFile(libraryTempPath);
  }

  // Flushes and closes the library file; its writer's flush status.
  int CloseLibrary();
};

// Registers the copy for every element the final file carries: 1, or 0 with
// a message for a null reader.
int InstallCopyCallbacks(FLTCLIPDATA* record, CgmReaderHandle reader);
// The reader callback of the copy: 0 go on, 1 stop the read.
CgmCallbackResult CopyElement(const CgmCallbackInfo* info, ...);
// Writes one element as the reader delivered it (its records in ap) with the
// writer function of its code; -1 for a code it does not know.
int CopyElementUnchanged(CgmWriterHandle w, int32_t code, va_list ap);

// The strings of FONT LIST, SYMBOL LIBRARY LIST and CHARACTER SET LIST in the
// export's string encoding; false when one cannot be encoded.
struct OwnedStringList {
  std::vector<OwnedCgmString> owned;
  std::vector<CgmString> strings;
  CgmStringList AsList() { return {static_cast<uint32_t>(strings.size()), strings.data()}; }
};
bool BuildFontListStrings(const std::vector<FontRecord>& fonts, OwnedStringList* out, uint32_t encoding);
// Designations arrive as UTF-8 and go out in the export's encoding.
bool BuildCharacterSetListStrings(const CharSetListParams& list, std::vector<int32_t>* types, OwnedStringList* out,
                                  uint32_t encoding);
bool BuildSymbolLibraryListStrings(const SymbolLibraryList& list, OwnedStringList* out, uint32_t encoding);
