// Times command 1 on two generated binary metafiles of one 4096 x 4096
// image each: a direct-colour CELL ARRAY of packed 8-bit cells, and a tile
// array of 64 baseline JPEG tiles of 512 x 512. Prints cells per second and
// the peak resident memory against the size of the decoded image.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/bench_support.h"
#include "codec/cgm_writer.h"
#include "codec/vocabulary.h"
#include "codec/writer_elements.h"
#include "host/document/host_document.h"
#include "platform/file.h"
#include "platform/temp_file.h"

namespace {

using bench_support::FileSink;
using bench_support::ImportInto;
using bench_support::PeakKiB;
using bench_support::Point;
using bench_support::TimedImport;

// Both cases cover the same kSide x kSide picture, so their figures can be compared. kTileSide
// must divide kSide, because the tile counts come from integer division: 4096 / 512 = 8 tiles each
// way, 64 in all.
constexpr int32_t kSide = 4096;
constexpr int32_t kTileSide = 512;

// Writes everything that must come before the image element. The VDC extent equals the cell
// counts, so one cell covers one unit in each direction. Run calls Begin, the body and End in that
// order on one writer.
void Begin(CgmWriterHandle w) {
  // The length is given by hand and must match the literal without its terminating zero.
  const CgmString name{5, reinterpret_cast<const uint8_t*>("bench")};
  CgmWriteStringElement(w, kCgmBegMf, &name);
  CgmWriteIntegerElement(w, kCgmMfVersion, 3);
  CgmWriteStringElement(w, kCgmBegPic, &name);
  CgmWriteModeElement(w, kCgmColrMode, 1);
  const CgmPoint extent[2] = {Point(0, 0), Point(kSide, kSide)};
  CgmWriteTwoPointElement(w, kCgmVdcExt, extent);
  CgmWriteNoParamElement(w, kCgmBegPicBody);
}

void End(CgmWriterHandle w) {
  CgmWriteNoParamElement(w, kCgmEndPic);
  CgmWriteNoParamElement(w, kCgmEndMf);
}

// Works on whole-picture coordinates, so both cases get the same gradient and tiles join without a
// seam. At x = 100, y = 20, c = 2 it gives (300 + 20) >> 4 = 20; larger sums wrap modulo 256 in
// the cast.
uint8_t Shade(int32_t x, int32_t y, int c) { return static_cast<uint8_t>((x * (c + 1) + y * (3 - c)) >> 4); }

void WriteCellArray(CgmWriterHandle w) {
  // The size_t cast comes first so that the whole product, 50,331,648 bytes, is computed in that
  // type.
  std::vector<uint8_t> cells(static_cast<size_t>(kSide) * kSide * 3);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x)
      for (int c = 0; c < 3; ++c) cells[(static_cast<size_t>(y) * kSide + x) * 3 + c] = Shade(x, y, c);
  CgmCellArray a{};
  a.colourMode = 1;
  // The corners put the first cell at the top left: a row runs from p to r, and the rows then go
  // down from r to q.
  a.p = Point(0, kSide);
  a.q = Point(kSide, 0);
  a.r = Point(kSide, kSide);
  a.nx = a.ny = kSide;
  a.localPrecision = 8;
  a.representation = 1;
  a.dataSize = static_cast<uint32_t>(cells.size());
  // Only a pointer is stored, so cells must outlive the write call below.
  a.data = cells.data();
  CgmWriteCellArray(w, &a);
}

std::vector<uint8_t> JpegTile(int32_t tx, int32_t ty) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager has to be set before jpeg_create_compress, which may already report through
  // it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // Starting from null and 0 makes jpeg_mem_dest allocate the buffer itself, hence the std::free
  // at the end.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = c.image_height = kTileSide;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space and would overwrite the quality tables, so this call
  // stands between the two.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(kTileSide * 3);
  while (c.next_scanline < c.image_height) {
    const int32_t y = ty * kTileSide + static_cast<int32_t>(c.next_scanline);
    for (int32_t x = 0; x < kTileSide; ++x)
      for (int k = 0; k < 3; ++k) row[x * 3 + k] = Shade(tx * kTileSide + x, y, k);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // Buffer and size are final only after jpeg_finish_compress, so the copy waits until then.
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return out;
}

