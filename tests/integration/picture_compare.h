// Pictures of one drawing by two renderers, compared as a person would:
// both are reduced to a coarse grid, and every kind of ink (each channel,
// dark and light) that one shows must be found near the same place in the
// other.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct Raster {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Binary PPM (P6, 8 bits), as pdftoppm writes it.
std::optional<Raster> ReadPpm(const std::filesystem::path& path);
// PNG of any colour type, composed over white.
std::optional<Raster> ReadPng(const std::filesystem::path& path);

// pdftoppm of a PDF's first page; `size` is "-r DPI" or "-scale-to-x W
// -scale-to-y H".
std::optional<Raster> RenderPdf(const std::filesystem::path& pdf, const std::vector<std::string>& size);

// rsvg-convert of an SVG at width x height pixels on white; with
// warnings, what it said when it said anything (an error or a warning).
std::optional<Raster> RenderSvg(const std::filesystem::path& svg, int width, int height,
                                std::string* warnings = nullptr);

// The width over the height of an SVG's viewBox, 0 when it has none.
double SvgAspect(const std::filesystem::path& svg);

// A coarse grid over part of a picture; each cell keeps the darkest value of
// every channel under it, so that hairlines survive the reduction.
struct Grid {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  uint8_t Channel(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c]; }
};

Grid Reduce(const Raster& r, double x0, double y0, double x1, double y1, int gw, int gh);
// The whole picture.
Grid Reduce(const Raster& r, int gw, int gh);

// The worst share of one picture's ink found in the other, and which ink.
struct Agreement {
  double worst = 1;
  std::string where;
};

// Both ways: ink of `theirs` that `ours` lacks and ours that theirs lacks,
// within `radius` cells. `who` names theirs in the message.
Agreement CompareInk(const Grid& theirs, const Grid& ours, const std::string& who, int radius = 2);

// Finer, for two pictures by one renderer: cells are sorted into colours (a
// few levels per channel, paper left out), and each colour that covers
// enough cells in one must be found within `radius` cells in the other in
// the same colour (or within a few levels of it). A dashed line drawn solid, or a hatch drawn white, fails
// here where the ink comparison sees the same dark ink.
Agreement CompareColours(const Grid& theirs, const Grid& ours, const std::string& who, int radius = 1);

// A new private folder for a test's pictures; stem ends in XXXXXX. Empty
// when none could be made.
std::filesystem::path MakePictureFolder(const std::string& stem);
// Removes the folder, or when the test failed keeps it and says where, so
// that the pictures compared can be looked at.
void RemovePicturesUnlessFailed(const std::filesystem::path& dir, bool failed);

// Mistakes the comparison must see.
Raster UpsideDown(Raster r);
Raster RedAndBlueSwapped(Raster r);

}  // namespace testing_support
