/*
 * Turns cell arrays, tile arrays, tiles, generalized drawing primitives and application-structure
 * elements, in binary or clear text, into records for the element callbacks. The reader's loop
 * reaches a decoder through the table filled at the end. The decoder reads the parameters strictly
 * in file order, each step running only while the status is still 0, and then hands a record on
 * its own stack to CgmDeliver. Bulk data goes into the reader's one scratch buffer when it fits
 * and otherwise into a separate block, whose guard object must stay in scope until the callback
 * has returned. Points and a pending image block are kept in the reader itself, so they are state
 * shared between elements.
 */
#include "codec/raster_decoders.h"

#include <cstring>

#include "codec/binary_encoding.h"
#include "codec/cleartext_encoding.h"
#include "codec/decoder_table.h"
#include "codec/mem_manager.h"
#include "codec/reader_array.h"
#include "codec/structured_data.h"
#include "codec/text_params.h"

using namespace text_params;

namespace {

// The lengths of these tables are written out as 4, 2 and 2 where Keyword and KeywordThenEnd are
// called, so an added entry needs its call changed too.
constexpr int32_t kPathDirectionKeywords[] = {kCgmKw0, kCgmKw90, kCgmKw180, kCgmKw270};
constexpr int32_t kLineDirectionKeywords[] = {kCgmKw90, kCgmKw270};
constexpr int32_t kInheritanceKeywords[] = {kCgmKwSTLIST, kCgmKwPIC};

// A precision code counts bytes from zero, so code 1 gives 8 * (1 + 1) = 16 bits. A code above
// kCgmPrec32 falls back to 8 bits instead of producing an odd width.
int32_t BitsOfCode(uint32_t code) { return code <= kCgmPrec32 ? static_cast<int32_t>(8 * (code + 1)) : 8; }

// Clear-text cell precisions are given as the largest cell value. The value
// is taken as unsigned, so that 4294967295 (read back as -1 from a 32-bit
// token) still means 32 bits.
int32_t CellBitsForLargest(uint32_t largest, bool with24) {
  // Each limit is the first value that no longer fits: 255 gives 8 bits and 256 gives 16. Without
  // with24, 16777215 falls through to 32 bits.
  if (largest < 2) return 1;
  if (largest < 4) return 2;
  if (largest < 16) return 4;
  if (largest < 256) return 8;
  if (largest < 65536) return 16;
  if (with24 && largest < 16777216) return 24;
  return 32;
}

uint32_t ValueKindForBits(int64_t bits) { return bits <= 16 ? kCgmIntU16 : kCgmIntU32; }

// Cell data read from clear text, in the binary packed layout. It sits in the
// scratch buffer when it fits, else in a block that grows only as cells are
// actually read, so a row or cell count from the file never sizes memory
// beyond what the input holds.
class CellData {
 public:
  // The reader owns the scratch buffer; own_ stays false until Reserve has moved the data to an
  // allocated block.
  explicit CellData(CgmReader* r) : reader_(r), data_(r->scratch), capacity_(kCgmScratchSize) {}
  // The destructor frees the block, so a copy would free it a second time.
  CellData(const CellData&) = delete;
  CellData& operator=(const CellData&) = delete;
  ~CellData() {
    if (own_) CgmFree(reader_->allocator, data_);
  }

  // Room for size bytes in all; growth toward total at least doubles.
  int Reserve(uint64_t size, uint64_t total) {
    if (size <= capacity_) return kCgmReadOk;
    // The new size is the larger of twice the old one and the request, cut to total. The last step
    // lifts it back to size, because ReadTextCells asks for one spare byte and so may request
    // total + 1.
    uint64_t grown = capacity_ * 2 > size ? capacity_ * 2 : size;
    if (grown > total) grown = total;
    if (grown < size) grown = size;
    void* block = own_ ? reader_->allocator->Realloc(data_, grown) : reader_->allocator->Alloc(grown);
    // The members are still unchanged here, so a failed growth leaves the object describing its
    // earlier buffer.
    if (block == nullptr) return CgmReaderFail(reader_, kCgmReadNoMemory);
    if (!own_ && used_ > 0) std::memcpy(block, data_, used_);
    data_ = static_cast<uint8_t*>(block);
    capacity_ = grown;
    own_ = true;
    return kCgmReadOk;
  }

