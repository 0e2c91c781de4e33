/*
 * Merges fixed rows with two precisions from the options file into one table of what each export
 * setting allows, indexed by version number. The precision getters read the file once and keep the
 * answer, BuildProfileTraitsTable copies the rows and fills in the precisions, and
 * GetProfileTraitsTable keeps the result that TraitsOfVersion looks up. ReadWebCgm2Precision and
 * the builder keep nothing between calls, so they can be run again with another file or other
 * values.
 */
#include "filter/profile_traits.h"

#include "filter/recognise_file.h"
#include "host/mbkutils/ini_parser.h"
#include "host/mbkutils/path.h"

namespace filter {

namespace {

constexpr uint32_t kMaxColourTable = 256;
constexpr uint32_t kDefaultWebCgm2Precision = 16;
// Rows from this one on take their precisions from the options file.
constexpr uint32_t kFirstConfigurableRow = kExportGrex212;

// A flag's position is its meaning, in the order of ProfileTraitByte: byte 1, for instance, is set
// from row 11 on. The rows themselves must follow CgmExportVersion, because the version number is
// the index.
struct FixedRow {
  uint8_t flags[kProfileTraitBytes];
  uint32_t integerPrecision;
  uint32_t indexPrecision;
};

// Rows 11 to 18 carry 0 as their precisions here: those come from the file.
constexpr FixedRow kRows[kExportVersionCount] = {
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 32, 8},    // CGM version 1
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 32, 8},    // CGM version 2
    {{0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0}, 32, 8},    // CGM version 3
    {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0}, 16, 8},    // ActiveCGM
    {{1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0}, 16, 16},   // WebCGM 1.0
    {{0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0}, 16, 16},   // GREX 2.4
    {{0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0}, 16, 16},   // GREX 2.6
    {{0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0}, 16, 16},   // GREX 2.8
    {{0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0}, 16, 16},   // GREX 2.9
    {{0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0}, 16, 16},   // GREX 2.10
    {{0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0}, 16, 16},   // GREX 2.11
    {{0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0}, 0, 0},     // GREX 2.12
    {{1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0}, 0, 0},     // WebCGM 2.0
    {{1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0}, 0, 0},     // WebCGM 2.1
    {{1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0}, 0, 0},     // S1000D issue 2.3
    {{1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0}, 0, 0},     // S1000D issue 3.0
    {{1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0}, 0, 0},     // S1000D issue 4.0
    {{1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0}, 0, 0},     // S1000D issue 4.1
    {{1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0}, 0, 0},     // S1000D issue 4.2
};

// Without a configuration folder there is no path, and the precision counts as absent.
std::optional<uint32_t> ReadOnce(std::u16string_view key) {
  const std::u16string path = OptionsFilePath();
  if (path.empty()) return std::nullopt;
  return ReadWebCgm2Precision(path, key);
}

}  // namespace

std::optional<uint32_t> ReadWebCgm2Precision(std::u16string_view optionsFile, std::u16string_view key) {
  if (optionsFile.empty() || !SystemIO::Path::FileExists(optionsFile)) return std::nullopt;
  // A missing key reads as 0, which fails the test below just as a stored 24 does; both come back
  // as absent, and the builder then uses 16.
  const int32_t bits = host::IniParser::ReadInt(optionsFile, kWebCgm2Section, key, 0);
  if (bits == 16 || bits == 32) return static_cast<uint32_t>(bits);
  return std::nullopt;
}

std::optional<uint32_t> GetWebCgm2IntegerPrecision() {
  // The static is initialised once, even with several threads calling, and an absent answer is
  // kept too: a file created later is not looked for again.
  static const std::optional<uint32_t> value = ReadOnce(kIntegerPrecisionKey);
  return value;
}

std::optional<uint32_t> GetWebCgm2IndexPrecision() {
  static const std::optional<uint32_t> value = ReadOnce(kIndexPrecisionKey);
  return value;
}

ProfileTraitsTable BuildProfileTraitsTable(std::optional<uint32_t> integerPrecision,
                                           std::optional<uint32_t> indexPrecision) {
  ProfileTraitsTable table{};
  for (uint32_t row = 0; row < kExportVersionCount; ++row) {
    ProfileTraits& traits = table[row];
    for (size_t b = 0; b < kProfileTraitBytes; ++b) traits.flags[b] = kRows[row].flags[b];
    traits.maxColourTable = kMaxColourTable;
    // Row 10 keeps its own 16 and 16. Row 11 takes the arguments, so an integer precision of 32
    // with no index precision gives it 32 and 16.
    if (row < kFirstConfigurableRow) {
      traits.integerPrecision = kRows[row].integerPrecision;
      traits.indexPrecision = kRows[row].indexPrecision;
    } else {
      traits.integerPrecision = integerPrecision.value_or(kDefaultWebCgm2Precision);
      traits.indexPrecision = indexPrecision.value_or(kDefaultWebCgm2Precision);
    }
  }
  return table;
}

const ProfileTraitsTable& GetProfileTraitsTable() {
  static const ProfileTraitsTable table =
      BuildProfileTraitsTable(GetWebCgm2IntegerPrecision(), GetWebCgm2IndexPrecision());
  return table;
}

const ProfileTraits& TraitsOfVersion(uint32_t version) {
  // The test must come before the indexing, since operator[] of std::array checks no bounds: 18 is
  // the last row, and 19 falls back to row 0.
  return GetProfileTraitsTable()[IsExportVersion(version) ? version : kExportCgm1];
}

}  // namespace filter

namespace filter {
namespace {
// Built when the module loads, so the options file is read before any command.
[[maybe_unused]] const ProfileTraitsTable& tableAtLoad = GetProfileTraitsTable();
}  // namespace
}  // namespace filter
