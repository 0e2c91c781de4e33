// Host images through the drawing port: one CELL ARRAY when the profile
// allows it, else tile arrays of run-length or JPEG tiles, and BITONAL TILE
// arrays of T.6 data for 1-bit images.
#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "codec/writer_elements.h"
#include "export/cgm_export.h"
#include "export/raster_export.h"
#include "filter/filter_messages.h"
#include "host/fencpr/fencpr_api.h"
#include "host/mbkresources/resource_texts.h"
#include "host/mbkutils/ini_parser.h"
#include "host/mbkutils/mbk_library.h"
#include "model/bitonal_codec.h"

using namespace filter;

namespace {

constexpr uint32_t kSdrTypeI = 6;
constexpr uint32_t kSdrTypeIX = 11;
constexpr int32_t kTileT6 = 2, kTileBitmap = 5, kTileRunLength = 6, kTileJpeg = 7;

CgmPoint Vdc(double x, double y) { return {VdcReal(x), VdcReal(y)}; }

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A copy of the image as RGB, 24 bits.
_RIMAGE ToRgbImage(const _RIMAGE& image) {
  _RIMAGE out = image;
  out.type = kRipRgb24;
  out.palette.reset();
  out.paletteRecord.reset();
  out.sourcePalette = nullptr;
  out.ownsPalette = false;
  auto pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(image.width) * image.height * 3);
  uint8_t* p = pixels->data();
  for (int32_t row = 0; row < image.height; ++row)
    for (int32_t x = 0; x < image.width; ++x, p += 3) {
      const RipRgb c = PixelColour(image, x, row);
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
    }
  out.pixels = std::move(pixels);
  return out;
}

// A copy of the image with one byte per pixel, indexOf(x, row) each.
template <class IndexOf>
_RIMAGE IndexedCopy(const _RIMAGE& image, IndexOf indexOf) {
  _RIMAGE out = image;
  out.type = kRipIndexed8;
  out.sourcePalette = nullptr;
  out.ownsPalette = false;
  auto pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(image.width) * image.height);
  uint8_t* p = pixels->data();
  for (int32_t row = 0; row < image.height; ++row)
    for (int32_t x = 0; x < image.width; ++x) *p++ = indexOf(x, row);
  out.pixels = std::move(pixels);
  return out;
}

// A paletted copy over palette, which must hold every colour of the image.
_RIMAGE ToPalettedImage(const _RIMAGE& image, std::vector<RipRgb> palette) {
  _RIMAGE out = IndexedCopy(image, [&](int32_t x, int32_t row) {
    const RipRgb c = PixelColour(image, x, row);
    return static_cast<uint8_t>(std::find(palette.begin(), palette.end(), c) - palette.begin());
  });
  out.palette = std::make_shared<std::vector<RipRgb>>(std::move(palette));
  out.paletteRecord = std::make_shared<_RPALETTE>(_RPALETTE{out.palette});
  return out;
}

// Pops the mode pushed for one raster on every path.
class PushedMode {
 public:
  explicit PushedMode(WCgmExport* e) : e_(e) {}
  ~PushedMode() { (void)e_->PopColourSelectionMode(); }
  PushedMode(const PushedMode&) = delete;
  PushedMode& operator=(const PushedMode&) = delete;

 private:
  WCgmExport* e_;
};

uint32_t Key(const RipRgb& c) { return (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2]; }

}  // namespace

TilingLimits WCgmExport::GetTilingLimits() const { return TilingLimitsFor(flavour_, Traits().integerPrecision); }

