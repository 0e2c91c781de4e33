// Every metafile of the corpus through command 1 on the recording port, and
// the damaged ones failing with a message.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/import/import_test_support.h"

namespace {

namespace fs = std::filesystem;
using importtest::ImportRun;
using importtest::MetafileOnDisk;
using importtest::PortCall;

std::vector<fs::path> MetafilesIn(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (ext == ".cgm" || ext == ".CGM" || ext == ".bin") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CorpusImport, EveryMetafileImports) {
  const auto files = MetafilesIn(CGM_CORPUS_DIR);
  if (files.empty()) GTEST_SKIP() << "no corpus";
  for (const auto& path : files) {
    ImportRun run;
    MetafileOnDisk file(importtest::U16(path.string()));
    EXPECT_EQ(run.Run(file), 1) << path << ": " << platform::Utf16ToUtf8(run.Message());
    EXPECT_GT(run.port.Drawings(), 0u) << path;
    EXPECT_EQ(run.port.MessageCount(cgmimport::kUdiMsgBeginPage), 1u) << path;
    EXPECT_EQ(run.port.MessageCount(cgmimport::kUdiMsgEndPage), 1u) << path;
  }
}

// Every damaged file fails with a message, the one cut inside its picture
// included.
TEST(CorpusImport, DamagedMetafilesFailWithAMessage) {
  const auto files = MetafilesIn(fs::path(CGM_CORPUS_DIR) / "bad");
  if (files.empty()) GTEST_SKIP() << "no corpus";
  for (const auto& path : files) {
    ImportRun run;
    MetafileOnDisk file(importtest::U16(path.string()));
    EXPECT_EQ(run.Run(file), 0) << path;
    EXPECT_FALSE(run.Message().empty()) << path;
  }
}

}  // namespace
