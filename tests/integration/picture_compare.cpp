/*
 * Turns PDF and SVG files into RGB rasters by running an outside renderer and decoding the image
 * it writes, then measures how much of one picture turns up in the other. The usual path is
 * RenderPdf or RenderSvg, then Reduce to grids of equal size, then CompareInk or CompareColours,
 * which put the lowest share found into an Agreement. A picture that cannot be rendered or decoded
 * comes back as an empty optional. Both comparisons search a neighbourhood and run in both
 * directions, so a small shift is forgiven while missing and extra marks both count.
 */
#include "tests/integration/picture_compare.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "tests/host/test_folders.h"
#include "tests/integration/run_program.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

const std::string kPdftoppm = "/usr/bin/pdftoppm";
const std::string kRsvg = "/usr/bin/rsvg-convert";

// The share of the cells inked in `a` (channel below `threshold`) that have
// ink in `b` within `radius` cells; -1 when `a` has too few such cells to
// judge. Ink in `b` is anything below `seen`: a hairline that one renderer
// draws dark may come out lighter from the other.
double InkFound(const Grid& a, const Grid& b, int channel, int threshold, int seen, int radius) {
  long inked = 0, found = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (a.Channel(x, y, channel) >= threshold) continue;
      ++inked;
      bool near = false;
      for (int dy = -radius; dy <= radius && !near; ++dy)
        for (int dx = -radius; dx <= radius && !near; ++dx) {
          const int bx = x + dx, by = y + dy;
          // Neighbours outside `b` are skipped, so a cell at the border can only be matched by
          // cells within the grid.
          if (bx >= 0 && by >= 0 && bx < b.width && by < b.height && b.Channel(bx, by, channel) < seen) near = true;
        }
      if (near) ++found;
    }
  // With 200 inked cells of which 190 are matched the share is 0.95; with 19 inked cells the
  // result is -1 however many are matched.
  return inked < 20 ? -1.0 : static_cast<double>(found) / static_cast<double>(inked);
}

// Owns the libpng structures on every way out of ReadPng. The info pointer may still be null when
// the second creation fails, so the destructor passes it only when it is set.
struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::optional<Raster> ReadPpm(const fs::path& path) {
  const std::string d = ReadAll(path);
  size_t pos = 0;
  // Returns the next run of non-space bytes and leaves pos on the byte after it. At the end of the
  // data it returns an empty string, which atoi turns into 0 and the size check then rejects.
  auto field = [&]() -> std::string {
    while (pos < d.size() && std::isspace(static_cast<unsigned char>(d[pos]))) ++pos;
    const size_t start = pos;
    while (pos < d.size() && !std::isspace(static_cast<unsigned char>(d[pos]))) ++pos;
    return d.substr(start, pos - start);
  };
  if (field() != "P6") return std::nullopt;
  Raster r;
  r.width = std::atoi(field().c_str());
  r.height = std::atoi(field().c_str());
  if (field() != "255" || r.width <= 0 || r.height <= 0) return std::nullopt;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more would eat
  // pixels whose value happens to be that of a space or newline.
  ++pos;
  const size_t bytes = static_cast<size_t>(r.width) * r.height * 3;
  // The first test keeps the unsigned subtraction from wrapping when the file ends right after the
  // header. Bytes beyond the pixels are ignored.
  if (d.size() < pos || d.size() - pos < bytes) return std::nullopt;
  r.rgb.assign(d.begin() + static_cast<std::ptrdiff_t>(pos), d.begin() + static_cast<std::ptrdiff_t>(pos + bytes));
  return r;
}

