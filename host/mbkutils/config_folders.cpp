/*
 * Works out the host's folders from environment variables, with the user's home folder or the
 * place this library was loaded from as the fallback. Each step passes an empty string on when it
 * finds no absolute path, so an empty answer is how a caller learns of failure.
 */
#include "host/mbkutils/config_folders.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/mbkutils/app_version.h"
#include "host/mbkutils/path.h"
#include "platform/wide_text.h"

namespace host {

namespace {

// Only absolute values count: a relative one would depend on the folder the
// process happens to run in.
std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return (v && v[0] == '/') ? std::string(v) : std::string();
}

// The password database is asked only when HOME is unset, empty or relative.
std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  // getpwuid_r stores the strings that pw points at in buf, so the result must be copied out
  // before buf goes.
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return std::string();
}

// With the variable unset, HOME=/home/u and ".config", the answer is "/home/u/.config/cgmhost".
std::u16string XdgFolder(const char* variable, const char* fallbackUnderHome) {
  std::string base = AbsoluteEnv(variable);
  if (base.empty()) {
    const std::string home = HomeFolder();
    if (home.empty()) return std::u16string();
    base = home + "/" + fallbackUnderHome;
  }
  return SystemIO::Path::Combine(platform::Utf8ToUtf16(base), ApplicationName());
}

}  // namespace

std::u16string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::u16string ApplicationDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::u16string INIGetProgramsDir() {
  const std::string over = AbsoluteEnv("CGMHOST_PROGRAMS_DIR");
  if (!over.empty()) return platform::Utf8ToUtf16(over);
  Dl_info info;
  // Looking up this function's own address yields the file of the shared object that contains it.
  if (::dladdr(reinterpret_cast<void*>(&INIGetProgramsDir), &info) == 0 || !info.dli_fname) return std::u16string();
  // The loader may have been given a relative name.
  char* real = ::realpath(info.dli_fname, nullptr);
  if (!real) return std::u16string();
  const std::u16string file = platform::Utf8ToUtf16(real);
  // realpath allocated the buffer because it was given null, so it is freed here once copied.
  std::free(real);
  return SystemIO::Path::GetDirectoryName(file);
}

}  // namespace host