  // The pointer holds only until the next Reserve, which may move the data.
  uint8_t* at(uint64_t offset) { return data_ + offset; }
  uint8_t* data() { return data_; }
  bool own() const { return own_; }
  void Used(uint64_t n) { used_ = n; }

 private:
  CgmReader* reader_;
  uint8_t* data_;
  uint64_t capacity_;
  uint64_t used_ = 0;
  bool own_ = false;
};

// Values per piece of a row: a multiple of 8, so that every piece of 1, 2 or
// 4-bit cells ends on a byte and the pieces join into the packed row.
constexpr int64_t kCellPiece = 4096;

// ny rows of valuesPerRow cells at bits each; each row padded to an even
// number of bytes.
int ReadTextCells(CgmReader* r, uint8_t* fail, int64_t valuesPerRow, int64_t ny, int32_t bits, CellData* cells,
                  uint64_t* size) {
  *size = 0;
  // A zero or negative count is not an error: it yields no cells and a size of 0, and the caller
  // goes on to look for the end of the element.
  if (valuesPerRow <= 0 || ny <= 0) return kCgmReadOk;
  // Bits are rounded up to bytes, then bytes to an even count: 10 cells of 4 bits take (40 + 7) /
  // 8 = 5 bytes, padded to 6.
  const uint64_t rowData = (static_cast<uint64_t>(valuesPerRow) * static_cast<uint64_t>(bits) + 7) / 8;
  const uint64_t rowBytes = rowData + (rowData & 1);
  // Dividing instead of multiplying keeps the test itself from overflowing. The limit is 32 bits
  // because the record's dataSize is that wide.
  if (rowBytes != 0 && static_cast<uint64_t>(ny) > UINT32_MAX / rowBytes) return CgmReaderFail(r, kCgmReadNoMemory);
  const uint64_t total = rowBytes * static_cast<uint64_t>(ny);
  uint64_t offset = 0;
  for (int64_t row = 0; row < ny; ++row) {
    for (int64_t done = 0; done < valuesPerRow;) {
      // A row of 5000 one-bit cells is read as 4096 cells (512 bytes) and 904 cells (113 bytes),
      // together the 625 bytes of rowData; one pad byte then makes 626.
      int64_t piece = valuesPerRow - done < kCellPiece ? valuesPerRow - done : kCellPiece;
      uint64_t pieceBytes = (static_cast<uint64_t>(piece) * static_cast<uint64_t>(bits) + 7) / 8;
      // The extra byte is room for the row's pad byte, which is written below without a Reserve of
      // its own.
      int st = cells->Reserve(offset + pieceBytes + 1, total);
      if (st < 0) return st;
      st = CgmTxtReadCellRows(r, fail, piece, 1, bits, 0, cells->at(offset), pieceBytes);
      if (st < 0) return CgmTxtFailStatus(r, *fail, st);
      offset += pieceBytes;
      done += piece;
    }
    if (rowData & 1) *cells->at(offset++) = 0;
    cells->Used(offset);
  }
  *size = offset;
  return kCgmReadOk;
}

// The flag is passed as the address of a local, so a callback may read it only during the call.
template <typename Record>
int DeliverWithFlag(CgmReader* r, CgmElementHeader* h, const Record* record, bool own) {
  const uint8_t flag = own ? 1 : 0;
  return CgmDeliver(r, h, record, &flag);
}

int ToDataSize(CgmReader* r, uint64_t length, uint32_t* size) {
  // Refusing the length here prevents a silent cut: 4294967296 would otherwise become a dataSize
  // of 0.
  if (length > UINT32_MAX) return CgmReaderFail(r, kCgmReadNoMemory);
  *size = static_cast<uint32_t>(length);
  return kCgmReadOk;
}

// Three corner points, each after a separator but the first.
int ReadCorners(CgmReader* r, CgmElementHeader* h, uint8_t* fail, CgmCellArray* ca) {
  CgmPoint* corners[3] = {&ca->p, &ca->q, &ca->r};
  for (int i = 0; i < 3; ++i) {
    int st = kCgmReadOk;
    if (CgmIsBinary(r)) {
      st = CgmBinReadPoint(r, h, corners[i]);
    } else {
      // The first corner needs no separator because CgmDecodeCellArray has already required the
      // blank before it.
      if (i > 0) st = RequireSeparator(r, fail);
      if (st == 0) st = Point(r, fail, corners[i]);
    }
    if (st < 0) return st;
  }
  return kCgmReadOk;
}

}  // namespace

