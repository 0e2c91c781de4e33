// The XCF choice dialog's data source: its list, its selection, OK and
// cancel, its title, and how the host finds it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "filter/xcf_import_dialog_data_source.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/mbkbinding/data_binding.h"
#include "host/mbkresources/resource_texts.h"
#include "platform/wide_text.h"

namespace {

using filter::WCGMXCFImportDialogDS;
using MbkBinding::BindingItem;
using MbkBinding::BindingValue;

// A dialog that runs a script against the source while it is shown.
class ScriptDialog final : public MbkBinding::IDialogPresenter {
 public:
  explicit ScriptDialog(std::function<void(MbkBinding::IDataSource&)> script) : script_(std::move(script)) {}
  void ShowDialog(std::u16string_view key, MbkBinding::IDataSource& source) override {
    key_ = key;
    ++shown_;
    script_(source);
  }
  std::u16string key_;
  int shown_ = 0;

 private:
  std::function<void(MbkBinding::IDataSource&)> script_;
};

const std::vector<std::u16string> kTwo = {u"/d/a.xml", u"/d/b.xml"};

const BindingItem* Selected(WCGMXCFImportDialogDS& ds) {
  BindingValue v;
  EXPECT_TRUE(ds.Get(filter::kPropXcfSelected, &v));
  return v.item;
}

TEST(XcfImportDialogTest, ListsTheCandidatesAndSelectsTheFirst) {
  WCGMXCFImportDialogDS ds(nullptr);
  FLTCLIPDATA record;
  std::vector<std::u16string> notified;
  ds.SetChangedListener([&](std::u16string_view p) { notified.emplace_back(p); });
  EXPECT_EQ(ds.SetSelectionList(&record, u"m.cgm", kTwo), 1);
  BindingValue list;
  ASSERT_TRUE(ds.Get(filter::kPropXcfList, &list));
  ASSERT_NE(list.list, nullptr);
  ASSERT_EQ(list.list->size(), 2u);
  EXPECT_EQ((*list.list)[0].label, u"/d/a.xml");
  EXPECT_EQ((*list.list)[1].label, u"/d/b.xml");
  ASSERT_NE(Selected(ds), nullptr);
  EXPECT_EQ(Selected(ds)->label, u"/d/a.xml");
  EXPECT_EQ(ds.SelectedName(), u"/d/a.xml");
  EXPECT_EQ(notified, (std::vector<std::u16string>{u"XCFSelectionListItemSelected", u"XCFSelectionList"}));
  BindingValue title;
  ASSERT_TRUE(ds.Get(filter::kPropXcfTitle, &title));
  EXPECT_EQ(title.text, u"Choose the XCF file for m.cgm");
  EXPECT_FALSE(ds.HasSetter(filter::kPropXcfList));
  EXPECT_FALSE(ds.Put(filter::kPropXcfTitle, BindingValue::Text(u"x")));
}

// Only an item of the list selects; anything else leaves the selection.
TEST(XcfImportDialogTest, SelectionIsAlwaysOneOfTheCandidates) {
  WCGMXCFImportDialogDS ds(nullptr);
  ds.SetSelectionList(nullptr, u"m.cgm", kTwo);
  BindingValue list;
  ds.Get(filter::kPropXcfList, &list);
  const BindingItem stranger{u"7", u"/etc/passwd", 7};
  const BindingItem lookalike{u"x", u"/d/b.xml", 1};  // a label alone does not select
  EXPECT_TRUE(ds.Put(filter::kPropXcfSelected, BindingValue::Item(&stranger)));
  EXPECT_TRUE(ds.Put(filter::kPropXcfSelected, BindingValue::Item(&lookalike)));
  EXPECT_TRUE(ds.Put(filter::kPropXcfSelected, BindingValue::Item(nullptr)));
  EXPECT_TRUE(ds.Put(filter::kPropXcfSelected, BindingValue::Text(u"/etc/passwd")));
  EXPECT_EQ(ds.SelectedIndex(), 0u);
  EXPECT_TRUE(ds.Put(filter::kPropXcfSelected, BindingValue::Item(&(*list.list)[1])));
  EXPECT_EQ(ds.SelectedIndex(), 1u);
  EXPECT_EQ(ds.SelectedName(), u"/d/b.xml");
  // A shorter list later cannot leave the selection past its end.
  ds.SetSelectionList(nullptr, u"m.cgm", {u"/d/c.xml"});
  EXPECT_EQ(ds.SelectedIndex(), 0u);
  ds.SetSelectionList(nullptr, u"m.cgm", {});
  EXPECT_FALSE(ds.SelectedIndex().has_value());
  EXPECT_EQ(ds.SelectedName(), u"");
}

TEST(XcfImportDialogTest, OkPickAndCancel) {
  FLTCLIPDATA record;
  FLTCLIPDATA* seen = nullptr;
  ScriptDialog pick([&](MbkBinding::IDataSource& s) {
    seen = static_cast<WCGMXCFImportDialogDS&>(s).Record();
    BindingValue list;
    s.Get(filter::kPropXcfList, &list);
    s.Put(filter::kPropXcfSelected, BindingValue::Item(&(*list.list)[1]));
    EXPECT_TRUE(s.RaiseEvent(filter::kEventXcfOk));
  });
  WCGMXCFImportDialogDS ds(&pick);
  EXPECT_TRUE(ds.ShowDialog(&record, u"m.cgm", kTwo));
  EXPECT_EQ(pick.key_, filter::kXcfDialogKey);
  EXPECT_EQ(seen, &record);
  // The record is the import's: the source does not keep it past the dialog.
  EXPECT_EQ(ds.Record(), nullptr);
  EXPECT_EQ(ds.SelectedName(), u"/d/b.xml");

  // Cancel: not accepted, and the first candidate is selected again.
  ScriptDialog cancel([](MbkBinding::IDataSource&) {});
  WCGMXCFImportDialogDS second(&cancel);
  EXPECT_FALSE(second.ShowDialog(&record, u"m.cgm", kTwo));
  EXPECT_FALSE(second.Accepted());
  EXPECT_EQ(second.SelectedName(), u"/d/a.xml");

  // A second showing replaces the list and the title, and starts unaccepted.
  WCGMXCFImportDialogDS third(&pick);
  EXPECT_TRUE(third.ShowDialog(&record, u"m.cgm", kTwo));
  EXPECT_TRUE(third.ShowDialog(&record, u"n.cgm", {u"/e/x.xml", u"/e/y.xml", u"/e/z.xml"}));
  EXPECT_EQ(third.Candidates().size(), 3u);
  EXPECT_EQ(third.Title(), u"Choose the XCF file for n.cgm");
  EXPECT_EQ(third.SelectedName(), u"/e/y.xml");
}

// The host's text is a format for one name and nothing else: conversions
// in it stay as they are, and the name is never read as a format either.
TEST(XcfImportDialogTest, TitleSubstitutesTheNameOnly) {
  struct Case {
    const char16_t* format;
    const char16_t* name;
    const char16_t* title;
  };
  const Case cases[] = {
      {u"Choose for %s", u"m.cgm", u"Choose for m.cgm"},
      {u"%n%d %s %s %x", u"m.cgm", u"%n%d m.cgm %s %x"},
      {u"For %s", u"%s%n.cgm", u"For %s%n.cgm"},
      {u"No name here", u"m.cgm", u"No name here"},
      {u"", u"m.cgm", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(filter::FormatXcfDialogTitle(c.format, c.name), c.title) << platform::Utf16ToUtf8(c.format);
  host::SetResourceText(filter::kXcfDialogKey, u"%n %s");
  WCGMXCFImportDialogDS ds(nullptr);
  ds.SetSelectionList(nullptr, u"%d.cgm", kTwo);
  EXPECT_EQ(ds.Title(), u"%n %d.cgm");
  host::RestoreResourceTexts();
}

// The source is found by its type name in the application's data context
// while the factory is registered and the host has a dialog to show.
TEST(XcfImportDialogTest, FoundThroughTheRegisteredFactory) {
  ScriptDialog ui([](MbkBinding::IDataSource&) {});
  filter::UnregisterXcfImportDialogDataSource();
  MbkBinding::SetApplicationDialogPresenter(&ui);
  EXPECT_EQ(WCGMXCFImportDialogDS::FindDataSource(), nullptr);
  filter::RegisterXcfImportDialogDataSource();
  filter::RegisterXcfImportDialogDataSource();  // twice is once
  ASSERT_NE(MbkBinding::GetDataSourceRegistrar().Find(filter::kXcfDialogTypeName), nullptr);
  auto found = WCGMXCFImportDialogDS::FindDataSource();
  ASSERT_NE(found, nullptr);
  found->ShowDialog(nullptr, u"m.cgm", kTwo);
  EXPECT_EQ(ui.shown_, 1);
  MbkBinding::SetApplicationDialogPresenter(nullptr);
  EXPECT_EQ(WCGMXCFImportDialogDS::FindDataSource(), nullptr);
  MbkBinding::SetApplicationDialogPresenter(&ui);
  filter::UnregisterXcfImportDialogDataSource();
  EXPECT_EQ(MbkBinding::GetDataSourceRegistrar().Find(filter::kXcfDialogTypeName), nullptr);
  EXPECT_EQ(WCGMXCFImportDialogDS::FindDataSource(), nullptr);
  MbkBinding::SetApplicationDialogPresenter(nullptr);
}

}  // namespace
