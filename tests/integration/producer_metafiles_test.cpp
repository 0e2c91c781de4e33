// Metafiles from other producers (plotutils, gnuplot, fig2dev), made on the
// spot when the programs are installed, through command 1 into the host
// document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "filter/filter_entry.h"
#include "host/document/host_document.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fengfx/udi_port.h"
#include "platform/file.h"
#include "platform/wide_text.h"
#include "tests/host/document_import.h"
#include "tests/integration/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

// Fixture that gives the tests a scratch folder and an import into a fresh host document. The
// process id in the folder name keeps test processes running at the same time apart. Tests within
// one process reuse the name, so TearDown must empty it between them, and it also runs after a
// skip.
class ProducerMetafiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("producers_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Takes a full path and does not search PATH, so a program installed elsewhere makes its test
  // skip.
  static bool Have(const char* program) { return fs::exists(program); }

  static int Import(const std::string& path, host::HostDocument* doc) {
    return testing_support::ImportIntoDocument(path, doc);
  }

  fs::path dir_;
};

// Looks through the nodes for one visible outline of exactly this colour, with no tolerance. Style
// and outline may both be absent, and an outline of type none is passed over even if its colour
// matches.
bool HasStroke(const host::HostDocument& doc, const host::CLR_COLORSPEC& colour) {
  bool found = false;
  doc.ForEach([&](const host::DocNode& n, int) {
    if (n.style && n.style->outline && n.style->outline->type != kOutlineNone && n.style->outline->colour == colour)
      found = true;
  });
  return found;
}

// Only a uniform fill counts: a pattern or gradient containing the colour does not match.
bool HasFill(const host::HostDocument& doc, const host::CLR_COLORSPEC& colour) {
  bool found = false;
  doc.ForEach([&](const host::DocNode& n, int) {
    if (n.style && n.style->fill && n.style->fill->type == kFillUniform && n.style->fill->colour == colour) found = true;
  });
  return found;
}

TEST_F(ProducerMetafiles, Fig2devShapesKeepTheirColours) {
  if (!Have("/usr/bin/fig2dev")) GTEST_SKIP() << "no fig2dev";
  // In the FIG format pen colour 4 is red and fill colour 2 with area fill 20 is solid green,
  // hence the two colours expected below. The temporary stream closes at the end of the statement,
  // so the file is complete before fig2dev reads it.
  std::ofstream(Path("shapes.fig")) << "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n"
                                       "2 1 0 2 4 7 50 -1 -1 0.000 0 0 -1 0 0 3\n\t 1200 1200 3600 2400 1200 3600\n"
                                       "2 3 0 1 0 2 50 -1 20 0.000 0 0 -1 0 0 5\n"
                                       "\t 4200 1200 6000 1200 6000 3000 4200 3000 4200 1200\n";
  ASSERT_EQ(RunProgram({"/usr/bin/fig2dev", "-L", "cgm", Path("shapes.fig"), Path("shapes.cgm")}).exitStatus, 0);
  host::HostDocument doc;
  ASSERT_EQ(Import(Path("shapes.cgm"), &doc), 1);
  EXPECT_EQ(doc.ObjectCount(), 2u);
  EXPECT_TRUE(HasStroke(doc, host::CLR_COLORSPEC::MakeRGB(255, 0, 0)));
  EXPECT_TRUE(HasFill(doc, host::CLR_COLORSPEC::MakeRGB(0, 255, 0)));
}

TEST_F(ProducerMetafiles, GnuplotBoxesAndLines) {
  if (!Have("/usr/bin/gnuplot")) GTEST_SKIP() << "no gnuplot";
  const std::string script = "set terminal cgm color; set output '" + Path("plot.cgm") +
                             "'; set style fill solid; plot sin(x) with lines, cos(x) with boxes";
  ASSERT_EQ(RunProgram({"/usr/bin/gnuplot", "-e", script}).exitStatus, 0);
  host::HostDocument doc;
  ASSERT_EQ(Import(Path("plot.cgm"), &doc), 1);
  // Gnuplot samples a function at 100 points by default, so the boxes alone give about 100 paths;
  // the curve and axes take the count higher.
  EXPECT_GT(doc.CountKind(host::NodeKind::Path), 100u);
  ASSERT_EQ(doc.pages.size(), 1u);
}

TEST_F(ProducerMetafiles, PlotutilsInBothEncodings) {
  if (!Have("/usr/bin/graph")) GTEST_SKIP() << "no plotutils";
  std::ofstream(Path("data.txt")) << "0 0\n1 1\n2 0\n3 1\n";
  size_t objects[2] = {0, 0};
  // Pass 0 makes the binary file and pass 1 the clear text one, from the same data and options.
  for (int clear = 0; clear < 2; ++clear) {
    const std::string out = Path(clear ? "text.cgm" : "binary.cgm");
    const auto made = RunProgram({"/usr/bin/graph", "-T", "cgm", "-C", Path("data.txt")},
                                 clear ? std::vector<std::string>{"CGM_ENCODING=clear_text"} : std::vector<std::string>{});
    ASSERT_EQ(made.exitStatus, 0);
    // Binary mode keeps the captured bytes unchanged on their way to the file.
    std::ofstream(out, std::ios::binary) << made.out;
    host::HostDocument doc;
    ASSERT_EQ(Import(out, &doc), 1) << out;
    objects[clear] = doc.ObjectCount();
  }
  // Without this floor, two imports that both came out empty would pass the equality check.
  EXPECT_GT(objects[0], 10u);
  EXPECT_EQ(objects[0], objects[1]);
}

}  // namespace
