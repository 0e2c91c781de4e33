// Text objects: the host's text requests fill a run collector; at the end of
// the object every run becomes one RESTRICTED TEXT, continued by APPEND TEXT
// where its style changes, with its font, character sets and colours.
#include <cmath>
#include <cstring>
#include <new>

#include "codec/writer_elements.h"
#include "export/cgm_export.h"
#include "filter/filter_messages.h"
#include "filter/profile_traits.h"
#include "host/fenfnt/font_access.h"
#include "host/fenfnt/font_faces.h"
#include "host/mbkintl/system_code_page.h"
#include "model/base_fonts.h"
#include "model/cgm_string.h"
#include "platform/code_page.h"

using namespace filter;

namespace {

// TextBytes sends this code page to SymbolBytes; the others go to the platform's converter.
constexpr uint32_t kCodePageSymbol = 42;
constexpr uint32_t kCodePage1252 = 1252;
constexpr uint32_t kCodePageLatin1 = 28591;
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kCharHeightRatio = 0.72;

// Bytes 0x80 to 0x9F of code page 1252 have no place in the ISO 8859 sets;
// each becomes the nearest plain character, or a blank.
constexpr char kC1Replacement[32] = {' ', ' ', ',', ' ', ',', '.', '+', ' ', ' ', '%', ' ', '<', ' ', ' ', ' ', ' ',
                                     ' ', '\'', '\'', '"', '"', '.', '-', '-', ' ', ' ', ' ', '>', ' ', ' ', ' ', ' '};

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5)
// alone would give -2.
double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

int32_t RoundToI32(double v) {
  const double r = RoundHalfAway(v);
  // The comparisons are negated so that a NaN fails the first one and ends as INT32_MIN; casting a
  // NaN or a value out of range would be undefined.
  if (!(r > -2147483648.0)) return INT32_MIN;
  if (!(r < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(r);
}

// Drops the fraction towards zero, so -7.9 gives -7, with the same clamping and NaN handling as
// RoundToI32.
int32_t TruncToI32(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

std::u16string WideOf(const std::vector<host::CGlbChar>& text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (const host::CGlbChar& c : text) wide.push_back(c.ch);
  return wide;
}

// The bytes of a symbol font: its characters sit at their low byte, or in
// the private range U+F000 to U+F0FF; anything else has no byte.
bool SymbolBytes(const std::u16string& wide, std::string* out) {
  out->clear();
  for (char16_t c : wide) {
    if (c < 0x100) out->push_back(static_cast<char>(c));
    else if (c >= 0xF000 && c <= 0xF0FF) out->push_back(static_cast<char>(c & 0xFF));
    else out->push_back('?');
  }
  return true;
}

// Leaves out the control bytes, 0x7F to 0xA0, and 0xFF.
bool InIso8859Range(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); }

bool TextBytes(const std::u16string& wide, uint32_t codePage, std::string* out) {
  if (codePage == kCodePageSymbol) return SymbolBytes(wide, out);
  return platform::WideToMultiByte(codePage, wide, out);
}

// The buffer has one more byte for a closing zero that the length does not count. An empty string
// still gets a buffer, so null means only that the allocation failed.
std::unique_ptr<uint8_t[]> CopyBytes(const std::string& s, uint32_t* length) {
  auto bytes = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[s.size() + 1]);
  if (!bytes) return nullptr;
  if (!s.empty()) std::memcpy(bytes.get(), s.data(), s.size());
  bytes[s.size()] = 0;
  *length = static_cast<uint32_t>(s.size());
  return bytes;
}

// The coordinates are widened to double before the subtraction, so points far apart cannot
// overflow the integer type.
int32_t DistanceBetween(const TextGlyphItem& a, const TextGlyphItem& b) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  return RoundToI32(std::sqrt(dx * dx + dy * dy));
}

// Decides where PIEndTextObject may continue a run by an append. The font parameter and face name
// are not compared.
bool SameStyle(const TextRunStyle& a, const TextRunStyle& b) {
  return a.attributesIndex == b.attributesIndex && a.fontIndex == b.fontIndex && a.fontId == b.fontId &&
         a.size == b.size;
}

}  // namespace

// ---- Requests ---------------------------------------------------------------

