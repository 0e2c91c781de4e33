/*
 * Turns one compressed tile into rows of r, g, b bytes. DecompressTile checks the size, allocates
 * a black cell buffer and picks a decoder by compression type. Bitmap, fax and LZW data all end in
 * ReadBitmap, which cuts packed rows into cell values; run-length lists go through ReadCells, and
 * JPEG and PNG bytes reach the host's filter by way of a temporary file. TileColours maps cell
 * values to colours for the packed and run-length paths. The decoders count on the positive size
 * and the buffer that DecompressTile sets up first.
 */
#include "import/tile_decompression.h"

#include <algorithm>
#include <new>

#include "import/cell_array_cells.h"
#include "import/lzw_decoder.h"
#include "model/bitonal_codec.h"
#include "model/graphic_state.h"
#include "platform/temp_file.h"

namespace cgmimport {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// A parameter record carrying one PNG chunk: a bit-stream member of one value.
constexpr uint32_t kSdrBitStream = 20;

uint32_t Be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
// Each byte is widened before its shift: a first byte such as 0x89 moved up 24 bits would not fit
// a signed int.
uint32_t Be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }

// Cell values to colours, as the tile's kind says.
class TileColours {
 public:
  // The index table is built only for indexed tiles; for the others indexes_ stays null, which
  // sends direct colours on to the scaling. The request and the state's extent are held by
  // reference, so both must outlive this object.
  TileColours(const TileContext& ctx, const TileRequest& t)
      : tile_(t), indexes_(t.bitonal || t.colourMode == 1 ? nullptr : new IndexColours(*ctx.state)),
        scale_(ctx.state->colourValueExtent) {}
  ~TileColours() { delete indexes_; }
  // The object owns indexes_ through a raw pointer, so a copy would delete the table twice.
  TileColours(const TileColours&) = delete;
  TileColours& operator=(const TileColours&) = delete;

  uint32_t components() const { return tile_.bitonal || tile_.colourMode != 1 ? 1 : 3; }
  Rgb operator()(const uint32_t* v) const {
    if (tile_.bitonal) return v[0] ? tile_.one : tile_.zero;
    if (indexes_) return (*indexes_)[v[0]];
    return {scale_.Scale(0, v[0]), scale_.Scale(1, v[1]), scale_.Scale(2, v[2])};
  }

 private:
  const TileRequest& tile_;
  IndexColours* indexes_;
  const ColourValueExtent& scale_;
};

