// cgmhost dump: what the codec understood of a metafile, one line per element.
#include "tools/cgmhost_dump.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "codec/cgm_reader.h"
#include "codec/data_manager.h"
#include "platform/file.h"
#include "platform/wide_text.h"

namespace {

// How many values of a list a line shows before "...".
constexpr uint32_t kShown = 4;
// Counts bytes of the source, not printed characters: an escaped byte takes four, so 60 bytes can
// fill 240 columns.
constexpr uint32_t kShownText = 60;

// Travels through the reader as a 64-bit integer in userData and is cast back by Emit and the two
// hooks, so it must stay alive for the whole read.
struct DumpContext {
  FILE* out;
};

// ---- Formatting ------------------------------------------------------------------

std::string Number(int64_t v) { return std::to_string(v); }

// %g keeps six significant digits: 0.1234567 prints as 0.123457 and 1000000 as 1e+06. The dump is
// for reading and cannot restore exact values.
std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The tag says which of the two number fields is in use. The int64_t selects the integer overload
// of Number, so whole coordinates print without an exponent.
std::string VdcText(const CgmVdc& v) { return v.tag == kCgmVdcReal ? Number(v.r) : Number(int64_t{v.i}); }

// Like the other Add helpers it puts its own space in front, so Emit can join the name and the
// parameters without a separator, and an element without parameters leaves no trailing blank.
void AddInt(std::string& s, int64_t v) {
  s += ' ';
  s += Number(v);
}

void AddReal(std::string& s, double v) {
  s += ' ';
  s += Number(v);
}

void AddVdc(std::string& s, const CgmVdc& v) {
  s += ' ';
  s += VdcText(v);
}

void AddPoint(std::string& s, const CgmPoint& p) {
  s += " (";
  s += VdcText(p.x);
  s += ',';
  s += VdcText(p.y);
  s += ')';
}

// The full count comes first, then at most kShown points: six points print as [6], four pairs and
// three dots. With a count of zero the pointer is not read.
void AddPoints(std::string& s, const CgmPoint* p, uint32_t count) {
  s += " [" + std::to_string(count) + "]";
  for (uint32_t i = 0; i < count && i < kShown; ++i) AddPoint(s, p[i]);
  if (count > kShown) s += " ...";
}

// Printable bytes as they are, others as \xNN, cut after kShownText.
void AddString(std::string& s, const CgmString& t) {
  s += " \"";
  for (uint32_t i = 0; i < t.length && i < kShownText; ++i) {
    // Held unsigned, so that bytes from 0x80 up compare as large values and are escaped.
    uint8_t c = t.bytes[i];
    // The quote and the backslash are escaped too, which keeps the closing quote and the \x
    // sequences unambiguous: a backslash prints as \x5c.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      s += buf;
    }
  }
  // The dots stand outside the closing quote, so they cannot be mistaken for part of the text.
  s += t.length > kShownText ? "\"..." : "\"";
}

// A direct colour prints three components, an indexed one just the first, which then holds the
// index.
void AddColour(std::string& s, const CgmColour& c) {
  if (c.direct)
    s += " rgb(" + std::to_string(c.c[0]) + "," + std::to_string(c.c[1]) + "," + std::to_string(c.c[2]) + ")";
  else
    s += " index(" + std::to_string(c.c[0]) + ")";
}

void AddSize(std::string& s, const CgmSizeSpec& z) {
  s += z.mode ? " scaled" : " abs";
  AddVdc(s, z.value);
}

// Gives the type and the number of values of each member, not the values: a member of type 5 with
// two values prints as type5x2.
void AddMembers(std::string& s, const CgmSdrMember* m, uint32_t count) {
  s += " sdr[" + std::to_string(count) + "]";
  for (uint32_t i = 0; i < count && i < kShown; ++i)
    s += " type" + std::to_string(m[i].dataType) + "x" + std::to_string(m[i].count);
  if (count > kShown) s += " ...";
}

// Every line starts with the element's code and name.
CgmCallbackResult Emit(const CgmCallbackInfo* info, const std::string& params) {
  auto* ctx = reinterpret_cast<DumpContext*>(info->userData);
  // The range check comes before the table lookup, so a code outside the table prints a question
  // mark instead of reading past its end.
  const char* name = info->elementCode >= 0 && info->elementCode < kCgmElementCount
                         ? CgmElementTable[info->elementCode].name
                         : "?";
  std::fprintf(ctx->out, "%3d %s%s\n", info->elementCode, name, params.c_str());
  return 0;
}

