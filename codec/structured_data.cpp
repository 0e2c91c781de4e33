/*
 * Reads structured data records into caller-supplied members and an arena, and writes such members
 * back. Reading enters at CgmReadSdr, which settles the record form once per reader and hands over
 * to the inline or the wrapped loop; both go through ReadMember and ReadValues, which call each
 * other for nested records. Arrays and strings are carved from the arena, whose pointer and
 * remaining size move forward with each block. Writing runs begin, write, end: the outermost begin
 * diverts the output, members collect there, and the matching end emits them as one string.
 * CgmSdrNesting carries the level and the diverted state between those calls, so they must
 * balance.
 */
#include "codec/structured_data.h"

#include <cstring>

#include "codec/binary_encoding.h"
#include "codec/cleartext_encoding.h"

namespace {

// Inline records may nest; deeper nesting than this is refused like nesting
// inside a wrapped record, so a hostile record cannot exhaust the stack.
constexpr uint32_t kMaxSdrDepth = 16;

// Marks the rows of types that carry no values. TypeInfo refuses those types first, so StorageSize
// is not asked about this value.
constexpr uint32_t kNoStorage = 0xFFFFFFFFu;

// How the values of one data type lie in memory, and which integer kind encodes them in the binary
// form.
struct SdrTypeInfo {
  uint32_t storage;
  uint32_t kind;  // binary integer kind of storage 1 and 2
};

// By data type 0..22.
constexpr SdrTypeInfo kSdrTypes[23] = {
    {kNoStorage, 0},                   // 0
    {kSdrNested, 0},                   // 1 SDR
    {kSdrUint32, kCgmIntColourIndex},  // 2 CI
    {kSdrColour, kCgmIntColourComponent},  // 3 CD
    {kSdrInt32, kCgmIntInteger},       // 4 N
    {kSdrInt32, kCgmIntEnum},          // 5 E
    {kSdrInt32, kCgmIntInteger},       // 6 I
    {kNoStorage, 0},                   // 7 reserved
    {kSdrInt32, kCgmIntS8},            // 8 IF8
    {kSdrInt32, kCgmIntS16},           // 9 IF16
    {kSdrInt32, kCgmIntS32},           // 10 IF32
    {kSdrInt32, kCgmIntIndex},         // 11 IX
    {kSdrDouble, 0},                   // 12 R
    {kSdrString, 0},                   // 13 S
    {kSdrString, 0},                   // 14 SF
    {kSdrInt32, kCgmIntInteger},       // 15 VC
    {kSdrVdc, 0},                      // 16 VDC
    {kSdrUint32, kCgmIntColourComponent},  // 17 CCO
    {kSdrUint32, kCgmIntU8},           // 18 UI8
    {kSdrUint32, kCgmIntU32},          // 19 UI32
    {kSdrUint32, kCgmIntU16},          // 20 BS
    {kSdrUint32, kCgmIntU16},          // 21 CL
    {kSdrUint32, kCgmIntU16},          // 22 UI16
};

// Null for 0, 7 and anything beyond 1..22. The parameter is 64-bit so that a signed type just read
// and an unsigned one from a member both arrive unchanged: -1 stays -1 and 0xFFFFFFFF stays
// 4294967295, and both are refused.
const SdrTypeInfo* TypeInfo(int64_t dataType) {
  if (dataType < 1 || dataType > 22 || dataType == 7) return nullptr;
  return &kSdrTypes[dataType];
}

// Bytes one value takes in a member's values array. This must match the stride ReadValues writes
// with: a colour is three uint32_t, hence 12.
uint64_t StorageSize(uint32_t storage) {
  switch (storage) {
    case kSdrNested: return sizeof(CgmSdrMember);
    case kSdrInt32:
    case kSdrUint32: return 4;
    case kSdrColour: return 12;
    case kSdrDouble: return sizeof(double);
    case kSdrString: return sizeof(CgmString);
    case kSdrVdc: return sizeof(CgmVdc);
    default: return 0;
  }
}

// ---- The arena ---------------------------------------------------------------

// Bytes to skip so that the arena's next block starts 8-byte aligned.
uint64_t AlignGap(const uint8_t* p) { return (8 - (reinterpret_cast<uintptr_t>(p) & 7)) & 7; }

// The aligned start of the free arena and the bytes usable from there.
uint8_t* ArenaStart(uint8_t* arena, uint64_t left, uint64_t* usable) {
  // If the gap is larger than what is left, the start becomes the arena's end with nothing usable,
  // so the pointer never passes the end. With a gap of 3, 10 bytes left give 7 usable and 2 left
  // give 0.
  uint64_t gap = AlignGap(arena);
  *usable = left > gap ? left - gap : 0;
  return arena + (left > gap ? gap : left);
}

// Takes size bytes (rounded up to 8) from the arena: -12 when they do not fit.
int Carve(CgmReader* r, uint8_t** arena, uint64_t* left, uint64_t size, uint8_t** out) {
  // Works out the same start as the string readers did before they read, so the block handed out
  // is the place where their bytes already lie.
  uint64_t usable = 0;
  uint8_t* start = ArenaStart(*arena, *left, &usable);
  // The second test keeps size + 7 from wrapping round to a small number in the rounding below.
  if (size > usable || size > UINT64_MAX - 7) return CgmReaderFail(r, kCgmReadSdrFull);
  // 13 becomes 16 and 16 stays 16. Both the skipped gap and the rounded size then come off what is
  // left.
  uint64_t rounded = (size + 7) & ~uint64_t{7};
  // A size of 5 with 6 usable is rounded to 8 and cut back to 6, so the subtraction from left
  // cannot go below zero.
  if (rounded > usable) rounded = usable;  // the arena ends here anyway
  *out = start;
  *left -= static_cast<uint64_t>(start - *arena) + rounded;
  *arena = start + rounded;
  return kCgmReadOk;
}

// ---- Reading values ------------------------------------------------------------

int TextSyntax(CgmReader* r, uint8_t* fail) { return CgmTxtFailStatus(r, *fail, kCgmReadSyntax); }

// The kind counts only in binary, where it sets the encoding. In clear text it is ignored and a
// missing separator is a syntax failure.
int ReadIntValue(CgmReader* r, CgmElementHeader* h, uint32_t kind, uint8_t* fail, int32_t* value) {
  if (CgmIsBinary(r)) return CgmBinReadInt(r, h, kind, value);
  if (!CgmTxtSkipSeparator(r, fail) || !CgmTxtReadInt(r, fail, value)) return TextSyntax(r, fail);
  return kCgmReadOk;
}

// A string whose bytes are carved from the arena; -12 when it does not fit.
int ReadStringValue(CgmReader* r, CgmElementHeader* h, uint8_t* fail, uint8_t** arena, uint64_t* left,
                    CgmString* out) {
  // The bytes are read straight into the free arena and claimed by Carve only afterwards, when the
  // length is known. Nothing else may be carved between the two steps.
  uint64_t usable = 0;
  uint8_t* start = ArenaStart(*arena, *left, &usable);
  CgmString s{0, start};
  if (CgmIsBinary(r)) {
    int st = CgmBinReadString(r, h, &s, usable);
    if (st < 0) return st;
  } else {
    CgmTxtSkipSeparator(r, fail);  // a quoted string delimits itself
    if (!CgmTxtReadString(r, fail, &s, usable)) return TextSyntax(r, fail);
  }
  // Another pointer here means that the reader put the string in a block of its own instead of the
  // arena. That block is released before failing, or it would leak.
  if (s.bytes != start) {
    CgmReaderReleaseBlock(r, s.bytes, start);
    return CgmReaderFail(r, kCgmReadSdrFull);
  }
  uint8_t* bytes = nullptr;
  int st = Carve(r, arena, left, s.length, &bytes);
  if (st < 0) return st;
  *out = CgmString{s.length, bytes};
  return kCgmReadOk;
}

// Declared ahead because the values of a nested record are members themselves.
int ReadMember(CgmReader* r, CgmElementHeader* h, int insideWrapped, CgmSdrMember* m, uint8_t** arena,
               uint64_t* left, uint8_t* fail, uint32_t depth);

// Fills the array that ReadMember has already carved for m->count values. Strings and nested
// members carve further blocks behind it. The first failure ends the loop with m->count unchanged,
// so after an error the member must not be taken as complete.
int ReadValues(CgmReader* r, CgmElementHeader* h, const SdrTypeInfo& info, CgmSdrMember* m, uint8_t** arena,
               uint64_t* left, uint8_t* fail, uint32_t depth, int insideWrapped) {
  const bool binary = CgmIsBinary(r);
  for (uint32_t i = 0; i < m->count; ++i) {
    int st = kCgmReadOk;
    switch (info.storage) {
      case kSdrNested: {
        // Top-level members have depth 0, so depth 15 is the deepest allowed and a member there
        // cannot hold another record.
        if (insideWrapped || depth + 1 >= kMaxSdrDepth) return CgmReaderFail(r, kCgmReadBadSdrType);
        // Each value of this type is one whole member, with its own type, count and values.
        auto* nested = static_cast<CgmSdrMember*>(m->values) + i;
        st = ReadMember(r, h, 0, nested, arena, left, fail, depth + 1);
        break;
      }
      case kSdrInt32:
      case kSdrUint32: {
        int32_t v = 0;
        st = ReadIntValue(r, h, info.kind, fail, &v);
        // Signed and unsigned storage share this path: an unsigned value keeps its 32 bits and is
        // only looked at differently later.
        static_cast<int32_t*>(m->values)[i] = v;
        break;
      }
      case kSdrColour: {
        int32_t rgb[3] = {0, 0, 0};
        if (binary) {
          // Stops at the first component that fails; the remaining ones stay 0.
          for (int c = 0; c < 3 && st == 0; ++c) st = CgmBinReadInt(r, h, kCgmIntColourComponent, &rgb[c]);
        } else if (!CgmTxtSkipSeparator(r, fail) || !CgmTxtReadIntTriple(r, fail, rgb)) {
          st = TextSyntax(r, fail);
        }
        // Value 2 starts at index 6. The index is widened first because 3 * i would wrap in 32
        // bits from i = 1431655766 on.
        uint32_t* out = static_cast<uint32_t*>(m->values) + 3 * static_cast<uint64_t>(i);
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint32_t>(rgb[c]);
        break;
      }
      case kSdrDouble: {
        double v = 0;
        if (binary) {
          st = CgmBinReadReal(r, h, kCgmRealReal, &v);
        } else if (!CgmTxtSkipSeparator(r, fail) || !CgmTxtReadReal(r, fail, &v)) {
          st = TextSyntax(r, fail);
        }
        static_cast<double*>(m->values)[i] = v;
        break;
      }
      case kSdrString:
        st = ReadStringValue(r, h, fail, arena, left, static_cast<CgmString*>(m->values) + i);
        break;
      case kSdrVdc: {
        CgmVdc v{};
        if (binary) {
          // The reader's current VDC type decides between real and integer coordinates, so it has
          // to be set before the record is read.
          st = CgmBinReadVdc(r, h, r->vdcType == kCgmVdcReal, &v);
        } else if (!CgmTxtSkipSeparator(r, fail) || !CgmTxtReadVdc(r, fail, r->vdcType, &v)) {
          st = TextSyntax(r, fail);
        }
        static_cast<CgmVdc*>(m->values)[i] = v;
        break;
      }
      default:
        return CgmReaderFail(r, kCgmReadBadSdrType);
    }
    if (st < 0) return st;
  }
  return kCgmReadOk;
}

// Reads type, count and values, in that order. Type 6 with count 2 followed by 10 and 20 carves 8
// bytes and stores two int32_t. The member is reset first, so an early failure leaves it empty.
int ReadMember(CgmReader* r, CgmElementHeader* h, int insideWrapped, CgmSdrMember* m, uint8_t** arena,
               uint64_t* left, uint8_t* fail, uint32_t depth) {
  *m = CgmSdrMember{};
  const bool binary = CgmIsBinary(r);
  int32_t type = 0;
  int32_t count = 0;
  if (binary) {
    int st = CgmBinReadInt(r, h, kCgmIntIndex, &type);
    if (st < 0) return st;
  } else {
    // Optional, unlike the separators after it: the type may be the very first thing in a wrapped
    // record's string.
    CgmTxtSkipSeparator(r, fail);
    if (!CgmTxtReadInt(r, fail, &type)) return TextSyntax(r, fail);
  }
  const SdrTypeInfo* info = TypeInfo(type);
  // Without a known type there is no value size, so nothing after this point could be read or
  // skipped.
  if (info == nullptr) return CgmReaderFail(r, kCgmReadBadSdrType);
  int st = ReadIntValue(r, h, kCgmIntInteger, fail, &count);
  if (st < 0) return st;
  m->dataType = static_cast<uint32_t>(type);
  // A negative count becomes a very large one, -1 turning into 4294967295, and it is left to Carve
  // to refuse it by size.
  m->count = static_cast<uint32_t>(count);
  // An empty member keeps its type but gets null values and integer storage whatever the type is,
  // and takes nothing from the arena.
  if (m->count == 0) {
    m->storage = kSdrInt32;
    return kCgmReadOk;
  }
  m->storage = info->storage;
  // 64-bit: a count of up to 2^32 - 1 times at most 24 bytes cannot overflow,
  // and the arena (never beyond the scratch area) refuses what does not fit.
  uint8_t* block = nullptr;
  st = Carve(r, arena, left, static_cast<uint64_t>(m->count) * StorageSize(info->storage), &block);
  if (st < 0) {
    // The values pointer is still null here, so the count goes back to 0; a loop over the member
    // would otherwise run through null.
    m->count = 0;
    return st;
  }
  m->values = block;
  st = ReadValues(r, h, *info, m, arena, left, fail, depth, insideWrapped);
  return st;
}

// Only the count and the first member are reset. Later entries keep what the caller had in them,
// so the count must be checked before they are used.
void ClearResult(CgmSdrMember* members, uint32_t maxMembers, uint32_t* memberCount) {
  *memberCount = 0;
  if (maxMembers > 0) members[0] = CgmSdrMember{};
}

// ---- The two forms -------------------------------------------------------------

int DecideForm(CgmReader* r, CgmElementHeader* h, uint8_t* fail) {
  // Looks ahead without using up the record: binary peeks at one byte, clear text tries to read a
  // number and then rewinds.
  if (CgmIsBinary(r)) {
    // At 16-bit index precision, type 6 starts with the bytes 0 and 6 and means inline, while a
    // string of 10 bytes starts with 10 and means wrapped. At 8-bit precision the first byte
    // cannot tell them apart, and wrapped is taken.
    uint8_t first = 0;
    int st = CgmBinPeekByte(r, h, &first);
    if (st < 0) return st;
    // A wrapped record opens with a non-zero string length; an inline one with
    // a data type, whose first byte is 0 at a wider index precision.
    return (r->indexPrecision == kCgmPrec8 || first != 0) ? kSdrFormWrapped : kSdrFormInline;
  }
  // Skipped before the mark is set, so it stays consumed after the rewind. The readers that follow
  // therefore treat their first separator as optional.
  if (!CgmTxtSkipSeparator(r, fail)) return TextSyntax(r, fail);
  if (!CgmStreamOpenMark(r)) return CgmReaderFail(r, kCgmReadNoMemory);
  int32_t probe = 0;
  bool number = CgmTxtReadInt(r, fail, &probe);
  CgmStreamRestoreMark(r);
  CgmStreamCloseMark(r);
  // Only a set flag is an error. A probe that merely finds no number means that a string comes
  // next.
  if (*fail) return TextSyntax(r, fail);
  return number ? kSdrFormInline : kSdrFormWrapped;
}

// The record's string, stored in the arena. Clear text reserves one byte for
// the terminator that the parse of its contents needs.
int ReadWrappedString(CgmReader* r, CgmElementHeader* h, uint32_t maxMembers, uint8_t** arena, uint64_t* left,
                      uint8_t* fail, CgmString* out) {
  uint64_t usable = 0;
  uint8_t* start = ArenaStart(*arena, *left, &usable);
  CgmString s{0, start};
  if (CgmIsBinary(r)) {
    int st = CgmBinReadString(r, h, &s, usable);
    if (st < 0) return st;
  } else {
    CgmTxtSkipSeparator(r, fail);
    // The mark lies before the string, so the stream can go back there if the element does not end
    // after it.
    if (!CgmStreamOpenMark(r)) return CgmReaderFail(r, kCgmReadNoMemory);
    bool ok = CgmTxtReadString(r, fail, &s, usable > 0 ? usable - 1 : 0);
    // A record that may have many members must be the last thing in its element; one limited to a
    // single member may have more parameters after it. A string that did not land in the arena
    // skips this test, so that it is reported as not fitting rather than as bad syntax.
    if (ok && s.bytes == start && maxMembers > 1 && !CgmTxtEndElement(r, fail)) {
      CgmStreamRestoreMark(r);
      ok = false;
    }
    CgmStreamCloseMark(r);
    if (!ok) {
      CgmReaderReleaseBlock(r, s.bytes, start);
      return TextSyntax(r, fail);
    }
  }
  if (s.bytes != start) {
    CgmReaderReleaseBlock(r, s.bytes, start);
    return CgmReaderFail(r, kCgmReadSdrFull);
  }
  uint64_t stored = s.length;
  // Goes into the byte held back above, so 7 characters are stored as 8. An empty string gets no
  // terminator: its length must stay 0 for ReadWrapped to see an empty record.
  if (!CgmIsBinary(r) && s.length > 0) start[stored++] = ';';
  uint8_t* bytes = nullptr;
  int st = Carve(r, arena, left, stored, &bytes);
  if (st < 0) return st;
  *out = CgmString{static_cast<uint32_t>(stored), bytes};
  return kCgmReadOk;
}

// Stores the whole string in the arena, then parses it as a parameter list of its own. Member
// arrays are carved behind the string, so the arena has to hold both.
int ReadWrapped(CgmReader* r, CgmElementHeader* h, uint32_t maxMembers, uint8_t** arena, uint64_t* left,
                CgmSdrMember* members, uint32_t* memberCount, int raw, uint8_t* fail) {
  CgmString record{};
  int st = ReadWrappedString(r, h, maxMembers, arena, left, fail, &record);
  if (st < 0) return st;
  if (record.length == 0) return kCgmReadOk;
  const bool binary = CgmIsBinary(r);
  // The raw form keeps the encoded bytes as one member whose length is the byte count. WriteMember
  // puts such a member back byte for byte.
  if (raw && binary) {
    members[0] = CgmSdrMember{20, 1, kSdrRawBytes, record.length, const_cast<uint8_t*>(record.bytes)};
    *memberCount = 1;
    return kCgmReadOk;
  }
  // Parse the string's bytes as if they were the element's parameters.
  CgmElementHeader saved = *h;
  // The header now describes the string alone, with no continuation and no padding, so the binary
  // readers stop at its end. The saved copy goes back after the loop.
  h->bytesLeft = record.length;
  h->more = 0;
  h->pad = 0;
  CgmMemoryScope scope{};
  // From here on the stream reads from memory, so the loop may only break, never return, until
  // CgmStreamEndMemory has run.
  CgmStreamBeginMemory(r, record.bytes, record.length, &scope);
  // A separate flag, so that bad contents do not mark the enclosing element as failed.
  uint8_t innerFail = 0;
  uint32_t n = 0;
  while (n < maxMembers) {
    // Both the end of the data and an error end the list here.
    if (binary && CgmBinHasData(r, h) != 1) break;
    // The 1 makes ReadValues refuse a nested record inside a wrapped one.
    if (ReadMember(r, h, 1, &members[n], arena, left, &innerFail, 0) < 0) break;
    ++n;
    // With room for one member, whatever follows it in the string is ignored.
    if (maxMembers == 1) break;
    if (!binary && CgmTxtEndElement(r, &innerFail)) break;
  }
  CgmStreamEndMemory(r, &scope);
  *h = saved;
  *memberCount = n;
  // The failed read may have left this entry half filled.
  if (n < maxMembers) members[n] = CgmSdrMember{};
  // A member that fails ends the list; the element itself goes on.
  r->status = kCgmReadOk;
  return kCgmReadOk;
}

// Members stand directly among the element's parameters. Binary ends when the element has no data
// left, clear text at the element's end.
int ReadInline(CgmReader* r, CgmElementHeader* h, uint32_t maxMembers, uint8_t** arena, uint64_t* left,
               CgmSdrMember* members, uint32_t* memberCount, uint8_t* fail) {
  const bool binary = CgmIsBinary(r);
  if (!binary && maxMembers > 1 && CgmTxtEndElement(r, fail)) return kCgmReadOk;
  uint32_t n = 0;
  while (n < maxMembers) {
    if (binary) {
      int has = CgmBinHasData(r, h);
      if (has < 0) return has;
      if (has == 0) break;
    }
    int st = ReadMember(r, h, 0, &members[n], arena, left, fail, 0);
    // Members read before the failure stay counted, but unlike in ReadWrapped the error goes back
    // to the caller, since the stream itself now stands in the middle of a member.
    if (st < 0) {
      members[n] = CgmSdrMember{};
      *memberCount = n;
      return st;
    }
    *memberCount = ++n;
    if (binary) continue;
    // A record of one member belongs to an element that goes on after it.
    if (maxMembers == 1) break;
    if (CgmTxtEndElement(r, fail)) break;
  }
  return kCgmReadOk;
}

}  // namespace

