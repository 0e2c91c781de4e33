// The element being written, and the clear-text form of cell data.
#include "codec/writer_elements_detail.h"

#include "codec/binary_encoding.h"
#include "codec/cleartext_encoding.h"
#include "codec/structured_data.h"
#include "codec/writer_elements.h"

namespace cgm_writer_detail {

int32_t PrecisionCodeFromBits(int32_t bits) {
  switch (bits) {
    case 8:
      return kCgmPrec8;
    case 16:
      return kCgmPrec16;
    case 24:
      return kCgmPrec24;
    case 32:
      return kCgmPrec32;
    default:
      return -1;
  }
}

namespace {

bool ClearTextCellBits(int32_t bits) {
  switch (bits) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

// Reads fields of up to 32 bits, most significant bit first.
class BitReader {
 public:
  BitReader(const uint8_t* data, uint64_t size) : data_(data), bits_(size * 8) {}
  bool Read(int32_t n, uint32_t* value) {
    if (n <= 0 || pos_ + static_cast<uint64_t>(n) > bits_) return false;
    uint32_t v = 0;
    if ((pos_ & 7) == 0 && (n & 7) == 0) {  // whole bytes
      for (int32_t i = 0; i < n; i += 8) v = (v << 8) | data_[(pos_ + i) >> 3];
    } else {
      for (int32_t i = 0; i < n; ++i) {
        uint64_t p = pos_ + i;
        v = (v << 1) | ((data_[p >> 3] >> (7 - (p & 7))) & 1u);
      }
    }
    pos_ += n;
    *value = v;
    return true;
  }
  void SeekByte(uint64_t byte) { pos_ = byte * 8; }
  // Rows of run-length cells start on a 16-bit boundary.
  void AlignWord() { pos_ = (pos_ + 15) / 16 * 16; }

 private:
  const uint8_t* data_;
  uint64_t bits_;
  uint64_t pos_ = 0;
};

const CgmSdrMember kNoMember{};

}  // namespace

int MakeCellLayout(CgmWriter* w, int32_t nx, int32_t ny, int32_t localPrecision, const uint8_t* data,
                   uint64_t size, int32_t representation, uint32_t integerPrecisionCode, CellLayout* layout) {
  (void)data;
  *layout = CellLayout{};
  if (CgmWriterIsBinary(w)) return 0;  // binary cells go out as they are
  if (nx < 0 || ny < 0) return kCgmWriteOutOfRange;
  bool direct = w->colourMode == 1;
  // Precision 0 is the default a reader applies: the colour index precision
  // for indexed cells, the colour precision for direct ones.
  int32_t bits = localPrecision;
  if (bits == 0) bits = BitsFromPrecisionCode(direct ? w->colourPrecision : w->colourIndexPrecision);
  if (!ClearTextCellBits(bits)) return kCgmWriteOutOfRange;
  layout->bits = bits;
  layout->components = direct ? 3 : 1;
  layout->nx = nx;
  layout->ny = ny;
  layout->runLength = representation == 0;
  layout->countBits = BitsFromPrecisionCode(integerPrecisionCode);
  if (layout->countBits == 0) layout->countBits = 16;
  if (layout->runLength) return 0;  // checked while the runs are expanded
  layout->rowBytes = CgmTxtCellRowBytes(static_cast<int64_t>(nx) * layout->components, bits);
  if (layout->rowBytes != 0 && static_cast<uint64_t>(ny) > size / layout->rowBytes) return kCgmWriteTooMuchData;
  return 0;
}

void Element::Begin() {
  if (length_.status() < 0) {
    Do(length_.status());
    return;
  }
  CgmWriterCountElement(w_, code_);
  CgmInitWriteState(&state_, code_, length_.total());
  begun_ = true;
  Do(CgmWriteBeginElement(w_, &state_));
}

int Element::End() {
  if (Ok()) Do(CgmWriteEndElement(w_, &state_));
  return status_;
}

void Element::Int(uint32_t kind, int32_t value) {
  if (Ok()) Do(CgmWriteInteger(w_, &state_, kind, value));
}

void Element::Enum(uint32_t value, int32_t keyword) {
  if (Ok()) Do(CgmWriteEnumKeyword(w_, &state_, static_cast<int32_t>(value), keyword));
}

void Element::Real(uint32_t kind, double value) {
  if (!Ok()) return;
  if (kind == kCgmRealReal || kind == kCgmRealVdc)
    Do(CgmWriteReal(w_, &state_, kind, value));
  else
    Do(CgmWriteBinaryReal(w_, &state_, kind, value));
}

void Element::Vdc(const CgmVdc& value) {
  if (Ok()) Do(CgmWriteVdc(w_, &state_, value));
}

void Element::Point(const CgmPoint& point) {
  if (Ok()) Do(CgmWritePoint(w_, &state_, point));
}

namespace {

// floor() of a value known to lie well inside the 64-bit range, without a
// call into the maths library.
inline double FastFloor(double x) {
  double t = static_cast<double>(static_cast<int64_t>(x));
  return t > x ? t - 1.0 : t;
}

// Fixed 16+16 exactly as CgmEncodeReal codes it: whole = floor(x), fraction
// = floor(65536 (x - whole)).
inline bool EncodeFixed16(double x, uint8_t* out) {
  if (!(x >= -32768.0 && x < 32768.0)) return false;  // also refuses NaN
  double whole = FastFloor(x);
  double frac = FastFloor(65536.0 * (x - whole));
  if (frac > 65535.0) frac = 65535.0;
  uint16_t hi = static_cast<uint16_t>(static_cast<int16_t>(whole));
  uint16_t lo = static_cast<uint16_t>(frac);
  out[0] = static_cast<uint8_t>(hi >> 8);
  out[1] = static_cast<uint8_t>(hi);
  out[2] = static_cast<uint8_t>(lo >> 8);
  out[3] = static_cast<uint8_t>(lo);
  return true;
}

// One VDC value as the binary coding has it, into out (8 bytes of room).
bool EncodeVdc(const CgmWriter* w, const CgmVdc& v, uint32_t size, uint8_t* out) {
  if (w->vdcType == 1) {
    double x = VdcAsDouble(v);
    if (w->vdcRealPrecision == kCgmRealFixed16) return EncodeFixed16(x, out);
    return CgmEncodeReal(w->vdcRealPrecision, x, out);
  }
  int32_t i = v.i;
  if (v.tag == kCgmVdcReal) {
    if (!(v.r > -2147483649.0 && v.r < 2147483648.0)) return false;
    i = static_cast<int32_t>(v.r);
  }
  uint32_t u = static_cast<uint32_t>(i);
  for (uint32_t k = 0; k < size; ++k) out[k] = static_cast<uint8_t>(u >> (8 * (size - 1 - k)));
  return true;
}

}  // namespace

void Element::Points(const CgmPoint* points, uint32_t count) {
  // Long point lists are the bulk of most metafiles: in binary, when a VDC
  // value's size divides the partition size and the values so far are whole,
  // no value can straddle a partition, so the points go out in blocks of
  // coded bytes instead of one value at a time.
  int size = binary() ? CgmVdcValueSize(w_) : 0;
  bool blocks = (size == 1 || size == 2 || size == 4 || size == 8) && state_.written % size == 0 &&
                kCgmPartitionSize % size == 0;
  if (!blocks) {
    for (uint32_t i = 0; i < count && Ok(); ++i) Do(CgmWritePoint(w_, &state_, points[i]));
    return;
  }
  constexpr uint32_t kBlock = 4096;
  uint8_t buf[kBlock];
  uint32_t used = 0;
  for (uint32_t i = 0; i < count && Ok(); ++i) {
    if (!EncodeVdc(w_, points[i].x, size, buf + used) || !EncodeVdc(w_, points[i].y, size, buf + used + size)) {
      Do(kCgmWriteOutOfRange);
      return;
    }
    used += 2 * size;
    if (used + 2 * size > kBlock) {
      Do(CgmWriteRawBytes(w_, &state_, buf, used));
      used = 0;
    }
  }
  if (used > 0 && Ok()) Do(CgmWriteRawBytes(w_, &state_, buf, used));
}

void Element::Colour(const CgmColour& colour, int direct) {
  if (Ok()) Do(CgmWriteColourValue(w_, &state_, colour, direct));
}

void Element::String(const CgmString& text) {
  if (Ok()) Do(CgmWriteString(w_, &state_, text));
}

void Element::Token(const char* text, uint64_t length) {
  if (Ok()) Do(CgmWriteTextToken(w_, &state_, text, length, 0));
}

void Element::Raw(const uint8_t* bytes, uint64_t count) {
  if (Ok()) Do(CgmWriteRawBytes(w_, &state_, bytes, count));
}

void Element::HexData(const uint8_t* bytes, uint64_t count) {
  if (Ok()) Do(CgmWriteCellData(w_, &state_, bytes, count));
}

void Element::RecordLength(const CgmSdrMember* members, uint32_t count) {
  // Sizes are summed in both encodings: they also check every member's type.
  int64_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (members[i].count == 0) continue;
    int64_t size = CgmSdrBinarySize(w_, &members[i]);
    if (size < 0) {
      length_.Fail(static_cast<int>(size));
      return;
    }
    sum += size;
  }
  length_.String(static_cast<uint64_t>(sum));
}

void Element::Record(const CgmSdrMember* members, uint32_t count) {
  if (!Ok()) return;
  const CgmSdrMember* first = &kNoMember;
  for (uint32_t i = 0; i < count; ++i)
    if (members[i].count != 0) {
      first = &members[i];
      break;
    }
  CgmSdrNesting nesting{};
  Do(CgmWriteBeginSdr(w_, &state_, &nesting, first));
  for (uint32_t i = 0; i < count && status_ == 0; ++i) {
    if (members[i].count == 0) continue;
    CgmSdrMember copy = members[i];  // the writer sets the storage from the type
    Do(CgmWriteSdr(w_, &state_, &nesting, &copy));
  }
  if (status_ == 0) {
    Do(CgmWriteEndSdr(w_, &state_, &nesting, first));
  } else if (CgmOutputIsDiverted(w_)) {
    // A failed member: give the main block back without writing the record.
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
    CgmOutputEndDiversion(w_, &bytes, &size);
  }
}

void Element::CellPrecision(int32_t localPrecision, const CellLayout& layout) {
  if (binary())
    Int(kCgmIntInteger, localPrecision);
  else
    Int(kCgmIntInteger, CgmCellPrecisionLargestValue(layout.bits));
}

void Element::TilePrecision(int32_t bits) {
  if (binary()) {
    Int(kCgmIntInteger, bits);
    return;
  }
  // Clear text gives the largest cell value; a reader takes 0 as the
  // colour precision, so that is what 0 is written as.
  if (bits == 0) bits = BitsFromPrecisionCode(w_->colourPrecision);
  Int(kCgmIntInteger, CgmCellPrecisionLargestValue(bits));
}

void Element::Cells(const uint8_t* data, uint64_t size, const CellLayout& layout) {
  if (!Ok()) return;
  if (binary()) {
    Do(CgmWriteCellData(w_, &state_, data, size));
    return;
  }
  if (layout.runLength)
    RunLengthCellsText(data, size, layout);
  else
    PackedCellsText(data, size, layout);
}

void Element::PackedCellsText(const uint8_t* data, uint64_t size, const CellLayout& layout) {
  BitReader bits(data, size);
  int64_t values = layout.nx * layout.components;
  for (int64_t row = 0; row < layout.ny && Ok(); ++row) {
    bits.SeekByte(static_cast<uint64_t>(row) * layout.rowBytes);
    for (int64_t i = 0; i < values && Ok(); ++i) {
      uint32_t v = 0;
      if (!bits.Read(layout.bits, &v)) {
        Do(kCgmWriteTooMuchData);
        return;
      }
      Do(CgmWriteIntegerText(w_, &state_, static_cast<int32_t>(v)));
    }
  }
}

// Clear text has no run-length form: the runs are written out cell by cell.
void Element::RunLengthCellsText(const uint8_t* data, uint64_t size, const CellLayout& layout) {
  BitReader bits(data, size);
  for (int64_t row = 0; row < layout.ny && Ok(); ++row) {
    int64_t done = 0;
    while (done < layout.nx && Ok()) {
      uint32_t count = 0;
      uint32_t colour[3] = {0, 0, 0};
      bool ok = bits.Read(layout.countBits, &count);
      for (int32_t c = 0; ok && c < layout.components; ++c) ok = bits.Read(layout.bits, &colour[c]);
      if (!ok) {
        Do(kCgmWriteTooMuchData);
        return;
      }
      // A count is signed; the row ends at nx cells whatever the runs say.
      int64_t run = static_cast<int32_t>(count << (32 - layout.countBits)) >> (32 - layout.countBits);
      if (run > layout.nx - done) run = layout.nx - done;
      for (int64_t i = 0; i < run && Ok(); ++i)
        for (int32_t c = 0; c < layout.components && Ok(); ++c)
          Do(CgmWriteIntegerText(w_, &state_, static_cast<int32_t>(colour[c])));
      if (run > 0) done += run;
    }
    bits.AlignWord();
  }
}

}  // namespace cgm_writer_detail