// ---- One callback per parameter shape ----------------------------------------------
// The decoders pass by-value parameters as int or double and records by pointer.

#define DUMP_ARGS \
  va_list ap;     \
  va_start(ap, info)

// Reads none of the variable arguments, so it suits an element whatever its decoder passes. That
// is what makes it usable as the default.
CgmCallbackResult OnNone(const CgmCallbackInfo* info, ...) { return Emit(info, ""); }

CgmCallbackResult OnInt(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  std::string s;
  // The type named in va_arg must be the promoted type that the decoder passed. The compiler
  // checks neither side, so a change in a decoder has to be repeated in the callback.
  AddInt(s, va_arg(ap, int));
  va_end(ap);
  return Emit(info, s);
}

CgmCallbackResult OnTwoInts(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  std::string s;
  // Two statements, because the order of two va_arg calls inside one argument list would be
  // unspecified and the values could swap.
  AddInt(s, va_arg(ap, int));
  AddInt(s, va_arg(ap, int));
  va_end(ap);
  return Emit(info, s);
}

CgmCallbackResult OnReal(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  std::string s;
  AddReal(s, va_arg(ap, double));
  va_end(ap);
  return Emit(info, s);
}

CgmCallbackResult OnRealPrec(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  std::string s;
  AddReal(s, va_arg(ap, double));
  AddReal(s, va_arg(ap, double));
  // The two reals are followed by an unsigned integer; the arguments can only be taken in the
  // order in which they were passed.
  AddInt(s, va_arg(ap, unsigned));
  va_end(ap);
  return Emit(info, s);
}

CgmCallbackResult OnScaleMode(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  std::string s;
  int mode = va_arg(ap, int);
  // Values other than 0 and 1 are shown as they are, so 7 prints as mode7. The real that follows
  // is printed in either mode.
  s += mode == 1 ? " metric" : mode == 0 ? " abstract" : " mode" + std::to_string(mode);
  AddReal(s, va_arg(ap, double));
  va_end(ap);
  return Emit(info, s);
}

CgmCallbackResult OnNoOp(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  std::string s;
  // The count is passed as 64 bits and has to be fetched as such; fetching an int would not match
  // the argument.
  AddInt(s, static_cast<int64_t>(va_arg(ap, uint64_t)));
  s += " bytes";
  va_end(ap);
  return Emit(info, s);
}

CgmCallbackResult OnString(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  std::string s;
  AddString(s, *va_arg(ap, const CgmString*));
  va_end(ap);
  return Emit(info, s);
}

CgmCallbackResult OnStringList(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* l = va_arg(ap, const CgmStringList*);
  // The pointer has been copied out, so the argument list can be closed before the record is read.
  // The callbacks below that take a record by pointer follow the same pattern.
  va_end(ap);
  std::string s = " [" + std::to_string(l->count) + "]";
  for (uint32_t i = 0; i < l->count && i < kShown; ++i) AddString(s, l->strings[i]);
  if (l->count > kShown) s += " ...";
  return Emit(info, s);
}

CgmCallbackResult OnColrValueExt(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* lo = va_arg(ap, const uint32_t*);
  const auto* hi = va_arg(ap, const uint32_t*);
  va_end(ap);
  std::string s;
  // Two separate arrays of three: the low values are printed first, then the high ones, as in 0 0
  // 0 255 255 255.
  for (int i = 0; i < 3; ++i) AddInt(s, lo[i]);
  for (int i = 0; i < 3; ++i) AddInt(s, hi[i]);
  return Emit(info, s);
}

CgmCallbackResult OnElementList(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* l = va_arg(ap, const CgmElementList*);
  va_end(ap);
  std::string s = " [" + std::to_string(l->count) + "]";
  // Names are short, so this list shows up to eight entries instead of kShown.
  for (uint32_t i = 0; i < l->count && i < 8; ++i) {
    int32_t c = l->codes[i];
    s += ' ';
    // The codes are data from the list and may lie outside the table, in which case the bare
    // number is printed.
    s += c >= 0 && c < kCgmElementCount ? CgmElementTable[c].name : std::to_string(c);
  }
  if (l->count > 8) s += " ...";
  return Emit(info, s);
}

