// The clear-text encoding: the tokenizer that decoders use and the
// formatting rules of the writer.
//
// Every tokenizer function takes the reader and a failure flag owned by the
// calling decoder (clear at the start of each element). The flag is sticky:
// once an input failure set it, every character operation returns a blank
// without reading and reader->status holds the input status. Token readers
// are tentative: when they fail they consume nothing.
//
// Decoders turn a false result into a status with CgmTxtFailStatus: the input
// status when the flag is set, else their own code (-6 for syntax).
#pragma once
#include <cstdint>

#include "codec/cgm_reader.h"
#include "codec/cgm_writer.h"

inline constexpr uint32_t kCgmMaxToken = 255;  // names, keywords, digit runs

// A name or keyword as read: upper-cased (keywords), "_" and "$" dropped.
struct CgmTxtToken {
  char text[kCgmMaxToken + 1];
  uint32_t length;
};

// The status for a failed token: the input's when the failure flag is set.
inline int CgmTxtFailStatus(CgmReader* r, uint8_t fail, int syntaxStatus) {
  return CgmReaderFail(r, (fail && r->status < 0) ? r->status : syntaxStatus);
}

// ---- Character level ---------------------------------------------------------

// What the two below do when the byte is not buffered yet or the flag is set.
int CgmTxtGetCharFill(CgmReader* reader, uint8_t* fail);
int CgmTxtPeekCharFill(CgmReader* reader, uint8_t* fail);

inline int CgmTxtGetChar(CgmReader* reader, uint8_t* fail) {
  CgmBufferState* s = reader->input;
  if (!*fail && s->cursor < s->length) return s->base[s->cursor++];
  return CgmTxtGetCharFill(reader, fail);
}

inline int CgmTxtPeekChar(CgmReader* reader, uint8_t* fail) {
  const CgmBufferState* s = reader->input;
  if (!*fail && s->cursor < s->length) return s->base[s->cursor];
  return CgmTxtPeekCharFill(reader, fail);
}
bool CgmTxtIsBlank(int c);
// Blanks and one complete comment; false (nothing consumed) when none follows.
bool CgmTxtSkipComment(CgmReader* reader, uint8_t* fail);
// Any mix of blanks and comments.
void CgmTxtSkipSpace(CgmReader* reader, uint8_t* fail);
// An optional comment, at least one blank, then blanks and comments.
bool CgmTxtSkipRequiredSpace(CgmReader* reader, uint8_t* fail);
// Blanks and comments, a comma, blanks and comments.
bool CgmTxtSkipComma(CgmReader* reader, uint8_t* fail);
// A comma separator, else a required blank.
bool CgmTxtSkipSeparator(CgmReader* reader, uint8_t* fail);
// Blanks and comments, then ";" or "/" if next (consumed, with the blanks and
// comments after it that are already buffered); whether a terminator was there.
bool CgmTxtEndElement(CgmReader* reader, uint8_t* fail);
// Reads up to and including the element's terminator, passing over quoted
// strings and comments, then the blanks after it. End of input ends the skip.
int CgmTxtSkipElement(CgmReader* reader);

// ---- Tokens --------------------------------------------------------------------

