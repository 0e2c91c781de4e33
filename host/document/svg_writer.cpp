// The document as SVG, for a person to look at. The user unit is the
// millimetre: renderers draw text in fonts of tens of units, and refuse
// sizes of tens of thousands (10000 host units are one millimetre). Each
// page is drawn inside a group that turns y upwards and puts the page's
// centre in the middle.
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/document/host_document.h"
#include "host/document/base64.h"
#include "host/document/mm_text.h"
#include "host/document/piece_buffer.h"
#include "host/document/svg_stream.h"
#include "platform/wide_text.h"

namespace host {

namespace {

constexpr int64_t kPageGap = 100000;  // 10 mm between pages side by side

// A line is drawn at least one CSS pixel (1/96 inch) wide, as a screen or
// a plotter draws it. The document's thinnest lines (0.003 inch, and width
// 0) are hairlines; drawn true they cover a quarter of a pixel and come
// out faint grey, and thin markers vanish. The floor holds for every width
// below it, so that a line a little wider than a hairline (as a round trip
// through a metafile gives it) is not drawn thinner than one.
constexpr double kCssPixel = 254000.0 / 96;
double DrawnWidth(double width) { return std::max(width, kCssPixel); }

void AppendNumber(std::string* out, double v) {
  if (!std::isfinite(v)) v = 0;
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
    out->append(buf, r.ptr);
    return;
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
  out->append(buf, r.ptr);
}

std::string Num(double v) {
  std::string s;
  AppendNumber(&s, v);
  return s;
}

template <class Text>
void AppendMm(Text* out, double hostUnits) {
  char buf[kMmChars];
  *out += std::string_view(buf, static_cast<size_t>(FormatMm(buf, hostUnits) - buf));
}

std::string Mm(double hostUnits) {
  std::string s;
  AppendMm(&s, hostUnits);
  return s;
}

std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters are not allowed in XML 1.0.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') out += ' ';
        else out += c;
    }
  }
  return out;
}

std::string Escape(std::u16string_view text) { return Escape(platform::Utf16ToUtf8(text)); }

RipRgb ToRgb(const CLR_COLORSPEC& c) {
  switch (c.kind) {
    case kClrRgb:
      return {c.c[0], c.c[1], c.c[2]};
    case kClrBw:
      return c.c[0] ? RipRgb{255, 255, 255} : RipRgb{0, 0, 0};
    case kClrCmyk: {
      // Components in percent.
      auto ch = [&](int v) {
        const int cv = v > 100 ? 100 : v, k = c.c[3] > 100 ? 100 : c.c[3];
        return static_cast<uint8_t>(255 * (100 - cv) * (100 - k) / 10000);
      };
      return {ch(c.c[0]), ch(c.c[1]), ch(c.c[2])};
    }
    default:
      return {0, 0, 0};
  }
}

std::string Hex(const RipRgb& c) {
  static const char kHex[] = "0123456789abcdef";
  std::string s = "#";
  for (uint8_t v : c) {
    s += kHex[v >> 4];
    s += kHex[v & 15];
  }
  return s;
}

std::string Colour(const CLR_COLORSPEC& c) { return Hex(ToRgb(c)); }

// SVG's matrix(a b c d e f) of a host matrix; only its offset has a unit.
std::string SvgMatrix(const MATRIX& m) {
  return "matrix(" + Num(m.m[0]) + " " + Num(m.m[3]) + " " + Num(m.m[1]) + " " + Num(m.m[4]) + " " + Mm(m.m[2]) +
         " " + Mm(m.m[5]) + ")";
}

// Room for the text of one node of path data: a command, blanks, two
// lengths and a close.
constexpr size_t kNodeChars = 8 + 2 * kMmChars;
// Nodes written after one capacity check: a short path takes one check, a
// long one a bounded block of room at a time.
constexpr size_t kNodesPerRoom = 256;

// One point with the command or blank before it, at p. Every lead is a
// literal of one or two characters; two are copied and the second
// overwritten when unused.
char* PointText(char* p, std::string_view lead, const tagPOINT& pt) {
  std::memcpy(p, lead.data(), 2);
  p = FormatWholeMm(p + lead.size(), pt.x);
  *p++ = ' ';
  return FormatWholeMm(p, pt.y);
}

// Points drawn as lines, appended to out a block at a time.
void AppendLines(PieceBuffer* out, std::span<const tagPOINT> pts) {
  for (size_t i = 0; i < pts.size();) {
    const size_t end = i + std::min(pts.size() - i, kNodesPerRoom);
    char* p = out->Room((end - i) * kNodeChars);
    for (; i < end; ++i) p = PointText(p, " L", pts[i]);
    out->Commit(p);
  }
}

// The segment that ends at pt, at p: a curve through the (at most two)
// controls held back before it, or lines.
char* SegmentText(char* p, NODETYPE kind, std::vector<tagPOINT>* controls, const tagPOINT& pt) {
  std::string_view lead = " L";
  if (!controls->empty()) {
    const std::vector<tagPOINT>& c = *controls;
    if (kind == kNodeCurveEnd && c.size() == 2) {
      p = PointText(PointText(p, " C", c[0]), " ", c[1]);
      lead = " ";
    } else if (kind == kNodeCurveEnd && c.size() == 1) {
      p = PointText(p, " Q", c[0]);
      lead = " ";
    } else {
      for (const tagPOINT& q : c) p = PointText(p, " L", q);
    }
    controls->clear();
  }
  return PointText(p, lead, pt);
}