// libpng reports errors by longjmp: everything it fills lives in the
// caller, so that nothing here is left half built or leaked.
static bool DecodePng(std::FILE* file, PngRead* read, std::vector<uint8_t>* rgba, std::vector<png_bytep>* rows, int* width,
                      int* height) {
  // An error in any libpng call below jumps back here and makes setjmp return non-zero, so this
  // has to stand before the first of them.
  if (setjmp(png_jmpbuf(read->png))) return false;
  png_init_io(read->png, file);
  png_read_info(read->png, read->info);
  // Every colour type to 8-bit RGBA.
  png_set_expand(read->png);
  png_set_strip_16(read->png);
  png_set_gray_to_rgb(read->png);
  // Adds an opaque alpha only to images that have none; alpha already in the file or made from its
  // transparency data is kept.
  png_set_add_alpha(read->png, 0xff, PNG_FILLER_AFTER);
  // Has to follow all the transformations: only then does the row size describe the converted
  // pixels and not those stored in the file.
  png_read_update_info(read->png, read->info);
  *width = static_cast<int>(png_get_image_width(read->png, read->info));
  *height = static_cast<int>(png_get_image_height(read->png, read->info));
  // Four bytes a pixel is what the buffer below is sized for; a row of another length would make
  // libpng write outside its own row.
  if (*width <= 0 || *height <= 0 || png_get_rowbytes(read->png, read->info) != static_cast<size_t>(*width) * 4)
    return false;
  rgba->resize(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 4);
  rows->resize(static_cast<size_t>(*height));
  // The row pointers point into rgba, so it must not be resized after this.
  for (size_t y = 0; y < rows->size(); ++y) (*rows)[y] = rgba->data() + y * static_cast<size_t>(*width) * 4;
  png_read_image(read->png, rows->data());
  return true;
}

std::optional<Raster> ReadPng(const fs::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  // Declared after the file, so it is destroyed first, while the file is still open.
  PngRead read;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!read.png) return std::nullopt;
  read.info = png_create_info_struct(read.png);
  if (!read.info) return std::nullopt;
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows;
  Raster r;
  if (!DecodePng(file.get(), &read, &rgba, &rows, &r.width, &r.height)) return std::nullopt;
  // Composed over white.
  r.rgb.resize(static_cast<size_t>(r.width) * r.height * 3);
  for (size_t i = 0, n = static_cast<size_t>(r.width) * r.height; i < n; ++i) {
    // Adding 127 rounds the division to the nearest: black at alpha 128 gives (0 + 255 * 127 +
    // 127) / 255 = 127, and alpha 0 gives 255 whatever the stored colour.
    const unsigned alpha = rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c)
      r.rgb[i * 3 + c] = static_cast<uint8_t>((rgba[i * 4 + c] * alpha + 255 * (255 - alpha) + 127) / 255);
  }
  return r;
}

std::optional<Raster> RenderPdf(const fs::path& pdf, const std::vector<std::string>& size) {
  // With -singlefile pdftoppm adds ".ppm" and no page number to the base name, so a.pdf is drawn
  // into a.ppm beside it.
  const fs::path base = fs::path(pdf).replace_extension("");
  std::vector<std::string> args = {kPdftoppm};
  args.insert(args.end(), size.begin(), size.end());
  args.insert(args.end(), {"-singlefile", pdf.string(), base.string()});
  if (RunProgram(args).exitStatus != 0) return std::nullopt;
  return ReadPpm(base.string() + ".ppm");
}

std::optional<Raster> RenderSvg(const fs::path& svg, int width, int height, std::string* warnings) {
  // a.svg is drawn into a.rendered.png, which leaves an a.png in the same folder alone.
  const fs::path png = fs::path(svg).replace_extension(".rendered.png");
  const ProgramResult r = RunProgram({kRsvg, "-w", std::to_string(width), "-h", std::to_string(height),
                                      "--background-color", "white", "-o", png.string(), svg.string()},
                                     {}, true);
  // Filled before the exit status is looked at, so a failed run hands over its message too.
  if (warnings) *warnings = r.out;
  if (r.exitStatus != 0) return std::nullopt;
  return ReadPng(png);
}

double SvgAspect(const fs::path& svg) {
  const std::string text = ReadAll(svg);
  const std::string viewBox = "viewBox=\"";
  const size_t at = text.find(viewBox);
  if (at == std::string::npos) return 0;
  double x = 0, y = 0, w = 0, h = 0;
  // "0 0 400 300" gives 4/3. A number that cannot be read leaves the height at 0, which ends in
  // the same 0 as a missing viewBox.
  std::istringstream(text.substr(at + viewBox.size())) >> x >> y >> w >> h;
  return w > 0 && h > 0 ? w / h : 0;
}

