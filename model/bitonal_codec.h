// CCITT facsimile coding of bitonal images: ITU-T T.4 modified Huffman
// (one-dimensional) and ITU-T T.6 (two-dimensional). Tiles of a metafile
// carry such data; the import decodes it, the export codes 1-bit images.
//
// Packed image layout, in and out: rows of ceil(width / 8) bytes, most
// significant bit leftmost, 1 black, 0 white, every row byte-aligned; unused
// low bits of a row's last byte are 0 on decoding. Coded data is read and
// written most significant bit first, codes packed without alignment.
#pragma once
#include <cstdint>
#include <memory>

// Limits on what a decode may allocate. A row longer than this cannot be
// moved into the output; the total bounds a tile whose sizes are hostile.
inline constexpr uint32_t kFaxMaxRowBytes = 32767;
inline constexpr uint64_t kFaxMaxImageBytes = uint64_t{256} << 20;

struct FaxDecoder {
  // Filled by the caller before Decode.
  // 0 one-dimensional (T.4 modified Huffman), 1 two-dimensional (T.6),
  // 2 T.4 two-dimensional (EOL and a tag bit before every row).
  uint32_t mode = 0;
  uint32_t rows = 0;   // rows to decode
  uint32_t width = 0;  // pixels per row
  const uint8_t* input = nullptr;  // not owned; advances as bytes are consumed
  uint32_t inputSize = 0;          // bytes left at input

  // Decoded rows with their write cursor (bytes written).
  std::unique_ptr<uint8_t[]> strip;
  uint64_t stripCursor = 0;
  // The white row the first two-dimensional row is coded against.
  std::unique_ptr<uint8_t[]> referenceRow;

  uint32_t outputSize = 0;
  uint32_t outputPosition = 0;
  // rows times ceil(width / 8) bytes on success; the caller takes it over.
  std::unique_ptr<uint8_t[]> output;

  FaxDecoder() = default;
  FaxDecoder(const FaxDecoder&) = delete;
  FaxDecoder& operator=(const FaxDecoder&) = delete;
  ~FaxDecoder();

  // 1 success, 0 failure. Tolerant (1) lets two-dimensional rows from
  // sloppy encoders through: runs a little past the width are cut, and row
  // ends follow the colour the first row ended on.
  int Decode(uint32_t tolerant);
  // Clears the parameters and frees every buffer still held.
  void Release();
};

// Codes `rows` rows of `width` pixels, `bytesPerRow` bytes apart in `source`,
// with T.6 and an end-of-facsimile block. Returns the coded bytes and their
// count in `size`, or null when memory runs out or the arguments are unusable.
std::unique_ptr<uint8_t[]> EncodeT6(uint32_t rows, uint32_t width, uint32_t bytesPerRow,
                                    const uint8_t* source, uint32_t* size);

// The same with T.4 modified Huffman: each row as alternating white and
// black runs from white, no EOL codes, no alignment; what mode 0 decodes.
std::unique_ptr<uint8_t[]> EncodeT4(uint32_t rows, uint32_t width, uint32_t bytesPerRow,
                                    const uint8_t* source, uint32_t* size);

// The coding state of the encoders.
struct FaxEncoder {
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;       // bytes allocated
  uint64_t bitPosition = 0;
  bool failed = false;     // a growth allocation failed

  // First pixel at or after `start` (-1: before the row) whose colour is not
  // `colour`, or `width` when there is none.
  static uint32_t NextChangingElement(const uint8_t* row, int64_t start, int colour, uint32_t width);
  // Appends `length` (up to 16) bits of `code`, most significant first.
  static void PutBits(std::unique_ptr<uint8_t[]>* buffer, uint32_t* size, uint64_t* bitPosition,
                      uint32_t code, uint32_t length, bool* failed);
};
