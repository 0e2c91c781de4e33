/*
 * Exercises the scripting objects that filter command 11 creates, one kind for export and one for
 * import. The fixture holds a single record tied to a settings file in a temporary folder; the
 * command puts an object into it, and the tests call that object and then look at the record's
 * options. Object and test share this record, so changing its options, flags or filter object
 * between two calls changes how the next call answers. Options() can be used only after the
 * command, or the test itself, has put export options there.
 */
#include "filter/automation_objects.h"

#include <gtest/gtest.h>

#include <memory>

#include "filter/export_dialog_data_source.h"
#include "filter/export_options.h"
#include "filter/filter_entry.h"
#include "filter/filter_messages.h"
#include "filter/xcf_import_data.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/mbkbinding/scripted_dialog.h"
#include "host/mbkutils/ini_parser.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

namespace {

using namespace filter;
using platform::Utf8ToUtf16;

class AutomationTest : public ::testing::Test {
 protected:
  AutomationTest() {
    settings_ = Utf8ToUtf16(dir_.File("host.ini"));
    record_.SetAppIniFile(settings_);
  }
  // The presenter is shared by the whole program, and ShowDialog's test points it at a local
  // variable. Clearing it here keeps a later test from calling a dialog that is gone, even after a
  // failed assertion.
  ~AutomationTest() override { MbkBinding::SetApplicationDialogPresenter(nullptr); }

  // Command 11 for the given kind; the script's reference to the object.
  std::shared_ptr<FltModuleObject> Create(bool exportKind) {
    // The record keeps the address of this member and not its value, so the word must live as long
    // as the record.
    kindWord_ = exportKind ? 1 : 0;
    record_.SetAutomationKind(&kindWord_);
    EXPECT_EQ(FilterEntry(kCmdCreateAutomationObject, &record_), 1);
    return record_.ShareAutomationObject();
  }
  // held_ keeps the object alive behind the returned reference. Storing another object there may
  // end the life of the earlier one.
  CComCGMExport& Export() {
    held_ = Create(true);
    return *SlotAs<CComCGMExport>(held_.get());
  }
  CGM_EXP_DATA& Options() { return *SlotAs<CGM_EXP_DATA>(record_.GetOptions()); }

