// Conversions run at the same time over one settings folder: each must
// export with the setting it asked for, whatever runs beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/codec/codec_test_util.h"
#include "tests/integration/run_program.h"

namespace {

namespace fs = std::filesystem;

// The version of METAFILE VERSION in a binary metafile, or -1.
int MetafileVersion(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  // Class 1, id 1 holds the version as a 16-bit integer, high byte first: bytes 0 and 4 give 0 <<
  // 8 | 4 = 4.
  for (const auto& e : cgmtest::SplitBinaryElements(s.str()))
    if (e.cls == 1 && e.id == 1 && e.params.size() >= 2)
      return static_cast<uint8_t>(e.params[0]) << 8 | static_cast<uint8_t>(e.params[1]);
  return -1;
}

TEST(ParallelConvert, EachRunGetsItsOwnSetting) {
  const fs::path dir = fs::temp_directory_path() / ("cgm_parallel_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string settings = (dir / "settings").string();
  const std::string input = std::string(CGM_SAMPLES_DIR) + "/shapes.cgm";
  constexpr int kRuns = 20;
  struct Run {
    std::string setting;
    int wanted = 0;
    testing_support::ProgramResult result;
  };
  // Sized before the first thread starts and not resized afterwards, so each thread can write its
  // own element without a lock.
  std::vector<Run> runs(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    // Neighbouring runs ask for different settings: run 0 wants version 3, run 1 version 4. A
    // setting leaking from one run into another therefore shows as the wrong version.
    runs[i].setting = i % 2 ? "webcgm-2.1" : "v3";
    runs[i].wanted = i % 2 ? 4 : 3;
    // i is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      runs[i].result = testing_support::RunProgram(
          {std::string(CGM_BIN_DIR) + "/cgmhost", "convert", input, "-o", (dir / (std::to_string(i) + ".cgm")).string(),
           "--setting", runs[i].setting, "--settings-dir", settings},
          {"CGMHOST_FIXED_DATE=2020-01-01"});
    });
  }
  // No result may be read before its thread has ended, and destroying a thread that is still
  // joinable would terminate the test program.
  for (auto& t : threads) t.join();
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(runs[i].setting + " run " + std::to_string(i));
    EXPECT_EQ(runs[i].result.exitStatus, 0) << runs[i].result.out;
    EXPECT_EQ(MetafileVersion(dir / (std::to_string(i) + ".cgm")), runs[i].wanted);
  }
  fs::remove_all(dir);
}

}  // namespace
