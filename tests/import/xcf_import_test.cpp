// The XCF companion on import: which files are accepted, which one is
// loaded and remembered, what a structure receives from its bindings, and
// hostile files that must fail quickly and cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filter/export_options.h"
#include "filter/import_holder.h"
#include "filter/xcf_import_data.h"
#include "filter/xcf_import_dialog_data_source.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/mbkbinding/data_binding.h"
#include "host/mbkutils/ini_parser.h"
#include "import/xcf_import.h"
#include "model/document.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

namespace {

namespace fs = std::filesystem;
using cgmimport::ApplyXcfToAps;
using cgmimport::FindAndLoadXcf;
using cgmimport::TryLoadXcf;
using platform::Utf8ToUtf16;

std::string Xcf(const std::string& filename, const std::string& body, const std::string& root = "webcgm",
                const std::string& extra = "") {
  return "<?xml version=\"1.0\"?>\n" + extra + "<" + root + " filename=\"" + filename + "\">" + body + "</" + root +
         ">\n";
}

// A document with one open structure, as the drawing pass has it when a
// structure asks for its bindings.
struct Import {
  WCGMDocument doc{0};
  filter::ImportHolder holder;
  Import() {
    holder.document = &doc;
    doc.apsStack.push_back(std::make_unique<ApsRecord>());
  }
  std::vector<ApsAttribute>& attributes() { return doc.apsStack.back()->attributes; }
  std::u16string Filename() { return doc.xcf.GetRootNode().Attribute(u"filename").GetString(); }
};

struct Seen {
  std::string name, element, path, value;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Seen& s) {
  return o << "{" << s.name << ", " << s.element << ", " << s.path << ", " << s.value << "}";
}

std::vector<Seen> SeenOf(const std::vector<ApsAttribute>& attributes) {
  std::vector<Seen> out;
  for (const ApsAttribute& a : attributes)
    out.push_back({platform::Utf16ToUtf8(a.name), platform::Utf16ToUtf8(a.element), platform::Utf16ToUtf8(a.path),
                   platform::Utf16ToUtf8(a.value.value_or(u"(null)"))});
  return out;
}

TEST(XcfImportTest, WhichFilesAreAccepted) {
  struct Case {
    const char* what;
    std::string text;
    int accepted;
  };
  const Case cases[] = {
      {"a companion of the metafile", Xcf("m.cgm", "<bindById apsid=\"a\"/>"), 1},
      {"its filename in another case", Xcf("M.CGM", "<bindById apsid=\"a\"/>"), 1},
      {"a root in another case", Xcf("m.cgm", "<bindById apsid=\"a\"/>", "WebCGM"), 0},
      {"a root without children", Xcf("m.cgm", ""), 0},
      {"another metafile's", Xcf("n.cgm", "<bindById apsid=\"a\"/>"), 0},
      {"a folder in the filename", Xcf("d/m.cgm", "<bindById apsid=\"a\"/>"), 0},
      {"no filename", "<webcgm><bindById apsid=\"a\"/></webcgm>", 0},
      {"not XML", "webcgm filename=m.cgm", 0},
      {"cut short", Xcf("m.cgm", "<bindById apsid=\"a\"/>").substr(0, 40), 0},
      {"empty", "", 0},
  };
  testing_support::ScopedTempDir dir;
  for (const Case& c : cases) {
    Import im;
    const std::string path = dir.Write("x.xml", c.text);
    EXPECT_EQ(TryLoadXcf(im.holder, Utf8ToUtf16(dir.File("m.cgm")), Utf8ToUtf16(path)), c.accepted) << c.what;
    EXPECT_EQ(im.doc.xcf.IsLoaded(), c.accepted == 1) << c.what;
  }
  // A file that is not accepted leaves the one loaded before.
  Import im;
  const std::string good = dir.Write("good.xml", Xcf("m.cgm", "<bindById apsid=\"a\"/>"));
  const std::string other = dir.Write("other.xml", Xcf("n.cgm", "<bindById apsid=\"a\"/>"));
  ASSERT_EQ(TryLoadXcf(im.holder, Utf8ToUtf16(dir.File("m.cgm")), Utf8ToUtf16(good)), 1);
  EXPECT_EQ(TryLoadXcf(im.holder, Utf8ToUtf16(dir.File("m.cgm")), Utf8ToUtf16(other)), 0);
  EXPECT_EQ(im.Filename(), u"m.cgm");
}

// Hostile files are refused or read harmlessly, and never hang the import.
TEST(XcfImportTest, HostileFilesFailQuickly) {
  testing_support::ScopedTempDir dir;
  const std::u16string metafile = Utf8ToUtf16(dir.File("m.cgm"));
  const auto started = std::chrono::steady_clock::now();

  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  {
    Import im;
    const std::string path = dir.Write("deep.xml", Xcf("m.cgm", "<bindById apsid=\"a\">" + deep + "</bindById>"));
    EXPECT_EQ(TryLoadXcf(im.holder, metafile, Utf8ToUtf16(path)), 0);
  }
  // An external entity is neither fetched nor expanded.
  {
    Import im;
    const std::string secret = dir.Write("secret.txt", "SECRET-CONTENT");
    const std::string path =
        dir.Write("entity.xml", Xcf("m.cgm", "<bindById apsid=\"a\" name=\"x&e;\">&e;</bindById>", "webcgm",
                                    "<!DOCTYPE webcgm [<!ENTITY e SYSTEM \"file://" + secret + "\">]>\n"));
    TryLoadXcf(im.holder, metafile, Utf8ToUtf16(path));
    ApplyXcfToAps(u"a", &im.doc);
    for (const Seen& s : SeenOf(im.attributes())) EXPECT_EQ(s.value.find("SECRET"), std::string::npos) << s;
  }
  // A FIFO, directly or through a symbolic link, is not opened for reading
  // (which would wait for a writer), nor is a folder.
  {
    Import im;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir.File("pipe.xml"));
    fs::create_directories(dir.File("folder.xml"));
    EXPECT_EQ(TryLoadXcf(im.holder, metafile, Utf8ToUtf16(fifo)), 0);
    EXPECT_EQ(TryLoadXcf(im.holder, metafile, Utf8ToUtf16(dir.File("pipe.xml"))), 0);
    EXPECT_EQ(TryLoadXcf(im.holder, metafile, Utf8ToUtf16(dir.File("folder.xml"))), 0);
    FLTCLIPDATA record;
    EXPECT_TRUE(FindAndLoadXcf(im.holder, &record, metafile));
    fs::remove(dir.File("pipe.xml"));
    fs::remove(dir.File("folder.xml"));
  }
  // A huge file is not read at all: its size alone refuses it.
  {
    Import im;
    const std::string path = dir.Write("huge.xml", Xcf("m.cgm", "<bindById apsid=\"a\"/>"));
    ASSERT_EQ(::truncate(path.c_str(), cgmimport::kMaxXcfBytes + 1), 0);
    EXPECT_EQ(TryLoadXcf(im.holder, metafile, Utf8ToUtf16(path)), 0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// A dialog that answers as a test says.
class Answer final : public MbkBinding::IDialogPresenter {
 public:
  explicit Answer(int pick) : pick_(pick) {}  // -1 cancels
  void ShowDialog(std::u16string_view, MbkBinding::IDataSource& source) override {
    ++shown;
    MbkBinding::BindingValue list;
    source.Get(filter::kPropXcfList, &list);
    for (const auto& item : *list.list) offered.push_back(item.label);
    if (pick_ < 0) return;
    source.Put(filter::kPropXcfSelected, MbkBinding::BindingValue::Item(&(*list.list)[static_cast<size_t>(pick_)]));
    source.RaiseEvent(filter::kEventXcfOk);
  }
  int shown = 0;
  std::vector<std::u16string> offered;

 private:
  int pick_;
};

// The folder of a metafile with companions, the settings file the host
// names, and the dialog's registration for the length of a test.
class XcfChoiceTest : public testing::Test {
 protected:
  void SetUp() override {
    filter::RegisterXcfImportDialogDataSource();
    settings_ = dir_.Write("settings/host.ini", "");
    record_.SetAppIniFile(Utf8ToUtf16(settings_));
    metafile_ = Utf8ToUtf16(dir_.File("m.cgm"));
  }
  void TearDown() override {
    MbkBinding::SetApplicationDialogPresenter(nullptr);
    filter::UnregisterXcfImportDialogDataSource();
  }
  std::u16string Companion(const std::string& name, const std::string& forMetafile = "m.cgm") {
    return Utf8ToUtf16(dir_.Write(name, Xcf(forMetafile, "<bindById apsid=\"a\" from=\"" + name + "\"/>")));
  }
  std::u16string Remembered() {
    return host::IniParser::ReadString(record_.GetAppIniFile(), u"CGM XCF Import", u"FileName");
  }
  // The "from" of the loaded companion's binding.
  std::u16string Loaded(Import& im) {
    if (!im.doc.xcf.IsLoaded()) return u"(none)";
    im.attributes().clear();
    ApplyXcfToAps(u"a", &im.doc);
    for (const ApsAttribute& a : im.attributes())
      if (a.name == u"from") return a.value.value_or(u"");
    return u"";
  }

  testing_support::ScopedTempDir dir_;
  std::string settings_;
  FLTCLIPDATA record_;
  std::u16string metafile_;
};

TEST_F(XcfChoiceTest, NoneOrOneMatchIsRememberedWithoutAsking) {
  Answer ui(1);
  MbkBinding::SetApplicationDialogPresenter(&ui);
  host::IniParser::WriteString(record_.GetAppIniFile(), u"CGM XCF Import", u"FileName", u"/old.xml");
  Companion("other.xml", "n.cgm");
  {
    Import im;
    EXPECT_TRUE(FindAndLoadXcf(im.holder, &record_, metafile_));
    EXPECT_FALSE(im.doc.xcf.IsLoaded());
    EXPECT_EQ(Remembered(), u"");
  }
  const std::u16string one = Companion("one.xml");
  Import im;
  EXPECT_TRUE(FindAndLoadXcf(im.holder, &record_, metafile_));
  EXPECT_EQ(Loaded(im), u"one.xml");
  EXPECT_EQ(Remembered(), one);
  EXPECT_EQ(ui.shown, 0);
}

TEST_F(XcfChoiceTest, SeveralMatchesAreOfferedAndThePickIsLoaded) {
  const std::u16string a = Companion("a.xml");
  const std::u16string b = Companion("b.xml");
  Companion("c.xml", "n.cgm");
  Answer ui(1);
  MbkBinding::SetApplicationDialogPresenter(&ui);
  Import im;
  EXPECT_TRUE(FindAndLoadXcf(im.holder, &record_, metafile_));
  EXPECT_EQ(ui.shown, 1);
  EXPECT_EQ(ui.offered, (std::vector<std::u16string>{a, b}));
  EXPECT_EQ(Loaded(im), u"b.xml");
  EXPECT_EQ(Remembered(), b);
  auto* options = filter::SlotAs<filter::CGM_XCF_IMP_DATA>(record_.GetOptions());
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->xcfFileName, b);
  EXPECT_EQ(options->record, &record_);
}

TEST_F(XcfChoiceTest, CancelStopsTheImportAndChangesNothing) {
  Companion("a.xml");
  Companion("b.xml");
  Answer ui(-1);
  MbkBinding::SetApplicationDialogPresenter(&ui);
  Import im;
  EXPECT_FALSE(FindAndLoadXcf(im.holder, &record_, metafile_));
  EXPECT_EQ(record_.GetErrorNo(), 14u);
  EXPECT_EQ(record_.GetOptions(), nullptr);
  EXPECT_EQ(Remembered(), u"");
}

// Without a dialog to show, the matches stay as they were loaded.
TEST_F(XcfChoiceTest, SeveralMatchesWithoutADialogAskNothing) {
  Companion("a.xml");
  Companion("b.xml");
  Import im;
  EXPECT_TRUE(FindAndLoadXcf(im.holder, &record_, metafile_));
  EXPECT_EQ(record_.GetErrorNo(), 0u);
  EXPECT_TRUE(im.doc.xcf.IsLoaded());
}

// The options record already in the slot may be one an automation object
// points at: it receives the choice in place. Export options stay.
TEST_F(XcfChoiceTest, TheSlotsRecordIsUpdatedInPlace) {
  const std::u16string b = Companion("b.xml");
  Companion("a.xml");
  Answer ui(1);
  MbkBinding::SetApplicationDialogPresenter(&ui);
  {
    auto owned = std::make_unique<filter::CGM_XCF_IMP_DATA>(u"/before.xml", &record_);
    filter::CGM_XCF_IMP_DATA* before = owned.get();
    record_.SetOptions(std::move(owned));
    Import im;
    EXPECT_TRUE(FindAndLoadXcf(im.holder, &record_, metafile_));
    EXPECT_EQ(record_.GetOptions(), before);
    EXPECT_EQ(before->xcfFileName, b);
  }
  {
    auto owned = std::make_unique<filter::CGM_EXP_DATA>();
    filter::CGM_EXP_DATA* exportOptions = owned.get();
    record_.SetOptions(std::move(owned));
    Import im;
    EXPECT_TRUE(FindAndLoadXcf(im.holder, &record_, metafile_));
    EXPECT_EQ(record_.GetOptions(), exportOptions);
    EXPECT_EQ(Loaded(im), u"b.xml");
  }
}

// Without user interface: the options' file, even one that is no match in
// the folder, else the first match; nothing is written to the settings.
TEST_F(XcfChoiceTest, WithoutUserInterfaceTheOptionsOrTheFirstMatch) {
  Companion("a.xml");
  Companion("b.xml");
  Answer ui(1);
  MbkBinding::SetApplicationDialogPresenter(&ui);
  record_.SetFlags(kFltFlagNoUserInterface);
  {
    Import im;
    EXPECT_TRUE(FindAndLoadXcf(im.holder, &record_, metafile_));
    EXPECT_EQ(Loaded(im), u"a.xml");
  }
  testing_support::ScopedTempDir elsewhere;
  const std::string named =
      elsewhere.Write("named.xcf", Xcf("m.cgm", "<bindById apsid=\"a\" from=\"named.xcf\"/>"));
  record_.SetOptions(std::make_unique<filter::CGM_XCF_IMP_DATA>(Utf8ToUtf16(named), &record_));
  Import im;
  EXPECT_TRUE(FindAndLoadXcf(im.holder, &record_, metafile_));
  EXPECT_EQ(Loaded(im), u"named.xcf");
  EXPECT_EQ(ui.shown, 0);
  EXPECT_EQ(Remembered(), u"");
}

class XcfApplyTest : public testing::Test {
 protected:
  std::vector<Seen> Apply(const std::string& body, std::u16string_view id, const std::string& rootAttributes = "") {
    Import im;
    std::string text = "<webcgm " + rootAttributes + " filename=\"m.cgm\">" + body + "</webcgm>";
    const std::string path = dir_.Write("x.xml", text);
    EXPECT_EQ(TryLoadXcf(im.holder, Utf8ToUtf16(dir_.File("m.cgm")), Utf8ToUtf16(path)), 1) << text;
    ApplyXcfToAps(id, &im.doc);
    for (const ApsAttribute& a : im.attributes()) {
      EXPECT_EQ(a.behaviour, u"NONE");
      EXPECT_EQ(a.category, u"General");
    }
    return SeenOf(im.attributes());
  }
  testing_support::ScopedTempDir dir_;
};

TEST_F(XcfApplyTest, ABindingGivesItsChildrenFirstThenItsOwnAttributes) {
  EXPECT_EQ(Apply("<bindById apsid=\"a1\" name=\"Wing\"><screentip text=\"Tip\"/></bindById>", u"a1"),
            (std::vector<Seen>{{"text", "screentip", "webcgm", "Tip"}, {"name", "bindById", "webcgm", "Wing"}}));
  // Quotes around the identifier do not count; other bindings give nothing.
  EXPECT_EQ(Apply("<bindById apsid=\"a1\" name=\"Wing\"/><bindById apsid=\"a2\" name=\"Tail\"/>", u"'a1'"),
            (std::vector<Seen>{{"name", "bindById", "webcgm", "Wing"}}));
  EXPECT_TRUE(Apply("<bindById apsid=\"a1\" name=\"Wing\"/>", u"A1").empty());
  EXPECT_TRUE(Apply("<bindById apsid=\"a1\" name=\"Wing\"/>", u"''").empty());
  // The four kinds of binding, in their order whatever the file's order.
  EXPECT_EQ(Apply("<bindByName apstargetname=\"k\" n=\"4\"/><bindById apsid=\"k\" n=\"3\"/>"
                  "<para apsid=\"k\" n=\"2\"/><grobject apsid=\"k\" n=\"1\"/>",
                  u"k"),
            (std::vector<Seen>{{"n", "grobject", "webcgm", "1"},
                               {"n", "para", "webcgm", "2"},
                               {"n", "bindById", "webcgm", "3"},
                               {"apstargetname", "bindByName", "webcgm", "k"},
                               {"n", "bindByName", "webcgm", "4"}}));
}

// Each element's path is its own: siblings do not inherit each other's
// names, and text becomes an attribute named after its element.
TEST_F(XcfApplyTest, PathsArePerLevel) {
  EXPECT_EQ(Apply("<bindById apsid=\"a\"><a><b>one</b></a><c>two</c><d><e x=\"3\"/></d></bindById>", u"a"),
            (std::vector<Seen>{{"b", "", "webcgm/a/b", "one"},
                               {"c", "", "webcgm/c", "two"},
                               {"x", "e", "webcgm/d", "3"}}));
  // Kinds come from the names: text-size is a number.
  Import im;
  const std::string path = dir_.Write("k.xml", Xcf("m.cgm", "<bindById apsid=\"a\" text-size=\"12\" other=\"1\"/>"));
  ASSERT_EQ(TryLoadXcf(im.holder, Utf8ToUtf16(dir_.File("m.cgm")), Utf8ToUtf16(path)), 1);
  ApplyXcfToAps(u"a", &im.doc);
  ASSERT_EQ(im.attributes().size(), 2u);
  EXPECT_EQ(im.attributes()[0].valueKind, 17);
  EXPECT_EQ(im.attributes()[1].valueKind, 0);
}

// In the WebCGM namespace bindings are found at any depth; without one only
// the root's children bind.
TEST_F(XcfApplyTest, NamespaceDecidesHowBindingsAreFound) {
  const std::string body = "<layer><grobject apsid=\"g\" name=\"Inner\"/></layer><grobject apsid=\"g\" name=\"Top\"/>";
  EXPECT_EQ(Apply(body, u"g", "xmlns=\"http://www.cgmopen.org/schema/webcgm/\""),
            (std::vector<Seen>{{"name", "grobject", "webcgm", "Inner"}, {"name", "grobject", "webcgm", "Top"}}));
  EXPECT_EQ(Apply(body, u"g"), (std::vector<Seen>{{"name", "grobject", "webcgm", "Top"}}));
}

// Nothing is applied without an open structure or a loaded file.
TEST_F(XcfApplyTest, NothingWithoutAStructureOrAFile) {
  Import im;
  ApplyXcfToAps(u"a", &im.doc);
  EXPECT_TRUE(im.attributes().empty());
  const std::string path = dir_.Write("x.xml", Xcf("m.cgm", "<bindById apsid=\"a\" n=\"1\"/>"));
  ASSERT_EQ(TryLoadXcf(im.holder, Utf8ToUtf16(dir_.File("m.cgm")), Utf8ToUtf16(path)), 1);
  im.doc.apsStack.clear();
  ApplyXcfToAps(u"a", &im.doc);
  ApplyXcfToAps(u"a", nullptr);
  EXPECT_TRUE(im.doc.apsStack.empty());
}

}  // namespace