// Path data from points and node bytes, appended to out; scratch is room
// for the control points of one segment.
void AppendPathData(PieceBuffer* out, std::span<const tagPOINT> pts, std::span<const NODETYPE> nodes,
                    std::vector<tagPOINT>* scratch) {
  const size_t n = pts.size() < nodes.size() ? pts.size() : nodes.size();
  std::vector<tagPOINT>& controls = *scratch;
  controls.clear();
  bool inSubpath = false;
  std::string_view move = "M";
  for (size_t i = 0; i < n;) {
    // A node writes its own point and at most two controls held back
    // before it, so every point is written once.
    const size_t end = i + std::min(n - i, kNodesPerRoom);
    char* p = out->Room((end - i + 2) * kNodeChars);
    while (i < end) {
      // Runs of lines, the bulk of a drawing, take the short way.
      if (inSubpath && controls.empty())
        for (; i < end && (nodes[i] & (kNodeKindMask | kNodeClose)) == kNodeLine; ++i) p = PointText(p, " L", pts[i]);
      if (i == end) break;
      const NODETYPE kind = nodes[i] & kNodeKindMask;
      if (kind == kNodeMove || !inSubpath) {
        p = PointText(p, move, pts[i]);
        move = " M";
        controls.clear();
        inSubpath = true;
      } else if (kind == kNodeControl) {
        controls.push_back(pts[i]);
      } else {
        if (controls.size() > 2) {
          // Too many for a curve: lines, more than the block's room may
          // hold.
          out->Commit(p);
          AppendLines(out, controls);
          controls.clear();
          p = out->Room((end - i) * kNodeChars);
        }
        p = SegmentText(p, kind, &controls, pts[i]);
        if (nodes[i] & kNodeClose) {
          std::memcpy(p, " Z", 2);
          p += 2;
          inSubpath = false;
        }
      }
      ++i;
    }
    out->Commit(p);
  }
}

std::string PathData(const std::vector<tagPOINT>& pts, const std::vector<NODETYPE>& nodes) {
  PieceBuffer d;
  std::vector<tagPOINT> controls;
  AppendPathData(&d, pts, nodes, &controls);
  return std::string(d.View());
}

class SvgWriter {
 public:
  SvgWriter(const HostDocument& doc, const SvgOptions& options, const PieceSink& sink)
      : doc_(doc), options_(options), buffer_(&sink) {}

  // The drawing of pages [first, first + count), side by side, handed to
  // the sink in pieces; false when the sink refused one.
  bool Render(size_t first, size_t count) {
    int64_t width = 0, height = 0;
    for (size_t i = first; i < first + count; ++i) {
      const DocPage& p = doc_.pages[i];
      width += p.width + (i > first ? kPageGap : 0);
      if (p.height > height) height = p.height;
    }
    if (width <= 0) width = 1;
    if (height <= 0) height = 1;
    // The definitions come before the drawing that uses them: a first walk
    // makes them all, so that the drawing itself never has to be held.
    for (size_t i = first; i < first + count; ++i)
      for (const DocNode& n : doc_.pages[i].children) Collect(n);
    defsDone_ = true;
    nextId_ = 0;
    PieceBuffer& out = buffer_;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           Mm(double(width)) + "mm\" height=\"" + Mm(double(height)) + "mm\" viewBox=\"0 0 " + Mm(double(width)) + " " +
           Mm(double(height)) + "\">\n";
    if (!defs_.empty()) {
      out += "<defs>\n";
      out += defs_;
      out += "</defs>\n";
    }
    std::string().swap(defs_);
    int64_t x = 0;
    for (size_t i = first; i < first + count && out.ok(); ++i) {
      const DocPage& p = doc_.pages[i];
      Page(p, x, height, &out);
      x += p.width + kPageGap;
    }
    out += "</svg>\n";
    out.Flush();
    return out.ok();
  }

 private:
  // What the drawing walk would define, in the same order, without drawing.
  void Collect(const DocNode& n) {
    switch (n.kind) {
      case NodeKind::Layer: break;
      case NodeKind::Group: ClipRef(n.clip); break;
      case NodeKind::Path: ShapeDefinitions(n, Closed(n)); break;
      case NodeKind::Rectangle:
      case NodeKind::Ellipse: ShapeDefinitions(n, true); break;
      case NodeKind::Image:
        if (Drawn(n.As<ImageShape>())) ClipRef(n.clip);
        break;
      case NodeKind::Text: ClipRef(n.clip); break;
    }
    // The drawing walks into layers and groups only.
    if (n.kind == NodeKind::Layer || n.kind == NodeKind::Group)
      for (const DocNode& c : n.children) Collect(c);
  }
  void ShapeDefinitions(const DocNode& n, bool closed) {
    ClipRef(n.clip);
    CachedPaints(n.style.get(), closed);
  }

