/*
 * Answers the messages sent through a filter record's host callback. Install registers the static
 * Call with this object as context, and Call passes each message on to Handle, which logs it and
 * then answers from the stored identifiers or target name. The record gets a raw pointer, so this
 * object must outlive its use there.
 */
#include "host/exportdriver/host_callback.h"

namespace host {

// Storing and looking up both fold A to Z here, so "FIG1" and "fig1" share one entry.
std::u16string ExportHostCallback::Key(std::u16string_view key) {
  std::u16string k(key);
  for (char16_t& c : k)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return k;
}

void ExportHostCallback::SetIdentifier(std::u16string_view key, std::u16string value) {
  identifiers_[Key(key)] = std::move(value);
}

const std::u16string* ExportHostCallback::Identifier(std::u16string_view key) const {
  const auto it = identifiers_.find(Key(key));
  return it == identifiers_.end() ? nullptr : &it->second;
}

void ExportHostCallback::Install(FLTCLIPDATA* record) {
  if (record) record->SetHostCallback(&ExportHostCallback::Call, this);
}

int ExportHostCallback::Call(uint32_t message, uintptr_t, uintptr_t, uintptr_t, void* context, void* data) {
  return context ? static_cast<ExportHostCallback*>(context)->Handle(message, data) : 0;
}

int ExportHostCallback::Handle(uint32_t message, void* data) {
  switch (message) {
    case kFltMsgGetIdentifier: {
      auto* pair = static_cast<FltValueKeyPair*>(data);
      // Logged before the answer is filled in, so the log keeps the value that came in.
      messages_.push_back({message, pair ? pair->value : std::u16string(), pair ? pair->key : std::u16string()});
      if (!pair) return 0;
      // An empty key (a setting without identifiers) gets nothing.
      const std::u16string* held = pair->key.empty() ? nullptr : Identifier(pair->key);
      // An unknown key clears the value yet still returns 1; only a null pair gives 0.
      pair->value = held ? *held : std::u16string();
      return 1;
    }
    case kFltMsgPutIdentifier: {
      auto* pair = static_cast<FltValueKeyPair*>(data);
      messages_.push_back({message, pair ? pair->value : std::u16string(), pair ? pair->key : std::u16string()});
      // A refused put is already in the log.
      if (!pair || pair->key.empty()) return 0;
      SetIdentifier(pair->key, pair->value);
      return 1;
    }
    case kFltMsgGetTargetName: {
      messages_.push_back({message, {}, {}});
      auto* name = static_cast<std::u16string*>(data);
      if (!name) return 0;
      *name = targetName_;
      return 1;
    }
    default:
      // Unhandled messages are logged too, then answered with 0.
      messages_.push_back({message, {}, {}});
      return 0;
  }
}

}  // namespace host
