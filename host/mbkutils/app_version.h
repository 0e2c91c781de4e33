// The host application's name and version, as the host reports them to filters.
#pragma once

#if defined(__GNUC__)
#define HOST_API __attribute__((visibility("default")))
#else
#define HOST_API
#endif

namespace host {

HOST_API const char16_t* ApplicationName();
HOST_API const char16_t* ApplicationVersion();

}  // namespace host
