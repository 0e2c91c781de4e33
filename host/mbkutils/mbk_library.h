// Run-time loading of the host's plug-in libraries.
#pragma once
#include <string>
#include <string_view>

#include "host/mbkutils/host_api.h"

namespace MbkUtils {

class HOST_API MbkLibrary {
 public:
  MbkLibrary() = default;
  MbkLibrary(const MbkLibrary&) = delete;
  MbkLibrary& operator=(const MbkLibrary&) = delete;
  ~MbkLibrary() { Unload(); }

  // Loads the library at an absolute path; a path whose file name has no
  // extension names the plug-in by its host name ("<folder>/FenCpr" is
  // "<folder>/libFenCpr.so"). Relative paths are refused, so no search path
  // decides which code runs. False (with Error() set) when it cannot load.
  bool Load(std::u16string_view path);
  bool IsLoaded() const { return handle_ != nullptr; }
  // An export by name, or null.
  void* GetProcAddress(const char* name) const;
  void Unload();
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// Loads a plug-in by its host name from the host's programs folder.
HOST_API bool LoadHostPlugin(std::u16string_view name, MbkLibrary* library);

}  // namespace MbkUtils
