// What the writer's element functions share: the declared-length sum and
// the element being written, which keeps the first failure and skips every
// value after it.
#pragma once
#include <cstdint>

#include "codec/cgm_records.h"
#include "codec/cgm_writer.h"

namespace cgm_writer_detail {

// Digits after the point that clear-text reals may ask for; more would not
// fit the formatter's 255 characters for large values.
inline constexpr uint32_t kMaxRealDigits = 60;

// 8, 16, 24, 32 bits as a CgmIntPrecision code; -1 for any other value.
int32_t PrecisionCodeFromBits(int32_t bits);
inline int32_t BitsFromPrecisionCode(uint32_t code) { return code <= 3 ? static_cast<int32_t>(8 * (code + 1)) : 0; }
inline double VdcAsDouble(const CgmVdc& v) { return v.tag == kCgmVdcReal ? v.r : static_cast<double>(v.i); }

// The binary declared length of an element: summed only in binary, where
// the size functions depend on the writer's precisions.
class Length {
 public:
  explicit Length(CgmWriter* w) : w_(w), binary_(CgmWriterIsBinary(w)) {}
  void Int(uint32_t kind, uint64_t n = 1) {
    if (binary_) Add(CgmIntegerKindSize(w_, kind), n);
  }
  void Enum(uint64_t n = 1) { Int(kCgmIntEnum, n); }
  void Real(uint32_t kindOrPrecision, uint64_t n = 1) {
    if (binary_) Add(CgmRealKindSize(w_, kindOrPrecision), n);
  }
  void Vdc(uint64_t n = 1) {
    if (binary_) Add(CgmVdcValueSize(w_), n);
  }
  void Point(uint64_t n = 1) {
    if (binary_) Add(CgmPointValueSize(w_), n);
  }
  void Colour(int direct, uint64_t n = 1) {
    if (binary_) Add(CgmColourValueSize(w_, direct), n);
  }
  void String(uint64_t length) { total_ += CgmStringBinarySize(length); }
  void Bytes(uint64_t n) { total_ += n; }
  void Fail(int status) {
    if (status_ == 0) status_ = status;
  }
  int status() const { return status_; }
  uint64_t total() const { return binary_ ? total_ : 0; }

 private:
  void Add(int size, uint64_t n) {
    if (size < 0)
      Fail(size);
    else
      total_ += static_cast<uint64_t>(size) * n;
  }
  CgmWriter* w_;
  bool binary_;
  uint64_t total_ = 0;
  int status_ = 0;
};

// How the cells of a CELL ARRAY or PATTERN TABLE are laid out, worked out
// before the element begins (clear text writes them as integers).
struct CellLayout {
  int32_t bits = 0;             // per value; the local precision or its default
  int32_t components = 1;       // 3 for direct colour
  int64_t nx = 0;
  int64_t ny = 0;
  uint64_t rowBytes = 0;        // packed rows, padded to 16 bits
  bool runLength = false;
  int32_t countBits = 16;       // run counts, by the integer precision
};

// Clear text: the precision must be one a reader can take (1, 2, 4, 8, 16,
// 24 or 32 bits; -11 otherwise) and packed cells must cover ny rows (-5).
int MakeCellLayout(CgmWriter* w, int32_t nx, int32_t ny, int32_t localPrecision, const uint8_t* data,
                   uint64_t size, int32_t representation, uint32_t integerPrecisionCode, CellLayout* layout);

// The element being written.
class Element {
 public:
  Element(CgmWriter* w, int32_t code) : w_(w), code_(code), length_(w) {}

  bool binary() const { return CgmWriterIsBinary(w_); }
  Length& length() { return length_; }
  int status() const { return status_; }

  // Counts the element and writes its start (after a failed size, nothing).
  void Begin();
  int End();

  void Int(uint32_t kind, int32_t value);
  void Enum(uint32_t value, int32_t keyword);  // keyword: its clear-text text
  void Real(uint32_t kindOrPrecision, double value);
  void Vdc(const CgmVdc& value);
  void Point(const CgmPoint& point);
  void Points(const CgmPoint* points, uint32_t count);
  void Colour(const CgmColour& colour, int direct);
  void String(const CgmString& text);
  void Token(const char* text, uint64_t length);    // clear text, bare
  void Raw(const uint8_t* bytes, uint64_t count);   // binary
  void HexData(const uint8_t* bytes, uint64_t count);

  // A structured data record of the members with a count (wrapped form).
  void RecordLength(const CgmSdrMember* members, uint32_t count);
  void Record(const CgmSdrMember* members, uint32_t count);

  // Cell precisions: bits in binary, the largest value in clear text.
  void CellPrecision(int32_t localPrecision, const CellLayout& layout);
  void TilePrecision(int32_t bits);
  void Cells(const uint8_t* data, uint64_t size, const CellLayout& layout);

 private:
  bool Ok() const { return status_ == 0 && begun_; }
  void Do(int st) {
    if (st < 0 && status_ == 0) status_ = CgmWriterFail(w_, st);
  }
  void PackedCellsText(const uint8_t* data, uint64_t size, const CellLayout& layout);
  void RunLengthCellsText(const uint8_t* data, uint64_t size, const CellLayout& layout);

  CgmWriter* w_;
  int32_t code_;
  Length length_;
  CgmElementWriteState state_{};
  int status_ = 0;
  bool begun_ = false;
};

}  // namespace cgm_writer_detail