// Both encodings fill the same record. Binary cells are passed on as the bytes stand in the
// element, while clear-text cells are parsed and packed first.
int CgmDecodeCellArray(CgmReader* r, CgmElementHeader* h) {
  CgmCellArray ca{};
  ca.colourMode = r->colourMode;
  ca.integerPrecision = r->integerPrecision;
  // Colour mode 1 takes its default width from the colour precision, and other modes from the
  // colour index precision. It applies when the element gives its own precision as 0.
  const int32_t defaultBits = BitsOfCode(r->colourMode == 1 ? r->colourPrecision : r->colourIndexPrecision);
  uint8_t fail = 0;
  int st = CgmIsBinary(r) ? kCgmReadOk : RequireBlank(r, &fail);
  if (st == 0) st = ReadCorners(r, h, &fail, &ca);
  if (st < 0) return CgmReaderFail(r, st);

  if (CgmIsBinary(r)) {
    int32_t precision = 0;
    st = CgmBinReadInt(r, h, kCgmIntInteger, &ca.nx);
    if (st == 0) st = CgmBinReadInt(r, h, kCgmIntInteger, &ca.ny);
    if (st == 0) st = CgmBinReadInt(r, h, kCgmIntInteger, &precision);
    if (st == 0) st = CgmBinReadInt(r, h, kCgmIntEnum, &ca.representation);
    if (st < 0) return CgmReaderFail(r, st);
    // In binary the number is already a width in bits, whereas clear text gives the largest cell
    // value and has to be converted.
    ca.localPrecision = precision == 0 ? defaultBits : precision;
    // The cells are whatever the element holds: bounded by its own length.
    uint8_t* buffer = r->scratch;
    uint64_t length = 0;
    // The guard is given the scratch address to compare with, which is how a buffer lying
    // elsewhere is known to be a block of its own.
    CgmReaderBlock block(r, r->scratch);
    st = CgmBinReadRemaining(r, h, kCgmScratchSize, &buffer, &length);
    if (st < 0) return CgmReaderFail(r, st);
    block.Hold(buffer);
    st = ToDataSize(r, length, &ca.dataSize);
    if (st < 0) return st;
    ca.data = buffer;
    // Cells of 8 bits alone get the 16-bit kind. With run lengths and a 16-bit integer precision
    // the sum is 8 + 16 = 24, so the kind is raised to 32 bits. The sum is taken in 64 bits
    // because the precision comes from the file and may be large.
    ca.valueKind = ValueKindForBits(ca.localPrecision);
    // Run-length cells carry a count of the integer precision before each value.
    if (ca.representation == 0 && ca.valueKind == kCgmIntU16 &&
        static_cast<int64_t>(ca.localPrecision) + BitsOfCode(r->integerPrecision) > 16)
      ca.valueKind = kCgmIntU32;
    // Delivery happens inside this branch, while the guard still holds the data.
    return DeliverWithFlag(r, h, &ca, block.Owned());
  }

  int32_t largest = 0;
  st = SepInt(r, &fail, &ca.nx);
  if (st == 0) st = SepInt(r, &fail, &ca.ny);
  if (st == 0) st = SepInt(r, &fail, &largest);
  if (st < 0) return CgmReaderFail(r, st);
  // The cast to unsigned is what turns a largest value read back as -1 into 4294967295, and so
  // into 32 bits.
  int32_t bits = largest == 0 ? defaultBits : CellBitsForLargest(static_cast<uint32_t>(largest), false);
  // CellBitsForLargest is called without 24-bit support, so only defaultBits can bring 24 here.
  if (bits == 24) bits = 32;  // the clear-text cell reader packs no 24-bit cells
  ca.localPrecision = bits;
  // Representation 0 is the run-length form in the binary branch; the cells packed here are one
  // value after another, so they are marked 1.
  ca.representation = 1;
  ca.valueKind = ValueKindForBits(bits);
  // Widening before the multiplication keeps three values per cell from overflowing 32 bits. A
  // negative nx gives a negative product, which ReadTextCells treats as no cells.
  const int64_t valuesPerRow = static_cast<int64_t>(ca.nx) * (r->colourMode == 1 ? 3 : 1);
  CellData cells(r);
  uint64_t size = 0;
  st = ReadTextCells(r, &fail, valuesPerRow, ca.ny, bits, &cells, &size);
  if (st == 0) st = RequireEnd(r, &fail);
  if (st == 0) st = ToDataSize(r, size, &ca.dataSize);
  if (st < 0) return CgmReaderFail(r, st);
  // The address is fetched only after all rows are read, since growth may have moved the cells out
  // of the scratch buffer.
  ca.data = cells.data();
  return DeliverWithFlag(r, h, &ca, cells.own());
}

