/*
 * Holds the defaults, lookups and export lists of the picture and metafile descriptors, and
 * manages the memory of structured-data members. AddFont stores a font, converts its name and, for
 * a font not marked as found, passes the encoded name to AddFontProperties, which fills a
 * FontPropertiesRecord through SetProperty. That record owns raw arrays tagged by a storage code,
 * and FreeDataRecords uses the code to release them. Fonts and character sets are named by 1-based
 * position, with 0 for failure, so entries must not be removed or reordered once an index has been
 * handed out.
 */
#include "model/descriptors.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/mbkintl/system_code_page.h"
#include "model/document.h"
#include "platform/code_page.h"

// ---- Picture descriptor -------------------------------------------------------

int PictureDescriptor::Reset() {
  scaleMode = 0;
  metricScaleFactor = 0.0;
  colourSelectionMode = 0;
  lineWidthMode = markerSizeMode = edgeWidthMode = 0;
  vdcExtent[0] = VdcInteger(0);
  vdcExtent[1] = VdcInteger(0);
  vdcExtent[2] = VdcInteger(32767);
  vdcExtent[3] = VdcInteger(32767);
  backgroundColour = DirectColour(255, 255, 255);
  backgroundGiven = 0;
  // The getters fall back to the first entry, so after the first Reset of an empty table these
  // defaults answer for any index out of range.
  lineBundles.emplace_back();
  markerBundles.emplace_back();
  textBundles.emplace_back();
  fillBundles.emplace_back();
  edgeBundles.emplace_back();
  interiorStyleMode = 0;
  further = 0;
  return 1;
}

double PictureDescriptor::GetHostUnitsPerVdcUnit() const {
  // Abstract scaling uses 0.0254, which gives 254 host units per VDC unit; a metric factor of 1.0
  // gives 10000.
  const double units = (scaleMode == 1 ? metricScaleFactor : 0.0254) * 10000.0;
  return 1.0 / units == 0.0 ? 1.0 : units;
}

namespace {

template <typename Entry>
const Entry* BundleAt(const std::vector<Entry>& table, int32_t index) {
  if (table.empty()) return nullptr;
  // With 3 entries, index 2 gives the second, while 0, -1 and 4 give the first. The pointer is
  // into the vector and must not be kept while the table grows.
  if (index < 1 || static_cast<size_t>(index) > table.size()) return &table.front();
  return &table[static_cast<size_t>(index) - 1];
}

}  // namespace

const LineBundle* PictureDescriptor::GetLineBundle(int32_t index) const { return BundleAt(lineBundles, index); }
const MarkerBundle* PictureDescriptor::GetMarkerBundle(int32_t index) const { return BundleAt(markerBundles, index); }
const TextBundle* PictureDescriptor::GetTextBundle(int32_t index) const { return BundleAt(textBundles, index); }
const FillBundle* PictureDescriptor::GetFillBundle(int32_t index) const { return BundleAt(fillBundles, index); }
const EdgeBundle* PictureDescriptor::GetEdgeBundle(int32_t index) const { return BundleAt(edgeBundles, index); }

// ---- Structured-data members --------------------------------------------------

namespace {

template <typename T>
void DeleteValues(CgmSdrMember& m) {
  // delete[] needs the element type the array was made with, and values is untyped, so the caller
  // picks T from the storage code.
  delete[] static_cast<T*>(m.values);
  m.values = nullptr;
}

}  // namespace

