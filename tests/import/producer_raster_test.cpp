// Real raster metafiles: a raster contour plot from NCAR NCL, turned into
// CGM by ncgm2cgm, against NCAR's own rendering of the same metafile by
// ctrans; and Dia's export of a drawing holding a PNG image.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>

#include "import/raster_images.h"
#include "tests/host/test_folders.h"
#include "tests/import/import_test_support.h"

namespace {

using importtest::PortCall;

constexpr int kRender = 600;  // ctrans's square picture, in pixels

bool Have(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0; }

using testing_support::ReadAll;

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

TEST(ProducerRaster, DiaImageExportKeepsEveryPixelInPlace) {
  if (!Have("dia") || !Have("xvfb-run")) GTEST_SKIP() << "dia or xvfb-run not installed";
  const std::string dir = testing::TempDir() + "/dia_raster_" + std::to_string(::getpid());
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  // An asymmetric picture: red grows to the right, green downwards, the
  // left third is blue.
  const int w = 24, h = 16;
  auto colour = [](int x, int y) { return cgmimport::Rgb{uint8_t(x * 10), uint8_t(y * 15), uint8_t(x < 8 ? 200 : 30)}; };
  {
    FILE* f = std::fopen((dir + "/pic.png").c_str(), "wb");
    ASSERT_TRUE(f);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(w * 3);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto c = colour(x, y);
        std::copy(c.begin(), c.end(), &row[x * 3]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
  }
  {
    std::ofstream d(dir + "/img.dia");
    d << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dia:diagram xmlns:dia=\"http://www.lysator.liu.se/~alla/dia/\">"
      << "<dia:layer name=\"Background\" visible=\"true\" active=\"true\">"
      << "<dia:object type=\"Standard - Image\" version=\"0\" id=\"O0\">"
      << "<dia:attribute name=\"obj_pos\"><dia:point val=\"1,1\"/></dia:attribute>"
      << "<dia:attribute name=\"elem_corner\"><dia:point val=\"1,1\"/></dia:attribute>"
      << "<dia:attribute name=\"elem_width\"><dia:real val=\"6\"/></dia:attribute>"
      << "<dia:attribute name=\"elem_height\"><dia:real val=\"4\"/></dia:attribute>"
      << "<dia:attribute name=\"draw_border\"><dia:boolean val=\"false\"/></dia:attribute>"
      << "<dia:attribute name=\"file\"><dia:string>#" << dir << "/pic.png#</dia:string></dia:attribute>"
      << "</dia:object></dia:layer></dia:diagram>\n";
  }
  // Dia needs a display to export, and may crash on its way out after
  // writing the file: the file is judged.
  std::system(("cd " + dir + " && xvfb-run -a dia -n -e " + dir +
               "/img.cgm -t cgm img.dia >/dev/null 2>&1")
                  .c_str());
  if (ReadAll(dir + "/img.cgm").empty()) GTEST_SKIP() << "dia wrote no metafile here";
  importtest::ImportRun run;
  importtest::MetafileOnDisk file(importtest::U16(dir + "/img.cgm"));
  ASSERT_EQ(run.Run(file), 1);
  const auto images = run.port.Of(PortCall::kImage);
  ASSERT_EQ(images.size(), 1u);
  const cgmimport::RasterImage& im = images[0]->image;
  ASSERT_EQ(im.kind, cgmimport::kRasterRgb);
  ASSERT_EQ(im.width, w);
  ASSERT_EQ(im.height, h);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at = (static_cast<size_t>(h - 1 - y) * w + x) * 3;
      wrong += cgmimport::Rgb{im.pixels[at], im.pixels[at + 1], im.pixels[at + 2]} != colour(x, y);
    }
  EXPECT_EQ(wrong, 0);
  // Wider than high, and the picture's top row above its bottom row.
  const PortCall& c = *images[0];
  const Matrix2x3& m = c.matrix;
  const double top = m.d * 0 + m.e * c.bounds.top + m.f, bottom = m.f;
  EXPECT_GT(top, bottom);
  EXPECT_GT(std::abs(m.a * c.bounds.right), std::abs(m.e * c.bounds.top));
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