int CgmDecodeBegTileArray(CgmReader* r, CgmElementHeader* h) {
  CgmBeginTileArray ta{};
  ta.colourMode = r->colourMode;
  // These arrays list the fields in file order, so both encodings fill them with the same loops;
  // reordering the entries would swap values without any error.
  int32_t* counts[4] = {&ta.tilesInPath, &ta.tilesInLine, &ta.cellsPerTilePath, &ta.cellsPerTileLine};
  int32_t* image[4] = {&ta.imageOffsetPath, &ta.imageOffsetLine, &ta.imageCellsPath, &ta.imageCellsLine};
  int st = kCgmReadOk;
  if (CgmIsBinary(r)) {
    st = CgmBinReadPoint(r, h, &ta.position);
    if (st == 0) st = CgmBinReadInt(r, h, kCgmIntEnum, &ta.cellPathDirection);
    if (st == 0) st = CgmBinReadInt(r, h, kCgmIntEnum, &ta.lineProgressionDirection);
    // The status test in the loop condition stops at the first failure, so a later read cannot
    // hide it.
    for (int i = 0; i < 4 && st == 0; ++i) st = CgmBinReadInt(r, h, kCgmIntInteger, counts[i]);
    if (st == 0) st = CgmBinReadReal(r, h, kCgmRealReal, &ta.cellSizePath);
    if (st == 0) st = CgmBinReadReal(r, h, kCgmRealReal, &ta.cellSizeLine);
    for (int i = 0; i < 4 && st == 0; ++i) st = CgmBinReadInt(r, h, kCgmIntInteger, image[i]);
  } else {
    uint8_t fail = 0;
    st = RequireBlank(r, &fail);
    if (st == 0) st = Point(r, &fail, &ta.position);
    if (st == 0) st = RequireSeparator(r, &fail);
    if (st == 0)
      st = Keyword(r, &fail, kPathDirectionKeywords, 4, &ta.cellPathDirection);
    if (st == 0) st = RequireSeparator(r, &fail);
    if (st == 0) st = Keyword(r, &fail, kLineDirectionKeywords, 2, &ta.lineProgressionDirection);
    if (st == 0) st = RequireSeparator(r, &fail);
    if (st == 0) st = Int(r, &fail, counts[0]);
    for (int i = 1; i < 4 && st == 0; ++i) st = SepInt(r, &fail, counts[i]);
    if (st == 0) st = SepReal(r, &fail, &ta.cellSizePath);
    if (st == 0) st = SepReal(r, &fail, &ta.cellSizeLine);
    for (int i = 0; i < 4 && st == 0; ++i) st = SepInt(r, &fail, image[i]);
    if (st == 0) st = RequireEnd(r, &fail);
  }
  if (st < 0) return CgmReaderFail(r, st);
  return CgmDeliver(r, h, static_cast<const CgmBeginTileArray*>(&ta));
}

