// The records of a text stream: the frame layout, the paragraph attributes
// and the attributes of each character run.
#pragma once
#include <cstdint>

#include "host/fengfx/disp_attrib.h"

// One text frame's column layout: {columns, equal widths, width (1: as wide
// as the text), gutter, flags}.
struct TXT_Columns {
  int32_t columnCount = 1;
  int32_t equalWidths = 1;
  int32_t width = 1;
  int32_t gutter = 0;
  int32_t flags = 0;
  friend bool operator==(const TXT_Columns&, const TXT_Columns&) = default;
};

// A font slot; the host keeps one per language category (0 Latin, 1 East
// Asian, 2 complex scripts). Sizes are host units; style bits are the font
// manager's weight and posture bits, flags the score (underline) bits.
struct VGE_TXT_FontSlot {
  int32_t font = 0;  // host font number, 0 none
  uint32_t style = 64;
  int32_t size = 0;
  uint32_t flags = 0;
  friend bool operator==(const VGE_TXT_FontSlot&, const VGE_TXT_FontSlot&) = default;
};

// Horizontal alignments.
inline constexpr uint32_t kTxtAlignLeft = 1;
inline constexpr uint32_t kTxtAlignCentre = 2;
inline constexpr uint32_t kTxtAlignRight = 3;
inline constexpr uint32_t kTxtAlignForce = 5;

// What paragraphs and runs share.
struct VGE_TXT_Style {
  VGE_OUTLINE outline;
  VGE_FILL fill;
  VGE_TXT_FontSlot slots[3];
  // Spacing in millionths: character, word, line, before, after, language.
  int32_t spacing[6] = {1000000, 1000000, 0, 0, 1000000, 0};
  uint32_t reverse = 0;  // 1: right to left
  uint32_t alignment = kTxtAlignLeft;
  uint32_t codePage = 1252;
  uint32_t language = 0;
  friend bool operator==(const VGE_TXT_Style&, const VGE_TXT_Style&) = default;
};

struct VGE_TXT_Attributes : VGE_TXT_Style {
  friend bool operator==(const VGE_TXT_Attributes&, const VGE_TXT_Attributes&) = default;
};
struct VGE_TXT_CharInfo : VGE_TXT_Style {
  friend bool operator==(const VGE_TXT_CharInfo&, const VGE_TXT_CharInfo&) = default;
};
