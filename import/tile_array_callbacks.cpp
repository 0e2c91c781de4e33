// Tile arrays: BEGIN TILE ARRAY places the image, each TILE or BITONAL TILE
// is decoded and copied into it (row of tiles by row of tiles, the image
// offsets cropping the first tile row and column), END TILE ARRAY draws it.
#include <cmath>
#include <cstdarg>
#include <memory>

#include "codec/vocabulary.h"
#include "filter/filter_messages.h"
#include "import/host_paths.h"
#include "import/raster_callbacks.h"
#include "import/raster_images.h"
#include "import/tile_decompression.h"
#include "model/document.h"

namespace cgmimport {

namespace {

// No tile grid has more tiles than this.
constexpr uint64_t kMaxTiles = uint64_t{1} << 20;

// Below version 3 the tile elements are ignored and answered with success, not reported as errors.
bool TilesAllowed(const WCGMDocument& doc) { return doc.metafile.version >= 3; }

// The state holds the image as an untyped pointer. The cast relies on PlaceTileElement storing a
// RasterImage there.
RasterImage* ImageOf(TileArrayState& s) { return static_cast<RasterImage*>(s.image.get()); }

// OnBeginTileArray fills these counts after CheckGrid accepts the grid, so positive counts mean
// that the placement can be used.
bool Active(const TileArrayState& s) { return s.imageCellsX > 0 && s.imageCellsY > 0; }

// An empty grid is skipped quietly, while a bad one is reported as invalid data.
enum GridCheck { kGridUsable, kGridEmpty, kGridBad };

GridCheck CheckGrid(const CgmBeginTileArray& b) {
  const int32_t counts[] = {b.tilesInPath, b.tilesInLine, b.cellsPerTilePath, b.cellsPerTileLine, b.imageCellsPath,
                            b.imageCellsLine};
  // This must come first: with every count positive, the casts to uint64_t below cannot wrap and
  // the products of two 32-bit counts fit in 64 bits.
  for (int32_t c : counts)
    if (c <= 0) return kGridEmpty;
  // The offsets may only crop within the first tile: for tiles 64 cells wide, the path offset runs
  // from 0 to 63.
  if (b.imageOffsetPath < 0 || b.imageOffsetLine < 0 || b.imageOffsetPath >= b.cellsPerTilePath ||
      b.imageOffsetLine >= b.cellsPerTileLine)
    return kGridBad;
  if (static_cast<uint64_t>(b.tilesInPath) * static_cast<uint64_t>(b.tilesInLine) > kMaxTiles) return kGridBad;
  if (static_cast<uint64_t>(b.imageCellsPath) * static_cast<uint64_t>(b.imageCellsLine) > kMaxImageCells ||
      static_cast<uint64_t>(b.cellsPerTilePath) * static_cast<uint64_t>(b.cellsPerTileLine) > kMaxImageCells)
    return kGridBad;
  return kGridUsable;
}

// Unit vectors of the cell path (0, 90, 180, 270 degrees) in VDC.
constexpr double kPathX[] = {1, 0, -1, 0}, kPathY[] = {0, 1, 0, -1};

// Tagged real so that corners with fractions are kept; PlaceTileImage reads the r members back
// after the transform.
CgmPoint VdcPoint(double x, double y) {
  CgmPoint p{};
  p.x.tag = kCgmVdcReal;
  p.x.r = x;
  p.y.tag = kCgmVdcReal;
  p.y.r = y;
  return p;
}

// The image's corners in VDC go through the VDC-to-host transform, so that
// every path direction, progression and mirrored extent lands as the file
// draws it: the first cell at the position, rows along the path.
bool PlaceTileImage(const WCGMDocument& doc, const TileArrayState& s, HostRect* rect, Matrix2x3* m, double* lw,
                    double* lh) {
  const CgmBeginTileArray& b = s.placement;
  // A cell size counts cells per VDC unit.
  if (!(b.cellSizePath > 0) || !(b.cellSizeLine > 0) || !std::isfinite(b.cellSizePath) ||
      !std::isfinite(b.cellSizeLine))
    return false;
  // The unsigned mask keeps the table index within 0 to 3 even for a negative or large direction:
  // 5 becomes 1 and -1 becomes 3.
  const int dir = static_cast<int>(static_cast<uint32_t>(b.cellPathDirection) & 3u);
  // (vx, vy) is this vector turned by a quarter. For path (1, 0), progression value 1 gives (0,
  // -1) and any other value gives (0, 1).
  const double ux = kPathX[dir], uy = kPathY[dir];
  // Line progression 90 turns left of the path, 270 right.
  const double vx = b.lineProgressionDirection == 1 ? uy : -uy, vy = b.lineProgressionDirection == 1 ? -ux : ux;
  // Dividing turns cells into VDC units: 200 cells at 50 cells per unit reach 4 units.
  const double along = s.imageCellsX / b.cellSizePath, across = s.imageCellsY / b.cellSizeLine;
  const double x0 = VdcToDouble(b.position.x), y0 = VdcToDouble(b.position.y);
  // p is the corner of the first cell, r the end of the path from it, and q the corner diagonally
  // opposite p. Both side lengths are therefore measured from r, after the transform, in host
  // units.
  CgmPoint p = VdcPoint(x0, y0), r = VdcPoint(x0 + ux * along, y0 + uy * along),
           q = VdcPoint(x0 + ux * along + vx * across, y0 + uy * along + vy * across);
  TransformVdcPoint(&doc.vdcToHost, &p);
  TransformVdcPoint(&doc.vdcToHost, &q);
  TransformVdcPoint(&doc.vdcToHost, &r);
  const double px = p.x.r, py = p.y.r, qx = q.x.r, qy = q.y.r, rx = r.x.r, ry = r.y.r;
  PlaceOnCorners(px, py, qx, qy, rx, ry, rect, m);
  *lw = std::hypot(rx - px, ry - py);
  *lh = std::hypot(rx - qx, ry - qy);
  return true;
}

// Copies the visible cells of tile t into the image.
void PlaceTile(const TileArrayState& s, uint32_t t, const TileCells& cells, RasterImage* image) {
  const CgmBeginTileArray& b = s.placement;
  // Held in 64 bits so that the row and column products below do not overflow.
  const int64_t T = b.tilesInPath, w0 = b.cellsPerTilePath, h0 = b.cellsPerTileLine;
  // Tiles arrive along the path first: with 4 tiles in the path, tile 6 is in row 1, column 2.
  const int64_t row = t / T, column = t % T;
  const int64_t M = image->width, N = image->height;
  for (int64_t i = 0; i < h0; ++i) {
    const int64_t gy = row * h0 + i - b.imageOffsetLine;
    if (gy < 0 || gy >= N) continue;
    uint8_t* out = image->pixels.data() + static_cast<size_t>(N - 1 - gy) * static_cast<size_t>(M) * 3;
    for (int64_t j = 0; j < w0; ++j) {
      const int64_t gx = column * w0 + j - b.imageOffsetPath;
      if (gx < 0 || gx >= M) continue;
      // The decoded tile runs in the opposite vertical order, first line first, and must hold w0 *
      // h0 cells of three bytes, cropped ones included.
      const uint8_t* in = cells.rgb.data() + static_cast<size_t>(i * w0 + j) * 3;
      uint8_t* p = out + static_cast<size_t>(gx) * 3;
      p[0] = in[0];
      p[1] = in[1];
      p[2] = in[2];
    }
  }
}

// One form for both tile elements. The pointers refer to the reader's record and are used only
// during the callback.
struct TileRecord {
  int32_t compression;
  uint32_t precision;
  const CgmSdrMember* parameters;
  const uint8_t* data;
  uint32_t size;
  const CgmColour* background;  // BITONAL TILE only
  const CgmColour* foreground;
};

int PlaceTileElement(const CgmCallbackInfo* info, const TileRecord& rec) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  WCGMDocument& doc = *ctx->document;
  TileArrayState& s = doc.tileArray;
  if (!TilesAllowed(doc) || !Active(s)) return 0;
  // Checked before the value reaches the decoder; kTilePng is the highest compression type
  // accepted.
  if (rec.compression < 0 || rec.compression > kTilePng) {
    filter::ReportError(ctx->record, filter::kMsgInvalidData);
    return 1;
  }
  const CgmBeginTileArray& b = s.placement;
  // Tiles beyond the grid have nowhere to go.
  if (s.tileCounter >= static_cast<uint64_t>(b.tilesInPath) * static_cast<uint64_t>(b.tilesInLine)) return 0;
  const WGraphicState& state = doc.currentState;
  TileRequest t;
  t.compression = rec.compression;
  t.width = b.cellsPerTilePath;
  t.height = b.cellsPerTileLine;
  // A foreground colour is what marks a bitonal tile, so background must be set whenever
  // foreground is, as both are dereferenced below.
  t.bitonal = rec.foreground != nullptr;
  t.colourMode = b.colourMode;
  t.precision = rec.precision;
  t.parameters = rec.parameters;
  t.data = rec.data;
  t.size = rec.size;
  if (t.bitonal) {
    t.zero = RgbOf(state.ResolveColour(*rec.background));
    t.one = RgbOf(state.ResolveColour(*rec.foreground));
  } else if (b.colourMode == 1) {
    t.nullBackground = {0, 0, 0};
    t.nullForeground = RgbOf(state.ResolveColour(doc.currentPicture.backgroundColour));
  } else {
    // Outside colour mode 1 the pair comes from colour indices 1 and 0, resolved through the
    // current state.
    t.nullBackground = RgbOf(state.ResolveColour(IndexedColour(1)));
    t.nullForeground = RgbOf(state.ResolveColour(IndexedColour(0)));
  }
  TileCells cells;
  // The image decoder is null when there is no host.
  const TileContext tc{&state, ctx->host ? ctx->host->images : nullptr};
  switch (DecompressTile(tc, t, &cells)) {
    case kTileDecoded: break;
    case kTileBadData: filter::ReportError(ctx->record, filter::kMsgInvalidData); return 1;
    case kTileNoMemory: filter::ReportError(ctx->record, filter::kMsgOutOfMemory); return 1;
  }
  // The image is made only after a first tile has decoded, so an array whose tiles all failed
  // reaches OnEndTileArray without one and draws nothing.
  if (!s.image) {
    auto image = std::make_shared<RasterImage>();
    if (!MakeRaster(kRasterRgb, s.imageCellsX, s.imageCellsY, image.get())) {
      filter::ReportError(ctx->record, filter::kMsgOutOfMemory);
      return 1;
    }
    // Stored only once MakeRaster has succeeded, so a failed allocation leaves no half-made image
    // in the state.
    s.image = image;
    s.tileCounter = 0;
  }
  PlaceTile(s, s.tileCounter, cells, ImageOf(s));
  // Counts placed tiles, and so gives the grid position of the next one.
  ++s.tileCounter;
  return 0;
}

}  // namespace

