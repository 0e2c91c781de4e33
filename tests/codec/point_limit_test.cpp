// The reader's point limit: an element that holds more points than the host
// allows fails for want of memory, in both encodings and for every family
// that gathers points, while one at the limit is delivered whole.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "callback_capture.h"
#include "codec/vocabulary.h"
#include "codec_test_util.h"

using namespace cgmtest;

namespace {

// The point count of every list delivered, in order.
CgmCallbackResult CountPoints(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  // The address of the vector travels through the reader as the integer user data that ReadThrough
  // passes in.
  auto* counts = reinterpret_cast<std::vector<uint32_t>*>(info->userData);
  // Polygon sets arrive in a structure of their own, so the element code has to be tested before
  // the argument is fetched.
  if (info->elementCode == kCgmPolygonSet) counts->push_back(va_arg(ap, CgmPolygonSet*)->count);
  else counts->push_back(va_arg(ap, CgmPointList*)->count);
  va_end(ap);
  return 0;
}

// The outcome of one read. The vector gets one entry for each callback, so it stays empty when the
// element fails before delivery.
struct LimitedRead {
  int status = 0;
  std::vector<uint32_t> counts;
};

// The limit and the callbacks are set before the read starts. The address of out.counts is needed
// only while CgmReaderRead runs, so returning the structure afterwards is harmless.
LimitedRead ReadThrough(CgmReader* reader, uint64_t limit) {
  LimitedRead out;
  CgmReaderSetPointLimit(reader, limit);
  for (int32_t code : {kCgmLine, kCgmPolygon, kCgmPolygonSet}) CgmReaderSetCallback(reader, code, CountPoints);
  out.status = CgmReaderRead(reader, 0, reinterpret_cast<uint64_t>(&out.counts));
  return out;
}

// The reader belongs to the local wrapper and ends with it; the result holds only plain numbers
// and can outlive both.
LimitedRead ReadWithLimit(const std::vector<uint8_t>& bytes, uint64_t limit) {
  ReaderOver over(bytes);
  return ReadThrough(over.reader, limit);
}

// Has the same signature as ReadWithLimit, so the test can loop over both as function pointers.
LimitedRead ReadFileWithLimit(const std::vector<uint8_t>& bytes, uint64_t limit) {
  FileReaderOver over(bytes);
  return ReadThrough(over.reader, limit);
}

// Writes the points (0,1), (1,1), (2,1) and so on in 16-bit values. A point takes 4 bytes, or 6
// with an edge flag, so 300 points take 1200 or 1800 bytes.
std::vector<uint8_t> BinaryPoints(uint32_t count, bool withFlags) {
  std::vector<uint8_t> params;
  for (uint32_t i = 0; i < count; ++i) {
    params = Cat({params, I16(static_cast<int32_t>(i)), I16(1)});
    if (withFlags) params = Cat({params, I16(1)});
  }
  return params;
}

std::vector<uint8_t> BinaryMetafile(int cls, int id, const std::vector<uint8_t>& params) {
  return Cat({BinaryElement(0, 1, ShortString("m")), BinaryElement(cls, id, params), BinaryElement(0, 2, {})});
}

// Each point starts with a blank, so the result can be appended directly to an element name: two
// flagged points give " 0,1 VIS 1,1 VIS".
std::string TextPoints(uint32_t count, bool withFlags) {
  std::string s;
  for (uint32_t i = 0; i < count; ++i) s += " " + std::to_string(i) + ",1" + (withFlags ? " VIS" : "");
  return s;
}

std::vector<uint8_t> TextMetafile(const std::string& name, const std::string& points) {
  return Bytes("BEGMF 'm';\n" + name + points + ";\nENDMF;\n");
}

TEST(PointLimit, ElementsBeyondTheLimitFailInBothEncodings) {
  struct Case {
    const char* name;
    // The lambdas below capture nothing, which allows them to convert to this plain function
    // pointer.
    std::vector<uint8_t> (*make)(uint32_t count);
  };
  const Case cases[] = {
      {"binary polyline", [](uint32_t n) { return BinaryMetafile(4, 1, BinaryPoints(n, false)); }},
      {"binary polygon set", [](uint32_t n) { return BinaryMetafile(4, 8, BinaryPoints(n, true)); }},
      {"clear-text polygon", [](uint32_t n) { return TextMetafile("POLYGON", TextPoints(n, false)); }},
      {"clear-text polygon set", [](uint32_t n) { return TextMetafile("POLYGONSET", TextPoints(n, true)); }},
  };
  for (const Case& c : cases) {
    for (auto read : {ReadWithLimit, ReadFileWithLimit}) {
      SCOPED_TRACE(std::string(c.name) + (read == ReadFileWithLimit ? " from a file" : " from memory"));
      // Exactly 300 points under a limit of 300 must pass, so the limit is inclusive.
      const LimitedRead at = read(c.make(300), 300);
      EXPECT_EQ(at.status, 0);
      EXPECT_EQ(at.counts, std::vector<uint32_t>{300});

      // One point more fails, and the empty list of counts shows that no shortened list was
      // delivered.
      const LimitedRead beyond = read(c.make(301), 300);
      EXPECT_EQ(beyond.status, kCgmReadNoMemory);
      EXPECT_TRUE(beyond.counts.empty());

      // A limit of 0 means no limit. The same 301 points now pass, which shows that the failure
      // above came from the limit and not from the data.
      const LimitedRead unlimited = read(c.make(301), 0);
      EXPECT_EQ(unlimited.status, 0);
      EXPECT_EQ(unlimited.counts, std::vector<uint32_t>{301});
    }
  }
}

}  // namespace