namespace {

// The tile parameters and, for compressed tiles, the data behind them in the
// scratch buffer (or a block of its own). Compression types 0 and 1 carry no
// data; clear text then ends with the element terminator.
struct TileBody {
  CgmSdrMember parameters{};
  uint32_t dataSize = 0;
  // This only points at the bytes; the CgmReaderBlock passed along with the body is what keeps a
  // separate block alive.
  const uint8_t* data = nullptr;
};

int ReadTileBody(CgmReader* r, CgmElementHeader* h, uint8_t* fail, int32_t compression, int raw, TileBody* body,
                 CgmReaderBlock* block) {
  // CgmReadSdr gets the arena and the room left by address and moves them past the values it
  // stores, so the tile data can follow without overwriting the parameters.
  uint8_t* arena = r->scratch;
  uint64_t left = kCgmScratchSize;
  uint32_t count = 0;
  int st = CgmReadSdr(r, h, 1, &arena, &left, &body->parameters, &count, raw);
  if (st < 0) return st;
  // A tile without a parameter record still hands its callback a valid, empty member.
  if (count == 0) body->parameters = CgmSdrMember{};
  // The comparison also takes in negative types, which are treated as carrying no data.
  if (compression <= 1) return CgmIsBinary(r) ? kCgmReadOk : RequireEnd(r, fail);
  uint8_t* buffer = arena;
  uint64_t length = 0;
  if (CgmIsBinary(r)) {
    st = CgmBinReadRemaining(r, h, left, &buffer, &length);
  } else {
    st = CgmTxtReadHexData(r, fail, left, &buffer, &length);
    if (st < 0) st = CgmTxtFailStatus(r, *fail, st);
  }
  if (st < 0) return CgmReaderFail(r, st);
  // The guard was made with a null start because the place behind the parameters was not known
  // then, so the start is supplied now.
  block->Hold(buffer, arena);
  body->data = buffer;
  return ToDataSize(r, length, &body->dataSize);
}

// A tile's cell colour precision: 0 is the reader's colour precision.
int32_t TileBits(CgmReader* r, int32_t precision) {
  // Unlike cell arrays, tiles use the colour precision here in every colour mode.
  if (precision == 0) return BitsOfCode(r->colourPrecision);
  if (CgmIsBinary(r)) return precision;
  // Tiles keep 24-bit cells: a largest value of 16777215 gives 24 here but 32 in a clear-text cell
  // array.
  return CellBitsForLargest(static_cast<uint32_t>(precision), true);
}

// Compression type, row padding indicator: the first two parameters of both tiles.
int ReadTileHead(CgmReader* r, CgmElementHeader* h, uint8_t* fail, int32_t* compression, int32_t* rowPadding) {
  // Failures are returned without being stored in the reader; both tile decoders pass them through
  // CgmReaderFail.
  if (CgmIsBinary(r)) {
    int st = CgmBinReadInt(r, h, kCgmIntIndex, compression);
    return st < 0 ? st : CgmBinReadInt(r, h, kCgmIntInteger, rowPadding);
  }
  int st = RequireBlank(r, fail);
  if (st == 0) st = Int(r, fail, compression);
  if (st == 0) st = SepInt(r, fail, rowPadding);
  return st;
}

// This type only decides the raw argument with which CgmDecodeTile has the parameters read;
// bitonal tiles pass 0 whatever their type.
constexpr int32_t kRawTileCompression = 9;

}  // namespace

int CgmDecodeTile(CgmReader* r, CgmElementHeader* h) {
  CgmTile tile{};
  tile.colourMode = r->colourMode;
  uint8_t fail = 0;
  int32_t precision = 0;
  int st = ReadTileHead(r, h, &fail, &tile.compressionType, &tile.rowPadding);
  if (st == 0) {
    st = CgmIsBinary(r) ? CgmBinReadInt(r, h, kCgmIntInteger, &precision) : SepInt(r, &fail, &precision);
  }
  if (st < 0) return CgmReaderFail(r, st);
  tile.cellColourPrecision = TileBits(r, precision);
  TileBody body;
  // Declared in the decoder and not in ReadTileBody, so that the data outlives the reading and is
  // still there during the callback.
  CgmReaderBlock block(r, nullptr);
  st = ReadTileBody(r, h, &fail, tile.compressionType, tile.compressionType == kRawTileCompression, &body, &block);
  if (st < 0) return CgmReaderFail(r, st);
  // The record points into the local body, so the parameters end with this call just as the data
  // does.
  tile.parameters = &body.parameters;
  tile.dataSize = body.dataSize;
  tile.data = body.data;
  return DeliverWithFlag(r, h, &tile, block.Owned());
}

