/*
 * Copies a metafile element by element into its final file while replacing selected elements with
 * data collected in a SecondPassContext. InstallCopyCallbacks registers CopyElement with the
 * reader; each callback unpacks its arguments through CopyOne, which either rewrites the element
 * from the context or passes it to CopyElementUnchanged. Output goes to the main writer until a
 * later BEGIN METAFILE bearing the library marker opens a second writer on a temporary file. From
 * then on elements go there, until the expected number of symbol pictures has ended and
 * CloseLibrary hands the output back to the main writer. A non-zero status from any step closes
 * the library and makes the callback return 1.
 */
#include "export/second_pass.h"

#include <cstdarg>

#include "codec/writer_elements.h"
#include "filter/filter_messages.h"
#include "host/mbkutils/path.h"
#include "model/cgm_string.h"
#include "platform/temp_file.h"

namespace {

constexpr std::u16string_view kLibraryMarker = u"Symbol:MetaFile";

// The elements the final file never carries: they are not copied.
bool IsNeverCopied(int32_t code) {
  // A code listed here gets no callback from InstallCopyCallbacks, so its element does not reach
  // CopyOne. Adding a case to CopyOne for such a code has no effect until the code is also taken
  // out of this list.
  switch (code) {
    case 48: case 49: case 50: case 52: case 54: case 56: case 84: case 93: case 94: case 95:
    case 96: case 97: case 98: case 108: case 110: case 111: case 112: case 113: case 116: case 123:
    case 124: case 127: case 129: case 130: case 131: case 132: case 133: case 145: case 146: case 151:
    case 152: case 156: case 159: case 166:
      return true;
    default:
      // Codes outside 0 to 171 are refused too, which matches the range InstallCopyCallbacks
      // walks. 135 to 142 are excluded as one block, both ends included.
      return code < 0 || code > 171 || (code >= 135 && code <= 142);
  }
}

// Encodes the text and appends it only on success, so a failure adds nothing to the list. The
// plain string array is not touched here; FinishList must run after the last AddString.
bool AddString(OwnedStringList* out, std::u16string_view text, uint32_t encoding) {
  OwnedCgmString s;
  if (!SetCgmString(&s, text, encoding)) return false;
  out->owned.push_back(std::move(s));
  return true;
}

// Rebuilds the plain array from the owned strings. Each entry repeats a length and a byte pointer,
// so the OwnedStringList has to stay alive and unchanged while a record made from it is being
// written.
void FinishList(OwnedStringList* out) {
  out->strings.clear();
  for (const OwnedCgmString& s : out->owned) out->strings.push_back(s.str);
}

// A name as the writer of BEGIN METAFILE gave it, made wide again.
bool DecodeMetafileName(const CgmString* name, uint32_t encoding, std::u16string* text) {
  // Null bytes are accepted only together with length 0, which decodes to an empty text.
  if (!name || (name->length > 0 && !name->bytes)) return false;
  CgmString rest = *name;
  if (encoding == kCgmStringUtf8 || encoding == kCgmStringUtf16Be) {
    // In these two encodings the name starts with the four-byte escape that
    // WriteBeginMetafileNamed also puts in front. A name of 10 bytes leaves 6 to decode; one
    // shorter than 4 bytes is skipped whole, because the clamp keeps the unsigned length from
    // wrapping.
    const uint32_t skip = rest.length < 4 ? rest.length : 4;
    rest.bytes += skip;
    rest.length -= skip;
  }
  text->clear();
  if (rest.length == 0) return true;
  if (encoding == kCgmStringUtf16Be) {
    *text = DecodeUtf16Be(rest);
    return true;
  }
  // Code page 65001 is UTF-8 and 28591 is ISO 8859-1, which serves every encoding value other than
  // the two escaped ones.
  return MultiByteToWide(rest, encoding == kCgmStringUtf8 ? 65001 : 28591, text);
}

// The library's BEGIN METAFILE: exactly the marker, as the first pass wrote
// it (an "ICN-" prefix and blank padding of the naming profiles aside).
bool IsLibraryName(std::u16string_view name) {
  while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
  // One prefix at most is removed and the rest is compared case by case, so any further text
  // before or after the marker makes this an ordinary metafile.
  if (name.starts_with(u"ICN-")) name.remove_prefix(4);
  return name == kLibraryMarker;
}

// Prefers the given name and falls back to the element's own string when that name is empty or
// cannot be encoded, so BEGIN METAFILE is written in each case.
int WriteBeginMetafileNamed(CgmWriterHandle w, const std::u16string& name, uint32_t encoding, const CgmString* own) {
  if (!name.empty()) {
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes = EncodeCgmString(name, &length, encoding);
    if (bytes) {
      std::vector<uint8_t> text;
      // The escape tells a reader how the bytes after it are encoded. Six encoded bytes become a
      // string of ten; in other encodings the bytes go out without a prefix.
      if (encoding == kCgmStringUtf16Be) text.assign(kEscapeUtf16Be, kEscapeUtf16Be + 4);
      if (encoding == kCgmStringUtf8) text.assign(kEscapeUtf8, kEscapeUtf8 + 4);
      text.insert(text.end(), bytes.get(), bytes.get() + length);
      // The record only points into the local vector, so it is valid just for the write call
      // below.
      const CgmString s{static_cast<uint32_t>(text.size()), text.data()};
      return CgmWriteStringElement(w, kCgmBegMf, &s);
    }
  }
  return CgmWriteStringElement(w, kCgmBegMf, own);
}

// Opens the symbol library output and writes its BEGIN METAFILE with the name as it was read. It
// needs a library path and no library begun before: CloseLibrary leaves libraryTempPath set, so a
// second library metafile is refused even after the first was closed.
int OpenLibrary(SecondPassContext* c, const CgmString* name) {
  if (!c->symbolLibraries || c->symbolLibraries->empty() || c->libraryWriter || !c->libraryTempPath.empty())
    return -1;
  const std::u16string& path = c->symbolLibraries->front();
  // The temporary file is created beside the first symbol library. A bare file name has no folder
  // part, and "." stands in for it.
  const std::u16string folder = SystemIO::Path::GetDirectoryName(path);
  platform::UniqueFile file;
  if (!platform::CreateTempFileIn(folder.empty() ? u"." : folder, u".cgmsymbols-", &c->libraryTempPath, &file))
    return -1;
  // The writer gets a raw pointer to the sink and the sink a raw file handle, so the file must
  // outlive the sink and the sink the writer. The context takes over only after all three exist;
  // moving the unique_ptr does not move the sink itself, so the writer's pointer stays good.
  auto sink = std::make_unique<WExportDataManager>(file.get(), 0);
  CgmWriterHandle writer = nullptr;
  if (CgmWriterCreate(&writer, sink.get(), c->encoding == 0 ? 1 : 0) != 0) return -1;
  c->libraryFile = std::move(file);
  c->librarySink = std::move(sink);
  c->libraryWriter = writer;
  c->libraryPictures = 0;
  c->inLibrary = 1;
  return CgmWriteStringElement(writer, kCgmBegMf, name);
}

// Writes the collected definitions into the picture being copied. CopyOne calls this just before
// BEGIN PICTURE BODY, so they land in the descriptor of each picture, in the library as well as in
// the main file.
int WriteLineEdgeTypeDefs(SecondPassContext* c, CgmWriterHandle w) {
  if (!c->lineEdgeTypeDefs) return 0;
  for (const LineEdgeTypeDef& d : *c->lineEdgeTypeDefs) {
    // The record wants a contiguous int32_t array, hence the copy. A definition without dashes
    // passes count 0 and a null pointer.
    std::vector<int32_t> dashes(d.dashes.begin(), d.dashes.end());
    const CgmLineEdgeTypeDef def{d.lineType, d.repeatLength, static_cast<uint32_t>(dashes.size()),
                                 dashes.empty() ? nullptr : dashes.data()};
    if (int st = CgmWriteLineEdgeTypeDef(w, &def); st != 0) return st;
  }
  return 0;
}

// FONT LIST becomes the fonts really used, the symbol library list, the
// font properties and the character sets, in this order.
int RewriteFontList(SecondPassContext* c, CgmWriterHandle w) {
  if (c->fontsUsed) {
    OwnedStringList fonts;
    if (!BuildFontListStrings(*c->fontsUsed, &fonts, c->stringEncoding)) return 0;
    const CgmStringList list = fonts.AsList();
    if (int st = CgmWriteStringListElement(w, kCgmFontList, &list); st != 0) return st;
  }
  if (c->symbolLibraries) {
    OwnedStringList names;
    // An open library writer means the FONT LIST belongs to the library metafile itself; its
    // library list is then the single entry "#" rather than the file names.
    if (c->libraryWriter) {
      if (!AddString(&names, u"#", c->stringEncoding)) return -1;
      FinishList(&names);
    } else if (!BuildSymbolLibraryListStrings(*c->symbolLibraries, &names, c->stringEncoding)) {
      return 0;
    }
    const CgmStringList list = names.AsList();
    if (int st = CgmWriteStringListElement(w, kCgmSymbolLibList, &list); st != 0) return st;
  }
  if (c->fontProperties) {
    for (const FontPropertiesRecord& r : *c->fontProperties) {
      // The three arrays are parallel and the record carries one count, taken from the values.
      // Indicators and priorities must therefore have at least as many entries as there are
      // values.
      std::vector<int32_t> indicators(r.indicators.begin(), r.indicators.end());
      std::vector<int32_t> priorities(r.priorities.begin(), r.priorities.end());
      std::vector<CgmSdrMember> values = r.values;
      const CgmFontProperties props{static_cast<uint32_t>(values.size()), indicators.data(), priorities.data(),
                                    values.data()};
      if (int st = CgmWriteFontProp(w, &props); st != 0) return st;
    }
  }
  // The character sets are written here, which is why CopyOne drops the CHARACTER SET LIST element
  // it reads. Without collected sets the output has no such list.
  if (!c->charSets) return 0;
  OwnedStringList designations;
  std::vector<int32_t> types;
  if (!BuildCharacterSetListStrings(*c->charSets, &types, &designations, c->stringEncoding)) return -1;
  // One count serves both arrays; BuildCharacterSetListStrings refuses lists of unequal length, so
  // types and designations match here.
  const CgmCharSetList list{static_cast<uint32_t>(types.size()), types.data(), designations.strings.data()};
  return CgmWriteCharSetList(w, &list);
}

// Each COLOUR TABLE element read uses up the front table of the queue, so tables must be queued in
// the order of their elements. An element with no table left is an error; a null or empty table is
// consumed and writes nothing.
int WriteColourTable(SecondPassContext* c, CgmWriterHandle w) {
  if (!c->colourTables || c->colourTables->empty()) return -1;
  const std::shared_ptr<ColourTable> table = c->colourTables->front();
  if (!table || table->size == 0) {
    c->colourTables->pop_front();
    return 0;
  }
  // Three components per index, starting at zero, so an index without an entry stays 0, 0, 0. With
  // size 3 there are 9 values and index 2 fills places 6 to 8; each entry's index must be below
  // the size.
  std::vector<uint32_t> rgb(static_cast<size_t>(table->size) * 3, 0);
  for (const auto& [colour, index] : table->entries) {
    rgb[index * 3] = colour.r;
    rgb[index * 3 + 1] = colour.g;
    rgb[index * 3 + 2] = colour.b;
  }
  const CgmColourTable record{0, table->size, rgb.data()};
  const int st = CgmWriteColrTable(w, &record);
  // The table leaves the queue only once it was written; the record above points into the local
  // array, not into the table.
  if (st == 0) c->colourTables->pop_front();
  return st;
}

}  // namespace

