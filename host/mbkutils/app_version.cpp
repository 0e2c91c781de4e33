#include "host/mbkutils/app_version.h"

namespace host {

// Fixed, so that exported metafiles are reproducible in tests.
const char16_t* ApplicationName() { return u"cgmhost"; }
const char16_t* ApplicationVersion() { return u"1.0"; }

}  // namespace host
