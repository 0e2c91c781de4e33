/*
 * Exercises the CGM writer from its output buffer up to its element and value calls, against an
 * in-memory sink that records the size of each write and can be told to fail. Bytes collect in a
 * block inside the writer and reach the sink when the block fills, runs low or is flushed, so the
 * tests compare write sizes as well as content. Finish ends the writer and leaves its result in
 * finishStatus, which is why checks on the last flush come after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec_test_util.h"

using namespace cgmtest;

namespace {

TEST(OutputBuffer, BlocksReachTheSinkWhole) {
  WriterOver wo(true);
  std::vector<uint8_t> data(40000, 0x5A);
  // The block holds 32767 bytes, so this call fills it once and sends it on; the remaining 7233
  // bytes wait for Finish.
  ASSERT_EQ(CgmOutputWrite(wo.writer->output, data.data(), data.size()), 0);
  EXPECT_EQ(wo.sink.writeSizes(), (std::vector<uint64_t>{32767}));
  auto out = wo.Finish();
  EXPECT_EQ(wo.finishStatus, 0);
  EXPECT_EQ(wo.sink.writeSizes(), (std::vector<uint64_t>{32767, 40000 - 32767}));
  EXPECT_EQ(out, data);
}

TEST(OutputBuffer, FewerThanSixteenFreeBytesFlushFirst) {
  WriterOver wo(true);
  // Leaves 10 of the 32767 bytes free. The next two bytes would fit, yet the old block goes out
  // first because fewer than 16 are free.
  std::vector<uint8_t> data(32757, 1);
  ASSERT_EQ(CgmOutputWrite(wo.writer->output, data.data(), data.size()), 0);
  EXPECT_EQ(wo.sink.writeCalls(), 0u);
  const uint8_t two[2] = {7, 8};
  ASSERT_EQ(CgmOutputWrite(wo.writer->output, two, 2), 0);
  EXPECT_EQ(wo.sink.writeSizes(), (std::vector<uint64_t>{32757}));
  wo.Finish();
  EXPECT_EQ(wo.sink.writeSizes(), (std::vector<uint64_t>{32757, 2}));
}

TEST(OutputBuffer, DiversionIsBoundedByTheSideBlock) {
  WriterOver wo(true);
  ASSERT_EQ(CgmOutputDivert(wo.writer), 0);
  EXPECT_EQ(CgmOutputDivert(wo.writer), kCgmWriteSideBlockFull) << "one diversion at a time";
  std::vector<uint8_t> data(32760, 3);
  ASSERT_EQ(CgmOutputWrite(wo.writer->output, data.data(), data.size()), 0);
  // 32760 + 8 = 32768, one byte more than the side block holds. The refused write adds nothing:
  // the size below is still 32760.
  EXPECT_EQ(CgmOutputWrite(wo.writer->output, data.data(), 8), kCgmWriteSideBlockFull);
  const uint8_t* bytes = nullptr;
  uint64_t size = 0;
  ASSERT_EQ(CgmOutputEndDiversion(wo.writer, &bytes, &size), 0);
  EXPECT_EQ(size, 32760u);
  EXPECT_FALSE(CgmOutputIsDiverted(wo.writer));
  wo.Finish();
  EXPECT_TRUE(wo.sink.data().empty()) << "diverted bytes never reach the sink by themselves";
}

TEST(OutputBuffer, SinkFailuresAreReported) {
  {
    WriterOver wo(true);
    wo.sink.FailAfter(0);
    std::vector<uint8_t> data(40000, 1);
    // The write crosses a block boundary, so the sink fails during the call; CgmWriterFail passes
    // the code through and stores it in status.
    EXPECT_EQ(CgmWriterFail(wo.writer, CgmOutputWrite(wo.writer->output, data.data(), data.size())), kCgmWriteSinkFailed);
    EXPECT_EQ(wo.writer->status, kCgmWriteSinkFailed);
    wo.Finish();
    EXPECT_EQ(wo.finishStatus, kCgmWriteSinkFailed);
  }
  {
    // Only the last flush fails: destroying the writer says so.
    WriterOver wo(true);
    wo.sink.FailAfter(0);
    // The element is small enough to stay in the block, so status is still 0 until Finish flushes
    // it.
    ASSERT_EQ(WriteEmptyElement(wo.writer, kCgmEndMf), 0);
    EXPECT_EQ(wo.writer->status, 0);
    wo.Finish();
    EXPECT_EQ(wo.finishStatus, kCgmWriteSinkFailed);
  }
  {
    WriterOver wo(true);
    wo.sink.FailAfter(0);
    ASSERT_EQ(WriteEmptyElement(wo.writer, kCgmEndMf), 0);
    EXPECT_EQ(CgmWriterFlush(wo.writer), kCgmWriteSinkFailed);
    wo.Finish();
    EXPECT_EQ(wo.finishStatus, kCgmWriteSinkFailed) << "an earlier lost block still counts";
  }
}

TEST(Writer, InPlaceAndCreatedStartAlike) {
  WMemoryDataManagerF sink;
  CgmWriter inPlace;
  ASSERT_EQ(CgmWriterInit(&inPlace, &sink, 1), 0);
  CgmWriter* created = nullptr;
  ASSERT_EQ(CgmWriterCreate(&created, &sink, 1), 0);
  // Everything but the owned pointers.
  auto state = [](const CgmWriter& w) {
    // The order here must match the literal list below, since the values are compared by position.
    // Signed fields need the casts because braces reject narrowing.
    return std::vector<uint32_t>{static_cast<uint32_t>(w.status), w.encoding, w.vdcType, w.colourMode, w.lineWidthMode,
                                 w.markerSizeMode, w.edgeWidthMode, w.interiorStyleMode, w.colourPrecision,
                                 w.colourIndexPrecision, w.indexPrecision, w.integerPrecision, w.vdcIntegerPrecision,
                                 w.namePrecision, w.realPrecision, w.realDigits, w.vdcRealPrecision, w.vdcDigits,
                                 w.elementsWritten, static_cast<uint32_t>(w.depth), w.ownsAllocator};
  };
  EXPECT_EQ(state(inPlace), state(*created));
  EXPECT_EQ(state(inPlace), (std::vector<uint32_t>{0, 2, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 4, 0, 4, 0, 0, 1}));
  EXPECT_EQ(CgmWriterRelease(&inPlace), 0);
  EXPECT_EQ(CgmWriterDestroy(&created), 0);
  EXPECT_EQ(created, nullptr);
}

TEST(Writer, CountsElements) {
  WriterOver wo(false);
  CgmWriterCountElement(wo.writer, kCgmLine);
  CgmWriterCountElement(wo.writer, kCgmLine);
  CgmWriterCountElement(wo.writer, kCgmEndMf);
  EXPECT_EQ(wo.writer->elementsWritten, 3u);
  EXPECT_EQ(wo.writer->countByCode[kCgmLine], 2);
}

TEST(Writer, DivertedValuesNeitherPartitionNorWrap) {
  for (bool binary : {true, false}) {
    WriterOver wo(binary);
    ASSERT_EQ(CgmOutputDivert(wo.writer), 0);
    CgmElementWriteState d;
    CgmInitDivertedWriteState(&d, kCgmApsAttr);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(CgmWriteInteger(wo.writer, &d, kCgmIntInteger, 12345), 0);
    const uint8_t* bytes;
    uint64_t size;
    ASSERT_EQ(CgmOutputEndDiversion(wo.writer, &bytes, &size), 0);
    // In binary each integer takes 2 bytes; in text, 12345 takes five digits plus one separating
    // byte, giving 200 * 6 = 1200.
    EXPECT_EQ(size, binary ? 400u : 200u * 6) << binary;
    EXPECT_EQ(std::memchr(bytes, '\n', size), nullptr);
  }
}

}  // namespace