CgmCallbackResult OnCharSetList(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* l = va_arg(ap, const CgmCharSetList*);
  va_end(ap);
  std::string s = " [" + std::to_string(l->count) + "]";
  for (uint32_t i = 0; i < l->count && i < kShown; ++i) {
    // Types and designations are parallel arrays under one count, so the same index belongs to
    // both.
    AddInt(s, l->types[i]);
    AddString(s, l->designations[i]);
  }
  return Emit(info, s);
}

CgmCallbackResult OnAsf(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* l = va_arg(ap, const CgmAsfList*);
  va_end(ap);
  std::string s = " [" + std::to_string(l->count) + "]";
  for (uint32_t i = 0; i < l->count && i < 8; ++i)
  {
    AddInt(s, l->types[i]);
    // Any value other than zero prints as bundled: type 3 with value 1 gives 3:bundled.
    s += l->values[i] ? ":bundled" : ":indiv";
  }
  if (l->count > 8) s += " ...";
  return Emit(info, s);
}

CgmCallbackResult OnMessage(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* m = va_arg(ap, const CgmMessage*);
  va_end(ap);
  std::string s = m->action ? " action" : " noaction";
  AddString(s, m->text);
  return Emit(info, s);
}

// Serves escapes and application data alike. The data is shown by its length alone, since its
// meaning depends on the identifier.
CgmCallbackResult OnEscape(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* e = va_arg(ap, const CgmEscape*);
  va_end(ap);
  std::string s;
  AddInt(s, e->identifier);
  s += " data[" + std::to_string(e->data.length) + "]";
  return Emit(info, s);
}

CgmCallbackResult OnVdc(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  std::string s;
  AddVdc(s, *va_arg(ap, const CgmVdc*));
  va_end(ap);
  return Emit(info, s);
}

// The decoder passes a bare array without a count, so N must be the number of points the element
// has. CallbackFor picks it: 1 for the fill reference point, 2 for a rectangle, 3 for an ellipse,
// 5 for an elliptical arc. A larger N would read past the array.
template <int N>
CgmCallbackResult OnPoints(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* p = va_arg(ap, const CgmPoint*);
  va_end(ap);
  std::string s;
  for (int i = 0; i < N; ++i) AddPoint(s, p[i]);
  return Emit(info, s);
}

CgmCallbackResult OnSize(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  std::string s;
  AddSize(s, *va_arg(ap, const CgmSizeSpec*));
  va_end(ap);
  return Emit(info, s);
}

CgmCallbackResult OnColour(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  std::string s;
  AddColour(s, *va_arg(ap, const CgmColour*));
  va_end(ap);
  return Emit(info, s);
}

CgmCallbackResult OnTextAlign(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* a = va_arg(ap, const CgmTextAlignment*);
  va_end(ap);
  std::string s;
  AddInt(s, a->horizontal);
  AddInt(s, a->vertical);
  // The continuous values are printed whatever the two alignment codes say.
  AddReal(s, a->continuousHorizontal);
  AddReal(s, a->continuousVertical);
  return Emit(info, s);
}

CgmCallbackResult OnSymbolSize(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* z = va_arg(ap, const CgmSymbolSize*);
  va_end(ap);
  std::string s;
  AddInt(s, z->scaleIndicator);
  AddVdc(s, z->height);
  AddVdc(s, z->width);
  return Emit(info, s);
}

CgmCallbackResult OnTranspCellColr(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* t = va_arg(ap, const CgmTransparentCellColour*);
  va_end(ap);
  // The colour follows even when the indicator is off, because the record holds it either way.
  std::string s = t->indicator ? " on" : " off";
  AddColour(s, t->colour);
  return Emit(info, s);
}

CgmCallbackResult OnScoreTypes(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* l = va_arg(ap, const CgmScoreTypeList*);
  va_end(ap);
  std::string s = " [" + std::to_string(l->count) + "]";
  for (uint32_t i = 0; i < l->count && i < kShown; ++i)
  {
    AddInt(s, l->entries[i].type);
    s += l->entries[i].flag ? ":on" : ":off";
  }
  return Emit(info, s);
}

