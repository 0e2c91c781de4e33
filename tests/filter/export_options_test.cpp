/*
 * Follows export options between a record, the settings file and the host. Loading takes the
 * version from one section and the other values from the section belonging to that version; saving
 * writes to the same two places. A separate fix-up forces values the version does not permit, and
 * as loading leaves such values alone, the fix-up has to come after it. The last group goes
 * through the command entry, which creates and loads options when the slot is empty and otherwise
 * keeps what it finds. The owner pointer is how an options record reaches its settings file.
 */
#include "filter/export_options.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "filter/export_options_command.h"
#include "filter/filter_entry.h"
#include "filter/filter_messages.h"
#include "filter/profile_traits.h"
#include "filter/xcf_import_options.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/mbkutils/ini_parser.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

namespace {

using namespace filter;
using host::IniParser;
using platform::Utf8ToUtf16;
using testing_support::ScopedTempDir;

class ExportOptionsTest : public ::testing::Test {
 protected:
  ExportOptionsTest() {
    settings_ = Utf8ToUtf16(dir_.File("host.ini"));
    record_.SetAppIniFile(settings_);
    // Without an owner, load and save have no settings path to work with, so every options object
    // a test builds for them needs this link as well.
    options_.owner = &record_;
  }
  void WriteSettings(const std::string& text) { dir_.Write("host.ini", text); }
  // Returns a copy as a map, so a test can ask with count() whether a key exists. Indexing with []
  // would insert an absent key, so it suits only keys expected to be there.
  std::map<std::u16string, std::u16string> Section(std::u16string_view name) const {
    std::map<std::u16string, std::u16string> keys;
    for (auto& [k, v] : IniParser::ReadSection(settings_, name)) keys[k] = v;
    return keys;
  }

