// The module is built with hidden visibility and links the host stand-in, so
// every function and class the stand-in offers it must be marked for export.
#pragma once

#if defined(__GNUC__)
#define HOST_API __attribute__((visibility("default")))
#else
#define HOST_API
#endif