int FreeDataRecords(CgmSdrMember* members, int32_t count) {
  if (!members) return count >= 1 ? 0 : 1;
  for (int32_t i = 0; i < count; ++i) {
    CgmSdrMember& m = members[i];
    if (!m.values) continue;
    switch (m.storage) {
      case kSdrNested: {
        auto* nested = static_cast<CgmSdrMember*>(m.values);
        const uint64_t n = m.count;
        // Children are released before their array, since deleting the array alone would lose the
        // pointers they hold. The count is checked because the recursive call takes a signed
        // 32-bit number.
        if (n > static_cast<uint64_t>(INT32_MAX) || !FreeDataRecords(nested, static_cast<int32_t>(n))) return 0;
        DeleteValues<CgmSdrMember>(m);
        break;
      }
      case kSdrInt32: DeleteValues<int32_t>(m); break;
      case kSdrUint32: DeleteValues<uint32_t>(m); break;
      case kSdrColour: DeleteValues<uint32_t>(m); break;
      case kSdrDouble: DeleteValues<double>(m); break;
      case kSdrString: {
        auto* strings = static_cast<CgmString*>(m.values);
        for (uint32_t k = 0; k < m.count; ++k) delete[] strings[k].bytes;
        DeleteValues<CgmString>(m);
        break;
      }
      case kSdrVdc: DeleteValues<CgmVdc>(m); break;
      case kSdrRawBytes: DeleteValues<uint8_t>(m); break;
      default: break;  // unknown storage: nothing this module made
    }
  }
  return 1;
}

// ---- Font properties ----------------------------------------------------------

FontPropertiesRecord::FontPropertiesRecord()
    : indicators(kPropertyCount, 0), priorities(kPropertyCount, 1), values(kPropertyCount, CgmSdrMember{}) {}

FontPropertiesRecord::~FontPropertiesRecord() { FreeDataRecords(values.data(), static_cast<int32_t>(values.size())); }

FontPropertiesRecord::FontPropertiesRecord(FontPropertiesRecord&& o) noexcept
    : count(o.count), indicators(std::move(o.indicators)), priorities(std::move(o.priorities)),
      values(std::move(o.values)) {
  // The pointers now belong to this record; an emptied source has nothing for its destructor to
  // free a second time.
  o.values.clear();
}

FontPropertiesRecord& FontPropertiesRecord::operator=(FontPropertiesRecord&& o) noexcept {
  if (this != &o) {
    // The vector would drop these members without freeing their arrays, so they are released
    // before the move overwrites them.
    FreeDataRecords(values.data(), static_cast<int32_t>(values.size()));
    count = o.count;
    indicators = std::move(o.indicators);
    priorities = std::move(o.priorities);
    values = std::move(o.values);
    o.values.clear();
  }
  return *this;
}

int FontPropertiesRecord::SetProperty(int32_t slot, uint32_t indicator, uint32_t sdrType, uint32_t n,
                                      uint32_t storage, const void* src) {
  if (slot < 0 || static_cast<size_t>(slot) >= values.size()) return 0;
  CgmSdrMember& m = values[static_cast<size_t>(slot)];
  // The old values go first, so src must not point into this slot.
  FreeDataRecords(&m, 1);
  indicators[static_cast<size_t>(slot)] = indicator;
  m = CgmSdrMember{sdrType, n, storage, 0, nullptr};
  if (n == 0 || !src) return 1;
  if ((sdrType == 11 || sdrType == 18) && (storage == kSdrInt32 || storage == kSdrUint32)) {
    // Both storages are four-byte integers; only the array's type differs.
    void* copy = storage == kSdrInt32 ? static_cast<void*>(new (std::nothrow) int32_t[n])
                                      : static_cast<void*>(new (std::nothrow) uint32_t[n]);
    if (!copy) return 0;
    std::memcpy(copy, src, sizeof(uint32_t) * n);
    m.values = copy;
    return 1;
  }
  if (sdrType == 14 && storage == kSdrString) {
    const auto* strings = static_cast<const CgmString*>(src);
    auto* copy = new (std::nothrow) CgmString[n]();
    if (!copy) return 0;
    // Owned by the member before the strings are filled in; the entries start zeroed, so the
    // destructor can release a half-filled array after a failure.
    m.values = copy;
    for (uint32_t k = 0; k < n; ++k) {
      auto* bytes = new (std::nothrow) uint8_t[static_cast<size_t>(strings[k].length) + 1];
      if (!bytes) return 0;  // what was copied stays owned by the member
      if (strings[k].length && strings[k].bytes) std::memcpy(bytes, strings[k].bytes, strings[k].length);
      bytes[strings[k].length] = 0;
      copy[k] = CgmString{strings[k].bytes ? strings[k].length : 0, bytes};
    }
    return 1;
  }
  return 1;  // other types carry no values
}

