// Metafiles made to take the host's memory: small gzip files that inflate to
// huge elements, clear text padded with blanks and comments, and drawings
// beyond the import budget. Each runs in a child cgmhost whose peak resident
// memory is read back from the kernel.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/codec/codec_test_util.h"
#include "tests/integration/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramResult;
using testing_support::RunProgram;

constexpr const char* kOutOfMemoryText = "There is not enough memory";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void Put(std::FILE* f, const std::vector<uint8_t>& bytes) { std::fwrite(bytes.data(), 1, bytes.size(), f); }

std::vector<uint8_t> StringParam(const std::string& s) {
  std::vector<uint8_t> v{static_cast<uint8_t>(s.size())};
  v.insert(v.end(), s.begin(), s.end());
  return v;
}

// The elements before and after the drawing of a one-picture binary metafile.
void PutBinaryHead(std::FILE* f) {
  using cgmtest::BinaryElement;
  Put(f, BinaryElement(0, 1, StringParam("hostile")));
  Put(f, BinaryElement(1, 1, {0, 1}));
  Put(f, BinaryElement(0, 3, StringParam("p")));
  Put(f, BinaryElement(0, 4, {}));
}

void PutBinaryTail(std::FILE* f) {
  using cgmtest::BinaryElement;
  Put(f, BinaryElement(0, 5, {}));
  Put(f, BinaryElement(0, 2, {}));
}

// One POLYLINE of count points (16-bit VDC), zero or along a zigzag, written
// partition by partition so that the test never holds it.
void PutPolyline(std::FILE* f, uint64_t count, bool zigzag) {
  std::vector<uint8_t> head;
  cgmtest::PutWord(head, (4u << 12) | (1u << 5) | 31u);
  Put(f, head);
  std::vector<uint8_t> data(32760, 0);
  uint64_t left = count * 4, point = 0;
  while (left > 0) {
    const uint64_t n = left > 32760 ? 32760 : left;
    left -= n;
    if (zigzag) {
      for (uint64_t i = 0; i < n; i += 4, ++point) {
        data[i + 1] = static_cast<uint8_t>(point);
        data[i + 3] = static_cast<uint8_t>(point & 1 ? 200 : 0);
      }
    }
    std::vector<uint8_t> word;
    cgmtest::PutWord(word, (left > 0 ? 0x8000u : 0u) | static_cast<uint32_t>(n));
    Put(f, word);
    std::fwrite(data.data(), 1, n, f);
  }
}

void PutBlanks(std::FILE* f, uint64_t count, char blank = ' ') {
  const std::string chunk(1 << 16, blank);
  for (; count >= chunk.size(); count -= chunk.size()) std::fwrite(chunk.data(), 1, chunk.size(), f);
  std::fwrite(chunk.data(), 1, count, f);
}

class HostileSizes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("cgm_hostile_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // A file written by fill, then compressed with gzip into NAME.gz.
  template <typename Fill>
  std::string Gzipped(const std::string& name, Fill fill) {
    const std::string plain = Path(name);
    {
      File f(std::fopen(plain.c_str(), "wb"));
      if (!f) return {};
      fill(f.get());
    }
    const ProgramResult zip = RunProgram({"/bin/gzip", "-1", "-f", plain}, {});
    if (zip.exitStatus != 0) return {};
    return plain + ".gz";
  }

  ProgramResult Import(const std::string& file, const std::string& budget = {}) {
    std::vector<std::string> env;
    if (!budget.empty()) env.push_back("CGMHOST_IMPORT_BUDGET=" + budget);
    return RunProgram({std::string(CGM_BIN_DIR) + "/cgmhost", "import", file, "-o", Path("out.svg")}, env);
  }

  fs::path dir_;
};