bool WCgmExport::WriteTextFrame(bool rightToLeft, double spacing, int32_t horizontal) {
  WGraphicState& state = document_.currentState;
  state.textPath = rightToLeft ? 1 : 0;
  state.charSpacing = spacing;
  state.textAlignment = CgmTextAlignment{horizontal, 0, 0.0, 0.0};
  return Written(CgmWriteTextPath(writer_, static_cast<uint32_t>(state.textPath))) &&
         Written(CgmWriteRealElement(writer_, kCgmCharSpace, spacing)) &&
         Written(CgmWriteTextAlign(writer_, &state.textAlignment));
}

// Plays a whole text object from a single record: begin, font, glyphs, line and end, in the order
// the separate requests would come. The first step that fails ends it with its own code.
int32_t WCgmExport::PIOutputText(const PITextRecord* text) {
  if (aps_->FlushPending() != 0) return 100;
  if (!text) {
    ReportError(record_, kMsgInvalidData);
    return 100;
  }
  if (!textCollector_) {
    textCollector_.reset(new (std::nothrow) WTextRunCollector(record_));
    if (!textCollector_) return 201;
  }
  if (!WriteTextFrame(false, 0.0, 0)) return 100;

  PIBeginTextRecord begin;
  begin.attributes = reinterpret_cast<const DISPATTRIB*>(static_cast<uintptr_t>(text->attributes));
  begin.matrix = reinterpret_cast<const double*>(static_cast<uintptr_t>(text->matrix));
  begin.extra = text->extra;
  if (int32_t r = PIBeginTextObject(&begin); r != 0) return r;

  PIFontRecord font;
  font.value = text->attributes;
  font.fontId = static_cast<int32_t>(text->fontId);
  font.styleFlags = text->styleFlags;
  font.fontParameter = text->fontParameter;
  font.size = static_cast<int32_t>(text->size);
  if (int32_t r = PISetTextFont(&font); r != 0) return r;

  PI_ATEXT runs;
  runs.glyphCount = text->glyphCount;
  runs.glyphs = text->glyphs;
  runs.context = text->context;
  runs.points = nullptr;
  if (int32_t r = PIOutputGlyphRuns(&runs); r != 0) return r;
  if (int32_t r = PINewTextLine(); r != 0) return r;
  return PIEndTextObject();
}

int32_t WCgmExport::PISetTextAttributes(void* data) {
  if (!data) {
    ReportError(record_, kMsgWriteError);
    return 100;
  }
  // A fresh collector drops the runs, attributes and font of any object that was not ended.
  textCollector_.reset(new (std::nothrow) WTextRunCollector(record_));
  if (!textCollector_) {
    ReportError(record_, kMsgWriteError);
    return 100;
  }
  uint32_t reverse = 0;
  int32_t spacing = 0;
  std::memcpy(&reverse, static_cast<const uint8_t*>(data) + 1192, sizeof reverse);
  std::memcpy(&spacing, static_cast<const uint8_t*>(data) + 80, sizeof spacing);
  textNoFill_ = false;
  // The spacing arrives in millionths, so 250000 becomes 0.25.
  return WriteTextFrame(reverse != 0, spacing / 1000000.0, 1) ? 0 : 100;
}

int32_t WCgmExport::PIBeginTextObject(const PIBeginTextRecord* record) {
  // Text without a fill is not drawn. The flag makes the font, glyph, line and end requests pass
  // over the object while still reporting success, until PISetTextAttributes clears it.
  if (!record || !record->attributes || !record->attributes->fill || record->attributes->fill->type == kFillNone) {
    textNoFill_ = true;
    return 0;
  }
  // Runs need somewhere to go even when the host sent no text attributes.
  if (!textCollector_) {
    textCollector_.reset(new (std::nothrow) WTextRunCollector(record_));
    if (!textCollector_) {
      ReportError(record_, kMsgOutOfMemory);
      return 100;
    }
  }
  textCollector_->SetRunAttributes(*record);
  const double* m = record->matrix;
  if (m) {
    // The host matrix is two rows of three. Its linear part is kept here and its shift, m[2] and
    // m[5], is cut to whole host units; WriteTextPiece joins the two again for each position.
    textMatrix_[0] = m[0], textMatrix_[1] = m[1], textMatrix_[2] = m[3], textMatrix_[3] = m[4];
    textOffset_[0] = TruncToI32(m[2]);
    textOffset_[1] = TruncToI32(m[5]);
  } else {
    textMatrix_[0] = 1.0, textMatrix_[1] = 0.0, textMatrix_[2] = 0.0, textMatrix_[3] = 1.0;
    textOffset_[0] = textOffset_[1] = 0;
  }
  return 0;
}

