// The export object's answers to the host between commands 5 and 7.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/cgm_export.h"
#include "filter/export_options.h"
#include "filter/filter_messages.h"
#include "host/fenflt/flt_clip_data.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

namespace {

using namespace filter;
using testing_support::ScopedEnv;
using testing_support::ScopedTempDir;

// An export begun for one version, writing into a file of the test.
class BegunExport {
 public:
  // Runs the two steps that have to come before any request. The header is written only if
  // BeginExport answered 1, and note that the two report success differently, 1 and 0. A test must
  // check ok() before it uses the export.
  BegunExport(const ScopedTempDir& dir, uint32_t version) {
    auto options = std::make_unique<CGM_EXP_DATA>();
    options->version = version;
    record_.SetOptions(std::move(options));
    record_.SetFileName(platform::Utf8ToUtf16(dir.File("Out.cgm")));
    record_.SetPageRect({0, 100000, 200000, 0});
    ok_ = export_.BeginExport(&record_) == 1 && export_.WriteMetafileHeader(record_.GetFileName()) == 0;
  }
  bool ok() const { return ok_; }
  // With this operator and the next the wrapper is used like a pointer, so &*e is the address of
  // the export itself.
  WCgmExport& operator*() { return export_; }
  WCgmExport* operator->() { return &export_; }
  FLTCLIPDATA& record() { return record_; }

 private:
  // Declared before the export, so it is destroyed after it: the export was begun with a pointer
  // to this record.
  FLTCLIPDATA record_;
  WCgmExport export_;
  bool ok_ = false;
};

class ExportRequestsTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
  // Has to follow dir_, because its value is taken from that folder's path.
  ScopedEnv tmp_{"TMPDIR", dir_.path().c_str()};
};

TEST_F(ExportRequestsTest, OutlinesTakenUnlessNoLineTypeDrawsThem) {
  struct Case {
    const char* what;
    uint16_t type;
    std::vector<uint32_t> dashes;
    uint8_t adjusted;
    uint16_t calligraphic;
    int32_t answer;
  } cases[] = {
      {"none", kOutlineNone, {}, 0, 0, 1},
      {"solid", kOutlineSolid, {}, 0, 0, 1},
      {"nine dashes", kOutlineDashed, {3, 1, 3, 1, 3, 1, 3, 1, 1}, 0, 0, 1},
      {"dashes fitted to corners", kOutlineDashed, {4, 1}, 1, 0, 0},
      {"a dot of no length", kOutlineDashed, {0, 2}, 0, 0, 0},
      {"calligraphic", kOutlineSolid, {}, 0, 1, 0},
      {"unknown type", 3, {}, 0, 0, 0},
  };
  // Settings without definitions write the nearest standard type instead
  // of having the host draw the line solid.
  for (uint32_t version : {0u, 3u, 4u, 13u}) {
    BegunExport e(dir_, version);
    ASSERT_TRUE(e.ok());
    // Without an outline to judge the answer is 0. A missing fill, in the next test, is answered
    // with 1.
    EXPECT_EQ(e->QueryCapability(17, nullptr), 0);
    for (const Case& c : cases) {
      VGE_OUTLINE outline;
      outline.type = c.type;
      outline.dashes = c.dashes;
      outline.dashAdjusted = c.adjusted;
      outline.calligraphic = c.calligraphic;
      // The answer depends on the outline alone and must be the same for all four versions.
      EXPECT_EQ(e->QueryCapability(17, &outline), c.answer) << c.what << " version " << version;
    }
  }
}

