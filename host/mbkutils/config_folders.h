// The host's folders. Each is read from the environment on every call, so a
// test may point them elsewhere.
#pragma once
#include <string>

#include "host/mbkutils/host_api.h"

namespace host {

// $XDG_CONFIG_HOME (else ~/.config) plus the application's folder; empty when
// neither gives an absolute path.
HOST_API std::u16string UserConfigFolder();
// $XDG_DATA_HOME (else ~/.local/share) plus the application's folder.
HOST_API std::u16string ApplicationDataFolder();
// Where the host's plug-ins are installed: $CGMHOST_PROGRAMS_DIR when it is
// absolute, else the folder that holds the stand-in library itself.
HOST_API std::u16string INIGetProgramsDir();

}  // namespace host