// Fetches the arguments of one element and hands them to the matching writer call, returning its
// status. The type named in each va_arg must be exactly what the reader passes for that code,
// since a variadic call has no type check; a mismatch is undefined behaviour.
int CopyElementUnchanged(CgmWriterHandle w, int32_t code, va_list ap) {
  switch (code) {
    case kCgmLine: case kCgmPolygon: case kCgmIncrLine: case kCgmDisjtLine:
      return CgmWritePointListElement(w, code, va_arg(ap, const CgmPointList*));
    case kCgmText: return CgmWriteText(w, va_arg(ap, const CgmText*));
    case kCgmRestrText: return CgmWriteRestrText(w, va_arg(ap, const CgmRestrictedText*));
    case kCgmApndText: return CgmWriteApndText(w, va_arg(ap, const CgmAppendText*));
    case kCgmEllipse: return CgmWriteEllipse(w, va_arg(ap, const CgmPoint*));
    case kCgmEllipArc: return CgmWriteEllipArc(w, va_arg(ap, const CgmPoint*));
    case kCgmArc3Pt: return CgmWriteArc3Pt(w, va_arg(ap, const CgmPoint*));
    case kCgmArc3PtClose: return CgmWriteArc3PtClose(w, va_arg(ap, const CgmArc3PtClose*));
    case kCgmArcCtr: return CgmWriteArcCtr(w, va_arg(ap, const CgmArcCentre*));
    case kCgmArcCtrClose: return CgmWriteArcCtrClose(w, va_arg(ap, const CgmArcCentre*));
    case kCgmEllipArcClose: return CgmWriteEllipArcClose(w, va_arg(ap, const CgmEllipArcClose*));
    case kCgmCircle: return CgmWriteCircle(w, va_arg(ap, const CgmCircle*));
    case kCgmPolygonSet: return CgmWritePolygonSet(w, va_arg(ap, const CgmPolygonSet*));
    case kCgmPolyBezier: return CgmWritePolyBezier(w, va_arg(ap, const CgmPolyBezier*));
    case kCgmCellArray: return CgmWriteCellArray(w, va_arg(ap, const CgmCellArray*));
    case kCgmBegTileArray: return CgmWriteBegTileArray(w, va_arg(ap, const CgmBeginTileArray*));
    case kCgmTile: return CgmWriteTile(w, va_arg(ap, const CgmTile*));
    case kCgmBitonalTile: return CgmWriteBitonalTile(w, va_arg(ap, const CgmBitonalTile*));
    case kCgmBegAps: return CgmWriteBegAps(w, va_arg(ap, const CgmBeginAps*));
    case kCgmApsAttr: return CgmWriteApsAttr(w, va_arg(ap, const CgmApsAttr*));

    case kCgmLineType: case kCgmMfVersion: case kCgmColrPrec: case kCgmColrIndexPrec: case kCgmMaxColrIndex:
    case kCgmLineIndex: case kCgmMarkerIndex: case kCgmMarkerType: case kCgmTextIndex: case kCgmTextFontIndex:
    case kCgmCharSetIndex: case kCgmAltCharSetIndex: case kCgmFillIndex: case kCgmHatchIndex: case kCgmPatIndex:
    case kCgmEdgeType: case kCgmBegSeg: case kCgmBegProtRegion: case kCgmLineJoin: case kCgmRestrTextType:
    case kCgmEdgeJoin: case kCgmSymbolLibIndex:
      return CgmWriteIntegerElement(w, code, va_arg(ap, int));
    // Enumerated values are fetched as int and converted afterwards to the unsigned type that the
    // writer takes.
    case kCgmIntStyle: return CgmWriteIntStyle(w, static_cast<uint32_t>(va_arg(ap, int)));
    case kCgmTextPrec: return CgmWriteTextPrec(w, static_cast<uint32_t>(va_arg(ap, int)));
    case kCgmTextPath: return CgmWriteTextPath(w, static_cast<uint32_t>(va_arg(ap, int)));
    case kCgmGenTextPathMode: return CgmWriteGenTextPathMode(w, static_cast<uint32_t>(va_arg(ap, int)));
    case kCgmTransparency: case kCgmClip: case kCgmEdgeVis:
      return CgmWriteOnOffElement(w, code, static_cast<uint32_t>(va_arg(ap, int)));
    case kCgmColrMode: case kCgmLineWidthMode: case kCgmMarkerSizeMode: case kCgmEdgeWidthMode:
    case kCgmIntStyleMode:
      return CgmWriteModeElement(w, code, static_cast<uint32_t>(va_arg(ap, int)));
    case kCgmLineClipMode: case kCgmMarkerClipMode: case kCgmEdgeClipMode:
      return CgmWriteClipModeElement(w, code, static_cast<uint32_t>(va_arg(ap, int)));
    case kCgmVdcType: return CgmWriteVdcType(w, static_cast<uint32_t>(va_arg(ap, int)));
    case kCgmCharCoding: return CgmWriteCharCoding(w, static_cast<uint32_t>(va_arg(ap, int)));
    case kCgmIntegerPrec: case kCgmVdcIntegerPrec: {
      // The first value is fetched in a statement of its own because C++ does not fix the order in
      // which call arguments are evaluated. Two va_arg in one call could swap the values. The
      // other elements with several arguments below follow the same rule.
      const int first = va_arg(ap, int);
      return CgmWriteIntegerPrecElement(w, code, first, va_arg(ap, int));
    }
    case kCgmIndexPrec: {
      const int first = va_arg(ap, int);
      return CgmWriteIndexPrec(w, first, va_arg(ap, int));
    }
    case kCgmRealPrec: case kCgmVdcRealPrec: {
      const double first = va_arg(ap, double);
      const double second = va_arg(ap, double);
      // Only this last va_arg sits inside the call, after both doubles were taken, so the order is
      // still fixed.
      return CgmWriteRealPrecElement(w, code, first, second, static_cast<int32_t>(va_arg(ap, unsigned)));
    }
    case kCgmScaleMode: {
      const int mode = va_arg(ap, int);
      return CgmWriteScaleMode(w, static_cast<uint32_t>(mode), va_arg(ap, double));
    }
    case kCgmProtRegion: case kCgmLineCap: case kCgmEdgeCap: {
      const int first = va_arg(ap, int);
      return CgmWriteIntegerPairElement(w, code, first, va_arg(ap, int));
    }
    case kCgmColrValueExt: {
      const uint32_t* minimum = va_arg(ap, const uint32_t*);
      return CgmWriteColrValueExt(w, minimum, va_arg(ap, const uint32_t*));
    }
    case kCgmMfDesc: return CgmWriteStringElement(w, code, va_arg(ap, const CgmString*));
    case kCgmMfElemList: return CgmWriteMfElemList(w, va_arg(ap, const CgmElementList*));
    case kCgmAsf: return CgmWriteAsf(w, va_arg(ap, const CgmAsfList*));
    case kCgmBegMfDefaults: return CgmWriteBegMfDefaults(w);
    case kCgmEndMfDefaults: return CgmWriteEndMfDefaults(w);

    case kCgmLineColr: case kCgmFillColr: case kCgmEdgeColr: case kCgmBackColr: case kCgmAuxColr:
    case kCgmMarkerColr: case kCgmTextColr:
      return CgmWriteColourElement(w, code, va_arg(ap, const CgmColour*));
    case kCgmLineWidth: case kCgmMarkerSize: case kCgmEdgeWidth:
      return CgmWriteWidthElement(w, code, va_arg(ap, const CgmSizeSpec*));
    case kCgmCharExpan: case kCgmCharSpace: case kCgmMitreLimit: case kCgmLineTypeInitOffset:
    case kCgmEdgeTypeInitOffset:
      // These reals come by value as double, whereas CHARACTER HEIGHT below comes as a pointer to
      // a VDC record.
      return CgmWriteRealElement(w, code, va_arg(ap, double));
    case kCgmCharHeight: return CgmWriteCharHeight(w, va_arg(ap, const CgmVdc*));
    case kCgmFillRefPt: return CgmWriteFillRefPt(w, va_arg(ap, const CgmPoint*));
    case kCgmVdcExt: case kCgmClipRect: case kCgmRect: case kCgmCharOri: case kCgmPatSize:
      // A single pointer covers both points, which lie one after the other.
      return CgmWriteTwoPointElement(w, code, va_arg(ap, const CgmPoint*));
    case kCgmTextAlign: return CgmWriteTextAlign(w, va_arg(ap, const CgmTextAlignment*));
    case kCgmTextScoreType: return CgmWriteTextScoreType(w, va_arg(ap, const CgmScoreTypeList*));
    case kCgmTranspCellColr: return CgmWriteTranspCellColr(w, va_arg(ap, const CgmTransparentCellColour*));
    case kCgmLineEdgeTypeDef: return CgmWriteLineEdgeTypeDef(w, va_arg(ap, const CgmLineEdgeTypeDef*));
    case kCgmPatTable: return CgmWritePatTable(w, va_arg(ap, const CgmPatternTable*));

    case kCgmEndMf: case kCgmBegApsBody: case kCgmEndAps: case kCgmEndTileArray: case kCgmConnEdge:
    case kCgmEndSeg: case kCgmBegFigure: case kCgmEndFigure: case kCgmEndProtRegion: case kCgmBegCompoTextPath:
    case kCgmEndCompoTextPath: case kCgmNewRegion:
      return CgmWriteNoParamElement(w, code);
    default:
      // The -1 travels through CopyOne to CopyElement, which closes an open library and returns 1.
      // A newly supported code needs a case here or in CopyOne.
      return -1;  // a code the copy does not know is not silently lost
  }
}

