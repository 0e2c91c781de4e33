/*
 * Tears down the record's slots in a set order and carries its error message, its calls to the
 * host and its simplify mode.
 */
#include "host/fenflt/flt_clip_data.h"

FltModuleObject::~FltModuleObject() = default;

FLTCLIPDATA::FLTCLIPDATA() = default;

FLTCLIPDATA::~FLTCLIPDATA() {
  // The automation object may refer to the options; drop it first.
  automation_.reset();
  filterObject_.reset();
  options_.reset();
}

bool FLTCLIPDATA::SetErrorMsg(std::u16string_view text) {
  if (errorMsg_) return false;
  errorMsg_.emplace(text);
  return true;
}

int FLTCLIPDATA::CallHost(uint32_t message, void* data) const {
  return callback_ ? callback_(message, 0, 0, 0, callbackContext_, data) : 0;
}

void FLTCLIPDATA::SetSimplifyMode(int32_t mode) {
  // Stored first, so a listener that calls GetSimplifyMode gets the new value.
  simplifyMode_ = mode;
  if (simplifyListener_) simplifyListener_(mode);
}