int32_t WCgmExport::PISetTextFont(const PIFontRecord* font) {
  if (!font) return 0;
  const bool rtl = VFMIsRTLFont(font->fontId, 0);
  document_.currentState.textPath = rtl ? 1 : 0;
  // The path is written at once, even for text without a fill, whereas the font only goes to the
  // collector and is written with its runs.
  if (!Written(CgmWriteTextPath(writer_, rtl ? 1u : 0u))) return 100;
  if (!textNoFill_ && textCollector_) textCollector_->SetRunFont(*font);
  return 0;
}

int32_t WCgmExport::PISetTextMode(uint32_t) { return 0; }

int32_t WCgmExport::PIOutputGlyphRuns(const PI_ATEXT* text) {
  if (textNoFill_ || !text) return 0;
  // A new line starts its runs afresh; the collector keeps the line state.
  if (textCollector_) (void)textCollector_->TakeNewLineFlag();
  return OutputTextGlyphRuns(text);
}

bool WCgmExport::PIDTOutputGlyphRun(const host::CGlbChar* glyphs, size_t count, const POINT* points, bool reverse) {
  // Without a collector the glyphs are dropped and the call still counts as done; only the
  // collector itself can refuse a run, when it has no glyphs.
  if (!textCollector_) return true;
  return textCollector_->AddGlyphRun(glyphs, count, points, reverse);
}

int32_t WCgmExport::PINewTextLine() {
  if (!textNoFill_ && textCollector_) textCollector_->NewLine();
  return 0;
}

int32_t WCgmExport::PIGetRunFontParam() {
  return textCollector_ ? static_cast<int32_t>(textCollector_->FontParameter()) : 0;
}

int32_t WCgmExport::PIGetRunFontSize() { return textCollector_ ? textCollector_->FontSize() : 0; }

// ---- End of a text object ------------------------------------------------------

int32_t WCgmExport::PIEndTextObject() {
  // Taking the collector out of the member first means that it is destroyed on the early return
  // too, so no run leaks into the next object.
  std::unique_ptr<WTextRunCollector> collector = std::move(textCollector_);
  if (textNoFill_ || !collector) return 0;
  const std::vector<TextLine> lines = collector->TakeLines();
  textCollector_ = std::move(collector);  // looked up while the runs are written
  // Ends the collector on every way out. It has to live until then because WriteTextRunAttributes
  // looks up the fill, outline and matrix of each run in it.
  struct Dropper {
    std::unique_ptr<WTextRunCollector>& c;
    ~Dropper() { c.reset(); }
  } dropper{textCollector_};

  // One colour mode for the whole object.
  uint32_t mode = GetColourSelectionMode();
  std::vector<ExportRgb> colours;
  for (const TextLine& line : lines)
    for (const TextRun& run : line.runs) {
      const ShapeAttributes* a = textCollector_->Attributes(run.style.attributesIndex);
      if (!a) continue;
      VGE_FILL fill = a->fill;
      VGE_OUTLINE outline = a->outline;
      const DISPATTRIB attributes{&fill, &outline, nullptr, nullptr};
      if (FillNeedsDirectColour(&attributes)) mode = 1;
      else CollectFillColours(&attributes, &colours);
    }
  if (mode != 1 && colours.size() > Traits().maxColourTable) mode = 1;
  // The colours must be in the table before any run is written, since the runs in indexed mode
  // refer to them.
  if (mode != 1 && !colours.empty() && !AddColoursToTable(std::move(colours))) return 100;
  if (!PushColourSelectionMode(mode, false)) return 100;
  // Declared only after the push has succeeded, so that each pop has its push, also when a piece
  // fails halfway.
  struct ModePopper {
    WCgmExport& e;
    ~ModePopper() { (void)e.PopColourSelectionMode(); }
  } popper{*this};

  bool firstOfObject = true;
  for (const TextLine& line : lines) {
    const std::vector<TextRun>& runs = line.runs;
    // A run goes on through the following runs of the line as long as each
    // changes the style; a run in the style of the one before stands apart,
    // since the host broke the text there for its position.
    for (size_t r = 0; r < runs.size();) {
      // Runs styled A, B, B, C form two groups, A B and B C: the equal pair in the middle breaks
      // the chain, and the second B gets a position of its own.
      size_t e = r + 1;
      while (e < runs.size() && !SameStyle(runs[e - 1].style, runs[e].style)) ++e;
      for (size_t k = r; k < e; ++k) {
        const TextRun& piece = runs[k];
        if (piece.glyphs.empty()) continue;
        int32_t width = 0, height = piece.style.size;
        if (k == r) {
          // A reader fits the text and all its appends into the one box: it
          // runs to the end of the last piece and is as tall as the tallest.
          const TextRun* end = &piece;
          for (size_t j = r; j < e; ++j)
            if (!runs[j].glyphs.empty()) {
              end = &runs[j];
              height = std::max(height, runs[j].style.size);
            }
          const TextGlyphItem& last = end->glyphs.back();
          // The distance runs between the origins of the first and last glyphs, so the advance of
          // the last one is added to cover it. Origins 500 apart with a last advance of 50 give a
          // box of 550.
          width = DistanceBetween(piece.glyphs.front(), last) +
                  GetGlyphAdvance(last.glyph, end->style.fontId, end->style.styleFlags, end->style.size);
        }
        // Only the first piece of a group carries the box and position. The last one is marked
        // final, which tells the reader that no append follows.
        if (!WriteTextPiece(piece, k == r, firstOfObject, k + 1 == e, width, height, true)) return 100;
        firstOfObject = false;
      }
      r = e;
    }
  }
  return 0;
}

