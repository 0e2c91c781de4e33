// The writer's element functions. Each one checks its enumerations, counts
// the element, adds up the binary declared length under the current
// precisions, writes the parameters and records what the element announces.
#include "codec/writer_elements.h"

#include <cstring>

#include "codec/binary_encoding.h"
#include "codec/cleartext_encoding.h"
#include "codec/structured_data.h"
#include "codec/writer_elements_detail.h"

using cgm_writer_detail::Element;
using cgm_writer_detail::PrecisionCodeFromBits;
using cgm_writer_detail::VdcAsDouble;

namespace {

// Routes a refused value through CgmWriterFail and returns its result, so that a range check can
// record the failure and leave the function in one statement.
int OutOfRange(CgmWriter* w) { return CgmWriterFail(w, kCgmWriteOutOfRange); }

// One enumeration, checked against its keyword list.
int WriteEnumElement(CgmWriter* w, int32_t code, uint32_t value, const int32_t* keywords, uint32_t count) {
  // The check comes before the Element is built, so a refused value has started no output and
  // keywords is not indexed past its end. With count 2, values 0 and 1 pass and 2 is refused.
  if (value >= count) return OutOfRange(w);
  Element e(w, code);
  // What is added to length() has to match what is written after Begin in binary. A parameter
  // added to an element therefore needs a change in both places.
  e.length().Enum();
  e.Begin();
  // Enum takes both forms of the value: the number for the binary encoding and the keyword for
  // clear text. Code that runs in binary alone can pass 0 as the keyword.
  e.Enum(value, keywords[value]);
  return e.End();
}

// The size mode (absolute or scaled) that decides whether a size is a REAL or a VDC.
uint32_t WidthModeFor(const CgmWriter* w, int32_t code) {
  // Marker size and edge width have modes of their own. Any other code falls back to the line
  // width mode, so a new kind of size with its own mode needs a case here.
  switch (code) {
    case kCgmMarkerSize:
      return w->markerSizeMode;
    case kCgmEdgeWidth:
      return w->edgeWidthMode;
    default:
      return w->lineWidthMode;
  }
}

// A size under its mode: a REAL when scaled, else a VDC.
void AddSizeLength(Element& e, uint32_t mode) {
  // Must test the mode exactly as WriteSize does. If the two disagreed, the declared length would
  // count a REAL while a VDC was written, or the reverse.
  if (mode == 1)
    e.length().Real(kCgmRealReal);
  else
    e.length().Vdc();
}
void WriteSize(Element& e, uint32_t mode, const CgmVdc& value) {
  // The size is held as a CgmVdc in either mode, so a scaled size is converted to double before it
  // goes out as a REAL.
  if (mode == 1)
    e.Real(kCgmRealReal, VdcAsDouble(value));
  else
    e.Vdc(value);
}

// These three tables are indexed by the value of the flag, so their order is part of the encoding:
// 0 is NOTFINAL, PIE or OFF and 1 is FINAL, CHORD or ON.
constexpr int32_t kFinalKeywords[] = {kCgmKwNOTFINAL, kCgmKwFINAL};
constexpr int32_t kCloseKeywords[] = {kCgmKwPIE, kCgmKwCHORD};
constexpr int32_t kOnOffKeywords[] = {kCgmKwOFF, kCgmKwON};

// Turns a bit count into a precision code and stores it in a field of the writer. A count without
// a code comes back negative and leaves the field as it was, so the earlier precision stays in
// force.
void RecordPrecision(uint32_t* field, int32_t bits) {
  int32_t code = PrecisionCodeFromBits(bits);
  if (code >= 0) *field = static_cast<uint32_t>(code);
}

}  // namespace

// ---- Descriptor and control elements ------------------------------------------

int CgmWriteNoParamElement(CgmWriterHandle w, int32_t code) {
  // Adds nothing to length(), since the element consists of its name or header alone.
  Element e(w, code);
  e.Begin();
  return e.End();
}

int CgmWriteIntegerElement(CgmWriterHandle w, int32_t code, int32_t value) {
  // The kind chosen here selects which precision the integer is written under. It is used for both
  // the length and the value, and codes without a case are written as an index.
  uint32_t kind = kCgmIntIndex;
  switch (code) {
    case kCgmMfVersion:
    case kCgmColrPrec:
    case kCgmColrIndexPrec:
      kind = kCgmIntInteger;
      break;
    case kCgmMaxColrIndex:
      kind = kCgmIntColourIndex;
      break;
    // Names, as the reader reads them: a segment or pick name, and the
    // primitive context names.
    case kCgmBegSeg:
    case kCgmSavePrimCont:
    case kCgmResPrimCont:
    case kCgmPickId:
      kind = kCgmIntName;
      break;
    default:
      break;
  }
  Element e(w, code);
  e.length().Int(kind);
  e.Begin();
  e.Int(kind, value);
  int st = e.End();
  // The new precision is recorded once End has succeeded. The element itself is thus written under
  // the old precision and the elements after it under the new one, while a failed write changes
  // nothing.
  if (st == 0) {
    if (code == kCgmColrPrec) RecordPrecision(&w->colourPrecision, value);
    if (code == kCgmColrIndexPrec) RecordPrecision(&w->colourIndexPrecision, value);
  }
  return st;
}

namespace {

// Shared by the integer, VDC integer, name and index precision elements. Binary carries one
// integer, the bit count in first; clear text carries both first and second. The length counts a
// single integer because it describes the binary form.
int WritePrecElement(CgmWriter* w, int32_t code, int32_t first, int32_t second, uint32_t* field) {
  Element e(w, code);
  e.length().Int(kCgmIntInteger);
  e.Begin();
  e.Int(kCgmIntInteger, first);
  if (!e.binary()) e.Int(kCgmIntInteger, second);
  int st = e.End();
  // The field is updated after End, because the precision element must itself be encoded under the
  // precision that was in force before it.
  if (st == 0) RecordPrecision(field, first);
  return st;
}

}  // namespace

// Picks the writer field that the element changes. Integer precision is the starting choice and
// the three tests replace it, so a code that matches none of them updates integerPrecision.
int CgmWriteIntegerPrecElement(CgmWriterHandle w, int32_t code, int32_t first, int32_t second) {
  uint32_t* field = &w->integerPrecision;
  if (code == kCgmVdcIntegerPrec) field = &w->vdcIntegerPrecision;
  if (code == kCgmNamePrec) field = &w->namePrecision;
  if (code == kCgmIndexPrec) field = &w->indexPrecision;
  return WritePrecElement(w, code, first, second, field);
}

// Gives the same result as CgmWriteIntegerPrecElement called with kCgmIndexPrec, without the need
// to pass the code.
int CgmWriteIndexPrec(CgmWriterHandle w, int32_t first, int32_t second) {
  return WritePrecElement(w, kCgmIndexPrec, first, second, &w->indexPrecision);
}

