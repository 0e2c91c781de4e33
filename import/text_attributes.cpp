/*
 * Converts the document's current text state into host geometry and host style records.
 * ApplyTextAttributes is the centre: it settles one code page, has MapTextFont find the host font
 * for it, and fills the slot that TextSlotOf picks. The geometry functions share CharHeightVdc and
 * the cell ratio, so height and alignment agree. ApplyTextVerticalAlignment works on a VDC
 * position and must run before the point is transformed, while GetTextMatrix takes a position
 * already in host units. Mapping a font also updates the document's font records and mapping
 * session.
 */
#include "import/text_attributes.h"

#include <cmath>

#include "host/mbkintl/glb_lang.h"
#include "import/font_matching.h"
#include "model/document.h"

namespace cgmimport {

namespace {

// A VDC type above 1 gives height 0, which also makes the alignment offsets zero.
double CharHeightVdc(const WGraphicState& state, const WCGMDocument& doc) {
  return doc.metafile.vdcType > 1 ? 0.0 : VdcToDouble(state.charHeight);
}

// A unit vector, or the fallback when the vector has no direction.
void Normalise(double* x, double* y, double fx, double fy) {
  const double len = std::hypot(*x, *y);
  // Written as a negated test so that a NaN length takes the fallback too.
  if (!(len > 0.0) || !std::isfinite(len)) {
    *x = fx;
    *y = fy;
    return;
  }
  *x /= len;
  *y /= len;
}

// The coordinate keeps its tag; an integer one loses the fraction of the sum.
void MoveBy(CgmVdc* v, double offset) {
  if (offset == 0.0) return;
  if (v->tag == kCgmVdcReal) v->r += offset;
  else v->i = TruncateToInt32(static_cast<double>(v->i) + offset);
}

// Font numbers count from 1, and one outside the list falls back to the first font. With an empty
// list the result is the default font, which may be null, so callers must check.
FontRecord* FontOfNumber(WCGMDocument& doc, int64_t number) {
  auto& fonts = doc.fontMatch.fonts;
  if (fonts.empty()) return doc.fontMatch.defaultFont.get();
  if (number >= 1 && number <= static_cast<int64_t>(fonts.size())) return &fonts[static_cast<size_t>(number - 1)];
  return &fonts.front();
}

// Each type owns a three-bit field, at bits 18, 21 and 24. The upper two bits are cleared and the
// lowest set, so different types combine without disturbing each other.
void ApplyScore(uint32_t* flags, int32_t type) {
  switch (type) {
    case 1: *flags = (*flags & ~0x180000u) | 0x40000u; break;
    case 2: *flags = (*flags & ~0xC00000u) | 0x200000u; break;
    case 3: *flags = (*flags & ~0x6000000u) | 0x1000000u; break;
    default: break;
  }
}

uint32_t HostAlignment(int32_t horizontal) {
  switch (horizontal) {
    case 2: return kTextAlignCentre;
    case 3: return kTextAlignRight;
    case 4: return kTextAlignForce;
    default: return kTextAlignLeft;
  }
}

}  // namespace

int32_t ToMillionthsRounded(double x) { return RoundToInt32(x * 1e6); }

int32_t GetCharHeightHost(const WGraphicState& state, const WCGMDocument& doc) {
  const double h = CharHeightVdc(state, doc);
  const Matrix2x3& m = doc.widthMatrix;
  // This is the second matrix row applied to (h, h / 0.72). With d and f 0 and e 1, a height of 72
  // gives a cell of 100.
  return TruncateToInt32(h * m.d + (h / kCharCellRatio) * m.e + m.f);
}

// The axis signs are applied before normalising. With signs a = 1 and e = -1, up (0, 2) becomes
// (0, -1) and base (2, 0) stays along x as (1, 0).
Matrix2x3 GetTextMatrix(const WGraphicState& state, const WCGMDocument& doc, double x, double y) {
  const Matrix2x3& sign = doc.axisSignMatrix;
  double upX = VdcToDouble(state.charOrientation[0]) * sign.a, upY = VdcToDouble(state.charOrientation[1]) * sign.e;
  double baseX = VdcToDouble(state.charOrientation[2]) * sign.a,
         baseY = VdcToDouble(state.charOrientation[3]) * sign.e;
  Normalise(&upX, &upY, 0.0, sign.e < 0 ? -1.0 : 1.0);
  Normalise(&baseX, &baseY, sign.a < 0 ? -1.0 : 1.0, 0.0);
  return Matrix2x3{baseX, upX, x, baseY, upY, y};
}

void ApplyTextVerticalAlignment(const WGraphicState& state, const WCGMDocument& doc, CgmPoint* position) {
  const double h = CharHeightVdc(state, doc);
  // For h = 72 the cell is 100, so the offsets are -86 for top, -72 for cap, -36 for half and +14
  // for bottom.
  const double cell = h / kCharCellRatio;
  double offset = 0.0;
  switch (state.textAlignment.vertical) {
    case 1: offset = -(h + (cell - h) / 2.0); break;  // top
    case 2: offset = -h; break;                       // cap
    case 3: offset = -h / 2.0; break;                 // half
    case 5: offset = (cell - h) / 2.0; break;         // bottom
    default: return;                                  // normal, base, continuous
  }
  // Along the up vector: rotated, flipped or sheared text moves across its
  // own base line, not down the page.
  double upX = VdcToDouble(state.charOrientation[0]), upY = VdcToDouble(state.charOrientation[1]);
  // The fallback is plain up, without an axis sign, because the position is still in VDC.
  Normalise(&upX, &upY, 0.0, 1.0);
  MoveBy(&position->x, offset * upX);
  MoveBy(&position->y, offset * upY);
}

uint32_t CurrentCharSetCodePage(const WCGMDocument& doc) {
  uint32_t kind = kTextCodePage, codePage = 1252;
  ResolveCharacterSet(doc, static_cast<int64_t>(doc.charSetBase) + doc.currentState.charSetIndex, &kind, &codePage);
  return codePage;
}

int32_t MapTextFont(ImportCallbackContext& ctx, uint32_t* style, const uint32_t* codePage) {
  WCGMDocument& doc = *ctx.document;
  const WGraphicState& s = doc.currentState;
  int64_t number = static_cast<int64_t>(doc.fontBase) + s.textFontIndex;
  // A bundle's font index replaces the whole number, font base included; if the bundle is not
  // found, the state's own number stands.
  if (s.IsBundled(kAsfTextFontIndex))
    if (const TextBundle* b = doc.currentPicture.GetTextBundle(s.textBundleIndex)) number = b->fontIndex;
  const uint32_t cp = codePage ? *codePage : CurrentCharSetCodePage(doc);
  *style = kStyleNormal;
  FontRecord* record = FontOfNumber(doc, number);
  if (!record) return -1;
  // The record learns its style and base-font name on first use.
  FontRecord& font = *record;
  FontMapper* mapper = ctx.host ? ctx.host->fonts : nullptr;
  const int32_t mapping = AddFontToMapping(doc.fontMapSession, mapper, font, cp);
  // Set before the failure returns below, so a caller that gets -1 still has the requested style.
  if (font.styleFlags) *style = *font.styleFlags;
  if (mapping < 0 || !doc.fontMapSession.active || !mapper) return -1;
  int32_t hostFont = -1;
  uint32_t hostStyle = 0;
  if (!mapper->GetFontMapping(doc.fontMapSession.fontMapList, mapping, &hostFont, &hostStyle)) return -1;
  *style = hostStyle;
  return hostFont;
}

int TextSlotOf(uint32_t codePage) {
  host::CGlbLang lang;
  lang.SetFromCodePage(codePage);
  const uint32_t category = lang.GetLangCat();
  return category == 0 ? 0 : category == 1 ? 1 : 2;
}

void ApplyTextAttributes(ImportCallbackContext& ctx, TextStyle& style, const uint32_t* codePage, int32_t height) {
  WCGMDocument& doc = *ctx.document;
  const WGraphicState& s = doc.currentState;
  style.outline = OutlineAttr{};
  style.outline.type = kOutlineNone;
  style.fill = FillAttr{};
  style.fill.type = kFillUniform;
  style.fill.colour = s.ResolveColour(s.textColour);

  // Resolved once, so that the font mapping and the slot choice use the same code page.
  const uint32_t cp = codePage ? *codePage : CurrentCharSetCodePage(doc);
  uint32_t fontStyle = kStyleNormal;
  const int32_t font = MapTextFont(ctx, &fontStyle, &cp);
  TextFontSlot& slot = style.slots[TextSlotOf(cp)];
  // A failed mapping (-1) is stored as 0, which MeasureWidth treats as a font it cannot measure.
  slot.font = font > 0 ? font : 0;
  slot.style = fontStyle & kStyleMask;
  slot.size = height;

  const double spacing = std::isfinite(s.charSpacing) ? s.charSpacing : 0.0;
  // A spacing of 0.25 gives 1500000 here and 250000 in the next pair; a spacing of 0 gives
  // 1000000, a factor of 1.
  style.spacing[0] = style.spacing[1] = RoundToInt32((2.0 * spacing + 1.0) * 1e6);
  style.spacing[2] = style.spacing[3] = RoundToInt32(spacing * 1e6);
  style.spacing[4] = 1000000;
  style.spacing[5] = 0;
  style.reverse = s.textPath == 1 ? 1 : 0;
  style.alignment = HostAlignment(s.textAlignment.horizontal);
  // Flags are added to those already in the slot, so the caller should pass a fresh style.
  for (const CgmScoreType& score : s.textScoreTypes)
    if (score.flag == 1) ApplyScore(&slot.flags, score.type);
  style.codePage = cp;
  host::CGlbLang lang;
  // The language follows the mapping session's code page, not cp, so it must be read after
  // MapTextFont.
  lang.SetFromCodePage(doc.fontMapSession.codePage);
  style.language = lang.GetLanguageId();
}

}  // namespace cgmimport