bool WCgmExport::WriteTextPiece(const TextRun& run, bool firstOfRun, bool firstOfObject, bool final, int32_t width,
                                int32_t height, bool scaleWidth) {
  // The order matters: the code page is settled from the characters, then the text is encoded,
  // which also writes the character set indices, then the attributes go out, and the text element
  // comes last so that it is drawn with all of them.
  std::vector<host::CGlbChar> glyphs;
  glyphs.reserve(run.glyphs.size());
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    const host::CGlbChar g = run.glyphs[i].glyph;
    // The character's own set decides the code page the text is checked in.
    int32_t charSet = GetCharsetForChar(g.ch, codePage_);
    if (host::WGlbSystemCodePage::GetCodePage(charSet) == 0) {
      // A character set without a code page gives way to that of the font's face. If that has none
      // either, the piece fails.
      VFMFACE face;
      charSet = VFMGetFace(run.style.fontId, &face) ? face.charSet : -1;
    }
    const uint32_t codePage = host::WGlbSystemCodePage::GetCodePage(charSet);
    if (codePage == 0) {
      ReportError(record_, kMsgWriteError);
      return false;
    }
    codePage_ = codePage;
    glyphs.push_back(g);
  }
  uint32_t length = 0;
  std::unique_ptr<uint8_t[]> bytes = EncodeTextRun(run.style.fontId, glyphs, &length);
  if (!bytes) return false;
  // The width is scaled in place by this call, so it must come before the width is stored and
  // written below.
  if (!WriteTextRunAttributes(run.style.attributesIndex, run.style.fontId, run.style.styleFlags, run.style.size, 0.0,
                              firstOfObject, scaleWidth ? &width : nullptr))
    return false;
  if (!firstOfRun) return WriteAppendText(bytes.get(), length, final);
  const TextGlyphItem& at = run.glyphs.front();
  // Only the product with the linear part is rounded; the shift is already whole and is added
  // afterwards.
  const int32_t x = RoundToI32(textMatrix_[0] * at.x + textMatrix_[1] * at.y) + textOffset_[0];
  const int32_t y = RoundToI32(textMatrix_[2] * at.x + textMatrix_[3] * at.y) + textOffset_[1];
  restrictedTextWidth_ = width;
  return WriteRestrictedText(bytes.get(), length, width, height, x, y, final);
}

// ---- Encoding ----------------------------------------------------------------