CgmCallbackResult OnColourTable(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* t = va_arg(ap, const CgmColourTable*);
  va_end(ap);
  std::string s = " start " + std::to_string(t->start) + " [" + std::to_string(t->count) + "]";
  // The table is one flat array with three values per entry, so entry 2 uses positions 6, 7 and 8.
  // Wrapping them as a direct colour lets AddColour print them as rgb.
  for (uint32_t i = 0; i < t->count && i < kShown; ++i)
    AddColour(s, CgmColour{1, {t->rgb[3 * i], t->rgb[3 * i + 1], t->rgb[3 * i + 2]}});
  if (t->count > kShown) s += " ...";
  return Emit(info, s);
}

CgmCallbackResult OnFontProps(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* f = va_arg(ap, const CgmFontProperties*);
  va_end(ap);
  std::string s = " [" + std::to_string(f->count) + "]";
  // Indicators, priorities and values are parallel arrays. An entry reads indicator/priority:type,
  // so 3/1:type5 has indicator 3, priority 1 and a value of type 5; the value itself is left out.
  for (uint32_t i = 0; i < f->count && i < kShown; ++i)
  {
    AddInt(s, f->indicators[i]);
    s += '/';
    s += std::to_string(f->priorities[i]);
    s += ":type";
    s += std::to_string(f->values[i].dataType);
  }
  if (f->count > kShown) s += " ...";
  return Emit(info, s);
}

CgmCallbackResult OnLineEdgeTypeDef(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* d = va_arg(ap, const CgmLineEdgeTypeDef*);
  va_end(ap);
  std::string s;
  AddInt(s, d->lineType);
  AddSize(s, d->repeatLength);
  // The number of dashes is given without their lengths, which keeps the definition on one line.
  s += " dashes[" + std::to_string(d->dashCount) + "]";
  return Emit(info, s);
}

CgmCallbackResult OnHatchStyleDef(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* d = va_arg(ap, const CgmHatchStyleDef*);
  va_end(ap);
  std::string s;
  AddInt(s, d->hatchIndex);
  AddInt(s, d->style);
  s += " lines[" + std::to_string(d->lineCount) + "]";
  return Emit(info, s);
}

CgmCallbackResult OnPatTable(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* t = va_arg(ap, const CgmPatternTable*);
  va_end(ap);
  std::string s;
  // Prints the shape of the table and the size of its data, never the cells, so even a large
  // pattern takes one short line.
  AddInt(s, t->index);
  s += " " + std::to_string(t->nx) + "x" + std::to_string(t->ny) + " bits " + std::to_string(t->localPrecision) +
       " data[" + std::to_string(t->dataSize) + "]";
  return Emit(info, s);
}

CgmCallbackResult OnInterpInt(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* d = va_arg(ap, const CgmInterpolatedInterior*);
  va_end(ap);
  std::string s;
  AddInt(s, d->style);
  s += " stages[" + std::to_string(d->stageCount) + "]";
  return Emit(info, s);
}

// The record brings its own count, so one function serves lines, polygons and markers of any
// length, unlike OnPoints with its fixed number.
CgmCallbackResult OnPointList(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* l = va_arg(ap, const CgmPointList*);
  va_end(ap);
  std::string s;
  AddPoints(s, l->points, l->count);
  return Emit(info, s);
}

CgmCallbackResult OnPolygonSet(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* p = va_arg(ap, const CgmPolygonSet*);
  va_end(ap);
  std::string s = " [" + std::to_string(p->count) + "]";
  // AddPoints does not fit here, as each point has an edge flag of its own: a point at the origin
  // with flag 1 prints as (0,0):1.
  for (uint32_t i = 0; i < p->count && i < kShown; ++i) {
    AddPoint(s, p->points[i].point);
    s += ':';
    s += std::to_string(p->points[i].edgeFlag);
  }
  if (p->count > kShown) s += " ...";
  return Emit(info, s);
}

CgmCallbackResult OnArc3PtClose(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* a = va_arg(ap, const CgmArc3PtClose*);
  va_end(ap);
  std::string s;
  AddPoint(s, a->start);
  AddPoint(s, a->intermediate);
  AddPoint(s, a->end);
  // Any close type other than zero prints as chord, zero as pie; the other closed arcs read the
  // field the same way.
  s += a->closeType ? " chord" : " pie";
  return Emit(info, s);
}