bool WCgmExport::FindMaskedColour(_RIMAGE* image, RipRgb* colour) const {
  if (!image->mask || image->mask->size() != static_cast<size_t>(image->width) * image->height) return false;
  const bool rgb = image->type == kRipRgb24;
  if (!rgb && image->type != kRipIndexed8) return false;
  // Colours (or indexes) the shown pixels use: the transparent colour must
  // be none of them, or those pixels would vanish as well.
  auto used = std::make_unique<std::bitset<1u << 24>>();
  bool anyHidden = false;
  for (int32_t row = 0; row < image->height; ++row)
    for (int32_t x = 0; x < image->width; ++x) {
      if (!image->Visible(x, row)) {
        anyHidden = true;
        continue;
      }
      used->set(rgb ? Key(PixelColour(*image, x, row)) : *image->PixelAt(x, row));
    }
  if (!anyHidden) return false;
  uint32_t pick = 0;
  if (rgb) {
    while (pick < (1u << 24) && used->test(pick)) ++pick;
    if (pick == (1u << 24)) return false;
  } else {
    const uint32_t entries = static_cast<uint32_t>(std::min<size_t>(image->palette ? image->palette->size() : 0, 256));
    while (pick < entries && used->test(pick)) ++pick;
    if (pick == entries) return false;
  }
  // The hidden pixels take the chosen colour in a copy of their own.
  auto pixels = std::make_shared<std::vector<uint8_t>>(*image->pixels);
  const int bytes = image->BytesPerPixel();
  for (int32_t row = 0; row < image->height; ++row)
    for (int32_t x = 0; x < image->width; ++x) {
      if (image->Visible(x, row)) continue;
      uint8_t* p = pixels->data() + (static_cast<size_t>(row) * image->width + x) * bytes;
      if (rgb) {
        p[0] = static_cast<uint8_t>(pick >> 16);
        p[1] = static_cast<uint8_t>(pick >> 8);
        p[2] = static_cast<uint8_t>(pick);
      } else {
        *p = static_cast<uint8_t>(pick);
      }
    }
  image->pixels = std::move(pixels);
  *colour = rgb ? RipRgb{static_cast<uint8_t>(pick >> 16), static_cast<uint8_t>(pick >> 8), static_cast<uint8_t>(pick)}
                : RipRgb{static_cast<uint8_t>(pick), 0, 0};
  return true;
}

namespace {

// The image with every pixel replaced by its colour's index in the current
// table, which must hold them all.
_RIMAGE WithTableIndexes(const _RIMAGE& image, const std::vector<uint8_t>& indexOf) {
  return IndexedCopy(image, [&](int32_t x, int32_t row) { return indexOf[*image.PixelAt(x, row)]; });
}

}  // namespace

// The colours of an indexed image go into the picture's current table when
// they fit. An image table of its own would give indexes that earlier
// shapes use other colours, and a reader that keeps one colour per index
// for the whole picture (or applies a later table to what is drawn) would
// then show those shapes or the image wrong.
bool WCgmExport::ShareCurrentColourTable(_RIMAGE* image, uint32_t kind) {
  if (GetColourSelectionMode() != 0 || colourTables_.empty() || !colourTables_.back()) return false;
  const bool bitonal = kind == kRasterKindBitonal;
  if (!bitonal && (kind != kRasterKindPaletted || !image->palette)) return false;
  const uint32_t entries = bitonal ? 2 : static_cast<uint32_t>(std::min<size_t>(image->palette->size(), 256));
  std::vector<bool> used(256, false);
  for (int32_t row = 0; row < image->height; ++row)
    for (int32_t x = 0; x < image->width; ++x) {
      const uint8_t v = *image->PixelAt(x, row);
      if (!bitonal && v >= entries) return false;
      used[bitonal ? (v ? 1 : 0) : v] = true;
    }
  std::vector<RipRgb> colourOf(entries);
  std::vector<ExportRgb> added;
  for (uint32_t i = 0; i < entries; ++i) {
    colourOf[i] = bitonal ? (i ? RipRgb{255, 255, 255} : RipRgb{0, 0, 0}) : (*image->palette)[i];
    const ExportRgb c{colourOf[i][0], colourOf[i][1], colourOf[i][2]};
    if (used[i] && !FindColourIndex(c) && std::find(added.begin(), added.end(), c) == added.end()) added.push_back(c);
  }
  if (static_cast<uint64_t>(colourTables_.back()->size) + added.size() > Traits().maxColourTable) return false;
  if (!added.empty() && !AddColoursToTable(std::move(added))) return false;
  std::vector<uint8_t> indexOf(256, 0);
  for (uint32_t i = 0; i < entries; ++i)
    if (used[i]) {
      const std::optional<uint32_t> index = FindColourIndex({colourOf[i][0], colourOf[i][1], colourOf[i][2]});
      if (!index || *index > 255) return false;
      indexOf[i] = static_cast<uint8_t>(*index);
    }
  if (bitonal) std::fill(indexOf.begin() + 2, indexOf.end(), indexOf[1]);  // any set byte is white
  *image = WithTableIndexes(*image, indexOf);
  return true;
}

