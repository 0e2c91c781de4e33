/*
 * Checks the file-backed import and export data managers against real temporary files. The import
 * tests fill a file through FileWith, hand its handle to a manager and compare status, byte count
 * and content after successive reads. The export tests let the manager go out of scope before they
 * look at the file, so they also show what its destruction does to the handle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/data_manager.h"
#include "platform/file.h"
#include "platform/temp_file.h"

namespace {

// Writing leaves the file position behind the content, so the seek back is what lets a manager
// read it from the first byte.
platform::TempFile FileWith(const std::string& content) {
  platform::TempFile f;
  EXPECT_TRUE(f.Create(u"cgmtest"));
  EXPECT_TRUE(platform::WriteFile(f.handle(), content.data(), content.size()));
  EXPECT_TRUE(platform::SeekToStart(f.handle()));
  return f;
}

TEST(ImportDataManager, ShortReadDeliversZerosAndResultThree) {
  platform::TempFile f = FileWith("abcdefgh");
  WImportDataManager dm(f.handle());
  const uint8_t* block = nullptr;
  uint64_t got = 0;
  ASSERT_EQ(dm.Read(4, &block, &got), kDataReadOk);
  // Four of the eight bytes remain, so "efgh" is followed by six zeros. The count still reports
  // the 10 requested, which leaves the status as the only sign of a short read.
  ASSERT_EQ(dm.Read(10, &block, &got), kDataReadShort);
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(std::memcmp(block, "efgh\0\0\0\0\0\0", 10), 0);
}

TEST(ImportDataManager, BufferGrowsToTheLargestRequestAndRewinds) {
  platform::TempFile f = FileWith(std::string(3000, 'x'));
  WImportDataManager dm(f.handle());
  EXPECT_EQ(dm.capacity(), 1024u);
  const uint8_t* block = nullptr;
  uint64_t got = 0;
  EXPECT_EQ(dm.Read(0, &block, &got), kDataReadOk);
  EXPECT_EQ(block, nullptr);
  ASSERT_EQ(dm.Read(2000, &block, &got), kDataReadOk);
  // Capacity grows from 1024 to exactly the 2000 requested, and the smaller read after it doesn't
  // shrink it.
  EXPECT_EQ(dm.capacity(), 2000u);
  ASSERT_EQ(dm.Read(10, &block, &got), kDataReadOk);
  EXPECT_EQ(dm.capacity(), 2000u);
  EXPECT_EQ(dm.Rewind(), 1);
  platform::TempFile g = FileWith("first");
  WImportDataManager dg(g.handle());
  ASSERT_EQ(dg.Read(3, &block, &got), kDataReadOk);
  ASSERT_EQ(dg.Rewind(), 1);
  // Three bytes were already consumed; without the rewind only "st" would be left for this read.
  ASSERT_EQ(dg.Read(5, &block, &got), kDataReadOk);
  EXPECT_EQ(std::memcmp(block, "first", 5), 0);
  WImportDataManager none(platform::kInvalidFile);
  EXPECT_EQ(none.Rewind(), 0);
  EXPECT_EQ(none.Read(4, &block, &got), kDataReadFailed);
}

TEST(ImportDataManager, ReadAheadTellsWhatReallyCame) {
  platform::TempFile f = FileWith("0123456789");
  WImportDataManager dm(f.handle());
  const uint8_t* block = nullptr;
  uint64_t got = 0;
  ASSERT_EQ(dm.ReadAhead(2, 4, &block, &got), kDataReadOk);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::memcmp(block, "0123", 4), 0);
  // The arguments are a minimum and a maximum: six bytes remain, which satisfies the minimum of 1.
  // Unlike Read, the count excludes padding, so the next call reports 0.
  ASSERT_EQ(dm.ReadAhead(1, 4096, &block, &got), kDataReadOk);
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(dm.ReadAhead(1, 4096, &block, &got), kDataReadShort);
  EXPECT_EQ(got, 0u);
}

TEST(ExportDataManager, WritesToTheCallersHandleAndLeavesItOpen) {
  platform::TempFile f;
  ASSERT_TRUE(f.Create(u"cgmtest"));
  {
    WExportDataManager dm(f.handle(), 0);
    EXPECT_EQ(dm.ownsFile(), 0);
    // A null pointer with a nonzero length is refused and writes nothing, so the final size of 3
    // comes from "abc" alone.
    EXPECT_EQ(dm.Write(nullptr, 3), 1u);
    EXPECT_EQ(dm.Write(reinterpret_cast<const uint8_t*>("x"), 0), 0u);
    EXPECT_EQ(dm.Write(reinterpret_cast<const uint8_t*>("abc"), 3), 0u);
  }
  EXPECT_EQ(platform::FileSize(f.handle()), 3);  // still open and usable
}

TEST(ExportDataManager, OwnTemporaryFileIsClosedButKept) {
  std::u16string path;
  {
    WExportDataManager dm(platform::kInvalidFile, 1);
    ASSERT_EQ(dm.ownsFile(), 1);
    // The path is copied out because it's needed after the manager is destroyed.
    path = dm.temporaryPath();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find(u"/CGM"), std::u16string::npos) << "prefix CGM";
    EXPECT_EQ(dm.Write(reinterpret_cast<const uint8_t*>("data"), 4), 0u);
  }
  EXPECT_TRUE(platform::FileExists(path));
  platform::UniqueFile h(platform::OpenForRead(path));
  EXPECT_EQ(platform::FileSize(h.get()), 4);
  // The manager keeps its temporary file, so the test has to delete it.
  platform::DeleteFile(path);
}

}  // namespace
