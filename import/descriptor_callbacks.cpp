// BEGIN and END METAFILE and the metafile and picture descriptor elements:
// the state that the pictures of the metafile are read under.
#include <cstdarg>

#include "codec/vocabulary.h"
#include "filter/filter_messages.h"
#include "import/aps_callbacks.h"
#include "import/import_callbacks.h"
#include "import/import_context.h"
#include "import/symbol_libraries.h"
#include "model/cgm_string.h"
#include "model/document.h"

namespace cgmimport {

namespace {

// Returns the callbacks' failure value, so a case can report and set its result in one expression
// and still run on to va_end.
int Reject(ImportCallbackContext& ctx, int message) {
  filter::ReportError(ctx.record, message);
  return 1;
}

// A name under the metafile's string encoding; empty for no bytes.
std::u16string DecodeName(const CgmString& s, uint32_t encoding) {
  if (s.length == 0 || !s.bytes) return {};
  switch (encoding) {
    case kCgmStringUtf8: return DecodeCgmBytes(s, kCgmStringUtf8);
    case kCgmStringUtf16Be: return DecodeUtf16Be(s);
    // Any encoding value other than the two above is read as code page text, so an unexpected
    // value still gives a name.
    default: return DecodeCgmBytes(s, kCgmStringCodePage);
  }
}

// Appends, so a second font list adds to the first and the fonts keep the order in which the file
// names them. A null list changes nothing.
void AppendFonts(WCGMDocument& doc, const CgmStringList* list) {
  if (!list || !list->strings) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    FontRecord font;
    font.name = DecodeCgmBytes(list->strings[i], doc.stringEncoding);
    doc.metafile.fonts.push_back(std::move(font));
  }
}

void AppendCharSets(WCGMDocument& doc, const CgmCharSetList* list) {
  if (!list || !list->types || !list->designations) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    CharSetRecord rec;
    // The id is the place in this list counted from 1: the first entry gets 1, the third gets 3.
    rec.designationId = i + 1;
    rec.type = static_cast<uint32_t>(list->types[i]);
    const CgmString& d = list->designations[i];
    // An entry without bytes still gets a record, with an empty designation, so the records after
    // it keep their places.
    if (d.bytes && d.length) rec.designation.assign(d.bytes, d.bytes + d.length);
    doc.metafile.charSets.push_back(std::move(rec));
  }
}

// Direct colours of every picture are read under it, so it goes where the
// pictures' restore of the defaults finds it as well as into the state now.
void SetColourValueExtent(WCGMDocument& doc, const uint32_t* minimum, const uint32_t* maximum) {
  // Both ends are needed. If one is missing, the extent already in force stays whole instead of
  // being half replaced.
  if (!minimum || !maximum) return;
  ColourValueExtent extent;
  for (int i = 0; i < 3; ++i) {
    extent.minimum[i] = minimum[i];
    extent.maximum[i] = maximum[i];
  }
  doc.metafile.defaultState.colourValueExtent = extent;
  doc.currentState.colourValueExtent = extent;
}

void AppendSymbolLibraries(ImportCallbackContext& ctx, const CgmStringList* list) {
  if (ctx.inCurrentFile || !list) return;
  WCGMDocument& doc = *ctx.document;
  if (list->strings)
    for (uint32_t i = 0; i < list->count; ++i)
      doc.metafile.symbolLibraryNames.push_back(DecodeName(list->strings[i], doc.stringEncoding));
  // Without a pass the names are still recorded above, but no library is loaded.
  if (!ctx.pass) return;
  // A library's metafile descriptor must not change the encoding this file's
  // strings are read under.
  const uint32_t encoding = doc.stringEncoding;
  LoadSymbolLibraries(ctx);  // what is missing was reported; the drawing goes on
  doc.stringEncoding = encoding;
}

}  // namespace

// Starts a metafile: the state, the descriptor and the picture go back to their defaults before
// any descriptor element is read. Mode 1 keeps the pass's records and prepares the current symbol
// for a new library; other modes take the metafile's name and clear those records.
CgmCallbackResult OnBeginMetafile(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  const auto* name = va_arg(ap, const CgmString*);
  va_end(ap);
  // Fails before anything is reset, so a call without a name leaves the document as it was.
  if (!name) return 1;
  WCGMDocument& doc = *ctx->document;
  // The encoding found from the metafile's name is the one that the description, the font names
  // and the symbol library names are later decoded under.
  doc.stringEncoding = DetectStringEncoding(*name);
  doc.currentState.Reset();
  doc.metafile.Reset();
  doc.currentPicture.Reset();
  ctx->libraryFiles.clear();  // the list is the new metafile's
  if (doc.mode() != 1) {
    doc.metafile.name = DecodeCgmString(*name);
    if (ctx->pass) {
      // Clearing alone would normally keep the containers' capacity; the two calls after it ask
      // for the unused memory back.
      ctx->pass->ClearRecords();
      ctx->pass->symbols.shrink_to_fit();
      ctx->pass->primitives.shrink_to_fit();
    }
  } else if (ctx->pass) {
    if (!ctx->pass->currentSymbol) ctx->pass->currentSymbol = std::make_unique<SymbolRecord>();
    SymbolRecord& sym = *ctx->pass->currentSymbol;
    // Counts on from the last recorded symbol: with none the library gets 1, after a symbol of
    // library 3 it gets 4. A library that recorded no symbols leaves its number to the next one.
    sym.libraryIndex = ctx->pass->symbols.empty() ? 1 : ctx->pass->symbols.back().libraryIndex + 1;
    sym.symbolNumber = 0;
    sym.libraryFile = ctx->currentFile.empty() ? ctx->record->GetFileName() : ctx->currentFile;
  }
  return 0;
}

