/*
 * Checks how ReportError turns a result code into an error number and a message on the caller's
 * record. Message texts come from the host's resource table by key, and the tests replace or clear
 * entries there to see what happens when a text is empty. That table is shared by the whole
 * process, so the fixture restores it after each test.
 */
#include "filter/filter_messages.h"

#include <gtest/gtest.h>

#include "host/fenflt/flt_clip_data.h"
#include "host/mbkresources/resource_texts.h"

namespace {

using filter::ReportError;

class ReportErrorTest : public ::testing::Test {
 protected:
  void TearDown() override { host::RestoreResourceTexts(); }
  // A missing message becomes a visible marker, since building a string from a null pointer is
  // undefined.
  static std::u16string Msg(const FLTCLIPDATA& r) { return r.GetErrorMsg() ? r.GetErrorMsg() : u"<none>"; }
};

TEST_F(ReportErrorTest, EachCodeItsNumberAndText) {
  // Code 4 sets a number without a message, five codes share the number 32768 and differ by their
  // text, and the rest leave a new record as it was.
  struct Case {
    int code;
    uint32_t errorNo;
    std::u16string_view key;  // empty: no message
  } cases[] = {
      {4, 14, {}},
      {12, 32768, filter::kKeyOutOfMemory},
      {13, 32768, filter::kKeyNotStarted},
      {14, 32768, filter::kKeyInvalidData},
      {15, 32768, filter::kKeyReadError},
      {18, 32768, filter::kKeyWriteError},
      {16, 0, {}},
      {17, 0, {}},
      {0, 0, {}},
      {2, 0, {}},
      {-1, 0, {}},
  };
  for (const auto& c : cases) {
    FLTCLIPDATA record;
    ReportError(&record, c.code);
    EXPECT_EQ(record.GetErrorNo(), c.errorNo) << "code " << c.code;
    if (c.key.empty()) {
      EXPECT_EQ(record.GetErrorMsg(), nullptr) << "code " << c.code;
    } else {
      EXPECT_EQ(Msg(record), host::GetResourceText(c.key)) << "code " << c.code;
    }
  }
}

TEST_F(ReportErrorTest, EachCodeHasADistinctKey) {
  const int codes[] = {12, 13, 14, 15, 18};
  for (int a : codes)
    for (int b : codes)
      if (a != b) {
        // The five codes share one error number, so the key is what tells them apart.
        EXPECT_NE(filter::MessageKey(a), filter::MessageKey(b));
      }
}

TEST_F(ReportErrorTest, EmptyHostTextChangesNothing) {
  host::SetResourceText(filter::kKeyReadError, u"");
  FLTCLIPDATA record;
  // The record starts with an error of its own, so a partial change, such as a new number beside
  // the old text, would be noticed.
  record.SetErrorNo(2);
  ASSERT_TRUE(record.SetErrorMsg(u"earlier"));
  ReportError(&record, 15);
  EXPECT_EQ(record.GetErrorNo(), 2u);
  EXPECT_EQ(Msg(record), u"earlier");

  host::ClearResourceTexts();
  FLTCLIPDATA fresh;
  // With no texts at all, none of the five codes may set even the number.
  for (int code : {12, 13, 14, 15, 18}) ReportError(&fresh, code);
  EXPECT_EQ(fresh.GetErrorNo(), 0u);
  EXPECT_EQ(fresh.GetErrorMsg(), nullptr);
}

TEST_F(ReportErrorTest, OldMessageIsClearedBeforeTheNewOneIsSet) {
  // The host keeps a message until it is cleared; a new one only lands when
  // the old one went first.
  host::SetResourceText(filter::kKeyWriteError, u"write failed");
  FLTCLIPDATA record;
  ASSERT_TRUE(record.SetErrorMsg(u"old message"));
  ReportError(&record, 18);
  EXPECT_EQ(record.GetErrorNo(), 32768u);
  EXPECT_EQ(Msg(record), u"write failed");
}

TEST_F(ReportErrorTest, CancelKeepsTheMessage) {
  FLTCLIPDATA record;
  ASSERT_TRUE(record.SetErrorMsg(u"kept"));
  // The number changes to 14 although the older text stays: this code has no message to put in its
  // place.
  ReportError(&record, 4);
  EXPECT_EQ(record.GetErrorNo(), 14u);
  EXPECT_EQ(Msg(record), u"kept");
  ReportError(nullptr, 12);  // no record: nothing to report to
}

}  // namespace