bool Allocate(const TileRequest& t, TileCells* out) {
  out->width = t.width;
  out->height = t.height;
  try {
    // Zero filling makes black the colour of cells that a decoder leaves unwritten.
    out->rgb.assign(static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 3, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Cells are numbered along the rows from the top left, three bytes each, so cell 5 starts at byte
// 15. The caller keeps the number below width times height.
void Put(TileCells* out, uint64_t cell, const Rgb& c) {
  uint8_t* p = out->rgb.data() + cell * 3;
  p[0] = c[0];
  p[1] = c[1];
  p[2] = c[2];
}

void Fill(TileCells* out, const Rgb& c) {
  for (uint64_t i = 0, n = out->rgb.size() / 3; i < n; ++i) Put(out, i, c);
}

// Rows of cells at bitsPerValue per component, stride bytes apart; the
// stride below one row fails the tile.
TileStatus ReadBitmap(const TileContext& ctx, const TileRequest& t, const uint8_t* data, uint64_t size,
                      uint32_t bitsPerValue, TileCells* out) {
  const TileColours colours(ctx, t);
  const uint64_t rowBits = uint64_t{colours.components()} * bitsPerValue * static_cast<uint64_t>(t.width);
  // Rounds up to whole bytes: 10 bitonal cells need 10 bits and so 2 bytes, 10 direct cells of 8
  // bits need 240 bits and so 30 bytes.
  const uint64_t rowBytes = (rowBits + 7) / 8;
  if (bitsPerValue == 0 || bitsPerValue > 32) return kTileBadData;
  // The row distance comes from the data itself: 40 bytes for 10 rows give 4 bytes a row, and if a
  // row needs just 2, the other 2 are skipped as padding. The height must already be known to be
  // above zero.
  const uint64_t stride = size / static_cast<uint64_t>(t.height);
  if (!data || stride < rowBytes) return kTileBadData;
  uint32_t v[3] = {0, 0, 0};
  for (int32_t y = 0; y < t.height; ++y) {
    BitCursor in(data + static_cast<uint64_t>(y) * stride, stride);
    for (int32_t x = 0; x < t.width; ++x) {
      for (uint32_t c = 0; c < colours.components(); ++c) in.Read(bitsPerValue, &v[c]);
      Put(out, static_cast<uint64_t>(y) * static_cast<uint64_t>(t.width) + static_cast<uint64_t>(x), colours(v));
    }
  }
  return kTileDecoded;
}

TileStatus DecodeFax(const TileContext& ctx, const TileRequest& t, TileCells* out) {
  // The decoder takes a 32-bit input size, so longer data is refused instead of being cut by the
  // cast below.
  if (!t.data || t.size == 0 || t.size > UINT32_MAX) return kTileBadData;
  const uint32_t mode = t.compression == kTileT6 ? 1 : t.compression == kTileT4TwoDimensional ? 2 : 0;
  // Decode is called with 0 first, and with 1 only if that fails. Each pass has a new decoder, so
  // nothing of a failed pass carries over.
  for (uint32_t tolerant = 0; tolerant < 2; ++tolerant) {
    FaxDecoder fax;
    fax.mode = mode;
    fax.rows = static_cast<uint32_t>(t.height);
    fax.width = static_cast<uint32_t>(t.width);
    fax.input = t.data;
    fax.inputSize = static_cast<uint32_t>(t.size);
    if (!fax.Decode(tolerant)) continue;
    // Fax rows hold 1 for black; a bitonal tile's 1 cells are its foreground.
    TileRequest bits = t;
    if (!t.bitonal) {
      bits.bitonal = true;
      bits.zero = {255, 255, 255};
      bits.one = {0, 0, 0};
    }
    // The stride follows from the bytes the decoder produced. The output belongs to fax, which
    // lives until ReadBitmap is done.
    return ReadBitmap(ctx, bits, fax.output.get(), fax.outputPosition, 1, out);
  }
  return kTileBadData;
}

TileStatus DecodeRunLength(const TileContext& ctx, const TileRequest& t, TileCells* out) {
  CellLayout l;
  l.nx = t.width;
  l.ny = t.height;
  l.runLength = true;
  l.rowAlignment = 1;
  const TileColours colours(ctx, t);
  l.components = colours.components();
  if (t.bitonal) {
    l.precision = 1;
    uint32_t ignored = 0;
    // A precision in the member must pass the check but is then dropped, as a bitonal cell stays
    // at 1 bit: values 0 and 8 give 8-bit counts, and the 8 lands in ignored.
    if (!RunLengthParameters(t.parameters, 1, &l.countBits, &ignored)) return kTileBadData;
  } else if (!RunLengthParameters(t.parameters, t.precision, &l.countBits, &l.precision)) {
    return kTileBadData;
  }
  if (!t.data) return kTileBadData;
  ReadCells(l, t.data, t.size, [&](uint64_t cell, const uint32_t* v, uint64_t n) {
    const Rgb c = colours(v);
    for (uint64_t i = 0; i < n; ++i) Put(out, cell + i, c);
  });
  return kTileDecoded;
}

// Host images of any kind to the tile's colours; the image's top row is the
// tile's first. A smaller image leaves the rest black, a larger one is cut.
void CopyHostImage(const RasterImage& im, TileCells* out) {
  const int32_t w = std::min(im.width, out->width), h = std::min(im.height, out->height);
  for (int32_t y = 0; y < h; ++y) {
    // Host rows are stored bottom up: in an image 4 rows high, tile row 0 comes from row 3.
    const int32_t row = im.height - 1 - y;
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(row) * static_cast<size_t>(im.width) + static_cast<size_t>(x);
      Rgb c;
      switch (im.kind) {
        case kRasterRgb: c = {im.pixels[3 * i], im.pixels[3 * i + 1], im.pixels[3 * i + 2]}; break;
        case kRasterBitonal: c = im.pixels[i] ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; break;
        case kRasterPaletted:
          // Without a palette the byte is a grey level. An index past the palette takes the last
          // entry, so 200 in a palette of 16 gives entry 15.
          c = im.palette.empty() ? Rgb{im.pixels[i], im.pixels[i], im.pixels[i]}
                                 : im.palette[std::min<size_t>(im.pixels[i], im.palette.size() - 1)];
          break;
        default: c = {im.pixels[i], im.pixels[i], im.pixels[i]}; break;
      }
      Put(out, static_cast<uint64_t>(y) * static_cast<uint64_t>(out->width) + static_cast<uint64_t>(x), c);
    }
  }
}

// The bytes go to an exclusive temporary file, closed before the host's
// filter opens it and removed on every path.
TileStatus ImportThroughHost(const TileContext& ctx, int32_t filterId, const uint8_t* bytes, uint64_t size,
                             TileCells* out) {
  if (!ctx.images || !bytes || size == 0) return kTileBadData;
  platform::TempFile file;
  if (!file.Create(filterId == kFltIdJpeg ? u"JPG" : u"TMP", filterId == kFltIdJpeg ? u".jpg" : u".png"))
    return kTileNoMemory;
  if (!platform::WriteFile(file.handle(), bytes, size)) return kTileNoMemory;
  file.Close();
  RasterImage image;
  if (!ctx.images->ImportImage(filterId, file.path(), &image)) return kTileBadData;
  const size_t expected =
      static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * static_cast<size_t>(image.BytesPerPixel());
  // CopyHostImage indexes the pixels by width, height and kind, so the buffer must match them
  // exactly before it is called.
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != expected) return kTileBadData;
  CopyHostImage(image, out);
  return kTileDecoded;
}

}  // namespace

