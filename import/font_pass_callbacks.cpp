// The font pass: collects the fonts and character sets that the texts of the
// metafile use and queues them with the host's font-mapping run.
#include <cstdarg>

#include "codec/vocabulary.h"
#include "import/font_matching.h"
#include "import/import_callbacks.h"
#include "import/import_context.h"
#include "import/import_driver.h"
#include "import/symbol_libraries.h"
#include "model/cgm_string.h"
#include "model/document.h"

namespace cgmimport {

namespace {

// Appends, so that font numbers run on over several lists. The names need the string encoding
// found at BEGIN METAFILE.
void CollectFontList(WCGMDocument& doc, const CgmStringList* list) {
  if (!list || !list->strings) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    FontRecord font;
    font.name = DecodeCgmBytes(list->strings[i], doc.stringEncoding);
    doc.fontMatch.fonts.push_back(std::move(font));
  }
}

void CollectCharSetList(WCGMDocument& doc, const CgmCharSetList* list) {
  if (!list || !list->types || !list->designations) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    FontMatchCharSet cs;
    cs.type = list->types[i];
    const CgmString& d = list->designations[i];
    // A set with an empty designation is still stored, or the numbers of the sets after it would
    // shift.
    if (d.bytes && d.length) cs.designation.assign(d.bytes, d.bytes + d.length);
    doc.fontMatch.charSets.push_back(std::move(cs));
  }
}

// The string is decoded only to learn its code page; the decoded text is not wanted, hence the
// null.
int QueueTextFont(ImportCallbackContext& ctx, const CgmString* text) {
  if (!text) return 0;
  WCGMDocument& doc = *ctx.document;
  // Widened before adding, so the sum is not cut to 32 bits; ResolveCharacterSet checks the range.
  const int64_t charSet = static_cast<int64_t>(doc.charSetBase) + doc.fontMatch.charSetIndex;
  const uint32_t codePage = DecodeTextString(*text, doc, charSet, nullptr);
  // Without a host the mapper is null: the font record is still completed, but the result is 1.
  return AddFontForMapping(codePage, doc, ctx.host ? ctx.host->fonts : nullptr);
}

}  // namespace

// Finds the current text font by font base plus index, counted from 1. A number out of range takes
// the first font, an empty list the default font; with neither the answer is 1.
int AddFontForMapping(uint32_t codePage, WCGMDocument& doc, FontMapper* mapper) {
  WFontMatchInfo& match = doc.fontMatch;
  const int64_t number = static_cast<int64_t>(doc.fontBase) + match.textFontIndex;
  FontRecord* font = nullptr;
  if (!match.fonts.empty())
    font = (number >= 1 && number <= static_cast<int64_t>(match.fonts.size())) ? &match.fonts[static_cast<size_t>(number - 1)]
                                                                              : &match.fonts.front();
  else
    font = match.defaultFont.get();
  if (!font) return 1;
  // Only these three code pages are taken over from the text itself. For others the character set
  // decides: a Latin first character in a UTF-8 set ends up as 65001, which AddFontToMapping asks
  // for in the default character set.
  if (codePage != 1255 && codePage != 1256 && codePage != 936) {
    uint32_t kind = 0;
    codePage = 1252;
    ResolveCharacterSet(doc, static_cast<int64_t>(doc.charSetBase) + match.charSetIndex, &kind, &codePage);
  }
  // Turns the mapping number into a callback result: -1 becomes 1, other numbers 0.
  return AddFontToMapping(doc.fontMapSession, mapper, *font, codePage) == -1 ? 1 : 0;
}

// Keeps the few attributes that choose a text's font and queues a font at each text element. The
// argument read in each case must have the type the element is sent with, since nothing checks a
// variable argument.
CgmCallbackResult OnFontPassElement(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  const int32_t code = info->elementCode;
  if (code < 2 || code > 140) return 0;
  WCGMDocument& doc = *ctx->document;
  WFontMatchInfo& match = doc.fontMatch;
  va_list ap;
  va_start(ap, info);
  CgmCallbackResult result = 0;
  switch (code) {
    case kCgmBegMf: {
      const auto* name = va_arg(ap, const CgmString*);
      // Must be known before the font list arrives, because the names there are decoded with it.
      doc.stringEncoding = name ? DetectStringEncoding(*name) : 0;
      ctx->metafileBegun = 1;
      break;
    }
    case kCgmFontList: CollectFontList(doc, va_arg(ap, const CgmStringList*)); break;
    case kCgmCharSetList: CollectCharSetList(doc, va_arg(ap, const CgmCharSetList*)); break;
    case kCgmTextFontIndex: match.textFontIndex = static_cast<uint32_t>(va_arg(ap, int)); break;
    case kCgmCharSetIndex: match.charSetIndex = static_cast<uint32_t>(va_arg(ap, int)); break;
    case kCgmTextIndex: match.textBundleIndex = static_cast<uint32_t>(va_arg(ap, int)); break;
    case kCgmCharHeight:
      // The value is copied; a null argument keeps the height set before.
      if (const auto* h = va_arg(ap, const CgmVdc*)) match.charHeight = *h;
      break;
    case kCgmAsf:
      if (const auto* flags = va_arg(ap, const CgmAsfList*)) doc.currentState.SetAspectSourceFlags(*flags);
      break;
    case kCgmFontProp:
      if (const auto* props = va_arg(ap, const CgmFontProperties*)) ApplyFontProperties(match, doc, *props);
      break;
    case kCgmSymbolLibList: {
      // The scan works on the same context, so this metafile's encoding is put back for the
      // strings that follow.
      const uint32_t encoding = doc.stringEncoding;
      result = ScanSymbolLibraryFonts(*ctx, va_arg(ap, const CgmStringList*));
      doc.stringEncoding = encoding;
      break;
    }
    case kCgmText:
      if (const auto* t = va_arg(ap, const CgmText*)) result = QueueTextFont(*ctx, &t->text);
      break;
    case kCgmRestrText:
      if (const auto* t = va_arg(ap, const CgmRestrictedText*)) result = QueueTextFont(*ctx, &t->text);
      break;
    case kCgmApndText:
      if (const auto* t = va_arg(ap, const CgmAppendText*)) result = QueueTextFont(*ctx, &t->text);
      break;
    default: break;
  }
  // The cases leave by break and not by return, so that this is reached on each path.
  va_end(ap);
  return result;
}

}  // namespace cgmimport
