// cgmhost options, automation and --option: the export options dialog and
// the automation object driven from the command line, and the rescaled
// export that "Output Precision" 0 asks for.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "host/mbkutils/ini_parser.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"
#include "tests/integration/run_program.h"

namespace {

using testing_support::RunProgram;

const std::string kCgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";
const std::string kSamples = CGM_SAMPLES_DIR;

// Finds line anywhere in out, also in the middle of a longer line. Callers that need an exact
// value end it with a newline, so that "Version = 3" does not match a 30.
bool Has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

// Keeps the settings folder inside the test's own temporary folder, so what one test saves is not
// seen by another. The folder is only named here, not made.
class CgmhostOptions : public ::testing::Test {
 protected:
  std::string Settings() const { return dir_.path() + "/settings"; }
  std::u16string SettingsFile() const { return platform::Utf8ToUtf16(Settings() + "/cgmhost.ini"); }

  testing_support::ScopedTempDir dir_;
};

TEST_F(CgmhostOptions, ShowListsEveryPropertyWithItsValueAndEnabling) {
  // The target's stem, panel-7, becomes the identifier text. FileEncoding is disabled because this
  // setting has the binary encoding alone.
  const auto r = RunProgram({kCgmhost, "options", "show", "--setting", "grex-2.4", "--target", "/x/panel-7.cgm"});
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "MetafileIDText = panel-7 (enabled)")) << r.out;
  EXPECT_TRUE(Has(r.out, "ProfileSelected = grex-2.4 (enabled)")) << r.out;
  EXPECT_TRUE(Has(r.out, "FileEncoding = binary (disabled)")) << r.out;
  EXPECT_TRUE(Has(r.out, "CharacterSetMode = mode-0 (enabled)")) << r.out;
  EXPECT_TRUE(Has(r.out, "MetafileIDLabel = Graphic number (gnbr) (enabled, read-only)")) << r.out;
}

TEST_F(CgmhostOptions, SetSavesThroughTheDialogAndRefusesWhatTheSettingDisables) {
  auto r = RunProgram({kCgmhost, "options", "set", "--setting", "v3", "--settings-dir", Settings(),
                       "FileEncoding=clear-text", "TypeSelected=utf-8"});
  EXPECT_EQ(r.exitStatus, 1) << r.out;  // the type is for the profiles only
  // The first assignment was valid, yet it must not be saved when the second is refused: an empty
  // value means that the key was not written.
  EXPECT_EQ(host::IniParser::ReadString(SettingsFile(), u"CGM_VERSION_3", u"Export Encoding"), u"");
  r = RunProgram({kCgmhost, "options", "set", "--setting", "v3", "--settings-dir", Settings(),
                  "FileEncoding=clear-text", "ColorModeSelected=indexed"});
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(host::IniParser::ReadString(SettingsFile(), u"CGM_VERSION_3", u"Export Encoding"), u"1");
  EXPECT_EQ(host::IniParser::ReadString(SettingsFile(), u"CGM_VERSION_3", u"Color Mode"), u"0");
  // What was saved is what the next dialog shows.
  r = RunProgram({kCgmhost, "options", "show", "--settings-dir", Settings()});
  EXPECT_TRUE(Has(r.out, "FileEncoding = clear-text (enabled)")) << r.out;
}

TEST_F(CgmhostOptions, AutomationGetsSetsAndInvokes) {
  // The verbs run in the order given and on one object, so a get sees the sets before it.
  auto r = RunProgram({kCgmhost, "automation", "export", "--setting", "acgm", "get", "Version", "set",
                       "OutputPrecision=0", "get", "OutputPrecision", "set", "ExportLayers=false", "get",
                       "ExportLayers", "get", "HasDialog"});
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  // The number of the setting acgm, not the version 4 of the metafile it writes.
  EXPECT_TRUE(Has(r.out, "Version = 3\n")) << r.out;
  // The set of 0 does not take effect for acgm: the property still reads 1, and the run succeeds
  // all the same.
  EXPECT_TRUE(Has(r.out, "OutputPrecision = 1\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "ExportLayers = false\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "HasDialog = true\n")) << r.out;
  r = RunProgram({kCgmhost, "automation", "export", "invoke", "InvokeDataCallback", "get", "Version"});
  EXPECT_EQ(r.exitStatus, 1) << r.out;
  r = RunProgram({kCgmhost, "automation", "import", "set", "Options=parts.xml", "get", "Options"});
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "Options = \"parts.xml\"")) << r.out;
}