CgmCallbackResult OnCircle(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* c = va_arg(ap, const CgmCircle*);
  va_end(ap);
  std::string s;
  AddPoint(s, c->centre);
  AddVdc(s, c->radius);
  return Emit(info, s);
}

CgmCallbackResult OnArcCentre(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* a = va_arg(ap, const CgmArcCentre*);
  va_end(ap);
  std::string s;
  AddPoint(s, a->centre);
  AddPoint(s, a->startVector);
  AddPoint(s, a->endVector);
  AddVdc(s, a->radius);
  // Three elements share this record. The test on the code keeps the closure off the lines of the
  // two arcs that are not closed.
  if (info->elementCode == kCgmArcCtrClose) s += a->closeType ? " chord" : " pie";
  return Emit(info, s);
}

// Prints five points like OnPoints<5> for the open arc, but takes them from a record, because the
// closure comes with them.
CgmCallbackResult OnEllipArcClose(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* a = va_arg(ap, const CgmEllipArcClose*);
  va_end(ap);
  std::string s;
  AddPoint(s, a->centre);
  AddPoint(s, a->first);
  AddPoint(s, a->second);
  AddPoint(s, a->startVector);
  AddPoint(s, a->endVector);
  s += a->closeType ? " chord" : " pie";
  return Emit(info, s);
}

CgmCallbackResult OnPolyBezier(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* b = va_arg(ap, const CgmPolyBezier*);
  va_end(ap);
  std::string s;
  AddInt(s, b->continuity);
  AddPoints(s, b->points, b->count);
  return Emit(info, s);
}

CgmCallbackResult OnNub(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* n = va_arg(ap, const CgmNub*);
  va_end(ap);
  // The order is labelled because a bare number in front of the point list would be hard to place.
  // Of the knots just the count is shown.
  std::string s = " order " + std::to_string(n->order);
  AddPoints(s, n->controlPoints, n->controlPointCount);
  s += " knots[" + std::to_string(n->knotCount) + "]";
  return Emit(info, s);
}

CgmCallbackResult OnNurb(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* n = va_arg(ap, const CgmNurb*);
  va_end(ap);
  std::string s = " order " + std::to_string(n->order);
  AddPoints(s, n->controlPoints, n->controlPointCount);
  // Differs from OnNub by the number of weights, which lets a reader compare it with the number of
  // control points printed before it.
  s += " knots[" + std::to_string(n->knotCount) + "] weights[" + std::to_string(n->weightCount) + "]";
  return Emit(info, s);
}

CgmCallbackResult OnSymbol(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* y = va_arg(ap, const CgmSymbolPoints*);
  va_end(ap);
  std::string s;
  AddInt(s, y->symbolIndex);
  AddPoints(s, y->points, y->count);
  return Emit(info, s);
}

CgmCallbackResult OnText(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* t = va_arg(ap, const CgmText*);
  va_end(ap);
  std::string s;
  AddPoint(s, t->position);
  // A text marked notfinal is continued by append text elements, which OnApndText prints on lines
  // of their own.
  s += t->final ? " final" : " notfinal";
  AddString(s, t->text);
  return Emit(info, s);
}

CgmCallbackResult OnRestrText(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* t = va_arg(ap, const CgmRestrictedText*);
  va_end(ap);
  std::string s;
  // The two box sizes come before the position, so the line differs from that of a plain text,
  // where the position is first.
  AddVdc(s, t->deltaWidth);
  AddVdc(s, t->deltaHeight);
  AddPoint(s, t->position);
  s += t->final ? " final" : " notfinal";
  AddString(s, t->text);
  return Emit(info, s);
}

CgmCallbackResult OnApndText(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* t = va_arg(ap, const CgmAppendText*);
  va_end(ap);
  std::string s = t->final ? " final" : " notfinal";
  AddString(s, t->text);
  return Emit(info, s);
}

CgmCallbackResult OnCellArray(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* c = va_arg(ap, const CgmCellArray*);
  va_end(ap);
  std::string s;
  AddPoint(s, c->p);
  AddPoint(s, c->q);
  AddPoint(s, c->r);
  // The representation flag is printed in words: zero is runlength, anything else packed. The
  // cells appear as a byte count only.
  s += " " + std::to_string(c->nx) + "x" + std::to_string(c->ny) + " bits " + std::to_string(c->localPrecision) +
       (c->representation ? " packed" : " runlength") + " data[" + std::to_string(c->dataSize) + "]";
  return Emit(info, s);
}