  ScopedTempDir dir_;
  std::u16string settings_;
  FLTCLIPDATA record_;
  CGM_EXP_DATA options_;
};

// These values matter to other tests: colour mode and output precision start at 1 here but load as
// 0 when their key is absent, which shows whether a load took place.
TEST_F(ExportOptionsTest, ConstructionDefaults) {
  const CGM_EXP_DATA o;
  EXPECT_EQ(o.version, 0u);
  EXPECT_EQ(o.encoding, 0u);
  EXPECT_EQ(o.owner, nullptr);
  EXPECT_EQ(o.charEncoding, 0u);
  EXPECT_EQ(o.cgmPrecision, 1u);
  EXPECT_EQ(o.charSetMode, 0u);
  EXPECT_EQ(o.fallbackEncoding, 0u);
  EXPECT_EQ(o.colorMode, 1u);
  EXPECT_EQ(o.outputPrecision, 1u);
  EXPECT_EQ(o.exportLayers, 1u);
  EXPECT_EQ(o.exportLayersOverride, 0u);
}

TEST_F(ExportOptionsTest, KeyDefaultsDifferFromConstructionDefaults) {
  WriteSettings("[CGM Export]\nExport Version=8\n");
  ASSERT_EQ(LoadFilterOptions(&options_, 0), 1);
  EXPECT_EQ(options_.version, 8u);
  // The file has no such key and the field was 1 before, so the 0 proves that a load overwrites
  // fields even for absent keys.
  EXPECT_EQ(options_.colorMode, 0u);
  EXPECT_EQ(options_.outputPrecision, 0u);
  EXPECT_EQ(options_.cgmPrecision, 1u);
  EXPECT_EQ(options_.exportLayers, 1u);  // GREX 2.9 exports layers unless told not to
  EXPECT_EQ(options_.owner, &record_);

  // A new object starts with layers at 1, so the 0 expected below can only be the key default of
  // version 5. Reusing options_ would also carry over the values loaded for version 8.
  CGM_EXP_DATA grex24;
  grex24.owner = &record_;
  WriteSettings("[CGM Export]\nExport Version=5\n");
  LoadFilterOptions(&grex24, 0);
  EXPECT_EQ(grex24.exportLayers, 0u);
}

TEST_F(ExportOptionsTest, LoadReadsTheVersionsSection) {
  // The colour value 7 under CGM_VERSION_1 is a decoy: it would show up if the load read the first
  // section and not the one for version 13.
  WriteSettings(
      "[CGM Export]\nExport Version=13\n"
      "[CGM_VERSION_1]\nColor Mode=7\n"
      "[CGM_VERSION_4_WEBCGM_2_1]\nExport Encoding=1\nChar Encoding=2\nCGM Precision=0\n"
      "CGM Character Set Mode=1\nCGM Fallback Encoding=1\nColor Mode=1\nOutput Precision=1\nExport Layers=0\n");
  // No key exists for this field, so a load must leave it as it was set.
  options_.exportLayersOverride = 2;
  LoadFilterOptions(&options_, 0);
  EXPECT_EQ(options_.version, 13u);
  EXPECT_EQ(options_.encoding, 1u);  // read as stored; the fix-ups come later
  EXPECT_EQ(options_.charEncoding, 2u);
  EXPECT_EQ(options_.cgmPrecision, 0u);
  EXPECT_EQ(options_.charSetMode, 1u);
  EXPECT_EQ(options_.fallbackEncoding, 1u);
  EXPECT_EQ(options_.colorMode, 1u);
  EXPECT_EQ(options_.outputPrecision, 1u);
  EXPECT_EQ(options_.exportLayers, 0u);
  EXPECT_EQ(options_.exportLayersOverride, 2u);
}

TEST_F(ExportOptionsTest, AStoredVersionWithoutARowIsVersionZero) {
  // 18 is the highest number shown with a section of its own, so 19 tests the first number past
  // it. The others cover a negative, the largest 32-bit value and text that is no number.
  for (const char* stored : {"25", "19", "-1", "4294967295", "x"}) {
    WriteSettings(std::string("[CGM Export]\nExport Version=") + stored +
                  "\n[CGM_VERSION_1]\nExport Layers=5\nColor Mode=1\n");
    CGM_EXP_DATA o;
    o.owner = &record_;
    LoadFilterOptions(&o, 0);
    EXPECT_EQ(o.version, 0u) << stored;
    // Falling back to version 0 also means reading its section. The stored 5 comes through
    // unchanged, so the load does not reduce the value to 0 or 1.
    EXPECT_EQ(o.exportLayers, 5u) << stored;
    EXPECT_EQ(o.colorMode, 1u) << stored;
  }
  EXPECT_EQ(GetVersionSectionName(25), u"CGM_VERSION_1");
  EXPECT_EQ(GetVersionSectionName(-3), u"CGM_VERSION_1");
  EXPECT_EQ(GetVersionSectionName(1), u"CGM_VERSION_2");
  EXPECT_EQ(GetVersionSectionName(11), u"CGM_VERSION_4_GREX_2_12");
  EXPECT_EQ(GetVersionSectionName(18), u"CGM_VERSION_4_WEBCGM_S1000D_ISSUE_4_2");
}

TEST_F(ExportOptionsTest, NothingHappensWithoutASettingsFileOrRecord) {
  FLTCLIPDATA bare;
  CGM_EXP_DATA o;
  o.owner = &bare;
  // A load that ran on key defaults would turn this 1 into 0, so the value staying 1 shows that
  // nothing was read.
  o.colorMode = 1;
  // The return value is 1 even though nothing was loaded, so a caller cannot use it to learn
  // whether the fields changed.
  EXPECT_EQ(LoadFilterOptions(&o, 0), 1);
  EXPECT_EQ(o.colorMode, 1u);
  EXPECT_TRUE(SaveExportOptions(&o));
  EXPECT_EQ(LoadFilterOptions(nullptr, 0), 1);
  EXPECT_EQ(LoadFilterOptions(nullptr, 1), 1);
  // A record of the other kind is not read as this one.
  CGM_XCF_IMP_DATA xcf(u"/kept.xcf", &record_);
  WriteSettings("[CGM Export]\nExport Version=3\n[CGM XCF Import]\nFileName=/other.xcf\n");
  // The second argument picks the kind of options, 0 for export and 1 for XCF import. Each call
  // here passes an object of the opposite kind, and although the file holds values for both,
  // neither object may change.
  EXPECT_EQ(LoadFilterOptions(&xcf, 0), 1);
  EXPECT_EQ(xcf.xcfFileName, u"/kept.xcf");
  EXPECT_EQ(LoadFilterOptions(&options_, 1), 1);
  EXPECT_EQ(options_.version, 0u);
}

TEST_F(ExportOptionsTest, XcfImportFileName) {
  // The two bytes are the UTF-8 form of U+00E4, so the load has to decode the file as UTF-8. The
  // hex escape ends only because w is no hex digit; a letter from a to f after it would be read as
  // part of the escape.
  WriteSettings("[CGM XCF Import]\nFileName=/data/dr\xC3\xA4wing.xcf\n");
  CGM_XCF_IMP_DATA xcf(u"", &record_);
  EXPECT_EQ(LoadFilterOptions(&xcf, 1), 1);
  EXPECT_EQ(xcf.xcfFileName, u"/data/dr\u00E4wing.xcf");
  EXPECT_TRUE(SaveXcfImportFileName(record_, u""));
  LoadFilterOptions(&xcf, 1);
  EXPECT_EQ(xcf.xcfFileName, u"");
}

TEST_F(ExportOptionsTest, SaveLeavesOutTheKeysAVersionDoesNotUse) {
  // The three flags tell whether a key must be written. Omission depends on the value as well as
  // the version: version 0 with colour 0 writes no colour key, with colour 1 it does, and version
  // 2 writes even the 0. Compare the FixUps table, where version 0 turns colour 0 into 1 and
  // version 2 keeps it.
  struct Case {
    uint32_t version, colorMode, outputPrecision;
    bool encoding, color, precision;
  } cases[] = {
      {0, 0, 0, true, false, true},    {0, 1, 0, true, true, true},     {2, 0, 0, true, true, true},
      {3, 0, 0, true, false, false},   {3, 1, 1, true, true, true},     {5, 0, 0, false, true, true},
      {13, 1, 1, false, true, true},   {1, 0, 0, false, true, true},
  };
  for (const auto& c : cases) {
    // Versions 0 and 3 each occur twice and share a section. Keys left from an earlier case would
    // be counted as written by the later one. Removing a file that does not exist is no error, so
    // the first pass works too.
    std::filesystem::remove(dir_.File("host.ini"));
    CGM_EXP_DATA o;
    o.owner = &record_;
    o.version = c.version;
    o.encoding = 1;
    o.colorMode = c.colorMode;
    o.outputPrecision = c.outputPrecision;
    o.charEncoding = 2;
    o.exportLayers = 0;
    ASSERT_TRUE(SaveExportOptions(&o));
    EXPECT_EQ(IniParser::ReadString(settings_, u"CGM Export", u"Export Version"),
              Utf8ToUtf16(std::to_string(c.version)));
    auto keys = Section(GetVersionSectionName(c.version));
    EXPECT_EQ(keys.count(u"Export Encoding"), c.encoding ? 1u : 0u) << c.version;
    EXPECT_EQ(keys.count(u"Color Mode"), c.color ? 1u : 0u) << c.version;
    EXPECT_EQ(keys.count(u"Output Precision"), c.precision ? 1u : 0u) << c.version;
    EXPECT_EQ(keys[u"Char Encoding"], u"2");
    EXPECT_EQ(keys[u"CGM Precision"], u"1");
    EXPECT_EQ(keys[u"CGM Character Set Mode"], u"0");
    EXPECT_EQ(keys[u"CGM Fallback Encoding"], u"0");
    EXPECT_EQ(keys[u"Export Layers"], u"0");
  }
}

TEST_F(ExportOptionsTest, SavedOptionsLoadBack) {
  options_.version = 16;
  options_.charEncoding = 1;
  options_.cgmPrecision = 0;
  options_.colorMode = 0;
  options_.outputPrecision = 0;
  // The largest 32-bit value checks that numbers are written as unsigned; a signed conversion
  // would put -1 in the file.
  options_.exportLayers = 4294967295u;
  ASSERT_TRUE(SaveExportOptions(&options_));
  CGM_EXP_DATA back;
  back.owner = &record_;
  LoadFilterOptions(&back, 0);
  EXPECT_EQ(back.version, 16u);
  EXPECT_EQ(back.charEncoding, 1u);
  EXPECT_EQ(back.cgmPrecision, 0u);
  EXPECT_EQ(back.colorMode, 0u);
  EXPECT_EQ(back.outputPrecision, 0u);
  EXPECT_EQ(IniParser::ReadString(settings_, GetVersionSectionName(16), u"Export Layers"), u"4294967295");
}

TEST_F(ExportOptionsTest, AFailedSaveIsReported) {
  // A regular file occupies the name that the settings path needs as a folder, so the save can
  // neither open nor create its target.
  dir_.Write("file", "x");
  record_.SetAppIniFile(Utf8ToUtf16(dir_.File("file/host.ini")));  // a folder that cannot exist
  EXPECT_FALSE(SaveExportOptions(&options_));
}

// The fix-up needs only the version and three fields, so no owner is set. For version 3 a row of
// 1, 0, 0 becomes 1, 1, 1: the encoding stays while colour and precision are forced. For version
// 11 the encoding 5 falls to 0 and the other two stay.
TEST_F(ExportOptionsTest, FixUps) {
  struct Case {
    uint32_t version, encoding, colorMode, outputPrecision;
    uint32_t encodingAfter, colorAfter, precisionAfter;
  } cases[] = {
      {0, 1, 0, 0, 1, 1, 0},  {1, 1, 0, 0, 0, 0, 0},  {2, 1, 0, 0, 1, 0, 0},  {3, 1, 0, 0, 1, 1, 1},
      {4, 1, 0, 0, 0, 0, 0},  {11, 5, 0, 1, 0, 0, 1}, {18, 1, 1, 0, 0, 1, 0}, {3, 0, 1, 1, 0, 1, 1},
  };
  for (const auto& c : cases) {
    CGM_EXP_DATA o;
    o.version = c.version;
    o.encoding = c.encoding;
    o.colorMode = c.colorMode;
    o.outputPrecision = c.outputPrecision;
    ValidateExportOptions(&o);
    EXPECT_EQ(o.encoding, c.encodingAfter) << c.version;
    EXPECT_EQ(o.colorMode, c.colorAfter) << c.version;
    EXPECT_EQ(o.outputPrecision, c.precisionAfter) << c.version;
  }
  // No expectation follows because returning from the call is the whole test.
  ValidateExportOptions(nullptr);
}

// A host that answers the identifier messages and records what it was given.
struct IdentifierHost {
  std::vector<std::pair<uint32_t, FltValueKeyPair>> calls;
  std::u16string answer = u"A1234";