// The parameters mean different things in each encoding. In binary, first is the form (0 floating,
// 1 fixed), and second and third are the two field widths. In clear text, first and second are
// written as reals and third is the number of digits.
int CgmWriteRealPrecElement(CgmWriterHandle w, int32_t code, double first, double second, int32_t third) {
  Element e(w, code);
  bool vdc = code == kCgmVdcRealPrec;
  int32_t form = static_cast<int32_t>(first);
  int32_t width1 = static_cast<int32_t>(second);
  e.length().Enum();
  e.length().Int(kCgmIntInteger, 2);
  e.Begin();
  if (e.binary()) {
    e.Enum(form, 0);
    e.Int(kCgmIntInteger, width1);
    e.Int(kCgmIntInteger, third);
  } else {
    e.Real(kCgmRealReal, first);
    e.Real(kCgmRealReal, second);
    e.Int(kCgmIntInteger, third);
  }
  int st = e.End();
  if (st != 0) return st;
  if (e.binary()) {
    // Just four combinations map to a precision code. For example, form 0 with widths 9 and 23 is
    // a 32-bit float, and form 1 with 16 and 16 is 16-bit fixed point. Other combinations leave
    // precision at -1, and the writer's earlier setting stays.
    int32_t precision = -1;
    if (form == 0 && width1 == 9 && third == 23) precision = kCgmRealFloat32;
    if (form == 0 && width1 == 12 && third == 52) precision = kCgmRealFloat64;
    if (form == 1 && width1 == 16 && third == 16) precision = kCgmRealFixed16;
    if (form == 1 && width1 == 32 && third == 32) precision = kCgmRealFixed32;
    // The same element function serves both real precisions, and the vdc flag decides whether the
    // VDC or the general field is set. The clear-text branch below does the same with the digit
    // counts, ignoring a count that is negative or above kMaxRealDigits.
    if (precision >= 0) (vdc ? w->vdcRealPrecision : w->realPrecision) = static_cast<uint32_t>(precision);
  } else if (third >= 0 && static_cast<uint32_t>(third) <= cgm_writer_detail::kMaxRealDigits) {
    (vdc ? w->vdcDigits : w->realDigits) = static_cast<uint32_t>(third);
  }
  return 0;
}

int CgmWriteVdcType(CgmWriterHandle w, uint32_t vdcType) {
  static constexpr int32_t kKeywords[] = {kCgmKwINTEGER, kCgmKwREAL};
  int st = WriteEnumElement(w, kCgmVdcType, vdcType, kKeywords, 2);
  // Recorded after a successful write, so that later VDC values follow the type the output has
  // announced: 0 for INTEGER, 1 for REAL.
  if (st == 0) w->vdcType = vdcType;
  return st;
}

int CgmWriteModeElement(CgmWriterHandle w, int32_t code, uint32_t value) {
  static constexpr int32_t kColour[] = {kCgmKwINDEXED, kCgmKwDIRECT};
  static constexpr int32_t kSpec[] = {kCgmKwABS, kCgmKwSCALED};
  // Colour mode has the keywords INDEXED and DIRECT. The other codes are taken to be size modes
  // and share ABS and SCALED, so value 1 means either direct colour or scaled sizes.
  int st = WriteEnumElement(w, code, value, code == kCgmColrMode ? kColour : kSpec, 2);
  if (st != 0) return st;
  // Other functions read these fields to choose their encoding: colourMode decides how colours are
  // written, the three width modes feed WidthModeFor, and interiorStyleMode governs the geometry
  // in CgmWriteInterpInt. They are set only after the element has been written.
  switch (code) {
    case kCgmColrMode:
      w->colourMode = value;
      break;
    case kCgmLineWidthMode:
      w->lineWidthMode = value;
      break;
    case kCgmMarkerSizeMode:
      w->markerSizeMode = value;
      break;
    case kCgmEdgeWidthMode:
      w->edgeWidthMode = value;
      break;
    case kCgmIntStyleMode:
      w->interiorStyleMode = value;
      break;
    default:
      break;
  }
  return 0;
}

// Three values are allowed here, and unlike the modes above nothing is recorded in the writer
// afterwards.
int CgmWriteClipModeElement(CgmWriterHandle w, int32_t code, uint32_t value) {
  static constexpr int32_t kKeywords[] = {kCgmKwLOCUS, kCgmKwSHAPE, kCgmKwLOCUSTHENSHAPE};
  return WriteEnumElement(w, code, value, kKeywords, 3);
}

int CgmWriteOnOffElement(CgmWriterHandle w, int32_t code, uint32_t value) {
  return WriteEnumElement(w, code, value, kOnOffKeywords, 2);
}

// The position of each keyword is the number written in binary, so the table cannot be reordered:
// 0 is BASIC7BIT and 3 is EXTD8BIT.
int CgmWriteCharCoding(CgmWriterHandle w, uint32_t value) {
  static constexpr int32_t kKeywords[] = {kCgmKwBASIC7BIT, kCgmKwBASIC8BIT, kCgmKwEXTD7BIT, kCgmKwEXTD8BIT};
  return WriteEnumElement(w, kCgmCharCoding, value, kKeywords, 4);
}

// The count passed along must equal the size of the table, since it is the only bound on the
// index. Here values 0 to 6 are accepted, with 3 giving HATCH and 6 giving INTERP.
int CgmWriteIntStyle(CgmWriterHandle w, uint32_t value) {
  static constexpr int32_t kKeywords[] = {kCgmKwHOLLOW, kCgmKwSOLID, kCgmKwPAT,   kCgmKwHATCH,
                                          kCgmKwEMPTY,  kCgmKwGEOPAT, kCgmKwINTERP};
  return WriteEnumElement(w, kCgmIntStyle, value, kKeywords, 7);
}

int CgmWriteTextPath(CgmWriterHandle w, uint32_t value) {
  static constexpr int32_t kKeywords[] = {kCgmKwRIGHT, kCgmKwLEFT, kCgmKwUP, kCgmKwDOWN};
  return WriteEnumElement(w, kCgmTextPath, value, kKeywords, 4);
}

int CgmWriteTextPrec(CgmWriterHandle w, uint32_t value) {
  static constexpr int32_t kKeywords[] = {kCgmKwSTRING, kCgmKwCHAR, kCgmKwSTROKE};
  return WriteEnumElement(w, kCgmTextPrec, value, kKeywords, 3);
}

// Not a plain on/off switch: 0 is OFF, while 1 and 2 select the NONAXIS and AXIS variants.
int CgmWriteGenTextPathMode(CgmWriterHandle w, uint32_t value) {
  static constexpr int32_t kKeywords[] = {kCgmKwOFF, kCgmKwNONAXIS, kCgmKwAXIS};
  return WriteEnumElement(w, kCgmGenTextPathMode, value, kKeywords, 3);
}

// Serves any element whose sole parameter is one string. The size comes from text->length, so the
// bytes need no terminating zero for the count.
int CgmWriteStringElement(CgmWriterHandle w, int32_t code, const CgmString* text) {
  Element e(w, code);
  e.length().String(text->length);
  e.Begin();
  e.String(*text);
  return e.End();
}

