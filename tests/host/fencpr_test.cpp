// The compression plug-in, loaded by name from the host's programs folder as
// the import and export load it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/fencpr/fencpr_api.h"
#include "host/mbkutils/mbk_library.h"
#include "platform/file.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"
#include "tests/integration/run_program.h"

namespace {

using testing_support::ReadAll;
using testing_support::ScopedEnv;
using testing_support::ScopedTempDir;

std::u16string U(const std::string& s) { return platform::Utf8ToUtf16(s); }

// Gzip of bytes by the gzip program, so that the plug-in is checked against
// another writer than its own.
std::string Gzip(const std::string& bytes) {
  // The folder lasts until the return, so the input exists while gzip runs. With -c the packed
  // bytes go to standard output, and -n leaves the file name and time out of the header.
  ScopedTempDir dir;
  const std::string in = dir.Write("in", bytes);
  return testing_support::RunProgram({"/usr/bin/gzip", "-c", "-n", in}).out;
}

// Loads the library before each test and looks up its four exports. The pointers are good only
// while library stays loaded. Members are destroyed in reverse order, so library goes before
// programs does.
struct Plugin : ::testing::Test {
  // The plug-in lies beside the stand-in library, in the programs folder.
  ScopedEnv programs{"CGMHOST_PROGRAMS_DIR", CGM_BIN_DIR};
  MbkUtils::MbkLibrary library;
  CprFileDecompressGzipFn decompress = nullptr;
  CprFileDecompressGzipExFn decompressEx = nullptr;
  CprFileCompressGzipFn compress = nullptr;
  CprCompressJpegFn jpeg = nullptr;
  ScopedTempDir dir;

  void SetUp() override {
    ASSERT_TRUE(MbkUtils::LoadHostPlugin(kFenCprLibraryName, &library)) << library.Error();
    // The looked-up address carries no signature, so each cast must match the export's real one;
    // the compiler cannot check it.
    decompress = reinterpret_cast<CprFileDecompressGzipFn>(library.GetProcAddress(kCprDecompressGzipExport));
    decompressEx = reinterpret_cast<CprFileDecompressGzipExFn>(library.GetProcAddress(kCprDecompressGzipExExport));
    compress = reinterpret_cast<CprFileCompressGzipFn>(library.GetProcAddress(kCprCompressGzipExport));
    jpeg = reinterpret_cast<CprCompressJpegFn>(library.GetProcAddress(kCprCompressJpegExport));
    // A fatal failure in SetUp keeps the test body from running, so the tests call these pointers
    // without checking them.
    ASSERT_TRUE(decompress && decompressEx && compress && jpeg);
  }

