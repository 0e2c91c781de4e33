// Colour selection modes and the colour tables that indexed colours refer
// to. Tables are complete only at the end: each start writes a placeholder
// COLOUR TABLE that the second pass fills, in order.
#include <algorithm>

#include "codec/writer_elements.h"
#include "export/cgm_export.h"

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
  if (removed.startedTable && flavour_ != kFlavourActiveCgm && colourModes_.back().mode == 0)
    return StartColourTable();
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
