// The host filter record: one per filter run, owned by the host, handed to
// every FilterEntry command. Between commands the module's objects hang off
// its three slots; everything else is the host's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/mbkutils/host_api.h"
#include "platform/file.h"

struct UDIPORT;        // the graphics engine's drawing port
struct PIPortTable;    // the export's drawing-port table
class IMabrikCmn_Doc;  // the host's document interface
namespace ColorSystem {
class ColorContext;
}

struct HostRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Filter ids: the host's compressed-CGM filter, and the raster import
// filters a nested import runs.
inline constexpr int32_t kFltIdCompressedCgm = 2315;
inline constexpr int32_t kFltIdJpeg = 774;
inline constexpr int32_t kFltIdPng = 802;

inline constexpr uint32_t kFltFlagNoUserInterface = 0x4;
inline constexpr uint32_t kFltFlagImportWithoutReading = 0x40;

// The host application's settings as the font manager reads them.
struct FM_SETTINGS_APP {
  uint8_t bytes[16] = {};
  bool ShowsFontMappingDialog() const { return (bytes[8] & 0x08) != 0; }
};

// The host's progress record (48 bytes; the bytes not named are kept as they
// came).
using PIProgressFn = int (*)(UDIPORT* port, int32_t value, void* argument);
struct PIProgressRecord {
  uint64_t reserved0 = 0;
  PIProgressFn progress = nullptr;
  PIProgressFn progressCheckAbort = nullptr;
  uint64_t reserved1[2] = {};
  void* argument = nullptr;
};
static_assert(sizeof(PIProgressRecord) == 48);
static_assert(offsetof(PIProgressRecord, progress) == 8);
static_assert(offsetof(PIProgressRecord, progressCheckAbort) == 16);
static_assert(offsetof(PIProgressRecord, argument) == 40);

// Base of everything the module puts into a slot. The kind is the module's
// own tag, so that it can tell its objects apart before it frees or uses one;
// the host only ever deletes them.
class HOST_API FltModuleObject {
 public:
  explicit FltModuleObject(uint32_t kind) : kind_(kind) {}
  virtual ~FltModuleObject();
  FltModuleObject(const FltModuleObject&) = delete;
  FltModuleObject& operator=(const FltModuleObject&) = delete;
  uint32_t Kind() const { return kind_; }

 private:
  uint32_t kind_;
};

// The host callback, called as (message, 0, 0, 0, context, data).
inline constexpr uint32_t kFltMsgGetIdentifier = 11;  // data: FltValueKeyPair, host fills value
inline constexpr uint32_t kFltMsgPutIdentifier = 12;  // data: FltValueKeyPair, value goes to the host
inline constexpr uint32_t kFltMsgGetTargetName = 13;  // data: std::u16string, host fills it
struct FltValueKeyPair {
  std::u16string value;
  std::u16string key;
};
using FltHostCallback = int (*)(uint32_t message, uintptr_t, uintptr_t, uintptr_t, void* context, void* data);
struct FLTCLIPDATA;
using FltDataHook = int (*)(FLTCLIPDATA* record, int value);