TEST_F(ExportRequestsTest, CapabilitiesFollowTheProfile) {
  struct Case {
    uint32_t version;
    // Expected answers that differ by version: protection stands for codes 2 and 10, layers for
    // code 72 and activeCgm for code 32.
    int32_t protection, layers, activeCgm;
  } cases[] = {{0, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 1}, {5, 1, 1, 0}, {13, 1, 1, 0}};
  for (const auto& c : cases) {
    BegunExport e(dir_, c.version);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e->QueryCapability(2, nullptr), c.protection) << c.version;
    EXPECT_EQ(e->QueryCapability(10, nullptr), c.protection) << c.version;
    EXPECT_EQ(e->QueryCapability(72, nullptr), c.layers) << c.version;
    EXPECT_EQ(e->QueryCapability(32, nullptr), c.activeCgm) << c.version;
    for (uint32_t always : {6u, 7u, 9u, 14u, 18u, 19u, 25u, 29u, 43u, 48u}) EXPECT_EQ(e->QueryCapability(always, nullptr), 1);
    for (uint32_t never : {0u, 3u, 73u, 1000u}) EXPECT_EQ(e->QueryCapability(never, nullptr), 0);
    VGE_FILL fill;
    // Asked in general, without a fill, the answer is yes; with a fill at hand its type decides,
    // and a hatch is refused.
    EXPECT_EQ(e->QueryCapability(4, nullptr), 1);
    for (uint16_t type : {kFillNone, kFillUniform}) {
      fill.type = type;
      EXPECT_EQ(e->QueryCapability(4, &fill), 1) << type;
    }
    fill.type = kFillHatch;
    EXPECT_EQ(e->QueryCapability(4, &fill), 0);
    // Capability queries reach the export as escape 0.
    PIQueryRecord query{72, nullptr};
    // The query record is unpacked, so the answer has to equal the direct query for code 72 above.
    EXPECT_EQ(e->PIEscape(0, &query), c.layers);
    EXPECT_EQ(e->PIEscape(6, &query), 1);
    EXPECT_EQ(e->PIEscape(5, &query), 0);
  }
}

TEST_F(ExportRequestsTest, EscapeWithoutDataIsReported) {
  BegunExport e(dir_, 0);
  ASSERT_TRUE(e.ok());
  // Code 6 answers 1 when it gets data. With null it answers 0 and also leaves a message in the
  // record.
  EXPECT_EQ(e->PIEscape(6, nullptr), 0);
  EXPECT_EQ(e.record().GetErrorNo(), kErrorMessageSet);
}

TEST_F(ExportRequestsTest, InformationCodes) {
  for (uint32_t version : {5u, 14u, 13u}) {
    BegunExport e(dir_, version);
    ASSERT_TRUE(e.ok());
    for (uint32_t code : {15u, 18u, 50u}) EXPECT_EQ(e->PIGetInfo(code, nullptr), 1);
    std::vector<std::u16string> keys;
    // The vector is filled through an untyped pointer, so the caller must pass exactly this type
    // for code 54.
    const int32_t answer = e->PIGetInfo(54, &keys);
    // Version 5 names its key gnbr, version 14 names it ICN, and version 13 has none, which makes
    // the answer 0.
    const std::vector<std::u16string> expected =
        version == 5 ? std::vector<std::u16string>{u"gnbr"}
                     : version == 14 ? std::vector<std::u16string>{u"ICN"} : std::vector<std::u16string>{};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(answer, keys.empty() ? 0 : 1);
    EXPECT_EQ(e->PIGetInfo(54, nullptr), 0);
  }
}

struct ProgressLog {
  std::vector<int32_t> values;
  WCgmExport* port = nullptr;
  // Starts at -1, so the 0 expected later can only come from a request made inside the callback.
  int32_t endPageAnswer = -1;
};

// Answers 0 although the test expects PIProgress to return 1, which shows that the callback's
// answer is not passed on.
int Progress(UDIPORT*, int32_t value, void* argument) {
  static_cast<ProgressLog*>(argument)->values.push_back(value);
  return 0;
}

// The host calls back into the port while it checks for an abort.
int CheckAbort(UDIPORT*, int32_t value, void* argument) {
  auto* log = static_cast<ProgressLog*>(argument);
  // Stored negated, so one list shows which of the two callbacks ran: 40 came from Progress and
  // -50 from CheckAbort.
  log->values.push_back(-value);
  log->endPageAnswer = log->port->PIRequest(12, nullptr);
  return 1;
}

