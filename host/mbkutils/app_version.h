// The host application's name and version, as the host reports them to filters.
#pragma once

#include "host/mbkutils/host_api.h"

namespace host {

HOST_API const char16_t* ApplicationName();
HOST_API const char16_t* ApplicationVersion();

}  // namespace host
