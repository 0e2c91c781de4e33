/*
 * Checks that ImportSource serves byte requests of a given length from a file, across its internal
 * blocks, and tells a short file from a missing handle. Take wraps Read and turns the returned
 * block into a string for comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "import/import_source.h"
#include "tests/import/import_test_support.h"

namespace {

using cgmimport::ImportSource;

// Returns an empty string for any result but kDataReadOk, so callers check the result to tell why.
std::string Take(ImportSource& s, uint64_t n, uint32_t* result) {
  const uint8_t* block = nullptr;
  uint64_t got = 0;
  *result = s.Read(n, &block, &got);
  return *result == kDataReadOk ? std::string(reinterpret_cast<const char*>(block), got) : std::string();
}

TEST(ImportSource, ServesExactRequestsAcrossBlocks) {
  std::string bytes(ImportSource::kBlockSize + 100, 'a');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  importtest::MetafileOnDisk file(bytes);
  ImportSource s(file.handle());
  uint32_t r = 0;
  EXPECT_EQ(Take(s, 3, &r), "abc");
  const std::string big = Take(s, ImportSource::kBlockSize, &r);
  ASSERT_EQ(r, kDataReadOk);
  EXPECT_EQ(big, bytes.substr(3, ImportSource::kBlockSize));
  // 3 + kBlockSize + 97 is the whole file of kBlockSize + 100 bytes: the second request crosses a
  // block border, and this one ends exactly at the last byte.
  EXPECT_EQ(Take(s, 97, &r), bytes.substr(3 + ImportSource::kBlockSize));
  Take(s, 1, &r);
  EXPECT_EQ(r, kDataReadShort);
  ASSERT_EQ(s.Rewind(), 1);
  EXPECT_EQ(Take(s, 2, &r), "ab");
}

TEST(ImportSource, ARequestBeyondTheFileIsTheEndWithoutAnAllocation) {
  importtest::MetafileOnDisk file(std::string("0123456789"));
  ImportSource s(file.handle());
  uint32_t r = 0;
  Take(s, uint64_t{1} << 40, &r);  // would be a terabyte
  EXPECT_EQ(r, kDataReadShort);
  Take(s, 11, &r);
  EXPECT_EQ(r, kDataReadShort);
  // The refused requests consumed nothing, so the full ten bytes are still there.
  EXPECT_EQ(Take(s, 10, &r), "0123456789");
}

TEST(ImportSource, NoHandle) {
  ImportSource s(platform::kInvalidFile);
  uint32_t r = 0;
  Take(s, 1, &r);
  EXPECT_EQ(r, kDataReadFailed);
  EXPECT_EQ(s.Rewind(), 0);
}

}  // namespace
