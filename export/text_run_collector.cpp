/*
 * Gathers the glyphs of a text object into runs and lines. Attributes and font are set first, and
 * each added run records the ones then current. NewLine closes the line being filled, and
 * TakeLines hands over the finished lines and leaves none behind. Runs refer to their attributes
 * by index, so the collector must outlive the use of the lines it gave away.
 */
#include "export/text_run_collector.h"

#include <utility>

#include "host/fenfnt/font_faces.h"

void WTextRunCollector::SetRunAttributes(const PIBeginTextRecord& record) {
  ShapeAttributes a;
  if (record.attributes && record.attributes->fill) a.fill = *record.attributes->fill;
  if (record.attributes && record.attributes->outline) a.outline = *record.attributes->outline;
  else a.outline.type = kOutlineNone;
  if (record.matrix)
    for (size_t i = 0; i < 6; ++i) a.matrix[i] = record.matrix[i];
  // Entries are only appended, so the indices held by earlier runs stay valid.
  attributes_.push_back(std::move(a));
}

uint32_t WTextRunCollector::FontIndexOf(uint32_t styleFlags) {
  // Bit 31 is the host's own mark and makes no new style.
  for (const auto& [index, word] : fontStyles_)
    if (((word ^ styleFlags) & 0x7fffffffu) == 0) return index;
  const uint32_t index = static_cast<uint32_t>(fontStyles_.size());
  fontStyles_.emplace_back(index, styleFlags);
  return index;
}

void WTextRunCollector::SetRunFont(const PIFontRecord& record) {
  fontIndex_ = FontIndexOf(record.styleFlags);
  VFMFACE face;
  face_ = VFMGetFace(record.fontId, &face) ? face.name : std::u16string();
  // Host sizes here are whole host units; millionths of them would not fit
  // the request's 32 bits for any usable size.
  size_ = record.size;
  fontParameter_ = record.fontParameter;
  fontId_ = record.fontId;
  styleFlags_ = record.styleFlags;
}

bool WTextRunCollector::AddGlyphRun(const host::CGlbChar* glyphs, size_t count, const tagPOINT* points,
                                    bool reverse) {
  if (!glyphs || count == 0) return false;
  TextRun run;
  // A run uses the latest attributes. Before any are set the index is 0, for which Attributes
  // returns null.
  run.style = {attributes_.empty() ? 0u : static_cast<uint32_t>(attributes_.size() - 1),
               fontIndex_,
               size_,
               fontParameter_,
               fontId_,
               styleFlags_,
               face_};
  run.glyphs.resize(count);
  for (size_t i = 0; i < count; ++i) {
    TextGlyphItem& g = run.glyphs[i];
    g.glyph = glyphs[i];
    if (points) {
      // Reversed points are read from the end: with three glyphs, glyph 0 takes point 2. Without
      // points the positions keep their defaults.
      const tagPOINT& p = points[reverse ? count - 1 - i : i];
      g.x = p.x;
      g.y = p.y;
    }
  }
  glyphs_ += static_cast<uint32_t>(count);
  lineGlyphs_ += static_cast<uint32_t>(count);
  ++runNumber_;
  current_.runs.push_back(std::move(run));
  return true;
}

void WTextRunCollector::NewLine() {
  current_.number = lineNumber_++;
  current_.glyphCount = lineGlyphs_;
  current_.runCount = static_cast<uint32_t>(current_.runs.size());
  lines_.push_back(std::move(current_));
  // The moved-from line is replaced, so the next one starts empty.
  current_ = TextLine{};
  lineGlyphs_ = 0;
  movedToNewLine_ = true;
}

bool WTextRunCollector::GetRunAttributes(uint32_t index, VGE_FILL* fill, VGE_OUTLINE* outline) const {
  const ShapeAttributes* a = Attributes(index);
  if (!a) return false;
  if (fill) *fill = a->fill;
  if (outline) *outline = a->outline;
  return true;
}

const ShapeAttributes* WTextRunCollector::Attributes(uint32_t index) const {
  return index < attributes_.size() ? &attributes_[index] : nullptr;
}

std::vector<TextLine> WTextRunCollector::TakeLines() {
  // Closes a last line that the host did not end, so its runs are not lost.
  if (!current_.runs.empty()) NewLine();
  return std::exchange(lines_, {});
}

bool WTextRunCollector::TakeNewLineFlag() { return std::exchange(movedToNewLine_, false); }