TEST_F(ExportRequestsTest, ProgressReachesTheHostAndTheBusyFlagHoldsThePage) {
  BegunExport e(dir_, 2);
  ASSERT_TRUE(e.ok());
  ProgressLog log;
  log.port = &*e;
  PIProgressRecord progress;
  progress.progress = Progress;
  progress.progressCheckAbort = CheckAbort;
  progress.argument = &log;
  // The record is stored and yet answered with 202, the same number that unhandled codes get, so
  // the answer does not show that it was kept.
  EXPECT_EQ(e->PIRequest(133, &progress), 202);
  PIProgressRecord back;
  EXPECT_EQ(e->PIGetInfo(38, &back), 1);
  EXPECT_EQ(back.argument, &log);

  EXPECT_EQ(e->PIRequest(11, nullptr), 0);
  EXPECT_TRUE(e->PictureOpen());
  EXPECT_EQ(e->PIProgress(40), 1);
  EXPECT_EQ(e->PIProgressCheckAbort(50), 0);  // whatever the host answered
  EXPECT_EQ(log.values, (std::vector<int32_t>{40, -50}));
  // The request made inside the callback answers 0, just like one that ends the page. Only
  // PictureOpen tells that it was held back.
  EXPECT_EQ(log.endPageAnswer, 0);
  EXPECT_TRUE(e->PictureOpen());  // the end of the page waited for the host
  // Once the callback has returned, the same request ends the picture and the page.
  EXPECT_EQ(e->PIRequest(12, nullptr), 0);
  EXPECT_FALSE(e->PictureOpen());
  EXPECT_FALSE(e->PageOpen());
}

TEST_F(ExportRequestsTest, ObjectNameAndUnknownRequests) {
  BegunExport e(dir_, 2);
  ASSERT_TRUE(e.ok());
  // Three outcomes: no record gives 200, a record with byte 4 set gives 202, and one with byte 4
  // zero gives 0.
  EXPECT_EQ(e->PIRequest(39, nullptr), 200);
  uint8_t record[24] = {};
  record[4] = 1;
  EXPECT_EQ(e->PIRequest(39, record), 202);
  record[4] = 0;
  EXPECT_EQ(e->PIRequest(39, record), 0);
  for (uint32_t code : {4u, 62u}) EXPECT_EQ(e->PIRequest(code, nullptr), 0);
  EXPECT_EQ(e->PIRequest(10, nullptr), 202);
  EXPECT_EQ(e->PIRequest(122, nullptr), 0);
  // Codes 1 and 3 need a record, and without one they answer 100.
  EXPECT_EQ(e->PIRequest(1, nullptr), 100);
  EXPECT_EQ(e->PIRequest(3, nullptr), 100);
}

TEST_F(ExportRequestsTest, MetricFactorAndPageBound) {
  struct Case {
    uint32_t precision;
    HostRect pageSize;
    double factor;
  } cases[] = {
      {1, {0, 0, 2159000, 2794000}, 0.0001},
      {0, {0, 0, 2159000, 2794000}, 0.0254},
      // The widest page of 32-bit host units stays within 2^31 VDC units.
      {1, {-2147483647 - 1, 0, 2147483647, 10}, 0.0001},
  };
  for (const auto& c : cases) {
    // Built by hand and not with BegunExport, because precision and page size must be set before
    // the export begins.
    FLTCLIPDATA record;
    auto options = std::make_unique<CGM_EXP_DATA>();
    options->cgmPrecision = c.precision;
    record.SetOptions(std::move(options));
    record.SetFileName(platform::Utf8ToUtf16(dir_.File("Scale.cgm")));
    record.SetPageSizeRect(c.pageSize);
    WCgmExport e;
    ASSERT_EQ(e.BeginExport(&record), 1);
    ASSERT_EQ(e.WriteMetafileHeader(record.GetFileName()), 0);
    // The scale is read from the current picture, so a page has to be begun first.
    ASSERT_EQ(e.PIRequest(11, nullptr), 0);
    // The tolerance grows with the factor, so both 0.0001 and 0.0254 are checked to about nine
    // digits.
    EXPECT_NEAR(e.Document().currentPicture.metricScaleFactor, c.factor, c.factor * 1e-9);
    // The host scale is 1 / (factor * 10000): factor 0.0001 gives 1 and 0.0254 gives 1/254, about
    // 0.00394.
    EXPECT_NEAR(e.HostToVdc().a * c.factor * 10000.0, 1.0, 1e-9);
  }
}