namespace {

// The symbol elements arrive with a record, or without one when the first
// pass wrote nothing there: those are dropped.
int CopySymbolElement(CgmWriterHandle w, int32_t code, va_list ap) {
  switch (code) {
    case kCgmSymbolLibList: {
      const auto* list = va_arg(ap, const CgmStringList*);
      return list ? CgmWriteStringListElement(w, code, list) : 0;
    }
    case kCgmSymbol: {
      const auto* symbol = va_arg(ap, const CgmSymbolPoints*);
      return symbol ? CgmWriteSymbol(w, symbol) : 0;
    }
    case kCgmSymbolColr: {
      const auto* colour = va_arg(ap, const CgmColour*);
      return colour ? CgmWriteColourElement(w, code, colour) : 0;
    }
    case kCgmSymbolSize: {
      const auto* size = va_arg(ap, const CgmSymbolSize*);
      return size ? CgmWriteSymbolSize(w, size) : 0;
    }
    // CopyOne sends five codes here and four have their own case, so only SYMBOL ORIENTATION
    // arrives. Any other code routed here would have its argument read as two points.
    default: {  // SYMBOL ORIENTATION
      const auto* points = va_arg(ap, const CgmPoint*);
      return points ? CgmWriteTwoPointElement(w, code, points) : 0;
    }
  }
}

int CopyOne(SecondPassContext* c, int32_t code, va_list ap) {
  // The writer is picked anew for each element, so opening or closing the library redirects the
  // output from the next element on.
  CgmWriterHandle w = c->libraryWriter ? c->libraryWriter : c->mainWriter;
  switch (code) {
    case kCgmBegMf: {
      const auto* name = va_arg(ap, const CgmString*);
      std::u16string text;
      if (!name || !DecodeMetafileName(name, c->stringEncoding, &text)) return -1;
      // The counter goes up for each BEGIN METAFILE whose name could be decoded. The first is
      // taken as the main metafile even if it carries the marker; a later one without the marker
      // also goes to the main writer.
      const bool first = c->metafilesBegun++ == 0;
      if (first || !IsLibraryName(text))
        return WriteBeginMetafileNamed(c->mainWriter, c->metafileName ? *c->metafileName : std::u16string(),
                                       c->stringEncoding, name);
      return OpenLibrary(c, name);
    }
    case kCgmBegPic: {
      const int st = CgmWriteStringElement(w, code, va_arg(ap, const CgmString*));
      // Counting at the beginning of a picture means that the check at END PICTURE already
      // includes the picture being ended.
      if (c->libraryWriter) ++c->libraryPictures;
      return st;
    }
    case kCgmBegPicBody: {
      if (int st = WriteLineEdgeTypeDefs(c, w); st != 0) return st;
      return CgmWriteNoParamElement(w, code);
    }
    case kCgmEndPic: {
      if (int st = CgmWriteNoParamElement(w, code); st != 0) return st;
      // With symbolDefinitions at 3, the third END PICTURE in the library also writes END METAFILE
      // and closes the file. END METAFILE has to come first, as CloseLibrary destroys the writer.
      if (c->inLibrary && c->libraryPictures == c->symbolDefinitions) {
        if (int st = CgmWriteNoParamElement(c->libraryWriter, kCgmEndMf); st != 0) return st;
        return c->CloseLibrary();
      }
      return 0;
    }
    case kCgmFontList: return RewriteFontList(c, w);
    case kCgmCharSetList: return 0;
    case kCgmColrTable: return WriteColourTable(c, w);
    // The extent comes from the context; the one that was read is ignored.
    case kCgmMaxVdcExt: return CgmWriteTwoPointElement(w, code, c->maxVdcExtent);
    case kCgmSymbolLibList: case kCgmSymbol: case kCgmSymbolColr: case kCgmSymbolSize: case kCgmSymbolOri:
      return CopySymbolElement(w, code, ap);
    // The write status is discarded on purpose, so a failure at this element does not stop the
    // copy.
    case kCgmInterpInt:
      (void)CgmWriteInterpInt(w, va_arg(ap, const CgmInterpolatedInterior*));
      return 0;
    default:
      return CopyElementUnchanged(w, code, ap);
  }
}

}  // namespace