  void Page(const DocPage& p, int64_t x, int64_t height, PieceBuffer* out) {
    // The page's centre sits at (x + W/2, H/2) of the drawing.
    *out += "<g class=\"page\" transform=\"translate(" + Mm(double(x) + p.width / 2) + " " + Mm(double(height) / 2) +
            ") scale(1 -1)\">\n";
    // The page is its background colour, paper white when it has none.
    const RECT r = p.Rect();
    *out += "<rect x=\"" + Mm(r.left) + "\" y=\"" + Mm(r.bottom) + "\" width=\"" + Mm(p.width) + "\" height=\"" +
            Mm(p.height) + "\" fill=\"" + (p.background ? Colour(*p.background) : std::string("#ffffff")) + "\"";
    if (options_.frame)
      *out += " stroke=\"#c0c0c0\" stroke-width=\"" + Mm(DrawnWidth(p.width / 1000)) + "\"";
    else
      *out += " stroke=\"none\"";
    *out += "/>\n";
    for (const DocNode& n : p.children) Node(n, out);
    *out += "</g>\n";
  }

  // The reference to a clip, defined on first use; empty for none. Valid
  // until the next call: neighbours mostly share a clip, whose text is kept.
  std::string_view ClipRef(int32_t clip) {
    if (clip < 0 || static_cast<size_t>(clip) >= doc_.clips.size()) return {};
    if (clip != lastClip_) NewClipRef(clip);
    return lastClipRef_;
  }
  [[gnu::noinline]] void NewClipRef(int32_t clip) {
    DefineClip(clip);
    lastClip_ = clip;
    lastClipRef_ = "url(#clip" + std::to_string(clip) + ")";
  }

  void DefineClip(int32_t index) {
    // Parents come first in the list, so a walk up ends.
    std::vector<int32_t> chain;
    for (int32_t i = index; i >= 0 && static_cast<size_t>(i) < doc_.clips.size() && !clipsDone_.count(i);
         i = doc_.clips[static_cast<size_t>(i)].parent) {
      chain.push_back(i);
      if (doc_.clips[static_cast<size_t>(i)].parent >= i) break;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const ClipRegion& c = doc_.clips[static_cast<size_t>(*it)];
      clipsDone_.insert(*it);
      defs_ += "<clipPath id=\"clip" + std::to_string(*it) + "\" clipPathUnits=\"userSpaceOnUse\"";
      if (c.parent >= 0 && c.parent < *it) defs_ += " clip-path=\"url(#clip" + std::to_string(c.parent) + ")\"";
      defs_ += ">";
      const std::string transform =
          c.transform >= 0 ? " transform=\"" + SvgMatrix(doc_.TransformOf(c.transform)) + "\"" : std::string();
      if (c.kind == 3) {
        const int32_t l = std::min(c.rect.left, c.rect.right), b = std::min(c.rect.bottom, c.rect.top);
        defs_ += "<rect x=\"" + Mm(l) + "\" y=\"" + Mm(b) + "\" width=\"" +
                 Mm(std::fabs(double(c.rect.right) - c.rect.left)) + "\" height=\"" +
                 Mm(std::fabs(double(c.rect.top) - c.rect.bottom)) + "\"" + transform + "/>";
      } else {
        defs_ += "<path clip-rule=\"evenodd\" d=\"" + PathData(c.points, c.nodes) + "\"" + transform + "/>";
      }
      defs_ += "</clipPath>\n";
    }
  }

  std::string NewId(const char* prefix) { return prefix + std::to_string(nextId_++); }

  std::string FountainRef(const VGE_FOUNTAINFILL& f) {
    const std::string id = NewId("grad");
    if (defsDone_) return "url(#" + id + ")";
    const double a = f.angle * std::numbers::pi / 180.0;
    if (f.type == kFountainRadial) {
      defs_ += "<radialGradient id=\"" + id + "\">";
    } else {
      defs_ += "<linearGradient id=\"" + id + "\" x1=\"" + Num(0.5 - 0.5 * std::cos(a)) + "\" y1=\"" +
               Num(0.5 - 0.5 * std::sin(a)) + "\" x2=\"" + Num(0.5 + 0.5 * std::cos(a)) + "\" y2=\"" +
               Num(0.5 + 0.5 * std::sin(a)) + "\">";
    }
    for (const CLR_FOUNTCOLOR& c : f.colours.colours)
      defs_ += "<stop offset=\"" + Num(std::clamp(c.position / 100.0, 0.0, 1.0)) + "\" stop-color=\"" +
               Colour(c.colour) + "\"/>";
    defs_ += f.type == kFountainRadial ? "</radialGradient>\n" : "</linearGradient>\n";
    return "url(#" + id + ")";
  }