  // Static because the host interface takes a plain function; the object comes back through the
  // context pointer given at registration.
  static int Callback(uint32_t message, uintptr_t a, uintptr_t b, uintptr_t c, void* context, void* data) {
    auto* self = static_cast<IdentifierHost*>(context);
    // The three arguments combined are 0 only if each one is 0.
    EXPECT_EQ(a | b | c, 0u);
    // Both identifier messages carry this pair. A message with another payload would be misread
    // here, so the host suits these exchanges only.
    auto* pair = static_cast<FltValueKeyPair*>(data);
    // The copy is taken before the answer is filled in, so the log shows what the filter sent and
    // not the reply.
    self->calls.emplace_back(message, *pair);
    if (message == kFltMsgGetIdentifier) pair->value = self->answer;
    return 1;
  }
};

TEST_F(ExportOptionsTest, IdentifierExchangeWithTheHost) {
  // This has to come before the callback is registered, since it tests a record that has none.
  EXPECT_EQ(SuggestExportFileName(5, &record_), u"");  // no callback
  EXPECT_EQ(SuggestExportFileName(5, nullptr), u"");
  IdentifierHost host;
  record_.SetHostCallback(&IdentifierHost::Callback, &host);

  struct Case {
    int32_t version;
    const char16_t* key;
  } cases[] = {{0, u""}, {5, u"gnbr"}, {11, u"gnbr"}, {14, u"ICN"}, {18, u"ICN"}, {13, u""}, {40, u""}};
  for (const auto& c : cases) {
    host.calls.clear();
    // The host is asked even when the version has no key; only the put below is left out in that
    // case.
    EXPECT_EQ(SuggestExportFileName(c.version, &record_), u"A1234") << c.version;
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].first, kFltMsgGetIdentifier);
    EXPECT_EQ(host.calls[0].second.key, c.key);
    EXPECT_EQ(host.calls[0].second.value, u"");

