// The host's automation glue as a script engine sees it: an object in the
// host record's automation slot answers calls by name (methods, property
// gets and puts) with HRESULT results and keeps its last error for the
// script. There is no COM here: the slot shares the object, and a script
// holds it through that share.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/fenflt/flt_clip_data.h"
#include "host/mbkutils/host_api.h"

namespace MbkAutomation {

using HRESULT = int32_t;
inline constexpr HRESULT kSOk = 0;
inline constexpr HRESULT kEFail = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT kEOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT kDispMemberNotFound = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT kDispTypeMismatch = static_cast<HRESULT>(0x80020005u);
inline constexpr int16_t kVariantTrue = -1;

// A value that passes through the dispatcher.
struct AutomationValue {
  enum class Kind { kEmpty, kInt, kBool, kText };
  Kind kind = Kind::kEmpty;
  int64_t number = 0;
  bool flag = false;
  std::u16string text;

  static AutomationValue Int(int64_t v) { return {Kind::kInt, v, false, {}}; }
  static AutomationValue Bool(bool v) { return {Kind::kBool, 0, v, {}}; }
  static AutomationValue Text(std::u16string v) { return {Kind::kText, 0, false, std::move(v)}; }
};

enum class InvokeKind { kMethod, kGet, kPut };

class HOST_API IDispatchObject : public FltModuleObject {
 public:
  using FltModuleObject::FltModuleObject;
  ~IDispatchObject() override;
  // Calls a method, gets or puts a property by name (any case; alias names
  // included). A method's or a get's result goes into *value; a put takes
  // it from there.
  virtual HRESULT Invoke(std::u16string_view name, InvokeKind kind, AutomationValue* value) = 0;
  // The error of the last call that failed with one (0: none), and its text.
  virtual uint32_t ErrorNumber() const = 0;
  virtual std::u16string ErrorDescription() const = 0;
};

}  // namespace MbkAutomation
