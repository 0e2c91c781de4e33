/*
 * Tests the record that carries filter objects, messages, settings and the host callback.
 * Ownership is checked by counting live objects as they are put into slots, replaced, taken out
 * and destroyed with the record. The other tests set values and read them back, and check what a
 * fresh record answers before anything is set.
 */
#include "host/fenflt/flt_clip_data.h"

#include <gtest/gtest.h>

#include "host/fenflt/filter_manager.h"

namespace {

// Raised by each Counted constructor and lowered by its destructor, so it shows when the record
// really frees an object.
int g_alive = 0;

class Counted : public FltModuleObject {
 public:
  explicit Counted(uint32_t kind) : FltModuleObject(kind) { ++g_alive; }
  ~Counted() override { --g_alive; }
};

TEST(FltClipData, SlotsOwnTheirObjects) {
  {
    FLTCLIPDATA record;
    record.SetFilterObject(std::make_unique<Counted>(1));
    record.SetOptions(std::make_unique<Counted>(2));
    record.SetAutomationObject(std::make_unique<Counted>(3));
    EXPECT_EQ(g_alive, 3);
    EXPECT_EQ(record.GetOptions()->Kind(), 2u);

    // Taking moves ownership to the caller: the slot is empty at once, but the object lives until
    // taken is reset.
    auto taken = record.TakeOptions();
    EXPECT_EQ(record.GetOptions(), nullptr);
    EXPECT_EQ(g_alive, 3);
    taken.reset();
    EXPECT_EQ(g_alive, 2);

    record.SetFilterObject(std::make_unique<Counted>(4));  // replaces and frees the old one
    EXPECT_EQ(g_alive, 2);
    EXPECT_EQ(record.GetFilterObject()->Kind(), 4u);
  }
  EXPECT_EQ(g_alive, 0);  // what was left went with the record
}

TEST(FltClipData, MessageIsTakenOnlyAfterTheOldOneWasCleared) {
  FLTCLIPDATA record;
  EXPECT_EQ(record.GetErrorMsg(), nullptr);
  EXPECT_TRUE(record.SetErrorMsg(u"first"));
  // A refused message leaves the first one in place, so the earliest error is the one reported
  // until it is cleared.
  EXPECT_FALSE(record.SetErrorMsg(u"second"));
  EXPECT_EQ(std::u16string(record.GetErrorMsg()), u"first");
  record.ClearErrorMsg();
  EXPECT_TRUE(record.SetErrorMsg(u"second"));
  EXPECT_EQ(std::u16string(record.GetErrorMsg()), u"second");
  EXPECT_EQ(record.GetErrorNo(), 0u);  // the number is the caller's to set
}

// The three arguments start at 1, so finding zeros later proves that the callback wrote them.
struct CallLog {
  uint32_t message = 0;
  uintptr_t a = 1, b = 1, c = 1;
  void* data = nullptr;
};

int Callback(uint32_t message, uintptr_t a, uintptr_t b, uintptr_t c, void* context, void* data) {
  auto* log = static_cast<CallLog*>(context);
  *log = {message, a, b, c, data};
  // Answers through the data pointer by filling in the pair's value, so the caller's own pair
  // changes: key gnbr gives ID-gnbr.
  if (message == kFltMsgGetIdentifier) static_cast<FltValueKeyPair*>(data)->value = u"ID-" + static_cast<FltValueKeyPair*>(data)->key;
  return 7;
}

TEST(FltClipData, HostCallbackCallForm) {
  FLTCLIPDATA record;
  FltValueKeyPair pair{u"", u"gnbr"};
  EXPECT_EQ(record.CallHost(kFltMsgGetIdentifier, &pair), 0);  // no callback: nothing happens
  CallLog log;
  record.SetHostCallback(Callback, &log);
  EXPECT_EQ(record.CallHost(kFltMsgGetIdentifier, &pair), 7);
  EXPECT_EQ(log.message, kFltMsgGetIdentifier);
  EXPECT_EQ(log.a + log.b + log.c, 0u);
  EXPECT_EQ(log.data, &pair);
  EXPECT_EQ(pair.value, u"ID-gnbr");
}

TEST(FltClipData, DefaultsAndHostSettings) {
  FLTCLIPDATA record;
  EXPECT_TRUE(record.GetFileName().empty());
  EXPECT_EQ(record.GetFileHandle(), platform::kInvalidFile);
  EXPECT_EQ(record.GetAppIniFile(), nullptr);
  EXPECT_EQ(record.GetSimplifyMode(), -1);
  EXPECT_EQ(record.GetAutomationKind(), nullptr);
  EXPECT_FALSE(record.GetAppSettings3()->ShowsFontMappingDialog());

  record.SetAppIniFile(u"/etc/host.ini");
  EXPECT_EQ(std::u16string(record.GetAppIniFile()), u"/etc/host.ini");
  FM_SETTINGS_APP settings;
  // Bit 0x08 of byte 8 is what ShowsFontMappingDialog reads; default settings leave it clear.
  settings.bytes[8] = 0x08;
  record.SetAppSettings3(settings);
  EXPECT_TRUE(record.GetAppSettings3()->ShowsFontMappingDialog());
  // Starts at a value that is neither the default mode -1 nor the mode set below, so only a call
  // to the listener can make it 1.
  int32_t heard = -5;
  record.SetSimplifyModeListener([&](int32_t m) { heard = m; });
  record.SetSimplifyMode(1);
  EXPECT_EQ(record.GetSimplifyMode(), 1);
  EXPECT_EQ(heard, 1);
}


}  // namespace
