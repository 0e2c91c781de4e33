// Where symbol libraries come from: library names of a SYMBOL LIBRARY LIST
// resolved to files, and the process-wide index of the libraries found in the
// folders the user configured, with its cache of library identifiers.
//
// A name from a metafile is data, never a path to anywhere: only files inside
// the referencing file's folder or a configured library folder are answered,
// after every link in the path is resolved.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cgmimport {

// "CGMOptions.ini" in the user's configuration folder: its section
// "Symbol Library Path" holds one key per folder, searched when its value is 1.
inline constexpr std::u16string_view kSymbolLibraryPathSection = u"Symbol Library Path";
// "CGMSymbolsFileCache.ini" in the application-data folder: one section per
// library file, named by its canonical path.
inline constexpr std::u16string_view kSymbolCacheFileName = u"CGMSymbolsFileCache.ini";

// Files searched per library folder, beyond which the rest is not indexed.
inline constexpr size_t kMaxFilesPerLibraryFolder = 10000;

// The configured library folders that exist, canonical, in key order.
std::vector<std::filesystem::path> ConfiguredLibraryFolders();

// The canonical path of the regular file a library name stands for, or empty.
// A name without extension is an identifier looked up in the index; a name
// with one is a relative path, tried under the referencing file's folder and
// then under each configured folder. Rooted names, drive letters, control
// characters and anything that leaves its folder are refused; backslashes
// separate folders as slashes do.
std::filesystem::path ResolveSymbolFile(std::u16string_view referencingFile, std::u16string_view name);

// True when path, canonical, lies inside the canonical folder.
bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

// The library file of an identifier (the BEGIN METAFILE name without
// "SYMLIB"), building the index on first use; empty when unknown.
std::filesystem::path LookUpSymbolLibrary(std::u16string_view identifier);

// Forgets the index, so that the next look-up searches the folders again
// (a host whose settings folders changed).
void ResetSymbolLibraryIndex();

// The identifier a library file declares: its BEGIN METAFILE name trimmed,
// when it begins with "SYMLIB", with every "SYMLIB" removed. False for a file
// that is not a library or cannot be read.
bool ReadLibraryIdentifier(const std::filesystem::path& file, std::u16string* identifier);

// A cache entry: the identifier with the file's modification time (ns since
// the epoch) and size when it was read.
struct SymbolCacheEntry {
  std::u16string identifier;
  int64_t modified = 0;
  uint64_t size = 0;
};
// The cached entry of a file; false when there is none or it is malformed.
bool ReadSymbolCacheEntry(const std::filesystem::path& file, SymbolCacheEntry* entry);
// Records an entry; false when the path or identifier cannot be kept safely
// in the cache or the cache cannot be written.
bool WriteSymbolCacheEntry(const std::filesystem::path& file, const SymbolCacheEntry& entry);

}  // namespace cgmimport
