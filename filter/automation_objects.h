// The automation objects that scripts of the host use: the export object
// over the export options of the host record's options slot, the import
// object over the XCF file of an import. Each has its interface of typed
// properties and methods, and a by-name dispatcher for script engines.
// Results are HRESULT values; a failure also leaves its error in the
// object's error reporter.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "filter/slot_objects.h"
#include "host/mbkautomation/dispatch.h"

struct FLTCLIPDATA;

namespace filter {

struct CGM_EXP_DATA;
struct CGM_XCF_IMP_DATA;

using MbkAutomation::AutomationValue;
using MbkAutomation::HRESULT;
using MbkAutomation::InvokeKind;
using MbkAutomation::kDispMemberNotFound;
using MbkAutomation::kDispTypeMismatch;
using MbkAutomation::kEFail;
using MbkAutomation::kEOutOfMemory;
using MbkAutomation::kSOk;
using MbkAutomation::kVariantTrue;

// Errors the objects report to the script.
inline constexpr uint32_t kExportAutomationError = 251;
inline constexpr uint32_t kImportAutomationError = 252;

// The last error an object reported, for the script to read.
class WErrorReporter {
 public:
  HRESULT Report(uint32_t number, HRESULT result, std::u16string description) {
    number_ = number;
    result_ = result;
    description_ = std::move(description);
    return result;
  }
  void Clear() { Report(0, kSOk, {}); }
  uint32_t Number() const { return number_; }
  HRESULT Result() const { return result_; }
  const std::u16string& Description() const { return description_; }

 private:
  uint32_t number_ = 0;
  HRESULT result_ = kSOk;
  std::u16string description_;
};

class ICGMExport {
 public:
  virtual ~ICGMExport() = default;
  virtual HRESULT Reset() = 0;
  virtual HRESULT InvokeDataCallback() = 0;
  virtual HRESULT get_HasDialog(bool* value) = 0;
  virtual HRESULT ShowDialog(bool* accepted) = 0;
  virtual HRESULT get_Version(int32_t* value) = 0;
  virtual HRESULT put_Version(int32_t value) = 0;
  virtual HRESULT get_FileEncoding(int32_t* value) = 0;
  virtual HRESULT put_FileEncoding(int32_t value) = 0;
  virtual HRESULT get_MetafileID(std::u16string* value) = 0;
  virtual HRESULT put_MetafileID(const std::u16string& value) = 0;
  virtual HRESULT get_OutputPrecision(int32_t* value) = 0;
  virtual HRESULT put_OutputPrecision(int32_t value) = 0;
  virtual HRESULT get_CharacterSetMode(int32_t* value) = 0;
  virtual HRESULT put_CharacterSetMode(int32_t value) = 0;
  virtual HRESULT get_FallbackTextEncoding(int32_t* value) = 0;
  virtual HRESULT put_FallbackTextEncoding(int32_t value) = 0;
  virtual HRESULT get_Type(int32_t* value) = 0;
  virtual HRESULT put_Type(int32_t value) = 0;
  virtual HRESULT get_ColorMode(int32_t* value) = 0;
  virtual HRESULT put_ColorMode(int32_t value) = 0;
  virtual HRESULT get_ExportLayers(bool* value) = 0;
  // Any non-zero value (VARIANT_TRUE among them) is true.
  virtual HRESULT put_ExportLayers(int32_t value) = 0;
};

class ICGMImport {
 public:
  virtual ~ICGMImport() = default;
  virtual HRESULT Reset() = 0;
  virtual HRESULT InvokeDataCallback() = 0;
  virtual HRESULT get_HasDialog(bool* value) = 0;
  virtual HRESULT ShowDialog() = 0;
  virtual HRESULT put_Options(const std::u16string& xcfFileName) = 0;
  virtual HRESULT get_Options(std::u16string* xcfFileName) = 0;
};

class CComCGMExport final : public MbkAutomation::IDispatchObject, public ICGMExport {
 public:
  static constexpr SlotKind kSlotKind = SlotKind::kExportAutomation;
  explicit CComCGMExport(FLTCLIPDATA* record)
      : IDispatchObject(static_cast<uint32_t>(kSlotKind)), record_(record) {}

  HRESULT Invoke(std::u16string_view name, InvokeKind kind, AutomationValue* value) override;
  uint32_t ErrorNumber() const override { return errors_.Number(); }
  std::u16string ErrorDescription() const override { return errors_.Description(); }
  const WErrorReporter& Errors() const { return errors_; }

  HRESULT Reset() override;
  HRESULT InvokeDataCallback() override;
  HRESULT get_HasDialog(bool* value) override;
  HRESULT ShowDialog(bool* accepted) override;
  HRESULT get_Version(int32_t* value) override;
  HRESULT put_Version(int32_t value) override;
  HRESULT get_FileEncoding(int32_t* value) override;
  HRESULT put_FileEncoding(int32_t value) override;
  HRESULT get_MetafileID(std::u16string* value) override;
  HRESULT put_MetafileID(const std::u16string& value) override;
  HRESULT get_OutputPrecision(int32_t* value) override;
  HRESULT put_OutputPrecision(int32_t value) override;
  HRESULT get_CharacterSetMode(int32_t* value) override;
  HRESULT put_CharacterSetMode(int32_t value) override;
  HRESULT get_FallbackTextEncoding(int32_t* value) override;
  HRESULT put_FallbackTextEncoding(int32_t value) override;
  HRESULT get_Type(int32_t* value) override;
  HRESULT put_Type(int32_t value) override;
  HRESULT get_ColorMode(int32_t* value) override;
  HRESULT put_ColorMode(int32_t value) override;
  HRESULT get_ExportLayers(bool* value) override;
  HRESULT put_ExportLayers(int32_t value) override;

 private:
  // The options to read, or null after reporting why there are none.
  CGM_EXP_DATA* Readable();
  // The options to change: also refused while an export runs on them.
  CGM_EXP_DATA* Writable();
  HRESULT Fail(std::u16string why);

  FLTCLIPDATA* record_;
  WErrorReporter errors_;
  uint8_t finished_ = 0;
};

class CComCGMImport final : public MbkAutomation::IDispatchObject, public ICGMImport {
 public:
  static constexpr SlotKind kSlotKind = SlotKind::kImportAutomation;
  explicit CComCGMImport(FLTCLIPDATA* record)
      : IDispatchObject(static_cast<uint32_t>(kSlotKind)), record_(record) {}

  HRESULT Invoke(std::u16string_view name, InvokeKind kind, AutomationValue* value) override;
  uint32_t ErrorNumber() const override { return errors_.Number(); }
  std::u16string ErrorDescription() const override { return errors_.Description(); }
  const WErrorReporter& Errors() const { return errors_; }

  HRESULT Reset() override;
  HRESULT InvokeDataCallback() override;
  HRESULT get_HasDialog(bool* value) override;
  HRESULT ShowDialog() override;
  HRESULT put_Options(const std::u16string& xcfFileName) override;
  HRESULT get_Options(std::u16string* xcfFileName) override;

 private:
  CGM_XCF_IMP_DATA* Options();
  HRESULT Fail(std::u16string why);

  FLTCLIPDATA* record_;
  WErrorReporter errors_;
  uint8_t finished_ = 0;
};


}  // namespace filter
