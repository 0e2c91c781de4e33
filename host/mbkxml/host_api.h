// The stand-in is a shared library beside a module built with hidden
// visibility: its API is marked for export.
#pragma once

#ifndef HOST_API
#if defined(__GNUC__)
#define HOST_API __attribute__((visibility("default")))
#else
#define HOST_API
#endif
#endif
