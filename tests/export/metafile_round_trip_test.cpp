// Metafiles of lines and filled shapes from other producers imported,
// exported again under several settings and imported once more: both
// documents hold the same paths with the same outlines and fills.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "export/cgm_export.h"
#include "filter/export_options.h"
#include "filter/filter_entry.h"
#include "filter/profile_traits.h"
#include "host/document/host_document.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fenflt/pi_port_table.h"
#include "host/fengfx/udi_port.h"
#include "host/mbkutils/ini_parser.h"
#include "platform/file.h"
#include "platform/wide_text.h"
#include "tests/export/port_export.h"
#include "tests/host/document_import.h"
#include "tests/host/test_folders.h"
#include "tests/integration/run_program.h"

namespace {

using namespace filter;
using platform::Utf8ToUtf16;
using testing_support::ScopedEnv;
using testing_support::ScopedTempDir;
using testing_support::ExportThroughPort;
using testing_support::Number;
using testing_support::WriteExportSettings;

// Only the first page counts, the same one PlainPaths walks. A document without pages gives an
// all-zero rectangle instead of an out-of-range read.
HostRect PageOf(const host::HostDocument& doc) {
  const RECT r = doc.pages.empty() ? RECT{} : doc.pages[0].Rect();
  return {r.left, r.top, r.right, r.bottom};
}

int Import(const std::string& path, host::HostDocument* doc) {
  return testing_support::ImportIntoDocument(path, doc);
}

// The paths of the first page that stand untransformed and unclipped: what
// this test's small driver hands the export.
std::vector<const host::DocNode*> PlainPaths(const host::HostDocument& doc) {
  // The list holds pointers into doc's own node tree, so doc must outlive it and stay unchanged
  // while it is in use.
  std::vector<const host::DocNode*> out;
  if (doc.pages.empty()) return out;
  // A std::function, because the lambda has to call itself by name. Each node is tested before its
  // children, so the list keeps document order, which RoundTrip relies on when it pairs paths by
  // index.
  std::function<void(const host::DocNode&)> walk = [&](const host::DocNode& n) {
    // A negative transform or clip index means there is none. Nodes without a style are left out
    // because Export and RoundTrip both dereference it. A node that fails the test still has its
    // children visited.
    if (n.kind == host::NodeKind::Path && n.transform < 0 && n.clip < 0 && n.style) out.push_back(&n);
    for (const auto& c : n.children) walk(c);
  };
  for (const auto& n : doc.pages[0].children) walk(n);
  return out;
}

int Export(const ScopedTempDir& dir, const std::vector<const host::DocNode*>& paths, const HostRect& page,
           uint32_t version, uint32_t encoding, const std::string& out) {
  // The same settings file serves each export. The version and the encoding are written anew on
  // every call, so values from an earlier round do not carry over.
  const std::u16string settings = Utf8ToUtf16(dir.File("host.ini"));
  // Real VDC: the integer rewrite rounds by more than the unit compared here.
  WriteExportSettings(settings, version, {{u"Export Encoding", Number(encoding)}, {u"Output Precision", u"1"}});
  return ExportThroughPort(settings, out, page, [&](const PIPortTable& table, FLTCLIPDATA&) {
    // ExportThroughPort leaves the page requests to this callback, so 11 has to come before the
    // first path and 12 after the last.
    table.request(table.object, 11, nullptr);
    for (const host::DocNode* n : paths) {
      // The view lives for one turn of the loop, long enough for the outputPath call that uses its
      // attributes. That call's result is dropped; a path that never reaches the file shows up
      // later as a count mismatch.
      const auto& shape = n->As<host::PathShape>();
      host::DocStyle::View view;
      n->style->MakeView(&view);
      (void)table.outputPath(table.object, &view.attrib, static_cast<uint32_t>(shape.points.size()),
                             shape.points.data(), shape.nodes.data(), nullptr);
    }
    table.request(table.object, 12, nullptr);
  });
}

class MetafileRoundTripTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  static bool Have(const char* program) { return ::access(program, X_OK) == 0; }