// Reads one record of at most maxMembers members. The arena pointer and its remaining size are
// advanced in place, so several records can share one arena. The raw flag has an effect only on
// wrapped binary records.
int CgmReadSdr(CgmReader* r, CgmElementHeader* h, uint32_t maxMembers, uint8_t** arena, uint64_t* arenaLeft,
               CgmSdrMember* members, uint32_t* memberCount, int raw) {
  ClearResult(members, maxMembers, memberCount);
  if (maxMembers == 0) return kCgmReadOk;
  uint8_t fail = 0;
  if (CgmIsBinary(r)) {
    // No record at all: empty, and nothing to decide the form by.
    int has = CgmBinHasData(r, h);
    // Zero means an empty record and success; a negative value is an error passed on.
    if (has <= 0) return has;
  }
  // An unknown form counts as wrapped, without looking at the data.
  if (r->sdrForm == kSdrFormUnknown) r->sdrForm = kSdrFormWrapped;
  if (r->sdrForm == kSdrFormDecide) {
    int form = DecideForm(r, h, &fail);
    if (form < 0) return form;
    // Kept in the reader, so the first record that holds data decides for the ones after it.
    r->sdrForm = static_cast<uint32_t>(form);
  }
  if (r->sdrForm == kSdrFormInline) return ReadInline(r, h, maxMembers, arena, arenaLeft, members, memberCount, &fail);
  return ReadWrapped(r, h, maxMembers, arena, arenaLeft, members, memberCount, raw, &fail);
}

