// The import options: the XCF companion file chosen for an import.
#pragma once
#include <string>

#include "filter/slot_objects.h"

namespace filter {

struct CGM_XCF_IMP_DATA final : SlotObject<SlotKind::kXcfImportOptions> {
  std::u16string xcfFileName;
  FLTCLIPDATA* record = nullptr;  // the owning host record
};

}  // namespace filter
