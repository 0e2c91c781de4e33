// BEGIN PICTURE, BEGIN PICTURE BODY and END PICTURE: the metafile defaults
// restored, the host page, the VDC-to-host transform and the document
// properties of the description.
#include "import/picture_callbacks.h"

#include <cmath>
#include <cstdarg>

#include "codec/vocabulary.h"
#include "filter/filter_messages.h"
#include "import/figure_callbacks.h"
#include "import/aps_callbacks.h"
#include "import/import_callbacks.h"
#include "import/import_context.h"
#include "import/text_stream.h"
#include "model/cgm_string.h"
#include "model/document.h"
#include "platform/wide_text.h"

namespace cgmimport {

namespace {

constexpr std::u16string_view kPageBackgroundPicture = u"MABRIKPageBkGrd";
constexpr std::u16string_view kProfilePrefix = u"profileid:";

std::u16string DecodeName(const CgmString& s, uint32_t encoding) {
  if (s.length == 0 || !s.bytes) return {};
  if (encoding == kCgmStringUtf8) return DecodeCgmBytes(s, kCgmStringUtf8);
  if (encoding == kCgmStringUtf16Be) return DecodeUtf16Be(s);
  return DecodeCgmBytes(s, kCgmStringCodePage);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Takes off blanks and quotes mixed in either order at both ends, so the caller can pass a token
// with its quotes.
std::u16string_view Trim(std::u16string_view t) {
  while (!t.empty() && (IsBlank(t.front()) || t.front() == u'"')) t.remove_prefix(1);
  while (!t.empty() && (IsBlank(t.back()) || t.back() == u'"')) t.remove_suffix(1);
  return t;
}

double Extent(const CgmVdc& from, const CgmVdc& to) { return VdcToDouble(to) - VdcToDouble(from); }

// Rounds toward zero, so an odd side loses one unit: 2159 gives edges at -1079 and 1079.
int32_t Half(int32_t v) { return v / 2; }

void SendDocumentProperties(ImportCallbackContext& ctx, DrawingPort& port) {
  const MetafileDescriptor& mf = ctx.document->metafile;
  if (mf.description.empty()) return;
  const std::u16string profile = FindProfileId(mf.description);
  UdiPropertyPair pair;
  if (platform::EqualsNoCase(profile, u"ATA GRAPHICS.GREXCHANGE")) {
    pair = {u"gnbr", mf.name};
    port.ObjectConductor(kUdiMsgDocumentProperty, &pair);
  } else if (platform::EqualsNoCase(profile, u"S1000D")) {
    pair = {u"ICN", mf.name};
    port.ObjectConductor(kUdiMsgDocumentProperty, &pair);
  }
  // Sent for each profile, known or not, with the whole description as its value.
  pair = {u"ProfileID", mf.description};
  port.ObjectConductor(kUdiMsgDocumentProperty, &pair);
}

}  // namespace

// Walks the text in pairs of quotes and returns what follows the prefix in the first token that
// has it: "a:1" "profileid:S1000D" gives S1000D. An unpaired quote or no match gives an empty
// string.
std::u16string FindProfileId(std::u16string_view d) {
  size_t pos = 0;
  for (;;) {
    const size_t open = d.find(u'"', pos);
    if (open == std::u16string_view::npos) return {};
    const size_t close = d.find(u'"', open + 1);
    if (close == std::u16string_view::npos) return {};
    const std::u16string_view token = Trim(d.substr(open, close - open + 1));
    if (token.substr(0, kProfilePrefix.size()) == kProfilePrefix)
      return std::u16string(token.substr(kProfilePrefix.size()));
    pos = close + 1;
  }
}

CgmCallbackResult OnBeginPicture(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  const auto* name = va_arg(ap, const CgmString*);
  va_end(ap);
  WCGMDocument& doc = *ctx->document;
  // END PICTURE clears this flag outside mode 1, after which later pictures skip this restore.
  if (doc.firstPicture) {
    doc.currentState.CopyFrom(doc.metafile.defaultState);
    doc.currentPicture = doc.metafile.defaultPicture;
    doc.insideDefaults = 0;
  }
  if (doc.mode() == 1) {
    // OnEndPicture stores a copy of this symbol, so the one object is renumbered for each picture.
    if (ctx->pass && ctx->pass->currentSymbol) ++ctx->pass->currentSymbol->symbolNumber;
    return 0;
  }
  if (!name) return 0;
  doc.pictureName = DecodeName(*name, doc.stringEncoding);
  if (doc.pictureName == kPageBackgroundPicture) ctx->pageBackground = 1;
  return 0;
}

CgmCallbackResult OnBeginPictureBody(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  WCGMDocument& doc = *ctx->document;
  FLTCLIPDATA& record = *ctx->record;
  PictureDescriptor& pic = doc.currentPicture;
  doc.insideDefaults = 0;

  const CgmVdc* ext = pic.vdcExtent;
  double w = 0.0, h = 0.0;
  // Other VDC types leave both extents at 0 and end in the empty-extent case below.
  if (doc.metafile.vdcType <= 1) {
    w = Extent(ext[0], ext[2]);
    h = Extent(ext[1], ext[3]);
  }
  // Sizes come from the magnitudes; the direction of each axis goes into the
  // matrix alone.
  const double aw = std::fabs(w), ah = std::fabs(h);
  double s = 0.0;
  if (pic.scaleMode == 0) {
    const HostRect& page = record.GetPageRect();
    // Fits the extent to the page width and stores the factor as if it were given: width 2159000
    // over 1000 VDC gives s = 2159 and a factor of 0.2159. The old page rectangle must be read
    // here, before it is replaced below.
    const double pageWidth = static_cast<double>(page.right) - page.left;
    s = aw > 0.0 ? pageWidth / aw : 0.0;
    pic.scaleMode = 1;
    pic.metricScaleFactor = s / 10000.0;
  } else if (pic.scaleMode == 1) {
    if (pic.metricScaleFactor == 0.0 || !std::isfinite(pic.metricScaleFactor)) return 1;
    s = pic.metricScaleFactor * 10000.0;
  }
  if (!std::isfinite(s)) s = 0.0;
  const double larger = std::max(aw, ah);
  doc.largerVdcSide = TruncateToInt32(larger);
  // A scale that shrinks the longer side below one host unit is replaced: 1000 by 500 VDC gets s =
  // 2159, so W is 2159000 and H 1079500. Equal sides take the height branch.
  if (TruncateToInt32(larger * s) == 0) {
    if (aw > ah) s = 2159000.0 / aw;
    else if (ah > 0.0) s = 2794000.0 / ah;
    else s = 0.0;  // an empty extent: everything lands on one point
    // Only the page-width case can arrive here with a factor of 0, as a given 0 was refused above.
    if (pic.scaleMode == 1 && pic.metricScaleFactor == 0.0) pic.metricScaleFactor = s / 10000.0;
  }
  const int32_t W = TruncateToInt32(std::fabs(s * w));
  const int32_t H = TruncateToInt32(std::fabs(s * h));
  record.SetPageRect(HostRect{-Half(W), Half(H), Half(W), -Half(H)});

  Matrix2x3 m;
  // Each axis gets the sign of its direction, as s itself does not carry it.
  m.a = VdcToDouble(ext[2]) > VdcToDouble(ext[0]) ? s : -s;
  m.e = VdcToDouble(ext[3]) > VdcToDouble(ext[1]) ? s : -s;
  m.b = m.d = 0.0;
  // With x from 1000 to 0 and s = 2159, m.a is -2159 and m.c is -1079500 + 2159000 = 1079500, so x
  // = 1000 lands on -1079500 and x = 0 on 1079500.
  if (record.GetOriginCentred() == 0) {
    // The first corner lands on the page's left and bottom edges whichever
    // way the axes run, so the picture fills the page rectangle.
    m.c = -Half(W) - m.a * VdcToDouble(ext[0]);
    m.f = -Half(H) - m.e * VdcToDouble(ext[1]);
  } else {
    m.c = m.f = 0.0;
  }
  doc.vdcToHost = m;
  doc.widthMatrix = Matrix2x3{s, 0, 0, 0, s, 0};
  const double sa = m.a < 0 ? -1.0 : 1.0, se = m.e < 0 ? -1.0 : 1.0;
  doc.axisSignMatrix = Matrix2x3{sa, 0, 0, 0, se, 0};
  // This is -1 when both axes have the same sign and 1 when just one is reversed.
  doc.axisAgreement = sa == se ? -1 : 1;

  if (doc.mode() == 1) {
    if (ctx->pass && ctx->pass->currentSymbol) {
      SymbolRecord& sym = *ctx->pass->currentSymbol;
      sym.width = s * w;
      sym.height = s * h;
      // Marks where this symbol's primitives begin; OnEndPicture subtracts it from the count
      // reached by then.
      sym.firstPrimitive = static_cast<uint32_t>(ctx->pass->primitives.size());
      CgmPoint origin{VdcReal(0.0), VdcReal(0.0)};
      TransformVdcPoint(&doc.vdcToHost, &origin);
      sym.originX = RoundToInt32(VdcToDouble(origin.x));
      sym.originY = RoundToInt32(VdcToDouble(origin.y));
    }
    doc.currentState.clipRectangleEnabled = 1;
    return 0;
  }
  // A later picture has its transform by now but opens no page of its own.
  if (!doc.firstPicture) {
    doc.currentState.clipRectangleEnabled = 1;
    return 0;
  }
  DrawingPort* port = PortOf(*ctx);
  if (!port) return 1;
  FillAttr background;
  background.type = kFillUniform;
  background.colour = pic.backgroundGiven ? doc.currentState.ResolveColour(pic.backgroundColour)
                                          : host::CLR_COLORSPEC::MakeRGB(255, 255, 255);
  UdiPageRecord page;
  page.width = W;
  page.height = H;
  page.background = &background;
  // The answer is kept until the document properties are sent, so a refused page still sends them
  // before the callback fails.
  const int32_t answer = port->ObjectConductor(kUdiMsgBeginPage, &page);
  SendDocumentProperties(*ctx, *port);
  if (answer != kUdiOk) return 1;
  doc.currentState.clipRectangleEnabled = 1;
  return 0;
}

CgmCallbackResult OnEndPicture(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  if (!ctx->pass && ctx->inCurrentFile) return 1;
  WCGMDocument& doc = *ctx->document;
  // Open figures, text and structures are closed before the end-page message, so that they end
  // inside the page.
  if (CloseOpenFigures(*ctx)) return 1;
  CloseOpenTextStream(*ctx);
  if (doc.mode() != 1 && CloseOpenStructures(*ctx)) return 1;
  if (doc.mode() != 1) {
    ctx->pageBackground = 0;
    if (doc.firstPicture) {
      // Cleared before the message goes out, so it stays cleared even when the port refuses.
      doc.firstPicture = 0;
      DrawingPort* port = PortOf(*ctx);
      if (!port || port->ObjectConductor(kUdiMsgEndPage, nullptr) != kUdiOk) return 1;
    }
    return 0;
  }
  if (ctx->pass && ctx->pass->currentSymbol) {
    ImportPassContext& pass = *ctx->pass;
    SymbolRecord& sym = *pass.currentSymbol;
    // The symbol's own range: from its picture body to now.
    const uint64_t recorded = pass.primitives.size();
    const uint64_t first = sym.firstPrimitive;
    // A first index of 12 and 20 recorded give 8; a list shorter than at the start gives 0 instead
    // of wrapping.
    sym.primitiveCount = static_cast<uint32_t>(recorded >= first ? recorded - first : 0);
    pass.symbols.push_back(sym);
  }
  return 0;
}

}  // namespace cgmimport