int CgmWriteStringListElement(CgmWriterHandle w, int32_t code, const CgmStringList* list) {
  Element e(w, code);
  // Each string is added to the length separately, because strings are encoded one by one rather
  // than as a joined block. An empty list adds nothing and gives an element without parameters.
  for (uint32_t i = 0; i < list->count; ++i) e.length().String(list->strings[i].length);
  e.Begin();
  for (uint32_t i = 0; i < list->count; ++i) e.String(list->strings[i]);
  return e.End();
}

int CgmWriteScaleMode(CgmWriterHandle w, uint32_t mode, double factor) {
  static constexpr int32_t kKeywords[] = {kCgmKwABSTRACT, kCgmKwMETRIC};
  // Tested before mode is used as an index into the keyword table, which has two entries.
  if (mode > 1) return OutOfRange(w);
  // The factor is an IEEE real as wide as the real precision, which is how
  // the reader takes it.
  uint32_t ieee = (w->realPrecision == kCgmRealFixed32 || w->realPrecision == kCgmRealFloat64) ? kCgmRealFloat64
                                                                                                : kCgmRealFloat32;
  Element e(w, kCgmScaleMode);
  e.length().Enum();
  e.length().Real(ieee);
  e.Begin();
  e.Enum(mode, kKeywords[mode]);
  // In binary the factor must be written in the same width that was counted in the length above:
  // 64-bit for Fixed32 or Float64 real precision, 32-bit for the others. Clear text has no such
  // width and uses the ordinary REAL form.
  e.Real(e.binary() ? ieee : static_cast<uint32_t>(kCgmRealReal), factor);
  return e.End();
}

int CgmWriteCharSetList(CgmWriterHandle w, const CgmCharSetList* list) {
  static constexpr int32_t kKeywords[] = {kCgmKwSTD94, kCgmKwSTD96, kCgmKwSTD94MULTIBYTE, kCgmKwSTD96MULTIBYTE,
                                          kCgmKwCOMPLETECODE};
  // The whole list is checked before the element starts, so a bad entry late in the list leaves no
  // partial output. The cast to unsigned also catches negative types: -1 becomes 4294967295, which
  // is above 4.
  for (uint32_t i = 0; i < list->count; ++i)
    if (static_cast<uint32_t>(list->types[i]) > 4) return OutOfRange(w);
  Element e(w, kCgmCharSetList);
  for (uint32_t i = 0; i < list->count; ++i) {
    e.length().Enum();
    e.length().String(list->designations[i].length);
  }
  e.Begin();
  for (uint32_t i = 0; i < list->count; ++i) {
    // Each type is followed directly by its own designation. The types and designations arrays run
    // in parallel, and both must hold count entries.
    e.Enum(list->types[i], kKeywords[list->types[i]]);
    e.String(list->designations[i]);
  }
  return e.End();
}

int CgmWriteFontProp(CgmWriterHandle w, const CgmFontProperties* properties) {
  Element e(w, kCgmFontProp);
  // Each property is a triple of indicator, priority and a record with exactly one member. The
  // three arrays are read with the same index, so entry i of each belongs together.
  for (uint32_t i = 0; i < properties->count; ++i) {
    e.length().Int(kCgmIntIndex);
    e.length().Int(kCgmIntInteger);
    e.RecordLength(&properties->values[i], 1);
  }
  e.Begin();
  for (uint32_t i = 0; i < properties->count; ++i) {
    e.Int(kCgmIntIndex, properties->indicators[i]);
    e.Int(kCgmIntInteger, properties->priorities[i]);
    e.Record(&properties->values[i], 1);
  }
  return e.End();
}

int CgmWriteMfElemList(CgmWriter* w, const CgmElementList* list) {
  // An empty list is refused in both encodings, which also lets the code below rely on there being
  // a first and a last entry.
  if (list->count == 0) return CgmWriterFail(w, kCgmWriteEmptyList);
  // The codes are used directly as indexes into CgmElementTable, so each must lie between 0 and
  // kCgmVersion4. The unsigned cast rejects negative codes in the same test.
  for (uint32_t i = 0; i < list->count; ++i)
    if (static_cast<uint32_t>(list->codes[i]) > static_cast<uint32_t>(kCgmVersion4)) return OutOfRange(w);
  Element e(w, kCgmMfElemList);
  if (e.binary()) {
    // END METAFILE DEFAULTS has no class and id of its own in binary.
    uint32_t kept = 0;
    // Adds 1 for each entry that has a binary class and id. A list of three codes with one
    // kCgmEndMfDefaults gives kept = 2, so the length is one integer for the count plus four index
    // values.
    for (uint32_t i = 0; i < list->count; ++i) kept += list->codes[i] != kCgmEndMfDefaults;
    // A list holding nothing but kCgmEndMfDefaults is empty once filtered. It is refused here,
    // before Begin, so no element has been started.
    if (kept == 0) return CgmWriterFail(w, kCgmWriteEmptyList);
    e.length().Int(kCgmIntInteger);
    e.length().Int(kCgmIntIndex, 2ull * kept);
    e.Begin();
    e.Int(kCgmIntInteger, static_cast<int32_t>(kept));
    for (uint32_t i = 0; i < list->count; ++i) {
      // This skip must match the filter used to compute kept, or the count and the declared length
      // would not agree with the pairs written.
      if (list->codes[i] == kCgmEndMfDefaults) continue;
      const CgmElementDesc& row = CgmElementTable[list->codes[i]];
      e.Int(kCgmIntIndex, row.elementClass);
      e.Int(kCgmIntIndex, row.elementId);
    }
    return e.End();
  }
  e.Begin();
  // With one name there is nothing to keep apart, so the normal string writer can supply the
  // delimiters itself.
  if (list->count == 1) {
    const CgmElementDesc& row = CgmElementTable[list->codes[0]];
    e.String(CgmString{static_cast<uint32_t>(row.nameLength), reinterpret_cast<const uint8_t*>(row.name)});
    return e.End();
  }
  // One double-quoted parameter: the quotes stick to the first and last names
  // so that every name is its own token for the line-length rule.
  for (uint32_t i = 0; i < list->count; ++i) {
    const CgmElementDesc& row = CgmElementTable[list->codes[i]];
    // This loop runs with at least two names, so a token gets at most one quote. A name from the
    // table can therefore be up to 63 characters long. For names A, B and C the tokens are "A then
    // B then C".
    char token[64];
    uint64_t n = 0;
    if (i == 0) token[n++] = '"';
    std::memcpy(token + n, row.name, row.nameLength);
    n += row.nameLength;
    if (i + 1 == list->count) token[n++] = '"';
    e.Token(token, n);
  }
  return e.End();
}