CgmCallbackResult OnBegTileArray(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* a = va_arg(ap, const CgmBeginTileArray*);
  va_end(ap);
  std::string s;
  AddPoint(s, a->position);
  // Two grids are shown: tiles in the array, then cells in a tile. With tiles 2x3 and cells 64x64
  // the array spans 128 by 192 cells.
  s += " tiles " + std::to_string(a->tilesInPath) + "x" + std::to_string(a->tilesInLine) + " cells " +
       std::to_string(a->cellsPerTilePath) + "x" + std::to_string(a->cellsPerTileLine);
  return Emit(info, s);
}

CgmCallbackResult OnTile(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* t = va_arg(ap, const CgmTile*);
  va_end(ap);
  std::string s = " compression " + std::to_string(t->compressionType) + " bits " +
                  std::to_string(t->cellColourPrecision) + " data[" + std::to_string(t->dataSize) + "]";
  return Emit(info, s);
}

CgmCallbackResult OnBitonalTile(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* t = va_arg(ap, const CgmBitonalTile*);
  va_end(ap);
  std::string s = " compression " + std::to_string(t->compressionType);
  // Both colours belong to the tile and are printed background first; they may be direct or
  // indexed, which AddColour sorts out.
  AddColour(s, t->background);
  AddColour(s, t->foreground);
  s += " data[" + std::to_string(t->dataSize) + "]";
  return Emit(info, s);
}

CgmCallbackResult OnGdp(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* g = va_arg(ap, const CgmGdp*);
  va_end(ap);
  std::string s;
  AddInt(s, g->identifier);
  // Points and data are counted separately: the points are listed up to kShown, the data record is
  // given by its length alone.
  AddPoints(s, g->points, g->pointCount);
  s += " data[" + std::to_string(g->data.length) + "]";
  return Emit(info, s);
}

CgmCallbackResult OnBegAps(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* a = va_arg(ap, const CgmBeginAps*);
  va_end(ap);
  std::string s;
  AddString(s, a->identifier);
  AddString(s, a->type);
  // The inheritance flag is printed as a word: pic when it is set, stlist when it is zero.
  s += a->inheritance ? " pic" : " stlist";
  return Emit(info, s);
}

CgmCallbackResult OnApsAttr(const CgmCallbackInfo* info, ...) {
  DUMP_ARGS;
  const auto* a = va_arg(ap, const CgmApsAttr*);
  va_end(ap);
  std::string s;
  AddString(s, a->name);
  AddMembers(s, a->members, a->memberCount);
  return Emit(info, s);
}

#undef DUMP_ARGS

// A hook with fixed parameters, so it needs no va_list and prints by itself instead of going
// through Emit. The cast makes the count fit %llu on platforms where uint64_t is another type.
CgmCallbackResult OnGdpRows(const CgmCallbackInfo* info, const uint8_t* /*bytes*/, uint64_t count) {
  auto* ctx = reinterpret_cast<DumpContext*>(info->userData);
  std::fprintf(ctx->out, "%3d Gdp -5 rows[%llu]\n", info->elementCode, static_cast<unsigned long long>(count));
  return 0;
}

CgmCallbackResult OnGdpImage(const CgmCallbackInfo* info, const CgmGdpImageBlock* /*block*/) {
  auto* ctx = reinterpret_cast<DumpContext*>(info->userData);
  // Four blanks take the place of the three-column code and its space, so the name lines up with
  // the others while the line shows no code of its own. The code given is that of the element
  // before which the block was reported.
  std::fprintf(ctx->out, "    Gdp -4 image block, before element %d\n", info->elementCode);
  return 0;
}

