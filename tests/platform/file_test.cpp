/*
 * Exercises the file layer against real files: creating, reading, seeking, sizing, copying,
 * renaming and deleting, then the streaming writer and the owning handle. The fixture makes a
 * fresh folder before a test body and deletes it afterwards, so fixed names such as a.bin cannot
 * clash between runs. Paths are built as UTF-8 and converted to UTF-16, which is what the calls
 * under test take. Expected failures show up as kInvalidFile, false or a size of -1, never as
 * exceptions.
 */
#include "platform/file.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/temp_file.h"
#include "platform/wide_text.h"

namespace {

using platform::Utf8ToUtf16;

// A private folder under the temporary folder, removed with its files.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the finished name over the X characters, so the pattern has to be a writable
    // array; dir_ copies it afterwards.
    char pattern[] = "/tmp/cgm-file-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // gtest calls this even after a fatal failure in the body, so the folder goes either way. The
  // single quotes keep the path one word for the shell.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::u16string Path(const char* name) const { return Utf8ToUtf16(dir_ + "/" + name); }

  std::string dir_;
};

TEST_F(FileTest, CreateWriteSeekReadDelete) {
  const auto path = Path("a.bin");
  platform::UniqueFile f(platform::CreateAlways(path));
  ASSERT_TRUE(f.valid());
  ASSERT_TRUE(platform::WriteFile(f.get(), "0123456789", 10));
  EXPECT_EQ(platform::FileSize(f.get()), 10);
  ASSERT_TRUE(platform::SeekToStart(f.get()));
  char buf[16] = {};
  uint64_t got = 0;
  // The three reads share one file position: 4 bytes, then the 6 left of the 10, then 0. The end
  // of the file is therefore a success with a count of zero, not a failure.
  ASSERT_TRUE(platform::ReadFile(f.get(), buf, 4, &got));
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  // Asking for more than is left delivers the rest and reports how much.
  ASSERT_TRUE(platform::ReadFile(f.get(), buf, sizeof buf, &got));
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(std::string(buf, 6), "456789");
  ASSERT_TRUE(platform::ReadFile(f.get(), buf, sizeof buf, &got));
  EXPECT_EQ(got, 0u);
  f.reset();

  EXPECT_TRUE(platform::FileExists(path));
  EXPECT_TRUE(platform::DeleteFile(path));
  EXPECT_FALSE(platform::FileExists(path));
  // The second delete finds nothing to remove and has to say so.
  EXPECT_FALSE(platform::DeleteFile(path));
}

TEST_F(FileTest, CreateAlwaysTruncates) {
  const auto path = Path("t.bin");
  {
    // The inner scope closes this handle before the path is created again, so the 12 bytes belong
    // to an existing, closed file that must shrink to 0.
    platform::UniqueFile f(platform::CreateAlways(path));
    ASSERT_TRUE(platform::WriteFile(f.get(), "long content", 12));
  }
  platform::UniqueFile f(platform::CreateAlways(path));
  EXPECT_EQ(platform::FileSize(f.get()), 0);
}

TEST_F(FileTest, OpenForReadRefusesWhatIsNotARegularFile) {
  EXPECT_EQ(platform::OpenForRead(Path("missing")), platform::kInvalidFile);
  EXPECT_EQ(platform::OpenForRead(Utf8ToUtf16(dir_)), platform::kInvalidFile);  // a folder
  // A FIFO would block the open until a writer came.
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(platform::OpenForRead(Utf8ToUtf16(fifo)), platform::kInvalidFile);
  EXPECT_EQ(platform::OpenForRead(u""), platform::kInvalidFile);
}

TEST_F(FileTest, PathWithEmbeddedNulIsRefused) {
  const auto path = Path("x");
  // The unnamed handle closes at the end of the statement and leaves an empty file behind.
  platform::UniqueFile(platform::CreateAlways(path));
  // Read as a C string, this path would end at the NUL and name the file that exists. The calls
  // must refuse it rather than act on the shorter name, and the last check proves that the refused
  // delete left the file in place.
  std::u16string cut = path + u'\0' + u"more";
  EXPECT_EQ(platform::OpenForRead(cut), platform::kInvalidFile);
  EXPECT_EQ(platform::CreateAlways(cut), platform::kInvalidFile);
  EXPECT_FALSE(platform::FileExists(cut));
  EXPECT_FALSE(platform::DeleteFile(cut));
  EXPECT_TRUE(platform::FileExists(path));
}

