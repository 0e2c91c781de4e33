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
    dir_ = fs::temp_directory_path() / ("cgmhost_import_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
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
  const std::string axe_ = std::string(CGM_SAMPLES_DIR) + "/axe.cgm";
};

TEST_F(CgmhostImport, WritesTheDrawingAsSvgAndJson) {
  auto svg = Import({axe_, "-o", Out("axe.svg")});
  ASSERT_EQ(svg.exitStatus, 0) << svg.out;
  EXPECT_NE(svg.out.find("imported, 1 page(s), 4 object(s)"), std::string::npos) << svg.out;
  const std::string text = Read(Out("axe.svg"));
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
  EXPECT_NE(text.find("<path"), std::string::npos);

  auto json = Import({axe_, "-o", Out("axe.json")});
  ASSERT_EQ(json.exitStatus, 0) << json.out;
  EXPECT_NE(Read(Out("axe.json")).find("cgmhost-document"), std::string::npos);
}

TEST_F(CgmhostImport, ReadsGzipThroughTheCompressionPlugin) {
  auto zipped = RunProgram({"/bin/gzip", "-c", axe_});
  ASSERT_EQ(zipped.exitStatus, 0);
  { std::ofstream(Out("axe.cgm.gz"), std::ios::binary) << zipped.out; }
  auto run = Import({Out("axe.cgm.gz")});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_NE(run.out.find("4 object(s)"), std::string::npos) << run.out;
  // Something that is not gzip fails with the host's message.
  auto plain = Import({axe_, "--compressed"});
  EXPECT_EQ(plain.exitStatus, 1);
  EXPECT_NE(plain.out.find("import failed: The metafile holds invalid"), std::string::npos) << plain.out;
}

TEST_F(CgmhostImport, DamagedFilesFailWithTheHostMessage) {
  if (!fs::is_directory(CGM_CORPUS_DIR)) GTEST_SKIP() << "no corpus";
  const std::string bad = std::string(CGM_CORPUS_DIR) + "/bad/";
  auto cut = Import({bad + "techdraw_cut37.cgm", "-o", Out("cut.svg")});
  EXPECT_EQ(cut.exitStatus, 1);
  EXPECT_NE(cut.out.find("import failed: The metafile could not be read."), std::string::npos) << cut.out;
  EXPECT_FALSE(fs::exists(Out("cut.svg")));
  auto random = Import({bad + "random.bin"});
  EXPECT_EQ(random.exitStatus, 1);
  EXPECT_NE(random.out.find("not a metafile"), std::string::npos);
}

TEST_F(CgmhostImport, UsageErrors) {
  EXPECT_EQ(Import({}).exitStatus, 2);
  EXPECT_EQ(Import({axe_, "-o"}).exitStatus, 2);
  EXPECT_EQ(Import({axe_, "-o", Out("x.png")}).exitStatus, 2);
  EXPECT_EQ(Import({axe_, "--nonsense"}).exitStatus, 2);
}

}  // namespace