  std::string TileRef(const VGE_FILL& fill, const std::optional<MATRIX>& matrix) {
    const std::string id = NewId("tile");
    const RECT& r = fill.rect;
    const double w = std::fabs(double(r.right) - r.left), h = std::fabs(double(r.top) - r.bottom);
    if (w <= 0 || h <= 0) return "none";
    if (defsDone_) return "url(#" + id + ")";
    defs_ += "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" x=\"" + Mm(std::min(r.left, r.right)) +
             "\" y=\"" + Mm(std::min(r.bottom, r.top)) + "\" width=\"" + Mm(w) + "\" height=\"" + Mm(h) + "\"";
    if (matrix && !matrix->IsIdentity()) defs_ += " patternTransform=\"" + SvgMatrix(*matrix) + "\"";
    defs_ += ">";
    defs_ += ImageElement(fill.tile, {0, 0, 0}, {255, 255, 255}, 0, h, w, h);
    defs_ += "</pattern>\n";
    return "url(#" + id + ")";
  }

  std::string HatchRef(const VGE_HATCHLINE& line) {
    const std::string id = NewId("hatch");
    if (defsDone_) return "url(#" + id + ")";
    const double spacing = line.spacing > 0 ? line.spacing : 19050;
    const double width = DrawnWidth(line.line.width);
    const double offset = std::fmod(double(line.offset), spacing);
    defs_ += "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" width=\"" + Mm(spacing) + "\" height=\"" +
             Mm(spacing) + "\" patternTransform=\"rotate(" + Num(line.angle / 1e6) + ")\">";
    defs_ += "<line x1=\"0\" y1=\"" + Mm(offset + spacing / 2) + "\" x2=\"" + Mm(spacing) + "\" y2=\"" +
             Mm(offset + spacing / 2) + "\" stroke=\"" + Colour(line.line.colour) + "\" stroke-width=\"" +
             Mm(width) + "\"/>";
    defs_ += "</pattern>\n";
    return "url(#" + id + ")";
  }

  // The stroke attributes of a style, made once for each style (a
  // document shares one style between the objects that have it).
  const std::string& CachedStroke(const DocStyle* s) {
    auto [it, added] = strokes_.try_emplace(s);
    if (added) it->second = Stroke(s);
    return it->second;
  }

  // The stroke attributes of an outline; empty: no stroke.
  std::string Stroke(const DocStyle* s) {
    if (!s || !s->outline || !s->outline->Draws()) return " stroke=\"none\"";
    const VGE_OUTLINE& o = *s->outline;
    const double w = DrawnWidth(o.width);
    std::string a = " stroke=\"" + Colour(o.colour) + "\" stroke-width=\"" + Mm(w) + "\"";
    static const char* const kCaps[] = {"butt", "round", "square"};
    static const char* const kJoins[] = {"miter", "round", "bevel"};
    a += std::string(" stroke-linecap=\"") + kCaps[o.cap < 3 ? o.cap : 1] + "\"";
    a += std::string(" stroke-linejoin=\"") + kJoins[o.join < 3 ? o.join : 1] + "\"";
    if (o.join == kJoinMitre && o.mitreLimitRatio >= 1) a += " stroke-miterlimit=\"" + Num(o.mitreLimitRatio) + "\"";
    if (o.type == kOutlineDashed && !o.dashes.empty()) {
      // Dash elements count in widths of the line for the standard
      // patterns; any other dash reference is the host length of one unit
      // (a file's own dash cycle fitted to its length).
      const bool standard = o.dashLength == 0 || int64_t(o.dashLength) == int64_t(o.width) + kStandardDashReference;
      const double unit = standard ? w : double(o.dashLength);
      a += " stroke-dasharray=\"";
      for (size_t i = 0; i < o.dashes.size(); ++i) {
        if (i) a += ' ';
        AppendMm(&a, double(o.dashes[i] ? o.dashes[i] : 1) * unit);
      }
      if (o.dashes.size() % 2) a += ' ' + Mm(unit);
      a += "\"";
    }
    return a;
  }

  std::string Opacity(const DocStyle* s) {
    if (!s || !s->lens || s->lens->kind != kLensTransparency) return {};
    const double amount = std::clamp(s->lens->amounts[0], 0.0, 100.0);
    return " opacity=\"" + Num((100.0 - amount) / 100.0) + "\"";
  }

  // Writes a shape: its geometry (the attributes after the element name),
  // filled and stroked by the style, under matrix (the object's global
  // transform unless given) and inside the object's clip, which the
  // transform does not move.
  // One drawing of a shape's geometry: its fill, and whether it carries the
  // stroke (else stroke="none").
  struct Paint {
    std::string fill;
    bool stroked = true;
  };
  // The drawings a shape is made of, in order: a hatch is its background,
  // each line family and the outline; any other fill is one drawing.
  void Paints(const DocStyle* s, bool closed, std::vector<Paint>* paints) {
    const VGE_FILL* fill = closed && s && s->fill ? &*s->fill : nullptr;
    if (fill && fill->type == kFillHatch) {
      if (fill->hatch.hasBackground) paints->push_back({Colour(fill->hatch.background), false});
      for (const VGE_HATCHLINE& line : fill->hatch.families) paints->push_back({HatchRef(line), false});
      paints->push_back({"none", true});
      return;
    }
    std::string f = "none";
    if (fill) {
      switch (fill->type) {
        case kFillUniform: f = Colour(fill->colour); break;
        case kFillFountain: f = FountainRef(fill->fountain); break;
        case kFillTwoColourBitmap:
        case kFillBitmap:
          f = fill->tile.empty() ? "none" : TileRef(*fill, s->patternMatrix);
          break;
        default: break;
      }
    }
    paints->push_back({std::move(f), true});
  }

