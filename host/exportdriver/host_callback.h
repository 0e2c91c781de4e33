// The host's side of the filter record's callback during an export: it holds
// the metafile identifiers the host keeps per key ("gnbr", "ICN"), hands
// them out when the module asks (message 11), keeps those the module hands
// over (message 12) and names the target file (message 13).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/fenflt/flt_clip_data.h"
#include "host/mbkutils/host_api.h"

namespace host {

class HOST_API ExportHostCallback {
 public:
  explicit ExportHostCallback(std::u16string targetName = {}) : targetName_(std::move(targetName)) {}
  ExportHostCallback(const ExportHostCallback&) = delete;
  ExportHostCallback& operator=(const ExportHostCallback&) = delete;

  void SetTargetName(std::u16string name) { targetName_ = std::move(name); }
  const std::u16string& TargetName() const { return targetName_; }
  // Keys compare without regard to ASCII case.
  void SetIdentifier(std::u16string_view key, std::u16string value);
  // Null when the host holds none for key.
  const std::u16string* Identifier(std::u16string_view key) const;

  // Makes this object the record's callback; it must outlive the record's use.
  void Install(FLTCLIPDATA* record);

  // What the module asked, in order: the message and the pair as it came in.
  struct Message {
    uint32_t message = 0;
    std::u16string value, key;
  };
  const std::vector<Message>& Messages() const { return messages_; }

  // The callback in its call form; answers 1 for a message it handled, 0
  // otherwise (also without data).
  static int Call(uint32_t message, uintptr_t, uintptr_t, uintptr_t, void* context, void* data);

 private:
  int Handle(uint32_t message, void* data);
  static std::u16string Key(std::u16string_view key);

  std::u16string targetName_;
  std::map<std::u16string, std::u16string> identifiers_;
  std::vector<Message> messages_;
};

}  // namespace host