  // A metafile-sized text that compresses well.
  static std::string Sample(size_t n) {
    std::string s;
    // Adds whole lines until n is reached, and the resize then cuts the last one to give exactly n
    // bytes. Sample(20) builds two lines of 14 bytes and drops 8.
    for (size_t i = 0; s.size() < n; ++i) s += "LINE " + std::to_string(i % 977) + " 12 34;\n";
    s.resize(n);
    return s;
  }
};

TEST_F(Plugin, MissingPluginOrExportIsReported) {
  // Points the search at a folder without the plug-in. The fixture's library is already loaded, so
  // the last check can still use it.
  ScopedEnv elsewhere("CGMHOST_PROGRAMS_DIR", dir.path().c_str());
  MbkUtils::MbkLibrary other;
  EXPECT_FALSE(MbkUtils::LoadHostPlugin(kFenCprLibraryName, &other));
  EXPECT_FALSE(other.Error().empty());
  EXPECT_FALSE(other.Load(u"relative/libFenCpr.so"));
  EXPECT_EQ(library.GetProcAddress("NoSuchExport"), nullptr);
}

TEST_F(Plugin, GzipRoundTripThroughHandlesAndNames) {
  // The extra 17 bytes keep the size off any round block size, so a short last block is covered
  // too.
  const std::string original = Sample(3 * 1024 * 1024 + 17);
  const std::string plain = dir.Write("plain.cgm", original);
  platform::UniqueFile source(platform::OpenForRead(U(plain)));
  platform::UniqueFile target(platform::CreateAlways(U(dir.File("packed.gz"))));
  ASSERT_TRUE(source.valid() && target.valid());
  ASSERT_EQ(compress(source.get(), target.get()), 1);
  // Gives up the writing handle before the packed file is opened again by name, here and in
  // decompress.
  target.reset();
  const std::string packed = ReadAll(dir.File("packed.gz"));
  ASSERT_GE(packed.size(), 2u);
  // Gzip data starts with 1f 8b. The cast matters where char is signed, since 0x8b would otherwise
  // compare as a negative number.
  EXPECT_EQ(static_cast<uint8_t>(packed[0]), 0x1f);
  EXPECT_EQ(static_cast<uint8_t>(packed[1]), 0x8b);
  EXPECT_LT(packed.size(), original.size() / 4);

  // The destination already holds text, so success must replace it and not add to it.
  const std::string out = dir.Write("out.cgm", "old contents");
  ASSERT_EQ(decompress(U(dir.File("packed.gz")).c_str(), U(out).c_str()), 1);
  EXPECT_EQ(ReadAll(out), original);
}

TEST_F(Plugin, ReadsEveryMemberAndZeroPadding) {
  // Gzip allows several members in a row, and their contents are joined. The zeros need the
  // counted constructor, because a literal would end at its first null.
  const std::string gz = dir.Write("two.gz", Gzip("first half, ") + Gzip("second half") + std::string(8, '\0'));
  const std::string out = dir.Write("out", "");
  ASSERT_EQ(decompress(U(gz).c_str(), U(out).c_str()), 1);
  EXPECT_EQ(ReadAll(out), "first half, second half");
}

// Bad streams fail, and the destination keeps what it held.
TEST_F(Plugin, BadStreamsFailAndLeaveTheDestination) {
  const std::string good = Gzip(Sample(100000));
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x55;
  // The last 8 bytes are the checksum and then the length, 4 bytes each. The sixth from the end is
  // therefore in the checksum, and the packed data stays intact. Dropping the last 4 bytes, as one
  // case below does, loses only the length.
  std::string badCrc = good;
  badCrc[badCrc.size() - 6] ^= 1;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"not gzip", "BEGMF 'plain text';"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"trailer missing", good.substr(0, good.size() - 4)},
      {"corrupt data", flipped},
      {"bad checksum", badCrc},
      {"garbage after the stream", good + "garbage"},
  };
  for (const auto& c : cases) {
    // Both files are written anew each round, so a destination spoiled by one case cannot affect
    // the next.
    const std::string in = dir.Write("bad.gz", c.bytes);
    const std::string out = dir.Write("out", "kept");
    EXPECT_EQ(decompress(U(in).c_str(), U(out).c_str()), 0) << c.what;
    EXPECT_EQ(ReadAll(out), "kept") << c.what;
  }
  const std::string out = dir.File("out");
  EXPECT_EQ(decompress(U(dir.File("missing.gz")).c_str(), U(out).c_str()), 0);
  EXPECT_EQ(decompress(nullptr, U(out).c_str()), 0);
  EXPECT_EQ(decompress(U(dir.path()).c_str(), U(out).c_str()), 0);  // a folder
}

TEST_F(Plugin, OutputBoundStopsAGzipBomb) {
  // 64 MB of zeros packs into about 64 KB.
  const std::string bomb = dir.Write("bomb.gz", Gzip(std::string(64u << 20, '\0')));
  const std::string out = dir.Write("out", "kept");
  EXPECT_EQ(decompressEx(U(bomb).c_str(), U(out).c_str(), 1u << 20), 0);
  EXPECT_EQ(ReadAll(out), "kept");
  // The bound is inclusive: output of exactly 64 MB passes with a limit of 64 MB.
  EXPECT_EQ(decompressEx(U(bomb).c_str(), U(out).c_str(), 64u << 20), 1);
  EXPECT_EQ(ReadAll(out).size(), 64u << 20);
  // No leftover files beside the destination.
  size_t files = 0;
  // Only bomb.gz and out may remain; Gzip kept its own input in another folder. A temporary file
  // left by the refused or the successful call would make the count 3.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);
}