// Reads a single member without any form decision. Depth starts at 0, and the caller owns the
// clear-text failure flag.
int CgmReadSdrMember(CgmReader* r, CgmElementHeader* h, int insideWrapped, CgmSdrMember* member, uint8_t** arena,
                     uint64_t* arenaLeft, uint8_t* fail) {
  return ReadMember(r, h, insideWrapped, member, arena, arenaLeft, fail, 0);
}

// ---- Writing ---------------------------------------------------------------------

namespace {

// The string prefix of a nested record of size bytes.
uint64_t NestedPrefixSize(uint64_t size) { return size < 255 ? 1 : 3; }

// The size functions must count exactly what WriteMember and WriteValues emit, because a nested
// record's length is written ahead of its contents. A change to one side needs the same change to
// the other.
int64_t MemberSize(CgmWriter* w, const CgmSdrMember* m, uint32_t depth);

// Nested records and strings are summed one by one; the other types have a fixed size per value,
// which is multiplied by the count.
int64_t ValuesSize(CgmWriter* w, const SdrTypeInfo& info, const CgmSdrMember* m, uint32_t depth) {
  const uint64_t count = m->count;
  int64_t unit = 0;
  switch (info.storage) {
    case kSdrNested: {
      if (depth + 1 >= kMaxSdrDepth) return CgmWriterFail(w, kCgmWriteBadSdrType);
      int64_t sum = 0;
      const auto* nested = static_cast<const CgmSdrMember*>(m->values);
      for (uint64_t i = 0; i < count; ++i) {
        int64_t s = MemberSize(w, &nested[i], depth + 1);
        if (s < 0) return s;
        // A nested record of 300 bytes adds 303, one of 200 adds 201.
        sum += s + static_cast<int64_t>(NestedPrefixSize(static_cast<uint64_t>(s)));
      }
      return sum;
    }
    case kSdrInt32:
    case kSdrUint32: unit = CgmIntegerKindSize(w, info.kind); break;
    case kSdrColour: unit = CgmColourValueSize(w, 1); break;
    case kSdrDouble: unit = CgmRealKindSize(w, kCgmRealReal); break;
    case kSdrVdc: unit = CgmVdcValueSize(w); break;
    case kSdrString: {
      int64_t sum = 0;
      const auto* strings = static_cast<const CgmString*>(m->values);
      for (uint64_t i = 0; i < count; ++i) sum += static_cast<int64_t>(CgmStringBinarySize(strings[i].length));
      return sum;
    }
    default: return CgmWriterFail(w, kCgmWriteBadSdrType);
  }
  // A negative unit is an error code and must not be multiplied.
  if (unit < 0) return unit;
  return unit * static_cast<int64_t>(count);
}

// A record read in the raw form holds the encoded members of a whole binary
// record; written back, those bytes are the record.
bool IsRawRecord(const CgmSdrMember* m) { return m->storage == kSdrRawBytes; }

// Encoded bytes of one member, or a negative error. With a 2-byte index, a 2-byte integer and
// three 2-byte values, that is 2 + 2 + 6 = 10. A null or empty member counts as 0.
int64_t MemberSize(CgmWriter* w, const CgmSdrMember* m, uint32_t depth) {
  if (m == nullptr || m->count == 0) return 0;
  if (IsRawRecord(m)) {
    if (!CgmWriterIsBinary(w) || (m->length != 0 && m->values == nullptr)) return CgmWriterFail(w, kCgmWriteBadSdrType);
    return m->length;
  }
  const SdrTypeInfo* info = TypeInfo(m->dataType);
  if (info == nullptr) return CgmWriterFail(w, kCgmWriteBadSdrType);
  if (m->values == nullptr) return CgmWriterFail(w, kCgmWriteBadSdrType);
  int index = CgmIntegerKindSize(w, kCgmIntIndex);
  if (index < 0) return index;
  int integer = CgmIntegerKindSize(w, kCgmIntInteger);
  if (integer < 0) return integer;
  int64_t values = ValuesSize(w, *info, m, depth);
  if (values < 0) return values;
  return index + integer + values;
}

// The output of the record's members: the diverted state once a record is open.
CgmElementWriteState* MemberState(CgmElementWriteState* state, CgmSdrNesting* nesting) {
  return nesting->level > 0 ? &nesting->diverted : state;
}

int WriteMember(CgmWriter* w, CgmElementWriteState* state, CgmSdrNesting* nesting, CgmSdrMember* m,
                uint32_t depth);

int WriteValues(CgmWriter* w, CgmElementWriteState* state, CgmSdrNesting* nesting, const SdrTypeInfo& info,
                CgmSdrMember* m, uint32_t depth) {
  // Chosen once for the whole loop: every nested value that succeeds closes what it opened, so the
  // level is the same again for the next value.
  CgmElementWriteState* s = MemberState(state, nesting);
  for (uint32_t i = 0; i < m->count; ++i) {
    int st = kCgmWriteOk;
    switch (info.storage) {
      case kSdrNested: {
        if (depth + 1 >= kMaxSdrDepth) return CgmWriterFail(w, kCgmWriteBadSdrType);
        CgmSdrMember* nested = static_cast<CgmSdrMember*>(m->values) + i;
        st = CgmWriteBeginSdr(w, state, nesting, nested);
        // An empty nested record writes no type or count, which agrees with the size 0 that
        // MemberSize gave for its prefix. If any of the three steps fails, the closing is skipped
        // and CgmWriteSdr ends the diversion.
        if (st == 0 && nested->count != 0) st = WriteMember(w, state, nesting, nested, depth + 1);
        if (st == 0) st = CgmWriteEndSdr(w, state, nesting, nested);
        break;
      }
      case kSdrInt32:
      case kSdrUint32:
        st = CgmWriteInteger(w, s, info.kind, static_cast<const int32_t*>(m->values)[i]);
        break;
      case kSdrColour: {
        const uint32_t* rgb = static_cast<const uint32_t*>(m->values) + 3 * static_cast<uint64_t>(i);
        for (int c = 0; c < 3 && st == 0; ++c)
          st = CgmWriteInteger(w, s, kCgmIntColourComponent, static_cast<int32_t>(rgb[c]));
        break;
      }
      case kSdrDouble:
        st = CgmWriteReal(w, s, kCgmRealReal, static_cast<const double*>(m->values)[i]);
        break;
      case kSdrString:
        st = CgmWriteString(w, s, static_cast<const CgmString*>(m->values)[i]);
        break;
      case kSdrVdc:
        st = CgmWriteVdc(w, s, static_cast<const CgmVdc*>(m->values)[i]);
        break;
      default:
        return CgmWriterFail(w, kCgmWriteBadSdrType);
    }
    if (st < 0) return st;
  }
  return kCgmWriteOk;
}

// Writes type, count and values, the order ReadMember expects.
int WriteMember(CgmWriter* w, CgmElementWriteState* state, CgmSdrNesting* nesting, CgmSdrMember* m,
                uint32_t depth) {
  CgmElementWriteState* s = MemberState(state, nesting);
  if (IsRawRecord(m)) {
    // Binary record bytes have no clear-text form.
    if (!CgmWriterIsBinary(w) || (m->length != 0 && m->values == nullptr)) return CgmWriterFail(w, kCgmWriteBadSdrType);
    return CgmWriteRawBytes(w, s, static_cast<const uint8_t*>(m->values), m->length);
  }
  const SdrTypeInfo* info = TypeInfo(m->dataType);
  if (info == nullptr) return CgmWriterFail(w, kCgmWriteBadSdrType);
  if (m->count != 0 && m->values == nullptr) return CgmWriterFail(w, kCgmWriteBadSdrType);
  // Storage follows from the data type, whatever the caller had set, so the values must be laid
  // out as that type requires. Only the raw form is recognised by its storage.
  m->storage = info->storage;
  int st = CgmWriteInteger(w, s, kCgmIntIndex, static_cast<int32_t>(m->dataType));
  if (st == 0) st = CgmWriteInteger(w, s, kCgmIntInteger, static_cast<int32_t>(m->count));
  if (st == 0) st = WriteValues(w, state, nesting, *info, m, depth);
  return st;
}

}  // namespace