int CgmDecodeBitonalTile(CgmReader* r, CgmElementHeader* h) {
  CgmBitonalTile tile{};
  tile.colourMode = r->colourMode;
  uint8_t fail = 0;
  const int direct = r->colourMode == 1;
  int st = ReadTileHead(r, h, &fail, &tile.compressionType, &tile.rowPadding);
  // The background comes before the foreground in the element, and the loop relies on that order.
  CgmColour* colours[2] = {&tile.background, &tile.foreground};
  for (int i = 0; i < 2 && st == 0; ++i) {
    if (CgmIsBinary(r)) {
      st = CgmBinReadColour(r, h, direct, colours[i]);
    } else {
      st = RequireSeparator(r, &fail);
      // CgmTxtReadColour answers yes or no instead of giving a status, so Syntax is needed to turn
      // a refusal into one.
      if (st == 0 && !CgmTxtReadColour(r, &fail, direct, colours[i])) st = Syntax(r, &fail);
    }
  }
  if (st < 0) return CgmReaderFail(r, st);
  TileBody body;
  CgmReaderBlock block(r, nullptr);
  st = ReadTileBody(r, h, &fail, tile.compressionType, 0, &body, &block);
  if (st < 0) return CgmReaderFail(r, st);
  tile.parameters = &body.parameters;
  tile.dataSize = body.dataSize;
  tile.data = body.data;
  return DeliverWithFlag(r, h, &tile, block.Owned());
}

// The fields lie back to back: floats at 0, a 16-bit value at 32, floats at 34, 16-bit values at
// 58, floats at 64 and 16-bit values at 72, ending at byte 80. There is no length check here, so
// the caller must have all 80 bytes. Reading from byte pointers also copes with the floats at 34,
// which are not aligned to 4 bytes.
void CgmParseGdpImageBlock(const uint8_t* p, CgmGdpImageBlock* b) {
  auto single = [](const uint8_t* q) { return CgmDecodeReal(kCgmRealFloat32, q); };
  // The high byte comes first: bytes 1 and 2 give 1 * 256 + 2 = 258.
  auto u16 = [](const uint8_t* q) { return static_cast<uint16_t>((q[0] << 8) | q[1]); };
  for (int i = 0; i < 8; ++i) b->a0_7[i] = single(p + 4 * i);
  b->b0 = u16(p + 32);
  for (int i = 0; i < 6; ++i) b->a8_13[i] = single(p + 34 + 4 * i);
  for (int i = 0; i < 3; ++i) b->b1_3[i] = u16(p + 58 + 2 * i);
  for (int i = 0; i < 2; ++i) b->a14_15[i] = single(p + 64 + 4 * i);
  for (int i = 0; i < 4; ++i) b->b4_7[i] = u16(p + 72 + 2 * i);
}