bool WCgmExport::WriteCellArray(const ImageCorners& at, const _RIMAGE& source, uint32_t kind) {
  const bool binary = CgmWriterIsBinary(writer_);
  const bool direct = kind != kRasterKindBitonal && kind != kRasterKindPaletted;
  _RIMAGE image = source;
  RipRgb masked{};
  const bool transparent = flavour_ != kFlavourCgm1 && FindMaskedColour(&image, &masked);
  if (direct) {
    if (!PushColourSelectionMode(1, false)) return false;
  } else if (!transparent && ShareCurrentColourTable(&image, kind)) {
    if (!PushColourSelectionMode(0, false)) return false;
  } else if (!PushColourSelectionMode(0, true)) {
    return false;
  } else if (!AddImageColoursToTable(&image, kind)) {
    (void)PopColourSelectionMode();
    return false;
  }
  const PushedMode guard(this);
  bool transparencyWritten = false;
  if (transparent) {
    CgmTransparentCellColour on{1, direct ? DirectColour(masked[0], masked[1], masked[2]) : IndexedColour(masked[0])};
    if (!Written(CgmWriteTranspCellColr(writer_, &on))) return false;
    transparencyWritten = true;
  }
  // Binary cells are packed with their precision given: readers that take
  // neither run lengths nor the default precision draw them too. Clear text
  // is spelt out cell by cell from word-aligned runs, whose counts only need
  // to fit a row.
  std::vector<uint8_t> cells;
  try {
    cells = binary ? EncodePackedCells(image, direct)
                   : EncodeRunLengthCells(image, 0, 0, static_cast<uint32_t>(image.width),
                                          static_cast<uint32_t>(image.height), direct, 2, true);
  } catch (const std::bad_alloc&) {
    ReportError(record_, kMsgOutOfMemory);
    return false;
  }
  if (cells.size() > UINT32_MAX) {
    ReportError(record_, kMsgWriteError);
    return false;
  }
  CgmCellArray array{};
  array.colourMode = direct ? 1 : 0;
  array.p = Vdc(at.px, at.py);
  array.q = Vdc(at.qx, at.qy);
  array.r = Vdc(at.rx, at.ry);
  array.nx = image.width;
  array.ny = image.height;
  array.localPrecision = binary ? 8 : 0;
  array.representation = binary ? 1 : 0;
  array.dataSize = static_cast<uint32_t>(cells.size());
  array.data = cells.data();
  array.integerPrecision = 1;
  if (!Written(CgmWriteCellArray(writer_, &array))) return false;
  if (transparencyWritten) {
    CgmTransparentCellColour off{0, direct ? DirectColour(0, 0, 0) : IndexedColour(0)};
    if (!Written(CgmWriteTranspCellColr(writer_, &off))) return false;
  }
  return true;
}

