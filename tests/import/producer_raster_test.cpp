// A raster contour plot from NCAR NCL, turned into CGM by ncgm2cgm, against
// NCAR's own rendering of the same metafile by ctrans.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "import/raster_images.h"
#include "tests/import/import_test_support.h"

namespace {

using importtest::PortCall;

constexpr int kRender = 600;  // ctrans's square picture, in pixels

bool Have(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A binary PPM (P6, maxval 255) as rows of r, g, b from the top.
bool ReadPpm(const std::string& bytes, int* w, int* h, std::vector<uint8_t>* rgb) {
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> *w >> *h >> maxval;
  if (magic != "P6" || maxval != 255) return false;
  in.get();
  rgb->resize(static_cast<size_t>(*w) * *h * 3);
  in.read(reinterpret_cast<char*>(rgb->data()), static_cast<std::streamsize>(rgb->size()));
  return static_cast<size_t>(in.gcount()) == rgb->size();
}

TEST(ProducerRaster, NclRasterContourCellsMatchNcarRendering) {
  for (const char* p : {"ncl", "ncgm2cgm", "ctrans", "xwdtopnm", "pnmdepth"})
    if (!Have(p)) GTEST_SKIP() << p << " not installed (ncl-ncarg, netpbm)";
  const std::string dir = testing::TempDir() + "/ncl_raster_" + std::to_string(::getpid());
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  {
    std::ofstream script(dir + "/raster.ncl");
    script << "begin\n wks = gsn_open_wks(\"ncgm\",\"" << dir << "/raster\")\n z = new((/20,30/),float)\n"
           << " do j=0,19\n  do i=0,29\n   z(j,i) = sin(i*0.3)*cos(j*0.25)*10 + i*0.2\n  end do\n end do\n"
           << " res = True\n res@cnFillOn = True\n res@cnFillMode = \"RasterFill\"\n res@cnLinesOn = False\n"
           << " plot = gsn_csm_contour(wks,z,res)\nend\n";
  }
  const std::string make = "cd " + dir + " && ncl -Q raster.ncl >/dev/null 2>&1 && ncgm2cgm < raster.ncgm > raster.cgm " +
                           "2>/dev/null && ctrans -d xwd -res " + std::to_string(kRender) + "x" +
                           std::to_string(kRender) + " raster.ncgm 2>/dev/null | xwdtopnm 2>/dev/null | pnmdepth 255 > ncar.ppm 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  int w = 0, h = 0;
  std::vector<uint8_t> ncar;
  ASSERT_TRUE(ReadPpm(ReadAll(dir + "/ncar.ppm"), &w, &h, &ncar));

  importtest::ImportRun run;
  importtest::MetafileOnDisk file(importtest::U16(dir + "/raster.cgm"));
  ASSERT_EQ(run.Run(file), 1);
  const auto images = run.port.Of(PortCall::kImage);
  ASSERT_EQ(images.size(), 1u);
  const cgmimport::RasterImage& im = images[0]->image;
  ASSERT_EQ(im.width, 30);
  ASSERT_EQ(im.height, 20);
  // The cell array's corners as the file gives them: P (6214, 6036) at the
  // bottom left, R (26552, 6036), Q (26552, 26730), VDC 0 to 32767.
  const double px = 6214, py = 6036, rx = 26552, qy = 26730;
  int matched = 0;
  // The plot's frame and tick marks lie over the outermost cells: the inner
  // 28 x 18 are compared.
  for (int j = 1; j < 19; ++j)
    for (int i = 1; i < 29; ++i) {
      const double vx = px + (i + 0.5) / 30 * (rx - px), vy = py + (j + 0.5) / 20 * (qy - py);
      const int sx = static_cast<int>(vx * kRender / 32768), sy = kRender - 1 - static_cast<int>(vy * kRender / 32768);
      const uint8_t* want = &ncar[(static_cast<size_t>(sy) * w + sx) * 3];
      // Data row j (from P) is image row ny - 1 - j from the bottom.
      const size_t at = static_cast<size_t>(im.height - 1 - j) * im.width + i;
      const cgmimport::Rgb got = im.kind == cgmimport::kRasterPaletted ? im.palette.at(im.pixels[at])
                                                                        : cgmimport::Rgb{im.pixels[3 * at], im.pixels[3 * at + 1], im.pixels[3 * at + 2]};
      bool close = true;
      for (int c = 0; c < 3; ++c) close = close && std::abs(int(got[c]) - int(want[c])) <= 2;
      matched += close;
    }
  // The 16-bit picture loses a unit in depth conversion, hence the 2.
  EXPECT_EQ(matched, 28 * 18);
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
