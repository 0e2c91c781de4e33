// The XCF companion through cgmhost: a drawing exported with its companion,
// the companion edited, the metafile imported again; and the choice among
// several companions answered from the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/document/host_document.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"
#include "tests/integration/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

// CGM_BIN_DIR must be a string defined by the build. The full path matters: posix_spawn, unlike
// posix_spawnp, does not search PATH.
const std::string kCgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";

using testing_support::ReadAll;

// Changes the first occurrence only. The ASSERT leaves just this function, so on a missing `from`
// the test is marked failed but the caller carries on with the text unchanged.
void Replace(std::string* text, const std::string& from, const std::string& to) {
  const size_t at = text->find(from);
  ASSERT_NE(at, std::string::npos) << from << "\n" << *text;
  text->replace(at, from.size(), to);
}

host::ObjectDataEntry Field(const char16_t* name, const char16_t* value) {
  host::ObjectDataEntry e;
  e.name = name;
  e.value = value;
  e.behaviour = u"NONE";
  e.category = u"General";
  return e;
}

// One named square with a screen tip, which the metafile leaves to the
// companion file.
host::HostDocument Drawing() {
  host::DocNode n;
  n.kind = host::NodeKind::Path;
  host::PathShape p;
  p.points = {{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}, {0, 0}};
  p.nodes = {0x0C, 0x44, 0x44, 0x44, 0x48};
  n.shape = p;
  auto style = std::make_shared<host::DocStyle>();
  style->fill.emplace();
  style->fill->type = kFillUniform;
  style->fill->colour = host::CLR_COLORSPEC::MakeRGB(30, 120, 200);
  n.style = style;
  // The one entry with a path and an element. It gives the companion nested elements, which the
  // round-trip test looks for as "<a>".
  host::ObjectDataEntry nested = Field(u"weight", u"12");
  nested.path = u"a/b";
  nested.element = u"c";
  n.data = {Field(u"name", u"Aileron"), Field(u"screentip", u"Left aileron"), nested};
  host::HostDocument doc;
  doc.pages.resize(1);
  doc.pages[0].width = doc.pages[0].height = 1000000;
  doc.pages[0].children = {n};
  return doc;
}

// Every value of the data fields called name, over the whole document.
std::vector<std::u16string> Values(const host::HostDocument& doc, std::u16string_view name) {
  std::vector<std::u16string> values;
  doc.ForEach([&](const host::DocNode& n, int) {
    for (const auto& d : n.data)
      if (d.name && *d.name == name && d.value) values.push_back(*d.value);
  });
  return values;
}

// Each test starts from a fresh export: SetUp saves Drawing() as JSON, has cgmhost export it to
// out.cgm and keeps the text of the companion out.xml in xcf_. The tests then write companions
// with WriteCompanion and read the effect with Import.
class XcfImportThroughCgmhost : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path json = dir_ / "in.json";
    std::string error;
    ASSERT_TRUE(host::SaveJson(Drawing(), json.string(), &error)) << error;
    const auto exported =
        RunProgram({kCgmhost, "export", json.string(), "-o", (dir_ / "out.cgm").string(), "--setting", "webcgm-2.1"});
    ASSERT_EQ(exported.exitStatus, 0) << exported.out;
    xcf_ = ReadAll(dir_ / "out.xml");
    // WriteCompanion and the tests replace exactly this attribute. If it were missing, gtest would
    // skip the test body after this fatal failure in SetUp.
    ASSERT_NE(xcf_.find("screentip=\"Left aileron\""), std::string::npos) << xcf_;
  }
  // The screen tips the import gives the host, or the failure's output.
  std::vector<std::u16string> Import(std::vector<std::string> extra, int* status = nullptr,
                                     std::string* out = nullptr) {
    std::vector<std::string> args = {kCgmhost, "import", (dir_ / "out.cgm").string(), "-o",
                                      (dir_ / "back.json").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // A test imports several times into the same file. Without the removal, an import that wrote
    // nothing could pass off the previous result as its own, and the check that a refused import
    // leaves no file would fail.
    fs::remove(dir_ / "back.json");
    // The error stream is captured too, since the refusal tests search the output for messages.
    const auto run = RunProgram(args, {}, true);
    // Both are set before the early return below, so a caller sees them for a failed run as well.
    // It needs the status to tell a failed import from one without a tip: both return an empty
    // list.
    if (status) *status = run.exitStatus;
    if (out) *out = run.out;
    host::HostDocument doc;
    std::string error;
    if (run.exitStatus != 0 || !host::LoadJson((dir_ / "back.json").string(), &doc, &error)) return {};
    return Values(doc, u"screentip");
  }
  // Starts from the exported text and not from the file on disk, so edits do not add up. The
  // filename attribute stays, so the result still belongs to out.cgm. The tip goes in unescaped
  // and must hold no quotes or markup.
  void WriteCompanion(const std::string& name, const std::string& tip) {
    std::string edited = xcf_;
    Replace(&edited, "screentip=\"Left aileron\"", "screentip=\"" + tip + "\"");
    std::ofstream(dir_ / name, std::ios::binary) << edited;
  }

  // Must stay above dir_, which is initialised from it: members are initialised in the order of
  // declaration.
  testing_support::ScopedTempDir scoped_;
  fs::path dir_ = scoped_.path();
  std::string xcf_;
};

