// Today's date as the host formats it for documents.
#pragma once
#include <string>

#include "host/mbkutils/host_api.h"

namespace host {

// The local date as an ISO 8601 date ("2026-12-27"). $CGMHOST_FIXED_DATE,
// when set, is answered instead, so that a test's output is reproducible.
HOST_API std::u16string LocalDateISO8601();

}  // namespace host
