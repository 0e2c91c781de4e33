/*
 * Drives the export dialog's data source through its named properties, then runs the whole dialog
 * command with a scripted dialog in place of a real one. The fixture links an options record to a
 * filter record, a host callback and a temporary settings file, and a data source gets all of them
 * through the options it is built on. Edits land in a working copy, read here with Working(), and
 * the options record keeps its values until OK. The tests therefore fill options_ first and build
 * the data source afterwards.
 */
#include "filter/export_dialog_data_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filter/filter_entry.h"
#include "filter/filter_messages.h"
#include "host/exportdriver/host_callback.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/mbkbinding/scripted_dialog.h"
#include "host/mbkutils/ini_parser.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

namespace {

using namespace filter;
using MbkBinding::BindingValue;
using MbkBinding::ScriptedDialog;
using platform::Utf8ToUtf16;

std::string Text(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

class ExportDialogTest : public ::testing::Test {
 protected:
  // The stem of this path, wing-panel, is what the identifier test gets back as a proposal.
  // Settings path and callback both go into record_, and owner is the link by which a data source
  // built on options_ finds them.
  ExportDialogTest() : callback_(u"/drawings/wing-panel.cgm") {
    settings_ = Utf8ToUtf16(dir_.File("host.ini"));
    record_.SetAppIniFile(settings_);
    callback_.Install(&record_);
    options_.owner = &record_;
  }
  // The presenter is one pointer for the whole process, and tests aim it at dialogs on their own
  // stack. Those are gone by the time the fixture is destroyed, so the pointer is cleared before
  // another test can follow it.
  ~ExportDialogTest() override { MbkBinding::SetApplicationDialogPresenter(nullptr); }

  std::string Get(WCGMExportDialogDS& ds, std::u16string_view name) {
    BindingValue v;
    EXPECT_TRUE(ds.Get(name, &v)) << Text(std::u16string(name));
    return Text(ScriptedDialog::ValueText(v));
  }
  bool Flag(WCGMExportDialogDS& ds, std::u16string_view name) {
    BindingValue v;
    EXPECT_TRUE(ds.Get(name, &v));
    return v.flag;
  }
  // Puts the item of name's list with the given id.
  void PutItem(WCGMExportDialogDS& ds, std::u16string_view name, std::u16string_view id) {
    BindingValue list;
    // A failed ASSERT or FAIL returns from this helper only; the calling test carries on and may
    // report follow-up failures.
    ASSERT_TRUE(ds.Get(ds.ItemsProperty(name), &list));
    for (const auto& item : *list.list)
      if (item.id == id) {
        // The value is built from the address of the list's own entry, so the loop has to bind by
        // reference. With a copy the address would die at the end of the loop pass.
        ASSERT_TRUE(ds.Put(name, BindingValue::Item(&item)));
        return;
      }
    FAIL() << "no item " << Text(std::u16string(id));
  }

  testing_support::ScopedTempDir dir_;
  std::u16string settings_;
  host::ExportHostCallback callback_;
  FLTCLIPDATA record_;
  CGM_EXP_DATA options_;
};

TEST_F(ExportDialogTest, EnablingFollowsTheSetting) {
  struct Case {
    uint32_t version;
    const char* enabled;  // the enabling properties that are true
  };
  // The names that read true are joined in this order, so the strings in the table below must list
  // them in the same order.
  const std::vector<std::u16string> all = {u"MetafileIDEnabled",      u"ProfileEnabled",   u"FileEncodingEnabled",
                                           u"OutputPrecisionEnabled", u"CharacterSetModeEnabled", u"ColorModeEnabled",
                                           u"LayerEnabled",           u"TypeEnabled"};
  const std::vector<Case> cases = {
      {0, "FileEncodingEnabled OutputPrecisionEnabled"},
      {3, "ProfileEnabled FileEncodingEnabled LayerEnabled"},
      {5, "MetafileIDEnabled ProfileEnabled OutputPrecisionEnabled CharacterSetModeEnabled ColorModeEnabled "
          "LayerEnabled"},
      {12, "ProfileEnabled OutputPrecisionEnabled ColorModeEnabled LayerEnabled TypeEnabled"},
      {14, "MetafileIDEnabled ProfileEnabled OutputPrecisionEnabled ColorModeEnabled LayerEnabled TypeEnabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    options_.version = c.version;
    WCGMExportDialogDS ds(&options_);
    std::string on;
    for (const auto& name : all)
      if (Flag(ds, name)) on += (on.empty() ? "" : " ") + Text(name);
    EXPECT_EQ(on, c.enabled);
  }
}

TEST_F(ExportDialogTest, TheProfileItemSelectsActiveCgmWithItsSettingsAndForcedValues) {
  // Both stored values differ from the construction default of 1, but they end differently. The
  // layers value 0 survives and proves that the section was read, while the colour value 0 is
  // overridden and shows as direct, because this version forces it.
  host::IniParser::WriteString(settings_, u"CGM_VERSION_4_ACGM", u"Export Layers", u"0");
  host::IniParser::WriteString(settings_, u"CGM_VERSION_4_ACGM", u"Color Mode", u"0");
  options_.version = 0;
  WCGMExportDialogDS ds(&options_);
  // Names are kept as UTF-8 so they compare with plain literals. Repeats and order do not matter,
  // since the check below only looks for presence.
  std::vector<std::string> notified;
  ds.SetChangedListener([&](std::u16string_view p) { notified.push_back(Text(std::u16string(p))); });
  PutItem(ds, u"VersionSelected", u"v4");
  EXPECT_EQ(ds.Working().version, 3u);
  EXPECT_EQ(Get(ds, u"ProfileSelected"), "acgm");
  EXPECT_EQ(ds.Working().exportLayers, 0u);  // its own section was loaded
  EXPECT_EQ(Get(ds, u"OutputPrecision"), "precision-1");
  EXPECT_EQ(Get(ds, u"ColorModeSelected"), "direct");
  // The reload is shown: every option property it may change is notified.
  for (const char* p : {"TypeSelected", "ExportLayers", "CharacterSetMode", "FileEncoding", "OutputPrecision",
                        "ColorModeSelected", "ColorModeEnabled", "VersionSelected"})
    EXPECT_NE(std::find(notified.begin(), notified.end(), p), notified.end()) << p;
  // Nothing reaches the record before OK.
  EXPECT_EQ(options_.version, 0u);
}

TEST_F(ExportDialogTest, PlainVersionPutTakesTheSameRoadAsAVersionPut) {
  // Starting from another version makes the put a real change. The last check reads the other
  // list's property, so the two selections must follow one shared version field.
  options_.version = 4;
  options_.encoding = 0;
  WCGMExportDialogDS ds(&options_);
  PutItem(ds, u"VersionPlainSelected", u"v1");
  EXPECT_EQ(ds.Working().version, 0u);
  EXPECT_EQ(Get(ds, u"ColorModeSelected"), "direct");  // forced for version 1
  EXPECT_FALSE(Flag(ds, u"ColorModeEnabled"));
  EXPECT_EQ(Get(ds, u"VersionSelected"), "v1");
}

// Version numbers in the record start at 0, so the value 1 here is CGM version 2, which neither
// list offers.
TEST_F(ExportDialogTest, VersionTwoShowsNoSelectedItem) {
  options_.version = 1;
  WCGMExportDialogDS ds(&options_);
  EXPECT_EQ(Get(ds, u"VersionSelected"), "(none)");
  EXPECT_EQ(Get(ds, u"VersionPlainSelected"), "(none)");
  // The field itself still holds its construction default of 1; the property reads false because
  // this version does not offer the option.
  EXPECT_FALSE(Flag(ds, u"ExportLayers"));
  // A put of true still sets the field although the option is not shown.
  ASSERT_TRUE(ds.Put(u"ExportLayers", BindingValue::Bool(true)));
  // The first data source began with the field at 1, so its put could not show a change. This one
  // begins at 0, and the 1 read afterwards can only come from the put.
  options_.exportLayers = 0;
  WCGMExportDialogDS fresh(&options_);
  ASSERT_TRUE(fresh.Put(u"ExportLayers", BindingValue::Bool(true)));
  EXPECT_EQ(fresh.Working().exportLayers, 1u);
}

TEST_F(ExportDialogTest, IdentifierProposalsAndTheEditedIdentifier) {
  struct Case {
    uint32_t version;
    const char* proposal;
  };
  // The proposal comes from the target path /drawings/wing-panel.cgm without folder and extension.
  // Version 5 takes the stem as it is, 14 puts ICN- before it, and 12 proposes nothing, which
  // agrees with MetafileIDEnabled being off for 12 in the enabling table.
  for (const Case& c : std::vector<Case>{{5, "wing-panel"}, {14, "ICN-wing-panel"}, {12, ""}}) {
    SCOPED_TRACE(c.version);
    options_.version = c.version;
    WCGMExportDialogDS ds(&options_);
    EXPECT_EQ(Get(ds, u"MetafileIDText"), c.proposal);
  }
  // The host's identifier wins; a typed one wins until the setting changes.
  callback_.SetIdentifier(u"gnbr", u"GN-7");
  options_.version = 5;
  WCGMExportDialogDS ds(&options_);
  EXPECT_EQ(Get(ds, u"MetafileIDText"), "GN-7");
  ASSERT_TRUE(ds.Put(u"MetafileIDText", BindingValue::Text(u"typed")));
  EXPECT_EQ(Get(ds, u"MetafileIDText"), "typed");
  // Choosing another profile counts as a change of setting and drops the typed text. The new
  // profile gets GN-7 again, so it asks the host under the same gnbr key.
  PutItem(ds, u"ProfileSelected", u"grex-2.6");
  EXPECT_EQ(Get(ds, u"MetafileIDText"), "GN-7");
}

TEST_F(ExportDialogTest, TheHostsTargetNameIsBounded) {
  callback_.SetTargetName(std::u16string(1000, u'n'));
  options_.version = 5;
  WCGMExportDialogDS ds(&options_);
  // The name is plain ASCII, so the UTF-8 size counted here equals the number of UTF-16 units and
  // can be compared with the capacity directly.
  EXPECT_LE(Get(ds, u"MetafileIDText").size(), kHostTextCapacity);
}

TEST_F(ExportDialogTest, ItemListsOutliveEveryDataSource) {
  // Only the bare pointer leaves the block. Reading through it afterwards is valid just because
  // the list belongs to no single data source, which the equal address from a second one confirms
  // first.
  const MbkBinding::BindingItemList* first = nullptr;
  {
    WCGMExportDialogDS ds(&options_);
    BindingValue v;
    ASSERT_TRUE(ds.Get(u"ProfileItems", &v));
    first = v.list;
  }
  WCGMExportDialogDS later(&options_);
  BindingValue v;
  ASSERT_TRUE(later.Get(u"ProfileItems", &v));
  EXPECT_EQ(v.list, first);
  ASSERT_EQ(first->size(), 16u);
  EXPECT_EQ(first->front().label, u"ActiveCGM");
}

// Command 9 with the host's scripted dialog: cancel keeps the record and the
// file as they were, OK puts the edits in and saves them.
TEST_F(ExportDialogTest, CommandNineCancelKeepsOkSaves) {
  host::IniParser::WriteString(settings_, u"CGM Export", u"Export Version", u"2");
  // Cancel has to run first. It expects no stored encoding in the file, and an OK pass before it
  // would already have written one.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "cancel");
    // A new record in each pass has no options yet, so the command loads them from the file:
    // stored version 2, whose section is named CGM_VERSION_3.
    FLTCLIPDATA record;
    record.SetAppIniFile(settings_);
    ScriptedDialog dialog{std::u16string(kEventDialogShow), std::u16string(kEventDialogOk)};
    dialog.AddPut(u"FileEncoding", u"clear-text");
    dialog.AddPut(u"OutputPrecision", u"precision-1");
    dialog.SetPressOk(ok);
    MbkBinding::SetApplicationDialogPresenter(&dialog);
    EXPECT_EQ(FilterEntry(kCmdExportOptionsDialog, &record), ok ? 1 : 0);
    EXPECT_TRUE(dialog.Shown());
    EXPECT_TRUE(dialog.Refusals().empty());
    const auto* options = SlotAs<CGM_EXP_DATA>(record.GetOptions());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->encoding, ok ? 1u : 0u);
    EXPECT_EQ(options->outputPrecision, ok ? 1u : 0u);
    // A cancel is told apart from other failures by its error number, since both return 0.
    EXPECT_EQ(record.GetErrorNo(), ok ? 0u : kErrorCancelled);
    EXPECT_EQ(host::IniParser::ReadString(settings_, u"CGM_VERSION_3", u"Export Encoding"), ok ? u"1" : u"");
  }
}

TEST_F(ExportDialogTest, TheScriptedDialogCannotEditWhatIsDisabled) {
  ScriptedDialog dialog{std::u16string(kEventDialogShow), std::u16string(kEventDialogOk)};
  dialog.AddPut(u"ColorModeSelected", u"indexed");  // version 1: disabled
  MbkBinding::SetApplicationDialogPresenter(&dialog);
  // With an empty slot and no settings file the command makes its own options, which start at
  // version 0, where the colour mode is forced and so cannot be edited.
  record_.SetOptions(nullptr);
  EXPECT_EQ(FilterEntry(kCmdExportOptionsDialog, &record_), 0);
  // The put is turned down and recorded, and the command then ends as a cancel.
  ASSERT_EQ(dialog.Refusals().size(), 1u);
  EXPECT_EQ(record_.GetErrorNo(), kErrorCancelled);
}

TEST_F(ExportDialogTest, CommandNineWithoutADialogFailsUnlessUnattended) {
  // The missing dialog is reported with a message, not as a cancel. With the unattended flag the
  // same situation succeeds and still leaves options in the record.
  MbkBinding::SetApplicationDialogPresenter(nullptr);
  EXPECT_EQ(FilterEntry(kCmdExportOptionsDialog, &record_), 0);
  EXPECT_EQ(record_.GetErrorNo(), kErrorMessageSet);
  FLTCLIPDATA unattended;
  unattended.SetFlags(kFltFlagNoUserInterface);
  EXPECT_EQ(FilterEntry(kCmdExportOptionsDialog, &unattended), 1);
  EXPECT_NE(unattended.GetOptions(), nullptr);
}

}  // namespace
