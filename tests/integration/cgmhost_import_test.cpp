/*
 * Runs the built cgmhost as a separate process and checks its import command: exit status,
 * messages and the SVG or JSON it writes. Each test works in a folder that is made before it and
 * removed after it. The input is the sample in shapes_, a file the test writes itself, or one from
 * a corpus folder; Import runs the command, and Out and Read reach the results. Some tests also
 * run convert on the same files, since it reads them too. Status 2 stands for a wrong command line
 * and 1 for input that cannot be imported.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/integration/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

class CgmhostImport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("cgmhost_import_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // Also called after a failed assertion in the test, so the folder goes then too.
  void TearDown() override { fs::remove_all(dir_); }

  testing_support::ProgramResult Import(const std::vector<std::string>& args) {
    std::vector<std::string> all = {std::string(CGM_BIN_DIR) + "/cgmhost", "import"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Out(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
  const std::string shapes_ = std::string(CGM_SAMPLES_DIR) + "/shapes.cgm";
};

TEST_F(CgmhostImport, WritesTheDrawingAsSvgAndJson) {
  auto svg = Import({shapes_, "-o", Out("shapes.svg")});
  ASSERT_EQ(svg.exitStatus, 0) << svg.out;
  EXPECT_NE(svg.out.find("imported, 1 page(s), 17 object(s)"), std::string::npos) << svg.out;
  const std::string text = Read(Out("shapes.svg"));
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
  EXPECT_NE(text.find("<path"), std::string::npos);
  // Millimetres: the texts are a few millimetres high, not tens of
  // thousands of host units, which renderers refuse.
  const size_t size = text.find("font-size=\"");
  // Without this check a missing attribute would go unnoticed: npos + 11 wraps round to 10 and
  // stod would start there.
  ASSERT_NE(size, std::string::npos);
  // 11 is the length of font-size=" and stod stops at the closing quote. Only the first text is
  // measured.
  const double mm = std::stod(text.substr(size + 11));
  EXPECT_GT(mm, 1);
  EXPECT_LT(mm, 20);
  // No frame unless asked for.
  EXPECT_EQ(text.find("#c0c0c0"), std::string::npos);
  ASSERT_EQ(Import({shapes_, "--frame", "-o", Out("framed.svg")}).exitStatus, 0);
  EXPECT_NE(Read(Out("framed.svg")).find("stroke=\"#c0c0c0\""), std::string::npos);

  auto json = Import({shapes_, "-o", Out("shapes.json")});
  ASSERT_EQ(json.exitStatus, 0) << json.out;
  EXPECT_NE(Read(Out("shapes.json")).find("cgmhost-document"), std::string::npos);
}

TEST_F(CgmhostImport, ReadsGzipThroughTheCompressionPlugin) {
  auto zipped = RunProgram({"/bin/gzip", "-c", shapes_});
  ASSERT_EQ(zipped.exitStatus, 0);
  { std::ofstream(Out("shapes.cgm.gz"), std::ios::binary) << zipped.out; }
  // No option is given: the .gz name alone must choose decompression.
  auto run = Import({Out("shapes.cgm.gz")});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_NE(run.out.find("17 object(s)"), std::string::npos) << run.out;
  // Something that is not gzip fails with the host's message.
  auto plain = Import({shapes_, "--compressed"});
  EXPECT_EQ(plain.exitStatus, 1);
  EXPECT_NE(plain.out.find("import failed: The metafile holds invalid"), std::string::npos) << plain.out;
  // convert reads it by its name too; its --compressed is about the output.
  const std::string cgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";
  auto converted = RunProgram({cgmhost, "convert", Out("shapes.cgm.gz"), "-o", Out("back.cgm"), "--setting", "v1"});
  ASSERT_EQ(converted.exitStatus, 0) << converted.out;
  auto back = Import({Out("back.cgm")});
  EXPECT_NE(back.out.find("1 page(s)"), std::string::npos) << back.out;
  auto zippedOut = RunProgram(
      {cgmhost, "convert", Out("shapes.cgm.gz"), "-o", Out("back.cgm.gz"), "--setting", "v1", "--compressed"});
  ASSERT_EQ(zippedOut.exitStatus, 0) << zippedOut.out;
  EXPECT_EQ(Read(Out("back.cgm.gz")).substr(0, 2), "\x1f\x8b");
}

// A file that cannot be opened says so and why, whichever command reads it.
// A metafile whose symbol library is gone imports, and says what is missing.
TEST_F(CgmhostImport, AMissingSymbolLibraryIsNamedAndTheRestImported) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // program reads it. SYMBOL refers to the missing library and LINE does not, which leaves the one
  // object counted below.
  std::ofstream(Out("plan.cgm"))
      << "BEGMF 'plan';\nMFVERSION 3;\nSYMBOLLIBLIST 'gone.cgm';\nBEGPIC 'p';\nVDCEXT 0 0 100 100;\nBEGPICBODY;\n"
         "SYMBOLLIBINDEX 1;\nSYMBOL 1 (50,50);\nLINE 0 0 100 100;\nENDPIC;\nENDMF;\n";
  const std::string cgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";
  // The configuration and data folders point into the test folder, so that nothing in the user's
  // own can change the result.
  auto run = RunProgram({cgmhost, "import", Out("plan.cgm"), "-o", Out("plan.svg")},
                        {"XDG_CONFIG_HOME=" + Out("config"), "XDG_DATA_HOME=" + Out("data")}, true);
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_NE(run.out.find("1 page(s), 1 object(s)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(Out("plan.cgm") + ": A symbol library that the metafile names was not found"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(fs::exists(Out("plan.svg")));
}

TEST_F(CgmhostImport, InputsThatCannotBeOpenedSayWhy) {
  const std::string cgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";
  const std::string missing = Out("missing.cgm");
  { std::ofstream(Out("locked.cgm")) << "x"; }
  fs::permissions(Out("locked.cgm"), fs::perms::none);
  // Root may open a file whose permission bits are all clear. The attempt finds that out, and the
  // loop then leaves the case aside.
  const bool rootReadsAnyway = std::ifstream(Out("locked.cgm")).good();
  struct Case {
    std::string input, reason;
  } cases[] = {
      {missing, "No such file or directory"},
      {dir_.string(), "is a folder"},
      {Out("locked.cgm"), "Permission denied"},
  };
  for (const Case& c : cases) {
    if (c.reason == "Permission denied" && rootReadsAnyway) continue;
    auto run = Import({c.input});
    EXPECT_EQ(run.exitStatus, 1) << c.input;
    // The whole output is compared, so the message must be the only thing printed.
    EXPECT_EQ(run.out, c.input + ": cannot open: " + c.reason + "\n");
    auto converted = RunProgram({cgmhost, "convert", c.input, "-o", Out("out.cgm"), "--setting", "v1"});
    EXPECT_EQ(converted.exitStatus, 1) << c.input;
    EXPECT_FALSE(fs::exists(Out("out.cgm")));
  }
}

TEST_F(CgmhostImport, DamagedFilesFailWithTheHostMessage) {
  // The corpus may be absent; the skip returns from the test here.
  if (!fs::is_directory(CGM_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << CGM_CORPUS_DIR;
  const std::string bad = std::string(CGM_CORPUS_DIR) + "/bad/";
  auto cut = Import({bad + "techdraw_cut37.cgm", "-o", Out("cut.svg")});
  EXPECT_EQ(cut.exitStatus, 1);
  EXPECT_NE(cut.out.find("import failed: The metafile could not be read."), std::string::npos) << cut.out;
  // A failed import must leave no SVG, not even a partial one.
  EXPECT_FALSE(fs::exists(Out("cut.svg")));
  auto random = Import({bad + "random.bin"});
  EXPECT_EQ(random.exitStatus, 1);
  EXPECT_NE(random.out.find("not a metafile"), std::string::npos);
}

TEST_F(CgmhostImport, UsageErrors) {
  // In turn: no input, -o without a name, an output extension that is not supported, an unknown
  // option.
  EXPECT_EQ(Import({}).exitStatus, 2);
  EXPECT_EQ(Import({shapes_, "-o"}).exitStatus, 2);
  EXPECT_EQ(Import({shapes_, "-o", Out("x.png")}).exitStatus, 2);
  EXPECT_EQ(Import({shapes_, "--nonsense"}).exitStatus, 2);
}

}  // namespace