namespace {

// A binary GDP -5 or -4: the rest of the current partition after the
// identifier goes to a hook, never to the Gdp callback. A partition holds at
// most 32767 bytes, so the scratch buffer always takes them.
int DecodeGdpHook(CgmReader* r, CgmElementHeader* h, int32_t identifier) {
  const uint64_t n = h->bytesLeft;
  int st = CgmBinReadBytes(r, h, n, 0, r->scratch);
  if (st < 0) return CgmReaderFail(r, st);
  if (identifier == kCgmGdpRowIdentifier) {
    // Without a hook the row is still read and the element finished, so reading goes on at the
    // next element.
    CgmElementCallback slot = r->callbacks[kCgmGdpRowHookSlot];
    if (slot != nullptr) {
      CgmCallbackInfo info{static_cast<int32_t>(h->elementCode), h->userData};
      // The pointer was stored as a general callback and must be cast back to its own type before
      // the call. The bytes are in the scratch buffer, which later elements overwrite, so a hook
      // that needs them must copy them.
      reinterpret_cast<CgmGdpRowHook>(slot)(&info, r->scratch, n);
    }
  } else {
    // A block shorter than its 80 bytes is refused rather than read past.
    if (n < kCgmGdpImageBlockBytes) return CgmReaderFail(r, kCgmReadDataExhausted);
    // The block is parsed into the reader because it has to outlast this element, which the
    // scratch bytes do not.
    CgmParseGdpImageBlock(r->scratch, &r->imageBlock);
    // Dispatch delivers the block before the next decoded element that is not a GDP. Another image
    // block arriving earlier replaces this one.
    r->imagePending = 1;
  }
  return CgmDecoderEnd(r, h, kCgmReadOk);
}

// The count from the file is only an upper limit: with n = 5 and bytes for two points, two are
// stored. Memory grows with the points actually read, and a zero or negative n reads none.
int ReadGdpPointsBinary(CgmReader* r, CgmElementHeader* h, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    int has = CgmBinHasData(r, h);
    if (has < 0) return has;
    if (has == 0) break;
    CgmPoint p{};
    int st = CgmBinReadPoint(r, h, &p);
    if (st == kCgmReadDataExhausted) break;  // a point cut short ends the points
    if (st < 0) return st;
    st = CgmPointBufferAppend(r, p);
    if (st < 0) return st;
  }
  // Running out of data is an accepted end here, so a status left by the last point must not
  // remain in the reader.
  r->status = kCgmReadOk;
  return kCgmReadOk;
}

// Clear text gives no point count. The points end when no further point can be read or no
// separator follows, and the fail flag tells that normal end from a malformed point.
int ReadGdpPointsText(CgmReader* r, uint8_t* fail) {
  for (;;) {
    CgmPoint p{};
    if (!CgmTxtReadPoint(r, fail, &p)) break;
    int st = CgmPointBufferAppend(r, p);
    if (st < 0) return st;
    if (!CgmTxtSkipSeparator(r, fail)) break;
  }
  return *fail ? Syntax(r, fail) : kCgmReadOk;
}

}  // namespace

int CgmDecodeGdp(CgmReader* r, CgmElementHeader* h) {
  CgmGdp gdp{};
  uint8_t fail = 0;
  // The point buffer is shared by the whole reader, so points left from an earlier element must go
  // first.
  CgmPointBufferClear(r);
  CgmReaderBlock block(r, r->scratch);
  int st = kCgmReadOk;
  if (CgmIsBinary(r)) {
    st = CgmBinReadInt(r, h, kCgmIntInteger, &gdp.identifier);
    if (st < 0) return CgmReaderFail(r, st);
    // This test has to come before the point count is read, because the hooks receive everything
    // after the identifier.
    if (gdp.identifier == kCgmGdpRowIdentifier || gdp.identifier == kCgmGdpImageIdentifier)
      return DecodeGdpHook(r, h, gdp.identifier);
    int32_t n = 0;
    st = CgmBinReadInt(r, h, kCgmIntInteger, &n);
    if (st == 0) st = ReadGdpPointsBinary(r, h, n);
    if (st == 0) {
      // The points are in their own buffer, so the string can use the whole scratch buffer.
      gdp.data = CgmString{0, r->scratch};
      st = CgmBinReadString(r, h, &gdp.data, kCgmScratchSize);
      if (st == 0) block.Hold(gdp.data.bytes);
    }
  } else {
    st = RequireBlank(r, &fail);
    if (st == 0) st = Int(r, &fail, &gdp.identifier);
    if (st == 0) st = RequireSeparator(r, &fail);
    if (st == 0) st = ReadGdpPointsText(r, &fail);
    if (st == 0) {
      gdp.data = CgmString{0, r->scratch};
      st = String(r, &fail, &gdp.data, kCgmScratchSize);
      if (st == 0) block.Hold(gdp.data.bytes);
    }
    if (st == 0) st = RequireEnd(r, &fail);
  }
  if (st < 0) return CgmReaderFail(r, st);
  // The count is taken from the buffer and not from the file, so it matches what was really
  // stored. With no points the pointer is null even if the buffer has memory.
  gdp.pointCount = r->points.count;
  gdp.points = r->points.count > 0 ? r->points.points : nullptr;
  return CgmDeliver(r, h, static_cast<const CgmGdp*>(&gdp));
}