std::unique_ptr<uint8_t[]> WCgmExport::EncodeTextRun(int32_t fontId, const std::vector<host::CGlbChar>& text,
                                                     uint32_t* length) {
  // Exceptions from the conversions end here and become the same message and null as any other
  // failure. A font whose face gives no code page fails as well, whatever the encoding.
  try {
    VFMFACE face;
    const uint32_t faceCodePage = VFMGetFace(fontId, &face) ? host::WGlbSystemCodePage::GetCodePage(face.charSet) : 0;
    const uint32_t encoding = options_ ? options_->charEncoding : kCgmStringCodePage;
    if (faceCodePage != 0 && length) {
      const std::u16string wide = WideOf(text);
      std::unique_ptr<uint8_t[]> bytes;
      if (encoding == kCgmStringUtf8 || encoding == kCgmStringUtf16Be) {
        bytes = EncodeCgmString(wide, length, encoding);
      } else if (encoding == kCgmStringCodePage) {
        // The check may switch codePage_ to 1252, so it has to run before TextBytes uses it, and
        // the character sets are selected from the same mode so that they match the bytes.
        const uint32_t mode = CheckCodePageForText(wide, text);
        if (SelectCharacterSets(mode)) {
          std::string s;
          if (mode == 2) {
            // Mode 2 is text that the one-byte sets cannot hold: a fallback of 0 writes UTF-8 and
            // 1 writes big-endian UTF-16. Another value leaves no bytes and the piece fails.
            if (options_->fallbackEncoding == 0) bytes = EncodeCgmString(wide, length, kCgmStringUtf8);
            else if (options_->fallbackEncoding == 1) bytes = EncodeCgmString(wide, length, kCgmStringUtf16Be);
          } else if (TextBytes(wide, codePage_, &s)) {
            for (char& c : s) {
              const uint8_t b = static_cast<uint8_t>(c);
              // One byte replaces one byte, so the length stays the same: 0x85, the ellipsis of
              // code page 1252, becomes a single full stop. In mode 1 a byte outside the printable
              // ranges becomes a question mark.
              if (mode == 0 && b >= 0x80 && b <= 0x9F) c = kC1Replacement[b - 0x80];
              else if (mode == 1 && !InIso8859Range(b)) c = '?';
            }
            bytes = CopyBytes(s, length);
          }
        }
      }
      if (bytes) return bytes;
    }
  } catch (const std::exception&) {
  }
  ReportError(record_, kMsgWriteError);
  return nullptr;
}

uint32_t WCgmExport::CheckCodePageForText(const std::u16string& wide, const std::vector<host::CGlbChar>&) {
  const filter::ProfileTraits& traits = options_ ? TraitsOfVersion(options_->version) : Traits();
  // Forced text stays in a one-byte set even where characters are lost. It takes a profile with
  // trait 2 but not 9, and a character set mode of 0.
  const bool forced = traits.Has(2) && !traits.Has(9) && options_ && options_->charSetMode == 0;
  // The result is 0 for Latin text, 1 for symbol bytes and 2 for the Unicode fallback;
  // EncodeTextRun and SelectCharacterSets both branch on it.
  if (codePage_ == kCodePage1252 || codePage_ == kCodePageLatin1) return 0;
  if (codePage_ == kCodePageSymbol) {
    std::string s;
    // An empty run does not count as fitting, and neither does one with a byte outside the
    // printable ranges; both go to mode 2 unless forced.
    bool fits = SymbolBytes(wide, &s) && !s.empty();
    for (char c : s) fits = fits && InIso8859Range(static_cast<uint8_t>(c));
    return fits || forced ? 1 : 2;
  }
  std::string s;
  bool lossy = false;
  // Text of other code pages is tried in 1252 first. A conversion that succeeds but had to replace
  // characters is not enough, which is why the lossy flag is read too.
  const bool converted = platform::WideToMultiByte(kCodePage1252, wide, &s, &lossy);
  if ((converted && !lossy) || forced) {
    codePage_ = kCodePage1252;
    return 0;
  }
  return 2;
}

bool WCgmExport::SelectCharacterSets(uint32_t mode) {
  if (!options_ || options_->charEncoding != kCgmStringCodePage) return false;
  // Rows of the designation table for the main and the alternate set: 2 and 3 for Latin text, 4
  // and 5 for symbols. In mode 2 both sets share one row, for example 7 with a fallback of 1 and a
  // profile that has trait 1.
  int32_t rows[2] = {2, 3};
  if (mode == 1) {
    rows[0] = 4, rows[1] = 5;
  } else if (mode == 2) {
    const bool byte1 = TraitsOfVersion(options_->version).Has(1);
    const int32_t row = options_->fallbackEncoding == 1 ? (byte1 ? 7 : 1) : (byte1 ? 6 : 0);
    rows[0] = rows[1] = row;
  }
  WGraphicState& state = document_.currentState;
  const CharsetDesignation* g0 = GetCharsetDesignation(rows[0]);
  const CharsetDesignation* g1 = GetCharsetDesignation(rows[1]);
  if (!g0 || !g1) return false;
  const uint32_t i0 = document_.metafile.AddCharSet(*g0);
  const uint32_t i1 = document_.metafile.AddCharSet(*g1);
  // Indices in the metafile's list count from 1, and 0 says that the set could not be added.
  if (i0 == 0 || i1 == 0) {
    ReportError(record_, kMsgWriteError);
    return false;
  }
  state.charSetIndex = static_cast<int32_t>(i0);
  state.altCharSetIndex = static_cast<int32_t>(i1);
  return WriteCharSetIndex() && WriteAltCharSetIndex();
}