// The callback whose shape matches what the element's decoder hands on.
CgmElementCallback CallbackFor(int32_t code) {
  // This switch is the contract between decoders and callbacks. Nothing checks that an element's
  // arguments match the va_arg types of the callback chosen here, so an element in the wrong group
  // would print garbage or follow a bad pointer. Move a case only together with its decoder.
  switch (code) {
    case kCgmLineType: case kCgmMfVersion: case kCgmColrPrec: case kCgmColrIndexPrec: case kCgmMaxColrIndex:
    case kCgmLineIndex: case kCgmMarkerIndex: case kCgmMarkerType: case kCgmTextIndex: case kCgmTextFontIndex:
    case kCgmCharSetIndex: case kCgmAltCharSetIndex: case kCgmFillIndex: case kCgmHatchIndex: case kCgmPatIndex:
    case kCgmEdgeIndex: case kCgmEdgeType: case kCgmBegSeg: case kCgmBegProtRegion: case kCgmColrModel:
    case kCgmSavePrimCont: case kCgmResPrimCont: case kCgmPickId: case kCgmLineJoin: case kCgmLineTypeCont:
    case kCgmRestrTextType: case kCgmEdgeJoin: case kCgmEdgeTypeCont: case kCgmSymbolLibIndex:
    case kCgmColrMode: case kCgmLineWidthMode: case kCgmMarkerSizeMode: case kCgmEdgeWidthMode:
    case kCgmIntStyleMode: case kCgmVdcType: case kCgmCharCoding: case kCgmIntStyle: case kCgmTextPrec:
    case kCgmTextPath: case kCgmTransparency: case kCgmClip: case kCgmEdgeVis:
      return OnInt;
    case kCgmIntegerPrec: case kCgmVdcIntegerPrec: case kCgmIndexPrec: case kCgmNamePrec: case kCgmSegPriExt:
    case kCgmProtRegion: case kCgmLineCap: case kCgmEdgeCap: case kCgmSegDispPri: case kCgmSegPickPri:
      return OnTwoInts;
    case kCgmRealPrec: case kCgmVdcRealPrec:
      return OnRealPrec;
    case kCgmScaleMode:
      return OnScaleMode;
    case kCgmNoOp:
      return OnNoOp;
    case kCgmBegMf: case kCgmBegPic: case kCgmMfDesc:
      return OnString;
    case kCgmFontList: case kCgmSymbolLibList:
      return OnStringList;
    case kCgmColrValueExt:
      return OnColrValueExt;
    case kCgmMfElemList:
      return OnElementList;
    case kCgmCharSetList:
      return OnCharSetList;
    case kCgmAsf:
      return OnAsf;
    case kCgmMessage:
      return OnMessage;
    case kCgmEscape: case kCgmApplData:
      return OnEscape;
    case kCgmCharExpan: case kCgmCharSpace: case kCgmMitreLimit: case kCgmLineTypeInitOffset:
    case kCgmEdgeTypeInitOffset:
      return OnReal;
    case kCgmCharHeight:
      return OnVdc;
    case kCgmFillRefPt:
      return OnPoints<1>;
    case kCgmVdcExt: case kCgmClipRect: case kCgmRect: case kCgmCharOri: case kCgmPatSize: case kCgmMaxVdcExt:
    case kCgmDevVp: case kCgmSymbolOri:
      return OnPoints<2>;
    case kCgmEllipse: case kCgmArc3Pt: case kCgmParabArc:
      return OnPoints<3>;
    case kCgmEllipArc: case kCgmHyperbArc:
      return OnPoints<5>;
    case kCgmLineWidth: case kCgmMarkerSize: case kCgmEdgeWidth:
      return OnSize;
    case kCgmLineColr: case kCgmFillColr: case kCgmEdgeColr: case kCgmBackColr: case kCgmAuxColr:
    case kCgmMarkerColr: case kCgmTextColr: case kCgmSymbolColr:
      return OnColour;
    case kCgmTextAlign:
      return OnTextAlign;
    case kCgmSymbolSize:
      return OnSymbolSize;
    case kCgmTranspCellColr:
      return OnTranspCellColr;
    case kCgmTextScoreType:
      return OnScoreTypes;
    case kCgmColrTable:
      return OnColourTable;
    case kCgmFontProp:
      return OnFontProps;
    case kCgmLineEdgeTypeDef:
      return OnLineEdgeTypeDef;
    case kCgmHatchStyleDef:
      return OnHatchStyleDef;
    case kCgmPatTable:
      return OnPatTable;
    case kCgmInterpInt:
      return OnInterpInt;
    case kCgmLine: case kCgmPolygon: case kCgmDisjtLine: case kCgmMarker: case kCgmIncrLine:
    case kCgmIncrDisjtLine: case kCgmIncrMarker: case kCgmIncrPolygon:
      return OnPointList;
    case kCgmPolygonSet: case kCgmIncrPolygonSet:
      return OnPolygonSet;
    case kCgmArc3PtClose:
      return OnArc3PtClose;
    case kCgmCircle:
      return OnCircle;
    case kCgmArcCtr: case kCgmArcCtrRev: case kCgmArcCtrClose:
      return OnArcCentre;
    case kCgmEllipArcClose:
      return OnEllipArcClose;
    case kCgmPolyBezier:
      return OnPolyBezier;
    case kCgmNub:
      return OnNub;
    case kCgmNurb:
      return OnNurb;
    case kCgmSymbol: case kCgmIncrSymbol:
      return OnSymbol;
    case kCgmText:
      return OnText;
    case kCgmRestrText:
      return OnRestrText;
    case kCgmApndText:
      return OnApndText;
    case kCgmCellArray:
      return OnCellArray;
    case kCgmBegTileArray:
      return OnBegTileArray;
    case kCgmTile:
      return OnTile;
    case kCgmBitonalTile:
      return OnBitonalTile;
    case kCgmGdp:
      return OnGdp;
    case kCgmBegAps:
      return OnBegAps;
    case kCgmApsAttr:
      return OnApsAttr;
    default:
      return OnNone;  // no parameters, or an element without a decoder
  }
}

