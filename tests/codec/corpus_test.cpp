// Every metafile of the shared corpus reads element by element to END
// METAFILE; every damaged one ends with a negative status.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "codec/cgm_reader.h"
#include "codec/data_manager.h"
#include "platform/file.h"
#include "platform/temp_file.h"
#include "platform/wide_text.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Metafiles(const fs::path& dir) {
  std::vector<fs::path> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) {
    // Metafiles (and the damaged folder's random bytes) only: the samples
    // folder also holds their inputs and script.
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!e.is_regular_file() || (ext != ".cgm" && ext != ".bin")) continue;
    out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

uint64_t gCalls = 0;
CgmCallbackResult CountCall(const CgmCallbackInfo*, ...) {
  ++gCalls;
  return 0;
}

struct Outcome {
  int status;
  uint32_t elements;
  uint16_t endMetafiles;
};

Outcome ReadFile(const fs::path& path, int skipUnhandled, bool withCallbacks) {
  platform::UniqueFile file(platform::OpenForRead(platform::Utf8ToUtf16(path.string())));
  EXPECT_TRUE(file.valid()) << path;
  WImportDataManager source(file.get());
  CgmReader* r = nullptr;
  EXPECT_EQ(CgmReaderCreate(&r, &source), 0);
  if (withCallbacks)
    for (int32_t code = 0; code < kCgmElementCount; ++code) CgmReaderSetCallback(r, code, CountCall);
  Outcome o{CgmReaderRead(r, skipUnhandled, 0), r->elementsRead, r->countByCode[kCgmEndMf]};
  CgmReaderDestroy(&r);
  return o;
}

// The shared corpus lies beside the checkout; a clone elsewhere has none.
#define SKIP_WITHOUT_CORPUS()                                      \
  if (!fs::is_directory(fs::path(CGM_CORPUS_DIR) / "bad"))         \
  GTEST_SKIP() << "no corpus at " << CGM_CORPUS_DIR

TEST(Corpus, EveryMetafileReadsToEndMetafile) {
  SKIP_WITHOUT_CORPUS();
  auto files = Metafiles(CGM_CORPUS_DIR);
  auto samples = Metafiles(CGM_SAMPLES_DIR);
  files.insert(files.end(), samples.begin(), samples.end());
  ASSERT_GE(files.size(), 20u) << "corpus missing at " << CGM_CORPUS_DIR;
  for (const fs::path& f : files) {
    for (int skip : {1, 0}) {
      Outcome o = ReadFile(f, skip, skip == 0);
      EXPECT_EQ(o.status, 0) << f << " skip " << skip;
      EXPECT_EQ(o.endMetafiles, 1) << f;
      EXPECT_GT(o.elements, 2u) << f;
    }
  }
}

TEST(Corpus, DamagedMetafilesEndWithTheirStatus) {
  SKIP_WITHOUT_CORPUS();
  struct Case {
    const char* file;
    int status;
    int decoded = 1;  // the status when its elements are decoded, where it differs
  } cases[] = {
      {"empty.cgm", kCgmReadEndOfFile},
      {"axe_7bytes.cgm", kCgmReadEndOfFile},
      {"techdraw_cut37.cgm", kCgmReadEndOfFile},
      {"techdraw_cut_half.cgm", kCgmReadEndOfFile},
      {"axe_badheader.cgm", kCgmReadUnknownElement},
      {"character_encoding.cgm", kCgmReadUnsupportedEncoding},
      {"random.bin", kCgmReadUnsupportedEncoding},
      // Skipped, the open string runs to the end and the next name is cut off;
      // decoded, the string itself meets the end of the input.
      {"cleartext_unterminated.cgm", kCgmReadUnknownElement, kCgmReadEndOfFile},
      // Skipped, the cut-off point list runs into a cut-off name; decoded, the
      // point list itself is malformed.
      {"cleartext_truncated.cgm", kCgmReadUnknownElement, kCgmReadSyntax},
      // Its overwritten word is the parameter of VDC TYPE (0 became 32767), not
      // a length: the element structure is intact and an unknown VDC type
      // changes nothing, so the file reads to its end.
      {"col_nav_longlen.cgm", 0},
  };
  auto files = Metafiles(fs::path(CGM_CORPUS_DIR) / "bad");
  EXPECT_EQ(files.size(), std::size(cases)) << "a damaged file without an expected status";
  for (const Case& c : cases) {
    fs::path f = fs::path(CGM_CORPUS_DIR) / "bad" / c.file;
    for (int skip : {1, 0}) {
      Outcome o = ReadFile(f, skip, skip == 0);
      EXPECT_EQ(o.status, skip == 0 && c.decoded != 1 ? c.decoded : c.status) << f << " skip " << skip;
    }
  }
}

// Metafiles of GNU plotutils in both encodings, written at test time.
TEST(Corpus, PlotutilsMetafilesReadToEndMetafile) {
  if (std::system("command -v graph >/dev/null 2>&1") != 0) GTEST_SKIP() << "plotutils not installed";
  fs::path dir = fs::path(platform::Utf16ToUtf8(platform::TempFolder())) / ("cgmcodec" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const char* plots[] = {
      "echo 0 0 1 1 2 0 3 5 | graph -T cgm",
      "echo 0 0 1 1 2 4 | graph -T cgm -L \"It's a 'title'\" -X 'x axis' --bg-color yellow -C",
      "seq 1 2000 | awk '{print $1, ($1*7)%13}' | graph -T cgm -m 3 -S 4",
  };
  int n = 0;
  for (const char* cmd : plots) {
    for (const char* enc : {"binary", "clear_text"}) {
      fs::path out = dir / ("plot" + std::to_string(n++) + ".cgm");
      fs::path script = dir / "plot.sh";
      {
        platform::UniqueFile f(platform::CreateAlways(platform::Utf8ToUtf16(script.string())));
        ASSERT_TRUE(platform::WriteFile(f.get(), cmd, std::strlen(cmd)));
      }
      std::string full = std::string("CGM_ENCODING=") + enc + " sh " + script.string() + " > " + out.string() + " 2>/dev/null";
      ASSERT_EQ(std::system(full.c_str()), 0) << full;
      for (int skip : {1, 0}) {
        Outcome o = ReadFile(out, skip, skip == 0);
        EXPECT_EQ(o.status, 0) << cmd << " " << enc;
        EXPECT_EQ(o.endMetafiles, 1) << cmd << " " << enc;
      }
    }
  }
  fs::remove_all(dir);
}

}  // namespace
