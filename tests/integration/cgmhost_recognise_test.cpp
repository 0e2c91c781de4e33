// cgmhost drives the built module the way the host does.
#include <filesystem>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/host/test_folders.h"
#include "tests/integration/run_program.h"

namespace {

using testing_support::RunProgram;

const std::string kCgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";

// getline yields no extra empty entry after a final newline, so the size of the result is the
// number of lines printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Runs cgmhost with a private, empty configuration folder.
class CgmhostTest : public ::testing::Test {
 protected:
  // Puts the program in front of the arguments and points XDG_CONFIG_HOME at the private folder,
  // so the options of whoever runs the tests can't change the simplify mode that is printed. The
  // arguments come by value, so the caller's list stays as it was.
  testing_support::ProgramResult Cgmhost(std::vector<std::string> args) {
    args.insert(args.begin(), kCgmhost);
    return RunProgram(args, {"XDG_CONFIG_HOME=" + config_.path()});
  }
  testing_support::ScopedTempDir config_;
};

TEST_F(CgmhostTest, RecognisesEveryRealMetafileOfTheCorpus) {
  if (!std::filesystem::is_directory(CGM_CORPUS_DIR)) GTEST_SKIP() << "no corpus beside the repository";
  std::vector<std::string> args = {"recognise"};
  for (const auto& e : std::filesystem::directory_iterator(CGM_CORPUS_DIR))
    if (e.is_regular_file() && e.path().filename() != "README.md") args.push_back(e.path().string());
  // The list also holds the command word, so this asks for at least 20 files and keeps a nearly
  // empty folder from passing.
  ASSERT_GT(args.size(), 20u);
  const auto r = Cgmhost(args);
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  const auto lines = Lines(r.out);
  // One line per file, in the order of the arguments. args[0] is the command, hence line i belongs
  // to args[i + 1].
  ASSERT_EQ(lines.size(), args.size() - 1);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], args[i + 1] + ": recognised (simplify mode 2)");
}

TEST_F(CgmhostTest, DamagedFilesAnswerByWhatTheyStartWith) {
  if (!std::filesystem::is_directory(CGM_CORPUS_DIR)) GTEST_SKIP() << "no corpus beside the repository";
  // The damaged files that must be refused. Other names in the folder must still be recognised, so
  // a new damaged file that isn't recognisable has to be added here.
  const std::set<std::string> noMetafile = {"empty.cgm", "axe_7bytes.cgm", "character_encoding.cgm", "random.bin",
                                            "README.md"};
  const std::string bad = std::string(CGM_CORPUS_DIR) + "/bad/";
  for (const auto& e : std::filesystem::directory_iterator(bad)) {
    const std::string name = e.path().filename().string();
    // One run per file, so that the exit status can be tied to that file alone.
    const auto r = Cgmhost({"recognise", e.path().string()});
    const bool refused = noMetafile.count(name) > 0;
    EXPECT_EQ(r.exitStatus, refused ? 1 : 0) << name;
    EXPECT_EQ(r.out, e.path().string() + (refused ? ": not recognised" : ": recognised") + " (simplify mode 2)\n");
  }
}

TEST_F(CgmhostTest, UnreadableFilesAreNamedAndFailTheRun) {
  const std::string sample = std::string(CGM_SAMPLES_DIR) + "/shapes.cgm";
  const std::string missing = config_.File("missing.cgm");
  // A good file, a missing one and a folder in one run: the bad ones don't stop it, the answers
  // keep the argument order, and the status is 1 though one file was recognised.
  const auto r = Cgmhost({"recognise", sample, missing, config_.path()});
  EXPECT_EQ(r.exitStatus, 1);
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], sample + ": recognised (simplify mode 2)");
  EXPECT_EQ(lines[1], missing + ": cannot read: No such file or directory");
  EXPECT_EQ(lines[2], config_.path() + ": cannot read: is a folder");
}

TEST_F(CgmhostTest, ReportsTheSimplifyModeFromTheUsersOptions) {
  // Has to be written before the run, under the folder that XDG_CONFIG_HOME names. The tests
  // without this file see mode 2, so mode 0 shows that it was read.
  config_.Write("cgmhost/CGMOptions.ini", "[CGM Import]\nSimplifyMode=0\n");
  const std::string sample = std::string(CGM_SAMPLES_DIR) + "/curves.cgm";
  const auto r = Cgmhost({"recognise", sample});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, sample + ": recognised (simplify mode 0)\n");
}

// No command, a command without files and an unknown command all give status 2, apart from the 1
// that means a file failed.
TEST_F(CgmhostTest, UsageErrors) {
  EXPECT_EQ(Cgmhost({}).exitStatus, 2);
  EXPECT_EQ(Cgmhost({"recognise"}).exitStatus, 2);
  EXPECT_EQ(Cgmhost({"frobnicate", "x"}).exitStatus, 2);
}

}  // namespace
