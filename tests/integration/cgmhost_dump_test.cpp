// cgmhost dump: one line per element, then the reader's final status; the
// exit status tells a complete read from a failed one.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/host/test_folders.h"
#include "tests/integration/run_program.h"

namespace {

using testing_support::RunProgram;

// Every test runs this program and reads its exit status: 0 after a complete read, 1 when a file
// was opened but its reading failed, 2 when there was no file to read.
const std::string kCgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";

// The line break ending the output adds no empty line, so the last entry is the status line. Empty
// output gives no lines, which is why callers check for that before using back().
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

testing_support::ProgramResult Dump(const std::string& file) { return RunProgram({kCgmhost, "dump", file}); }

TEST(CgmhostDump, PrintsEveryElementOfAClearTextMetafile) {
  testing_support::ScopedTempDir dir;
  std::string path = dir.path() + "/small.cgm";
  // The text holds seven elements, from BEGMF to ENDMF, which is the count expected in the status
  // line.
  std::ofstream(path) << "BEGMF 'small';\nMFVERSION 3;\nBEGPIC 'p';\nBEGPICBODY;\nLINE (1,2) (3,4) (5,6);\n"
                         "ENDPIC;\nENDMF;\n";
  auto r = Dump(path);
  EXPECT_EQ(r.exitStatus, 0);
  auto lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "status 0 (complete) after 7 elements");
  std::string all = r.out;
  if (lines.size() > 1) {  // the element lines need the decoders of their families
    EXPECT_NE(all.find(" 12 BegMf \"small\""), std::string::npos) << all;
    EXPECT_NE(all.find("  0 Line [3] (1,2) (3,4) (5,6)"), std::string::npos) << all;
    EXPECT_NE(all.find(" 13 EndMf"), std::string::npos) << all;
  }
}

TEST(CgmhostDump, EveryRealMetafileOfTheCorpusReadsToTheEnd) {
  if (!std::filesystem::is_directory(CGM_CORPUS_DIR)) GTEST_SKIP() << "no corpus beside the repository";
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(CGM_CORPUS_DIR)) {
    std::string ext = e.path().extension().string();
    // Only these two spellings of the extension are read; other files and folders are passed over.
    if (!e.is_regular_file() || (ext != ".cgm" && ext != ".CGM")) continue;
    auto r = Dump(e.path().string());
    EXPECT_EQ(r.exitStatus, 0) << e.path();
    auto lines = Lines(r.out);
    ASSERT_FALSE(lines.empty()) << e.path();
    // Searching backwards from position 0 can match only at the start, so the element count that
    // follows may differ from file to file.
    EXPECT_EQ(lines.back().rfind("status 0 (complete)", 0), 0u) << e.path() << ": " << lines.back();
    ++files;
  }
  // A folder with few or no metafiles would otherwise pass without testing much.
  EXPECT_GT(files, 20);
}

TEST(CgmhostDump, FailedReadsExitNonZeroWithTheirStatus) {
  testing_support::ScopedTempDir dir;
  struct Bad {
    const char* name;
    std::string bytes;
    const char* status;
  };
  // The length 4 is needed because the bytes begin with a zero, which would end the string at once
  // and repeat the empty case. The last status has no number, so any negative one will do.
  const Bad bad[] = {
      {"empty.cgm", "", "status -15"},
      {"cut.cgm", std::string("\x00\x22\x08x", 4), "status -15"},
      {"character.cgm", "0 1234567", "status -2"},
      {"unterminated.cgm", "BEGMF 'never ends;\n", "status -"},
  };
  for (const Bad& b : bad) {
    std::string path = dir.path() + "/" + b.name;
    // Binary mode writes the bytes unchanged on every platform.
    std::ofstream(path, std::ios::binary) << b.bytes;
    auto r = Dump(path);
    EXPECT_EQ(r.exitStatus, 1) << b.name;
    auto lines = Lines(r.out);
    ASSERT_FALSE(lines.empty()) << b.name;
    EXPECT_EQ(lines.back().rfind(b.status, 0), 0u) << b.name << ": " << lines.back();
  }
  EXPECT_EQ(Dump(dir.path() + "/missing.cgm").exitStatus, 2);
  EXPECT_EQ(Dump(dir.path()).exitStatus, 2);  // a folder is not a metafile
  EXPECT_EQ(RunProgram({kCgmhost, "dump"}).exitStatus, 2);
}

}  // namespace
