// Colour selection modes and the colour tables that indexed colours refer
// to. Tables are complete only at the end: each start writes a placeholder
// COLOUR TABLE that the second pass fills, in order.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "codec/writer_elements.h"
#include "export/cgm_export.h"
#include "model/wide_tokens.h"

ExportRgb ToRgb(const host::CLR_COLORSPEC& colour) {
  switch (colour.kind) {
    case host::kClrRgb: return {colour.c[0], colour.c[1], colour.c[2]};
    case host::kClrBw: return colour.c[0] ? ExportRgb{255, 255, 255} : ExportRgb{0, 0, 0};
    case host::kClrCmyk: {
      auto part = [&](uint8_t v) {
        return static_cast<uint8_t>((255 - v) * (255 - colour.c[3]) / 255);
      };
      return {part(colour.c[0]), part(colour.c[1]), part(colour.c[2])};
    }
    default: return {0, 0, 0};  // an index means nothing without the host's palette
  }
}

const std::map<std::u16string, host::CLR_COLORSPEC>& GetNamedColourTable() {
  static const std::map<std::u16string, host::CLR_COLORSPEC> table = {
      {u"white", host::CLR_COLORSPEC::MakeRGB(255, 255, 255)}, {u"black", host::CLR_COLORSPEC::MakeRGB(0, 0, 0)},
      {u"yellow", host::CLR_COLORSPEC::MakeRGB(255, 255, 0)},  {u"magenta", host::CLR_COLORSPEC::MakeRGB(255, 0, 255)},
      {u"cyan", host::CLR_COLORSPEC::MakeRGB(0, 255, 255)},    {u"blue", host::CLR_COLORSPEC::MakeRGB(0, 0, 255)},
      {u"green", host::CLR_COLORSPEC::MakeRGB(0, 255, 0)},     {u"red", host::CLR_COLORSPEC::MakeRGB(255, 0, 0)},
  };
  return table;
}

