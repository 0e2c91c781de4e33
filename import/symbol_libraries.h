// The symbol libraries of a SYMBOL LIBRARY LIST read into documents of their
// own, whose pictures become the recorded symbols of the import.
#pragma once
#include <cstdint>

#include "codec/cgm_records.h"
#include "import/import_context.h"

namespace cgmimport {

// Libraries read inside libraries, beyond which a list is not followed.
inline constexpr uint32_t kMaxLibraryDepth = 8;

// Reads the libraries of the document's list that this context has not
// resolved yet. A library that cannot be found or read leaves a message in
// the record and is skipped: the import goes on and draws what it can.
// 1 when every library was read, else 0.
int LoadSymbolLibraries(ImportCallbackContext& ctx);

// The font pass's part: the fonts and character sets of every library in
// the list join the document's own, so that they are mapped with them, and
// each library's bases are noted for its texts. Libraries that cannot be
// found or read are skipped here; the drawing pass reports them. Always 0.
int ScanSymbolLibraryFonts(ImportCallbackContext& ctx, const CgmStringList* list);

// The first symbol recorded with this number from the library at that
// position of the context's list; null when there is none.
const SymbolRecord* FindSymbol(const ImportCallbackContext& ctx, int32_t libraryIndex, int32_t symbolNumber);

// True when the symbol was recorded from the file the context reads.
bool IsLibraryInCurrentFile(ImportCallbackContext& ctx, const SymbolRecord& symbol);

}  // namespace cgmimport