  // The text after the geometry of each drawing of a shape (fill, stroke
  // and the element's end), made once for each style unless the paints
  // name definitions of their own, which every shape has for itself.
  const std::vector<std::string>& CachedPaints(const DocStyle* s, bool closed) {
    // Neighbours mostly share a style.
    if (lastPaints_ && s == lastKey_.first && closed == lastKey_.second) return *lastPaints_;
    return FindPaints(s, closed);
  }
  // Kept out of line, so that the test above is all a shape costs in the
  // common case.
  [[gnu::noinline]] const std::vector<std::string>& FindPaints(const DocStyle* s, bool closed) {
    const auto key = std::make_pair(s, closed);
    if (const auto it = paints_.find(key); it != paints_.end()) {
      lastKey_ = key;
      lastPaints_ = &it->second;
      return it->second;
    }
    const int before = nextId_;
    std::vector<Paint> paints;
    Paints(s, closed, &paints);
    own_.clear();
    for (const Paint& p : paints) {
      std::string& text = own_.emplace_back(" fill=\"" + p.fill + "\" fill-rule=\"evenodd\"");
      text += p.stroked ? std::string_view(CachedStroke(s)) : std::string_view(" stroke=\"none\"");
      text += "/>";
    }
    if (nextId_ != before) return own_;
    return paints_.emplace(key, own_).first->second;
  }

  // The global transform of a node; null for none.
  const MATRIX* TransformOf(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < doc_.transforms.size() ? &doc_.transforms[size_t(index)]
                                                                             : nullptr;
  }

  // open is the element's name and what comes before the geometry, which
  // geometry(out) appends.
  template <class Geometry>
  void Shape(const DocNode& n, std::string_view open, const Geometry& geometry, bool closed, PieceBuffer* out,
             const MATRIX* matrix = nullptr) {
    const DocStyle* s = n.style.get();
    const std::string_view clip = ClipRef(n.clip);
    if (!matrix) matrix = TransformOf(n.transform);
    const bool transformed = matrix && !matrix->IsIdentity();
    const std::string opacity = Opacity(s);
    const bool wrap = !clip.empty() || !opacity.empty();
    if (wrap) *out += "<g" + (clip.empty() ? "" : " clip-path=\"" + std::string(clip) + "\"") + opacity + ">";
    if (transformed) *out += "<g transform=\"" + SvgMatrix(*matrix) + "\">";
    for (const std::string& paint : CachedPaints(s, closed)) {
      *out += open;
      geometry(out);
      *out += paint;
    }
    if (transformed) *out += "</g>";
    if (wrap) *out += "</g>";
    *out += '\n';
  }

  // An <image> of the raster drawn on (x, y, w, h) of a y-up space.
  std::string ImageElement(const _RIMAGE& im, const RipRgb& zero, const RipRgb& one, double x, double top, double w,
                           double h) {
    const std::string png = EncodePng(im, zero, one);
    if (png.empty()) return {};
    // The image's top row lies at top; SVG draws images downwards.
    return "<image x=\"" + Mm(x) + "\" y=\"0\" width=\"" + Mm(w) + "\" height=\"" + Mm(h) +
           "\" preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" transform=\"translate(0 " + Mm(top) +
           ") scale(1 -1)\" xlink:href=\"data:image/png;base64," + png + "\"/>";
  }

  // An image on an empty rectangle is not drawn.
  static bool Drawn(const ImageShape& im) {
    return std::fabs(double(im.rect.right) - im.rect.left) > 0 && std::fabs(double(im.rect.top) - im.rect.bottom) > 0;
  }

  void Image(const DocNode& n, PieceBuffer* out) {
    const ImageShape& im = n.As<ImageShape>();
    const DocStyle* s = n.style.get();
    RipRgb zero{0, 0, 0}, one{255, 255, 255};
    if (s && s->outline) zero = ToRgb(s->outline->colour);
    if (s && s->fill && s->fill->type == kFillUniform) one = ToRgb(s->fill->colour);
    const RECT& r = im.rect;
    const double w = std::fabs(double(r.right) - r.left), h = std::fabs(double(r.top) - r.bottom);
    if (!Drawn(im)) return;
    const std::string clip(ClipRef(n.clip));
    MATRIX m = im.matrix;
    if (n.transform >= 0) m = doc_.TransformOf(n.transform).After(m);
    *out += "<g" + (clip.empty() ? "" : " clip-path=\"" + clip + "\"") + Opacity(s) + "><g transform=\"" +
            SvgMatrix(m) + "\">";
    *out += ImageElement(im.image, zero, one, std::min(r.left, r.right), std::max(r.top, r.bottom), w, h);
    *out += "</g></g>\n";
  }

