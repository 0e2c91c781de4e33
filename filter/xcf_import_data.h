// The import options: the XCF companion file chosen for an import.
#pragma once
#include <string>
#include <utility>

#include "filter/slot_objects.h"

namespace filter {

struct CGM_XCF_IMP_DATA final : SlotObject<SlotKind::kXcfImportOptions> {
  CGM_XCF_IMP_DATA() = default;
  CGM_XCF_IMP_DATA(std::u16string fileName, FLTCLIPDATA* owner) : xcfFileName(std::move(fileName)), record(owner) {}

  std::u16string xcfFileName;     // empty: none chosen
  FLTCLIPDATA* record = nullptr;  // the owning host record
};

}  // namespace filter