namespace {

// The attribute codes of ASF types 0 to 17, and the group keywords of 18 to 23.
constexpr int32_t kAsfAttributes[18] = {kCgmLineType,  kCgmLineWidth,  kCgmLineColr,   kCgmMarkerType, kCgmMarkerSize,
                                        kCgmMarkerColr, kCgmTextFontIndex, kCgmTextPrec, kCgmCharExpan,  kCgmCharSpace,
                                        kCgmTextColr,  kCgmIntStyle,   kCgmFillColr,   kCgmHatchIndex, kCgmPatIndex,
                                        kCgmEdgeType,  kCgmEdgeWidth,  kCgmEdgeColr};
// Indexed by type minus 18, in the same order as kAsfGroupRange, so the two tables must change
// together.
constexpr int32_t kAsfGroups[6] = {kCgmKwALL, kCgmKwALLLINE, kCgmKwALLMARKER, kCgmKwALLTEXT, kCgmKwALLFILL, kCgmKwALLEDGE};
// First and last single type of each group.
constexpr uint32_t kAsfGroupRange[6][2] = {{0, 17}, {0, 2}, {3, 5}, {6, 10}, {11, 14}, {15, 17}};

}  // namespace

int CgmWriteAsf(CgmWriter* w, const CgmAsfList* list) {
  // After this check a type is at most 23 and a value is 0 or 1, which keeps every table lookup
  // below in bounds.
  for (uint32_t i = 0; i < list->count; ++i)
    if (list->types[i] > 23 || list->values[i] > 1) return OutOfRange(w);
  Element e(w, kCgmAsf);
  if (e.binary()) {
    // Binary has no group types, so a group is expanded into its single types. Type 21 is entry 3,
    // range 6 to 10, and counts as 5 pairs; type 18 covers 0 to 17 and counts as 18. Each pair
    // takes two enumerations.
    uint64_t pairs = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
      uint32_t t = list->types[i];
      pairs += t < 18 ? 1 : kAsfGroupRange[t - 18][1] - kAsfGroupRange[t - 18][0] + 1;
    }
    e.length().Enum(2 * pairs);
    e.Begin();
    for (uint32_t i = 0; i < list->count; ++i) {
      uint32_t t = list->types[i];
      uint32_t first = t < 18 ? t : kAsfGroupRange[t - 18][0];
      uint32_t last = t < 18 ? t : kAsfGroupRange[t - 18][1];
      // The end of the range is inclusive, and every member gets the value given for the group.
      // Entries are written in list order without merging, so a single type listed after its group
      // appears twice, with the later value last.
      for (uint32_t single = first; single <= last; ++single) {
        e.Enum(single, 0);
        e.Enum(list->values[i], 0);
      }
    }
    return e.End();
  }
  e.Begin();
  for (uint32_t i = 0; i < list->count; ++i) {
    uint32_t t = list->types[i];
    // Clear text keeps a group as one keyword, so nothing is expanded. A single type is named by
    // the attribute element it controls, taken from the element table.
    if (t < 18) {
      const CgmElementDesc& row = CgmElementTable[kAsfAttributes[t]];
      e.Token(row.name, row.nameLength);
    } else {
      const CgmKeywordDesc& kw = CgmKeywordTable[kAsfGroups[t - 18]];
      e.Token(kw.text, kw.length);
    }
    // A value of 1 means the attribute comes from the bundle, 0 that it is set individually.
    const CgmKeywordDesc& value = CgmKeywordTable[list->values[i] ? kCgmKwBUNDLED : kCgmKwINDIV];
    e.Token(value.text, value.length);
  }
  return e.End();
}

int CgmWriteBegMfDefaults(CgmWriterHandle w) {
  // In binary no begin element is written. Output is diverted instead, because the defaults become
  // the data of one element whose length is not known until they have all been written.
  // CgmWriteEndMfDefaults completes it.
  if (CgmWriterIsBinary(w)) return CgmWriterFail(w, CgmOutputDivert(w));
  return CgmWriteNoParamElement(w, kCgmBegMfDefaults);
}

int CgmWriteEndMfDefaults(CgmWriterHandle w) {
  if (!CgmWriterIsBinary(w)) return CgmWriteNoParamElement(w, kCgmEndMfDefaults);
  const uint8_t* bytes = nullptr;
  uint64_t size = 0;
  // The diversion has to end before the element below begins, otherwise the replacement element
  // would go into the same buffer as its own data. This must be paired with an earlier
  // CgmWriteBegMfDefaults.
  int st = CgmOutputEndDiversion(w, &bytes, &size);
  if (st < 0) return CgmWriterFail(w, st);
  // METAFILE DEFAULTS REPLACEMENT: the diverted elements are its data.
  Element e(w, kCgmBegMfDefaults);
  // The diverted bytes are already encoded elements, so they are counted and copied as they stand,
  // without a string header or any precision applied.
  e.length().Bytes(size);
  e.Begin();
  e.Raw(bytes, size);
  return e.End();
}

int CgmWriteIntegerPairElement(CgmWriterHandle w, int32_t code, int32_t first, int32_t second) {
  // Both values are index integers unless the code says otherwise: segment priority extent takes
  // two plain integers, while display and pick priority take a segment name followed by an
  // integer.
  uint32_t kind1 = kCgmIntIndex;
  uint32_t kind2 = kCgmIntIndex;
  if (code == kCgmSegPriExt) kind1 = kind2 = kCgmIntInteger;
  if (code == kCgmSegDispPri || code == kCgmSegPickPri) {
    kind1 = kCgmIntName;
    kind2 = kCgmIntInteger;
  }
  Element e(w, code);
  e.length().Int(kind1);
  e.length().Int(kind2);
  e.Begin();
  e.Int(kind1, first);
  e.Int(kind2, second);
  return e.End();
}

int CgmWriteColrValueExt(CgmWriterHandle w, const uint32_t minimum[3], const uint32_t maximum[3]) {
  Element e(w, kCgmColrValueExt);
  // Six components in all: the three minima come first and the three maxima after them, not as
  // minimum and maximum pairs.
  e.length().Int(kCgmIntColourComponent, 6);
  e.Begin();
  for (int i = 0; i < 3; ++i) e.Int(kCgmIntColourComponent, static_cast<int32_t>(minimum[i]));
  for (int i = 0; i < 3; ++i) e.Int(kCgmIntColourComponent, static_cast<int32_t>(maximum[i]));
  return e.End();
}

int CgmWriteMessage(CgmWriterHandle w, const CgmMessage* message) {
  static constexpr int32_t kKeywords[] = {kCgmKwNOACTION, kCgmKwACTION};
  // The action is checked before it indexes the keyword table: 0 is NOACTION and 1 is ACTION.
  if (message->action > 1) return OutOfRange(w);
  Element e(w, kCgmMessage);
  e.length().Enum();
  e.length().String(message->text.length);
  e.Begin();
  e.Enum(message->action, kKeywords[message->action]);
  e.String(message->text);
  return e.End();
}

