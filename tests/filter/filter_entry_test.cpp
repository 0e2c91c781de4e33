/*
 * Checks the command entry from outside: what command numbers return, and what they do with the
 * objects in the record's slots. The record owns these objects, and a kind tag on each decides
 * whether a command may use it or free it. Small fakes carrying only the tag are therefore enough
 * to stand in for the export side. Failures are read from the record's error number and message,
 * because a result of 0 alone does not tell why.
 */
#include "filter/filter_entry.h"

#include <gtest/gtest.h>

#include "filter/filter_messages.h"
#include "filter/import_holder.h"
#include "filter/xcf_import_data.h"
#include "host/fenflt/flt_clip_data.h"
#include "tests/host/test_folders.h"

namespace {

using filter::FilterEntry;

// Stands for the later export object and options: only their kind matters.
struct FakeExportObject final : filter::SlotObject<filter::SlotKind::kExportObject> {
  explicit FakeExportObject(bool* freed) : freed_(freed) {}
  ~FakeExportObject() override { *freed_ = true; }
  bool* freed_;
};
struct FakeExportOptions final : filter::SlotObject<filter::SlotKind::kExportOptions> {};

class FilterEntryTest : public ::testing::Test {
 protected:
  testing_support::ScopedTempDir config_;
  // Points configuration lookups at the temporary folder. It must be declared after config_, whose
  // path it uses, and is then also destroyed before it.
  testing_support::ScopedEnv env_{"XDG_CONFIG_HOME", config_.path().c_str()};
  FLTCLIPDATA record_;
};

TEST_F(FilterEntryTest, CommandTable) {
  struct Case {
    int command;
    int result;
  } cases[] = {{0, 0}, {12, 0}, {-1, 0}, {1000, 0}, {2, 1}, {8, 1}, {10, 1}, {4, 0}, {6, 1}};
  for (const auto& c : cases) {
    // A new record per command keeps an error or object left by one case out of the next.
    FLTCLIPDATA record;
    EXPECT_EQ(FilterEntry(c.command, &record), c.result) << "command " << c.command;
    // Commands 0, 12, -1, 1000 and 4 return 0 here without setting an error, so a failed result
    // does not imply an error number.
    EXPECT_EQ(record.GetErrorNo(), 0u) << "command " << c.command;
  }
}

TEST_F(FilterEntryTest, UnknownCommandsChangeNothing) {
  // Any value but 0 will do: it reveals a command that clears the error as well as one that sets
  // its own.
  record_.SetErrorNo(5);
  auto options = std::make_unique<filter::CGM_XCF_IMP_DATA>();
  auto* kept = options.get();
  record_.SetOptions(std::move(options));
  // The smallest int is written as a subtraction because 2147483648 does not fit an int, and the
  // list would then mix two types and not compile.
  for (int command : {0, 12, -1, -2147483647 - 1})
    EXPECT_EQ(FilterEntry(command, &record_), 0);
  EXPECT_EQ(record_.GetErrorNo(), 5u);
  EXPECT_EQ(record_.GetOptions(), kept);
  EXPECT_EQ(record_.GetSimplifyMode(), -1);
}

TEST_F(FilterEntryTest, FilterEntryOnANullRecord) {
  for (int command = -1; command <= 12; ++command) {
    // Commands 2, 8 and 10 succeed without a record. Command 6 returns 1 on an empty record but 0
    // on none at all.
    const int expected = (command == 2 || command == 8 || command == 10) ? 1 : 0;
    EXPECT_EQ(FilterEntry(command, nullptr), expected) << "command " << command;
  }
}

TEST_F(FilterEntryTest, CommandSixFreesOnlyXcfImportOptions) {
  auto xcf = std::make_unique<filter::CGM_XCF_IMP_DATA>();
  xcf->xcfFileName = u"/d/a.xcf";
  xcf->record = &record_;
  record_.SetOptions(std::move(xcf));
  EXPECT_EQ(FilterEntry(6, &record_), 1);
  EXPECT_EQ(record_.GetOptions(), nullptr);

  // Export options belong to an export that has not ended: they stay.
  record_.SetOptions(std::make_unique<FakeExportOptions>());
  // The slot owns the object once it is set, so its address is read back from there for the
  // comparison.
  FltModuleObject* exportOptions = record_.GetOptions();
  // The result is 1 whether or not something was freed; only the slot tells the difference.
  EXPECT_EQ(FilterEntry(6, &record_), 1);
  EXPECT_EQ(record_.GetOptions(), exportOptions);
}

TEST_F(FilterEntryTest, ImportNeverTakesAnExportObjectForItsHolder) {
  bool freed = false;
  record_.SetFilterObject(std::make_unique<FakeExportObject>(&freed));
  FltModuleObject* exportObject = record_.GetFilterObject();
  EXPECT_EQ(FilterEntry(1, &record_), 0);
  EXPECT_FALSE(freed);
  EXPECT_EQ(record_.GetFilterObject(), exportObject);
  EXPECT_EQ(record_.GetErrorNo(), filter::kErrorMessageSet);
  ASSERT_NE(record_.GetErrorMsg(), nullptr);
}

TEST_F(FilterEntryTest, ImportHolderLivesOnlyDuringTheCommand) {
  EXPECT_EQ(FilterEntry(1, &record_), 0);  // no file to import
  EXPECT_EQ(record_.GetErrorNo(), filter::kErrorMessageSet);
  // The slot is empty again although the import failed, so the holder is released on the error
  // path too.
  EXPECT_EQ(record_.GetFilterObject(), nullptr);
  // A holder already in the slot is used, then freed.
  record_.SetFilterObject(std::make_unique<filter::ImportHolder>());
  EXPECT_EQ(FilterEntry(1, &record_), 0);
  EXPECT_EQ(record_.GetFilterObject(), nullptr);
}

TEST_F(FilterEntryTest, CommandElevenReleasesTheOldObjectBeforeItHandsOutTheNew) {
  // Static because a class defined inside a function cannot use that function's ordinary local
  // variables.
  static int alive = 0;
  struct Old final : filter::SlotObject<filter::SlotKind::kImportAutomation> {
    Old() { ++alive; }
    ~Old() override { --alive; }
  };
  record_.SetAutomationObject(std::make_unique<Old>());
  ASSERT_EQ(alive, 1);
  EXPECT_EQ(FilterEntry(11, &record_), 1);
  // Zero shows that the old object is gone, and the checks below show that a new one of the same
  // kind took its slot.
  EXPECT_EQ(alive, 0);
  ASSERT_NE(record_.GetAutomationObject(), nullptr);
  EXPECT_EQ(record_.GetAutomationObject()->Kind(), static_cast<uint32_t>(filter::SlotKind::kImportAutomation));
}

}  // namespace
