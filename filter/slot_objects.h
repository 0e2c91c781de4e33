// The module's objects in the host record's slots carry a kind, so that a
// command only ever uses or frees an object of the kind it expects, whatever
// order the host sends commands in.
#pragma once
#include <cstdint>

#include "host/fenflt/flt_clip_data.h"

namespace filter {

enum class SlotKind : uint32_t {
  kImportHolder = 1,
  kExportObject = 2,
  kExportOptions = 3,
  kXcfImportOptions = 4,
  kExportAutomation = 5,
  kImportAutomation = 6,
};

// Base of a slot object of kind K.
template <SlotKind K>
class SlotObject : public FltModuleObject {
 public:
  static constexpr SlotKind kSlotKind = K;
  SlotObject() : FltModuleObject(static_cast<uint32_t>(K)) {}
};

// The object as a T, or null when the slot is empty or holds another kind.
template <typename T>
T* SlotAs(FltModuleObject* object) {
  if (!object || object->Kind() != static_cast<uint32_t>(T::kSlotKind)) return nullptr;
  return static_cast<T*>(object);
}

}  // namespace filter