TEST_F(XcfImportThroughCgmhost, AnEditedCompanionShowsInTheHostDocument) {
  EXPECT_EQ(Import({}), std::vector<std::u16string>{u"Left aileron"});
  WriteCompanion("out.xml", "Right aileron");
  EXPECT_EQ(Import({}), std::vector<std::u16string>{u"Right aileron"});
  // A companion of another metafile beside it changes nothing.
  std::string foreign = xcf_;
  // The filename attribute is what ties a companion to its metafile. The name a-other.xml sorts
  // before out.xml, so a choice by name alone would give "Foreign".
  Replace(&foreign, "filename=\"out.cgm\"", "filename=\"other.cgm\"");
  Replace(&foreign, "screentip=\"Left aileron\"", "screentip=\"Foreign\"");
  std::ofstream(dir_ / "a-other.xml", std::ios::binary) << foreign;
  EXPECT_EQ(Import({}), std::vector<std::u16string>{u"Right aileron"});
  // Without its companion the metafile still imports, without the tip.
  fs::remove(dir_ / "out.xml");
  // Starts at -1 so that the 0 below has to come from a run that succeeded; the empty list alone
  // would not show that.
  int status = -1;
  EXPECT_TRUE(Import({}, &status).empty());
  EXPECT_EQ(status, 0);
}

TEST_F(XcfImportThroughCgmhost, TheChoiceAmongSeveralIsAnsweredFromTheCommandLine) {
  // Written in the reverse of name order, to show that the numbering follows the names:
  // a-first.xml is 1, b-second.xml 2, out.xml 3. With no option the first is taken.
  WriteCompanion("b-second.xml", "Second");  // out.xml is the third by name
  WriteCompanion("a-first.xml", "First");
  EXPECT_EQ(Import({}), std::vector<std::u16string>{u"First"});
  EXPECT_EQ(Import({"--xcf-choice", "2"}), std::vector<std::u16string>{u"Second"});
  EXPECT_EQ(Import({"--xcf-choice", "3"}), std::vector<std::u16string>{u"Left aileron"});
  EXPECT_EQ(Import({"--xcf", (dir_ / "b-second.xml").string()}), std::vector<std::u16string>{u"Second"});

  struct Refused {
    std::vector<std::string> args;
    std::string message;
  };
  const Refused refused[] = {
      {{"--xcf-choice", "0"}, "cancelled"},
      {{"--xcf-choice", "4"}, "only 3 companion files"},
      {{"--xcf", "/etc/passwd"}, "/etc/passwd is not one of the companion files"},
  };
  // Well-formed answers that match no companion end with status 1 and leave no output: 0 cancels,
  // 4 is one past the three files, and /etc/passwd is not among them.
  for (const Refused& r : refused) {
    int status = 0;
    std::string out;
    EXPECT_TRUE(Import(r.args, &status, &out).empty());
    EXPECT_EQ(status, 1) << r.message;
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir_ / "back.json"));
  }
  // These are not numbers a choice can be, which counts as a usage error with status 2, unlike the
  // refusals above with status 1.
  for (const char* bad : {"x", "-1", ""}) {
    int status = 0;
    Import({"--xcf-choice", bad}, &status);
    EXPECT_EQ(status, 2) << bad;
  }
}

// Import and export again, twice: the companion keeps its shape, each
// attribute where it was, instead of sinking one level per round.
TEST_F(XcfImportThroughCgmhost, RoundTripsKeepTheCompanionAsItWas) {
  // Drops the filename attribute, which differs in each round because the metafile's name does.
  // The text searched for is 11 characters long, so at + 12 is the second character of the name
  // and the next quote found is the closing one; the name must not be empty.
  auto withoutName = [](std::string text) {
    const size_t at = text.find(" filename=\"");
    return at == std::string::npos ? text : text.erase(at, text.find('"', at + 12) + 1 - at);
  };
  std::string previous = withoutName(xcf_);
  EXPECT_NE(previous.find("<a>"), std::string::npos) << previous;
  fs::path from = dir_ / "out.cgm";
  // Each round converts the output of the one before and compares with its companion, so a shift
  // of one level per round would show at once.
  for (const char* next : {"again.cgm", "third.cgm"}) {
    const auto run = RunProgram({kCgmhost, "convert", from.string(), "-o", (dir_ / next).string(), "--setting",
                                 "webcgm-2.1"});
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    from = dir_ / next;
    // The extension is replaced on a copy; `from` must keep its .cgm ending, as it is the input of
    // the next round.
    const std::string written = withoutName(ReadAll(fs::path(from).replace_extension(".xml")));
    EXPECT_EQ(written, previous);
    previous = written;
  }
}

}  // namespace
