// Which Windows character set holds a character. The font manager's service;
// here a small table of Unicode blocks and the code pages of each set.
#pragma once
#include <cstdint>

#include "host/mbkintl/glb_char.h"
#include "host/mbkxml/host_api.h"

namespace host {

class HOST_API WUnicodeRangesFontID {
 public:
  // The first of the preferred sets, then of all known sets, whose code page
  // holds the character; -1 when none does. The last two arguments are
  // accepted for the callers' sake and change nothing here.
  static int32_t FindCharsetForChar(CGlbChar c, const int32_t* preferred, int32_t count, int32_t allowDefault,
                                    int32_t flags);
  // A guess from the character's Unicode block; -1 when the block is unknown.
  static int32_t EstimateCharsetForChar(CGlbChar c, int32_t flags);
};

}  // namespace host
