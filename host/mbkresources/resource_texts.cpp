/*
 * Serves texts by key from one table shared by the whole process. The table starts out with the
 * built-in defaults and can then be changed key by key, emptied, or put back to the defaults. The
 * free functions at the end only forward to it. Each operation holds the table's lock from start
 * to finish, and a lookup returns a copy, so a caller's text stays valid while another thread
 * changes the table.
 */
#include "host/mbkresources/resource_texts.h"

#include <map>
#include <mutex>

namespace host {

namespace {

struct DefaultText {
  const char16_t* key;
  const char16_t* text;
};

// The texts behind the keys the filter modules ask for.
constexpr DefaultText kDefaultTexts[] = {
    {u"CGM_MSG_OUT_OF_MEMORY",
     u"There is not enough memory, or an object could not be created or a file could not be read."},
    {u"CGM_MSG_NOT_STARTED", u"The font mapping or the import callbacks could not be started."},
    {u"CGM_MSG_INVALID_DATA", u"The metafile holds invalid, misplaced or missing data."},
    {u"CGM_MSG_READ_ERROR", u"The metafile could not be read."},
    {u"CGM_MSG_WRITE_ERROR", u"An element could not be written to the metafile."},
    {u"CGM_MSG_SYMBOL_LIBRARY",
     u"A symbol library that the metafile names was not found or could not be read; its symbols are not drawn."},
    {u"CGM_LABEL_JPEG_COMPRESSION", u"JPEG"},
    {u"CGM_XCF_DIALOG_TITLE", u"Choose the XCF file for %s"},
    // The export options dialog.
    {u"CGM_DLG_EXPORT_OPTIONS", u"CGM Export Options"},
    {u"CGM_DLG_ID_LABEL_GREX", u"Graphic number (gnbr)"},
    {u"CGM_DLG_ID_LABEL_ICN", u"Information control number (ICN)"},
    {u"CGM_DLG_VERSION_1", u"CGM Version 1"},
    {u"CGM_DLG_VERSION_3", u"CGM Version 3"},
    {u"CGM_DLG_VERSION_4", u"CGM Version 4 profile"},
    {u"CGM_DLG_PROFILE_ACGM", u"ActiveCGM"},
    {u"CGM_DLG_PROFILE_WEBCGM_1_0", u"WebCGM 1.0"},
    {u"CGM_DLG_PROFILE_WEBCGM_2_0", u"WebCGM 2.0"},
    {u"CGM_DLG_PROFILE_WEBCGM_2_1", u"WebCGM 2.1"},
    {u"CGM_DLG_PROFILE_S1000D_2_3", u"S1000D Issue 2.3"},
    {u"CGM_DLG_PROFILE_S1000D_3_0", u"S1000D Issue 3.0"},
    {u"CGM_DLG_PROFILE_S1000D_4_0", u"S1000D Issue 4.0"},
    {u"CGM_DLG_PROFILE_S1000D_4_1", u"S1000D Issue 4.1"},
    {u"CGM_DLG_PROFILE_S1000D_4_2", u"S1000D Issue 4.2"},
    {u"CGM_DLG_PROFILE_GREX_2_4", u"ATA GREXCHANGE 2.4"},
    {u"CGM_DLG_PROFILE_GREX_2_6", u"ATA GREXCHANGE 2.6"},
    {u"CGM_DLG_PROFILE_GREX_2_8", u"ATA GREXCHANGE 2.8"},
    {u"CGM_DLG_PROFILE_GREX_2_9", u"ATA GREXCHANGE 2.9"},
    {u"CGM_DLG_PROFILE_GREX_2_10", u"ATA GREXCHANGE 2.10"},
    {u"CGM_DLG_PROFILE_GREX_2_11", u"ATA GREXCHANGE 2.11"},
    {u"CGM_DLG_PROFILE_GREX_2_12", u"ATA GREXCHANGE 2.12"},
    {u"CGM_DLG_TYPE_CODE_PAGE", u"Code page"},
    {u"CGM_DLG_TYPE_UTF8", u"UTF-8"},
    {u"CGM_DLG_TYPE_UTF16", u"UTF-16"},
    {u"CGM_DLG_COLOR_INDEXED", u"Indexed"},
    {u"CGM_DLG_COLOR_DIRECT", u"Direct"},
};

class ResourceTable {
 public:
  // Both members are already constructed when the body runs, so Restore can lock and fill them.
  ResourceTable() { Restore(); }

  std::u16string Get(std::u16string_view key) {
    std::lock_guard<std::mutex> g(lock_);
    // The map's transparent comparison lets the view be looked up without building a string. A
    // missing key reads as an empty text.
    auto it = texts_.find(key);
    return it == texts_.end() ? std::u16string() : it->second;
  }
  void Set(std::u16string_view key, std::u16string_view text) {
    std::lock_guard<std::mutex> g(lock_);
    // An empty text removes the key; Get gives the same answer for a removed key and one never
    // set. A key that is not in the table is ignored.
    if (text.empty()) {
      auto it = texts_.find(key);
      if (it != texts_.end()) texts_.erase(it);
    } else {
      texts_[std::u16string(key)] = std::u16string(text);
    }
  }
  // Removes the defaults too: after this even CGM_DLG_TYPE_UTF8 reads as empty until it is set
  // again or the defaults are restored.
  void Clear() {
    std::lock_guard<std::mutex> g(lock_);
    texts_.clear();
  }
  void Restore() {
    std::lock_guard<std::mutex> g(lock_);
    // Cleared first because emplace does not overwrite: without this a changed text would survive
    // the restore, and so would added keys. The lock covers both steps, so no reader meets a
    // half-filled table.
    texts_.clear();
    for (const auto& t : kDefaultTexts) texts_.emplace(t.key, t.text);
  }

 private:
  std::mutex lock_;
  std::map<std::u16string, std::u16string, std::less<>> texts_;
};

ResourceTable& Table() {
  // Built on the first call, which the language makes thread-safe, so code that runs during static
  // initialisation can already ask for texts.
  static ResourceTable table;
  return table;
}

}  // namespace

std::u16string GetResourceText(std::u16string_view key) { return Table().Get(key); }
void SetResourceText(std::u16string_view key, std::u16string_view text) { Table().Set(key, text); }
void ClearResourceTexts() { Table().Clear(); }
void RestoreResourceTexts() { Table().Restore(); }

}  // namespace host
