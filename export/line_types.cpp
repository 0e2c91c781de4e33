/*
 * Sorts dash patterns into the standard line types and works out element lengths and limits for
 * the export. A pattern alternates marks at even indexes with gaps at odd ones, and both
 * classifiers read it that way. The functions keep no state, so they can be called in any order.
 */
#include "export/line_types.h"

#include <algorithm>

#include "export/export_flavour.h"

int32_t StandardLineTypeOf(const std::vector<uint32_t>& d) {
  if (d.empty()) return 0;
  if (d.size() <= 2) return d[0] == 1 ? 3 : 2;
  if (d.size() == 4 && d[0] >= 4 && d[2] == 1) return 4;
  if (d.size() == 6 && d[0] >= 4 && d[2] == 1 && d[4] == 1) return 5;
  return 0;
}

int32_t NearestStandardLineType(const std::vector<uint32_t>& d) {
  if (d.empty()) return 1;
  uint32_t longest = 0, shortest = UINT32_MAX, shortestGap = UINT32_MAX;
  for (size_t i = 0; i < d.size(); i += 2) {
    longest = std::max(longest, d[i]);
    shortest = std::min(shortest, d[i]);
  }
  for (size_t i = 1; i < d.size(); i += 2) shortestGap = std::min(shortestGap, d[i]);
  if (longest == shortest) {
    // Every mark alike: a dot is a unit mark or one shorter than its gap.
    const bool dot = longest <= 1 || (shortestGap != UINT32_MAX && longest < shortestGap);
    return dot ? 3 : 2;
  }
  size_t dots = 0, dashes = 0;
  for (size_t i = 0; i < d.size(); i += 2) {
    // Widened to 64 bits so that doubling a large element cannot wrap.
    if (static_cast<uint64_t>(d[i]) * 2 <= longest) ++dots;
    else ++dashes;
  }
  if (dots == 0) return 2;
  // Pattern 8 3 1 3 has one dot and one dash, giving 4; 8 3 1 3 1 3 has two dots to one dash,
  // giving 5.
  return dots >= 2 * dashes ? 5 : 4;
}

bool HasStandardDashReference(const VGE_OUTLINE& outline) {
  return static_cast<int64_t>(outline.dashLength) == static_cast<int64_t>(outline.width) + kStandardDashReference;
}

double DashUnitOf(const VGE_OUTLINE& outline) {
  if (HasStandardDashReference(outline)) return outline.width > 0 ? static_cast<double>(outline.width) : 1.0;
  return static_cast<double>(outline.dashLength);
}

size_t MaxDefinedDashes(uint32_t flavour) {
  switch (flavour) {
    case kFlavourCgm1:
    case kFlavourCgm2:
    case kFlavourActiveCgm:
      return 0;
    case kFlavourWebCgm10:
    case kFlavourWebCgm20:
      return 8;
    default:
      break;
  }
  const filter::ProfileTraits& traits = GetProfileTraits(flavour);
  if (traits.Has(filter::kTraitGrexName) || traits.Has(filter::kTraitS1000DName)) return 8;
  return kOutlineMaxDashes;
}
