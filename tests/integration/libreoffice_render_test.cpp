// Exported metafiles drawn by an independent reader: LibreOffice renders each
// export to PDF, our own import of the same export is drawn from its SVG, and
// the two pages must show the same ink in the same places and colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/codec/codec_test_util.h"
#include "tests/host/test_folders.h"
#include "tests/integration/picture_compare.h"
#include "tests/integration/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Agreement;
using testing_support::Grid;
using testing_support::MakePictureFolder;
using testing_support::Raster;
using testing_support::RemovePicturesUnlessFailed;
using testing_support::RunProgram;

const std::string kCgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";
const std::string kSoffice = "/usr/bin/soffice";
const std::string kPdftoppm = "/usr/bin/pdftoppm";
const std::string kRsvg = "/usr/bin/rsvg-convert";

using testing_support::ReadAll;

using testing_support::WriteAll;

// ---- what LibreOffice is given ---------------------------------------------

// A big-endian signed integer of the first bytes of s.
long BigEndian(const std::string& s, size_t bytes) {
  long v = 0;
  for (size_t i = 0; i < bytes && i < s.size(); ++i) v = v << 8 | static_cast<uint8_t>(s[i]);
  if (bytes > 0 && bytes < sizeof v && (static_cast<uint8_t>(s[0]) & 0x80)) v -= 1L << (8 * bytes);
  return v;
}

// The copy of an export that a renderer is given. Text is left out of both
// copies: LibreOffice refuses a whole file that holds APPEND TEXT, and the
// two renderers draw glyphs in fonts of their own. LibreOffice also misreads
// three elements that we write correctly: MAXIMUM COLOUR INDEX 255 under an
// 8-bit colour index precision (it reads the byte as -1 and refuses the file)
// and LINE JOIN under an 8-bit index precision (it reads two bytes) are left
// out of its copy, neither changing what the drawing shows beyond the
// corners of thick lines; POLYBEZIER has its continuity indicator, an index,
// widened to the integer precision, which is how LibreOffice reads it.
enum class Renderer { kLibreOffice, kOurs };

bool IsText(int cls, int id) { return cls == 4 && (id == 4 || id == 5 || id == 6); }
// LibreOffice takes a cell array's local colour precision as bits per cell
// whatever the colour selection mode, so it cannot read direct cells of 8
// bits a component (nor any other standard direct form): both copies leave
// direct cell arrays out, and indexed ones are compared.
bool IsCellArray(int cls, int id) { return cls == 4 && id == 9; }
bool IsColourSelectionMode(int cls, int id) { return cls == 2 && id == 2; }

std::string CopyFor(Renderer renderer, const std::string& cgm, int* cellArraysKept = nullptr) {
  const std::vector<cgmtest::BinaryElementAt> elements = cgmtest::SplitBinaryElements(cgm);
  if (elements.empty() || elements.back().end != cgm.size()) return cgm;
  const bool forLibreOffice = renderer == Renderer::kLibreOffice;
  std::string out;
  size_t start = 0, integerBytes = 2, indexBytes = 2;
  bool direct = false;
  for (const cgmtest::BinaryElementAt& e : elements) {
    const std::string bytes = cgm.substr(start, e.end - start);
    start = e.end;
    const int cls = e.cls, id = e.id;
    if (cls == 1 && (id == 4 || id == 6)) (id == 4 ? integerBytes : indexBytes) = BigEndian(e.params, e.params.size()) / 8;
    const bool misread = forLibreOffice && ((cls == 1 && id == 9) || (cls == 5 && id == 38));
    if (IsColourSelectionMode(cls, id)) direct = BigEndian(e.params, 2) == 1;
    if (IsText(cls, id) || (IsCellArray(cls, id) && direct) || misread) continue;
    if (IsCellArray(cls, id) && cellArraysKept) ++*cellArraysKept;
    if (forLibreOffice && cls == 4 && id == 26 && integerBytes != indexBytes && e.params.size() >= indexBytes) {
      const long continuity = BigEndian(e.params, indexBytes);
      std::vector<uint8_t> widened;
      for (size_t i = integerBytes; i-- > 0;) widened.push_back(static_cast<uint8_t>((continuity >> (8 * i)) & 0xff));
      widened.insert(widened.end(), e.params.begin() + static_cast<std::ptrdiff_t>(indexBytes), e.params.end());
      const std::vector<uint8_t> element = cgmtest::BinaryElement(cls, id, widened);
      out.append(element.begin(), element.end());
    } else {
      out += bytes;
    }
  }
  return out;
}