struct HOST_API FLTCLIPDATA {
 public:
  FLTCLIPDATA();
  // Deletes what the module left in the slots: destroy the record while the
  // module that filled it is still loaded.
  virtual ~FLTCLIPDATA();
  FLTCLIPDATA(const FLTCLIPDATA&) = delete;
  FLTCLIPDATA& operator=(const FLTCLIPDATA&) = delete;

  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }

  // The command's file; the host owns the handle. Empty name: none.
  const std::u16string& GetFileName() const { return fileName_; }
  void SetFileName(std::u16string_view name) { fileName_ = name; }
  platform::FileHandle GetFileHandle() const { return fileHandle_; }
  void SetFileHandle(platform::FileHandle h) { fileHandle_ = h; }
  // Where an export's companion files go; empty: none.
  const std::u16string& GetDestinationPath() const { return destinationPath_; }
  void SetDestinationPath(std::u16string_view path) { destinationPath_ = path; }

  // Host units (1/254000 inch).
  const HostRect& GetPageRect() const { return pageRect_; }
  void SetPageRect(const HostRect& r) { pageRect_ = r; }
  const HostRect& GetPageSizeRect() const { return pageSizeRect_; }
  void SetPageSizeRect(const HostRect& r) { pageSizeRect_ = r; }
  uint8_t GetOriginCentred() const { return originCentred_; }
  void SetOriginCentred(uint8_t v) { originCentred_ = v; }

  UDIPORT* GetUDIPort() const { return port_; }
  void SetUDIPort(UDIPORT* port) { port_ = port; }
  const PIPortTable* GetExportPortTable() const { return exportPortTable_; }
  void SetExportPortTable(const PIPortTable* table) { exportPortTable_ = table; }
  PIProgressRecord& ProgressArea() { return progress_; }
  const PIProgressRecord& ProgressArea() const { return progress_; }

  int32_t GetFilterID() const { return filterId_; }
  void SetFilterID(int32_t id) { filterId_ = id; }

  uint32_t GetErrorNo() const { return errorNo_; }
  void SetErrorNo(uint32_t n) { errorNo_ = n; }
  // Null while no message is held.
  const char16_t* GetErrorMsg() const { return errorMsg_ ? errorMsg_->c_str() : nullptr; }
  // The host shows one message per failure: a new one is taken only after the
  // old one was cleared; while one is held this refuses and changes nothing.
  bool SetErrorMsg(std::u16string_view text);
  void ClearErrorMsg() { errorMsg_.reset(); }

  // The filter object slot (export object or import holder), the options slot
  // (export or XCF import options) and the automation slot. Setting a slot
  // deletes what it held; Take hands it over and leaves the slot empty.
  FltModuleObject* GetFilterObject() const { return filterObject_.get(); }
  void SetFilterObject(std::unique_ptr<FltModuleObject> o) { filterObject_ = std::move(o); }
  std::unique_ptr<FltModuleObject> TakeFilterObject() { return std::move(filterObject_); }
  FltModuleObject* GetOptions() const { return options_.get(); }
  void SetOptions(std::unique_ptr<FltModuleObject> o) { options_ = std::move(o); }
  std::unique_ptr<FltModuleObject> TakeOptions() { return std::move(options_); }
  // The automation slot shares its object: a script keeps it as long as it
  // holds a reference, whatever the record does with the slot.
  FltModuleObject* GetAutomationObject() const { return automation_.get(); }
  std::shared_ptr<FltModuleObject> ShareAutomationObject() const { return automation_; }
  void SetAutomationObject(std::shared_ptr<FltModuleObject> o) { automation_ = std::move(o); }
  std::shared_ptr<FltModuleObject> TakeAutomationObject() { return std::move(automation_); }

  // Points at the host's word; non-zero asks for the export automation object.
  const uint32_t* GetAutomationKind() const { return automationKind_; }
  void SetAutomationKind(const uint32_t* kind) { automationKind_ = kind; }

  FltHostCallback GetHostCallback() const { return callback_; }
  void* GetHostCallbackContext() const { return callbackContext_; }
  void SetHostCallback(FltHostCallback cb, void* context) {
    callback_ = cb;
    callbackContext_ = context;
  }
  // Calls the host callback in its call form; 0 when there is none.
  int CallHost(uint32_t message, void* data) const;

  FltDataHook GetDataHook() const { return dataHook_; }
  void SetDataHook(FltDataHook hook) { dataHook_ = hook; }

  // The host application's settings file, or null.
  const char16_t* GetAppIniFile() const { return appIniFile_ ? appIniFile_->c_str() : nullptr; }
  void SetAppIniFile(std::optional<std::u16string> path) { appIniFile_ = std::move(path); }
  IMabrikCmn_Doc* GetAppDocInterface() const { return appDoc_; }
  void SetAppDocInterface(IMabrikCmn_Doc* doc) { appDoc_ = doc; }
  const FM_SETTINGS_APP* GetAppSettings3() const { return &appSettings_; }
  void SetAppSettings3(const FM_SETTINGS_APP& s) { appSettings_ = s; }
  ColorSystem::ColorContext* GetFilterColorContext() const { return colorContext_; }
  void SetFilterColorContext(ColorSystem::ColorContext* c) { colorContext_ = c; }
  // Empty: none chosen.
  const std::u16string& GetCompressionType() const { return compressionType_; }
  void SetCompressionType(std::u16string_view t) { compressionType_ = t; }

  // How far the host simplifies imported objects: 0, 1 or 2; -1 until set.
  // The listener lets a host watch the module set it.
  void SetSimplifyMode(int32_t mode);
  int32_t GetSimplifyMode() const { return simplifyMode_; }
  void SetSimplifyModeListener(std::function<void(int32_t)> listener) { simplifyListener_ = std::move(listener); }

  // The three words a nested import sets before the filter manager runs it.
  void SetNestedImportWords(uint64_t a, uint64_t b, uint64_t c) {
    nestedWords_[0] = a;
    nestedWords_[1] = b;
    nestedWords_[2] = c;
  }
  uint64_t GetNestedImportWord(size_t i) const { return i < 3 ? nestedWords_[i] : 0; }

 private:
  uint32_t flags_ = 0;
  std::u16string fileName_;
  platform::FileHandle fileHandle_ = platform::kInvalidFile;
  std::u16string destinationPath_;
  HostRect pageRect_;
  HostRect pageSizeRect_;
  uint8_t originCentred_ = 0;
  UDIPORT* port_ = nullptr;
  const PIPortTable* exportPortTable_ = nullptr;
  PIProgressRecord progress_;
  int32_t filterId_ = 0;
  uint32_t errorNo_ = 0;
  std::optional<std::u16string> errorMsg_;
  std::unique_ptr<FltModuleObject> filterObject_;
  std::unique_ptr<FltModuleObject> options_;
  std::shared_ptr<FltModuleObject> automation_;
  const uint32_t* automationKind_ = nullptr;
  FltHostCallback callback_ = nullptr;
  void* callbackContext_ = nullptr;
  FltDataHook dataHook_ = nullptr;
  std::optional<std::u16string> appIniFile_;
  IMabrikCmn_Doc* appDoc_ = nullptr;
  FM_SETTINGS_APP appSettings_;
  ColorSystem::ColorContext* colorContext_ = nullptr;
  std::u16string compressionType_;
  int32_t simplifyMode_ = -1;
  std::function<void(int32_t)> simplifyListener_;
  uint64_t nestedWords_[3] = {};
};