int64_t CgmSdrBinarySize(CgmWriter* w, const CgmSdrMember* member) { return MemberSize(w, member, 0); }

// The outermost record is collected in diverted output, as its length is not known yet, and member
// is not looked at. Deeper records in binary write their length at once, so their member must be
// complete before this call.
int CgmWriteBeginSdr(CgmWriter* w, CgmElementWriteState* state, CgmSdrNesting* nesting,
                     const CgmSdrMember* member) {
  if (nesting->level == 0) {
    int st = CgmOutputDivert(w);
    if (st < 0) return CgmWriterFail(w, st);
    CgmInitDivertedWriteState(&nesting->diverted, state->elementCode);
    // Raised only once the diversion stands; after a failed diversion the level is still 0 and
    // CgmWriteEndSdr does nothing.
    nesting->level = 1;
    nesting->size = 0;
    return kCgmWriteOk;
  }
  ++nesting->level;
  if (CgmWriterIsBinary(w)) {
    int64_t size = CgmSdrBinarySize(w, member);
    if (size < 0) return static_cast<int>(size);
    // A nested record is a string inside the record's string: one segment.
    if (static_cast<uint64_t>(size) > kCgmMaxPartition) return CgmWriterFail(w, kCgmWriteTooMuchData);
    nesting->size = static_cast<uint64_t>(size);
    // A size of 200 takes the single byte 200. A size of 300 takes 255, 1, 44, since 1 * 256 + 44
    // = 300.
    uint8_t prefix[3] = {static_cast<uint8_t>(size), 0, 0};
    uint64_t n = 1;
    if (size >= 255) {
      prefix[0] = 255;
      prefix[1] = static_cast<uint8_t>(size >> 8);
      prefix[2] = static_cast<uint8_t>(size);
      n = 3;
    }
    return CgmWriteRawBytes(w, &nesting->diverted, prefix, n);
  }
  // Quotes alternate by level so that a level never closes the one around it.
  const uint8_t open[2] = {' ', static_cast<uint8_t>(nesting->level % 2 == 1 ? '\'' : '"')};
  // Level 2 opens with a double quote and level 3 with a single one. CgmWriteEndSdr must choose by
  // the same test.
  return CgmWriteRawBytes(w, &nesting->diverted, open, 2);
}

