// Codes shared by the reader and the writer: encodings, precisions, value
// kinds and the status codes of both directions.
#pragma once
#include <cstdint>

enum CgmEncoding : uint32_t {
  kCgmEncodingUnknown = 0,
  kCgmEncodingCharacter = 1,  // recognised and refused
  kCgmEncodingBinary = 2,
  kCgmEncodingClearText = 3,
};

// 8, 16, 24 and 32 bits.
enum CgmIntPrecision : uint32_t { kCgmPrec8 = 0, kCgmPrec16 = 1, kCgmPrec24 = 2, kCgmPrec32 = 3 };

enum CgmRealPrecision : uint32_t {
  kCgmRealFixed16 = 0,  // 16-bit whole part, 16-bit fraction
  kCgmRealFixed32 = 1,  // 32 + 32
  kCgmRealFloat32 = 2,  // IEEE single
  kCgmRealFloat64 = 3,  // IEEE double
};

// Integer kinds: 0-3 unsigned and 4-7 signed of 1 to 4 bytes, the others by
// the precision in force.
enum CgmIntKind : uint32_t {
  kCgmIntU8 = 0,
  kCgmIntU16 = 1,
  kCgmIntU24 = 2,
  kCgmIntU32 = 3,
  kCgmIntS8 = 4,
  kCgmIntS16 = 5,
  kCgmIntS24 = 6,
  kCgmIntS32 = 7,
  kCgmIntColourComponent = 8,  // colour precision, unsigned
  kCgmIntColourIndex = 9,      // colour index precision, unsigned
  kCgmIntIndex = 10,           // index precision, signed
  kCgmIntEnum = 11,            // 2 bytes, signed
  kCgmIntInteger = 12,         // integer precision, signed
  kCgmIntVdcInteger = 13,      // VDC integer precision, signed
  kCgmIntName = 14,            // name precision, signed
};

// Real kinds; the real primitives also take a CgmRealPrecision code 0-3 directly.
enum CgmRealKind : uint32_t { kCgmRealReal = 4, kCgmRealVdc = 5 };

enum CgmReadStatus : int32_t {
  kCgmReadOk = 0,
  kCgmReadNoMemory = -1,
  kCgmReadUnsupportedEncoding = -2,
  kCgmReadSourceFailed = -3,   // also: read past the end of an in-memory block
  kCgmReadShort = -4,          // the source delivered less than asked or ran out of memory
  kCgmReadUnknownElement = -5,
  kCgmReadSyntax = -6,         // clear-text syntax error
  kCgmReadAborted = -7,        // a callback returned 1 or 2
  kCgmReadStopped = -8,        // a callback returned 3
  kCgmReadDataExhausted = -9,  // the element's data is used up
  kCgmReadBadIntPrecision = -10,
  kCgmReadBadRealPrecision = -11,
  kCgmReadSdrFull = -12,
  kCgmReadBadKeyword = -13,
  kCgmReadBadSdrType = -14,
  kCgmReadEndOfFile = -15,
};

enum CgmWriteStatus : int32_t {
  kCgmWriteOk = 0,
  kCgmWriteNoMemory = -1,
  kCgmWriteSinkFailed = -3,
  kCgmWriteSideBlockFull = -4,
  kCgmWriteTooMuchData = -5,  // more than declared, or cells that are not whole units
  kCgmWriteBadIntPrecision = -6,
  kCgmWriteIntFormat = -7,
  kCgmWriteNotInEncoding = -8,
  kCgmWriteBadRealPrecision = -9,
  kCgmWriteRealFormat = -10,
  kCgmWriteOutOfRange = -11,
  kCgmWriteEmptyList = -12,
  kCgmWriteHexFormat = -13,
  kCgmWriteBadSdrType = -14,
};

// The first decoder slots and callback slots: one per element code, and two
// hook slots for binary GENERALIZED DRAWING PRIMITIVEs.
inline constexpr int32_t kCgmCallbackSlots = 192;
inline constexpr int32_t kCgmGdpRowHookSlot = 190;
inline constexpr int32_t kCgmGdpImageHookSlot = 191;
