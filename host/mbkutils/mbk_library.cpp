/*
 * Holds at most one open library and turns a plug-in name into a file name. Load closes the
 * previous library before it tries the new one, so after a failure nothing is loaded. Pointers
 * from GetProcAddress must not be used once the library is unloaded.
 */
#include "host/mbkutils/mbk_library.h"

#include <dlfcn.h>

#include "host/mbkutils/config_folders.h"
#include "host/mbkutils/path.h"
#include "platform/wide_text.h"

namespace MbkUtils {

bool MbkLibrary::Load(std::u16string_view path) {
  Unload();
  error_.clear();
  // A NUL would cut the path short when it is passed on as a C string.
  if (path.empty() || path[0] != u'/' || path.find(u'\0') != std::u16string_view::npos) {
    error_ = "not an absolute path";
    return false;
  }
  std::u16string file(path);
  if (SystemIO::Path::GetExtension(file).empty()) {
    std::u16string folder, name;
    SystemIO::Path::Split(file, &folder, &name);
    file = SystemIO::Path::Combine(folder, u"lib" + name + u".so");
  }
  const std::string native = platform::Utf16ToUtf8(file);
  // RTLD_NOW makes an unresolved symbol fail here, not at a later call; RTLD_LOCAL keeps the
  // plug-in's symbols out of the lookup for others.
  handle_ = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = ::dlerror();
    error_ = e ? e : "cannot load " + native;
    return false;
  }
  return true;
}

void* MbkLibrary::GetProcAddress(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return ::dlsym(handle_, name);
}

void MbkLibrary::Unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

bool LoadHostPlugin(std::u16string_view name, MbkLibrary* library) {
  const std::u16string folder = host::INIGetProgramsDir();
  if (folder.empty() || !library) return false;
  return library->Load(SystemIO::Path::Combine(folder, name));
}

}  // namespace MbkUtils