CgmCallbackResult OnBeginTileArray(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* rec = va_arg(ap, const CgmBeginTileArray*);
  va_end(ap);
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx || !rec) return 1;
  WCGMDocument& doc = *ctx->document;
  if (!TilesAllowed(doc)) return 0;
  // An unfinished array's image goes with it.
  doc.tileArray = TileArrayState{};
  // The state has been cleared by now, so a rejected grid does not leave the previous array's
  // placement behind.
  switch (CheckGrid(*rec)) {
    case kGridEmpty: return 0;
    case kGridBad: filter::ReportError(ctx->record, filter::kMsgInvalidData); return 1;
    case kGridUsable: break;
  }
  TileArrayState& s = doc.tileArray;
  // Copied because the tiles and the end of the array need it after this callback returns.
  s.placement = *rec;
  s.imageCellsX = rec->imageCellsPath;
  s.imageCellsY = rec->imageCellsLine;
  return 0;
}

CgmCallbackResult OnTile(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* rec = va_arg(ap, const CgmTile*);
  va_end(ap);
  if (!rec) return 1;
  // A precision of zero or less is taken as 8 bits.
  const uint32_t precision = rec->cellColourPrecision > 0 ? static_cast<uint32_t>(rec->cellColourPrecision) : 8;
  // The two null colours tell PlaceTileElement that this is not a bitonal tile.
  return PlaceTileElement(info, TileRecord{rec->compressionType, precision, rec->parameters, rec->data, rec->dataSize,
                                          nullptr, nullptr});
}

