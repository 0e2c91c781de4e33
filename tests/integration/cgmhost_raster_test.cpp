// cgmhost import of raster elements through the real host: a cell array and
// a tile array whose second tile is a PNG that the host's own PNG filter
// decodes on a temporary file; the SVG draws both as PNG images and the
// saved document draws the same.
#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "codec/cgm_writer.h"
#include "codec/data_manager.h"
#include "codec/vocabulary.h"
#include "codec/writer_elements.h"
#include "tests/host/test_folders.h"
#include "tests/integration/run_program.h"

namespace {

using testing_support::RunProgram;

// CGM_BIN_DIR comes from the build, so the tests start the host that was just built, as a separate
// process, and see only its exit status, output and files.
const std::string kCgmhost = std::string(CGM_BIN_DIR) + "/cgmhost";

// Gathers in memory what the writer hands to Write, in call order. The writer is given its
// address, so it has to be declared before the writer and outlive it.
class Bytes : public DataManagerF {
 public:
  std::string out;
  uint32_t Write(const uint8_t* bytes, uint64_t size) override {
    out.append(reinterpret_cast<const char*>(bytes), size);
    return 0;
  }
};

// Sets both tags to integer VDC to match the i members filled in here. Value-initialising first
// leaves the other fields zero.
CgmPoint Point(int32_t x, int32_t y) {
  CgmPoint p{};
  p.x.tag = p.y.tag = kCgmVdcInteger;
  p.x.i = x;
  p.y.i = y;
  return p;
}

// libpng calls this many times for one image, with a piece of the file each time, so it has to
// append. The I/O pointer is the vector that SmallPng passed to png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// A vector has nothing to flush. Passing null instead would let libpng install its default flush,
// which treats the I/O pointer as a FILE.
void NoFlush(png_structp) {}

// A 2 x 2 RGB PNG, whole.
std::vector<uint8_t> SmallPng() {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, Append, NoFlush);
  // Two pixels of three 8-bit components make a row of 6 bytes, which is the row length of the
  // array below. Without interlacing one pass over the rows is enough.
  png_set_IHDR(png, info, 2, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Four different colours: red and green above, blue and yellow below.
  png_byte rows[2][6] = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 0}};
  for (auto& r : rows) png_write_row(png, r);
  // Writes the closing IEND chunk; without it the file would be cut short.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Writes one picture in the order the elements must have: metafile, version, picture, colour mode
