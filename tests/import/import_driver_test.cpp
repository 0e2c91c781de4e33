/*
 * Runs the import command from start to end against recording services and checks its answer, the
 * message left in the record and the calls that reached the drawing port. Further checks cover
 * cleanup: a font mapping that was begun is ended on failure too, and a compressed import puts the
 * host's file name and handle back and deletes its copy. Damaged input is made by cutting a sample
 * at known element borders or by writing incomplete clear text. MapReadStatus is tested on its own
 * with a table.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filter/filter_messages.h"
#include "host/mbkresources/resource_texts.h"
#include "import/import_driver.h"
#include "tests/codec/codec_test_util.h"
#include "tests/import/import_test_support.h"

namespace {

using importtest::ImportRun;
using importtest::MetafileOnDisk;
using importtest::PortCall;

const std::string kOneLine = importtest::ClearText("LINE 0 0 1000 1000;\n");

TEST(ImportDriver, ImportsAClearTextMetafile) {
  ImportRun run;
  EXPECT_EQ(run.Run(kOneLine), 1) << platform::Utf16ToUtf8(run.Message());
  EXPECT_EQ(run.port.Count(PortCall::kPolyCurve), 1u);
  EXPECT_EQ(run.port.MessageCount(cgmimport::kUdiMsgBeginPage), 1u);
  EXPECT_EQ(run.port.MessageCount(cgmimport::kUdiMsgEndPage), 1u);
  EXPECT_EQ(run.fonts.begun, 1);
  EXPECT_EQ(run.fonts.ended, 1);
  // The holder must not keep a document once the command has returned.
  EXPECT_EQ(run.holder.document, nullptr);
}

TEST(ImportDriver, FlagWithoutReadingAnswersSuccessAndReadsNothing) {
  ImportRun run;
  // Run sets only the file name and handle in the record, so a flag set beforehand survives until
  // the import reads it.
  run.record.SetFlags(kFltFlagImportWithoutReading);
  EXPECT_EQ(run.Run(kOneLine), 1);
  EXPECT_TRUE(run.port.calls.empty());
  EXPECT_EQ(run.fonts.begun, 0);
}

TEST(ImportDriver, MissingFileOrPortFailsWithTheInvalidDataMessage) {
  {
    ImportRun run;
    run.record.SetFileHandle(platform::kInvalidFile);
    // Calls the import directly, because Run would replace the invalid handle with that of a real
    // file.
    EXPECT_EQ(cgmimport::ImportMetafileWith(run.holder, run.record, run.Services()), 0);
    EXPECT_EQ(run.record.GetErrorNo(), filter::kErrorMessageSet);
  }
  {
    ImportRun run;
    // Only the record loses its port; Services() still hands over a working one. The failure
    // therefore shows that the record itself is checked.
    run.record.SetUDIPort(nullptr);
    EXPECT_EQ(run.Run(kOneLine), 0);
    EXPECT_EQ(run.Message(), host::GetResourceText(filter::kKeyInvalidData));
  }
}

TEST(ImportDriver, FontMappingThatDoesNotStartFailsWithItsMessage) {
  ImportRun run;
  run.fonts.startFails = true;
  EXPECT_EQ(run.Run(kOneLine), 0);
  EXPECT_EQ(run.Message(), host::GetResourceText(filter::kKeyNotStarted));
  EXPECT_TRUE(run.port.calls.empty());
}

TEST(ImportDriver, MappingAnsweredMinusTwoEndsWithSuccessWithoutDrawing) {
  ImportRun run;
  // MapFonts returns this after the font pass has queued its requests. The import then stops
  // before drawing but still has to close the font list.
  run.fonts.mapAnswer = -2;
  EXPECT_EQ(run.Run(kOneLine), 1);
  EXPECT_EQ(run.port.Drawings(), 0u);
  EXPECT_EQ(run.fonts.ended, 1);
}

// Where each element of a binary metafile ends, partitions included.
std::vector<size_t> BinaryElementEnds(const std::string& cgm) {
  std::vector<size_t> ends;
  for (const cgmtest::BinaryElementAt& e : cgmtest::SplitBinaryElements(cgm)) ends.push_back(e.end);
  return ends;
}

std::string ReadSample(const char* name) {
  std::ifstream in(std::string(CGM_SAMPLES_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A binary file that stops after a whole element, its END METAFILE missing,
// imports what it holds; one cut inside an element (its header or its data)
// lost what followed and fails with the read error.
TEST(ImportDriver, ABinaryMetafileCutShortImportsOnlyWhenCutBetweenElements) {
  const std::string drawing = ReadSample("shapes.cgm");
  const std::vector<size_t> ends = BinaryElementEnds(drawing);
  ASSERT_GT(ends.size(), 20u);
  // The last element must end exactly at the end of the file, or the cut one byte short would
  // remove trailing bytes instead of damaging END METAFILE.
  ASSERT_EQ(ends.back(), drawing.size());
  // The drawing ends in a text, a text alignment, a second text, END
  // PICTURE and END METAFILE: cut after the alignment, before the text.
  const size_t at = ends.size() - 4;
  // With n elements, ends[n - 1] closes END METAFILE, ends[n - 2] END PICTURE and ends[n - 3] the
  // second text, so ends[n - 4] closes the alignment. The second text needs at least 8 bytes for
  // the cuts 1 and 5 bytes into it to fall in its header and its data.
  ASSERT_GE(ends[at + 1] - ends[at], 8u);
  struct Cut {
    const char* name;
    size_t length;
    int answer;
  } cuts[] = {
      {"after a whole element", ends[at], 1},
      {"inside a header", ends[at] + 1, 0},
      {"inside an element's data", ends[at] + 5, 0},
      {"one byte short of the end", drawing.size() - 1, 0},
  };
  for (const Cut& cut : cuts) {
    ImportRun run;
    EXPECT_EQ(run.Run(drawing.substr(0, cut.length)), cut.answer) << cut.name;
    if (cut.answer) {
      EXPECT_GT(run.port.Drawings(), 0u) << cut.name;
    } else {
      EXPECT_EQ(run.Message(), host::GetResourceText(filter::kKeyReadError)) << cut.name;
      // Nothing may be drawn here although whole elements precede the cut, because the font pass
      // reads the file before drawing begins.
      EXPECT_EQ(run.port.Drawings(), 0u) << cut.name;
    }
    EXPECT_EQ(run.fonts.ended, 1) << cut.name;
  }
}

TEST(ImportDriver, TheCorpusFileCutInItsPictureFailsWithAReadError) {
  const std::string path = std::string(CGM_CORPUS_DIR) + "/bad/techdraw_cut_half.cgm";
  if (!platform::FileExists(importtest::U16(path))) GTEST_SKIP() << "no corpus";
  ImportRun run;
  // The conversion to UTF-16 selects the constructor that opens an existing file and leaves it on
  // disk. A std::string would be taken as metafile content and written to a temporary file.
  MetafileOnDisk file(importtest::U16(path));
  EXPECT_EQ(run.Run(file), 0);
  EXPECT_EQ(run.Message(), host::GetResourceText(filter::kKeyReadError));
}

TEST(ImportDriver, AClearTextMetafileCutShortFailsWithAReadError) {
  ImportRun run;
  // Written out by hand because ClearText would append ENDPIC and ENDMF after the broken "LI".
  EXPECT_EQ(run.Run("BEGMF 'cut';\nBEGPIC 'p';\nVDCEXT 0 0 10 10;\nBEGPICBODY;\nLINE 0 0 10 10;\nLI"), 0);
  EXPECT_EQ(run.Message(), host::GetResourceText(filter::kKeyReadError));
  // The font pass meets the damage first: nothing is drawn.
  EXPECT_EQ(run.port.Drawings(), 0u);
}

// A file that ends before its BEGIN METAFILE is whole holds no metafile.
TEST(ImportDriver, NothingBeforeTheEndIsNoSuccess) {
  // The last case needs its explicit length: its first byte is zero, so the literal alone would
  // make an empty string and repeat the first case.
  for (const std::string& bytes : {std::string(), std::string("BEGMF 'never ends"), std::string("\0\x22\x03", 3)}) {
    ImportRun run;
    EXPECT_EQ(run.Run(bytes), 0) << bytes.size();
    EXPECT_EQ(run.Message(), host::GetResourceText(filter::kKeyReadError)) << bytes.size();
    EXPECT_EQ(run.fonts.ended, 1);
  }
}

TEST(ImportDriver, ARefusedDrawingLeavesTheInvalidDataMessage) {
  ImportRun run;
  // With failAfterDraws left at -1, this answer applies from the first drawing on.
  run.port.drawAnswer = cgmimport::kUdiFailed;
  EXPECT_EQ(run.Run(kOneLine), 0);
  EXPECT_EQ(run.record.GetErrorNo(), filter::kErrorMessageSet);
  EXPECT_EQ(run.Message(), host::GetResourceText(filter::kKeyInvalidData));
  EXPECT_EQ(run.fonts.ended, 1);
}

TEST(ImportDriver, ATextWithoutAFontNameFailsThePassWithoutAMessage) {
  ImportRun run;
  // The font list holds a single empty name. The picture argument is spelled out only to reach the
  // metafile argument behind it.
  const std::string file = importtest::ClearText("TEXT 0 0 FINAL 'x';\n", "VDCEXT 0 0 10 10;\n", "FONTLIST '';\n");
  EXPECT_EQ(run.Run(file), 0);
  EXPECT_EQ(run.record.GetErrorNo(), 0u);
  EXPECT_EQ(run.fonts.ended, 1);
}

// The outcome can depend on whether the pass is drawing: -8 succeeds while drawing and fails
// otherwise, whereas -15 succeeds in both. Message 0 means none, so -7 and the unknown -99 fail
// without one.
TEST(ImportDriver, ReadStatusesMapToTheirMessages) {
  struct Case {
    int status;
    bool drawing;
    bool success;
    int message;
  };
  const Case cases[] = {
      {0, false, true, 0},     {-15, false, true, 0},   {-15, true, true, 0},    {-8, true, true, 0},
      {-8, false, false, 0},   {-7, true, false, 0},    {-14, true, false, 14},  {-11, false, false, 14},
      {-10, true, false, 14},  {-9, true, false, 14},   {-2, false, false, 14},  {-13, true, false, 15},
      {-12, true, false, 15},  {-6, false, false, 15},  {-5, true, false, 15},   {-4, true, false, 15},
      {-3, true, false, 15},   {-1, true, false, 12},   {-99, true, false, 0},
  };
  for (const Case& c : cases) {
    const auto out = cgmimport::MapReadStatus(c.status, c.drawing);
    EXPECT_EQ(out.success, c.success) << c.status;
    EXPECT_EQ(out.message, c.message) << c.status;
  }
}

// The compressed-CGM filter: the record names the host's own file again when
// the command returns, whatever the outcome, and the copy is gone.
class CompressedImport : public ::testing::Test {
 protected:
  void Expect(int result, int decompressAnswer, bool available, const std::string& bytes) {
    ImportRun run;
    run.record.SetFilterID(kFltIdCompressedCgm);
    run.decompressor.answer = decompressAnswer;
    run.decompressor.available = available;
    MetafileOnDisk file(bytes);
    EXPECT_EQ(run.Run(file), result);
    EXPECT_EQ(run.record.GetFileName(), file.path());
    EXPECT_EQ(run.record.GetFileHandle(), file.handle());
    // The fake stores the target as soon as it is called, even if it then refuses. An empty target
    // means decompression was never asked for, so there is no copy to look for.
    if (!run.decompressor.lastTarget.empty()) {
      EXPECT_FALSE(platform::FileExists(run.decompressor.lastTarget));
    }
    // Compares the two counts instead of expecting 1, so that an import which stops before font
    // mapping passes as well.
    EXPECT_EQ(run.fonts.begun, run.fonts.ended);
  }
};

TEST_F(CompressedImport, Success) { Expect(1, 1, true, kOneLine); }
TEST_F(CompressedImport, DecompressionRefused) { Expect(0, 0, true, kOneLine); }
TEST_F(CompressedImport, PluginMissing) { Expect(0, 1, false, kOneLine); }
// Decompression succeeds and the unknown element then breaks the reading, so cleanup is checked
// with a copy already in use.
TEST_F(CompressedImport, ReadErrorAfterTheCopy) { Expect(0, 1, true, "BEGMF 'x';\nNOSUCHELEMENT;\n"); }
// Spelled out because Expect has no parameter for the port's answer.
TEST_F(CompressedImport, DrawingAborted) {
  ImportRun run;
  run.record.SetFilterID(kFltIdCompressedCgm);
  run.port.drawAnswer = cgmimport::kUdiFailed;
  MetafileOnDisk file(kOneLine);
  EXPECT_EQ(run.Run(file), 0);
  EXPECT_EQ(run.record.GetFileName(), file.path());
  EXPECT_FALSE(platform::FileExists(run.decompressor.lastTarget));
  EXPECT_EQ(run.fonts.ended, 1);
}

// Early success is a separate way out of the import, and it too must restore the record and remove
// the copy.
TEST_F(CompressedImport, MappingAnsweredMinusTwo) {
  ImportRun run;
  run.record.SetFilterID(kFltIdCompressedCgm);
  run.fonts.mapAnswer = -2;
  MetafileOnDisk file(kOneLine);
  EXPECT_EQ(run.Run(file), 1);
  EXPECT_EQ(run.record.GetFileName(), file.path());
  EXPECT_EQ(run.record.GetFileHandle(), file.handle());
  EXPECT_FALSE(platform::FileExists(run.decompressor.lastTarget));
  EXPECT_EQ(run.fonts.ended, 1);
}

}  // namespace