  static std::string FontWeight(uint32_t style) {
    static const int kWeights[] = {100, 200, 300, 400, 500, 600, 700, 800, 900};
    for (int i = 0; i < 9; ++i)
      if (style & (3u << (2 * i))) return std::to_string(kWeights[i]);
    return "400";
  }

  // The host widens each advance by a factor of the normal advance, taken as
  // half the character height, which is 0.72 of the font size; SVG adds a
  // fixed space after each glyph, so the factor becomes that space.
  static std::string LetterSpacing(int32_t factor, double size) {
    constexpr double kNormalAdvancePerFontSize = 0.5 * 0.72;
    if (factor <= 0 || factor == 1000000 || size <= 0) return {};
    std::string attribute = " letter-spacing=\"";
    AppendMm(&attribute, (factor / 1e6 - 1.0) * kNormalAdvancePerFontSize * size);
    attribute += '"';
    return attribute;
  }

  void Text(const DocNode& n, PieceBuffer* out) {
    const TextShape& t = n.As<TextShape>();
    const std::string clip(ClipRef(n.clip));
    const std::string transform =
        n.transform >= 0 ? " transform=\"" + SvgMatrix(doc_.TransformOf(n.transform)) + "\"" : std::string();
    *out += "<g" + (clip.empty() ? "" : " clip-path=\"" + clip + "\"") + transform + ">";
    for (const TextFrame& f : t.frames) {
      *out += "<g transform=\"" + SvgMatrix(f.matrix) + " scale(1 -1)\">";
      double y = 0;
      for (const TextParagraph& p : f.paragraphs) {
        const uint32_t align = p.attributes.alignment;
        const char* anchor = align == kTxtAlignCentre ? "middle" : align == kTxtAlignRight ? "end" : "start";
        *out += "<text x=\"0\" y=\"" + Mm(y) + "\" text-anchor=\"" + anchor + "\" font-size=\"" +
                Mm(f.height > 0 ? f.height : 1) + "\" xml:space=\"preserve\">";
        double lineHeight = f.height;
        for (const TextRun& r : p.runs) {
          const VGE_TXT_FontSlot* slot = &r.info.slots[0];
          for (const auto& s : r.info.slots)
            if (s.size > 0 || s.font > 0) {
              slot = &s;
              break;
            }
          const double size = slot->size > 0 ? slot->size : f.height;
          if (size > lineHeight) lineHeight = size;
          *out += "<tspan font-size=\"" + Mm(size > 0 ? size : 1) + "\"";
          if (!r.face.empty()) *out += " font-family=\"" + Escape(r.face) + "\"";
          *out += " font-weight=\"" + FontWeight(slot->style) + "\"";
          if (slot->style & 0x2aaaa) *out += " font-style=\"italic\"";
          *out += LetterSpacing(r.info.spacing[0], size);
          const VGE_FILL& fill = r.info.fill;
          *out += " fill=\"" + (fill.type == kFillNone ? std::string("none") : Colour(fill.colour)) + "\"";
          *out += '>';
          *out += Escape(r.text);
          *out += "</tspan>";
        }
        *out += "</text>";
        y += 1.2 * lineHeight;
      }
      *out += "</g>";
    }
    *out += "</g>\n";
  }