// ---- drawings --------------------------------------------------------------

// Lines and filled shapes of several colours on a 2:1 picture: solid fills,
// a filled and edged polygon, a polygon set with a hole, thick and dashed
// lines.
const char* kShapes =
    "BEGMF \"shapes\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\nBEGPIC \"p\";\n"
    "VDCEXT (0,0) (2000,1000);\nCOLRMODE DIRECT;\nBEGPICBODY;\n"
    "INTSTYLE SOLID;\nFILLCOLR 230 20 20;\nRECT (50,50) (450,300);\n"
    "FILLCOLR 20 160 20;\nEDGEVIS ON;\nEDGECOLR 0 0 0;\nEDGEWIDTH 6;\n"
    "POLYGON (600,100) (1000,100) (800,450);\n"
    "EDGEVIS OFF;\nFILLCOLR 30 30 200;\n"
    "POLYGONSET (1200,100) VIS (1800,100) VIS (1800,600) VIS (1200,600) CLOSEVIS "
    "(1350,250) VIS (1650,250) VIS (1650,450) VIS (1350,450) CLOSEVIS;\n"
    "LINECOLR 0 0 0;\nLINEWIDTH 12;\nLINE (100,950) (1900,700);\n"
    "LINETYPE 2;\nLINEWIDTH 4;\nLINECOLR 200 0 200;\nLINE (100,650) (600,850) (1100,650);\n"
    "ENDPIC;\nENDMF;\n";

struct Drawing {
  std::string name;
  fs::path source;
};

struct Case {
  std::string name;
  fs::path exported;
  fs::path forLibreOffice;
  fs::path ourPdf;
  double aspect = 1;  // width over height of the page, as our SVG has it
};

class LibreOfficeRender : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& p : {kSoffice, kPdftoppm, kRsvg})
      if (!fs::exists(p)) GTEST_SKIP() << "needs " << p;
    dir_ = MakePictureFolder("lorender_XXXXXX");
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(dir_ / "lo");
  }
  void TearDown() override { RemovePicturesUnlessFailed(dir_, HasFailure()); }

  std::vector<Drawing> Drawings() {
    std::vector<Drawing> d;
    WriteAll(dir_ / "shapes.cgm", kShapes);
    d.push_back({"shapes", dir_ / "shapes.cgm"});
    if (fs::exists("/usr/bin/gnuplot")) {
      const std::string script = "set terminal cgm color; set output '" + (dir_ / "plot.cgm").string() +
                                 "'; unset border; unset tics; unset key; set style fill solid; "
                                 "plot [0:6] sin(x) with lines lw 3, 0.5*cos(x) with boxes";
      if (RunProgram({"/usr/bin/gnuplot", "-e", script}).exitStatus == 0) d.push_back({"gnuplot", dir_ / "plot.cgm"});
    }
    for (const char* name : {"AXE.CGM", "ARMYKNIF.CGM", "techdraw.cgm", "col_nav.cgm", "allelm01.cgm"}) {
      const fs::path p = fs::path(CGM_CORPUS_DIR) / name;
      if (fs::exists(p)) d.push_back({fs::path(name).stem().string(), p});
    }
    return d;
  }

  // Exports the drawing, gives LibreOffice its copy, and draws our own import
  // of our copy of the same export.
  Case Prepare(const Drawing& drawing, const std::string& setting) {
    Case c;
    c.name = drawing.name + "_" + setting;
    c.exported = dir_ / (c.name + ".cgm");
    const auto exported = RunProgram({kCgmhost, "convert", drawing.source.string(), "-o", c.exported.string(),
                                      "--setting", setting});
    EXPECT_EQ(exported.exitStatus, 0) << exported.out;
    c.forLibreOffice = dir_ / "lo" / (c.name + ".cgm");
    const std::string exportedBytes = ReadAll(c.exported);
    int cellArrays = 0;
    WriteAll(c.forLibreOffice, CopyFor(Renderer::kLibreOffice, exportedBytes, &cellArrays));
    // allelm01's paletted image must reach LibreOffice in every setting.
    if (drawing.name == "allelm01") {
      EXPECT_GT(cellArrays, 0) << c.name;
    }
    const fs::path forUs = dir_ / (c.name + "_ours.cgm");
    WriteAll(forUs, CopyFor(Renderer::kOurs, exportedBytes));

    const fs::path svg = dir_ / (c.name + ".svg");
    const auto imported = RunProgram({kCgmhost, "import", forUs.string(), "-o", svg.string()});
    EXPECT_EQ(imported.exitStatus, 0) << imported.out;
    const double aspect = testing_support::SvgAspect(svg);
    EXPECT_GT(aspect, 0);
    if (aspect > 0) c.aspect = aspect;
    c.ourPdf = dir_ / (c.name + "_ours.pdf");
    EXPECT_EQ(RunProgram({kRsvg, "-f", "pdf", "-o", c.ourPdf.string(), svg.string()}).exitStatus, 0);
    return c;
  }

  // One LibreOffice start for every file: it is the slow part. A file it
  // did not convert gets one more try, as a fresh profile's first start can
  // lose one.
  void RenderWithLibreOffice(const std::vector<Case>& cases) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::vector<std::string> files;
      for (const Case& c : cases)
        if (!fs::exists(LibreOfficePdf(c))) files.push_back(c.forLibreOffice.string());
      if (files.empty()) return;
      std::vector<std::string> args = {kSoffice, "-env:UserInstallation=file://" + (dir_ / "profile").string(),
                                       "--headless", "--convert-to", "pdf", "--outdir", (dir_ / "lo").string()};
      args.insert(args.end(), files.begin(), files.end());
      RunProgram(args, {"HOME=" + dir_.string()});
    }
  }

  fs::path LibreOfficePdf(const Case& c) const { return dir_ / "lo" / (c.name + ".pdf"); }

  fs::path dir_;
};

