/*
 * Runs the filter's recognise command on files written for the purpose and on a corpus, and checks
 * its answer of 1 or 0. A record carries the file name and filter id in, and the simplify mode
 * comes back in the same record, even when the file is refused. The fixture points the
 * configuration folder at a temporary one, so the options of the person running the tests have no
 * effect.
 */
#include "filter/recognise_file.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "filter/filter_entry.h"
#include "host/fenflt/flt_clip_data.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

namespace {

using platform::Utf8ToUtf16;
using testing_support::ScopedEnv;
using testing_support::ScopedTempDir;

class RecogniseTest : public ::testing::Test {
 protected:
  // Command 3 on a file holding bytes, under filterId.
  int Recognise(const std::string& bytes, int32_t filterId = 0) {
    // No filter id is set by RecogniseFile below, while this helper passes one on, 0 unless the
    // caller asks for another.
    FLTCLIPDATA record;
    record.SetFilterID(filterId);
    record.SetFileName(Utf8ToUtf16(files_.Write("f.cgm", bytes)));
    return filter::FilterEntry(filter::kCmdRecognise, &record);
  }
  static int RecogniseFile(const std::string& path) {
    FLTCLIPDATA record;
    record.SetFileName(Utf8ToUtf16(path));
    return filter::FilterEntry(filter::kCmdRecognise, &record);
  }
  // Writes CGMOptions.ini into the configuration folder.
  void Options(const std::string& text) { config_.Write("cgmhost/CGMOptions.ini", text); }