std::pair<int32_t, int32_t> WeightAndPostureFromStyle(uint32_t styleFlags) {
  // Only the low 18 bits count, and exactly one listed bit must be set: 0x200 gives {5, 4}, while
  // 0x300 and 0x40 match no case and give {5, 1}.
  switch (styleFlags & 0x3FFFF) {
    case 0x1: return {1, 1};
    case 0x2: return {1, 4};
    case 0x4: return {2, 1};
    case 0x8: return {2, 4};
    case 0x10: return {3, 1};
    case 0x20: return {3, 4};
    case 0x80: return {4, 4};
    case 0x100: return {5, 1};
    case 0x200: return {5, 4};
    case 0x400: return {6, 1};
    case 0x800: return {6, 4};
    case 0x1000: return {7, 1};
    case 0x2000: return {7, 4};
    case 0x4000: return {8, 1};
    case 0x8000: return {8, 4};
    case 0x10000: return {9, 1};
    case 0x20000: return {9, 4};
    default: return {5, 1};
  }
}

// ---- Metafile descriptor ------------------------------------------------------

int MetafileDescriptor::Reset() {
  version = 1;
  firstBytes.clear();
  vdcType = kCgmVdcReal;
  secondBytes.clear();
  maxColourIndex = 63;
  // Reset appends here without clearing, and it leaves fonts, charSets and the other export lists
  // as they are.
  elementList.emplace_back(1, kCgmElementDrawingPlus);
  charCodingAnnouncer = 0;
  maxVdcExtent[0] = VdcReal(0.0);
  maxVdcExtent[1] = VdcReal(0.0);
  maxVdcExtent[2] = VdcReal(254000.0);
  maxVdcExtent[3] = VdcReal(254000.0);
  const int state = defaultState.Reset();
  defaultPicture.Reset();
  return state ? 1 : 0;
}

namespace {

// The name in Windows-1252 with "-" for what it lacks; nullopt when it does
// not fit the 256-byte buffer (terminator included).
std::optional<std::string> FontNameTo1252(std::u16string_view name) {
  constexpr size_t kBuffer = 256;
  std::string out;
  bool lossy = false;
  if (!platform::WideToMultiByte(platform::kCodePageWindows1252, name, &out, &lossy)) return std::nullopt;
  // The whole name is converted in one go first; only a lossy result is redone character by
  // character, to put a dash where one was lost.
  if (lossy) {
    out.clear();
    for (size_t i = 0; i < name.size(); ++i) {
      size_t n = 1;
      // A surrogate pair goes through as one character, so A, a pair and B give A-B with one dash,
      // not two.
      if (name[i] >= 0xD800 && name[i] <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
          name[i + 1] <= 0xDFFF)
        n = 2;
      std::string one;
      bool lost = false;
      platform::WideToMultiByte(platform::kCodePageWindows1252, name.substr(i, n), &one, &lost);
      out += lost ? std::string("-") : one;
      i += n - 1;
    }
  }
  if (out.size() + 1 > kBuffer) return std::nullopt;
  return out;
}

}  // namespace