namespace {

// The JPEG plug-in, loaded once per tile array.
struct JpegCompressor {
  MbkUtils::MbkLibrary library;
  CprCompressJpegFn compress = nullptr;
  uint8_t settings[112] = {};
};

struct JpegTile {
  const _RIMAGE* image;
  int32_t x, top;
  uint32_t width, height;
  std::vector<uint8_t>* out;
};

int JpegReadRowCallback(void* context, uint8_t* buffer, uint32_t row) {
  const auto* t = static_cast<const JpegTile*>(context);
  if (row >= t->height) return 1;
  const int32_t y = t->image->height - 1 - std::clamp<int32_t>(t->top + static_cast<int32_t>(row), 0, t->image->height - 1);
  for (uint32_t c = 0; c < t->width; ++c) {
    const int32_t x = std::clamp<int32_t>(t->x + static_cast<int32_t>(c), 0, t->image->width - 1);
    const RipRgb colour = PixelColour(*t->image, x, y);
    std::memcpy(buffer + 3 * c, colour.data(), 3);
  }
  return 1;
}

int JpegWriteCallback(void* context, const uint8_t* bytes, uint32_t count) {
  auto* t = static_cast<JpegTile*>(context);
  t->out->insert(t->out->end(), bytes, bytes + count);
  return 1;
}

void PutU32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

// Where an image's cells fall on the page: one pixel's step along a row
// (path) and down the image (line), and the axis directions they give.
struct TilePlacement {
  double px = 0, py = 0, ux = 0, uy = 0, vx = 0, vy = 0;
  double pathLength = 0, lineLength = 0;
  int32_t dir = 0, progression = 0;
  bool valid = false;
};

TilePlacement PlaceTiles(const ImageCorners& at, const _RIMAGE& image) {
  TilePlacement p;
  const double w = image.width, h = image.height;
  p.px = at.px;
  p.py = at.py;
  p.ux = (at.rx - at.px) / w;
  p.uy = (at.ry - at.py) / w;
  p.vx = (at.qx - at.rx) / h;
  p.vy = (at.qy - at.ry) / h;
  p.pathLength = std::hypot(p.ux, p.uy);
  p.lineLength = std::hypot(p.vx, p.vy);
  p.valid = !image.empty() && p.pathLength > 0 && p.lineLength > 0;
  // Path along the rows, line progression to the left (90) or right (270).
  p.dir = std::fabs(p.ux) >= std::fabs(p.uy) ? (p.ux > 0 ? 0 : 2) : (p.uy > 0 ? 1 : 3);
  p.progression = p.ux * p.vy - p.uy * p.vx > 0 ? 0 : 1;
  return p;
}

// The BEGIN TILE ARRAY of one block of the image's tiles.
CgmBeginTileArray TileArrayBeginning(const TilePlacement& p, const TileArrayBlock& b) {
  CgmBeginTileArray begin{};
  begin.colourMode = 1;
  begin.position = Vdc(p.px + p.ux * b.x + p.vx * b.y, p.py + p.uy * b.x + p.vy * b.y);
  begin.cellPathDirection = p.dir;
  begin.lineProgressionDirection = p.progression;
  begin.tilesInPath = static_cast<int32_t>(b.tilesAcross);
  begin.tilesInLine = static_cast<int32_t>(b.tilesDown);
  begin.cellsPerTilePath = static_cast<int32_t>(b.tileWidth);
  begin.cellsPerTileLine = static_cast<int32_t>(b.tileHeight);
  begin.cellSizePath = 1.0 / p.pathLength;
  begin.cellSizeLine = 1.0 / p.lineLength;
  begin.imageCellsPath = static_cast<int32_t>(b.width);
  begin.imageCellsLine = static_cast<int32_t>(b.height);
  return begin;
}

}  // namespace

bool WCgmExport::WriteTileArray(const ImageCorners& at, const _RIMAGE& image, uint32_t method) {
  if (!PlaceTiles(at, image).valid) return false;

  std::unique_ptr<JpegCompressor> jpeg;
  if (method == 3) {
    jpeg = std::make_unique<JpegCompressor>();
    if (MbkUtils::LoadHostPlugin(kFenCprLibraryName, &jpeg->library))
      jpeg->compress = reinterpret_cast<CprCompressJpegFn>(jpeg->library.GetProcAddress(kCprCompressJpegExport));
    if (!jpeg->compress) return false;  // before anything is written
    const char16_t* ini = record_ ? record_->GetAppIniFile() : nullptr;
    auto read = [&](std::u16string_view key, int32_t fallback) {
      return ini ? host::IniParser::ReadInt(ini, u"JPEG Filter", key, fallback) : fallback;
    };
    const int32_t progressive = read(u"Progressive", 0);
    PutU32(jpeg->settings + 8, 24);
    PutU32(jpeg->settings + 12, image.xResolution);
    PutU32(jpeg->settings + 16, image.yResolution);
    PutU32(jpeg->settings + 44, static_cast<uint32_t>(progressive));
    PutU32(jpeg->settings + 48, static_cast<uint32_t>(100 - std::clamp(read(u"Quality", 10), 0, 100)));
    PutU32(jpeg->settings + 52, static_cast<uint32_t>(read(u"SubFormat", 0)));
    PutU32(jpeg->settings + 56, static_cast<uint32_t>(read(u"Smoothing", 10)));
    PutU32(jpeg->settings + 60, progressive ? 0u : static_cast<uint32_t>(read(u"Optimized", 0)));
  }

  const bool bits32 = Traits().integerPrecision >= 32;
  int32_t runParameters[2] = {bits32 ? 32 : 16, 8};
  int32_t jpegParameters[1] = {1};
  CgmSdrMember runMember{kSdrTypeI, 2, kSdrInt32, 0, runParameters};
  CgmSdrMember jpegMember{kSdrTypeIX, 1, kSdrInt32, 0, jpegParameters};

  // The masked area takes a colour no shown cell has, and that colour is
  // made transparent. JPEG tiles would not keep it exact, so they carry
  // no transparency.
  _RIMAGE cells = image;
  RipRgb masked{};
  const bool transparent = !jpeg && flavour_ != kFlavourCgm1 && FindMaskedColour(&cells, &masked);
  return WriteTileBlocks(at, cells, transparent ? &masked : nullptr, [&](const TileArrayBlock& b, int32_t x, int32_t top) {
    std::vector<uint8_t> data;
    CgmTile tile{};
    tile.colourMode = 1;
    tile.cellColourPrecision = 8;
    if (jpeg) {
      JpegTile context{&cells, x, top, b.tileWidth, b.tileHeight, &data};
      PutU32(jpeg->settings + 0, b.tileWidth);
      PutU32(jpeg->settings + 4, b.tileHeight);
      if (!jpeg->compress(JpegReadRowCallback, JpegWriteCallback, jpeg->settings, &context)) return false;
      tile.compressionType = kTileJpeg;
      tile.parameters = &jpegMember;
    } else {
      data = EncodeRunLengthCells(cells, x, top, b.tileWidth, b.tileHeight, true, bits32 ? 4 : 2, false);
      tile.compressionType = kTileRunLength;
      tile.parameters = &runMember;
    }
    tile.dataSize = static_cast<uint32_t>(data.size());
    tile.data = data.data();
    return Written(CgmWriteTile(writer_, &tile));
  });
}

