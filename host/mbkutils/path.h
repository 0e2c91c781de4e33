// Paths and file tests of the host utility library. Paths are UTF-16 with
// '/' as the separator.
#pragma once
#include <string>
#include <string_view>

#include "host/mbkutils/host_api.h"

namespace SystemIO::Path {

// name under folder; name itself when it is absolute or folder is empty.
HOST_API std::u16string Combine(std::u16string_view folder, std::u16string_view name);
// The part after the last '/'.
HOST_API std::u16string GetFileName(std::u16string_view path);
HOST_API std::u16string GetFileNameWithoutExtension(std::u16string_view path);
// From the last '.' of the file name on (".cgm"), or empty.
HOST_API std::u16string GetExtension(std::u16string_view path);
// The part before the last '/' ("/" for a file in the root), or empty.
HOST_API std::u16string GetDirectoryName(std::u16string_view path);
// GetDirectoryName and GetFileName in one call.
HOST_API void Split(std::u16string_view path, std::u16string* folder, std::u16string* name);
HOST_API bool FileExists(std::u16string_view path);
HOST_API bool DirectoryExists(std::u16string_view path);
// Creates a new, empty, private file in the temporary folder and returns its
// path (empty on failure). The caller deletes it.
HOST_API std::u16string GetTempFileNameW();

}  // namespace SystemIO::Path