TEST_F(ExportRequestsTest, AttributesAreWrittenOncePerPicture) {
  BegunExport e(dir_, 2);
  ASSERT_TRUE(e.ok());
  ASSERT_EQ(e->PIRequest(11, nullptr), 0);
  const CgmWriter* w = e->FirstPassWriter();
  e->Document().currentState.lineColour = DirectColour(10, 20, 30);
  // Counted after the picture has opened, so the elements written by opening it do not disturb the
  // comparison.
  const uint16_t before = w->countByCode[kCgmLineColr];
  EXPECT_TRUE(e->WriteLineColour());
  // The same colour a second time still reports success but writes no element, so the count rises
  // by one and not by two.
  EXPECT_TRUE(e->WriteLineColour());
  EXPECT_EQ(w->countByCode[kCgmLineColr], before + 1);
  ASSERT_EQ(e->PIRequest(12, nullptr), 0);
  ASSERT_EQ(e->PIRequest(11, nullptr), 0);
  EXPECT_TRUE(e->WriteLineColour());
  EXPECT_EQ(w->countByCode[kCgmLineColr], before + 1 + 1 + 1);  // the new picture's default colours, then ours
}

TEST_F(ExportRequestsTest, ColourModesAndTables) {
  BegunExport e(dir_, 1);  // CGM version 2 allows indexed colour
  ASSERT_TRUE(e.ok());
  // Set before request 11, so that the picture opens with indexed colour.
  e->Options()->colorMode = 0;
  ASSERT_EQ(e->PIRequest(11, nullptr), 0);
  EXPECT_EQ(e->GetColourSelectionMode(), 0u);
  ASSERT_EQ(e->ColourTables().size(), 1u);
  EXPECT_EQ(e->FindColourIndex({255, 255, 255}), 0u);  // the default colours' white
  const CgmWriter* w = e->FirstPassWriter();
  const uint16_t modes = w->countByCode[kCgmColrMode];
  EXPECT_TRUE(e->PushColourSelectionMode(0, false));
  EXPECT_EQ(w->countByCode[kCgmColrMode], modes);  // the same mode writes nothing
  EXPECT_TRUE(e->PushColourSelectionMode(1, false));
  EXPECT_EQ(w->countByCode[kCgmColrMode], modes + 1);
  EXPECT_TRUE(e->PopColourSelectionMode());
  // Popping goes back from mode 1 to mode 0, and that change has to be written as well, hence a
  // second element.
  EXPECT_EQ(w->countByCode[kCgmColrMode], modes + 2);
  // An indexed image's own table: the pop starts a new table for later shapes.
  EXPECT_TRUE(e->PushColourSelectionMode(0, true));
  EXPECT_EQ(e->ColourTables().size(), 2u);
  EXPECT_TRUE(e->PopColourSelectionMode());
  EXPECT_EQ(e->ColourTables().size(), 3u);
  // The lookup uses the newest table only. That table is still empty, so the white found earlier
  // is no longer there.
  EXPECT_EQ(e->FindColourIndex({255, 255, 255}), std::nullopt);
  EXPECT_TRUE(e->PopColourSelectionMode());  // the picture's own entry
  EXPECT_TRUE(e->PopColourSelectionMode());
  // Pushing the mode already in force wrote nothing but still added an entry. That entry and the
  // picture's own account for the two pops above; now the stack is empty and the pop fails.
  EXPECT_FALSE(e->PopColourSelectionMode());
}

TEST_F(ExportRequestsTest, FiguresExceptUnderActiveCgm) {
  for (uint32_t version : {2u, 3u}) {
    BegunExport e(dir_, version);
    ASSERT_TRUE(e.ok());
    ASSERT_EQ(e->PIRequest(11, nullptr), 0);
    const CgmWriter* w = e->FirstPassWriter();
    EXPECT_TRUE(e->WriteBeginFigure());
    EXPECT_TRUE(e->WriteEndFigure());
    // For version 3 both calls still report success but write nothing, so callers need no case of
    // their own for it.
    EXPECT_EQ(w->countByCode[kCgmBegFigure], version == 3 ? 0 : 1) << version;
    EXPECT_EQ(w->countByCode[kCgmEndFigure], version == 3 ? 0 : 1) << version;
  }
}

TEST(NamedColoursTest, TheEightNames) {
  const auto& table = GetNamedColourTable();
  EXPECT_EQ(table.size(), 8u);
  EXPECT_EQ(table.at(u"magenta"), host::CLR_COLORSPEC::MakeRGB(255, 0, 255));
  EXPECT_EQ(table.at(u"black"), host::CLR_COLORSPEC::MakeRGB(0, 0, 0));
  EXPECT_EQ(table.count(u"White"), 0u);  // names are lower case
}

}  // namespace