  testing_support::ScopedTempDir dir_;
  std::u16string settings_;
  FLTCLIPDATA record_;
  uint32_t kindWord_ = 0;
  std::shared_ptr<FltModuleObject> held_;
};

TEST_F(AutomationTest, CommandElevenLoadsAndFixesANewRecordButNotAnExistingOne) {
  host::IniParser::WriteString(settings_, u"CGM Export", u"Export Version", u"3");
  CComCGMExport& e = Export();
  int32_t v = 0;
  EXPECT_EQ(e.get_Version(&v), kSOk);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(Options().colorMode, 1u);        // key default 0, fixed for ActiveCGM
  EXPECT_EQ(Options().outputPrecision, 1u);  // likewise
  Options().colorMode = 0;
  // The second command finds export options already present and keeps them: a colour mode of 0,
  // which it would have turned into 1 in a new record, survives.
  held_ = Create(true);
  EXPECT_EQ(Options().colorMode, 0u);
}

TEST_F(AutomationTest, PutsFollowTheRulesOfTheSetting) {
  CComCGMExport& e = Export();
  struct Case {
    const char* what;
    HRESULT (CComCGMExport::*put)(int32_t);
    int32_t value;
    uint32_t CGM_EXP_DATA::*field;
    uint32_t expected;
  };
  Options().colorMode = 0;
  // The order matters, because each case starts from the options the one before it left. Output
  // precision 0 is ignored while the version is 3 and accepted once it is 5.
  const std::vector<Case> cases = {
      {"version 18", &CComCGMExport::put_Version, 18, &CGM_EXP_DATA::version, 18},
      {"version 19 is 0", &CComCGMExport::put_Version, 19, &CGM_EXP_DATA::version, 0},
      {"and colour mode 0 became direct", &CComCGMExport::put_Version, -1, &CGM_EXP_DATA::colorMode, 1},
      {"character set mode 2 is 0", &CComCGMExport::put_CharacterSetMode, 2, &CGM_EXP_DATA::charSetMode, 0},
      {"type 2", &CComCGMExport::put_Type, 2, &CGM_EXP_DATA::charEncoding, 2},
      {"type -1 is 0", &CComCGMExport::put_Type, -1, &CGM_EXP_DATA::charEncoding, 0},
      {"file encoding 7 is binary", &CComCGMExport::put_FileEncoding, 7, &CGM_EXP_DATA::encoding, 0},
      {"version 3", &CComCGMExport::put_Version, 3, &CGM_EXP_DATA::version, 3},
      {"output precision 0 ignored for ActiveCGM", &CComCGMExport::put_OutputPrecision, 0,
       &CGM_EXP_DATA::outputPrecision, 1},
      {"colour mode 0 ignored for ActiveCGM", &CComCGMExport::put_ColorMode, 0, &CGM_EXP_DATA::colorMode, 1},
      {"version 5", &CComCGMExport::put_Version, 5, &CGM_EXP_DATA::version, 5},
      {"output precision 0", &CComCGMExport::put_OutputPrecision, 0, &CGM_EXP_DATA::outputPrecision, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Values that are ignored or replaced still report success, so only the field shows what
    // happened.
    EXPECT_EQ((e.*c.put)(c.value), kSOk);
    EXPECT_EQ(Options().*c.field, c.expected);
  }
}

TEST_F(AutomationTest, ExportLayersOverrideAnyNonZeroIsTrue) {
  CComCGMExport& e = Export();
  Options().exportLayers = 1;
  bool on = true;
  // The put fills an override and leaves the option itself at 1; the getter answers from the
  // override.
  EXPECT_EQ(e.put_ExportLayers(0), kSOk);
  EXPECT_EQ(e.get_ExportLayers(&on), kSOk);
  EXPECT_FALSE(on);
  EXPECT_EQ(Options().exportLayers, 1u);
  EXPECT_EQ(e.put_ExportLayers(1), kSOk);  // a C++ true, not VARIANT_TRUE
  EXPECT_EQ(e.get_ExportLayers(&on), kSOk);
  EXPECT_TRUE(on);
}

TEST_F(AutomationTest, AfterTheDataCallbackEveryCheckingCallFails) {
  // Static, because the hook's lambda captures nothing and so cannot reach ordinary locals.
  static FLTCLIPDATA* hooked = nullptr;
  static int hookValue = 0;
  record_.SetDataHook([](FLTCLIPDATA* r, int v) {
    hooked = r;
    hookValue = v;
    return 0;
  });
  CComCGMExport& e = Export();
  EXPECT_EQ(e.InvokeDataCallback(), kSOk);
  EXPECT_EQ(hooked, &record_);
  EXPECT_EQ(hookValue, 1);
  int32_t v = 0;
  EXPECT_EQ(e.get_Version(&v), kEFail);
  EXPECT_EQ(e.Errors().Number(), kExportAutomationError);
  bool has = false;
  // HasDialog does not need the options, so it still answers after the callback.
  EXPECT_EQ(e.get_HasDialog(&has), kSOk);
  EXPECT_TRUE(has);
}

TEST_F(AutomationTest, WithoutOptionsOfItsKindAnObjectReportsItsError) {
  CComCGMExport& e = Export();
  record_.SetOptions(nullptr);  // command 7 freed them
  int32_t v = 0;
  EXPECT_EQ(e.get_Version(&v), kEFail);
  EXPECT_EQ(e.ErrorNumber(), kExportAutomationError);
  // Options of the other kind count as none: the export object refuses them just as it refuses an
  // empty slot.
  record_.SetOptions(std::make_unique<CGM_XCF_IMP_DATA>());
  EXPECT_EQ(e.put_Version(2), kEFail);

  // The record still points at this word, so 0 makes the next command create an import object,
  // with no further call to set the kind.
  kindWord_ = 0;
  record_.SetOptions(std::make_unique<CGM_EXP_DATA>());
  ASSERT_EQ(FilterEntry(kCmdCreateAutomationObject, &record_), 1);
  auto* i = SlotAs<CComCGMImport>(record_.GetAutomationObject());
  ASSERT_NE(i, nullptr);
  std::u16string name;
  EXPECT_EQ(i->get_Options(&name), kEFail);
  EXPECT_EQ(i->ErrorNumber(), kImportAutomationError);
}

TEST_F(AutomationTest, PutsWaitUntilTheExportEnds) {
  // An empty object of the export kind in the filter slot is enough to count as a running export.
  // Puts are then refused and change nothing, while gets go on working.
  struct RunningExport final : SlotObject<SlotKind::kExportObject> {};
  CComCGMExport& e = Export();
  record_.SetFilterObject(std::make_unique<RunningExport>());
  EXPECT_EQ(e.put_Version(5), kEFail);
  EXPECT_EQ(Options().version, 0u);
  int32_t v = -1;
  EXPECT_EQ(e.get_Version(&v), kSOk);
  record_.SetFilterObject(nullptr);
  EXPECT_EQ(e.put_Version(5), kSOk);
}

TEST_F(AutomationTest, DispatchByNameWithAliasesAndTypes) {
  CComCGMExport& e = Export();
  AutomationValue v = AutomationValue::Int(13);
  EXPECT_EQ(e.Invoke(u"version", InvokeKind::kPut, &v), kSOk);
  // Cleared first, so that the 13 below can only come from the get. The two spellings also show
  // that case is ignored in names.
  v = {};
  EXPECT_EQ(e.Invoke(u"Version", InvokeKind::kGet, &v), kSOk);
  EXPECT_EQ(v.number, 13);
  v = AutomationValue::Bool(false);
  EXPECT_EQ(e.Invoke(u"ExportLayers", InvokeKind::kPut, &v), kSOk);
  // False is stored as 2 and not as 0.
  EXPECT_EQ(Options().exportLayersOverride, 2u);
  // The identifier answers under both of its names; WebCGM 2.1 has no key.
  for (const char16_t* name : {u"MetafileID", u"FileNamePrefix"}) {
    v = {};
    EXPECT_EQ(e.Invoke(name, InvokeKind::kGet, &v), kSOk);
    EXPECT_EQ(v.kind, AutomationValue::Kind::kText);
  }
  v = AutomationValue::Text(u"three");
  EXPECT_EQ(e.Invoke(u"Version", InvokeKind::kPut, &v), kDispTypeMismatch);
  EXPECT_EQ(e.Invoke(u"NoSuchThing", InvokeKind::kGet, &v), kDispMemberNotFound);
  // A property without a put is reported like an unknown name, not as a wrong type.
  EXPECT_EQ(e.Invoke(u"HasDialog", InvokeKind::kPut, &v), kDispMemberNotFound);
}

TEST_F(AutomationTest, ShowDialogSavesOnOkAndShowsNothingUnattended) {
  MbkBinding::ScriptedDialog dialog{std::u16string(kEventDialogShow), std::u16string(kEventDialogOk)};
  dialog.AddPut(u"ColorModeSelected", u"direct");
  MbkBinding::SetApplicationDialogPresenter(&dialog);
  CComCGMExport& e = Export();
  ASSERT_EQ(e.put_Version(2), kSOk);
  record_.SetFlags(kFltFlagNoUserInterface);
  // Starts as true so that the refusal is seen to write false. An unattended call still returns
  // success.
  bool accepted = true;
  EXPECT_EQ(e.ShowDialog(&accepted), kSOk);
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(dialog.Shown());
  record_.SetFlags(0);
  EXPECT_EQ(e.ShowDialog(&accepted), kSOk);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(Options().colorMode, 1u);
  // OK stores the choice as well as applying it; version 2 keeps its keys in the section
  // CGM_VERSION_3.
  EXPECT_EQ(host::IniParser::ReadString(settings_, u"CGM_VERSION_3", u"Color Mode"), u"1");
}

TEST_F(AutomationTest, ImportObjectHoldsTheXcfName) {
  host::IniParser::WriteString(settings_, u"CGM XCF Import", u"FileName", u"parts.xml");
  held_ = Create(false);
  auto* i = SlotAs<CComCGMImport>(held_.get());
  ASSERT_NE(i, nullptr);
  AutomationValue v;
  EXPECT_EQ(i->Invoke(u"Options", InvokeKind::kGet, &v), kSOk);
  EXPECT_EQ(v.text, u"parts.xml");
  v = AutomationValue::Text(u"other.xml");
  EXPECT_EQ(i->Invoke(u"Options", InvokeKind::kPut, &v), kSOk);
  EXPECT_EQ(SlotAs<CGM_XCF_IMP_DATA>(record_.GetOptions())->xcfFileName, u"other.xml");
  EXPECT_EQ(i->Invoke(u"Reset", InvokeKind::kMethod, &v), kSOk);
  // Reset works on the options in the record, where the name is kept, and not on a copy in the
  // object.
  EXPECT_TRUE(SlotAs<CGM_XCF_IMP_DATA>(record_.GetOptions())->xcfFileName.empty());
  v = {};
  EXPECT_EQ(i->Invoke(u"HasDialog", InvokeKind::kGet, &v), kSOk);
  EXPECT_FALSE(v.flag);
}

TEST_F(AutomationTest, TheScriptKeepsItsObjectWhenTheSlotLetsGo) {
  held_ = Create(true);
  // The slot and the script share ownership, so emptying the slot does not destroy the object, and
  // it still finds its options through the record.
  record_.SetAutomationObject(nullptr);
  auto* e = SlotAs<CComCGMExport>(held_.get());
  ASSERT_NE(e, nullptr);
  int32_t v = -1;
  EXPECT_EQ(e->get_Version(&v), kSOk);
}

}  // namespace