bool RunLengthParameters(const CgmSdrMember* m, uint32_t tilePrecision, uint32_t* countBits, uint32_t* precision) {
  *countBits = 8;
  *precision = tilePrecision;
  if (m && m->count > 0 && m->values && (m->storage == kSdrInt32 || m->storage == kSdrUint32)) {
    const auto* v = static_cast<const int32_t*>(m->values);
    // Our export writes width codes 0 to 3; other producers write bits.
    const int32_t count = v[0];
    // Code 2 means 24-bit counts, while 8, 16, 24 or 32 is the width itself; 4 to 7, for example,
    // are refused.
    if (count >= 0 && count <= 3) *countBits = 8 * static_cast<uint32_t>(count + 1);
    else if (count == 8 || count == 16 || count == 24 || count == 32) *countBits = static_cast<uint32_t>(count);
    else return false;
    if (m->count >= 2) *precision = static_cast<uint32_t>(v[1]);
  }
  // This also checks the default, so a tile precision of 4 fails when no member replaces it. A
  // negative v[1] has become a huge unsigned number and fails too.
  return *precision == 1 || *precision == 8 || *precision == 16 || *precision == 24 || *precision == 32;
}

bool AssemblePngFile(const CgmSdrMember* m, const uint8_t* data, uint64_t size, std::vector<uint8_t>* out) {
  out->assign(kPngSignature, kPngSignature + 8);
  if (m && m->storage == kSdrRawBytes && m->values) {
    const auto* p = static_cast<const uint8_t*>(m->values);
    const uint64_t n = m->length;
    uint64_t at = 0;
    // Each record: a member header (type, count), then one whole chunk.
    while (n - at >= 8 && Be16(p + at) == kSdrBitStream && Be16(p + at + 2) >= 1) {
      const uint64_t length = Be32(p + at + 4);
      // A whole chunk is 12 bytes longer than its data: length, type and checksum take 4 each. The
      // 4 subtracted on the right is the member header.
      if (length + 12 > n - at - 4) return false;
      out->insert(out->end(), p + at + 4, p + at + 4 + length + 12);
      // Header and chunk, then a pad byte after odd data: 13 data bytes make 16 + 13 + 1 = 30.
      at += 16 + length + (length & 1);
      // The last record may lack its pad byte. Then at is past n, and n - at in the loop condition
      // would wrap round to a huge value.
      if (at > n) break;
    }
  }
  if (data && size) out->insert(out->end(), data, data + size);
  return true;
}

TileStatus DecompressTile(const TileContext& ctx, const TileRequest& t, TileCells* out) {
  if (!ctx.state || t.width <= 0 || t.height <= 0) return kTileBadData;
  if (static_cast<uint64_t>(t.width) * static_cast<uint64_t>(t.height) > kMaxImageCells) return kTileBadData;
  if (!Allocate(t, out)) return kTileNoMemory;
  // Catches failed allocations inside the decoders, such as the unpacked LZW bytes; Allocate
  // handles the cell buffer itself.
  try {
    switch (t.compression) {
      case kTileNullBackground:
        Fill(out, t.bitonal ? t.zero : t.nullBackground);
        return kTileDecoded;
      case kTileNullForeground:
        Fill(out, t.bitonal ? t.one : t.nullForeground);
        return kTileDecoded;
      case kTileT6:
      case kTileT4OneDimensional:
      case kTileT4TwoDimensional:
        return DecodeFax(ctx, t, out);
      case kTileBitmap:
        return ReadBitmap(ctx, t, t.data, t.size, t.bitonal ? 1 : t.precision, out);
      case kTileRunLength:
        return DecodeRunLength(ctx, t, out);
      case kTileLzw: {
        std::vector<uint8_t> bytes;
        if (!LzwDecoder().Decode(t.data, t.size, &bytes)) return kTileBadData;
        return ReadBitmap(ctx, t, bytes.data(), bytes.size(), t.bitonal ? 1 : t.precision, out);
      }
      case kTileJpeg:
        return ImportThroughHost(ctx, kFltIdJpeg, t.data, t.size, out);
      case kTilePng: {
        std::vector<uint8_t> file;
        if (!AssemblePngFile(t.parameters, t.data, t.size, &file)) return kTileBadData;
        return ImportThroughHost(ctx, kFltIdPng, file.data(), file.size(), out);
      }
      default:
        return kTileBadData;
    }
  } catch (const std::bad_alloc&) {
    return kTileNoMemory;
  }
}

}  // namespace cgmimport