// Writes the identifier followed by the data as one string. The code parameter lets other elements
// with the same layout share this function.
int CgmWriteEscapeElement(CgmWriterHandle w, int32_t code, const CgmEscape* escape) {
  Element e(w, code);
  e.length().Int(kCgmIntInteger);
  e.length().String(escape->data.length);
  e.Begin();
  e.Int(kCgmIntInteger, escape->identifier);
  e.String(escape->data);
  return e.End();
}

// ---- Attributes ------------------------------------------------------------------

int CgmWriteColourElement(CgmWriterHandle w, int32_t code, const CgmColour* colour) {
  // The background colour is written as a direct colour whatever the colour mode. Other colours
  // follow the mode in force, and the same flag has to be used for the length and the value.
  int direct = code == kCgmBackColr ? 1 : static_cast<int>(w->colourMode);
  Element e(w, code);
  e.length().Colour(direct);
  e.Begin();
  e.Colour(*colour, direct);
  return e.End();
}

int CgmWriteRealElement(CgmWriterHandle w, int32_t code, double value) {
  Element e(w, code);
  e.length().Real(kCgmRealReal);
  e.Begin();
  e.Real(kCgmRealReal, value);
  return e.End();
}

int CgmWriteWidthElement(CgmWriterHandle w, int32_t code, const CgmSizeSpec* size) {
  // The mode comes from the writer's state and not from the size that is passed in. A width
  // written before its mode element is therefore encoded under the earlier mode.
  uint32_t mode = WidthModeFor(w, code);
  Element e(w, code);
  AddSizeLength(e, mode);
  e.Begin();
  WriteSize(e, mode, size->value);
  return e.End();
}

int CgmWriteCharHeight(CgmWriterHandle w, const CgmVdc* height) {
  Element e(w, kCgmCharHeight);
  e.length().Vdc();
  e.Begin();
  e.Vdc(*height);
  return e.End();
}

int CgmWriteFillRefPt(CgmWriterHandle w, const CgmPoint* point) {
  Element e(w, kCgmFillRefPt);
  e.length().Point();
  e.Begin();
  e.Point(*point);
  return e.End();
}

// Exactly two points are read, so the array must hold at least that many.
int CgmWriteTwoPointElement(CgmWriterHandle w, int32_t code, const CgmPoint* points) {
  Element e(w, code);
  e.length().Point(2);
  e.Begin();
  e.Point(points[0]);
  e.Point(points[1]);
  return e.End();
}

int CgmWriteTextAlign(CgmWriterHandle w, const CgmTextAlignment* a) {
  static constexpr int32_t kHorizontal[] = {kCgmKwNORMHORIZ, kCgmKwLEFT, kCgmKwCTR, kCgmKwRIGHT, kCgmKwCONTHORIZ};
  static constexpr int32_t kVertical[] = {kCgmKwNORMVERT, kCgmKwTOP,    kCgmKwCAP,     kCgmKwHALF,
                                          kCgmKwBASE,     kCgmKwBOTTOM, kCgmKwCONTVERT};
  // The unsigned copies turn negative values into large ones, so one upper bound for each is
  // enough: 4 for horizontal, 6 for vertical.
  uint32_t h = static_cast<uint32_t>(a->horizontal);
  uint32_t v = static_cast<uint32_t>(a->vertical);
  if (h > 4 || v > 6) return OutOfRange(w);
  Element e(w, kCgmTextAlign);
  e.length().Enum(2);
  e.length().Real(kCgmRealReal, 2);
  e.Begin();
  e.Enum(h, kHorizontal[h]);
  e.Enum(v, kVertical[v]);
  // Both continuous values are written whichever alignment is chosen, because the element has a
  // fixed set of parameters.
  e.Real(kCgmRealReal, a->continuousHorizontal);
  e.Real(kCgmRealReal, a->continuousVertical);
  return e.End();
}

int CgmWriteTextScoreType(CgmWriterHandle w, const CgmScoreTypeList* list) {
  // Score types run from 1 to 4 and flags are 0 or 1. All entries are checked first, so the flag
  // can index kOnOffKeywords in the write loop.
  for (uint32_t i = 0; i < list->count; ++i) {
    const CgmScoreType& t = list->entries[i];
    if (t.type < 1 || t.type > 4 || static_cast<uint32_t>(t.flag) > 1) return OutOfRange(w);
  }
  Element e(w, kCgmTextScoreType);
  // The length is a sum, so all types and then all flags can be added in bulk although the loop
  // below writes them alternately.
  e.length().Int(kCgmIntIndex, list->count);
  e.length().Enum(list->count);
  e.Begin();
  for (uint32_t i = 0; i < list->count; ++i) {
    e.Int(kCgmIntIndex, list->entries[i].type);
    e.Enum(list->entries[i].flag, kOnOffKeywords[list->entries[i].flag]);
  }
  return e.End();
}

int CgmWriteSymbolSize(CgmWriterHandle w, const CgmSymbolSize* size) {
  static constexpr int32_t kKeywords[] = {kCgmKwHEIGHT, kCgmKwWIDTH, kCgmKwBOTH};
  uint32_t indicator = static_cast<uint32_t>(size->scaleIndicator);
  if (indicator > 2) return OutOfRange(w);
  Element e(w, kCgmSymbolSize);
  e.length().Enum();
  // Height and width are both written even when the indicator names just one of them.
  e.length().Vdc(2);
  e.Begin();
  e.Enum(indicator, kKeywords[indicator]);
  e.Vdc(size->height);
  e.Vdc(size->width);
  return e.End();
}

int CgmWriteColrTable(CgmWriterHandle w, const CgmColourTable* table) {
  Element e(w, kCgmColrTable);
  e.length().Int(kCgmIntColourIndex);
  // The multiplication is done in 64 bits, since three times a large 32-bit count could wrap:
  // 1431655766 entries would come out as 2. The loop below uses the same 64-bit bound.
  e.length().Int(kCgmIntColourComponent, 3ull * table->count);
  e.Begin();
  // Just the first index is written; the colours that follow take consecutive indexes. The rgb
  // array is flat, so entry i starts at 3 * i.
  e.Int(kCgmIntColourIndex, static_cast<int32_t>(table->start));
  for (uint64_t i = 0; i < 3ull * table->count; ++i)
    e.Int(kCgmIntColourComponent, static_cast<int32_t>(table->rgb[i]));
  return e.End();
}

int CgmWriteTranspCellColr(CgmWriterHandle w, const CgmTransparentCellColour* colour) {
  uint32_t indicator = static_cast<uint32_t>(colour->indicator);
  if (indicator > 1) return OutOfRange(w);
  // The colour is written even when the indicator is OFF, in indexed or direct form according to
  // the current colour mode.
  int direct = static_cast<int>(w->colourMode);
  Element e(w, kCgmTranspCellColr);
  e.length().Enum();
  e.length().Colour(direct);
  e.Begin();
  e.Enum(indicator, kOnOffKeywords[indicator]);
  e.Colour(colour->colour, direct);
  return e.End();
}