// Takes the library down in order of dependence: writer, sink, then file, each using the next. It
// may be called with nothing open and then returns 0, which lets CopyElement call it after any
// failure.
int SecondPassContext::CloseLibrary() {
  int st = 0;
  if (libraryWriter) st = CgmWriterDestroy(&libraryWriter);
  libraryWriter = nullptr;
  librarySink.reset();
  // The sync must precede the reset that gives up the handle. It runs even when destroying the
  // writer failed, but its -3 is reported only if there was no earlier error, so the first one
  // wins.
  if (libraryFile.valid() && !platform::SyncFile(libraryFile.get()) && st == 0) st = -3;
  libraryFile.reset();
  libraryPictures = 0;
  inLibrary = 0;
  return st;
}

// Returns 1 when the callbacks are set and 0, after reporting a message, for a null reader. It
// does not set the user data; CopyElement finds its context there, so it has to be set before
// reading starts.
int InstallCopyCallbacks(FLTCLIPDATA* record, CgmReaderHandle reader) {
  if (!reader) {
    filter::ReportError(record, filter::kMsgInvalidData);
    return 0;
  }
  for (int32_t code = 0; code <= 171; ++code)
    if (!IsNeverCopied(code)) CgmReaderSetCallback(reader, code, CopyElement);
  return 1;
}