// Where LibreOffice puts the picture, in pixels of its rendered page: it fits
// the VDC extent, keeping its aspect, into a 28 x 21 cm box at the top left of
// its 28 x 15.75 cm page, and crops what falls below the page.
struct Placement {
  int width = 0;
  int height = 0;
  double visible = 1;  // the share of the picture's height left on the page
};

Placement PlaceLikeLibreOffice(const Raster& page, double aspect) {
  const double boxW = page.width, boxH = page.width * 0.75;
  const double scale = std::min(boxW / aspect, boxH);
  Placement p;
  p.width = static_cast<int>(std::lround(aspect * scale));
  p.height = static_cast<int>(std::lround(scale));
  p.visible = std::min(1.0, static_cast<double>(page.height) / p.height);
  return p;
}

// Both pictures, at one scale, reduced to one grid.
Agreement CompareInk(const Raster& lo, const Raster& ours, const Placement& at) {
  const int gw = 160;
  const int gh = std::max(1, static_cast<int>(std::lround(gw * at.visible * at.height / at.width)));
  const Grid theirs = testing_support::Reduce(lo, 0, 0, at.width, at.height * at.visible, gw, gh);
  const Grid mine = testing_support::Reduce(ours, 0, 0, ours.width, ours.height * at.visible, gw, gh);
  return testing_support::CompareInk(theirs, mine, "LibreOffice");
}

TEST_F(LibreOfficeRender, ExportsDrawTheSameInLibreOfficeAsInOurImport) {
  std::vector<Case> cases;
  for (const Drawing& d : Drawings())
    for (const char* setting : {"v1", "v2", "v3", "acgm", "webcgm-1.0", "webcgm-2.1", "grex-2.12", "s1000d-4.2"})
      cases.push_back(Prepare(d, setting));
  ASSERT_FALSE(HasFailure());
  RenderWithLibreOffice(cases);
  for (const Case& c : cases) {
    const fs::path loPdf = LibreOfficePdf(c);
    ASSERT_TRUE(fs::exists(loPdf)) << "LibreOffice did not draw " << c.name;
    const auto lo = testing_support::RenderPdf(loPdf, {"-r", "150"});
    ASSERT_TRUE(lo) << c.name;
    const Placement at = PlaceLikeLibreOffice(*lo, c.aspect);
    // Ours at LibreOffice's scale, so that thin lines shade alike.
    const auto ours = testing_support::RenderPdf(c.ourPdf, {"-scale-to-x", std::to_string(at.width), "-scale-to-y",
                                           std::to_string(at.height)});
    ASSERT_TRUE(ours) << c.name;
    const Agreement a = CompareInk(*lo, *ours, at);
    EXPECT_GE(a.worst, 0.9) << c.name << ": " << a.where;
    if (c.name == "shapes_v1") {
      // The comparison itself must see a drawing upside down or in the wrong
      // colours.
      EXPECT_LT(CompareInk(*lo, testing_support::UpsideDown(*ours), at).worst, 0.9);
      EXPECT_LT(CompareInk(*lo, testing_support::RedAndBlueSwapped(*ours), at).worst, 0.9);
    }
  }
}

}  // namespace
