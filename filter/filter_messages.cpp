/*
 * Turns a message code into an error number and a host text in the record: ReportError gets the
 * key from MessageKey, and apart from a cancel it touches the record only once both key and text
 * have proved non-empty.
 */
#include "filter/filter_messages.h"

#include <string>

#include "host/fenflt/flt_clip_data.h"
#include "host/mbkresources/resource_texts.h"

namespace filter {

std::u16string_view MessageKey(int code) {
  switch (code) {
    case kMsgOutOfMemory: return kKeyOutOfMemory;
    case kMsgNotStarted: return kKeyNotStarted;
    case kMsgInvalidData: return kKeyInvalidData;
    case kMsgReadError: return kKeyReadError;
    case kMsgWriteError: return kKeyWriteError;
    case kMsgSymbolLibrary: return kKeySymbolLibrary;
    default: return {};
  }
}

void ReportError(FLTCLIPDATA* record, int code) {
  if (!record) return;
  if (code == kMsgCancelled) {
    record->SetErrorNo(kErrorCancelled);
    return;
  }
  const std::u16string_view key = MessageKey(code);
  // A code such as 99 has no key, so an error stored earlier stays as it was.
  if (key.empty()) return;
  const std::u16string text = host::GetResourceText(key);
  if (text.empty()) return;
  record->SetErrorNo(kErrorMessageSet);
  if (record->GetErrorMsg()) record->ClearErrorMsg();
  record->SetErrorMsg(text);
}

}  // namespace filter