bool WCgmExport::WriteBitonalTileArray(const ImageCorners& at, const _RIMAGE& image) {
  CgmSdrMember empty{kSdrTypeI, 0, kSdrInt32, 0, nullptr};
  return WriteTileBlocks(at, image, nullptr, [&](const TileArrayBlock& b, int32_t x, int32_t top) {
    uint32_t rowBytes = 0;
    const std::vector<uint8_t> rows = PackBitonalRows(image, x, top, b.tileWidth, b.tileHeight, &rowBytes);
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> coded = EncodeT6(b.tileHeight, b.tileWidth, rowBytes, rows.data(), &size);
    CgmBitonalTile tile{};
    tile.colourMode = 1;
    tile.rowPadding = 0;
    tile.background = DirectColour(255, 255, 255);
    tile.foreground = DirectColour(0, 0, 0);
    tile.parameters = &empty;
    // Uncoded rows read as 1 foreground (black), as the fax rows do.
    tile.compressionType = coded ? kTileT6 : kTileBitmap;
    tile.dataSize = coded ? size : static_cast<uint32_t>(rows.size());
    tile.data = coded ? coded.get() : rows.data();
    return Written(CgmWriteBitonalTile(writer_, &tile));
  });
}

bool WCgmExport::WriteTileBlocks(const ImageCorners& at, const _RIMAGE& image, const RipRgb* transparent,
                                 const std::function<bool(const TileArrayBlock&, int32_t, int32_t)>& writeTile) {
  const TilePlacement place = PlaceTiles(at, image);
  if (!place.valid) return false;
  if (!PushColourSelectionMode(1, false)) return false;
  const PushedMode guard(this);
  if (transparent) {
    CgmTransparentCellColour on{1, DirectColour((*transparent)[0], (*transparent)[1], (*transparent)[2])};
    if (!Written(CgmWriteTranspCellColr(writer_, &on))) return false;
  }
  for (const TileArrayBlock& b : PlanTileBlocks(GetTilingLimits(), image.width, image.height)) {
    const CgmBeginTileArray begin = TileArrayBeginning(place, b);
    if (!Written(CgmWriteBegTileArray(writer_, &begin))) return false;
    for (uint32_t ty = 0; ty < b.tilesDown; ++ty)
      for (uint32_t tx = 0; tx < b.tilesAcross; ++tx) {
        const int32_t x = b.x + static_cast<int32_t>(tx * b.tileWidth), top = b.y + static_cast<int32_t>(ty * b.tileHeight);
        if (!writeTile(b, x, top)) return false;
      }
    if (!Written(CgmWriteNoParamElement(writer_, kCgmEndTileArray))) return false;
  }
  if (transparent) {
    CgmTransparentCellColour off{0, DirectColour(0, 0, 0)};
    if (!Written(CgmWriteTranspCellColr(writer_, &off))) return false;
  }
  return true;
}