// Returns 0 to accept an element and 1 on failure; the distinct status codes of the steps are not
// passed on. The user data is an integer holding the context's address, so the context must
// outlive the reading.
CgmCallbackResult CopyElement(const CgmCallbackInfo* info, ...) {
  if (!info || !info->userData) return 1;
  auto* c = reinterpret_cast<SecondPassContext*>(static_cast<uintptr_t>(info->userData));
  if (!c->mainWriter) return 1;
  // A code past the last known one counts as handled, without touching its arguments.
  if (info->elementCode > 171) return 0;
  va_list ap;
  va_start(ap, info);
  // CopyOne has many exits, so the argument list is opened and closed around this one call; va_end
  // is then reached on each of them.
  const int st = CopyOne(c, info->elementCode, ap);
  va_end(ap);
  if (st == 0) return 0;
  // Releases the library file after a failure in either output. Its own status is ignored because
  // 1 is returned anyway, and the main writer is left as it is.
  c->CloseLibrary();
  return 1;
}

// Keeps the order and any duplicates of the fonts, because TEXT FONT INDEX picks a font by its
// position in the list. On failure the owned strings are incomplete and the plain array is not
// rebuilt, so the result must not be used.
bool BuildFontListStrings(const std::vector<FontRecord>& fonts, OwnedStringList* out, uint32_t encoding) {
  out->owned.clear();
  for (const FontRecord& f : fonts)
    if (!AddString(out, f.name, encoding)) return false;
  FinishList(out);
  return true;
}

bool BuildCharacterSetListStrings(const CharSetListParams& list, std::vector<int32_t>* types, OwnedStringList* out,
                                  uint32_t encoding) {
  types->clear();
  out->owned.clear();
  // An empty list is refused as well as one whose types and designations differ in number.
  if (list.types.empty() || list.types.size() != list.designations.size()) return false;
  for (size_t i = 0; i < list.types.size(); ++i) {
    std::u16string text;
    // Designations are held as UTF-8, so each is widened first and then encoded like the other
    // strings of the file.
    if (!MultiByteToWide(list.designations[i], 65001, &text) || !AddString(out, text, encoding)) return false;
    // The type is added only after its string succeeded, which keeps both outputs the same length
    // at each step.
    types->push_back(list.types[i]);
  }
  FinishList(out);
  return true;
}

bool BuildSymbolLibraryListStrings(const SymbolLibraryList& list, OwnedStringList* out, uint32_t encoding) {
  out->owned.clear();
  // Only the last path component is written, so "lib/parts.cgm" becomes "parts.cgm" and the folder
  // stays out of the metafile.
  for (const std::u16string& path : list)
    if (!AddString(out, SystemIO::Path::GetFileName(path), encoding)) return false;
  FinishList(out);
  return true;
}