std::optional<uint32_t> ColourTable::Find(const ExportRgb& c) const {
  // The entry inserted first: multimap keeps equal keys in insertion order.
  const auto it = entries.find(c);
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

void ColourTable::Insert(const ExportRgb& c, uint32_t index) {
  entries.emplace(c, index);
  size = std::max(size, index + 1);
}

uint32_t WCgmExport::GetColourSelectionMode() const {
  return colourModes_.empty() ? document_.currentPicture.colourSelectionMode : colourModes_.back().mode;
}

bool WCgmExport::PushColourSelectionMode(uint32_t mode, bool startTable) {
  const uint32_t previous = GetColourSelectionMode();
  if (mode != previous) (void)CgmWriteModeElement(writer_, kCgmColrMode, mode);
  if (startTable && !StartColourTable()) {
    // Nothing is pushed, so the metafile must not stay in the new mode
    // either: colours after this would be read in the wrong form.
    if (mode != previous) (void)CgmWriteModeElement(writer_, kCgmColrMode, previous);
    return false;
  }
  colourModes_.push_back({mode, startTable});
  return true;
}

bool WCgmExport::PopColourSelectionMode() {
  if (colourModes_.empty()) return false;
  const ColourModeEntry removed = colourModes_.back();
  colourModes_.pop_back();
  if (colourModes_.empty()) return true;
  if (removed.mode != colourModes_.back().mode)
    (void)CgmWriteModeElement(writer_, kCgmColrMode, colourModes_.back().mode);
  if (!removed.startedTable) return true;
  // ActiveCGM makes its named colour table current again; the others start
  // a fresh table for the colours that follow.
  if (flavour_ == kFlavourActiveCgm) return PushCurrentColourTable();
  if (colourModes_.back().mode == 0) return StartColourTable();
  return true;
}

bool WCgmExport::StartColourTable() {
  uint32_t placeholder[6] = {0, 0, 0, 1, 1, 1};
  const CgmColourTable table{0, 2, placeholder};
  if (CgmWriteColrTable(writer_, &table) != 0) return false;
  // Only a written placeholder gets a table: the second pass pairs them in
  // order, so a table without one would shift every later table.
  colourTables_.push_back(std::make_shared<ColourTable>());
  return true;
}

bool WCgmExport::AddColoursToTable(std::vector<ExportRgb> colours) {
  const std::vector<ExportRgb> set = std::move(colours);
  if (colourTables_.empty() || !colourTables_.back() || GetColourSelectionMode() == 1) return false;
  if (static_cast<uint64_t>(colourTables_.back()->size) + set.size() > Traits().maxColourTable && !StartColourTable())
    return false;
  ColourTable& table = *colourTables_.back();
  for (const ExportRgb& c : set)
    if (!table.Find(c)) table.Insert(c, table.size);
  return true;
}

std::optional<uint32_t> WCgmExport::FindColourIndex(const ExportRgb& colour) const {
  if (colourTables_.empty() || !colourTables_.back()) return std::nullopt;
  return colourTables_.back()->Find(colour);
}

CgmColour WCgmExport::ConvertColour(host::CLR_COLORSPEC colour) {
  const ExportRgb rgb = ToRgb(colour);
  if (GetColourSelectionMode() == 1) return DirectColour(rgb.r, rgb.g, rgb.b);
  return IndexedColour(FindColourIndex(rgb).value_or(0));
}

void WCgmExport::WriteDefaultColours() {
  (void)AddColoursToTable({ExportRgb{255, 255, 255}});
  const CgmColour c = ConvertColour(host::CLR_COLORSPEC::MakeRGB(255, 255, 255));
  // The cache must hold what a reader now assumes, or a later colour equal
  // to the cache's start value (black, index 0) would be skipped and come
  // out white. A failed write leaves the value unknown.
  const CgmColour unknown{2, {0, 0, 0}};
  CgmColour* cached[] = {nullptr, &cache_.lineColour, &cache_.fillColour, &cache_.edgeColour};
  const int32_t codes[] = {kCgmMarkerColr, kCgmLineColr, kCgmFillColr, kCgmEdgeColr};
  for (size_t i = 0; i < 4; ++i) {
    const bool ok = CgmWriteColourElement(writer_, codes[i], &c) == 0;
    if (cached[i]) *cached[i] = ok ? c : unknown;
  }
}

int32_t ClampColourComponent(double value) {
  if (!(value > 0.0)) return 0;  // NaN too
  if (value > 255.0) value = 255.0;
  return static_cast<int32_t>(std::floor(value + 0.5));
}

namespace {

bool IsDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A number after index: quotes and blanks skipped, the characters up to the
// next blank read without the locale.
std::optional<double> ReadNumberAfter(std::u16string_view text, size_t index) {
  while (index < text.size() && (text[index] == u' ' || text[index] == u'\'' || text[index] == u'"')) ++index;
  std::string digits;
  while (index < text.size() && text[index] != u' ' && text[index] != u'\'' && text[index] != u'"') {
    if (text[index] > 0x7F) return std::nullopt;
    digits.push_back(static_cast<char>(text[index++]));
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || digits.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<host::CLR_COLORSPEC> ParseRgbColourText(std::u16string_view text) {
  int32_t parts[3];
  const char16_t letters[3][2] = {{u'R', u'r'}, {u'G', u'g'}, {u'B', u'b'}};
  for (int k = 0; k < 3; ++k) {
    const size_t at = text.find_first_of(std::u16string_view(letters[k], 2));
    if (at == std::u16string_view::npos || at + 1 >= text.size() || !IsDecimalDigit(text[at + 1])) return std::nullopt;
    parts[k] = ClampColourComponent(ReadNumberAfter(text, at + 1).value_or(0.0));
  }
  return host::CLR_COLORSPEC::MakeRGB(static_cast<uint8_t>(parts[0]), static_cast<uint8_t>(parts[1]),
                                      static_cast<uint8_t>(parts[2]));
}

bool WCgmExport::LoadNamedColourTable(const char16_t* text, int32_t length) {
  if (!text || length < 1) return false;
  namedColourTable_ = std::make_shared<ColourTable>();
  const std::u16string_view view(text, static_cast<size_t>(length));
  size_t index = 0;
  while (std::optional<std::u16string> token = NextToken(view, &index)) {
    std::u16string name = std::move(*token);
    for (char16_t& c : name)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    const auto& names = GetNamedColourTable();
    const auto it = names.find(name);
    host::CLR_COLORSPEC colour = host::CLR_COLORSPEC::MakeRGB(0, 0, 0);
    if (it != names.end()) colour = it->second;
    else if (auto parsed = ParseRgbColourText(name)) colour = *parsed;
    namedColourTable_->Insert(ToRgb(colour), namedColourTable_->size);
  }
  return true;
}

bool WCgmExport::PushCurrentColourTable() {
  if (!namedColourTable_) return true;
  if (!StartColourTable()) return false;
  colourTables_.back() = namedColourTable_;
  return true;
}

bool WCgmExport::AddImageColoursToTable(const _RIMAGE* image, uint32_t kind) {
  if (colourTables_.empty() || !colourTables_.back() || GetColourSelectionMode() == 1) return false;
  ColourTable& table = *colourTables_.back();
  if (kind == 6) {
    table.Insert({255, 255, 255}, 0);
    table.Insert({0, 0, 0}, 1);
    return true;
  }
  if (kind != 10 || !image) return false;
  const _RPALETTE* palette = RIPGetPalette(image);
  if (!palette) return false;
  const uint32_t count = std::min(RIPGetPaletteSize(palette), Traits().maxColourTable);
  for (uint32_t i = 0; i < count; ++i) {
    host::CLR_COLORSPEC colour;
    if (!RIPGetPaletteEntry(palette, i, &colour)) return false;
    table.Insert(ToRgb(colour), i);
  }
  return true;
}
