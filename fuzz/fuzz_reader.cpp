// Fuzzes the reader over both encodings: the input as it is, and the same
// bytes behind a clear-text and a binary BEGIN METAFILE so that random data
// reaches the tokenizer and the binary primitives too. Element codes whose
// decoders are not there yet get a probe that drives the primitives from the
// data itself.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/binary_encoding.h"
#include "codec/cleartext_encoding.h"
#include "codec/data_manager.h"
#include "codec/decoder_table.h"

namespace {

// These callbacks accept any element, row or image and do nothing with it, so delivery runs
// without a drawing side.
CgmCallbackResult Ignore(const CgmCallbackInfo*, ...) { return 0; }
CgmCallbackResult IgnoreRow(const CgmCallbackInfo*, const uint8_t*, uint64_t) { return 0; }
CgmCallbackResult IgnoreImage(const CgmCallbackInfo*, const CgmGdpImageBlock*) { return 0; }

// The data itself chooses the calls: each step peeks a byte and runs the primitive given by that
// byte modulo 9, which then reads from the same place. A byte of 12 reads a point (12 % 9 = 3); 18
// reads an integer, with 18 % 16 = 2 as the third argument. A negative status ends the probe,
// otherwise the element is delivered.
int ProbeBinary(CgmReader* r, CgmElementHeader* h) {
  for (int step = 0; step < 256; ++step) {
    int has = CgmBinHasData(r, h);
    if (has <= 0) break;
    uint8_t op = 0;
    if (CgmBinPeekByte(r, h, &op) < 0) break;
    int st = 0;
    switch (op % 9) {
      case 0: {
        int32_t v;
        st = CgmBinReadInt(r, h, op % 16, &v);
        break;
      }
      case 1: {
        double d;
        st = CgmBinReadReal(r, h, op % 7, &d);
        break;
      }
      case 2: {
        CgmString s{0, r->scratch};
        st = CgmBinReadString(r, h, &s, 64);
        if (st == 0) CgmReaderReleaseBlock(r, s.bytes, r->scratch);
        break;
      }
      case 3: {
        CgmPoint p;
        st = CgmBinReadPoint(r, h, &p);
        if (st == 0) st = CgmPointBufferAppend(r, p);
        break;
      }
      case 4: {
        CgmColour c;
        st = CgmBinReadColour(r, h, op & 1, &c);
        break;
      }
      case 5: {
        uint8_t b[5];
        st = CgmBinReadBytes(r, h, 5, op & 1, b);
        break;
      }
      case 6: {
        uint8_t* buf = r->scratch;
        uint64_t len;
        st = CgmBinReadRemaining(r, h, 128, &buf, &len);
        if (st == 0) CgmReaderReleaseBlock(r, buf, r->scratch);
        break;
      }
      case 7:
        // Later elements are read under other precisions.
        r->integerPrecision = (op >> 4) & 3;
        // The bits of one byte set all the precisions: 0x58 (88 % 9 = 7) gives integer precision
        // 1, VDC type 1 and 2 for both real precisions.
        r->vdcType = (op >> 6) & 1;
        r->realPrecision = r->vdcRealPrecision = (op >> 2) & 3;
        // One byte is consumed with nowhere to store it; the assignments alone would leave the
        // same byte to be peeked at each later step.
        st = CgmBinReadBytes(r, h, 1, 0, nullptr);
        break;
      default:
        st = CgmBinFinishElement(r, h);
        break;
    }
    if (st < 0) return st;
  }
  return CgmDeliver(r, h);
}

// Here the step number picks the primitive, not the data, and the result of a primitive is
// ignored. Only the fail flag, a peeked ";" or "/", or 64 steps end the loop.
int ProbeClearText(CgmReader* r, CgmElementHeader* h) {
  uint8_t fail = 0;
  for (int step = 0; step < 64 && !fail; ++step) {
    int c = CgmTxtPeekChar(r, &fail);
    if (fail || c == ';' || c == '/') break;
    CgmPoint p;
    double d;
    int32_t i, t, v;
    int32_t triple[3];
    CgmTxtToken tok;
    CgmString s{0, r->scratch};
    bool ok = false;
    switch (step % 8) {
      case 0: ok = CgmTxtReadPoint(r, &fail, &p); break;
      case 1: ok = CgmTxtReadReal(r, &fail, &d); break;
      case 2: ok = CgmTxtReadInt(r, &fail, &i); break;
      case 3:
        ok = CgmTxtReadString(r, &fail, &s, 64);
        if (ok) CgmReaderReleaseBlock(r, s.bytes, r->scratch);
        break;
      case 4: ok = CgmTxtReadKeyword(r, &fail, &tok); break;
      case 5: ok = CgmTxtReadAsfPair(r, &fail, &t, &v); break;
      case 6: ok = CgmTxtReadIntTriple(r, &fail, triple) || CgmTxtReadCloseType(r, &fail, &v); break;
      default: ok = CgmTxtSkipSeparator(r, &fail); break;
    }
    (void)ok;
    // Blanks go before the next peek, so that a terminator behind them ends the loop instead of
    // costing one more primitive.
    CgmTxtSkipSpace(r, &fail);
  }
  if (fail) return CgmTxtFailStatus(r, fail, kCgmReadSyntax);
  if (h->elementCode == kCgmCellArray) {
    uint8_t cells[64];
    int st = CgmTxtReadCellRows(r, &fail, 3, 2, 4, 1, cells, sizeof cells);
    if (st < 0) return st;
  }
  if (h->elementCode == kCgmTile) {
    uint8_t* buf = r->scratch;
    uint64_t len;
    int st = CgmTxtReadHexData(r, &fail, 32, &buf, &len);
    if (st < 0) return st;
    CgmReaderReleaseBlock(r, buf, r->scratch);
    return CgmDeliver(r, h);
  }
  int st = CgmTxtSkipElement(r);
  if (st < 0) return st;
  return CgmDeliver(r, h);
}

int Probe(CgmReader* r, CgmElementHeader* h) { return CgmIsBinary(r) ? ProbeBinary(r, h) : ProbeClearText(r, h); }

// Everything is installed before the read starts. The probe fills only slots that are empty and
// not declared to be without a decoder, so real decoders stay in place. The source belongs to the
// caller and outlives the reader.
void ReadWith(DataManager* source, int skip) {
  CgmReader* r = nullptr;
  if (CgmReaderCreate(&r, source) < 0) return;
  for (int32_t code = 0; code < kCgmElementCount; ++code) {
    CgmReaderSetCallback(r, code, Ignore);
    if (r->decoders[code] == nullptr && !CgmElementHasNoDecoder(code)) r->decoders[code] = Probe;
  }
  CgmReaderSetGdpRowHook(r, IgnoreRow);
  CgmReaderSetGdpImageHook(r, IgnoreImage);
  CgmReaderRead(r, skip, 0);
  CgmReaderDestroy(&r);
}

void ReadOnce(const uint8_t* data, size_t size, int skip) {
  WMemoryDataManager source(data, size);
  ReadWith(&source, skip);
}

// A file source reads ahead, so whole elements sit in the reader's buffer
// and its buffered paths are taken: the memory source never gets there.
void ReadOnceFromFile(const uint8_t* data, size_t size) {
  const int fd = memfd_create("fuzz_reader", MFD_CLOEXEC);
  if (fd < 0) return;
  // A short write or a failed seek skips the read. Writing leaves the offset at the end, hence the
  // seek; the inner block destroys the source before the descriptor is closed.
  if (write(fd, data, size) == static_cast<ssize_t>(size) && lseek(fd, 0, SEEK_SET) == 0) {
    WImportDataManager source(fd);
    ReadWith(&source, 0);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadOnce(data, size, size & 1);
  if (size > 65536) return 0;
  std::vector<uint8_t> text = {'B', 'E', 'G', 'M', 'F', ' '};
  text.insert(text.end(), data, data + size);
  ReadOnce(text.data(), text.size(), 0);
  // 0x0020 is class 0, element 1 with a parameter length of 0, so the first input byte already
  // stands where the next element header is read.
  std::vector<uint8_t> binary = {0x00, 0x20};
  binary.insert(binary.end(), data, data + size);
  ReadOnce(binary.data(), binary.size(), 0);
  ReadOnceFromFile(binary.data(), binary.size());
  return 0;
}