    // The log still holds the request made above, which would spoil the count for the put.
    host.calls.clear();
    ApplyFileNamePrefix(u"DMC-X", c.version, &record_);
    if (c.key[0] == 0) {
      EXPECT_TRUE(host.calls.empty()) << c.version;
      continue;
    }
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].first, kFltMsgPutIdentifier);
    EXPECT_EQ(host.calls[0].second.value, u"DMC-X");
    EXPECT_EQ(host.calls[0].second.key, c.key);
  }
}

// Adds nothing to the fixture. A test suite takes its name from the class, so this gives the
// command tests a suite of their own.
class ExportOptionsCommandTest : public ExportOptionsTest {};

TEST_F(ExportOptionsCommandTest, CreatesAndLoadsWithoutADialog) {
  // The version's section holds a single key, so a save, which would add further keys, shows in
  // the count at the end.
  WriteSettings("[CGM Export]\nExport Version=14\n[CGM_VERSION_4_WEBCGM_S1000D_ISSUE_2_3]\nChar Encoding=1\n");
  // Unattended, no dialog is wanted; otherwise a host without a dialog
  // cannot let the user choose, and that is a failure.
  for (uint32_t flags : {kFltFlagNoUserInterface, 0u}) {
    // Options left by the first pass would be kept as they are, and the second pass would no
    // longer test creating and loading.
    record_.SetOptions(nullptr);
    record_.SetFlags(flags);
    record_.SetErrorNo(0);
    EXPECT_EQ(FilterEntry(kCmdExportOptionsDialog, &record_), flags ? 1 : 0) << flags;
    auto* o = SlotAs<CGM_EXP_DATA>(record_.GetOptions());
    // The options are created and loaded even in the pass where the command fails for want of a
    // dialog.
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->owner, &record_);
    EXPECT_EQ(o->version, 14u);
    EXPECT_EQ(o->charEncoding, 1u);
    EXPECT_EQ(o->colorMode, 0u);  // loaded, not fixed up
    EXPECT_EQ(record_.GetErrorNo(), flags ? 0u : kErrorMessageSet);
    record_.ClearErrorMsg();
  }
  // Nothing was saved: the file is as the host wrote it.
  EXPECT_EQ(Section(u"CGM_VERSION_4_WEBCGM_S1000D_ISSUE_2_3").size(), 1u);
}