CgmCallbackResult OnEndMetafile(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  // Structures outside any picture still end at the host.
  return ctx->pass && ctx->document->mode() != 1 ? CloseOpenStructures(*ctx) : 0;
}

// The variable arguments have no type check, so a case must read just the types, in the order,
// that its element was called with. Failures are kept in result so that va_end runs on every path.
// An element without a case succeeds and changes nothing.
CgmCallbackResult OnMetafileDescriptor(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  WCGMDocument& doc = *ctx->document;
  MetafileDescriptor& mf = doc.metafile;
  va_list ap;
  va_start(ap, info);
  CgmCallbackResult result = 0;
  switch (info->elementCode) {
    case kCgmMfVersion: mf.version = static_cast<uint32_t>(va_arg(ap, int)); break;
    case kCgmMfDesc:
      // An empty description leaves an earlier one in place.
      if (const auto* s = va_arg(ap, const CgmString*); s && s->length > 0)
        mf.description = DecodeCgmBytes(*s, doc.stringEncoding);
      break;
    case kCgmVdcType: {
      const int v = va_arg(ap, int);
      if (v == 0 || v == 1) mf.vdcType = static_cast<uint32_t>(v);
      else result = Reject(*ctx, filter::kMsgOutOfMemory);
      break;
    }
    case kCgmMaxColrIndex: mf.maxColourIndex = va_arg(ap, int); break;
    case kCgmColrValueExt: {
      // Read in a statement of its own because C++ does not fix the order in which call arguments
      // are evaluated: two va_arg calls in one argument list could swap minimum and maximum.
      const auto* minimum = va_arg(ap, const uint32_t*);
      SetColourValueExtent(doc, minimum, va_arg(ap, const uint32_t*));
      break;
    }
    // While this is set, OnPictureDescriptor writes to the metafile's default picture and not to
    // the current one.
    case kCgmBegMfDefaults: doc.insideDefaults = 1; break;
    case kCgmEndMfDefaults: doc.insideDefaults = 0; break;
    case kCgmFontList: AppendFonts(doc, va_arg(ap, const CgmStringList*)); break;
    case kCgmCharSetList: AppendCharSets(doc, va_arg(ap, const CgmCharSetList*)); break;
    case kCgmCharCoding: {
      const int v = va_arg(ap, int);
      // A value outside 0 to 3 is reported and the announcer keeps its earlier value.
      if (v >= 0 && v <= 3) mf.charCodingAnnouncer = static_cast<uint32_t>(v);
      else result = Reject(*ctx, filter::kMsgInvalidData);
      break;
    }
    case kCgmSymbolLibList: AppendSymbolLibraries(*ctx, va_arg(ap, const CgmStringList*)); break;
    default: break;
  }
  va_end(ap);
  return result;
}

CgmCallbackResult OnPictureDescriptor(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  WCGMDocument& doc = *ctx->document;
  PictureDescriptor& pic = doc.insideDefaults ? doc.metafile.defaultPicture : doc.currentPicture;
  va_list ap;
  va_start(ap, info);
  CgmCallbackResult result = 0;
  switch (info->elementCode) {
    case kCgmScaleMode: {
      const int mode = va_arg(ap, int);
      const double factor = va_arg(ap, double);
      pic.scaleMode = static_cast<uint32_t>(mode);
      // The factor is read in either case but stored for mode 1 only; in another mode the earlier
      // factor stays.
      if (mode == 1) pic.metricScaleFactor = factor;
      break;
    }
    case kCgmColrMode: {
      const int v = va_arg(ap, int);
      if (v == 0 || v == 1) pic.colourSelectionMode = static_cast<uint32_t>(v);
      else result = Reject(*ctx, filter::kMsgInvalidData);
      break;
    }
    // Stored without a range check. GetLineWidthHost passes it on to a test for 0 alone, which
    // decides whether a width the file never set is made from the VDC extent.
    case kCgmLineWidthMode: pic.lineWidthMode = static_cast<uint32_t>(va_arg(ap, int)); break;
    case kCgmMarkerSizeMode: pic.markerSizeMode = static_cast<uint32_t>(va_arg(ap, int)); break;
    case kCgmEdgeWidthMode: pic.edgeWidthMode = static_cast<uint32_t>(va_arg(ap, int)); break;
    case kCgmIntStyleMode: pic.interiorStyleMode = static_cast<uint32_t>(va_arg(ap, int)); break;
    case kCgmVdcExt:
      // The corners are stored as given, first corner then second, without sorting them. Code that
      // wants a side must take the absolute difference, as LargerVdcSide does.
      if (const auto* p = va_arg(ap, const CgmPoint*)) {
        pic.vdcExtent[0] = p[0].x;
        pic.vdcExtent[1] = p[0].y;
        pic.vdcExtent[2] = p[1].x;
        pic.vdcExtent[3] = p[1].y;
      }
      break;
    case kCgmBackColr:
      if (const auto* c = va_arg(ap, const CgmColour*)) {
        pic.backgroundColour = *c;
        // Marks the colour as one the file set, which the colour value alone could not show.
        pic.backgroundGiven = 1;
      }
      break;
    default: break;  // the representations have no decoder: their tables keep the defaults
  }
  va_end(ap);
  return result;
}

}  // namespace cgmimport