TEST_F(FileTest, OpenForReadSharesWithWriters) {
  const auto path = Path("s.bin");
  platform::UniqueFile w(platform::CreateAlways(path));
  // Both handles are open at once with positions of their own: the writer moves to 3 while the
  // reader still stands at 0, so it gets the bytes without a seek.
  platform::UniqueFile r(platform::OpenForRead(path));
  ASSERT_TRUE(r.valid());
  ASSERT_TRUE(platform::WriteFile(w.get(), "abc", 3));
  char buf[3];
  uint64_t got = 0;
  ASSERT_TRUE(platform::ReadFile(r.get(), buf, 3, &got));
  EXPECT_EQ(got, 3u);
  EXPECT_FALSE(platform::WriteFile(r.get(), "x", 1));  // opened for reading only
}

TEST_F(FileTest, InvalidHandleFailsEverywhere) {
  char buf[1];
  // Starts at a value other than zero so that the check below proves a failed read resets the
  // count.
  uint64_t got = 7;
  EXPECT_FALSE(platform::ReadFile(platform::kInvalidFile, buf, 1, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(platform::WriteFile(platform::kInvalidFile, buf, 1));
  EXPECT_FALSE(platform::SeekToStart(platform::kInvalidFile));
  EXPECT_EQ(platform::FileSize(platform::kInvalidFile), -1);
}

// The streaming writer's file holds every byte in order however the
// appends fall across its pieces, whose flushes run beside the writing.
TEST_F(FileTest, StreamingWriterKeepsEveryByteAcrossPieces) {
  const auto path = Path("stream.bin");
  std::string expected;
  {
    platform::UniqueFile f(platform::CreateAlways(path));
    // Declared after the file, so it is destroyed before the handle it writes through is closed.
    platform::StreamingFileWriter writer(f.get(), 1000);
    for (int i = 0; i < 3000; ++i) {
      // Lengths run from 1 to 17 and start over, 26964 bytes in all, so appends fall at shifting
      // places. Letters repeat after 26 chunks and lengths after 17, so the pattern recurs only
      // after 442 chunks and swapped pieces would show.
      const std::string chunk(static_cast<size_t>(i % 17 + 1), static_cast<char>('a' + i % 26));
      ASSERT_TRUE(writer.Append(chunk.data(), chunk.size()));
      expected += chunk;
    }
    ASSERT_TRUE(writer.Finish());
  }
  platform::UniqueFile f(platform::OpenForRead(path));
  // One byte more than expected, so that a file that is too long fails the comparison instead of
  // being cut to fit.
  std::string text(expected.size() + 1, '\0');
  uint64_t got = 0;
  ASSERT_TRUE(platform::ReadFile(f.get(), text.data(), text.size(), &got));
  text.resize(got);
  EXPECT_EQ(text, expected);
}

// A write that failed fails the whole writing, even when later ones would
// succeed and the flush finds nothing wrong.
TEST_F(FileTest, StreamingWriterReportsAFailedWrite) {
  const auto path = Path("r.bin");
  platform::UniqueFile(platform::CreateAlways(path));
  platform::UniqueFile r(platform::OpenForRead(path));
  platform::StreamingFileWriter writer(r.get(), 4);
  EXPECT_FALSE(writer.Append("abcdef", 6));  // opened for reading only
  // There is nothing to write here, so only the remembered failure can make this false.
  EXPECT_FALSE(writer.Append("", 0));
  EXPECT_FALSE(writer.Finish());
  // One left unfinished stops its helper on destruction.
  platform::UniqueFile w(platform::CreateAlways(Path("w.bin")));
  platform::StreamingFileWriter unfinished(w.get(), 4);
  EXPECT_TRUE(unfinished.Append("abcdefgh", 8));
}

TEST_F(FileTest, RenameCopyAndFolders) {
  const auto a = Path("a"), b = Path("b"), c = Path("c");
  {
    platform::UniqueFile f(platform::CreateAlways(a));
    ASSERT_TRUE(platform::WriteFile(f.get(), "data", 4));
  }
  ASSERT_TRUE(platform::CopyFile(a, b));
  ASSERT_TRUE(platform::RenameFile(b, c));
  EXPECT_FALSE(platform::FileExists(b));
  platform::UniqueFile f(platform::OpenForRead(c));
  EXPECT_EQ(platform::FileSize(f.get()), 4);
  EXPECT_FALSE(platform::CopyFile(Path("none"), b));

  // None of the three levels exists yet, so the call has to make the parents too.
  const auto deep = Path("x/y/z");
  EXPECT_TRUE(platform::CreateDirectories(deep));
  EXPECT_TRUE(platform::DirectoryExists(deep));
  EXPECT_FALSE(platform::FileExists(deep));
}

TEST(UniqueFile, MoveTransfersOwnership) {
  platform::TempFile t;
  ASSERT_TRUE(t.Create(u"CGM"));
  platform::UniqueFile a(platform::OpenForRead(t.path()));
  const int fd = a.get();
  platform::UniqueFile b(std::move(a));
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(b.get(), fd);
  b.reset();
  // fcntl fails on a closed descriptor. No file may be opened between the reset and this line,
  // because the system could hand out the same number again.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed
}

}  // namespace
