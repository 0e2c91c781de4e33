// The flavour of metafile an export writes, derived from the export setting:
// it selects the profile's traits row and the XCF companion's version.
#pragma once
#include <cstdint>
#include <string_view>

#include "filter/profile_traits.h"

enum ExportFlavour : uint32_t {
  kFlavourCgm1 = 1,
  kFlavourCgm2 = 2,
  kFlavourCgm3 = 3,
  kFlavourCgm4 = 4,  // produced by no setting
  kFlavourActiveCgm = 5,
  kFlavourWebCgm10 = 6,
  kFlavourWebCgm20 = 7,
  kFlavourWebCgm21 = 8,
  kFlavourS1000D23 = 9,
  kFlavourS1000D30 = 10,
  kFlavourS1000D40 = 11,
  kFlavourS1000D41 = 12,
  kFlavourS1000D42 = 13,
  kFlavourGrex24 = 14,
  kFlavourGrex26 = 15,
  kFlavourGrex28 = 16,
  kFlavourGrex29 = 17,
  kFlavourGrex210 = 18,
  kFlavourGrex211 = 19,
  kFlavourGrex212 = 20,
};

// The flavour of an "Export Version"; a version without a row gives flavour 1.
ExportFlavour FlavourOfVersion(uint32_t version);
// The traits row of a flavour: flavour 4 has the ActiveCGM row, a value
// outside 1 to 20 the row of version 0.
const filter::ProfileTraits& GetProfileTraits(uint32_t flavour);
// The version of the XCF document the flavour writes, or empty for none.
std::u16string_view XcfRootVersion(uint32_t version);
// The METAFILE VERSION a flavour writes: 1 to 4, or 0 for flavour 4 and any
// value outside the table.
int32_t MetafileVersionOfFlavour(uint32_t flavour);