int CgmWriteLineEdgeTypeDef(CgmWriterHandle w, const CgmLineEdgeTypeDef* d) {
  // The repeat length follows the line width mode, and there is no separate choice for edges. The
  // dashes are plain integers in either mode.
  uint32_t mode = w->lineWidthMode;
  Element e(w, kCgmLineEdgeTypeDef);
  e.length().Int(kCgmIntIndex);
  AddSizeLength(e, mode);
  e.length().Int(kCgmIntInteger, d->dashCount);
  e.Begin();
  e.Int(kCgmIntIndex, d->lineType);
  WriteSize(e, mode, d->repeatLength.value);
  for (uint32_t i = 0; i < d->dashCount; ++i) e.Int(kCgmIntInteger, d->dashes[i]);
  return e.End();
}

int CgmWriteInterpInt(CgmWriterHandle w, const CgmInterpolatedInterior* interior) {
  if (interior->style < 1 || interior->style > 3) return OutOfRange(w);
  uint32_t mode = w->interiorStyleMode;
  int direct = static_cast<int>(w->colourMode);
  // Style 1 is described by two sizes, and styles 2 and 3 by four. The geometry array must hold
  // that many, each written as a REAL or VDC under the interior style mode.
  uint32_t geometry = interior->style == 1 ? 2 : 4;
  // A negative stage count gives no stage values, yet the count itself is written unchanged below.
  // Clamping it here also keeps it from becoming a huge unsigned loop bound.
  uint64_t stages = interior->stageCount > 0 ? static_cast<uint64_t>(interior->stageCount) : 0;
  // Style 3 has three colours, one per corner, whatever the stage count. The other styles need one
  // colour more than there are stages: 2 stages give 3 colours and 0 stages give 1, while a
  // negative count gives none.
  uint64_t colours = interior->style == 3 ? 3 : (interior->stageCount >= 0 ? stages + 1 : 0);
  Element e(w, kCgmInterpInt);
  e.length().Int(kCgmIntIndex);
  for (uint32_t i = 0; i < geometry; ++i) AddSizeLength(e, mode);
  e.length().Int(kCgmIntInteger);
  e.length().Real(kCgmRealReal, stages);
  e.length().Colour(direct, colours);
  e.Begin();
  e.Int(kCgmIntIndex, interior->style);
  for (uint32_t i = 0; i < geometry; ++i) WriteSize(e, mode, interior->geometry[i].value);
  e.Int(kCgmIntInteger, interior->stageCount);
  for (uint64_t i = 0; i < stages; ++i) e.Real(kCgmRealReal, interior->stages[i]);
  for (uint64_t i = 0; i < colours; ++i) e.Colour(interior->colours[i], direct);
  return e.End();
}

int CgmWritePatTable(CgmWriterHandle w, const CgmPatternTable* table) {
  Element e(w, kCgmPatTable);
  cgm_writer_detail::CellLayout cells;
  // The layout is worked out before Begin, so that bad dimensions or data are reported without
  // starting the element. The 1 and 0 stand where the cell array passes its representation and
  // integer precision.
  int st = cgm_writer_detail::MakeCellLayout(w, table->nx, table->ny, table->localPrecision, table->data,
                                             table->dataSize, 1, 0, &cells);
  if (st < 0) return CgmWriterFail(w, st);
  e.length().Int(kCgmIntIndex);
  // The three integers are nx, ny and the local precision, the last of them written by
  // CellPrecision.
  e.length().Int(kCgmIntInteger, 3);
  e.length().Bytes(table->dataSize);
  e.Begin();
  e.Int(kCgmIntIndex, table->index);
  e.Int(kCgmIntInteger, table->nx);
  e.Int(kCgmIntInteger, table->ny);
  e.CellPrecision(table->localPrecision, cells);
  e.Cells(table->data, table->dataSize, cells);
  return e.End();
}

// ---- Graphical primitives --------------------------------------------------------

int CgmWritePointListElement(CgmWriterHandle w, int32_t code, const CgmPointList* list) {
  // These four codes are refused in binary before an Element exists, so the failure leaves the
  // output as it was.
  bool incremental = code == kCgmIncrLine || code == kCgmIncrDisjtLine || code == kCgmIncrMarker ||
                     code == kCgmIncrPolygon;
  // The incremental forms exist only in clear text.
  if (incremental && CgmWriterIsBinary(w)) return CgmWriterFail(w, kCgmWriteNotInEncoding);
  Element e(w, code);
  e.length().Point(list->count);
  e.Begin();
  e.Points(list->points, list->count);
  // A clear-text reader wants a blank after the name even when no point
  // follows: an empty list is written as "Line ;".
  if (list->count == 0 && !e.binary()) e.Token("", 0);
  return e.End();
}

int CgmWritePolygonSet(CgmWriterHandle w, const CgmPolygonSet* set) {
  static constexpr int32_t kKeywords[] = {kCgmKwINVIS, kCgmKwVIS, kCgmKwCLOSEINVIS, kCgmKwCLOSEVIS};
  // Every edge flag is checked before the element begins, so that a bad
  // flag never leaves half an element in the output.
  for (uint32_t i = 0; i < set->count; ++i)
    if (static_cast<uint32_t>(set->points[i].edgeFlag) > 3) return OutOfRange(w);
  Element e(w, kCgmPolygonSet);
  e.length().Point(set->count);
  e.length().Enum(set->count);
  e.Begin();
  for (uint32_t i = 0; i < set->count; ++i) {
    e.Point(set->points[i].point);
    // The check above guarantees a flag from 0 to 3, so it can index the keyword table. Each flag
    // is written straight after its own point.
    e.Enum(set->points[i].edgeFlag, kKeywords[set->points[i].edgeFlag]);
  }
  return e.End();
}

int CgmWriteSymbol(CgmWriterHandle w, const CgmSymbolPoints* symbol) {
  Element e(w, kCgmSymbol);
  // The symbol index precedes the points. The number of points is not written as a parameter of
  // its own.
  e.length().Int(kCgmIntIndex);
  e.length().Point(symbol->count);
  e.Begin();
  e.Int(kCgmIntIndex, symbol->symbolIndex);
  for (uint32_t i = 0; i < symbol->count; ++i) e.Point(symbol->points[i]);
  return e.End();
}

namespace {

// For elements made of nothing but a fixed number of points. The count comes from the calling
// function, and the caller's array must hold at least that many.
int WritePoints(CgmWriter* w, int32_t code, const CgmPoint* points, uint32_t count) {
  Element e(w, code);
  e.length().Point(count);
  e.Begin();
  for (uint32_t i = 0; i < count; ++i) e.Point(points[i]);
  return e.End();
}

}  // namespace

int CgmWriteArc3Pt(CgmWriterHandle w, const CgmPoint* points) { return WritePoints(w, kCgmArc3Pt, points, 3); }