Grid Reduce(const Raster& r, double x0, double y0, double x1, double y1, int gw, int gh) {
  Grid g{gw, gh, std::vector<uint8_t>(static_cast<size_t>(gw) * gh * 3, 255)};
  const double cellW = (x1 - x0) / gw, cellH = (y1 - y0) / gh;
  for (int gy = 0; gy < gh; ++gy) {
    // Cell bounds are rounded outwards, so neighbouring cells may share a pixel and none is lost
    // between them: 100 pixels on 30 cells give cell 0 pixels 0 to 3 and cell 1 pixels 3 to 6. The
    // clamps keep at least one pixel under every cell, even when the grid is finer than the
    // picture or the area reaches past its edge; the raster must not be empty.
    const int py0 = std::clamp(static_cast<int>(std::floor(y0 + gy * cellH)), 0, r.height - 1);
    const int py1 = std::clamp(static_cast<int>(std::ceil(y0 + (gy + 1) * cellH)), py0 + 1, r.height);
    for (int gx = 0; gx < gw; ++gx) {
      const int px0 = std::clamp(static_cast<int>(std::floor(x0 + gx * cellW)), 0, r.width - 1);
      const int px1 = std::clamp(static_cast<int>(std::ceil(x0 + (gx + 1) * cellW)), px0 + 1, r.width);
      uint8_t* cell = &g.rgb[(static_cast<size_t>(gy) * gw + gx) * 3];
      for (int py = py0; py < py1; ++py)
        for (int px = px0; px < px1; ++px)
          for (int c = 0; c < 3; ++c) cell[c] = std::min(cell[c], r.At(px, py)[c]);
    }
  }
  return g;
}

Grid Reduce(const Raster& r, int gw, int gh) { return Reduce(r, 0, 0, r.width, r.height, gw, gh); }

Agreement CompareInk(const Grid& theirs, const Grid& ours, const std::string& who, int radius) {
  Agreement a;
  auto note = [&](double share, const std::string& what, int channel, int threshold) {
    // A share of -1, too little ink to judge, is passed over. If nothing can be judged, as with
    // two blank grids, the worst stays 1 and `where` stays empty.
    if (share < 0 || share >= a.worst) return;
    a.worst = share;
    a.where = what + ", channel " + std::to_string(channel) + " below " + std::to_string(threshold);
  };
  struct Level {
    int threshold, seen;
  };
  // The first level looks at dark ink and accepts a lighter answer: a 100 is matched by anything
  // below 192. The second also takes in pale ink, so a 200, which the first level ignores, must be
  // matched by something below 235.
  for (const Level level : {Level{128, 192}, Level{235, 235}})
    for (int channel = 0; channel < 3; ++channel) {
      note(InkFound(ours, theirs, channel, level.threshold, level.seen, radius), "our ink that " + who + " does not draw",
           channel, level.threshold);
      note(InkFound(theirs, ours, channel, level.threshold, level.seen, radius), who + " ink that we do not draw",
           channel, level.threshold);
    }
  return a;
}

namespace {

constexpr int kColourLevels = 4;

// The colour class of a cell, or -1 for paper.
int ColourOf(const Grid& g, int x, int y) {
  // The class is a three-digit number in base 4, red first: (255, 128, 0) has the digits 3, 2, 0
  // and becomes 3 * 16 + 2 * 4 + 0 = 56.
  int bin = 0;
  bool paper = true;
  for (int c = 0; c < 3; ++c) {
    const int v = g.Channel(x, y, c);
    // Paper needs all three channels at 235 or more, so a pale yellow such as (255, 255, 200)
    // still counts as a colour.
    paper = paper && v >= 235;
    bin = bin * kColourLevels + std::min(kColourLevels - 1, v * kColourLevels / 256);
  }
  return paper ? -1 : bin;
}

// Levels by which one cell may differ from the other on every channel and
// still count as the same colour. A hairline's anti-aliased grey shifts by
// a few levels with a shift of a fraction of a pixel, across the edge of a
// colour class; a colour that is really different (orange for yellow, a
// light fill for paper) is further off than this.
constexpr int kShadeTolerance = 40;

bool SameShade(const Grid& a, int ax, int ay, const Grid& b, int bx, int by) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a.Channel(ax, ay, c) - b.Channel(bx, by, c)) > kShadeTolerance) return false;
  return true;
}