// Each fails with the host's out-of-memory text, writes nothing, and stays
// far below what the file would have taken: without the budget the first
// case alone asks for well over a gigabyte.
TEST_F(HostileSizes, ImportsBeyondTheBudgetFailCleanlyAndSmall) {
  struct Case {
    const char* name;
    const char* budget;
    void (*draw)(std::FILE*);
  };
  const Case cases[] = {
      // 30 million points in one element, from about 100 KB of gzip.
      {"huge_polyline.cgm", "1000000", [](std::FILE* f) { PutPolyline(f, 30'000'000, false); }},
      // Many small objects: the port's object count runs out.
      {"many_objects.cgm", "0,5000",
       [](std::FILE* f) {
         const std::vector<uint8_t> line = cgmtest::BinaryElement(4, 1, {0, 0, 0, 0, 0, 9, 0, 9});
         for (int i = 0; i < 20000; ++i) Put(f, line);
       }},
      // Points spread over many elements, each one within the reader's limit.
      {"many_points.cgm", "200000",
       [](std::FILE* f) {
         for (int i = 0; i < 100; ++i) PutPolyline(f, 10000, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string gz = Gzipped(c.name, [&](std::FILE* f) {
      PutBinaryHead(f);
      c.draw(f);
      PutBinaryTail(f);
    });
    ASSERT_FALSE(gz.empty());
    const ProgramResult run = Import(gz, c.budget);
    EXPECT_EQ(run.exitStatus, 1) << run.out;
    EXPECT_NE(run.out.find("import failed"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(kOutOfMemoryText), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(Path("out.svg")));
    EXPECT_LT(run.peakKb, 300 * 1024) << run.out;
  }
}

// The same drawing within the budget imports as before.
TEST_F(HostileSizes, DrawingsWithinTheBudgetImport) {
  const std::string gz = Gzipped("fits.cgm", [](std::FILE* f) {
    PutBinaryHead(f);
    const std::vector<uint8_t> line = cgmtest::BinaryElement(4, 1, {0, 0, 0, 0, 0, 9, 0, 9});
    for (int i = 0; i < 500; ++i) Put(f, line);
    PutBinaryTail(f);
  });
  ASSERT_FALSE(gz.empty());
  const ProgramResult run = Import(gz, "1000,500");
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_NE(run.out.find("500 object(s)"), std::string::npos) << run.out;
}

// Blanks and comments between elements and between the tokens of one are
// read past, not kept: 300 MB of them import in a few megabytes.
TEST_F(HostileSizes, ClearTextBlanksAndCommentsAreNotBuffered) {
  constexpr uint64_t kPadding = 100ull << 20;
  const std::string gz = Gzipped("padded.cgm", [&](std::FILE* f) {
    std::fputs("BEGMF 'padded';", f);
    PutBlanks(f, kPadding);
    std::fputs("MFVERSION 1; BEGPIC 'p'; BEGPICBODY; LINE 0 0", f);
    PutBlanks(f, kPadding, '\n');
    std::fputs(", % a long remark:", f);
    PutBlanks(f, kPadding, 'x');
    std::fputs("% 100 100; ENDPIC; ENDMF;\n", f);
  });
  ASSERT_FALSE(gz.empty());
  const ProgramResult run = Import(gz);
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_NE(run.out.find("1 object(s)"), std::string::npos) << run.out;
  EXPECT_LT(run.peakKb, 150 * 1024) << run.out;
}

// One element's text has a cap: a string that never ends within it fails
// for want of memory instead of being read whole.
TEST_F(HostileSizes, ClearTextElementBeyondItsCapFails) {
  const std::string gz = Gzipped("long_string.cgm", [](std::FILE* f) {
    std::fputs("BEGMF 'long'; MFVERSION 1; BEGPIC 'p'; BEGPICBODY; TEXT 0 0 FINAL '", f);
    PutBlanks(f, 200ull << 20, 'a');
    std::fputs("'; ENDPIC; ENDMF;\n", f);
  });
  ASSERT_FALSE(gz.empty());
  const ProgramResult run = Import(gz);
  EXPECT_EQ(run.exitStatus, 1) << run.out;
  EXPECT_NE(run.out.find(kOutOfMemoryText), std::string::npos) << run.out;
  EXPECT_LT(run.peakKb, 400 * 1024) << run.out;
}

}  // namespace
