// Gathers the glyph runs of one text object with their fonts, fills,
// outlines and positions, so that the whole object can be written at its end.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "export/abstract_port.h"
#include "host/fengfx/disp_attrib.h"
#include "host/fenflt/flt_clip_data.h"

struct TextGlyphItem {
  int32_t x = 0;
  int32_t y = 0;
  host::CGlbChar glyph;
};

struct TextRunStyle {
  uint32_t attributesIndex = 0;
  uint32_t fontIndex = 0;
  int32_t size = 0;
  uint32_t fontParameter = 0;
  int32_t fontId = 0;
  uint32_t styleFlags = 0;
  std::u16string face;
};

struct TextRun {
  TextRunStyle style;
  std::vector<TextGlyphItem> glyphs;
};

struct TextLine {
  uint32_t number = 0;
  uint32_t glyphCount = 0;
  uint32_t runCount = 0;
  std::vector<TextRun> runs;
};

// The fill and outline of one begin-text-object.
struct ShapeAttributes {
  VGE_FILL fill;
  VGE_OUTLINE outline;
  std::array<double, 6> matrix{1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
};

class WTextRunCollector {
 public:
  explicit WTextRunCollector(FLTCLIPDATA* record) : record_(record) {}

  void SetRunAttributes(const PIBeginTextRecord& record);
  void SetRunFont(const PIFontRecord& record);
  // False for an empty run.
  bool AddGlyphRun(const host::CGlbChar* glyphs, size_t count, const tagPOINT* points, bool reverse);
  // Closes the current line and opens the next.
  void NewLine();
  // False for an index no begin-text-object gave.
  bool GetRunAttributes(uint32_t index, VGE_FILL* fill, VGE_OUTLINE* outline) const;
  const ShapeAttributes* Attributes(uint32_t index) const;

  // The lines so far, the open one included when it holds runs.
  std::vector<TextLine> TakeLines();
  // Whether a line was closed since the last call; resets the flag.
  bool TakeNewLineFlag();

  uint32_t FontParameter() const { return fontParameter_; }
  int32_t FontSize() const { return size_; }
  uint32_t GlyphCount() const { return glyphs_; }

 private:
  uint32_t FontIndexOf(uint32_t styleFlags);

  FLTCLIPDATA* record_;
  uint32_t glyphs_ = 0;
  uint32_t lineGlyphs_ = 0;
  uint32_t lineNumber_ = 0;
  uint32_t runNumber_ = 0;
  bool movedToNewLine_ = false;
  std::vector<std::pair<uint32_t, uint32_t>> fontStyles_;  // {font index, style word}
  std::vector<ShapeAttributes> attributes_;
  std::vector<TextLine> lines_;
  TextLine current_;
  std::u16string face_;
  uint32_t fontIndex_ = 0;
  int32_t size_ = 0;
  uint32_t fontParameter_ = 0;
  int32_t fontId_ = 0;
  uint32_t styleFlags_ = 0;
};
