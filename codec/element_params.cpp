/*
 * Routes parameter reads to the binary or the clear-text reader, whichever the open metafile uses.
 * Binary calls hand back the status of the read they forward to, while clear-text calls share the
 * fail flag in CgmParams and turn a false result into a status through CgmParamsTextFail. Strings
 * that land outside the caller's buffer are collected in a CgmOwnedBlocks, which has to outlive
 * the use of the decoded record.
 */
#include "codec/element_params.h"

#include "codec/binary_encoding.h"
#include "codec/cleartext_encoding.h"

int CgmParamsTextFail(CgmParams* p, int status) { return CgmTxtFailStatus(p->reader, p->fail, status); }

int CgmParamsTextBegin(CgmParams* p) {
  if (CgmTxtSkipRequiredSpace(p->reader, &p->fail)) return 0;
  return CgmParamsTextFail(p, kCgmReadSyntax);
}

int CgmParamsTextSeparator(CgmParams* p) {
  if (CgmTxtSkipSeparator(p->reader, &p->fail)) return 0;
  return CgmParamsTextFail(p, kCgmReadSyntax);
}

int CgmParamsTextEnd(CgmParams* p) {
  if (CgmTxtEndElement(p->reader, &p->fail)) return 0;
  return CgmParamsTextFail(p, kCgmReadSyntax);
}

int CgmParamsInt(CgmParams* p, uint32_t kind, int32_t* value) {
  if (CgmParamsBinary(p)) return CgmBinReadInt(p->reader, p->header, kind, value);
  if (CgmTxtReadInt(p->reader, &p->fail, value)) return 0;
  return CgmParamsTextFail(p, kCgmReadSyntax);
}

int CgmParamsReal(CgmParams* p, double* value) {
  if (CgmParamsBinary(p)) return CgmBinReadReal(p->reader, p->header, kCgmRealReal, value);
  if (CgmTxtReadReal(p->reader, &p->fail, value)) return 0;
  return CgmParamsTextFail(p, kCgmReadSyntax);
}

int CgmParamsVdc(CgmParams* p, CgmVdc* value) {
  const int isReal = p->reader->vdcType == kCgmVdcReal;
  if (CgmParamsBinary(p)) return CgmBinReadVdc(p->reader, p->header, isReal, value);
  if (CgmTxtReadVdc(p->reader, &p->fail, p->reader->vdcType, value)) return 0;
  return CgmParamsTextFail(p, kCgmReadSyntax);
}

int CgmParamsPoint(CgmParams* p, CgmPoint* point) {
  if (CgmParamsBinary(p)) return CgmBinReadPoint(p->reader, p->header, point);
  if (CgmTxtReadPoint(p->reader, &p->fail, point)) return 0;
  return CgmParamsTextFail(p, kCgmReadSyntax);
}

int CgmParamsColour(CgmParams* p, int direct, CgmColour* colour) {
  if (CgmParamsBinary(p)) return CgmBinReadColour(p->reader, p->header, direct, colour);
  if (CgmTxtReadColour(p->reader, &p->fail, direct, colour)) return 0;
  return CgmParamsTextFail(p, kCgmReadSyntax);
}

int CgmParamsSizeSpec(CgmParams* p, uint32_t mode, CgmSizeSpec* spec) {
  spec->mode = mode;
  if (mode != 1) return CgmParamsVdc(p, &spec->value);
  // The tag is set here because CgmParamsReal fills only a bare double; in the other modes
  // CgmParamsVdc receives the whole value.
  spec->value.tag = kCgmVdcReal;
  return CgmParamsReal(p, &spec->value.r);
}

int CgmParamsEnum(CgmParams* p, const int32_t* list, uint32_t count, int32_t* value) {
  if (CgmParamsBinary(p)) return CgmBinReadInt(p->reader, p->header, kCgmIntEnum, value);
  const int st = CgmTxtReadEnumKeyword(p->reader, &p->fail, list, count, value);
  if (st == 0) return 0;
  // A word outside the list keeps its own status; other failures become a syntax error, unless the
  // input itself failed.
  return CgmParamsTextFail(p, st == kCgmReadBadKeyword ? kCgmReadBadKeyword : kCgmReadSyntax);
}

int CgmParamsBinaryMore(CgmParams* p) { return CgmBinHasData(p->reader, p->header); }

int CgmParamsTextNext(CgmParams* p) {
  const bool separated = CgmTxtSkipSeparator(p->reader, &p->fail);
  // Tried even after a separator, so blanks before the terminator end the list instead of
  // announcing another entry.
  if (CgmTxtEndElement(p->reader, &p->fail)) return 0;
  if (separated && !p->fail) return 1;
  return CgmParamsTextFail(p, kCgmReadSyntax);
}

CgmOwnedBlocks::~CgmOwnedBlocks() {
  // The blocks go first; the array that lists them is freed afterwards by its own destructor.
  for (uint32_t i = 0; i < blocks_.count(); ++i) CgmReaderReleaseBlock(reader_, blocks_.data()[i], nullptr);
}

int CgmOwnedBlocks::Keep(const void* block, const uint8_t* buffer, uint64_t size) {
  if (!block) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(block);
  // Bytes inside the caller's buffer are not owned and must not be released. With a buffer at 1000
  // and size 256, addresses 1000 to 1255 are skipped and 1256 is kept.
  if (buffer && b >= buffer && b < buffer + size) return 0;
  if (b == buffer) return 0;  // an empty buffer at the end of the scratch area
  if (blocks_.Push(block) != 0) {
    CgmReaderReleaseBlock(reader_, block, nullptr);
    return CgmReaderFail(reader_, kCgmReadNoMemory);
  }
  return 0;
}

int CgmParamsString(CgmParams* p, uint8_t* buffer, uint64_t size, CgmOwnedBlocks* blocks, CgmString* text) {
  text->length = 0;
  text->bytes = buffer;
  if (CgmParamsBinary(p)) {
    const int st = CgmBinReadString(p->reader, p->header, text, size);
    // Runs before st is looked at, so a block handed out by a read that then failed is still
    // released. The read's own status wins over a failure to keep the block.
    const int kept = blocks->Keep(text->bytes, buffer, size);
    return st < 0 ? st : kept;
  }
  const bool ok = CgmTxtReadString(p->reader, &p->fail, text, size);
  const int kept = blocks->Keep(text->bytes, buffer, size);
  if (!ok) return CgmParamsTextFail(p, kCgmReadSyntax);
  return kept;
}