TEST_F(ExportOptionsCommandTest, AnExistingRecordIsUsedUnchanged) {
  WriteSettings("[CGM Export]\nExport Version=14\n");
  auto existing = std::make_unique<CGM_EXP_DATA>();
  existing->version = 3;
  // Version 3 with colour 0 is a state the fix-up would change to 1, and the file names version
  // 14. Both values surviving shows that neither a load nor a fix-up touched the object.
  existing->colorMode = 0;
  // Ownership moves to the record below, so the address is taken first.
  CGM_EXP_DATA* kept = existing.get();
  record_.SetOptions(std::move(existing));
  record_.SetFlags(kFltFlagNoUserInterface);
  EXPECT_EQ(FilterEntry(kCmdExportOptionsDialog, &record_), 1);
  EXPECT_EQ(record_.GetOptions(), kept);
  EXPECT_EQ(kept->version, 3u);
  EXPECT_EQ(kept->colorMode, 0u);
}

TEST_F(ExportOptionsCommandTest, WithoutSettingsFileTheConstructionDefaultsStay) {
  FLTCLIPDATA bare;
  bare.SetFlags(kFltFlagNoUserInterface);
  EXPECT_EQ(FilterEntry(kCmdExportOptionsDialog, &bare), 1);
  auto* o = SlotAs<CGM_EXP_DATA>(bare.GetOptions());
  ASSERT_NE(o, nullptr);
  // An actual load would have set these two fields to their key default 0.
  EXPECT_EQ(o->colorMode, 1u);
  EXPECT_EQ(o->outputPrecision, 1u);
}

TEST_F(ExportOptionsCommandTest, ImportOptionsInTheSlotAreNotTakenForExportOptions) {
  auto xcf = std::make_unique<CGM_XCF_IMP_DATA>(u"/a.xcf", &record_);
  FltModuleObject* kept = xcf.get();
  record_.SetOptions(std::move(xcf));
  // The flag rules out the missing dialog as the reason for failure, so the 0 comes from the wrong
  // kind of object, which also stays in its slot.
  record_.SetFlags(kFltFlagNoUserInterface);
  EXPECT_EQ(FilterEntry(kCmdExportOptionsDialog, &record_), 0);
  EXPECT_EQ(record_.GetOptions(), kept);
  EXPECT_EQ(record_.GetErrorNo(), kErrorMessageSet);
}

}  // namespace