  // The object data of a node: its identifier, a tooltip, every field as a
  // data attribute, and a link around it all.
  static std::optional<std::u16string> DataValue(const DocNode& n, std::u16string_view name) {
    for (const ObjectDataEntry& d : n.data)
      if (d.name && platform::EqualsNoCase(*d.name, name) && d.value) return d.value;
    return std::nullopt;
  }
  static std::u16string Unquoted(const std::u16string& value) {
    size_t b = 0, e = value.size();
    while (b < e && value[b] == u' ') ++b;
    while (e > b && value[e - 1] == u' ') --e;
    if (e - b >= 2 && (value[b] == u'\'' || value[b] == u'"') && value[e - 1] == value[b]) ++b, --e;
    return value.substr(b, e - b);
  }
  // The URI and target of a link value: quoted strings, or the text itself.
  static std::pair<std::string, std::string> LinkOf(const std::u16string& value) {
    std::vector<std::u16string> parts;
    for (size_t i = 0; i < value.size();) {
      while (i < value.size() && value[i] == u' ') ++i;
      if (i >= value.size()) break;
      const char16_t q = value[i];
      if (q == u'"' || q == u'\'') {
        const size_t end = value.find(q, i + 1);
        parts.push_back(value.substr(i + 1, end == std::u16string::npos ? std::u16string::npos : end - i - 1));
        i = end == std::u16string::npos ? value.size() : end + 1;
      } else {
        const size_t end = value.find(u' ', i);
        parts.push_back(value.substr(i, end == std::u16string::npos ? std::u16string::npos : end - i));
        i = end == std::u16string::npos ? value.size() : end;
      }
    }
    if (parts.empty()) return {};
    return {platform::Utf16ToUtf8(parts[0]), parts.size() >= 3 ? platform::Utf16ToUtf8(parts[2]) : std::string()};
  }
  static std::string DataName(std::u16string_view name) {
    std::string out = "data-";
    for (char16_t c : name) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      const bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
      out += ok ? static_cast<char>(c) : '_';
    }
    return out;
  }
  // A valid and unique XML identifier made from an application identifier.
  std::string UniqueId(const std::u16string& apsid) {
    std::string id;
    for (char16_t c : apsid) {
      const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                      c == u'-' || c == u'_' || c == u'.';
      id += ok ? static_cast<char>(c) : '_';
    }
    if (id.empty() || !((id[0] >= 'a' && id[0] <= 'z') || (id[0] >= 'A' && id[0] <= 'Z') || id[0] == '_'))
      id.insert(0, "_");
    // The writer's own identifiers are a letter prefix and digits; a "-n"
    // suffix never meets them.
    std::string unique = id;
    const bool looksGenerated = id.find_first_of("0123456789") != std::string::npos &&
                                id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos;
    if (looksGenerated) unique = id + "-1";
    for (int n = 2; !idsUsed_.insert(unique).second; ++n) unique = id + "-" + std::to_string(n);
    return unique;
  }
  void NodeWithData(const DocNode& n, PieceBuffer* out) {
    const std::optional<std::u16string> link = DataValue(n, u"linkuri");
    std::pair<std::string, std::string> target;
    if (link) target = LinkOf(*link);
    if (!target.first.empty()) {
      *out += "<a xlink:href=\"" + Escape(target.first) + "\"";
      if (!target.second.empty()) *out += " target=\"" + Escape(target.second) + "\"";
      *out += ">\n";
    }
    *out += "<g class=\"object-data\"";
    if (const auto id = DataValue(n, u"apsid")) *out += " id=\"" + UniqueId(*id) + "\"";
    std::set<std::string> names;
    for (const ObjectDataEntry& d : n.data) {
      if (!d.name || !d.value) continue;
      const std::string name = DataName(*d.name);
      if (names.insert(name).second) *out += " " + name + "=\"" + Escape(*d.value) + "\"";
    }
    *out += ">";
    std::optional<std::u16string> tip = DataValue(n, u"screentip");
    if (!tip) tip = DataValue(n, u"name");
    if (tip) *out += "<title>" + Escape(Unquoted(*tip)) + "</title>";
    *out += "\n";
    Node(n, out, true);
    *out += "</g>\n";
    if (!target.first.empty()) *out += "</a>\n";
  }

  void Layer(const DocNode& n, PieceBuffer* out) {
    const LayerInfo& l = n.As<LayerInfo>();
    *out += "<g class=\"layer\" data-name=\"" + Escape(l.name) + "\"" + (l.visible ? "" : " display=\"none\"") + ">\n";
    for (const DocNode& c : n.children) Node(c, out);
    *out += "</g>\n";
  }

  void Group(const DocNode& n, PieceBuffer* out) {
    const GroupInfo& g = n.As<GroupInfo>();
    *out += "<g class=\"group\"";
    if (g.name) *out += " data-name=\"" + Escape(*g.name) + "\"";
    if (g.type) *out += " data-type=\"" + Escape(*g.type) + "\"";
    const std::string_view clip = ClipRef(n.clip);
    if (!clip.empty()) {
      *out += " clip-path=\"";
      *out += clip;
      *out += '"';
    }
    *out += ">\n";
    for (const DocNode& c : n.children) Node(c, out);
    *out += "</g>\n";
  }

  // Whether a path counts as closed for its paints; only a fill cares.
  static bool Closed(const DocNode& n) {
    const DocStyle* s = n.style.get();
    if (!s || !s->fill) return false;
    for (NODETYPE b : n.As<PathShape>().nodes)
      if (b & kNodeClose) return true;
    return false;
  }

  void Path(const DocNode& n, PieceBuffer* out) {
    const PathShape& p = n.As<PathShape>();
    const auto geometry = [&](PieceBuffer* to) {
      AppendPathData(to, p.points, p.nodes, &controls_);
      *to += '"';
    };
    Shape(n, "<path d=\"", geometry, Closed(n), out);
  }

  void Rectangle(const DocNode& n, PieceBuffer* out) {
    const RectangleShape& r = n.As<RectangleShape>();
    const double w = std::fabs(double(r.width)), h = std::fabs(double(r.height));
    std::string g = "x=\"" + Mm(r.cx - w / 2) + "\" y=\"" + Mm(r.cy - h / 2) + "\" width=\"" + Mm(w) + "\" height=\"" +
                    Mm(h) + "\"";
    if (r.rotation) g += " transform=\"rotate(" + Num(r.rotation) + " " + Mm(r.cx) + " " + Mm(r.cy) + ")\"";
    Shape(n, "<rect ", [&g](PieceBuffer* to) { *to += g; }, true, out);
  }

  void Ellipse(const DocNode& n, PieceBuffer* out) {
    const EllipseShape& e = n.As<EllipseShape>();
    const std::string g = "cx=\"" + Mm(e.cx) + "\" cy=\"" + Mm(e.cy) + "\" rx=\"" + Mm(std::fabs(e.width / 2.0)) +
                          "\" ry=\"" + Mm(std::fabs(e.height / 2.0)) + "\"";
    MATRIX m = doc_.TransformOf(n.transform);
    if (e.rotation) {
      // Anticlockwise about the centre, in the page's y-up space.
      const double a = e.rotation * std::numbers::pi / 180.0, c = std::cos(a), sn = std::sin(a);
      const MATRIX rot{{c, -sn, e.cx - c * e.cx + sn * e.cy, sn, c, e.cy - sn * e.cx - c * e.cy}};
      m = m.After(rot);
    }
    Shape(n, "<ellipse ", [&g](PieceBuffer* to) { *to += g; }, true, out, &m);
  }

  // One function per node kind, so that a new kind is one more case.
  void Node(const DocNode& n, PieceBuffer* out, bool dataWritten = false) {
    if (!buffer_.ok()) return;
    if (!dataWritten && !n.data.empty()) {
      NodeWithData(n, out);
      return;
    }
    switch (n.kind) {
      case NodeKind::Layer: Layer(n, out); break;
      case NodeKind::Group: Group(n, out); break;
      case NodeKind::Path: Path(n, out); break;
      case NodeKind::Rectangle: Rectangle(n, out); break;
      case NodeKind::Ellipse: Ellipse(n, out); break;
      case NodeKind::Image: Image(n, out); break;
      case NodeKind::Text: Text(n, out); break;
    }
    out->MaybeFlush();
  }

  static std::string EncodePng(const _RIMAGE& im, const RipRgb& zero, const RipRgb& one);

  const HostDocument& doc_;
  const SvgOptions& options_;
  PieceBuffer buffer_;      // written, not yet handed to the sink
  std::string defs_;
  bool defsDone_ = false;   // the first walk made every definition
  std::set<int32_t> clipsDone_;
  std::set<std::string> idsUsed_;
  int nextId_ = 0;
  // Reused from shape to shape.
  std::vector<tagPOINT> controls_;
  std::vector<std::string> own_;  // paints that name definitions
  std::map<std::pair<const DocStyle*, bool>, std::vector<std::string>> paints_;
  std::pair<const DocStyle*, bool> lastKey_;
  int32_t lastClip_ = -1;     // whose reference lastClipRef_ is
  std::string lastClipRef_;
  const std::vector<std::string>* lastPaints_ = nullptr;  // in paints_, of lastKey_
  std::unordered_map<const DocStyle*, std::string> strokes_;
};