// Turns the reader's result into words for the last line of the dump. The number is printed beside
// it, so a code without a case here can still be identified.
const char* StatusText(int status) {
  switch (status) {
    case 0: return "complete";
    case -1: return "out of memory";
    case -2: return "encoding not supported";
    case -3: return "the source failed";
    case -4: return "the source failed to deliver";
    case -5: return "unknown element";
    case -6: return "clear-text syntax error";
    case -7: return "aborted by a callback";
    case -8: return "stopped by a callback";
    case -9: return "element data used up";
    case -10: return "bad integer precision";
    case -11: return "bad real precision";
    case -12: return "no room for a structured data record";
    case -13: return "keyword not allowed";
    case -14: return "bad structured data record type";
    case -15: return "end of input";
    default: return "unknown status";
  }
}

// stat follows symbolic links, so a link to a regular file passes. A missing path gives false,
// just like a folder or a device.
bool IsRegularFile(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Returns 2 when reading could not start, 1 when the reader ended with a status other than 0, and
// 0 for a complete file. A damaged file still prints the elements delivered before the error.
int RunDump(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: cgmhost dump FILE\n");
    return 2;
  }
  const char* path = argv[0];
  if (!IsRegularFile(path)) {
    std::fprintf(stderr, "cgmhost: %s is not a readable file\n", path);
    return 2;
  }
  platform::UniqueFile file(platform::OpenForRead(platform::Utf8ToUtf16(path)));
  if (!file.valid()) {
    std::fprintf(stderr, "cgmhost: cannot open %s\n", path);
    return 2;
  }
  // The source borrows the handle, which stays owned by the file object above; being declared
  // later, the source is destroyed first.
  WImportDataManager source(file.get());
  CgmReaderHandle reader = nullptr;
  if (CgmReaderCreate(&reader, &source) != 0 || reader == nullptr) {
    std::fprintf(stderr, "cgmhost: out of memory\n");
    return 2;
  }
  // Registers a callback for each code in the table, including those without parameters, so they
  // get a line too. This and the hooks must be in place before the read starts.
  for (int32_t code = 0; code < kCgmElementCount; ++code) CgmReaderSetCallback(reader, code, CallbackFor(code));
  CgmReaderSetGdpRowHook(reader, OnGdpRows);
  CgmReaderSetGdpImageHook(reader, OnGdpImage);
  DumpContext ctx{stdout};
  // The context goes in as an integer and is handed back in userData. It lives on this stack
  // frame, which outlasts the call.
  int status = CgmReaderRead(reader, 0, reinterpret_cast<uint64_t>(&ctx));
  // Copied before the reader is destroyed, since the count lives inside it.
  uint32_t elements = reader->elementsRead;
  CgmReaderDestroy(&reader);
  std::printf("status %d (%s) after %u elements\n", status, StatusText(status), elements);
  return status == 0 ? 0 : 1;
}
