// The frame of the exported metafile: BEGIN METAFILE, the descriptor of the
// flavour, pictures, and the attribute writers that write a value only when
// it changed in the picture.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "codec/writer_elements.h"
#include "export/cgm_export.h"
#include "filter/filter_messages.h"
#include "host/mbkutils/app_version.h"
#include "host/mbkutils/date_time.h"
#include "model/cgm_string.h"

using namespace filter;

namespace {

constexpr std::u16string_view kIcnPrefix = u"ICN-";
constexpr size_t kGrexNameBytes = 33;
constexpr double kTwoTo31 = 2147483648.0;

// Clear-text precisions: the smallest and largest value, the digits.
constexpr int32_t kTextIntegerMin = -65534;
constexpr int32_t kTextIntegerMax = 65535;
constexpr int32_t kRealDigits = 8;
// Binary reals: floating point with 9 exponent and 23 fraction bits.
constexpr int32_t kRealExponentBits = 9;
constexpr int32_t kRealFractionBits = 23;
// Direct colours are written as 8-bit components (0 to 255), in both
// encodings.
constexpr int32_t kColourBits = 8;
constexpr uint32_t kColourComponentMax = 255;

// The result borrows the vector's buffer: the vector must stay alive and unchanged until the
// string has been written. An empty vector gives length 0 and a null pointer.
CgmString AsString(const std::vector<uint8_t>& bytes) {
  return {static_cast<uint32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
}

// Each field is quoted and followed by a blank, so Description can append its own directly. A
// flavour outside the cases and ranges gives an empty string.
std::u16string ProfileFields(uint32_t flavour) {
  auto field = [](std::u16string_view text) { return u"\"" + std::u16string(text) + u"\" "; };
  switch (flavour) {
    case kFlavourCgm1:
    case kFlavourCgm2:
    case kFlavourCgm3:
      return field(u"ProfileId:Model-Profile") + field(u"ProfileEd:1") + field(u"ColourClass:colour");
    case kFlavourActiveCgm:
      return field(u"ProfileId:ActiveCGM") + field(u"ProfileEd:1.0");
    case kFlavourWebCgm10:
    case kFlavourWebCgm20:
    case kFlavourWebCgm21: {
      static constexpr std::u16string_view kEd[] = {u"ProfileEd:1.0", u"ProfileEd:2.0", u"ProfileEd:2.1"};
      return field(u"ProfileId:WebCGM") + field(kEd[flavour - kFlavourWebCgm10]) + field(u"ColourClass:colour");
    }
    default:
      break;
  }
  // The range test and the subtraction both rely on the S1000D flavours being numbered without
  // holes: kFlavourS1000D23 + 3 picks the fourth entry, 4.1. A flavour added inside the range
  // needs its edition at the same position.
  if (flavour >= kFlavourS1000D23 && flavour <= kFlavourS1000D42) {
    static constexpr std::u16string_view kEd[] = {u"ProfileEd:2.3", u"ProfileEd:3.0", u"ProfileEd:4.0",
                                                  u"ProfileEd:4.1", u"ProfileEd:4.2"};
    return field(u"ProfileId:S1000D") + field(kEd[flavour - kFlavourS1000D23]) + field(u"ColourClass:colour");
  }
  if (flavour >= kFlavourGrex24 && flavour <= kFlavourGrex212) {
    static constexpr std::u16string_view kEd[] = {u"ProfileEd:2.4", u"ProfileEd:2.6",  u"ProfileEd:2.8",
                                                  u"ProfileEd:2.9", u"ProfileEd:2.10", u"ProfileEd:2.11",
                                                  u"ProfileEd:2.12"};
    return field(u"ProfileId:ATA GRAPHICS.GREXCHANGE") + field(kEd[flavour - kFlavourGrex24]) +
           field(u"ColourClass:colour");
  }
  return {};
}

// The metafile description: the profile's fields, the source and the date.
std::u16string Description(uint32_t flavour) {
  std::u16string text = ProfileFields(flavour);
  text += u"\"Source:";
  text += host::ApplicationName();
  text += u" Build ";
  text += host::ApplicationVersion();
  text += u"\" \"Date:";
  text += host::LocalDateISO8601();
  text += u"\"";
  return text;
}

int32_t ElementListGroup(uint32_t flavour) {
  switch (flavour) {
    case kFlavourCgm1: return kCgmDrawingPlus;
    case kFlavourCgm2: return kCgmVersion2;
    case kFlavourCgm3: return kCgmVersion3;
    default: return kCgmVersion4;
  }
}

// Copies the bytes instead of casting the address, so the field needs no particular alignment. The
// caller must make sure that a whole pointer can be read at the offset.
const void* ReadPointer(const void* data, size_t offset) {
  uintptr_t p;
  std::memcpy(&p, static_cast<const uint8_t*>(data) + offset, sizeof p);
  return reinterpret_cast<const void*>(p);
}

bool SameColour(const CgmColour& a, const CgmColour& b) {
  return a.direct == b.direct && a.c[0] == b.c[0] && a.c[1] == b.c[1] && a.c[2] == b.c[2];
}
// Compares only the member that the tag selects. Integer 5 and real 5.0 count as different because
// their tags differ.
bool SameVdc(const CgmVdc& a, const CgmVdc& b) {
  if (a.tag != b.tag) return false;
  return a.tag == kCgmVdcReal ? a.r == b.r : a.i == b.i;
}
bool SamePoint(const CgmPoint& a, const CgmPoint& b) { return SameVdc(a.x, b.x) && SameVdc(a.y, b.y); }

}  // namespace

// The escape for UTF-8 or UTF-16BE goes in front only when announce is set. An empty name succeeds
// with just the escape, or with no bytes at all. When the encoder fails, bytes may already hold
// the escape, so callers must not write it.
bool WCgmExport::EncodeName(std::u16string_view name, std::vector<uint8_t>* bytes, bool announce) const {
  bytes->clear();
  const uint32_t encoding = options_ ? options_->charEncoding : 0;
  if (announce && encoding == kCgmStringUtf8) bytes->assign(kEscapeUtf8, kEscapeUtf8 + 4);
  if (announce && encoding == kCgmStringUtf16Be) bytes->assign(kEscapeUtf16Be, kEscapeUtf16Be + 4);
  if (name.empty()) return true;
  uint32_t length = 0;
  std::unique_ptr<uint8_t[]> encoded = EncodeCgmString(name, &length, encoding);
  if (!encoded) return false;
  bytes->insert(bytes->end(), encoded.get(), encoded.get() + length);
  return true;
}

bool WCgmExport::WriteBeginMetafile(std::u16string_view name) {
  if (name.empty() || !writer_) {
    ReportError(record_, kMsgWriteError);
    return false;
  }
  std::u16string text(name);
  if (Traits().Has(kTraitS1000DName)) {
    // Dropping the prefix before adding it keeps it from doubling: both A1 and ICN-A1 end as
    // ICN-A1.
    if (text.starts_with(kIcnPrefix)) text.erase(0, kIcnPrefix.size());
    text.insert(0, kIcnPrefix);
  }
  std::vector<uint8_t> bytes;
  if (!EncodeName(text, &bytes, true)) {
    ReportError(record_, kMsgWriteError);
    return false;
  }
  // Counts encoded bytes, any escape included, so it must follow EncodeName: a 10-byte result
  // gains 23 blanks, one of 40 bytes is not cut.
  if (Traits().Has(kTraitGrexName) && bytes.size() < kGrexNameBytes) bytes.resize(kGrexNameBytes, 0x20);
  const CgmString str = AsString(bytes);
  return Written(CgmWriteStringElement(writer_, kCgmBegMf, &str));
}

// Writes the descriptor elements in a fixed order and stops at the first one that fails, leaving
// the earlier ones written. A flavour whose version is 0 writes nothing.
bool WCgmExport::WriteMetafileDescriptor() {
  const int32_t version = MetafileVersionOfFlavour(flavour_);
  if (version == 0 || !writer_) return false;
  const bool binary = CgmWriterIsBinary(writer_);
  const ProfileTraits& traits = Traits();
  CgmWriterHandle w = writer_;

  if (!Written(CgmWriteIntegerElement(w, kCgmMfVersion, version))) return false;
  uint32_t length = 0;
  std::unique_ptr<uint8_t[]> description = EncodeCgmString(Description(flavour_), &length, options_->charEncoding);
  if (!description) {
    ReportError(record_, kMsgWriteError);
    return false;
  }
  const CgmString descriptionString{length, description.get()};
  if (!Written(CgmWriteStringElement(w, kCgmMfDesc, &descriptionString))) return false;
  int32_t group = ElementListGroup(flavour_);
  const CgmElementList elements{1, &group};
  if (!Written(CgmWriteMfElemList(w, &elements))) return false;
  if (!Written(CgmWriteVdcType(w, vdcType_))) return false;
  const int32_t intBits = static_cast<int32_t>(traits.integerPrecision);
  const int32_t indexBits = static_cast<int32_t>(traits.indexPrecision);
  // The same two arguments carry different things in the two encodings: binary takes a width in
  // bits and 0, clear text the smallest and largest value.
  if (!Written(binary ? CgmWriteIntegerPrecElement(w, kCgmIntegerPrec, intBits, 0)
                      : CgmWriteIntegerPrecElement(w, kCgmIntegerPrec, kTextIntegerMin, kTextIntegerMax)))
    return false;
  // Shared by REAL PRECISION and the VDC REAL PRECISION in the defaults below, so that both
  // announce the same format.
  auto writeRealPrecision = [&](int32_t code) {
    return binary ? CgmWriteRealPrecElement(w, code, 0.0, kRealExponentBits, kRealFractionBits)
                  : CgmWriteRealPrecElement(w, code, kTextIntegerMin, kTextIntegerMax, kRealDigits);
  };
  if (!Written(writeRealPrecision(kCgmRealPrec))) return false;
  if (!Written(binary ? CgmWriteIndexPrec(w, indexBits, 0) : CgmWriteIndexPrec(w, kTextIntegerMin, kTextIntegerMax)))
    return false;
  // Binary states the bits of a component, clear text its largest value: 8 bits and 255 describe
  // the same range.
  if (!Written(CgmWriteIntegerElement(w, kCgmColrPrec, binary ? kColourBits : 255))) return false;
  if (!Written(CgmWriteIntegerElement(w, kCgmColrIndexPrec, binary ? 8 : 255))) return false;
  // Stated rather than left to the default: readers differ on the default
  // extent under a given precision, and map components through it.
  static const uint32_t kExtentMin[3] = {0, 0, 0};
  static const uint32_t kExtentMax[3] = {kColourComponentMax, kColourComponentMax, kColourComponentMax};
  if (!Written(CgmWriteColrValueExt(w, kExtentMin, kExtentMax))) return false;
  if (flavour_ != kFlavourCgm1 && !Written(CgmWriteIntegerElement(w, kCgmMaxColrIndex, 255))) return false;

  // The fonts really used are known only at the end: one blank name holds
  // the place.
  static const uint8_t kBlank = ' ';
  CgmString font{1, &kBlank};
  const CgmStringList fonts{1, &font};
  if (!Written(CgmWriteStringListElement(w, kCgmFontList, &fonts))) return false;

  // The character sets go into the list that the end writes.
  const uint32_t encoding = options_->charEncoding;
  const bool webCgm1 = flavour_ == kFlavourWebCgm10;
  std::vector<int32_t> rows;
  if (encoding == kCgmStringUtf8) rows = {webCgm1 ? 0 : 6};
  else if (encoding == kCgmStringUtf16Be) rows = {webCgm1 ? 1 : 7};
  else rows = {2, 3};
  for (int32_t row : rows)
    if (const CharsetDesignation* d = GetCharsetDesignation(row)) document_.metafile.AddCharSet(*d);

  if (!Written(CgmWriteCharCoding(w, document_.metafile.charCodingAnnouncer))) return false;
  if (!Written(CgmWriteBegMfDefaults(w))) return false;
  // VDC REAL PRECISION is a control element, not a descriptor element, so it can stand here only
  // inside the metafile defaults.
  if (!Written(writeRealPrecision(kCgmVdcRealPrec))) return false;
  if (!Written(CgmWriteEndMfDefaults(w))) return false;
  if (flavour_ != kFlavourCgm1) {
    const CgmVdc* e = document_.metafile.maxVdcExtent;
    const CgmPoint extent[2] = {{e[0], e[1]}, {e[2], e[3]}};
    if (!Written(CgmWriteTwoPointElement(w, kCgmMaxVdcExt, extent))) return false;
  }
  return true;
}

// Applies an affine map, with a, b, c giving x and d, e, f giving y. With a = 2, b = 0 and c = 10,
// host x 5 becomes 20.
CgmPoint WCgmExport::HostToVdcPoint(int32_t x, int32_t y) const {
  const double px = static_cast<double>(x), py = static_cast<double>(y);
  return {VdcReal(hostToVdc_.a * px + hostToVdc_.b * py + hostToVdc_.c),
          VdcReal(hostToVdc_.d * px + hostToVdc_.e * py + hostToVdc_.f)};
}

// The first corner takes left and bottom, the second right and top. OnBeginPage takes minima from
// the first and maxima from the second, so their order matters.
void WCgmExport::PictureExtentFromPage(CgmPoint extent[2]) const {
  const HostRect page = record_ ? record_->GetPageRect() : HostRect{};
  extent[0] = HostToVdcPoint(page.left, page.bottom);
  extent[1] = HostToVdcPoint(page.right, page.top);
}

// The background has to be stored first because OpenPicture writes it. A null page, or a fill that
// is missing or not uniform, keeps the colour held before.
int32_t WCgmExport::OnBeginPage(const void* page) {
  if (page) {
    // The fill pointer is read 24 bytes into the page record, so this offset must follow any
    // change of the host's layout.
    const auto* fill = static_cast<const VGE_FILL*>(ReadPointer(page, 24));
    if (fill && fill->type == kFillUniform) {
      const ExportRgb rgb = ToRgb(fill->colour);
      document_.currentPicture.backgroundColour = DirectColour(rgb.r, rgb.g, rgb.b);
    }
  }
  // While busy_ is set the background is still taken over, but no extent changes and no picture
  // opens.
  if (busy_) return 0;
  CgmPoint extent[2];
  PictureExtentFromPage(extent);
  CgmVdc* m = document_.metafile.maxVdcExtent;
  // Grows the box to the union of the pages: x from 0 to 100 and a page from -10 to 90 give -10 to
  // 100. Both operands go through double, so integer and real values mix.
  m[0] = VdcReal(std::min(VdcToDouble(m[0]), VdcToDouble(extent[0].x)));
  m[1] = VdcReal(std::min(VdcToDouble(m[1]), VdcToDouble(extent[0].y)));
  m[2] = VdcReal(std::max(VdcToDouble(m[2]), VdcToDouble(extent[1].x)));
  m[3] = VdcReal(std::max(VdcToDouble(m[3]), VdcToDouble(extent[1].y)));
  pageOpen_ = 1;
  (void)OpenPicture();
  return 0;
}

void WCgmExport::ApplyPageSizeBound() {
  if (!record_) return;
  const HostRect size = record_->GetPageSizeRect();
  // Converting the first operand makes the subtraction run in double, where coordinates far apart
  // cannot overflow. A width of 508000 gives 508000 / 2 / 254000 = 1, times 25.4 = 25.4.
  const double w = std::fabs((static_cast<double>(size.right) - size.left) / 2.0 / 254000.0) * 25.4;
  const double h = std::fabs((static_cast<double>(size.bottom) - size.top) / 2.0 / 254000.0) * 25.4;
  // A page without width or height stops here, before the divisions by w and h.
  if (!(w > 0.0 && h > 0.0)) return;
  double& f = document_.currentPicture.metricScaleFactor;
  const double k = std::min(f * kTwoTo31 / w, f * kTwoTo31 / h);
  if (f * k < f) {
    hostToVdc_.a *= k;
    hostToVdc_.e *= k;
    f *= k;
  }
}

// The order follows the CGM structure: BEGIN PICTURE, the picture descriptor elements, BEGIN
// PICTURE BODY, then control and attribute elements. A failed write returns at once, with the
// elements before it already written.
bool WCgmExport::OpenPicture() {
  if (!WriteBeginPicture()) return false;
  // Set only now because WriteBeginPicture reads the old value to choose between opening the
  // background picture and ending it.
  pictureOpen_ = 1;
  ApplyPageSizeBound();
  CgmWriterHandle w = writer_;
  PictureDescriptor& picture = document_.currentPicture;
  if (!Written(CgmWriteScaleMode(w, picture.scaleMode, picture.metricScaleFactor))) return false;
  // The option counts only while no mode is stacked; WriteBeginPictureBody then pushes this value
  // as the first entry.
  if (colourModes_.empty()) picture.colourSelectionMode = options_->colorMode;
  if (!Written(CgmWriteModeElement(w, kCgmColrMode, GetColourSelectionMode()))) return false;
  if (!Written(CgmWriteModeElement(w, kCgmLineWidthMode, picture.lineWidthMode))) return false;
  if (!Written(CgmWriteModeElement(w, kCgmMarkerSizeMode, picture.markerSizeMode))) return false;
  if (!Written(CgmWriteModeElement(w, kCgmEdgeWidthMode, picture.edgeWidthMode))) return false;
  CgmPoint extent[2];
  // Computed after ApplyPageSizeBound, which may change the map. The same corners are kept in the
  // picture as left, bottom, right, top.
  PictureExtentFromPage(extent);
  picture.vdcExtent[0] = extent[0].x;
  picture.vdcExtent[1] = extent[0].y;
  picture.vdcExtent[2] = extent[1].x;
  picture.vdcExtent[3] = extent[1].y;
  if (!Written(CgmWriteTwoPointElement(w, kCgmVdcExt, extent))) return false;
  // BACKGROUND COLOUR is a direct colour in CGM whatever the selection mode. Working on a copy
  // leaves the picture's own colour as it was.
  CgmColour background = picture.backgroundColour;
  background.direct = 1;
  if (!Written(CgmWriteColourElement(w, kCgmBackColr, &background))) return false;
  if (flavour_ >= kFlavourCgm3 && !Written(CgmWriteModeElement(w, kCgmIntStyleMode, picture.interiorStyleMode)))
    return false;
  if (!WriteBeginPictureBody()) return false;
  const bool binary = CgmWriterIsBinary(w);
  if (!Written(binary ? CgmWriteRealPrecElement(w, kCgmVdcRealPrec, 0.0, kRealExponentBits, kRealFractionBits)
                      : CgmWriteRealPrecElement(w, kCgmVdcRealPrec, kTextIntegerMin, kTextIntegerMax, kRealDigits)))
    return false;
  document_.currentState.restrictedTextType = 2;
  return WriteRestrictedTextType();
}

bool WCgmExport::WriteBeginPicture() {
  if (!writer_) return false;
  // A new picture returns a reader's attributes to their defaults. Without this reset, a value
  // equal to the last one of the previous picture would be skipped and the reader would draw with
  // its default.
  cache_ = ExportAttributeCache{};
  // A reader starts every picture with TRANSPARENCY at its default (off).
  transparencyOn_ = 0;
  lastLens_ = 0;
  hatchTransparency_ = false;
  std::u16string name;
  // The background takes two calls. With no picture open, the first names the background picture;
  // the next, finding it open, writes END PICTURE, clears the flag and starts the picture with the
  // pending name.
  if (backgroundPicture_) {
    if (!pictureOpen_) {
      name = u"MABRIKPageBkGrd";
    } else {
      // Ended here and not through WriteEndPicture, so the colour mode stack is left alone.
      if (!Written(CgmWriteNoParamElement(writer_, kCgmEndPic))) return false;
      pictureOpen_ = 0;
      backgroundPicture_ = 0;
      name = pendingPictureName_;
    }
  } else {
    name = pendingPictureName_;
  }
  std::vector<uint8_t> bytes;
  if (!EncodeName(name, &bytes, false)) {
    ReportError(record_, kMsgWriteError);
    return false;
  }
  if (name == u"MABRIKPageBkGrd") pendingPictureName_.clear();
  const CgmString str = AsString(bytes);
  return Written(CgmWriteStringElement(writer_, kCgmBegPic, &str));
}

bool WCgmExport::WriteBeginPictureBody() {
  if (!Written(CgmWriteNoParamElement(writer_, kCgmBegPicBody))) return false;
  if (colourModes_.empty()) colourModes_.push_back({document_.currentPicture.colourSelectionMode, false});
  // Mode 0 is indexed colour, whose table is started before the default colours are written. A
  // failure there returns before pictureBodyBegun_ is set.
  if (GetColourSelectionMode() == 0 && !StartColourTable()) return false;
  WriteDefaultColours();
  pictureBodyBegun_ = 1;
  return true;
}

// Clears pictureOpen_ before the write, so the picture counts as closed even when END PICTURE
// fails.
bool WCgmExport::WriteEndPicture() {
  if (!writer_) return false;
  PopColourSelectionMode();
  pictureOpen_ = 0;
  return Written(CgmWriteNoParamElement(writer_, kCgmEndPic));
}

// ActiveCGM has no figures: its shapes stand alone.
bool WCgmExport::WriteBeginFigure() {
  return flavour_ == kFlavourActiveCgm || Written(CgmWriteNoParamElement(writer_, kCgmBegFigure));
}
bool WCgmExport::WriteEndFigure() {
  return flavour_ == kFlavourActiveCgm || Written(CgmWriteNoParamElement(writer_, kCgmEndFigure));
}

// ---- Attribute writers ----------------------------------------------------------

namespace {

// Writes a value only when it differs from the cached one: with 1 cached, the values 1, 2, 2 cause
// one write. The writer returns 0 for success; anything else is reported and gives false.
template <typename T, typename Same, typename Write>
bool CachedWrite(WCgmExport& e, T& cached, const T& value, Same same, Write write) {
  if (same(cached, value)) return true;
  cached = value;
  if (write() == 0) return true;
  filter::ReportError(e.Record(), kMsgWriteError);
  return false;
}

bool SameInt(int32_t a, int32_t b) { return a == b; }

}  // namespace

// The type is looked up through the document before it is compared, so a changed source with the
// same outcome writes nothing.
bool WCgmExport::WriteLineType() {
  const int32_t v = document_.currentState.GetLineType(document_);
  return CachedWrite(*this, cache_.lineType, v, SameInt, [&] { return CgmWriteIntegerElement(writer_, kCgmLineType, v); });
}
bool WCgmExport::WriteLineColour() {
  const CgmColour v = document_.currentState.GetBundledLineColour(document_);
  return CachedWrite(*this, cache_.lineColour, v, SameColour, [&] { return CgmWriteColourElement(writer_, kCgmLineColr, &v); });
}
bool WCgmExport::WriteTextColour() {
  const CgmColour v = document_.currentState.textColour;
  return CachedWrite(*this, cache_.textColour, v, SameColour, [&] { return CgmWriteColourElement(writer_, kCgmTextColr, &v); });
}
bool WCgmExport::WriteCharSetIndex() {
  const int32_t v = document_.currentState.charSetIndex;
  return CachedWrite(*this, cache_.charSetIndex, v, SameInt, [&] { return CgmWriteIntegerElement(writer_, kCgmCharSetIndex, v); });
}
bool WCgmExport::WriteAltCharSetIndex() {
  const int32_t v = document_.currentState.altCharSetIndex;
  return CachedWrite(*this, cache_.altCharSetIndex, v, SameInt,
                     [&] { return CgmWriteIntegerElement(writer_, kCgmAltCharSetIndex, v); });
}
bool WCgmExport::WriteInteriorStyle() {
  const int32_t v = document_.currentState.interiorStyle;
  return CachedWrite(*this, cache_.interiorStyle, v, SameInt,
                     [&] { return CgmWriteIntStyle(writer_, static_cast<uint32_t>(v)); });
}
bool WCgmExport::WriteFillColour() {
  const CgmColour v = document_.currentState.fillColour;
  return CachedWrite(*this, cache_.fillColour, v, SameColour, [&] { return CgmWriteColourElement(writer_, kCgmFillColr, &v); });
}
bool WCgmExport::WriteHatchIndex() {
  const int32_t v = document_.currentState.hatchIndex;
  return CachedWrite(*this, cache_.hatchIndex, v, SameInt, [&] { return CgmWriteIntegerElement(writer_, kCgmHatchIndex, v); });
}
bool WCgmExport::WritePatternIndex() {
  const int32_t v = document_.currentState.patternIndex;
  return CachedWrite(*this, cache_.patternIndex, v, SameInt, [&] { return CgmWriteIntegerElement(writer_, kCgmPatIndex, v); });
}
bool WCgmExport::WriteEdgeType() {
  // Edges have cache entries of their own, so an edge type equal to the line type is still
  // written.
  const int32_t v = document_.currentState.GetEdgeType(document_);
  return CachedWrite(*this, cache_.edgeType, v, SameInt, [&] { return CgmWriteIntegerElement(writer_, kCgmEdgeType, v); });
}
bool WCgmExport::WriteEdgeColour() {
  const CgmColour v = document_.currentState.GetBundledEdgeColour(document_);
  return CachedWrite(*this, cache_.edgeColour, v, SameColour, [&] { return CgmWriteColourElement(writer_, kCgmEdgeColr, &v); });
}
bool WCgmExport::WriteEdgeVisibility() {
  const int32_t v = document_.currentState.edgeVisibility;
  return CachedWrite(*this, cache_.edgeVisibility, v, SameInt,
                     [&] { return CgmWriteOnOffElement(writer_, kCgmEdgeVis, static_cast<uint32_t>(v)); });
}
bool WCgmExport::WriteFillReferencePoint() {
  const std::array<CgmVdc, 2> p = document_.currentState.GetFillReferencePoint(document_);
  // Turned to reals before comparing, since SameVdc treats an integer and a real of equal value as
  // different.
  const CgmPoint v{VdcReal(VdcToDouble(p[0])), VdcReal(VdcToDouble(p[1]))};
  return CachedWrite(*this, cache_.fillReferencePoint, v, SamePoint, [&] { return CgmWriteFillRefPt(writer_, &v); });
}
bool WCgmExport::WritePatternSize() {
  const std::array<CgmVdc, 4> s = document_.currentState.GetPatternSize(document_);
  const CgmPoint v[2] = {{s[0], s[1]}, {s[2], s[3]}};
  // The element carries both vectors, so a change in either writes the two together.
  if (SamePoint(cache_.patternSize[0], v[0]) && SamePoint(cache_.patternSize[1], v[1])) return true;
  cache_.patternSize[0] = v[0];
  cache_.patternSize[1] = v[1];
  return Written(CgmWriteTwoPointElement(writer_, kCgmPatSize, v));
}
bool WCgmExport::WriteLineJoin() {
  // Flavours numbered below kFlavourCgm3, and ActiveCGM, get no line join; true tells the caller
  // that nothing went wrong, and the cache stays untouched.
  if (flavour_ < kFlavourCgm3 || flavour_ == kFlavourActiveCgm) return true;
  const int32_t v = document_.currentState.lineJoin;
  return CachedWrite(*this, cache_.lineJoin, v, SameInt, [&] { return CgmWriteIntegerElement(writer_, kCgmLineJoin, v); });
}
bool WCgmExport::WriteRestrictedTextType() {
  // Tests only the flavour's number, without the ActiveCGM exception of the two join writers.
  if (flavour_ < kFlavourCgm3) return true;
  const int32_t v = document_.currentState.restrictedTextType;
  return CachedWrite(*this, cache_.restrictedTextType, v, SameInt,
                     [&] { return CgmWriteIntegerElement(writer_, kCgmRestrTextType, v); });
}
bool WCgmExport::WriteEdgeJoin() {
  // Leaves out the same flavours as WriteLineJoin, so line and edge joins appear in the same
  // settings.
  if (flavour_ < kFlavourCgm3 || flavour_ == kFlavourActiveCgm) return true;
  const int32_t v = document_.currentState.edgeJoin;
  return CachedWrite(*this, cache_.edgeJoin, v, SameInt, [&] { return CgmWriteIntegerElement(writer_, kCgmEdgeJoin, v); });
}