// Blanks and comments, then an element name looked up in the vocabulary:
// 0, or -5 (empty, too long or unknown; nothing consumed).
int CgmTxtReadElementName(CgmReader* reader, uint8_t* fail, int32_t* elementCode);
bool CgmTxtReadKeyword(CgmReader* reader, uint8_t* fail, CgmTxtToken* keyword);
// A keyword followed by a separator.
bool CgmTxtReadKeywordSep(CgmReader* reader, uint8_t* fail, CgmTxtToken* keyword);
// A keyword of list[0..count) as its position: 0; -6 when no keyword follows
// (nothing consumed); -13 when the keyword is not in the list (given back).
// Neither status is stored.
int CgmTxtReadEnumKeyword(CgmReader* reader, uint8_t* fail, const int32_t* list, uint32_t count, int32_t* value);
bool CgmTxtReadDigits(CgmReader* reader, uint8_t* fail, double* value);
bool CgmTxtReadSignedInt(CgmReader* reader, uint8_t* fail, int32_t* value);
bool CgmTxtReadBasedInt(CgmReader* reader, uint8_t* fail, int32_t* value);
// A based integer, else a signed one.
bool CgmTxtReadInt(CgmReader* reader, uint8_t* fail, int32_t* value);
bool CgmTxtReadDecimal(CgmReader* reader, uint8_t* fail, double* value);
bool CgmTxtReadReal(CgmReader* reader, uint8_t* fail, double* value);
bool CgmTxtReadVdc(CgmReader* reader, uint8_t* fail, uint32_t vdcType, CgmVdc* value);
bool CgmTxtReadVdcPair(CgmReader* reader, uint8_t* fail, CgmPoint* point);
// A VDC pair with optional parentheses.
bool CgmTxtReadPoint(CgmReader* reader, uint8_t* fail, CgmPoint* point);
bool CgmTxtReadIntTriple(CgmReader* reader, uint8_t* fail, int32_t* values);
// One integer when indexed, three with separators when direct.
bool CgmTxtReadColour(CgmReader* reader, uint8_t* fail, int direct, CgmColour* colour);
// A separator and PIE (0) or CHORD (1); *value -1 for another keyword.
bool CgmTxtReadCloseType(CgmReader* reader, uint8_t* fail, int32_t* value);
// An ASF type (0-23) and INDIV (0) or BUNDLED (1); -1 for what fails.
bool CgmTxtReadAsfPair(CgmReader* reader, uint8_t* fail, int32_t* type, int32_t* value);
// A quoted string into the caller's buffer (text->bytes, bufferSize); one
// that outgrows it moves into a block from the allocator that replaces
// text->bytes (release with CgmReaderReleaseBlock). An allocation failure
// sets the flag and the status -1.
bool CgmTxtReadString(CgmReader* reader, uint8_t* fail, CgmString* text, uint64_t bufferSize);
// nx * ny integers packed row by row at bits per value, each row on a byte
// boundary, a zero byte after each row with rowPad; dest must hold them.
// 0, -6 for a missing value, or an input status.
int CgmTxtReadCellRows(CgmReader* reader, uint8_t* fail, int64_t nx, int64_t ny, int32_t bits, int rowPad,
                       uint8_t* dest, uint64_t destSize);
// Hex digit pairs up to the element terminator (consumed): into *buffer of
// bufferSize bytes, or a block from the allocator grown by its growth step
// that replaces *buffer. 0, -6 at the end of input, -1.
int CgmTxtReadHexData(CgmReader* reader, uint8_t* fail, uint64_t bufferSize, uint8_t** buffer, uint64_t* length);

// Bytes of one clear-text cell row: nx values of bits each rounded up to a
// byte, plus one pad byte when that is odd (the binary row layout).
uint64_t CgmTxtCellRowBytes(int64_t nx, int32_t bits);

// ---- Writing -------------------------------------------------------------------

// " %ld" of a signed 32-bit value; -7 when formatting fails.
int CgmWriteIntegerText(CgmWriter* writer, CgmElementWriteState* state, int32_t value);
// " %.*lf" with the REAL (kind 4) or VDC (kind 5) digits, trailing zeros
// trimmed to one digit after the point (2.5, 0.125, 2.0); -10 on failure.
int CgmWriteRealText(CgmWriter* writer, CgmElementWriteState* state, uint32_t kind, double value);
// Locale-free formatting used above; false when the text would exceed 255
// characters or the value is not finite.
bool CgmFormatInteger(int32_t value, char* out, uint32_t* length);
bool CgmFormatReal(double value, uint32_t digits, char* out, uint32_t* length);
// One blank, the opening quote, the bytes, the closing quote (quoteKind 0
// bare, 1 apostrophe, 2 double quote), after the line-length rule.
int CgmWriteTextToken(CgmWriter* writer, CgmElementWriteState* state, const char* text, uint64_t length,
                      int quoteKind);
// Integer form of cell data (unit kinds 1-4 bytes, or -1, -2, -4 for 1, 2, 4
// bit fields); nx values of each row of the stride are written.
int CgmWriteCellColoursText(CgmWriter* writer, CgmElementWriteState* state, const uint8_t* bytes, uint64_t count,
                            int32_t unitKind, int64_t nx, uint32_t precisionCode);
