/*
 * Answers the request for an automation object with a failure: error number 2 and result 0.
 */
#include "filter/pending_commands.h"

#include "filter/filter_messages.h"
#include "host/fenflt/flt_clip_data.h"

namespace filter {

namespace {

int NotBuiltYet(FLTCLIPDATA& record) {
  record.SetErrorNo(kErrorOutOfMemory);
  return 0;
}

}  // namespace

int CreateAutomationObject(FLTCLIPDATA& record) { return NotBuiltYet(record); }

}  // namespace filter
