// Searching folders for files, as the host's file library offers it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/mbkutils/host_api.h"

namespace SystemIO::File {

// The regular files under folder whose names end with extension (".cgm",
// compared without regard to ASCII case), in subfolders too when recursive.
// Symbolic links to folders are not followed, so a link cannot lead the
// search out of the folder or round in a circle; the answer is sorted, so it
// does not depend on the order the file system lists entries in. At most
// maxFiles names are returned.
HOST_API std::vector<std::u16string> Find(std::u16string_view folder, std::u16string_view extension, bool recursive,
                                          size_t maxFiles = 100000);

}  // namespace SystemIO::File