  // Import, export under each setting, import again and compare.
  void RoundTrip(const std::string& source) {
    // Has to stay alive through all the rounds, because paths points into it.
    host::HostDocument original;
    ASSERT_EQ(Import(source, &original), 1) << source;
    const std::vector<const host::DocNode*> paths = PlainPaths(original);
    // With no paths the comparison loop would have nothing to check and the test would pass
    // without testing anything.
    ASSERT_FALSE(paths.empty()) << source;
    const HostRect page = PageOf(original);
    std::vector<std::array<uint32_t, 2>> settings;
    // Every version goes out with encoding 0, then three of them again with encoding 1, so the
    // number of rounds is kExportVersionCount + 3.
    for (uint32_t v = 0; v < kExportVersionCount; ++v) settings.push_back({v, 0});
    for (uint32_t v : {0u, 2u, 12u}) settings.push_back({v, 1});
    for (const auto& s : settings) {
      SCOPED_TRACE(source + " version " + std::to_string(s[0]) + (s[1] ? " clear text" : " binary"));
      // One name for all rounds: ExportThroughPort opens it with O_TRUNC, so no bytes of a longer
      // earlier export remain behind the new ones.
      const std::string out = Path("again.cgm");
      ASSERT_EQ(Export(dir_, paths, page, s[0], s[1], out), 1);
      host::HostDocument again;
      ASSERT_EQ(Import(out, &again), 1);
      std::vector<const host::DocNode*> got;
      // Unlike PlainPaths this takes every path node it is handed, so a path that returns clipped,
      // transformed or split in two still counts and breaks the size check.
      again.ForEach([&](const host::DocNode& n, int) {
        if (n.kind == host::NodeKind::Path) got.push_back(&n);
      });
      ASSERT_EQ(got.size(), paths.size());
      for (size_t i = 0; i < paths.size(); ++i) {
        const auto& a = paths[i]->As<host::PathShape>();
        const auto& b = got[i]->As<host::PathShape>();
        // Fatal, because the loop below indexes both point lists with the same k.
        ASSERT_EQ(b.points.size(), a.points.size()) << i;
        for (size_t k = 0; k < a.points.size(); ++k) {
          // One unit of rounding is allowed on each axis: 1000 against 1001 passes, 1000 against
          // 1002 fails.
          ASSERT_LE(std::abs(a.points[k].x - b.points[k].x), 1) << i << " " << k;
          ASSERT_LE(std::abs(a.points[k].y - b.points[k].y), 1) << i << " " << k;
        }
        const host::DocStyle& sa = *paths[i]->style;
        const host::DocStyle& sb = *got[i]->style;
        // An absent outline and one that draws nothing count as equal; colour, width and dashes
        // matter only when both sides draw.
        const bool drawsA = sa.outline && sa.outline->Draws(), drawsB = sb.outline && sb.outline->Draws();
        EXPECT_EQ(drawsA, drawsB) << i;
        if (drawsA && drawsB) {
          EXPECT_EQ(ToRgb(sa.outline->colour), ToRgb(sb.outline->colour)) << i;
          // The tolerance is 254 units plus one percent of the original width, so a width of 25400
          // may differ by 508.
          EXPECT_NEAR(sa.outline->width, sb.outline->width, 254.0 + sa.outline->width * 0.01) << i;
          EXPECT_EQ(sa.outline->GetDashCount(), sb.outline->GetDashCount()) << i;
        }
        // An absent fill is treated as kFillNone, so the two forms compare equal. Colours are
        // compared only for uniform fills on both sides; differing types have already been
        // reported.
        const uint16_t fa = sa.fill ? sa.fill->type : kFillNone, fb = sb.fill ? sb.fill->type : kFillNone;
        EXPECT_EQ(fa, fb) << i;
        if (fa == kFillUniform && fb == kFillUniform) {
          EXPECT_EQ(ToRgb(sa.fill->colour), ToRgb(sb.fill->colour)) << i;
        }
      }
    }
  }

  // Declared before tmp_, whose initialiser reads its path. Members are destroyed in reverse
  // order, so TMPDIR is released before the folder goes.
  ScopedTempDir dir_;
  ScopedEnv date_{"CGMHOST_FIXED_DATE", "2026-12-27"};
  ScopedEnv tmp_{"TMPDIR", dir_.path().c_str()};
};

TEST_F(MetafileRoundTripTest, Fig2devShapes) {
  if (!Have("/usr/bin/fig2dev")) GTEST_SKIP() << "no fig2dev";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // fig2dev reads it. The object lines end in their point counts: 3 for the open line, 5 for the
  // box, which repeats 4200 1200 to close.
  std::ofstream(Path("shapes.fig")) << "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n"
                                       "2 1 0 2 4 7 50 -1 -1 0.000 0 0 -1 0 0 3\n\t 1200 1200 3600 2400 1200 3600\n"
                                       "2 3 0 1 0 2 50 -1 20 0.000 0 0 -1 0 0 5\n"
                                       "\t 4200 1200 6000 1200 6000 3000 4200 3000 4200 1200\n";
  ASSERT_EQ(testing_support::RunProgram({"/usr/bin/fig2dev", "-L", "cgm", Path("shapes.fig"), Path("shapes.cgm")})
                .exitStatus,
            0);
  RoundTrip(Path("shapes.cgm"));
}

TEST_F(MetafileRoundTripTest, GnuplotLinesAndBoxes) {
  if (!Have("/usr/bin/gnuplot")) GTEST_SKIP() << "no gnuplot";
  // The sine gives open lines and the cosine solid boxes, so one plot exercises both outlines and
  // fills.
  const std::string script = "set terminal cgm color; set output '" + Path("plot.cgm") +
                             "'; set style fill solid; plot sin(x) with lines, cos(x) with boxes";
  ASSERT_EQ(testing_support::RunProgram({"/usr/bin/gnuplot", "-e", script}).exitStatus, 0);
  RoundTrip(Path("plot.cgm"));
}

TEST_F(MetafileRoundTripTest, CorpusDrawing) {
  const std::string axe = std::string(CGM_CORPUS_DIR) + "/AXE.CGM";
  if (::access(axe.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  RoundTrip(axe);
}

}  // namespace