CgmCallbackResult OnBitonalTile(const CgmCallbackInfo* info, ...) {
  va_list ap;
  va_start(ap, info);
  const auto* rec = va_arg(ap, const CgmBitonalTile*);
  va_end(ap);
  if (!rec) return 1;
  // One bit per cell; the colour addresses point into rec, which outlives the call.
  return PlaceTileElement(info, TileRecord{rec->compressionType, 1, rec->parameters, rec->data, rec->dataSize,
                                          &rec->background, &rec->foreground});
}

CgmCallbackResult OnEndTileArray(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  WCGMDocument& doc = *ctx->document;
  if (!TilesAllowed(doc)) return 0;
  TileArrayState& s = doc.tileArray;
  // The image is moved out before the state is copied, leaving held as its owner here. The
  // document's state is then reset ahead of the exits below, so the array is closed whether or not
  // anything is drawn.
  std::shared_ptr<void> held = std::move(s.image);
  const TileArrayState placed = s;
  doc.tileArray = TileArrayState{};
  // An array that placed no tile draws nothing.
  if (!held) return 0;
  // Counted before the placement is checked, so an array with an unusable cell size still takes
  // its number in the group.
  CountObjectInGroup(doc);
  RasterImage& image = *static_cast<RasterImage*>(held.get());
  HostRect rect;
  Matrix2x3 matrix;
  double lw = 0, lh = 0;
  if (!PlaceTileImage(doc, placed, &rect, &matrix, &lw, &lh)) return 0;
  // The resolution relates the cell count to the side's length on the page, so it has to wait for
  // PlaceTileImage.
  image.resolutionX = Resolution(image.width, lw);
  image.resolutionY = Resolution(image.height, lh);
  const WGraphicState& state = doc.currentState;
  // The mask has to be set before the image is moved into DrawRaster.
  if (state.transparentCellColour.indicator == 1)
    MaskColour(&image, RgbOf(state.ResolveColour(state.transparentCellColour.colour)));
  // Tile arrays are drawn in symbol libraries too.
  return DrawRaster(*ctx, DispAttrib{}, std::move(image), rect, matrix, static_cast<uint32_t>(info->elementCode),
                    false)
             ? 0
             : 1;
}

}  // namespace cgmimport