int32_t WCgmExport::PIOutputImage(void* context, const void* hostImage, const HostRect* rect, const double* matrix) {
  const auto* source = static_cast<const _RIMAGE*>(hostImage);
  if (!context || !source || source->empty() || !rect || !matrix) {
    ReportError(record_, kMsgInvalidData);
    return 100;
  }
  if (!PictureOpen() && !OpenPicture()) {
    ReportError(record_, kMsgInvalidData);
    return 100;
  }
  // Host corners through the image's matrix, then into VDC.
  auto corner = [&](double x, double y, double* ox, double* oy) {
    const double hx = matrix[0] * x + matrix[1] * y + matrix[2], hy = matrix[3] * x + matrix[4] * y + matrix[5];
    *ox = hostToVdc_.a * hx + hostToVdc_.b * hy + hostToVdc_.c;
    *oy = hostToVdc_.d * hx + hostToVdc_.e * hy + hostToVdc_.f;
  };
  ImageCorners at;
  corner(rect->left, rect->top, &at.px, &at.py);
  corner(rect->right, rect->top, &at.rx, &at.ry);
  corner(rect->right, rect->bottom, &at.qx, &at.qy);
  // Tile arrays can only turn by right angles; other placements need the
  // three corners of a cell array.
  const bool square = (std::fabs(at.ry - at.py) < 1e-9 && std::fabs(at.qx - at.rx) < 1e-9) ||
                      (std::fabs(at.rx - at.px) < 1e-9 && std::fabs(at.qy - at.ry) < 1e-9);
  const bool rotated = matrix[1] != 0 || matrix[3] != 0;

  _RIMAGE image = *source;
  uint32_t kind = kRasterKindRgb;
  try {
    // Version 1 keeps indexed images indexed too: some readers take a cell
    // array's local colour precision as bits per cell and cannot draw
    // direct cells at all.
    if (image.type == kRipBw1) {
      kind = flavour_ >= kFlavourCgm3 && !rotated ? 0 : kRasterKindBitonal;
    } else if (image.type == kRipIndexed8 && image.palette && !image.palette->empty()) {
      // Copies of a host image may carry the palette without its record.
      if (!image.paletteRecord) image.paletteRecord = std::make_shared<_RPALETTE>(_RPALETTE{image.palette});
      kind = kRasterKindPaletted;
    } else if (image.type != kRipRgb24) {
      std::vector<RipRgb> palette = BuildPaletteFromRgbImage(image);
      if (!palette.empty()) {
        image = ToPalettedImage(image, std::move(palette));
        kind = kRasterKindPaletted;
      } else {
        image = ToRgbImage(image);
      }
    }
    const std::u16string& compression = record_ ? record_->GetCompressionType() : std::u16string();
    const bool jpeg = !compression.empty() && Traits().Has(kTraitJpeg) &&
                      EqualsIgnoringCase(compression, host::GetResourceText(kKeyJpegCompression));
    const TilingLimits limits = GetTilingLimits();
    const bool fitsCellArray = static_cast<uint32_t>(image.width) < limits.cellArrayWidth &&
                               static_cast<uint32_t>(image.height) < limits.cellArrayHeight;
    bool ok;
    if (kind == 0 && square) {
      ok = WriteBitonalTileArray(at, image);
    } else if (jpeg && (square || !fitsCellArray)) {
      // Tile cells are RGB whatever the image held.
      if (image.type != kRipRgb24) image = ToRgbImage(image);
      ok = WriteTileArray(at, image, 3);
    } else if (fitsCellArray || !square) {
      ok = WriteCellArray(at, image, kind == 0 ? kRasterKindBitonal : kind);
    } else {
      if (image.type != kRipRgb24) image = ToRgbImage(image);
      ok = WriteTileArray(at, image, 1);
    }
    if (!ok) {
      ReportError(record_, kMsgInvalidData);
      return 100;
    }
  } catch (const std::bad_alloc&) {
    ReportError(record_, kMsgOutOfMemory);
    return 100;
  }
  return 0;
}