// Picks the numbers out of a text in order: "M-1.5,20" gives -1.5 and 20. Exponents are not
// understood, so 1e+06 gives 1 and 6.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> out;
  for (size_t i = 0; i < text.size();) {
    // A minus counts only with a digit right after it. The cast to unsigned char is needed because
    // isdigit is undefined for negative values.
    const bool minus = text[i] == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
    if (!minus && !std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
    out.push_back(std::stod(text.substr(i, end - i)));
    i = end;
  }
  return out;
}

// Takes every stroke-dasharray attribute out of text and returns them.
std::string TakeDashArrays(std::string* text) {
  static const std::string kAttribute = "stroke-dasharray=\"";
  std::string taken;
  // Erasing closes the gap, so the next search starts at the same position. An attribute without
  // its closing quote ends the loop and stays in the text.
  for (size_t at = text->find(kAttribute); at != std::string::npos; at = text->find(kAttribute, at)) {
    const size_t end = text->find('"', at + kAttribute.size());
    if (end == std::string::npos) break;
    taken += text->substr(at, end + 1 - at) + " ";
    text->erase(at, end + 1 - at);
  }
  return taken;
}

// The rescaled export reads back with integer VDC and draws what the
// unscaled one draws, within the rewrite's resolution.
TEST_F(CgmhostOptions, OutputPrecisionZeroRescalesAndKeepsThePicture) {
  const std::string real = dir_.File("real.cgm"), integer = dir_.File("integer.cgm");
  for (const auto& [out, precision] : {std::pair{real, "1"}, std::pair{integer, "0"}}) {
    const auto r = RunProgram({kCgmhost, "convert", kSamples + "/shapes.cgm", "-o", out, "--setting", "webcgm-2.1", "--option",
                               std::string("Output Precision=") + precision},
                              {"CGMHOST_FIXED_DATE=2024-01-01"});
    ASSERT_EQ(r.exitStatus, 0) << r.out;
  }
  const auto dumpReal = RunProgram({kCgmhost, "dump", real});
  const auto dumpInteger = RunProgram({kCgmhost, "dump", integer});
  EXPECT_TRUE(Has(dumpReal.out, "VdcType 1")) << dumpReal.out;
  EXPECT_TRUE(Has(dumpInteger.out, "VdcType 0")) << dumpInteger.out;
  EXPECT_TRUE(Has(dumpInteger.out, "status 0 (complete)")) << dumpInteger.out;
  // Starts at the first picture body so that numbers in the descriptors before it are not held to
  // 16 bits.
  for (double v : Numbers(dumpInteger.out.substr(dumpInteger.out.find("BegPicBody"))))
    EXPECT_LE(std::fabs(v), 32767) << "a value beyond 16 bits";

  // Dashes are multiples of the line width, so the width's rounding grows
  // with them: they are compared relative to their size, the rest absolutely.
  std::vector<double> drawn[2], dashes[2];
  int i = 0;
  for (const std::string& in : {real, integer}) {
    const std::string svg = dir_.File("drawn" + std::to_string(i) + ".svg");
    const auto r = RunProgram({kCgmhost, "import", in, "-o", svg});
    ASSERT_EQ(r.exitStatus, 0) << r.out;
    std::string text = testing_support::ReadAll(svg);
    // This has to come before the next line, since it removes the dashes from text. i is 0 for the
    // real file and 1 for the integer one, and moves on only after its last use.
    dashes[i] = Numbers(TakeDashArrays(&text));
    drawn[i++] = Numbers(text);
  }
  ASSERT_EQ(dashes[0].size(), dashes[1].size());
  // A dash of 10 may differ by 0.03 * 10 + 0.0501 = 0.3501, one of 1 by 0.0801.
  for (size_t k = 0; k < dashes[0].size(); ++k)
    EXPECT_NEAR(dashes[0][k], dashes[1][k], 0.03 * dashes[0][k] + 0.0501) << "dash " << k;
  ASSERT_EQ(drawn[0].size(), drawn[1].size());
  // Guards against two nearly empty drawings that would agree trivially.
  ASSERT_GT(drawn[0].size(), 100u);
  // The rewrite resolves 0.1 mm or finer: rounding moves a point by at most
  // half of that, 0.05 mm (the SVG is in millimetres).
  size_t apart = 0;
  // Every difference beyond the limit is counted, but only the first four are reported, as ++apart
  // < 5 fails from the fifth on.
  for (size_t k = 0; k < drawn[0].size(); ++k)
    if (std::fabs(drawn[0][k] - drawn[1][k]) > 0.0501 && ++apart < 5)
      ADD_FAILURE() << "value " << k << ": " << drawn[0][k] << " and " << drawn[1][k];
  EXPECT_EQ(apart, 0u);
}

}  // namespace
