/*
 * Checks that the host's text table answers the filter's message keys, and that entries can be
 * replaced, emptied, cleared and restored.
 */
#include "host/mbkresources/resource_texts.h"

#include <gtest/gtest.h>

#include "filter/filter_messages.h"

namespace {

// The table is shared by the whole process, so each test ends by restoring it; otherwise a changed
// text would leak into the next one.
class ResourceTexts : public ::testing::Test {
 protected:
  void TearDown() override { host::RestoreResourceTexts(); }
};

TEST_F(ResourceTexts, HostHasATextForEveryKeyTheModuleAsksFor) {
  for (auto key : {filter::kKeyOutOfMemory, filter::kKeyNotStarted, filter::kKeyInvalidData, filter::kKeyReadError,
                   filter::kKeyWriteError, filter::kKeyJpegCompression, filter::kKeyXcfDialogTitle})
    EXPECT_FALSE(host::GetResourceText(key).empty());
  EXPECT_TRUE(host::GetResourceText(u"NO_SUCH_KEY").empty());
}

TEST_F(ResourceTexts, ReplaceRemoveClearRestore) {
  host::SetResourceText(filter::kKeyReadError, u"other");
  EXPECT_EQ(host::GetResourceText(filter::kKeyReadError), u"other");
  // An empty text reads the same as a key that has none.
  host::SetResourceText(filter::kKeyReadError, u"");
  EXPECT_TRUE(host::GetResourceText(filter::kKeyReadError).empty());
  host::ClearResourceTexts();
  EXPECT_TRUE(host::GetResourceText(filter::kKeyOutOfMemory).empty());
  host::RestoreResourceTexts();
  EXPECT_FALSE(host::GetResourceText(filter::kKeyReadError).empty());
}

}  // namespace