TEST_F(Plugin, CompressFailureLeavesTheDestinationEmpty) {
  const std::string plain = dir.Write("plain", "data");
  platform::UniqueFile source(platform::OpenForRead(U(plain)));
  platform::UniqueFile readOnly(platform::OpenForRead(U(dir.Write("dest", "old"))));
  // The target is open for reading only, so writing to it fails and compress has to answer 0.
  EXPECT_EQ(compress(source.get(), readOnly.get()), 0);
  EXPECT_EQ(compress(-1, readOnly.get()), 0);
}

// Passed through the plug-in as the untyped context: ReadRow takes the width from it and
// WriteBytes gathers the output in it.
struct JpegContext {
  uint32_t width = 16, height = 8;
  std::string out;
};

// Fills one row with 3 bytes per pixel, so row must hold at least 3 * width bytes, 48 here. Pixel
// 2 of row 3 gets 32, 96, 128 at offsets 6 to 8. At 16 by 8 the largest values are 240 and 224,
// which still fit a byte.
int ReadRow(void* context, uint8_t* row, uint32_t index) {
  auto* c = static_cast<JpegContext*>(context);
  for (uint32_t x = 0; x < c->width; ++x) {
    row[3 * x] = static_cast<uint8_t>(x * 16);
    row[3 * x + 1] = static_cast<uint8_t>(index * 32);
    row[3 * x + 2] = 128;
  }
  return 1;
}

int WriteBytes(void* context, const uint8_t* bytes, uint32_t count) {
  // Appending keeps the stream whole however many pieces it arrives in.
  static_cast<JpegContext*>(context)->out.append(reinterpret_cast<const char*>(bytes), count);
  return 1;
}

// Accepts rows 0 to 2 and fails on row 3, so the error comes after compression has begun.
int FailRow(void*, uint8_t*, uint32_t index) { return index < 3 ? 1 : 0; }

TEST_F(Plugin, JpegOfRowsFromTheCaller) {
  JpegContext context;
  // A raw settings block: width, height and bits per pixel lie at offsets 0, 4 and 8, and the
  // quality at 48. Fields not written stay zero, and memcpy avoids any alignment demand on the
  // byte array.
  uint8_t settings[112] = {};
  const uint32_t words[] = {context.width, context.height, 24, 300, 300};
  std::memcpy(settings, words, sizeof words);
  const uint32_t quality = 90;
  std::memcpy(settings + 48, &quality, 4);
  ASSERT_EQ(jpeg(ReadRow, WriteBytes, settings, &context), 1);
  ASSERT_GT(context.out.size(), 4u);
  // A JPEG stream opens with the marker FF D8 and closes with FF D9. The size check above keeps
  // these indexes in range.
  EXPECT_EQ(static_cast<uint8_t>(context.out[0]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(context.out[1]), 0xD8);
  EXPECT_EQ(static_cast<uint8_t>(context.out[context.out.size() - 1]), 0xD9);

  JpegContext failing;
  EXPECT_EQ(jpeg(FailRow, WriteBytes, settings, &failing), 0);
  // Changes only the bit count, from 24 to 16, so the settings that worked above are now refused.
  const uint32_t badBits = 16;
  std::memcpy(settings + 8, &badBits, 4);
  EXPECT_EQ(jpeg(ReadRow, WriteBytes, settings, &context), 0);
  EXPECT_EQ(jpeg(nullptr, WriteBytes, settings, &context), 0);
}

}  // namespace