int CgmDecodeBegAps(CgmReader* r, CgmElementHeader* h) {
  CgmBeginAps aps{};
  uint8_t fail = 0;
  // Two guards are needed because either string may end up in a block of its own, independently of
  // the other.
  CgmReaderBlock idBlock(r, r->scratch);
  aps.identifier = CgmString{0, r->scratch};
  int st = CgmIsBinary(r) ? CgmBinReadString(r, h, &aps.identifier, kCgmScratchSize)
                          : String(r, &fail, &aps.identifier, kCgmScratchSize);
  if (st < 0) return CgmReaderFail(r, st);
  idBlock.Hold(aps.identifier.bytes);
  // The type goes behind the identifier, in the space the identifier left.
  const uint64_t used = idBlock.Owned() ? 0 : aps.identifier.length;
  uint8_t* typeStart = r->scratch + used;
  CgmReaderBlock typeBlock(r, typeStart);
  aps.type = CgmString{0, typeStart};
  if (CgmIsBinary(r)) {
    st = CgmBinReadString(r, h, &aps.type, kCgmScratchSize - used);
  } else {
    // The result is ignored, so the separator before the type is optional, unlike the one required
    // before the inheritance keyword.
    CgmTxtSkipSeparator(r, &fail);
    st = String(r, &fail, &aps.type, kCgmScratchSize - used);
  }
  if (st < 0) return CgmReaderFail(r, st);
  typeBlock.Hold(aps.type.bytes);
  if (CgmIsBinary(r)) {
    st = CgmBinReadInt(r, h, kCgmIntEnum, &aps.inheritance);
  } else {
    st = RequireSeparator(r, &fail);
    if (st == 0) st = KeywordThenEnd(r, &fail, kInheritanceKeywords, 2, &aps.inheritance);
  }
  if (st < 0) return CgmReaderFail(r, st);
  return CgmDeliver(r, h, static_cast<const CgmBeginAps*>(&aps));
}

int CgmDecodeApsAttr(CgmReader* r, CgmElementHeader* h) {
  // The members are on the stack and the record only points to them, so a callback must not keep
  // that pointer.
  CgmSdrMember members[kCgmApsAttrMaxMembers];
  CgmApsAttr attr{};
  uint8_t fail = 0;
  CgmReaderBlock nameBlock(r, r->scratch);
  attr.name = CgmString{0, r->scratch};
  int st = CgmIsBinary(r) ? CgmBinReadString(r, h, &attr.name, kCgmScratchSize)
                          : String(r, &fail, &attr.name, kCgmScratchSize);
  if (st < 0) return CgmReaderFail(r, st);
  nameBlock.Hold(attr.name.bytes);
  // The record's values go behind the name, 8-byte aligned; the whole scratch
  // buffer when the name needed a block of its own.
  uint64_t used = nameBlock.Owned() ? 0 : (static_cast<uint64_t>(attr.name.length) + 7) & ~uint64_t{7};
  // Rounding up could pass the end of the buffer, and the unsigned subtraction below would then
  // wrap to a huge amount of room.
  if (used > kCgmScratchSize) used = kCgmScratchSize;
  uint8_t* arena = r->scratch + used;
  uint64_t left = kCgmScratchSize - used;
  // The record reader ends a clear-text element itself.
  st = CgmReadSdr(r, h, kCgmApsAttrMaxMembers, &arena, &left, members, &attr.memberCount, 0);
  if (st < 0) return CgmReaderFail(r, st);
  attr.members = members;
  return CgmDeliver(r, h, static_cast<const CgmApsAttr*>(&attr));
}

// The table is indexed by element code and must reach the highest code set here. Dispatch skips an
// element whose entry is null, so a new decoder has no effect until it is entered.
void CgmInstallRasterDecoders(CgmElementDecoder* table) {
  table[kCgmCellArray] = CgmDecodeCellArray;
  table[kCgmBegTileArray] = CgmDecodeBegTileArray;
  table[kCgmTile] = CgmDecodeTile;
  table[kCgmBitonalTile] = CgmDecodeBitonalTile;
  table[kCgmGdp] = CgmDecodeGdp;
  table[kCgmBegAps] = CgmDecodeBegAps;
  table[kCgmApsAttr] = CgmDecodeApsAttr;
}
