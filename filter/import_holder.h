// Holds the document of the running import in the record's filter object
// slot for the length of one import command.
#pragma once
#include "filter/slot_objects.h"

class WCGMDocument;

namespace filter {

struct ImportHolder final : SlotObject<SlotKind::kImportHolder> {
  WCGMDocument* document = nullptr;  // not owned: the import driver frees it
};

}  // namespace filter