void WriteTileArray(CgmWriterHandle w) {
  CgmBeginTileArray b{};
  b.colourMode = 1;
  b.position = Point(0, kSide);
  b.cellPathDirection = 0;
  b.lineProgressionDirection = 1;
  b.tilesInPath = b.tilesInLine = kSide / kTileSide;
  b.cellsPerTilePath = b.cellsPerTileLine = kTileSide;
  // With cells of size 1.0, 8 tiles of 512 cells span 4096 units, which fills the extent set in
  // Begin.
  b.cellSizePath = b.cellSizeLine = 1.0;
  b.imageCellsPath = b.imageCellsLine = kSide;
  CgmWriteBegTileArray(w, &b);
  CgmSdrMember none{};
  for (int32_t ty = 0; ty < kSide / kTileSide; ++ty)
    for (int32_t tx = 0; tx < kSide / kTileSide; ++tx) {
      const std::vector<uint8_t> jpeg = JpegTile(tx, ty);
      CgmTile t{};
      t.colourMode = 1;
      t.compressionType = 7;
      t.cellColourPrecision = 8;
      t.parameters = &none;
      t.dataSize = static_cast<uint32_t>(jpeg.size());
      t.data = jpeg.data();
      CgmWriteTile(w, &t);
    }
  CgmWriteNoParamElement(w, kCgmEndTileArray);
}

int Run(const char* name, void (*body)(CgmWriterHandle)) {
  platform::TempFile file;
  if (!file.Create(u"cgmrasterbench")) return 1;
  {
    // The scope ends the writer and then the sink before the file is rewound and read.
    FileSink sink(file.handle());
    CgmWriter* w = nullptr;
    CgmWriterCreate(&w, &sink, 1);
    Begin(w);
    body(w);
    End(w);
    CgmWriterDestroy(&w);
  }
  if (!platform::SeekToStart(file.handle())) return 1;
  // Taken after the metafile has been made, so the memory used for generating it is already in
  // this figure.
  const long before = PeakKiB();
  const int64_t size = platform::FileSize(file.handle());
  host::HostDocument doc;
  const TimedImport timed = ImportInto(file, doc);
  const int result = timed.result;
  const double seconds = timed.seconds;
  const double cells = double(kSide) * kSide;
  // Three bytes a cell over 1024 * 1024 gives 48.0 here, while the file size printed below is
  // divided by 1e6.
  const double imageMb = cells * 3 / (1024.0 * 1024.0);
  const double peakMb = PeakKiB() / 1024.0, beforeMb = before / 1024.0;
  std::printf("%s: import %s, %.1f MB file, %zu image(s)\n", name, result == 1 ? "ok" : "FAILED", size / 1e6,
              doc.CountKind(host::NodeKind::Image));
  std::printf("  %.3f s  %.1f million cells/s\n", seconds, cells / seconds / 1e6);
  // The peak covers the whole process: making the metafile included.
  std::printf("  peak memory %.1f MB before the import, %.1f MB after: %.2f x the %.1f MB decoded image\n", beforeMb,
              peakMb, peakMb / imageMb, imageMb);
  return result == 1 ? 0 : 1;
}

}  // namespace

// Exit codes: 0 for a successful import, 1 for a failed one or a file error, 2 for a missing or
// unknown case name.
int main(int argc, char** argv) {
  // One case per process, so that each peak is its own.
  const std::string which = argc > 1 ? argv[1] : "";
  if (which == "cells") return Run("4096 x 4096 direct cell array", WriteCellArray);
  if (which == "tiles") return Run("4096 x 4096 array of 64 JPEG tiles", WriteTileArray);
  std::printf("usage: %s cells|tiles\n", argv[0]);
  return 2;
}