uint32_t MetafileDescriptor::AddFont(FontRecord font) {
  try {
    // position doubles as the not-found mark: it stays at fonts.size() unless a font matches on
    // both name and code page. Two unset code pages compare equal.
    size_t position = fonts.size();
    for (size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i].name == font.name && fonts[i].codePage == font.codePage) {
        position = i;
        break;
      }
    const bool isNew = position == fonts.size();
    if (!isNew) return static_cast<uint32_t>(position + 1);
    fonts.push_back(std::move(font));
    const FontRecord& stored = fonts.back();
    const auto index = static_cast<uint32_t>(position + 1);

    const std::optional<std::string> bytes = FontNameTo1252(stored.name);
    if (!bytes) return 0;
    std::u16string ansiName;
    // The Windows-1252 bytes are reread in the system ANSI code page: 0xE9 stays é under 1252 but
    // becomes й under 1251.
    if (!platform::MultiByteToWide(host::GetSystemAnsiCodePage(), *bytes, &ansiName)) return 0;
    OwnedCgmString encoded;
    const uint32_t encoding = owner_ ? owner_->stringEncoding : kCgmStringCodePage;
    if (!SetCgmString(&encoded, ansiName, encoding)) return 0;

    // An unset found counts as not found, so such a font gets a properties record too.
    if (!stored.found.value_or(false)) {
      const int32_t style = static_cast<int32_t>(stored.styleFlags.value_or(0));
      if (!AddFontProperties(&encoded.str, index, style)) return 0;
    }
    return index;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int MetafileDescriptor::AddFontProperties(const CgmString* fontName, uint32_t fontIndex, int32_t styleFlags) {
  try {
    FontPropertiesRecord rec;
    const auto [weight, posture] = WeightAndPostureFromStyle(static_cast<uint32_t>(styleFlags));
    const int32_t index = static_cast<int32_t>(fontIndex);
    const int32_t five = 5, one = 1;
    const uint32_t designGroup[3] = {0, 0, 0};
    // SetProperty copies from these locals, so nothing in the record points at them after return.
    // After the first failure the remaining slots are skipped, and the destructor releases those
    // already filled.
    bool ok = rec.SetProperty(0, 1, 11, 1, kSdrInt32, &index);
    if (fontName) ok = ok && rec.SetProperty(1, 4, 14, 1, kSdrString, fontName);
    ok = ok && rec.SetProperty(2, 5, 11, 1, kSdrInt32, &posture);
    ok = ok && rec.SetProperty(3, 6, 11, 1, kSdrInt32, &weight);
    ok = ok && rec.SetProperty(4, 7, 11, 1, kSdrInt32, &five);
    ok = ok && rec.SetProperty(5, 13, 18, 3, kSdrUint32, designGroup);
    ok = ok && rec.SetProperty(6, 14, 11, 1, kSdrInt32, &one);
    if (!ok) return 0;
    fontProperties.push_back(std::move(rec));
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

uint32_t MetafileDescriptor::AddCharSet(const CharsetDesignation& row) {
  for (size_t i = 0; i < charSets.size(); ++i)
    if (charSets[i].designationId == static_cast<uint32_t>(row.id)) return static_cast<uint32_t>(i + 1);
  try {
    charSets.push_back({static_cast<uint32_t>(row.id), static_cast<uint32_t>(row.type), row.designation});
    return static_cast<uint32_t>(charSets.size());
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

std::unique_ptr<CharSetListParams> MetafileDescriptor::BuildCharSetListParams() const {
  if (charSets.empty()) return nullptr;
  try {
    auto params = std::make_unique<CharSetListParams>();
    for (const auto& cs : charSets) {
      // Both lists grow together, because AsRecord takes its one count from types.
      params->types.push_back(static_cast<int32_t>(cs.type));
      params->designations.push_back(cs.AsCgmString());
    }
    return params;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

// lineType is left out, so definitions that differ only in it count as equal and the stored one
// keeps its own. Repeat lengths are compared as doubles.
bool SameDefinition(const LineEdgeTypeDef& a, const LineEdgeTypeDef& b) {
  return a.repeatLength.mode == b.repeatLength.mode &&
         VdcToDouble(a.repeatLength.value) == VdcToDouble(b.repeatLength.value) && a.dashes == b.dashes;
}

}  // namespace

const LineEdgeTypeDef& MetafileDescriptor::FindOrAddLineEdgeTypeDef(LineEdgeTypeDef def) {
  for (const auto& stored : lineEdgeTypeDefs)
    if (SameDefinition(stored, def)) return stored;
  lineEdgeTypeDefs.push_back(std::move(def));
  // The reference points into the vector and ends when a later append reallocates it;
  // std::bad_alloc is not caught here.
  return lineEdgeTypeDefs.back();
}

void MetafileDescriptor::AppendLineEdgeTypeDef(LineEdgeTypeDef def) { lineEdgeTypeDefs.push_back(std::move(def)); }