  // The order of these members matters: env_ takes its value from config_, and since members are
  // destroyed in reverse, the variable is put back before the folder goes.
  ScopedTempDir config_;
  ScopedEnv env_{"XDG_CONFIG_HOME", config_.path().c_str()};
  ScopedTempDir files_;
};

TEST_F(RecogniseTest, HeaderBytes) {
  using namespace std::string_literals;
  // The binary cases turn on the first two bytes, which hold the element's class, id and length.
  // 0x0020 is class 0, id 1, length 0, and 0x003F is the same element with length bits 31; both
  // are recognised. 0x001F has id 0 and 0x0040 has id 2, so they are refused. The s suffix keeps
  // embedded zero bytes, which would otherwise end the string.
  struct Case {
    std::string bytes;
    int recognised;
  } cases[] = {
      {"bEgMf \"x\";"s, 1},
      {"BEGMF \"x\";"s, 1},
      {"begmfxyz"s, 1},
      {"\x00\x20\x00\x00\x00\x00\x00\x00"s, 1},
      {"\x00\x3F\x00\x22\x21\x43\x47\x4D"s, 1},
      {"BEGX \"x\";"s, 0},
      {"BEG\0MF\0\0"s, 0},
      {"\x00\x40\x00\x00\x00\x00\x00\x00"s, 0},
      {"\x00\x1F\x00\x00\x00\x00\x00\x00"s, 0},
      {"0 \x1B! cha"s, 0},                 // the character encoding
      {"\x00\x3F\x00\x22\x21\x43\x47"s, 0},  // 7 bytes
      {"BEGM"s, 0},
      {""s, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Recognise(c.bytes), c.recognised) << testing::PrintToString(c.bytes);
}

TEST_F(RecogniseTest, CompressedFilterAcceptsAnyReadableEightBytes) {
  // The length 8 is given because the bytes contain zeros. This filter id asks for eight bytes
  // whatever they hold; seven are too few, and under id 2316 the same text is refused.
  EXPECT_EQ(Recognise(std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8), kFltIdCompressedCgm), 1);
  EXPECT_EQ(Recognise("anything", kFltIdCompressedCgm), 1);
  EXPECT_EQ(Recognise("1234567", kFltIdCompressedCgm), 0);
  EXPECT_EQ(Recognise("anything", 2316), 0);
}

TEST_F(RecogniseTest, NoNameMissingFileOrFolderIsRefused) {
  FLTCLIPDATA noName;
  EXPECT_EQ(filter::FilterEntry(3, &noName), 0);
  EXPECT_EQ(noName.GetSimplifyMode(), 2);  // set even for a refused file
  EXPECT_EQ(RecogniseFile(files_.File("missing.cgm")), 0);
  // On POSIX systems a folder can be opened for reading and fails when it is read, so a successful
  // open is not enough to accept a name.
  EXPECT_EQ(RecogniseFile(files_.path()), 0);
  FLTCLIPDATA compressed;
  compressed.SetFilterID(kFltIdCompressedCgm);
  compressed.SetFileName(Utf8ToUtf16(files_.File("missing.cgm")));
  EXPECT_EQ(filter::FilterEntry(3, &compressed), 0);
}

TEST_F(RecogniseTest, SimplifyModeFromTheOptionsFile) {
  // The file's number is not the host's: 0 stays 0, 1 becomes 2 and 2 becomes 1. Another number,
  // such as 7, is treated as the default 1 and so gives 2.
  struct Case {
    const char* options;  // null: no options file
    int32_t hostMode;
  } cases[] = {
      {nullptr, 2},
      {"[CGM Import]\nSimplifyMode=0\n", 0},
      {"[CGM Import]\nSimplifyMode=1\n", 2},
      {"[CGM Import]\nSimplifyMode=2\n", 1},
      {"[CGM Import]\nSimplifyMode=7\n", 2},
      {"[cgm import]\nsimplifymode=0\n", 0},
      {"[CGM Import]\nSimplifyMode=zero\n", 2},  // unreadable value: the default 1
      {"[Other]\nSimplifyMode=0\n", 2},         // no key: the default 1
  };
  for (const auto& c : cases) {
    // Clears the previous case's file, which the null case depends on. Removing a file that does
    // not exist is no error.
    std::filesystem::remove(config_.File("cgmhost/CGMOptions.ini"));
    if (c.options) Options(c.options);
    EXPECT_EQ(filter::ImportSimplifyMode(), c.hostMode) << (c.options ? c.options : "no file");
    FLTCLIPDATA record;  // and through the command, for a refused file too
    record.SetFileName(Utf8ToUtf16(files_.File("missing.cgm")));
    filter::FilterEntry(3, &record);
    EXPECT_EQ(record.GetSimplifyMode(), c.hostMode);
  }
}

TEST_F(RecogniseTest, EveryRealMetafileOfTheCorpusIsRecognised) {
  if (!std::filesystem::is_directory(CGM_CORPUS_DIR)) GTEST_SKIP() << "no corpus beside the repository";
  size_t seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(CGM_CORPUS_DIR)) {
    // Skips the subfolder of damaged files, which is not a regular file, and the text that
    // describes the corpus.
    if (!e.is_regular_file() || e.path().filename() == "README.md") continue;
    EXPECT_EQ(RecogniseFile(e.path().string()), 1) << e.path();
    ++seen;
  }
  // Without this an empty folder would pass, as the loop would check nothing.
  EXPECT_GT(seen, 0u);
}

TEST_F(RecogniseTest, DamagedFilesThatAreNoMetafilesAreRefused) {
  if (!std::filesystem::is_directory(CGM_CORPUS_DIR)) GTEST_SKIP() << "no corpus beside the repository";
  // Files expected to give 0; every other name in the folder is expected to give 1, so a new
  // damaged file with an unrecognisable start has to be added here.
  const std::set<std::string> noMetafile = {"empty.cgm", "axe_7bytes.cgm", "character_encoding.cgm", "random.bin",
                                            "README.md"};
  for (const auto& e : std::filesystem::directory_iterator(std::string(CGM_CORPUS_DIR) + "/bad")) {
    const std::string name = e.path().filename().string();
    // The rest start as metafiles do and are refused later, when read.
    EXPECT_EQ(RecogniseFile(e.path().string()), noMetafile.count(name) ? 0 : 1) << name;
  }
}

}  // namespace