// ---- Attributes ------------------------------------------------------------------

bool WCgmExport::WriteTextRunAttributes(uint32_t attributesIndex, int32_t fontId, uint32_t styleFlags, int32_t size,
                                        double angle, bool first, int32_t* width) {
  const ShapeAttributes* a = textCollector_ ? textCollector_->Attributes(attributesIndex) : nullptr;
  if (!a) {
    ReportError(record_, kMsgWriteError);
    return false;
  }
  if (!WriteTextFont(fontId, styleFlags, size)) return false;
  const std::array<double, 6>& m = a->matrix;
  const double s = std::hypot(m[0], m[3]);
  // The width follows the length of the matrix's x axis: with m[0] = 3 and m[3] = 4 a width of 100
  // becomes 500. A collapsed axis leaves it as it is.
  if (width && s > 2.220446049250313e-16) *width = TruncToI32(*width * s);
  // The orientation is written once, before the first piece of the object, and stays in force for
  // the others.
  if (first) {
    const double r = angle * kDegreesToRadians, c = std::cos(r), sn = std::sin(r);
    // The vectors are 1000 long and at right angles: an angle of 0 gives a base of (1000, 0) and
    // an up vector of (0, 1000) before the matrix is applied.
    const double baseX = 1000.0 * c, baseY = 1000.0 * sn;
    const double upX = -1000.0 * sn, upY = 1000.0 * c;
    if (!WriteCharOrientation(m, upX, upY, baseX, baseY)) return false;
  }
  VGE_FILL fill = a->fill;
  VGE_OUTLINE outline = a->outline;
  const DISPATTRIB attributes{&fill, &outline, nullptr, nullptr};
  if (!WriteShapeAttributes(&attributes, false, true, nullptr)) {
    ReportError(record_, kMsgWriteError);
    return false;
  }
  return true;
}

namespace {

// A family's base font in a style: the row of that exact style, else the
// row of the family's regular, bold, italic and bold italic faces that the
// style's weight and posture fall under (a metafile's "normal" Helvetica is
// Helvetica), else the family's one face (Symbol).
const PostScriptFont* BaseFontOf(std::u16string_view family, uint32_t style) {
  if (const PostScriptFont* exact = FindPostScriptFontByFamily(family, style)) return exact;
  constexpr uint32_t kItalicBits = 0x2aaaa, kBoldBits = 0x3fc00;
  const bool italic = (style & kItalicBits) != 0, bold = (style & kBoldBits) != 0;
  // Style 0x400 has a bold bit and no italic one, so it falls under face 4096; 0x800 is in both
  // masks and falls under 8192.
  const uint32_t face = bold ? (italic ? 8192u : 4096u) : (italic ? 512u : 256u);
  if (const PostScriptFont* near = FindPostScriptFontByFamily(family, face)) return near;
  return FindPostScriptFontByFamily(family, 64);
}

}  // namespace

FontRecord WCgmExport::GetFontFaceRecord(int32_t fontId, uint32_t styleFlags) const {
  FontRecord font;
  VFMFACE face;
  if (VFMGetFace(fontId, &face)) font.name = face.name;
  // Keeps the name of the installed face, while name may still change to the requested family or
  // to a PostScript name.
  font.mappedName = font.name;
  // Where an installed face stands in for a missing font, the metafile
  // names the font the document asked for, not the stand-in.
  if (const std::unique_ptr<IVFMFONT> object = VFMCreateIVFMFONT(fontId, styleFlags);
      object && object->IsSubstitute())
    font.name = object->GetFamilyName();
  // The field carries the host's font id here, not a code page.
  font.codePage = static_cast<uint32_t>(fontId);
  font.styleFlags = styleFlags;
  // Runs after the substitution check, so a base font is sought under the name the document asked
  // for.
  if (const PostScriptFont* ps = BaseFontOf(font.name, styleFlags)) {
    font.name = ps->postScriptName;
    font.found = true;
  }
  return font;
}