int CgmWriteArc3PtClose(CgmWriterHandle w, const CgmArc3PtClose* arc) {
  // Checked as an unsigned value so that a negative close type is refused as well; 0 is PIE and 1
  // is CHORD.
  uint32_t close = static_cast<uint32_t>(arc->closeType);
  if (close > 1) return OutOfRange(w);
  Element e(w, kCgmArc3PtClose);
  e.length().Point(3);
  e.length().Enum();
  e.Begin();
  e.Point(arc->start);
  e.Point(arc->intermediate);
  e.Point(arc->end);
  e.Enum(close, kCloseKeywords[close]);
  return e.End();
}

namespace {

int WriteArcCentre(CgmWriter* w, int32_t code, const CgmArcCentre* arc, bool close) {
  uint32_t closeType = static_cast<uint32_t>(arc->closeType);
  // The close type matters only for the closed form. A plain arc may carry any value in that
  // field, since it is neither checked nor written.
  if (close && closeType > 1) return OutOfRange(w);
  Element e(w, code);
  e.length().Point(3);
  e.length().Vdc();
  if (close) e.length().Enum();
  e.Begin();
  e.Point(arc->centre);
  e.Point(arc->startVector);
  e.Point(arc->endVector);
  // The radius follows the two vectors, and the close type, when present, comes last.
  e.Vdc(arc->radius);
  if (close) e.Enum(closeType, kCloseKeywords[closeType]);
  return e.End();
}

}  // namespace

int CgmWriteArcCtr(CgmWriterHandle w, const CgmArcCentre* arc) { return WriteArcCentre(w, kCgmArcCtr, arc, false); }

int CgmWriteArcCtrClose(CgmWriterHandle w, const CgmArcCentre* arc) {
  return WriteArcCentre(w, kCgmArcCtrClose, arc, true);
}

int CgmWriteCircle(CgmWriterHandle w, const CgmCircle* circle) {
  Element e(w, kCgmCircle);
  e.length().Point();
  e.length().Vdc();
  e.Begin();
  e.Point(circle->centre);
  e.Vdc(circle->radius);
  return e.End();
}

int CgmWriteEllipse(CgmWriterHandle w, const CgmPoint* points) { return WritePoints(w, kCgmEllipse, points, 3); }

// Takes five points where the full ellipse takes three. CgmWriteEllipArcClose writes five points
// too, from named fields, and adds the close type.
int CgmWriteEllipArc(CgmWriterHandle w, const CgmPoint* points) { return WritePoints(w, kCgmEllipArc, points, 5); }

int CgmWriteEllipArcClose(CgmWriterHandle w, const CgmEllipArcClose* arc) {
  uint32_t close = static_cast<uint32_t>(arc->closeType);
  if (close > 1) return OutOfRange(w);
  Element e(w, kCgmEllipArcClose);
  e.length().Point(5);
  e.length().Enum();
  e.Begin();
  e.Point(arc->centre);
  e.Point(arc->first);
  e.Point(arc->second);
  e.Point(arc->startVector);
  e.Point(arc->endVector);
  e.Enum(close, kCloseKeywords[close]);
  return e.End();
}

int CgmWritePolyBezier(CgmWriterHandle w, const CgmPolyBezier* bezier) {
  Element e(w, kCgmPolyBezier);
  e.length().Int(kCgmIntIndex);
  e.length().Point(bezier->count);
  e.Begin();
  // The continuity indicator is passed on unchecked and in front of the points, whose number is
  // not written separately.
  e.Int(kCgmIntIndex, bezier->continuity);
  for (uint32_t i = 0; i < bezier->count; ++i) e.Point(bezier->points[i]);
  return e.End();
}

int CgmWriteText(CgmWriterHandle w, const CgmText* text) {
  // Refuses any flag but 0 and 1. With 0 the text is marked NOTFINAL, and CgmWriteApndText can
  // supply more of it.
  uint32_t final = static_cast<uint32_t>(text->final);
  if (final > 1) return OutOfRange(w);
  Element e(w, kCgmText);
  e.length().Point();
  e.length().Enum();
  e.length().String(text->text.length);
  e.Begin();
  e.Point(text->position);
  e.Enum(final, kFinalKeywords[final]);
  e.String(text->text);
  return e.End();
}

int CgmWriteRestrText(CgmWriterHandle w, const CgmRestrictedText* text) {
  uint32_t final = static_cast<uint32_t>(text->final);
  if (final > 1) return OutOfRange(w);
  Element e(w, kCgmRestrText);
  // The width and height of the restricting box come before the position, unlike in CgmWriteText,
  // where the position is first.
  e.length().Vdc(2);
  e.length().Point();
  e.length().Enum();
  e.length().String(text->text.length);
  e.Begin();
  e.Vdc(text->deltaWidth);
  e.Vdc(text->deltaHeight);
  e.Point(text->position);
  e.Enum(final, kFinalKeywords[final]);
  e.String(text->text);
  return e.End();
}

// Has no position parameter: just the flag and the string, so the order is the same as the tail of
// CgmWriteText.
int CgmWriteApndText(CgmWriterHandle w, const CgmAppendText* text) {
  uint32_t final = static_cast<uint32_t>(text->final);
  if (final > 1) return OutOfRange(w);
  Element e(w, kCgmApndText);
  e.length().Enum();
  e.length().String(text->text.length);
  e.Begin();
  e.Enum(final, kFinalKeywords[final]);
  e.String(text->text);
  return e.End();
}

// ---- Raster elements and application structures ----------------------------------

int CgmWriteCellArray(CgmWriterHandle w, const CgmCellArray* cells) {
  cgm_writer_detail::CellLayout layout;
  // Computes how the cells are laid out from the dimensions, precision and representation, and can
  // refuse them. It runs before the Element is built, and the same layout then drives both
  // CellPrecision and Cells.
  int st = cgm_writer_detail::MakeCellLayout(w, cells->nx, cells->ny, cells->localPrecision, cells->data,
                                             cells->dataSize, cells->representation, cells->integerPrecision,
                                             &layout);
  if (st < 0) return CgmWriterFail(w, st);
  Element e(w, kCgmCellArray);
  e.length().Point(3);
  // Counts nx, ny and the local precision. The enumeration after them is the representation mode,
  // which belongs to the binary form that this length describes.
  e.length().Int(kCgmIntInteger, 3);
  e.length().Enum();
  e.length().Bytes(cells->dataSize);
  e.Begin();
  e.Point(cells->p);
  e.Point(cells->q);
  e.Point(cells->r);
  e.Int(kCgmIntInteger, cells->nx);
  e.Int(kCgmIntInteger, cells->ny);
  e.CellPrecision(cells->localPrecision, layout);
  // Clear text has no representation mode: its cells are always packed.
  if (e.binary()) e.Enum(cells->representation, 0);
  e.Cells(cells->data, cells->dataSize, layout);
  return e.End();
}

