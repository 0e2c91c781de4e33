/*
 * Turns an export setting into the flavour the exporter works with, and a flavour into its traits
 * row and METAFILE VERSION. Two number ranges meet here: kFlavours is indexed by the setting,
 * kRowOfFlavour by the flavour and leads back to a setting's row. XcfRootVersion switches on the
 * setting, so passing it a flavour would pick a wrong version. Numbers outside the tables get a
 * fallback result instead of an error.
 */
#include "export/export_flavour.h"

using namespace filter;

namespace {

// The position is the export setting itself, so the order here must follow the kExport constants.
// A new setting needs an entry here and one in kRowOfFlavour.
constexpr ExportFlavour kFlavours[kExportVersionCount] = {
    kFlavourCgm1,      kFlavourCgm2,      kFlavourCgm3,      kFlavourActiveCgm, kFlavourWebCgm10,
    kFlavourGrex24,    kFlavourGrex26,    kFlavourGrex28,    kFlavourGrex29,    kFlavourGrex210,
    kFlavourGrex211,   kFlavourGrex212,   kFlavourWebCgm20,  kFlavourWebCgm21,  kFlavourS1000D23,
    kFlavourS1000D30,  kFlavourS1000D40,  kFlavourS1000D41,  kFlavourS1000D42,
};

// The traits row of each flavour 1 to 20 (index 0 unused).
constexpr uint32_t kRowOfFlavour[21] = {0, 0, 1, 2, kExportActiveCgm, kExportActiveCgm, kExportWebCgm10,
                                        kExportWebCgm20, kExportWebCgm21, kExportS1000D23, kExportS1000D30,
                                        kExportS1000D40, kExportS1000D41, kExportS1000D42, kExportGrex24,
                                        kExportGrex26, kExportGrex28, kExportGrex29, kExportGrex210,
                                        kExportGrex211, kExportGrex212};

}  // namespace

ExportFlavour FlavourOfVersion(uint32_t version) {
  return IsExportVersion(version) ? kFlavours[version] : kFlavourCgm1;
}

const ProfileTraits& GetProfileTraits(uint32_t flavour) {
  const uint32_t row = flavour >= 1 && flavour <= 20 ? kRowOfFlavour[flavour] : kExportCgm1;
  return GetProfileTraitsTable()[row];
}

std::u16string_view XcfRootVersion(uint32_t version) {
  switch (version) {
    case kExportGrex212: return u"2.12";
    case kExportWebCgm20:
    case kExportS1000D23:
    case kExportS1000D30:
    case kExportS1000D40:
    case kExportS1000D41: return u"2.0";
    case kExportWebCgm21:
    case kExportS1000D42: return u"2.1";
    default: return {};
  }
}

int32_t MetafileVersionOfFlavour(uint32_t flavour) {
  if (flavour >= 1 && flavour <= 3) return static_cast<int32_t>(flavour);
  if (flavour >= 5 && flavour <= 20) return 4;
  return 0;
}