struct PngSink {
  std::vector<uint8_t> bytes;
};

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->bytes.insert(sink->bytes.end(), data, data + length);
}
void PngFlush(png_structp) {}

int64_t Magnification(const _RIMAGE& im) {
  constexpr int64_t kSmoothingFreeSide = 512;
  const int64_t side = std::max<int64_t>({1, im.width, im.height});
  return std::clamp<int64_t>(kSmoothingFreeSide / side, 1, 256);
}

// One image row as RGBA with each pixel repeated k times. Kept out of
// EncodePng, whose setjmp the loop would have to live beside.
void FillMagnifiedRow(const _RIMAGE& im, int32_t r, const RipRgb& zero, const RipRgb& one, int64_t k, uint8_t* row) {
  for (int32_t x = 0; x < im.width; ++x) {
    const RipRgb c = im.ColourAt(x, r, zero, one);
    const uint8_t alpha = im.Visible(x, r) ? 255 : 0;
    for (int64_t i = 0; i < k; ++i) {
      uint8_t* p = row + (x * k + i) * 4;
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = alpha;
    }
  }
}

std::string SvgWriter::EncodePng(const _RIMAGE& im, const RipRgb& zero, const RipRgb& one) {
  if (im.empty()) return {};
  // librsvg smooths a magnified image whatever image-rendering says, so a
  // small cell array would come out as a blur of its cells: such an image is
  // written with each pixel repeated k times each way.
  const int64_t k = Magnification(im);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  PngSink sink;
  std::vector<uint8_t> row(static_cast<size_t>(im.width * k) * 4);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &sink, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(im.width * k), static_cast<png_uint_32>(im.height * k), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // PNG rows run downwards; the image's row 0 is its lowest.
  for (int32_t r = im.height - 1; r >= 0; --r) {
    FillMagnifiedRow(im, r, zero, one, k, row.data());
    for (int64_t i = 0; i < k; ++i) png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return Base64(sink.bytes);
}

}  // namespace

bool StreamSvg(const HostDocument& doc, const SvgOptions& options, size_t first, size_t count, const PieceSink& sink) {
  if (first > doc.pages.size() || count > doc.pages.size() - first) return false;
  return SvgWriter(doc, options, sink).Render(first, count);
}

std::vector<std::string> WriteSvg(const HostDocument& doc, const SvgOptions& options) {
  std::vector<std::string> out;
  const size_t files = options.onePerPage ? doc.pages.size() : 1;
  for (size_t i = 0; i < files; ++i) {
    std::string& text = out.emplace_back();
    const PieceSink append = [&text](std::string_view piece) {
      text += piece;
      return true;
    };
    StreamSvg(doc, options, options.onePerPage ? i : 0, options.onePerPage ? 1 : doc.pages.size(), append);
  }
  return out;
}

}  // namespace host