// For each colour of `a` on at least `minimum` cells, the share of them with
// the same colour in `b` within radius; the worst, and its colour.
std::pair<double, int> ColourFound(const Grid& a, const Grid& b, int radius, long minimum) {
  constexpr int kBins = kColourLevels * kColourLevels * kColourLevels;
  std::vector<long> cells(kBins, 0), found(kBins, 0);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const int bin = ColourOf(a, x, y);
      if (bin < 0) continue;
      ++cells[static_cast<size_t>(bin)];
      bool near = false;
      for (int dy = -radius; dy <= radius && !near; ++dy)
        for (int dx = -radius; dx <= radius && !near; ++dx) {
          const int bx = x + dx, by = y + dy;
          // The shade test rescues near-equal values on either side of a class edge: 60 is level 0
          // and 70 is level 1, yet they differ by only 10.
          near = bx >= 0 && by >= 0 && bx < b.width && by < b.height &&
                 (ColourOf(b, bx, by) == bin || SameShade(a, x, y, b, bx, by));
        }
      if (near) ++found[static_cast<size_t>(bin)];
    }
  // The bin is -1 only while the share is 1, and CompareColours names a bin only for a share below
  // 1, so BinName does not see the -1.
  std::pair<double, int> worst{1.0, -1};
  for (int bin = 0; bin < kBins; ++bin) {
    // Also guards the division below, since CompareColours passes a minimum of at least 20.
    if (cells[static_cast<size_t>(bin)] < minimum) continue;
    const double share = static_cast<double>(found[static_cast<size_t>(bin)]) / cells[static_cast<size_t>(bin)];
    if (share < worst.first) worst = {share, bin};
  }
  return worst;
}

// Undoes the numbering of ColourOf by dropping c low digits and keeping the next: 56 gives 3, 2
// and 0, printed as "colour (192-255,128-191,0-63)".
std::string BinName(int bin) {
  std::string name = "colour (";
  const int step = 256 / kColourLevels;
  for (int c = 2; c >= 0; --c) {
    int level = bin;
    for (int i = 0; i < c; ++i) level /= kColourLevels;
    level %= kColourLevels;
    name += std::to_string(level * step) + "-" + std::to_string(level * step + step - 1) + (c ? "," : ")");
  }
  return name;
}

}  // namespace

Agreement CompareColours(const Grid& theirs, const Grid& ours, const std::string& who, int radius) {
  // A colour counts once it covers a thousandth of the grid.
  const long minimum = std::max(20L, static_cast<long>(theirs.width) * theirs.height / 1000);
  Agreement a;
  const auto mine = ColourFound(ours, theirs, radius, minimum);
  if (mine.first < a.worst) a = {mine.first, "our " + BinName(mine.second) + " that " + who + " does not draw"};
  const auto their = ColourFound(theirs, ours, radius, minimum);
  // The second direction replaces the first only when its share is lower still, so on a tie our
  // own colour is the one reported.
  if (their.first < a.worst) a = {their.first, who + " " + BinName(their.second) + " that we do not draw"};
  return a;
}

Raster UpsideDown(Raster r) {
  const size_t row = static_cast<size_t>(r.width) * 3;
  // Swaps row y with the row as far from the bottom: of five rows, 0 goes with 4 and 1 with 3,
  // while the middle one stays.
  for (int y = 0; y < r.height / 2; ++y)
    std::swap_ranges(r.rgb.begin() + y * row, r.rgb.begin() + (y + 1) * row, r.rgb.end() - (y + 1) * row);
  return r;
}

Raster RedAndBlueSwapped(Raster r) {
  for (size_t i = 0; i + 2 < r.rgb.size(); i += 3) std::swap(r.rgb[i], r.rgb[i + 2]);
  return r;
}

fs::path MakePictureFolder(const std::string& stem) {
  std::string name = (fs::temp_directory_path() / stem).string();
  // mkdtemp writes the chosen name over the X's in the string itself, which is why the string is
  // returned afterwards.
  if (!::mkdtemp(name.data())) return {};
  return name;
}

void RemovePicturesUnlessFailed(const fs::path& dir, bool failed) {
  // An empty path is what MakePictureFolder returns on failure, and then there is nothing to keep
  // or remove.
  if (dir.empty()) return;
  if (failed)
    std::printf("the pictures compared are kept in %s\n", dir.c_str());
  else
    fs::remove_all(dir);
}

}  // namespace testing_support
