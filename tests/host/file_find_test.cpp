/*
 * Tests the file search on a small tree with mixed-case extensions and links to folders. Results
 * are made relative to the root before comparing, so the expected lists do not depend on where the
 * temporary folder lies.
 */
#include "host/mbkutils/file_find.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedTempDir;

std::vector<std::string> Relative(const std::vector<std::u16string>& found, const std::string& root) {
  std::vector<std::string> out;
  for (const auto& f : found) out.push_back(fs::path(platform::Utf16ToUtf8(f)).lexically_relative(root).string());
  return out;
}

// Sorted, by extension in any case, and never through a link to a folder:
// neither out of the folder nor round a loop.
TEST(FileFind, FindsSortedFilesWithoutFollowingFolderLinks) {
  ScopedTempDir dir;
  const std::string root = dir.File("root");
  dir.Write("root/b.cgm", "b");
  dir.Write("root/a.CGM", "a");
  dir.Write("root/x.txt", "x");
  dir.Write("root/sub/c.cgm", "c");
  dir.Write("elsewhere/d.cgm", "d");
  // A folder whose name matches the extension must not be listed as a file.
  fs::create_directories(root + "/folder.cgm");
  // Following this link would add out/d.cgm to the result, and following the next would reach the
  // root's files again under sub/loop.
  fs::create_directory_symlink(dir.File("elsewhere"), root + "/out");
  fs::create_directory_symlink(root, root + "/sub/loop");
  const auto all = SystemIO::File::Find(platform::Utf8ToUtf16(root), u".cgm", true);
  EXPECT_EQ(Relative(all, root), (std::vector<std::string>{"a.CGM", "b.cgm", "sub/c.cgm"}));
  const auto top = SystemIO::File::Find(platform::Utf8ToUtf16(root), u".cgm", false);
  EXPECT_EQ(Relative(top, root), (std::vector<std::string>{"a.CGM", "b.cgm"}));
  // The last argument caps the count: three files match, two come back.
  EXPECT_EQ(SystemIO::File::Find(platform::Utf8ToUtf16(root), u".cgm", true, 2).size(), 2u);
  EXPECT_TRUE(SystemIO::File::Find(platform::Utf8ToUtf16(dir.File("none")), u".cgm", true).empty());
}

}  // namespace
