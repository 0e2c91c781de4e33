// What each export setting (a CGM version, or a profile of version 4) allows
// and asks for. One row per setting; the table is built once and read only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace filter {

// The export settings as the settings file numbers them.
enum CgmExportVersion : uint32_t {
  kExportCgm1 = 0,
  kExportCgm2 = 1,
  kExportCgm3 = 2,
  kExportActiveCgm = 3,
  kExportWebCgm10 = 4,
  kExportGrex24 = 5,
  kExportGrex26 = 6,
  kExportGrex28 = 7,
  kExportGrex29 = 8,
  kExportGrex210 = 9,
  kExportGrex211 = 10,
  kExportGrex212 = 11,
  kExportWebCgm20 = 12,
  kExportWebCgm21 = 13,
  kExportS1000D23 = 14,
  kExportS1000D30 = 15,
  kExportS1000D40 = 16,
  kExportS1000D41 = 17,
  kExportS1000D42 = 18,
};
inline constexpr uint32_t kExportVersionCount = 19;

inline constexpr bool IsExportVersion(uint32_t version) { return version < kExportVersionCount; }
// A version that has no row (a stray value from a settings file or a script)
// is taken as version 1, the plainest setting.
inline constexpr uint32_t ClampExportVersion(int64_t version) {
  return version >= 0 && version < kExportVersionCount ? static_cast<uint32_t>(version) : kExportCgm1;
}

// The flag bytes of a row, by what they mean where that is the same for all
// readers; the others are read by position.
enum ProfileTraitByte : size_t {
  kTraitWebCgm = 0,
  kTraitXcf = 1,              // the XCF companion file is written
  kTraitGrexName = 2,         // the metafile is named with the key "gnbr"
  kTraitJpeg = 3,             // images may be written as JPEG tiles
  kTraitS1000DName = 4,       // the metafile is named with the key "ICN"
  kTraitLayerAps = 7,         // layers may be written as application structures
  kTraitLayersByDefault = 8,  // "Export Layers" when the settings lack it
  kTraitFixedCharSet = 9,     // the character-set mode is fixed for the profile
  kTraitProtectionClip = 10,  // clipping by protection regions
};
inline constexpr size_t kProfileTraitBytes = 12;

struct ProfileTraits {
  std::array<uint8_t, kProfileTraitBytes> flags{};
  uint32_t integerPrecision = 0;  // bits
  uint32_t indexPrecision = 0;    // bits
  uint32_t maxColourTable = 0;

  bool Has(size_t byte) const { return byte < flags.size() && flags[byte] != 0; }
};

using ProfileTraitsTable = std::array<ProfileTraits, kExportVersionCount>;

// The table with the given precisions for the rows that take them from the
// options file (absent: 16 bits).
ProfileTraitsTable BuildProfileTraitsTable(std::optional<uint32_t> integerPrecision,
                                           std::optional<uint32_t> indexPrecision);

// The process's table, built on first use from the options file.
const ProfileTraitsTable& GetProfileTraitsTable();
// The row of a version; a version without a row gets the row of version 0.
const ProfileTraits& TraitsOfVersion(uint32_t version);

// "IntegerPrecision" and "IndexPrecision" of section "WebCgm2" in the options
// file, counted only when 16 or 32. Each is read at most once per process:
// a later change to the file takes effect in a new process.
std::optional<uint32_t> GetWebCgm2IntegerPrecision();
std::optional<uint32_t> GetWebCgm2IndexPrecision();
// The same from the named file, read now (absent without the file).
std::optional<uint32_t> ReadWebCgm2Precision(std::u16string_view optionsFile, std::u16string_view key);

inline constexpr std::u16string_view kWebCgm2Section = u"WebCgm2";
inline constexpr std::u16string_view kIntegerPrecisionKey = u"IntegerPrecision";
inline constexpr std::u16string_view kIndexPrecisionKey = u"IndexPrecision";

}  // namespace filter