// With no record open, the member goes straight to the element. Otherwise its depth is the level
// minus 1, so records the caller opened by hand count towards the nesting limit.
int CgmWriteSdr(CgmWriter* w, CgmElementWriteState* state, CgmSdrNesting* nesting, CgmSdrMember* member) {
  int st = member == nullptr
               ? CgmWriterFail(w, kCgmWriteBadSdrType)
               : WriteMember(w, state, nesting, member, static_cast<uint32_t>(nesting->level > 0 ? nesting->level - 1 : 0));
  if (st < 0 && nesting->level > 0) {
    // The element is lost; the output must not stay diverted for the next one.
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
    // The collected bytes are dropped, and st keeps the first error. With the level back at 0, a
    // later CgmWriteEndSdr returns at once.
    CgmOutputEndDiversion(w, &bytes, &size);
    nesting->level = 0;
  }
  return st;
}

int CgmWriteEndSdr(CgmWriter* w, CgmElementWriteState* state, CgmSdrNesting* nesting,
                   const CgmSdrMember* /*member*/) {
  if (nesting->level == 0) return kCgmWriteOk;
  if (nesting->level == 1) {
    // Cleared first, so that the nesting counts as closed even if a step below fails.
    nesting->level = 0;
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
    int st = CgmOutputEndDiversion(w, &bytes, &size);
    if (st < 0) return CgmWriterFail(w, st);
    if (size > UINT32_MAX) return CgmWriterFail(w, kCgmWriteTooMuchData);
    // The diversion has to end before this, or the string would be written into the diverted
    // output instead of the element.
    return CgmWriteString(w, state, CgmString{static_cast<uint32_t>(size), bytes});
  }
  int st = kCgmWriteOk;
  // Binary needs no closing mark, since the length prefix already tells where the record ends.
  if (!CgmWriterIsBinary(w)) {
    const uint8_t close = nesting->level % 2 == 1 ? '\'' : '"';
    st = CgmWriteRawBytes(w, &nesting->diverted, &close, 1);
  }
  // Lowered after the quote is chosen, because the quote depends on the level being closed.
  --nesting->level;
  return st;
}