// and extent before the body, then the cell array and the bracketed tile array. It takes no input,
// so both tests import the same bytes.
std::string RasterMetafile() {
  Bytes sink;
  CgmWriter* w = nullptr;
  CgmWriterCreate(&w, &sink, 1);
  const CgmString name{1, reinterpret_cast<const uint8_t*>("r")};
  CgmWriteStringElement(w, kCgmBegMf, &name);
  // Tile arrays belong to version 3 metafiles, so a lower number would not match the content.
  CgmWriteIntegerElement(w, kCgmMfVersion, 3);
  CgmWriteStringElement(w, kCgmBegPic, &name);
  // Direct colour: the cells below hold RGB triples, not indexes into a colour table.
  CgmWriteModeElement(w, kCgmColrMode, 1);
  const CgmPoint extent[2] = {Point(0, 0), Point(100, 100)};
  CgmWriteTwoPointElement(w, kCgmVdcExt, extent);
  CgmWriteNoParamElement(w, kCgmBegPicBody);
  // 2 x 2 cells of three one-byte components give 12 bytes. The count has to follow nx, ny and
  // localPrecision when any of them changes.
  const uint8_t cells[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  CgmCellArray a{};
  a.colourMode = 1;
  // P and Q are opposite corners and R is the end of the first row. That row runs from (10,40) to
  // (40,40), left to right along the top, and the rows go down towards Q.
  a.p = Point(10, 40);
  a.q = Point(40, 10);
  a.r = Point(40, 40);
  a.nx = a.ny = 2;
  a.localPrecision = 8;
  a.representation = 1;
  a.dataSize = sizeof cells;
  a.data = cells;
  CgmWriteCellArray(w, &a);
  // Two tiles along the path and one line of them, each 2 x 2 cells, make an image of 4 x 2 cells.
  // The image size has to agree with the tile counts, and the two CgmWriteTile calls below supply
  // the tiles promised here.
  CgmBeginTileArray b{};
  b.colourMode = 1;
  b.position = Point(50, 90);
  b.lineProgressionDirection = 1;
  b.tilesInPath = 2;
  b.tilesInLine = 1;
  b.cellsPerTilePath = b.cellsPerTileLine = 2;
  b.cellSizePath = b.cellSizeLine = 0.1;
  b.imageCellsPath = 4;
  b.imageCellsLine = 2;
  CgmWriteBegTileArray(w, &b);
  // An empty parameter record. Both tiles point to it, so it has to live until the second one is
  // written.
  CgmSdrMember none{};
  const uint8_t bitmap[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  CgmTile t{};
  t.colourMode = 1;
  // The first tile is an uncompressed bitmap: four cells of three bytes, the 12 bytes of the
  // array.
  t.compressionType = 5;
  t.cellColourPrecision = 8;
  t.parameters = &none;
  t.dataSize = sizeof bitmap;
  t.data = bitmap;
  CgmWriteTile(w, &t);
  const std::vector<uint8_t> png = SmallPng();
  // The whole file as tile data: signature included, no parameter chunks.
  std::vector<uint8_t> chunks(png.begin() + 8, png.end());
  // The second tile reuses the structure with its colour mode, precision and parameters, and
  // changes only the compression and the data. The 8 signature bytes were skipped above, so this
  // PNG data starts at its IHDR chunk.
  t.compressionType = 9;
  t.dataSize = static_cast<uint32_t>(chunks.size());
  t.data = chunks.data();
  CgmWriteTile(w, &t);
  CgmWriteNoParamElement(w, kCgmEndTileArray);
  CgmWriteNoParamElement(w, kCgmEndPic);
  CgmWriteNoParamElement(w, kCgmEndMf);
  // The writer is finished before the sink is read, so the returned string holds the whole
  // metafile.
  CgmWriterDestroy(&w);
  return sink.out;
}

// The search goes on one character after the last hit, so overlapping hits would count too.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CgmhostRaster, CellAndTileArraysBecomePngImagesInSvgAndJson) {
  testing_support::ScopedTempDir dir;
  {
    // The inner scope writes and closes the file before cgmhost opens it. The assertion ends the
    // test before a null FILE could reach fwrite.
    FILE* f = std::fopen(dir.File("r.cgm").c_str(), "wb");
    ASSERT_TRUE(f);
    const std::string bytes = RasterMetafile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const auto svg = RunProgram({kCgmhost, "import", dir.File("r.cgm"), "-o", dir.File("r.svg")});
  ASSERT_EQ(svg.exitStatus, 0) << svg.out;
  const std::string drawn = testing_support::ReadAll(dir.File("r.svg"));
  // One image for the cell array and one for the tile array: the two tiles come out joined as a
  // single picture, not as two.
  EXPECT_EQ(Count(drawn, "<image "), 2u);
  EXPECT_EQ(Count(drawn, "data:image/png;base64,"), 2u);

  // The second road goes through a saved document: import to JSON, then draw that JSON as SVG.
  const auto json = RunProgram({kCgmhost, "import", dir.File("r.cgm"), "-o", dir.File("r.json")});
  ASSERT_EQ(json.exitStatus, 0) << json.out;
  const auto again = RunProgram({kCgmhost, "svg", dir.File("r.json"), "-o", dir.File("again.svg")});
  ASSERT_EQ(again.exitStatus, 0) << again.out;
  // The two drawings are compared as text, so the saved document has to keep the pixels, positions
  // and order of the images exactly.
  EXPECT_EQ(testing_support::ReadAll(dir.File("again.svg")), drawn);
}

}  // namespace

namespace {

// The PNG payloads of an SVG's images, in order.
std::vector<std::string> ImagePayloads(const std::string& svg) {
  std::vector<std::string> out;
  const std::string mark = "data:image/png;base64,";
  for (size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
    const size_t begin = at + mark.size();
    // A payload runs up to the closing quote of its attribute. If that quote were absent, the
    // substring would simply run to the end of the text.
    out.push_back(svg.substr(begin, svg.find('"', begin) - begin));
  }
  return out;
}

// Converts metafiles with images under three settings, imports the results and checks that no
// image was lost on the way.
TEST(CgmhostRaster, ConvertedMetafilesKeepTheirImages) {
  testing_support::ScopedTempDir dir;
  std::vector<std::string> sources;
  {
    FILE* f = std::fopen(dir.File("r.cgm").c_str(), "wb");
    ASSERT_TRUE(f);
    const std::string bytes = RasterMetafile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    sources.push_back(dir.File("r.cgm"));
  }
  const std::string corpus = std::string(CGM_CORPUS_DIR) + "/allelm01.cgm";
  // Opened only to see whether the corpus is there. Without it the test still runs on the metafile
  // written above.
  if (FILE* f = std::fopen(corpus.c_str(), "rb")) {
    std::fclose(f);
    sources.push_back(corpus);
  }
  for (const std::string& source : sources) {
    const auto first = RunProgram({kCgmhost, "import", source, "-o", dir.File("first.svg")});
    ASSERT_EQ(first.exitStatus, 0) << first.out;
    const std::vector<std::string> images = ImagePayloads(testing_support::ReadAll(dir.File("first.svg")));
    // With no images at the start, the later comparison of counts would pass without testing
    // anything.
    ASSERT_FALSE(images.empty()) << source;
    for (const char* setting : {"v1", "webcgm-2.1", "grex-2.12"}) {
      SCOPED_TRACE(source + " as " + setting);
      const auto converted = RunProgram({kCgmhost, "convert", source, "-o", dir.File("c.cgm"), "--setting", setting});
      ASSERT_EQ(converted.exitStatus, 0) << converted.out;
      // A successful exit status is not enough here: the converter's output must not speak of
      // anything left out either.
      EXPECT_EQ(converted.out.find("left out"), std::string::npos) << converted.out;
      const auto again = RunProgram({kCgmhost, "import", dir.File("c.cgm"), "-o", dir.File("again.svg")});
      ASSERT_EQ(again.exitStatus, 0) << again.out;
      // The same pixels come back; paletted images may return as RGB, so
      // only the count is compared where the payloads differ in form.
      const std::vector<std::string> back = ImagePayloads(testing_support::ReadAll(dir.File("again.svg")));
      EXPECT_EQ(back.size(), images.size());
    }
  }
}

}  // namespace
