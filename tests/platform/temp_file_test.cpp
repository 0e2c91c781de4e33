/*
 * Tests where temporary files go, how they are named and when they disappear. One group steers the
 * folder through the TMPDIR variable, which belongs to the whole process, so each change is undone
 * at the end of its scope. The others create real files and delete those that no TempFile removes
 * for them.
 */
#include "platform/temp_file.h"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/wide_text.h"

namespace {

// Points $TMPDIR somewhere for one test.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const char* value) {
    // The value is copied because setenv may invalidate the pointer from getenv. The flag tells a
    // variable that was unset from one that was empty, so the destructor can restore either.
    if (const char* old = std::getenv("TMPDIR")) old_ = old, had_ = true;
    if (value) ::setenv("TMPDIR", value, 1);
    else ::unsetenv("TMPDIR");
  }
  ~ScopedTmpDir() {
    if (had_) ::setenv("TMPDIR", old_.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(TempFile, TempFolderFollowsAbsoluteTmpdirOnly) {
  {
    ScopedTmpDir t("/var/tmp///");
    EXPECT_EQ(platform::TempFolder(), u"/var/tmp");
  }
  {
    ScopedTmpDir t("relative/dir");
    EXPECT_EQ(platform::TempFolder(), u"/tmp");
  }
  {
    ScopedTmpDir t(nullptr);
    EXPECT_EQ(platform::TempFolder(), u"/tmp");
  }
}

TEST(TempFile, CreatedExclusivePrivateAndNamedByPrefix) {
  std::u16string p1, p2;
  platform::UniqueFile f1, f2;
  ASSERT_TRUE(platform::CreateTempFile(u"CGM", &p1, &f1));
  ASSERT_TRUE(platform::CreateTempFile(u"CGM", &p2, &f2));
  EXPECT_NE(p1, p2);
  const std::u16string folder = platform::TempFolder() + u"/CGM";
  EXPECT_EQ(p1.compare(0, folder.size(), folder), 0);
  EXPECT_EQ(p1.substr(p1.size() - 4), u".tmp");
  struct stat st;
  ASSERT_EQ(::fstat(f1.get(), &st), 0);
  // The mask leaves the permission bits: read and write for the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_TRUE(platform::WriteFile(f1.get(), "x", 1));
  f1.reset();
  f2.reset();
  EXPECT_TRUE(platform::DeleteFile(p1));
  EXPECT_TRUE(platform::DeleteFile(p2));
}

TEST(TempFile, PrefixOrSuffixCannotLeaveTheFolder) {
  // Filled beforehand to show that a refused call clears the path.
  std::u16string p = u"stale";
  platform::UniqueFile f;
  EXPECT_FALSE(platform::CreateTempFile(u"../CGM", &p, &f));
  EXPECT_TRUE(p.empty());
  EXPECT_FALSE(f.valid());
  EXPECT_FALSE(platform::CreateTempFile(u"CGM", &p, &f, u"/x"));
  EXPECT_FALSE(platform::CreateTempFileIn(u"/nonexistent-folder-for-test", u"CGM", &p, &f));
}

TEST(TempFile, RemovedAtScopeEndUnlessKept) {
  std::u16string removed, kept;
  {
    platform::TempFile t;
    ASSERT_TRUE(t.Create(u"JPG", u".jpg"));
    removed = t.path();
    EXPECT_TRUE(platform::FileExists(removed));
    EXPECT_EQ(removed.substr(removed.size() - 4), u".jpg");
  }
  EXPECT_FALSE(platform::FileExists(removed));
  {
    platform::TempFile t;
    ASSERT_TRUE(t.Create(u"TMP"));
    // The file passes to the second object, which is destroyed first; after Keep neither
    // destructor may delete it.
    platform::TempFile moved(std::move(t));
    kept = moved.Keep();
  }
  EXPECT_TRUE(platform::FileExists(kept));
  EXPECT_TRUE(platform::DeleteFile(kept));
}

}  // namespace