namespace {

// The tile parameters as one record; a raw record (handed on unparsed by the
// reader) is written back as the bytes it was.
void AddTileRecordLength(Element& e, const CgmSdrMember* parameters) {
  // Raw bytes are counted as a string of their stored length. A null pointer is allowed and counts
  // as a record with no members.
  if (parameters && parameters->storage == kSdrRawBytes)
    e.length().String(parameters->length);
  else
    e.RecordLength(parameters, parameters ? 1 : 0);
}
void WriteTileRecord(Element& e, const CgmSdrMember* parameters) {
  // Must branch just as AddTileRecordLength does, so that the bytes written match the length
  // declared. For raw storage, values points at the bytes and length is their number.
  if (parameters && parameters->storage == kSdrRawBytes)
    e.String(CgmString{parameters->length, static_cast<const uint8_t*>(parameters->values)});
  else
    e.Record(parameters, parameters ? 1 : 0);
}

// Compression types 0 and 1 carry no data after the record.
bool TileHasData(int32_t compressionType) { return compressionType > 1; }

}  // namespace

int CgmWriteTile(CgmWriterHandle w, const CgmTile* tile) {
  if (static_cast<uint32_t>(tile->compressionType) > 9) return OutOfRange(w);
  // Decided once and used for both the length and the body. For types 0 and 1 the data is left out
  // of both, even when dataSize is not zero.
  bool data = TileHasData(tile->compressionType);
  Element e(w, kCgmTile);
  e.length().Int(kCgmIntIndex);
  // One integer is the row padding; the other is the cell colour precision, which TilePrecision
  // writes.
  e.length().Int(kCgmIntInteger, 2);
  AddTileRecordLength(e, tile->parameters);
  if (data) e.length().Bytes(tile->dataSize);
  e.Begin();
  e.Int(kCgmIntIndex, tile->compressionType);
  e.Int(kCgmIntInteger, tile->rowPadding);
  e.TilePrecision(tile->cellColourPrecision);
  WriteTileRecord(e, tile->parameters);
  if (data) e.HexData(tile->data, tile->dataSize);
  return e.End();
}

int CgmWriteBitonalTile(CgmWriterHandle w, const CgmBitonalTile* tile) {
  if (static_cast<uint32_t>(tile->compressionType) > 9) return OutOfRange(w);
  bool data = TileHasData(tile->compressionType);
  int direct = static_cast<int>(w->colourMode);
  Element e(w, kCgmBitonalTile);
  e.length().Int(kCgmIntIndex);
  e.length().Int(kCgmIntInteger);
  // A bitonal tile has two colours where CgmWriteTile has a cell colour precision. The background
  // is written before the foreground, both in the form set by the colour mode.
  e.length().Colour(direct, 2);
  AddTileRecordLength(e, tile->parameters);
  if (data) e.length().Bytes(tile->dataSize);
  e.Begin();
  e.Int(kCgmIntIndex, tile->compressionType);
  e.Int(kCgmIntInteger, tile->rowPadding);
  e.Colour(tile->background, direct);
  e.Colour(tile->foreground, direct);
  WriteTileRecord(e, tile->parameters);
  if (data) e.HexData(tile->data, tile->dataSize);
  return e.End();
}

int CgmWriteBegTileArray(CgmWriterHandle w, const CgmBeginTileArray* a) {
  // The fields hold small codes, not angles. Path codes 0 to 3 stand for 0, 90, 180 and 270
  // degrees, while line codes 0 and 1 stand for 90 and 270.
  static constexpr int32_t kPath[] = {kCgmKw0, kCgmKw90, kCgmKw180, kCgmKw270};
  static constexpr int32_t kLine[] = {kCgmKw90, kCgmKw270};
  uint32_t path = static_cast<uint32_t>(a->cellPathDirection);
  uint32_t line = static_cast<uint32_t>(a->lineProgressionDirection);
  if (path > 3 || line > 1) return OutOfRange(w);
  Element e(w, kCgmBegTileArray);
  e.length().Point();
  e.length().Enum(2);
  // The eight integers are not adjacent in the output: four come before the two cell sizes and
  // four after. The length needs just the total, but the write order below must be kept.
  e.length().Int(kCgmIntInteger, 8);
  e.length().Real(kCgmRealReal, 2);
  e.Begin();
  e.Point(a->position);
  e.Enum(path, kPath[path]);
  e.Enum(line, kLine[line]);
  e.Int(kCgmIntInteger, a->tilesInPath);
  e.Int(kCgmIntInteger, a->tilesInLine);
  e.Int(kCgmIntInteger, a->cellsPerTilePath);
  e.Int(kCgmIntInteger, a->cellsPerTileLine);
  e.Real(kCgmRealReal, a->cellSizePath);
  e.Real(kCgmRealReal, a->cellSizeLine);
  e.Int(kCgmIntInteger, a->imageOffsetPath);
  e.Int(kCgmIntInteger, a->imageOffsetLine);
  e.Int(kCgmIntInteger, a->imageCellsPath);
  e.Int(kCgmIntInteger, a->imageCellsLine);
  return e.End();
}

int CgmWriteBegAps(CgmWriterHandle w, const CgmBeginAps* aps) {
  static constexpr int32_t kKeywords[] = {kCgmKwSTLIST, kCgmKwPIC};
  // Inheritance 0 is STLIST and 1 is PIC. It is checked first although it is written last, after
  // the identifier and the type.
  uint32_t inheritance = static_cast<uint32_t>(aps->inheritance);
  if (inheritance > 1) return OutOfRange(w);
  Element e(w, kCgmBegAps);
  e.length().String(aps->identifier.length);
  e.length().String(aps->type.length);
  e.length().Enum();
  e.Begin();
  e.String(aps->identifier);
  e.String(aps->type);
  e.Enum(inheritance, kKeywords[inheritance]);
  return e.End();
}

int CgmWriteApsAttr(CgmWriterHandle w, const CgmApsAttr* attribute) {
  // Every member that will be written must have a type a reader accepts;
  // checked before anything of the element is written.
  for (uint32_t i = 0; i < attribute->memberCount; ++i) {
    const CgmSdrMember& m = attribute->members[i];
    // Accepts types 1 to 22 except 7. A member with count 0 skips the check, so its type may be
    // anything.
    if (m.count != 0 && (m.dataType < 1 || m.dataType > 22 || m.dataType == 7))
      return CgmWriterFail(w, kCgmWriteBadSdrType);
  }
  Element e(w, kCgmApsAttr);
  e.length().String(attribute->name.length);
  // The members form one record, counted and written from the same array and count. The attribute
  // name goes before it as an ordinary string.
  e.RecordLength(attribute->members, attribute->memberCount);
  e.Begin();
  e.String(attribute->name);
  e.Record(attribute->members, attribute->memberCount);
  return e.End();
}

int32_t CgmCellPrecisionLargestValue(int32_t bits) {
  if (bits <= 0) return 0;
  // From 31 bits up the result is held at INT32_MAX: 31 bits reach exactly that value, and more
  // would not fit the signed return type. It also keeps the shift below 32, where it would be
  // undefined.
  if (bits >= 31) return INT32_MAX;
  // Sets the lowest bits to one: 1 bit gives 1, 8 bits give 255 and 16 bits give 65535.
  return static_cast<int32_t>((1u << bits) - 1u);
}
