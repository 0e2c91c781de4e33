/*
 * Walks a document's pages, layers, groups and shapes in order and replays them as requests and
 * draw calls on the port table supplied by an export record. Run fetches the table and resets the
 * counters, Begin announces the progress callbacks and settles what the port supports, and Page
 * then descends through Node to the shapes. Port answers fall into done, not handled and refused;
 * a refusal ends up in Fail, and the false it returns unwinds the whole walk. The active clip, the
 * cancel flag and the result are shared state, so the walk handles one document at a time,
 * strictly in sequence.
 */
#include "host/exportdriver/export_driver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "host/fenflt/pi_requests.h"
#include "host/fenfnt/font_access.h"
#include "host/fenfnt/font_faces.h"
#include "host/mbkintl/system_code_page.h"
#include "host/fengfx/udi_port.h"

namespace host {

namespace {

// Host points are whole units; values beyond the coordinate range are held
// at its ends rather than wrapped.
int32_t ToHost(double v) {
  // NaN would pass through clamp unchanged and has no defined rounding, so it becomes 0, and so do
  // both infinities instead of landing at a range end.
  if (!std::isfinite(v)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  // Clamping comes before the rounding, so the cast cannot overflow. Halves round away from zero:
  // 2.5 gives 3 and -2.5 gives -3.
  return static_cast<int32_t>(std::lround(std::clamp(v, lo, hi)));
}

tagPOINT Map(const MATRIX& m, double x, double y) {
  double ox = 0, oy = 0;
  m.Apply(x, y, &ox, &oy);
  return {ToHost(ox), ToHost(oy)};
}

// The comparison is exact on purpose: elements 2 and 5 hold the offsets, and the slightest scale,
// turn or shear in the other four makes the shape take the general path.
bool IsTranslation(const MATRIX& m) { return m.m[0] == 1 && m.m[1] == 0 && m.m[3] == 0 && m.m[4] == 1; }

// Turns by degrees anticlockwise about (cx, cy), then maps by m.
MATRIX RotationAbout(double degrees, double cx, double cy, const MATRIX& m) {
  // Without a turn, m comes back untouched, so no rounding from cos and sin creeps into the
  // points.
  if (degrees == 0) return m;
  const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
  // The third and sixth elements keep the centre fixed. For 90 degrees about (10, 0) the rows are
  // (0, -1, 10) and (1, 0, -10), so (20, 0) goes to (10, 10).
  const MATRIX rot{{c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy}};
  // The argument of After is applied first: the turn happens in the shape's own coordinates, and m
  // maps the turned shape.
  return m.After(rot);
}

// The y axis points up, so top is the largest y and bottom the smallest. Control points of curves
// count like any other point, so the box of a curve can be larger than the curve itself. An empty
// list gives a default HostRect.
HostRect BoundsOf(std::span<const tagPOINT> points) {
  HostRect r;
  if (points.empty()) return r;
  r.left = r.right = points[0].x;
  r.top = r.bottom = points[0].y;
  for (const tagPOINT& p : points) {
    r.left = std::min(r.left, p.x);
    r.right = std::max(r.right, p.x);
    r.bottom = std::min(r.bottom, p.y);
    r.top = std::max(r.top, p.y);
  }
  return r;
}

HostRect ToHostRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Answers of the port that mean done, and that mean "not taken, do it
// another way".
bool IsDone(int32_t rc) { return rc == pi::kOk; }
bool IsNotHandled(int32_t rc) { return rc == pi::kNotHandled; }

// The pointer is borrowed from the string, which must stay alive and unchanged until the request
// that carries it has returned. An absent string becomes null, which keeps it distinct from an
// empty one.
const char16_t* CStr(const std::optional<std::u16string>& s) { return s ? s->c_str() : nullptr; }

// Matches the name without regard to ASCII case and also demands a value, so LinkOf may
// dereference the value of an accepted entry unchecked.
bool IsLinkEntry(const ObjectDataEntry& e) {
  if (!e.name || e.name->size() != 7) return false;
  for (size_t i = 0; i < 7; ++i) {
    char16_t c = (*e.name)[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != u"linkuri"[i]) return false;
  }
  return e.value.has_value();
}

// A node's link: the URI and the target of its "linkuri" entry, the quoted
// strings of its value (URI, description, target) or the value itself.
struct HostLink {
  std::u16string uri, target;
  bool present = false;
};
// Takes the first entry that yields a URI. The value "a b" 'c' d splits into a b, c and d, so the
// URI is a b and the target is d; with fewer than three parts the target stays empty.
HostLink LinkOf(const std::vector<ObjectDataEntry>& data) {
  HostLink link;
  for (const ObjectDataEntry& e : data) {
    if (!IsLinkEntry(e)) continue;
    const std::u16string& v = *e.value;
    std::vector<std::u16string> parts;
    for (size_t i = 0; i < v.size();) {
      while (i < v.size() && v[i] == u' ') ++i;
      if (i >= v.size()) break;
      const char16_t q = v[i];
      const bool quoted = q == u'"' || q == u'\'';
      const size_t start = quoted ? i + 1 : i;
      size_t end = v.find(quoted ? q : u' ', start);
      // A quote that is never closed takes in the rest of the value.
      if (end == std::u16string::npos) end = v.size();
      parts.push_back(v.substr(start, end - start));
      // After a quoted part the index steps over the closing quote; after a bare word it rests on
      // the space, which the next round skips. Either way it moves forward, so the loop ends.
      i = quoted && end < v.size() ? end + 1 : end;
    }
    // An entry with a blank value or an empty first string is passed over, and a later link entry
    // can still supply the link.
    if (parts.empty() || parts[0].empty()) continue;
    link.uri = parts[0];
    if (parts.size() >= 3) link.target = parts[2];
    link.present = true;
    break;
  }
  return link;
}

// Folds ASCII letters only; other characters must match exactly.
bool SameKey(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A representative colour of a fill the port cannot take as it is.
host::CLR_COLORSPEC PlainColourOf(const VGE_FILL& fill) {
  // A fountain gives its first colour, a hatch its background or else the line colour of its first
  // family. When those are missing, and for other types, the fill's own colour is used.
  switch (fill.type) {
    case kFillFountain:
      if (!fill.fountain.colours.colours.empty()) return fill.fountain.colours.colours.front().colour;
      break;
    case kFillHatch:
      if (fill.hatch.hasBackground) return fill.hatch.background;
      if (!fill.hatch.families.empty()) return fill.hatch.families.front().line.colour;
      break;
    default:
      break;
  }
  return fill.colour;
}

}  // namespace

// Display attributes as handed to the port, made once per document style:
// the style after the port's capability answers, and its view.
struct ExportDriver::Styles {
  struct Entry {
    DocStyle style;
    DocStyle::View view;
  };
  // Keyed by the address of the style object, so nodes sharing a style share one entry and the
  // port is asked once for it. The key is only meaningful while that style object stays alive.
  std::map<const DocStyle*, std::unique_ptr<Entry>> entries;
  Entry none;  // for objects without a style
};

ExportDriver::ExportDriver(const HostDocument& doc, FLTCLIPDATA& record, ExportWalkOptions options)
    : doc_(doc), record_(record), options_(std::move(options)), styles_(std::make_unique<Styles>()) {
  styles_->none.style.MakeView(&styles_->none.view);
}

// Defined here because the unique_ptr needs the complete Styles type to delete it.
ExportDriver::~ExportDriver() = default;

// Keeps the first message, since a later failure is usually a consequence of the first, and
// returns false so that callers can write return Fail(...).
bool ExportDriver::Fail(std::string why) {
  if (result_.error.empty()) result_.error = std::move(why);
  result_.ok = false;
  return false;
}

int32_t ExportDriver::Query(uint32_t code, const void* data) const {
  // A port without this entry answers -1, which is neither the 1 that switches a feature on nor
  // the 0 that replaces a fill or outline. Optional features then stay off and styles go out
  // unchanged.
  if (!table_->queryCapability) return -1;
  return table_->queryCapability(table_->object, code, const_cast<void*>(data));
}

bool ExportDriver::Request(uint32_t code, const void* data, const char* what) {
  const int32_t rc = table_->request(table_->object, code, const_cast<void*>(data));
  // An unhandled request counts as success: the port may ignore what it has no use for, and only
  // another answer stops the export.
  if (IsDone(rc) || IsNotHandled(rc)) return true;
  return Fail(std::string("the export refused ") + what + " (request " + std::to_string(code) + ", answer " +
              std::to_string(rc) + ") on page " + std::to_string(pageIndex_ + 1));
}

// The counterpart of Request for draw calls: it also counts the shape, as drawn when the port took
// it and as skipped when it did not.
bool ExportDriver::Drawn(int32_t rc, const char* what) {
  if (IsDone(rc)) {
    ++result_.objects;
    return true;
  }
  if (IsNotHandled(rc)) {
    ++result_.skipped;
    return true;
  }
  return Fail(std::string("the export refused ") + what + " (answer " + std::to_string(rc) + ") on page " +
              std::to_string(pageIndex_ + 1));
}

int ExportDriver::ProgressFn(UDIPORT*, int32_t value, void* argument) {
  if (argument) static_cast<ExportDriver*>(argument)->progress_.push_back(value);
  return 1;
}

// Returns 1 once the export is cancelled and 0 while it may go on. The flag is sticky: it stays
// set until the next Run, even if the cancel function later answers false.
int ExportDriver::ProgressCheckAbortFn(UDIPORT*, int32_t value, void* argument) {
  if (!argument) return 0;
  auto* self = static_cast<ExportDriver*>(argument);
  self->progress_.push_back(value);
  if (self->options_.cancel && self->options_.cancel()) self->cancelled_ = true;
  return self->cancelled_ ? 1 : 0;
}

void ExportDriver::CheckAbort() {
  // The port passes the check on to the host's function; a port that does
  // not is asked past.
  const size_t before = progress_.size();
  // The port is expected to call ProgressCheckAbortFn in turn, which records a value in progress_.
  // An unchanged size therefore means that nobody has asked the cancel function yet, and it is
  // asked directly below. On the second of four pages the value passed is 1 * 100 / 4 = 25.
  if (table_->progressCheckAbort) {
    const size_t pages = std::max<size_t>(doc_.pages.size(), 1);
    table_->progressCheckAbort(table_->object, static_cast<int32_t>(pageIndex_ * 100 / pages));
  }
  if (progress_.size() == before && options_.cancel && options_.cancel()) cancelled_ = true;
}

ExportWalkResult ExportDriver::Run() {
  // State from an earlier run is dropped first, so the driver can be run again; clip_ at -1 stands
  // for no clip.
  result_ = ExportWalkResult{};
  result_.ok = true;
  progress_.clear();
  cancelled_ = false;
  shapesSinceCheck_ = 0;
  clip_ = -1;
  clipsSet_ = 0;
  table_ = record_.GetExportPortTable();
  if (!table_) {
    Fail("the export handed over no drawing port");
    return result_;
  }
  // These two entries are called without further checks during the walk. The other entries are
  // tested where they are used and have a fallback or are left out.
  if (!table_->request || !table_->outputPath) {
    Fail("the export's drawing port has no request or path entry");
    return result_;
  }
  if (!Begin()) return result_;
  for (size_t i = 0; i < doc_.pages.size(); ++i) {
    pageIndex_ = i;
    if (!Page(doc_.pages[i], i)) return result_;
  }
  return result_;
}

bool ExportDriver::Begin() {
  // The port reports progress through the host's own functions.
  progressRecord_ = PIProgressRecord{};
  progressRecord_.progress = &ExportDriver::ProgressFn;
  progressRecord_.progressCheckAbort = &ExportDriver::ProgressCheckAbortFn;
  // The callbacks get the driver back through this pointer. The record is a member, so it outlasts
  // this call, and the driver must stay at the same address while the port can still report
  // progress.
  progressRecord_.argument = this;
  if (!Request(pi::kRequestProgressRecord, &progressRecord_, "the progress functions")) return false;

  // Only an answer of exactly 1 turns these on. structures_ decides whether object data is sent,
  // outlineClips_ whether a clip may be a path instead of a rectangle.
  structures_ = Query(pi::kCapStructures, nullptr) == 1;
  outlineClips_ = Query(pi::kCapProtectionClip, nullptr) == 1;

  // Document properties the port asks for by key.
  if (table_->getInfo) {
    pi::PIMetadataKeys keys;
    if (table_->getInfo(table_->object, pi::kInfoMetadataKeys, &keys) == 1) {
      for (const std::u16string& key : keys) {
        // The first property whose name matches wins and later duplicates are ignored. It is sent
        // under the port's spelling of the key, and a key without a matching property sends
        // nothing.
        for (const auto& [name, value] : doc_.properties) {
          if (!SameKey(name, key)) continue;
          const UDIDOCPROPERTY property{key.c_str(), value.c_str()};
          if (!Request(pi::kRequestMetadata, &property, "a document property")) return false;
          break;
        }
      }
    }
  }
  return true;
}

bool ExportDriver::Page(const DocPage& page, size_t index) {
  CheckAbort();
  // Tested before the page is begun, so a cancel between pages leaves no page open.
  if (cancelled_) return Fail("the export was cancelled");
  // The export reads the page's place from the record.
  const HostRect rect = ToHostRect(page.Rect());
  record_.SetPageRect(rect);
  record_.SetPageSizeRect(rect);

  // Declared outside the condition because info.background points to it until the request below
  // has returned.
  VGE_FILL background;
  UDIPAGEINFO info;
  info.width = page.width;
  info.height = page.height;
  if (page.background) {
    background.type = kFillUniform;
    background.colour = *page.background;
    info.background = &background;
  }
  if (!Request(pi::kRequestBeginPage, &info, "a page")) return false;
  for (const DocNode& n : page.children)
    if (!Node(n)) return false;
  // Clips are undone before the page ends, which keeps sets and resets paired within the page and
  // lets the next one start unclipped.
  if (!ResetClips()) return false;
  if (!Request(pi::kRequestEndPage, nullptr, "the end of a page")) return false;
  ++result_.pages;
  if (table_->progress) {
    const size_t pages = std::max<size_t>(doc_.pages.size(), 1);
    table_->progress(table_->object, static_cast<int32_t>((index + 1) * 100 / pages));
  }
  return true;
}

bool ExportDriver::Node(const DocNode& node) {
  // The flag can rise during any call in which the port runs the abort callback, so it is tested
  // at each node and not only after CheckAbort.
  if (cancelled_) return Fail("the export was cancelled");
  switch (node.kind) {
    case NodeKind::Layer:
      return Layer(node);
    case NodeKind::Group:
      return Group(node);
    default:
      return Shape(node);
  }
}

bool ExportDriver::Layer(const DocNode& node) {
  const LayerInfo& layer = node.As<LayerInfo>();
  UDILAYERINFO info;
  info.name = layer.name.c_str();
  info.visible = layer.visible ? 1 : 0;
  std::copy(std::begin(layer.flags), std::end(layer.flags), std::begin(info.flags));
  info.colour = &layer.colour;
  if (!Request(pi::kRequestBeginLayer, &info, "a layer")) return false;
  for (const DocNode& c : node.children)
    if (!Node(c)) return false;
  return Request(pi::kRequestEndLayer, nullptr, "the end of a layer");
}

bool ExportDriver::Group(const DocNode& node) {
  const GroupInfo& group = node.As<GroupInfo>();
  PIHostObject object;
  object.name = CStr(group.name);
  object.type = CStr(group.type);
  // The strings of link must outlive the begin request, which borrows them. A group's link is sent
  // even when the port takes no structures; only the object data below depends on that.
  const HostLink link = LinkOf(node.data);
  if (link.present) {
    object.linkUri = link.uri.c_str();
    object.linkTarget = link.target.empty() ? nullptr : link.target.c_str();
  }
  if (!Request(pi::kRequestBeginGroup, &object, "a group")) return false;
  if (structures_ && !node.data.empty() && !ObjectData(node.data)) return false;
  for (const DocNode& c : node.children)
    if (!Node(c)) return false;
  return Request(pi::kRequestEndGroup, nullptr, "the end of a group");
}

// An image with its mask, placed by its own matrix after the node's.
bool ExportDriver::DrawImage(const DocNode& node) {
  if (!table_->outputImage) {
    ++result_.skipped;
    return true;
  }
  if (!UseClip(node.clip)) return false;
  const ImageShape& im = node.As<ImageShape>();
  // As in RotationAbout, the argument of After acts first: the image's own matrix, then the node's
  // transform.
  const MATRIX m = doc_.TransformOf(node.transform).After(im.matrix);
  const HostRect rect{im.rect.left, im.rect.top, im.rect.right, im.rect.bottom};
  // Zero means drawn. Any other answer only counts the image as skipped, so unlike a path a
  // refused image does not end the export.
  if (table_->outputImage(table_->object, &record_, &im.image, &rect, m.m) == 0)
    ++result_.objects;
  else
    ++result_.skipped;
  return true;
}

bool ExportDriver::ObjectData(const std::vector<ObjectDataEntry>& all) {
  // The link goes with the object itself (its begin request), not as a field.
  std::vector<ObjectDataEntry> data;
  // When a link was found, all link entries that carry a value are left out here, not just the one
  // used. When none gave a URI they are sent as ordinary fields.
  const bool linked = LinkOf(all).present;
  for (const ObjectDataEntry& e : all)
    if (!linked || !IsLinkEntry(e)) data.push_back(e);
  // With nothing but link entries no request is made at all.
  if (data.empty()) return true;
  std::vector<ObjectDataItem> items(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    const ObjectDataEntry& e = data[i];
    // The items borrow from the copies in data, which live until the request below returns;
    // neither vector may grow once these pointers are taken.
    items[i].name = CStr(e.name);
    items[i].value = CStr(e.value);
    items[i].kind = e.kind;
    items[i].behaviour = CStr(e.behaviour);
    items[i].category = CStr(e.category);
    items[i].element = CStr(e.element);
    items[i].path = CStr(e.path);
  }
  UDIOBJECTDATA record;
  record.count = static_cast<uint32_t>(items.size());
  record.items = items.data();
  return Request(pi::kRequestObjectData, &record, "object data");
}

bool ExportDriver::Shape(const DocNode& node) {
  if (node.kind == NodeKind::Image) return DrawImage(node);
  // Long pages are checked for a cancel now and then, not only between pages.
  if (++shapesSinceCheck_ >= kShapesPerAbortCheck) {
    shapesSinceCheck_ = 0;
    CheckAbort();
    if (cancelled_) return Fail("the export was cancelled");
  }
  if (!UseClip(node.clip)) return false;

  // Display attributes after the port's answers on fill and outline.
  Styles::Entry* entry = &styles_->none;
  if (node.style) {
    auto& slot = styles_->entries[node.style.get()];
    if (!slot) {
      slot = std::make_unique<Styles::Entry>();
      // The style is copied because the port's answers may change it, and the document must keep
      // its original.
      slot->style = *node.style;
      DocStyle& s = slot->style;
      // Only 0 means the port cannot take the fill; the -1 of a port without the query keeps it as
      // it is.
      if (s.fill && s.fill->type != kFillNone && Query(pi::kCapFill, &*s.fill) == 0) {
        // The colour has to be read before Clear, which would discard the colours it is chosen
        // from.
        const host::CLR_COLORSPEC colour = PlainColourOf(*s.fill);
        s.fill->Clear();
        s.fill->type = kFillUniform;
        s.fill->colour = colour;
      }
      if (s.outline && s.outline->Draws() && Query(pi::kCapOutline, &*s.outline) == 0) {
        // Only the dashes and the calligraphic shape are given up; the other settings of the
        // outline are kept.
        s.outline->type = kOutlineSolid;
        s.outline->dashes.clear();
        s.outline->dashLength = 0;
        s.outline->dashAdjusted = 0;
        s.outline->calligraphic = 0;
      }
      // Built last, so that the view reflects the simplified fill and outline.
      s.MakeView(&slot->view);
    }
    entry = slot.get();
  }

  // For a shape, unlike a group, this also decides about the link: without structures neither link
  // nor data is sent, and the object is not bracketed by begin and end requests.
  const bool withData = structures_ && !node.data.empty();
  if (withData) {
    PIHostObject object;
    const HostLink link = LinkOf(node.data);
    if (link.present) {
      object.linkUri = link.uri.c_str();
      object.linkTarget = link.target.empty() ? nullptr : link.target.c_str();
    }
    if (!Request(pi::kRequestBeginObject, &object, "an object")) return false;
    if (!ObjectData(node.data)) return false;
  }
  // Text takes no attributes from the entry, since each run brings its own fill and outline.
  if (node.kind == NodeKind::Text ? !DrawText(node) : !DrawShape(node, &entry->view.attrib)) return false;
  if (withData && !Request(pi::kRequestEndObject, nullptr, "the end of an object")) return false;
  return true;
}

namespace {

// The slot a run's text is set in: the first that names a font or a size.
const VGE_TXT_FontSlot& SlotOf(const VGE_TXT_Style& style) {
  for (const VGE_TXT_FontSlot& s : style.slots)
    if (s.size > 0 || s.font > 0) return s;
  // With no slot naming a font or size, the first one serves; its size of 0 or less makes DrawText
  // fall back to the frame height.
  return style.slots[0];
}

// The paragraph's character spacing is a factor of the normal advance; the
// export wants the space added between characters in character heights. The
// import makes a metafile's spacing s the factor 2s + 1 (a normal advance
// counted as half the character height), so the inverse gives s back.
int32_t ExtraSpacing(const VGE_TXT_Style& style) {
  // Both values are in millionths. A stored factor of 1200000 (1.2) gives 100000, a tenth of the
  // character height, and the normal 1000000 gives 0.
  return static_cast<int32_t>(std::lround((static_cast<double>(style.spacing[0]) - 1000000.0) / 2.0));
}

// A run's glyphs with their baseline positions from x on; x moves on by the
// advance of each.
void PlaceGlyphs(const TextRun& run, const VGE_TXT_FontSlot& slot, int32_t size, double y, double* x,
                 std::vector<CGlbChar>* glyphs, std::vector<tagPOINT>* points) {
  glyphs->clear();
  points->clear();
  for (char16_t c : run.text) {
    CGlbChar g;
    g.ch = c;
    glyphs->push_back(g);
  }
  std::vector<int32_t> widths(glyphs->size(), 0);
  FONTACCESS* access = VFMBeginFontAccess(nullptr, slot.font, slot.style, size);
  // Without font access or widths, each glyph advances by half the character size, the same normal
  // advance that ExtraSpacing assumes.
  if (!access || !VFMGetCharWidths(access, glyphs->data(), static_cast<uint32_t>(glyphs->size()), widths.data()))
    std::fill(widths.begin(), widths.end(), size / 2);
  VFMEndFontAccess(access);
  // A factor of zero or below counts as not set and leaves the advance alone. With 1200000, a
  // width of 500 moves x by 600.
  const double spacing = run.info.spacing[0] / 1000000.0;
  for (size_t i = 0; i < glyphs->size(); ++i) {
    // Only the stored point is rounded. x itself keeps its fraction, so rounding errors do not add
    // up along the line.
    points->push_back({ToHost(*x), ToHost(y)});
    *x += widths[i] * (spacing > 0 ? spacing : 1.0);
  }
}

}  // namespace

bool ExportDriver::DrawText(const DocNode& node) {
  const TextShape& text = node.As<TextShape>();
  const MATRIX nodeMatrix = doc_.TransformOf(node.transform);
  for (const TextFrame& frame : text.frames) {
    if (frame.paragraphs.empty()) continue;
    const MATRIX matrix = nodeMatrix.After(frame.matrix);
    PITextAttributesRequest attributes;
    // The port gets one set of text attributes per frame, taken from the first paragraph;
    // alignment is still read from each paragraph below.
    const VGE_TXT_Attributes& first = frame.paragraphs.front().attributes;
    attributes.extraSpacing = ExtraSpacing(first);
    attributes.rightToLeft = first.reverse;
    if (!Request(pi::kRequestTextAttributes, &attributes, "text attributes")) return false;

    // Lines are laid out in the frame's own coordinates, starting at the origin; the matrix in the
    // begin request places them on the page.
    double y = 0;
    for (const TextParagraph& paragraph : frame.paragraphs) {
      // Lay the line out first, so that centred and right-aligned lines can
      // be moved as a whole.
      struct Piece {
        const TextRun* run;
        VGE_TXT_FontSlot slot;
        int32_t size;
        std::vector<CGlbChar> glyphs;
        std::vector<tagPOINT> points;
      };
      std::vector<Piece> pieces;
      double x = 0, lineHeight = frame.height;
      for (const TextRun& run : paragraph.runs) {
        // An empty run adds no piece. A paragraph made up only of such runs still ends its line
        // below and so leaves a blank one.
        if (run.text.empty()) continue;
        Piece p{&run, SlotOf(run.info), 0, {}, {}};
        p.size = p.slot.size > 0 ? p.slot.size : frame.height;
        lineHeight = std::max<double>(lineHeight, p.size);
        // The font manager learns the document's faces, with the set of the
        // run's code page.
        int32_t charSet = -1;
        VFMFACE known;
        // A face is declared only for a positive font id the font manager does not know yet, and
        // before PlaceGlyphs, which needs the font for its widths. A charset of -1 stands for a
        // code page without one.
        if (!run.face.empty() && p.slot.font > 0 && !VFMGetFace(p.slot.font, &known)) {
          if (!WGlbSystemCodePage::GetCharSet(run.info.codePage, &charSet)) charSet = -1;
          VFMDeclareFontFace(p.slot.font, run.face, charSet, run.family);
        }
        PlaceGlyphs(run, p.slot, p.size, y, &x, &p.glyphs, &p.points);
        pieces.push_back(std::move(p));
      }
      const uint32_t align = paragraph.attributes.alignment;
      // x now holds the line's width. For a width of 300, a centred line runs from -150 to 150 and
      // a right-aligned one from -300 to 0; other alignments start at 0.
      const double shift = align == kTxtAlignCentre ? -x / 2 : align == kTxtAlignRight ? -x : 0.0;
      for (Piece& p : pieces) {
        for (tagPOINT& pt : p.points) pt.x = ToHost(pt.x + shift);
        // These copies are what attrib points to, and they last to the end of this pass, beyond
        // the glyph runs request.
        VGE_FILL fill = p.run->info.fill;
        VGE_OUTLINE outline = p.run->info.outline;
        DISPATTRIB attrib;
        attrib.fill = &fill;
        attrib.outline = outline.Draws() ? &outline : nullptr;
        PIBeginTextRequest begin;
        begin.attributes = &attrib;
        begin.matrix = matrix.m;
        if (!Request(pi::kRequestBeginTextObject, &begin, "a text")) return false;
        PITextFontRequest font;
        font.fontId = p.slot.font;
        font.styleFlags = p.slot.style | p.slot.flags;
        font.size = p.size;
        if (!Request(pi::kRequestTextFont, &font, "a text font")) return false;
        PIGlyphRunsRequest runs;
        runs.glyphsBegin = p.glyphs.data();
        // The ends point one past the last element. Glyphs and points were filled in step, so both
        // ranges have the same length.
        runs.glyphsEnd = p.glyphs.data() + p.glyphs.size();
        runs.pointsBegin = p.points.data();
        runs.pointsEnd = p.points.data() + p.points.size();
        if (!Request(pi::kRequestGlyphRuns, &runs, "glyph runs")) return false;
      }
      if (!Request(pi::kRequestNewTextLine, nullptr, "a new text line")) return false;
      // The step down uses the tallest size in the line just set, and never less than the frame
      // height. With a frame height of 100 and a run of size 150, y goes from 0 to -180.
      y -= 1.2 * lineHeight;
    }
    if (!Request(pi::kRequestEndTextObject, nullptr, "the end of a text")) return false;
    ++result_.objects;
  }
  return true;
}

bool ExportDriver::DrawPath(const DISPATTRIB* attrib, std::span<const tagPOINT> points,
                            std::span<const NODETYPE> nodes, const HostRect* bounds) {
  // The port reads both arrays up to one count, so the shorter list decides and neither is read
  // past its end.
  const size_t n = std::min(points.size(), nodes.size());
  if (n > std::numeric_limits<uint32_t>::max()) return Fail("a path has too many points");
  const int32_t rc =
      table_->outputPath(table_->object, attrib, static_cast<uint32_t>(n), points.data(), nodes.data(), bounds);
  return Drawn(rc, "a path");
}

bool ExportDriver::DrawShape(const DocNode& node, const DISPATTRIB* attrib) {
  const MATRIX m = doc_.TransformOf(node.transform);
  std::vector<tagPOINT> points;
  std::vector<NODETYPE> nodes;
  switch (node.kind) {
    case NodeKind::Path: {
      const PathShape& p = node.As<PathShape>();
      // An untransformed path goes out straight from the document, with its stored bounds when it
      // has any. Otherwise the bounds are computed anew from the mapped points, as the stored ones
      // no longer fit.
      if (m.IsIdentity()) {
        const HostRect bounds = p.bounds ? ToHostRect(*p.bounds) : BoundsOf(p.points);
        return DrawPath(attrib, p.points, p.nodes, &bounds);
      }
      points.reserve(p.points.size());
      for (const tagPOINT& q : p.points) points.push_back(Map(m, q.x, q.y));
      const HostRect bounds = BoundsOf(points);
      return DrawPath(attrib, points, p.nodes, &bounds);
    }
    case NodeKind::Rectangle: {
      const RectangleShape& r = node.As<RectangleShape>();
      // The port's rectangle entry takes a centre, sizes and a rotation but no matrix, so it can
      // express a shift and nothing else; scaled, turned or sheared nodes are sent as paths.
      if (IsTranslation(m) && table_->outputRectangle) {
        RectangleShape moved = r;
        moved.cx = ToHost(r.cx + m.m[2]);
        moved.cy = ToHost(r.cy + m.m[5]);
        // The outline is built even for the direct call: it supplies the bounds, turn included,
        // and is ready if the port answers not handled.
        RectanglePath(moved, MATRIX{}, &points, &nodes);
        const HostRect bounds = BoundsOf(points);
        const int32_t rc = table_->outputRectangle(table_->object, attrib, moved.cx, moved.cy, moved.width,
                                                   moved.height, moved.corner, moved.rotation, &bounds);
        if (!IsNotHandled(rc)) return Drawn(rc, "a rectangle");
        return DrawPath(attrib, points, nodes, &bounds);
      }
      RectanglePath(r, m, &points, &nodes);
      const HostRect bounds = BoundsOf(points);
      return DrawPath(attrib, points, nodes, &bounds);
    }
    case NodeKind::Ellipse: {
      const EllipseShape& e = node.As<EllipseShape>();
      // A turned ellipse is excluded because the bounds below come straight from the half axes.
      if (IsTranslation(m) && e.rotation == 0 && table_->outputEllipse) {
        const int32_t cx = ToHost(e.cx + m.m[2]), cy = ToHost(e.cy + m.m[5]);
        const int32_t hw = std::abs(e.width / 2), hh = std::abs(e.height / 2);
        // For a centre of (100, 50), width 40 and height 20, this gives left 80, top 60, right
        // 120, bottom 40.
        const HostRect bounds{cx - hw, cy + hh, cx + hw, cy - hh};
        const int32_t rc = table_->outputEllipse(table_->object, attrib, cx, cy, e.width, e.height, e.start, e.end,
                                                 e.arcKind, e.rotation, &bounds);
        if (!IsNotHandled(rc)) return Drawn(rc, "an ellipse");
      }
      EllipsePath(e, m, &points, &nodes);
      const HostRect bounds = BoundsOf(points);
      return DrawPath(attrib, points, nodes, &bounds);
    }
    default:
      ++result_.skipped;
      return true;
  }
}

void ExportDriver::RectanglePath(const RectangleShape& r, const MATRIX& m, std::vector<tagPOINT>* points,
                                 std::vector<NODETYPE>* nodes) {
  const MATRIX t = RotationAbout(r.rotation, r.cx, r.cy, m);
  // The absolute value accepts mirrored shapes with negative sizes. Halving in double keeps odd
  // sizes exact until Map rounds: width 5 about x = 10 gives edges 7.5 and 12.5, stored as 8 and
  // 13.
  const double hw = std::fabs(double(r.width)) / 2, hh = std::fabs(double(r.height)) / 2;
  // Runs anticlockwise from the lower left corner, with the first corner repeated. The five points
  // must stay in step with the five node marks below.
  points->assign({Map(t, r.cx - hw, r.cy - hh), Map(t, r.cx + hw, r.cy - hh), Map(t, r.cx + hw, r.cy + hh),
                  Map(t, r.cx - hw, r.cy + hh), Map(t, r.cx - hw, r.cy - hh)});
  // As the engine marks a polygon: the first node closes onto the last,
  // which repeats the first point.
  nodes->assign({0x0C, 0x44, 0x44, 0x44, 0x48});
}

void ExportDriver::EllipsePath(const EllipseShape& e, const MATRIX& m, std::vector<tagPOINT>* points,
                               std::vector<NODETYPE>* nodes) {
  // A quarter circle as one cubic: control points at kappa times the radius.
  constexpr double kappa = 0.5522847498307936;
  const MATRIX t = RotationAbout(e.rotation, e.cx, e.cy, m);
  const double rx = std::fabs(double(e.width)) / 2, ry = std::fabs(double(e.height)) / 2;
  const double cx = e.cx, cy = e.cy;
  const double kx = kappa * rx, ky = kappa * ry;
  // One start point and three points for each of four quarters make 13, anticlockwise from the
  // right end. For a circle of radius 100 at the origin the first quarter is (100, 0), (100, 55),
  // (55, 100), (0, 100).
  points->assign({
      Map(t, cx + rx, cy),
      Map(t, cx + rx, cy + ky), Map(t, cx + kx, cy + ry), Map(t, cx, cy + ry),
      Map(t, cx - kx, cy + ry), Map(t, cx - rx, cy + ky), Map(t, cx - rx, cy),
      Map(t, cx - rx, cy - ky), Map(t, cx - kx, cy - ry), Map(t, cx, cy - ry),
      Map(t, cx + kx, cy - ry), Map(t, cx + rx, cy - ky), Map(t, cx + rx, cy),
  });
  // One mark per point above: the start, then two controls and a curve end for each quarter, the
  // last of which also closes the figure.
  nodes->assign({0x0C, kNodeControl, kNodeControl, kNodeCurveEnd, kNodeControl, kNodeControl, kNodeCurveEnd,
                 kNodeControl, kNodeControl, kNodeCurveEnd, kNodeControl, kNodeControl,
                 static_cast<NODETYPE>(kNodeCurveEnd | kNodeClose)});
}

// Sends one reset for each clip set, since a nested region was set as several clips.
bool ExportDriver::ResetClips() {
  for (; clipsSet_ > 0; --clipsSet_)
    if (!Request(pi::kRequestResetClip, nullptr, "the end of a clip")) return false;
  clip_ = -1;
  return true;
}

bool ExportDriver::UseClip(int32_t clip) {
  // An index outside the document's list is treated as no clip.
  if (clip >= 0 && static_cast<size_t>(clip) >= doc_.clips.size()) clip = -1;
  // Neighbouring shapes with the same clip share it without new requests. On a change the whole
  // chain is undone and set again, even if the two regions have a parent in common.
  if (clip == clip_) return true;
  if (!ResetClips()) return false;
  if (clip < 0) return true;
  // The object's clip is its region and all the region's parents: set from
  // the outermost in, each combined with those before it.
  std::vector<const ClipRegion*> chain;
  // Collects from the region outwards. If region 2 has parent 0 and region 0 has none, the chain
  // is 2, 0 and is sent as 0, then 2. The size limit bounds the walk whatever the parents hold.
  for (int32_t i = clip; i >= 0 && static_cast<size_t>(i) < doc_.clips.size() && chain.size() <= doc_.clips.size();
       i = doc_.clips[static_cast<size_t>(i)].parent) {
    chain.push_back(&doc_.clips[static_cast<size_t>(i)]);
    if (doc_.clips[static_cast<size_t>(i)].parent >= i) break;  // parents come first; anything else is no chain
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const ClipRegion& region = **it;
    const MATRIX m = doc_.TransformOf(region.transform);
    std::vector<tagPOINT> points;
    std::vector<NODETYPE> nodes;
    if (region.kind == kUdiRgnOutline) {
      for (const tagPOINT& p : region.points) points.push_back(Map(m, p.x, p.y));
      nodes = region.nodes;
    } else {
      RectangleShape r;
      // The sums are formed in double, as adding two 32-bit edges could overflow.
      r.cx = ToHost((double(region.rect.left) + region.rect.right) / 2);
      r.cy = ToHost((double(region.rect.top) + region.rect.bottom) / 2);
      r.width = ToHost(double(region.rect.right) - region.rect.left);
      r.height = ToHost(double(region.rect.top) - region.rect.bottom);
      RectanglePath(r, m, &points, &nodes);
    }
    // A rectangle that is merely shifted is still a rectangle and needs no path. An outline, or a
    // rectangle whose transform does more than shift it, goes as a path if the port accepts those.
    const bool outline = (region.kind == kUdiRgnOutline || !IsTranslation(m)) && outlineClips_;
    PIClipRecord rect;
    PIClipOutline path;
    PISetClipRequest request;
    // The outermost clip is sent with 0 because there is none before it; each further one is sent
    // with 1 to combine with those already set.
    request.combine = it == chain.rbegin() ? 0 : 1;
    if (outline) {
      path.type = pi::kClipOutline;
      path.count = static_cast<int32_t>(std::min({points.size(), nodes.size(), size_t{INT32_MAX}}));
      path.points = points.data();
      path.nodes = nodes.data();
      request.clip = &path;
    } else {
      // Without outline clips the port gets the region's bounding rectangle.
      const HostRect b = BoundsOf(points);
      rect.type = pi::kClipRectangle;
      // The order is top, left, bottom, right, which differs from that of HostRect.
      rect.p[0] = b.top;
      rect.p[1] = b.left;
      rect.p[2] = b.bottom;
      rect.p[3] = b.right;
      request.clip = &rect;
    }
    if (!Request(pi::kRequestSetClip, &request, "a clip")) return false;
    // Counted straight after each successful set, so that ResetClips sends exactly as many resets.
    ++clipsSet_;
  }
  // Recorded only when the whole chain is set, so clip_ never names a clip that is only partly in
  // place.
  clip_ = clip;
  return true;
}

}  // namespace host
