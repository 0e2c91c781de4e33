// The picture callbacks' helpers that tests reach directly.
#pragma once
#include <string>
#include <string_view>

namespace cgmimport {

// The profile named by a "profileid:" token of a metafile description: the
// tokens are the runs between pairs of double quotes, trimmed of blanks.
// Empty when none names one.
std::u16string FindProfileId(std::u16string_view description);

}  // namespace cgmimport