bool WCgmExport::WriteTextFont(int32_t fontId, uint32_t styleFlags, int32_t size) {
  const uint32_t index = document_.metafile.AddFont(GetFontFaceRecord(fontId, styleFlags));
  if (index == 0) {
    ReportError(record_, kMsgWriteError);
    return false;
  }
  WGraphicState& state = document_.currentState;
  state.textFontIndex = static_cast<int32_t>(index);
  if (!Written(CgmWriteIntegerElement(writer_, kCgmTextFontIndex, state.textFontIndex))) return false;
  const CgmVdc height = VdcReal(LengthToPoints(size));
  if (!Written(CgmWriteCharHeight(writer_, &height))) return false;
  // Underline, overline and strike-out ride on the style word.
  CgmScoreType scores[3];
  uint32_t n = 0;
  // Each mask covers three neighbouring bits, and any one of them turns on its score type, so up
  // to three scores can apply at once.
  if (styleFlags & 0x1C0000u) scores[n++] = {1, 1};
  if (styleFlags & 0xE00000u) scores[n++] = {2, 1};
  if (styleFlags & 0x7000000u) scores[n++] = {3, 1};
  (void)state.SetTextScoreTypes(CgmScoreTypeList{n, n ? scores : nullptr});
  return true;
}

bool WCgmExport::WriteCharOrientation(const std::array<double, 6>& m, double upX, double upY, double baseX,
                                      double baseY) {
  // Only the linear part of the matrix is used, since directions have no position. The up vector
  // goes first, then the base vector.
  const CgmPoint vectors[2] = {{VdcReal(m[0] * upX + m[1] * upY), VdcReal(m[3] * upX + m[4] * upY)},
                               {VdcReal(m[0] * baseX + m[1] * baseY), VdcReal(m[3] * baseX + m[4] * baseY)}};
  return Written(CgmWriteTwoPointElement(writer_, kCgmCharOri, vectors));
}

double WCgmExport::LengthToPoints(double length) const {
  // The sign of the y scale is dropped because a length has no direction. The result is rounded to
  // hundredths: 123 units at a scale of 0.1 give 8.856 and so 8.86.
  return RoundHalfAway(length * std::fabs(hostToVdc_.e) * kCharHeightRatio * 100.0) / 100.0;
}

int32_t WCgmExport::GetGlyphAdvance(host::CGlbChar glyph, int32_t fontId, uint32_t styleFlags, int32_t size) const {
  FONTACCESS* access = VFMBeginFontAccess(nullptr, fontId, styleFlags, size, nullptr, 0, 0, 2, 1, 0);
  int32_t width = 0;
  // A width that cannot be read counts as 0, so the box then ends at the origin of the last glyph
  // instead of the text failing.
  if (access && !VFMGetCharWidths(access, &glyph, 1, &width)) width = 0;
  VFMEndFontAccess(access);
  return width;
}

// ---- Text elements ----------------------------------------------------------------

bool WCgmExport::WriteRestrictedText(const uint8_t* bytes, uint32_t length, int32_t width, int32_t height,
                                     int32_t x, int32_t y, bool final) {
  if (!bytes) return false;
  document_.currentState.restrictedTextType = 2;
  if (!WriteRestrictedTextType()) return false;
  CgmRestrictedText text{};
  // The width takes only the x scale, while the height also takes the character height ratio in
  // LengthToPoints, the same measure as WriteTextFont uses for the character height.
  text.deltaWidth = VdcReal(width * std::fabs(hostToVdc_.a));
  text.deltaHeight = VdcReal(LengthToPoints(height));
  text.position = HostToVdcPoint(x, y);
  text.final = final ? 1 : 0;
  text.text = CgmString{length, bytes};
  return Written(CgmWriteRestrText(writer_, &text));
}

bool WCgmExport::WriteAppendText(const uint8_t* bytes, uint32_t length, bool final) {
  // Null bytes are refused, but a length of 0 is written as an empty string.
  if (!bytes) return false;
  const CgmAppendText text{final ? 1 : 0, CgmString{length, bytes}};
  return Written(CgmWriteApndText(writer_, &text));
}
