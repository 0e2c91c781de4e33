// The document's JSON form: everything it holds, so that a saved document
// can be loaded again and exported.
#include <cmath>
#include <limits>
#include <new>

#include "host/document/host_document.h"
#include "host/document/base64.h"
#include "host/document/json_stream.h"
#include "host/document/json_value.h"
#include "host/document/png_pixels.h"
#include "platform/wide_text.h"

namespace host {

namespace {

// Written into each document, and also the highest version the reader takes. A key added later
// needs an optional read, as "family" has, or documents without it fail in Need.
constexpr int kFormatVersion = 1;
constexpr const char* kFormatName = "cgmhost-document";

// ---- base64, for pixels --------------------------------------------------

bool Unbase64(std::string_view in, std::vector<uint8_t>* out) {
  // Only whole groups of four characters are taken, and line breaks are refused like any other
  // foreign character. Empty text passes and gives an empty result. On failure, out may already
  // hold the bytes of earlier groups.
  if (in.size() % 4 != 0) return false;
  out->clear();
  out->reserve(in.size() / 4 * 3);
  for (size_t i = 0; i < in.size(); i += 4) {
    uint32_t v = 0;
    // Counts the "=" signs of the last group, and so the bytes to leave out: "QQ==" gives v =
    // 0x410000 and pad 2, so only 0x41 is stored.
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = in[i + k];
      int d;
      if (c >= 'A' && c <= 'Z') d = c - 'A';
      else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
      else if (c >= '0' && c <= '9') d = c - '0' + 52;
      else if (c == '+') d = 62;
      else if (c == '/') d = 63;
      else if (c == '=' && i + 4 == in.size() && k >= 2) d = 0, ++pad;
      else return false;
      // Padding may only be followed by padding, so "QQ=Q" is refused.
      if (pad && c != '=') return false;
      v = v << 6 | static_cast<uint32_t>(d);
    }
    out->push_back(static_cast<uint8_t>(v >> 16));
    if (pad < 2) out->push_back(static_cast<uint8_t>(v >> 8));
    if (pad < 1) out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// ---- writing -------------------------------------------------------------

class DocWriter {
 public:
  // With a sink, the text is handed to it in pieces as it is made, and out
  // holds at most about one piece.
  explicit DocWriter(std::string* out, const PieceSink* sink = nullptr) : w_(out), out_(out), sink_(sink) {}

  // False when the sink refused a piece.
  bool Finish() {
    // The text left since the last hand-on goes out here. The text is cleared even without a sink,
    // so WriteJson, whose result is that text, must not call this.
    if (sink_ && !out_->empty()) ok_ = ok_ && (*sink_)(*out_);
    out_->clear();
    return ok_;
  }

  // Nodes refer to transforms and clips by their position in these lists, so both are written
  // whole and in order. Properties are [key, value] pairs rather than members of an object, which
  // keeps their order and any repeated keys.
  void Document(const HostDocument& doc) {
    w_.BeginObject();
    w_.Key("format");
    w_.String(std::string_view(kFormatName));
    w_.Key("version");
    w_.Int(kFormatVersion);
    w_.Key("properties");
    w_.BeginArray();
    for (const auto& [k, v] : doc.properties) {
      w_.BeginArray();
      w_.String(std::u16string_view(k));
      w_.String(std::u16string_view(v));
      w_.EndArray();
    }
    w_.EndArray();
    w_.Key("transforms");
    w_.BeginArray();
    for (const MATRIX& m : doc.transforms) {
      Matrix(m);
      MaybeHandOn();
    }
    w_.EndArray();
    w_.Key("clips");
    w_.BeginArray();
    for (const ClipRegion& c : doc.clips) {
      Clip(c);
      MaybeHandOn();
    }
    w_.EndArray();
    w_.Key("pages");
    w_.BeginArray();
    for (const DocPage& p : doc.pages) Page(p);
    w_.EndArray();
    w_.EndObject();
  }

 private:
  // Hands the text made so far to the sink once there is a piece of it;
  // the writer's state lies outside the text, so it may be cut anywhere.
  void MaybeHandOn() {
    // Called after each transform, clip and node. The text of one image is therefore not cut
    // inside, and can make a piece much longer than kPieceBytes.
    if (!sink_ || out_->size() < kPieceBytes) return;
    // After a refusal the sink is not called again; the rest of the document is still formatted,
    // but its text is dropped.
    ok_ = ok_ && (*sink_)(*out_);
    out_->clear();
  }

  void Int(const char* key, int64_t v) {
    w_.Key(key);
    w_.Int(v);
  }
  void Num(const char* key, double v) {
    w_.Key(key);
    w_.Double(v);
  }
  void Str(const char* key, std::u16string_view v) {
    w_.Key(key);
    w_.String(v);
  }
  // An unset string is written as null and an empty one as "", so the two stay apart when the
  // reader's OptStr takes them back.
  void OptStr(const char* key, const std::optional<std::u16string>& v) {
    w_.Key(key);
    if (v) w_.String(std::u16string_view(*v));
    else w_.Null();
  }
  void Matrix(const MATRIX& m) {
    w_.BeginArray();
    for (double d : m.m) w_.Double(d);
    w_.EndArray();
  }
  void Rect(const char* key, const RECT& r) {
    w_.Key(key);
    w_.BeginArray();
    w_.Int(r.left);
    w_.Int(r.top);
    w_.Int(r.right);
    w_.Int(r.bottom);
    w_.EndArray();
  }
  void Colour(const char* key, const CLR_COLORSPEC& c) {
    w_.Key(key);
    w_.BeginObject();
    Int("kind", c.kind);
    w_.Key("c");
    w_.BeginArray();
    for (uint8_t v : c.c) w_.Int(v);
    w_.EndArray();
    Int("index", c.index);
    w_.EndObject();
  }
  // Coordinates are flattened into one list, x before y: the points (10,20) and (30,40) become
  // [10,20,30,40] beside two nodes. The reader pairs them up again and needs exactly twice as many
  // numbers as nodes.
  void Points(std::span<const tagPOINT> pts, std::span<const NODETYPE> nodes) {
    w_.Key("points");
    w_.BeginArray();
    for (const tagPOINT& p : pts) {
      w_.Int(p.x);
      w_.Int(p.y);
    }
    w_.EndArray();
    w_.Key("nodes");
    w_.BeginArray();
    for (NODETYPE n : nodes) w_.Int(n);
    w_.EndArray();
  }
  // The rectangle and the points are both written whatever the kind is, because the reader needs
  // both.
  void Clip(const ClipRegion& c) {
    w_.BeginObject();
    Int("parent", c.parent);
    Int("kind", c.kind);
    Rect("rect", c.rect);
    Points(c.points, c.nodes);
    Int("transform", c.transform);
    w_.EndObject();
  }
  void Image(const _RIMAGE& im) {
    w_.BeginObject();
    Int("type", im.type);
    Int("width", im.width);
    Int("height", im.height);
    Int("xres", im.xResolution);
    Int("yres", im.yResolution);
    // The samples as a PNG: a fraction of their raw size for drawn images.
    w_.Key("pixels");
    // When PixelsToPng gives nothing back, the raw samples are stored instead. No key says which
    // form was used; the reader tells them apart by looking at the decoded bytes.
    const std::vector<uint8_t> png =
        im.pixels ? PixelsToPng(*im.pixels, im.width, im.height, im.BytesPerPixel()) : std::vector<uint8_t>{};
    if (!png.empty()) w_.String(std::string_view(Base64(png)));
    else if (im.pixels) w_.String(std::string_view(Base64(*im.pixels)));
    else w_.Null();
    w_.Key("palette");
    if (im.palette) {
      w_.BeginArray();
      for (const RipRgb& e : *im.palette) {
        w_.BeginArray();
        for (uint8_t v : e) w_.Int(v);
        w_.EndArray();
      }
      w_.EndArray();
    } else {
      w_.Null();
    }
    // The mask stays plain Base64 and is not turned into a PNG; the reader expects one byte per
    // pixel.
    w_.Key("mask");
    if (im.mask) w_.String(std::string_view(Base64(*im.mask)));
    else w_.Null();
    w_.EndObject();
  }
  // Object outlines, hatch lines and text attributes all use this form, so a key changed here
  // changes all three, and DocReader::Outline has to change with it.
  void Outline(const VGE_OUTLINE& o) {
    w_.BeginObject();
    Int("type", o.type);
    Int("cap", o.cap);
    Int("join", o.join);
    Int("reserved6", o.reserved6);
    Int("width", o.width);
    Int("percentage", o.percentage);
    Int("calligraphic", o.calligraphic);
    Colour("colour", o.colour);
    w_.Key("matrix");
    Matrix(o.matrix);
    Num("mitreLimit", o.mitreLimitRatio);
    w_.Key("dashes");
    w_.BeginArray();
    for (uint32_t d : o.dashes) w_.Int(d);
    w_.EndArray();
    Int("dashLength", o.dashLength);
    Int("dashAdjusted", o.dashAdjusted);
    w_.EndObject();
  }
  // The fountain and hatch parts are written whatever the fill's type is, since the reader needs
  // all their keys; only an empty tile is reduced to null. Object fills, lens fills and text
  // attributes all come through here.
  void Fill(const VGE_FILL& f) {
    w_.BeginObject();
    Int("type", f.type);
    Colour("colour", f.colour);
    w_.Key("fountain");
    w_.BeginObject();
    Int("type", f.fountain.type);
    Num("angle", f.fountain.angle);
    Int("cx", f.fountain.centre.x);
    Int("cy", f.fountain.centre.y);
    Num("padding", f.fountain.padding);
    Int("steps", f.fountain.steps);
    w_.Key("colours");
    w_.BeginArray();
    for (const CLR_FOUNTCOLOR& c : f.fountain.colours.colours) {
      w_.BeginObject();
      Num("position", c.position);
      Colour("colour", c.colour);
      Int("blend", c.blendMethod);
      Num("value", c.blendValue);
      w_.EndObject();
    }
    w_.EndArray();
    w_.EndObject();
    w_.Key("hatch");
    w_.BeginObject();
    w_.Key("families");
    w_.BeginArray();
    for (const VGE_HATCHLINE& h : f.hatch.families) {
      w_.BeginObject();
      Int("offset", h.offset);
      Int("spacing", h.spacing);
      Int("angle", h.angle);
      w_.Key("line");
      Outline(h.line);
      w_.EndObject();
    }
    w_.EndArray();
    Num("scaleX", f.hatch.scales[0]);
    Num("scaleY", f.hatch.scales[1]);
    w_.Key("hasBackground");
    w_.Bool(f.hatch.hasBackground);
    Colour("background", f.hatch.background);
    w_.EndObject();
    w_.Key("offsets");
    w_.BeginArray();
    for (uint32_t v : f.offsets) w_.Int(v);
    w_.EndArray();
    Int("reserved", f.reserved);
    Rect("rect", f.rect);
    Int("width", f.width);
    Int("height", f.height);
    w_.Key("tile");
    if (f.tile.empty()) w_.Null();
    else Image(f.tile);
    w_.EndObject();
  }
  void Style(const DocStyle& s) {
    w_.BeginObject();
    w_.Key("outline");
    if (s.outline) Outline(*s.outline);
    else w_.Null();
    w_.Key("lineEnds");
    w_.BeginArray();
    for (const LineEndShape& e : s.lineEnds) {
      w_.BeginObject();
      Points(e.points, e.nodes);
      w_.EndObject();
    }
    w_.EndArray();
    w_.Key("fill");
    if (s.fill) Fill(*s.fill);
    else w_.Null();
    w_.Key("lens");
    if (s.lens) {
      w_.BeginObject();
      Int("kind", s.lens->kind);
      Num("amount0", s.lens->amounts[0]);
      Num("amount1", s.lens->amounts[1]);
      Int("mode", s.lens->mode);
      w_.EndObject();
    } else {
      w_.Null();
    }
    w_.Key("lensFill");
    if (s.lensFill) Fill(*s.lensFill);
    else w_.Null();
    w_.Key("patternMatrix");
    if (s.patternMatrix) Matrix(*s.patternMatrix);
    else w_.Null();
    w_.EndObject();
  }
  void TextStyle(const VGE_TXT_Style& s) {
    w_.BeginObject();
    w_.Key("outline");
    Outline(s.outline);
    w_.Key("fill");
    Fill(s.fill);
    w_.Key("slots");
    w_.BeginArray();
    for (const VGE_TXT_FontSlot& slot : s.slots) {
      w_.BeginObject();
      Int("font", slot.font);
      Int("style", slot.style);
      Int("size", slot.size);
      Int("flags", slot.flags);
      w_.EndObject();
    }
    w_.EndArray();
    w_.Key("spacing");
    w_.BeginArray();
    for (int32_t v : s.spacing) w_.Int(v);
    w_.EndArray();
    Int("reverse", s.reverse);
    Int("alignment", s.alignment);
    Int("codePage", s.codePage);
    Int("language", s.language);
    w_.EndObject();
  }
  void Text(const TextShape& t) {
    Int("textKind", t.kind);
    w_.Key("frames");
    w_.BeginArray();
    for (const TextFrame& f : t.frames) {
      w_.BeginObject();
      w_.Key("extended");
      w_.Bool(f.extended);
      w_.Key("layout");
      w_.BeginArray();
      // The five layout numbers carry no keys, so the reader fills the structure back in this same
      // order.
      for (int32_t v : {f.layout.columnCount, f.layout.equalWidths, f.layout.width, f.layout.gutter, f.layout.flags})
        w_.Int(v);
      w_.EndArray();
      Int("height", f.height);
      Int("word", f.word);
      w_.Key("matrix");
      Matrix(f.matrix);
      Int("justification0", f.justification[0]);
      Int("justification1", f.justification[1]);
      w_.Key("paragraphs");
      w_.BeginArray();
      for (const TextParagraph& p : f.paragraphs) {
        w_.BeginObject();
        w_.Key("attributes");
        TextStyle(p.attributes);
        w_.Key("runs");
        w_.BeginArray();
        for (const TextRun& r : p.runs) {
          w_.BeginObject();
          Int("index", r.index);
          w_.Key("info");
          TextStyle(r.info);
          Str("text", r.text);
          w_.Key("attributes");
          w_.BeginArray();
          for (uint16_t a : r.attributes) w_.Int(a);
          w_.EndArray();
          Str("face", r.face);
          Str("family", r.family);
          w_.EndObject();
        }
        w_.EndArray();
        w_.EndObject();
      }
      w_.EndArray();
      w_.EndObject();
    }
    w_.EndArray();
  }
  void Node(const DocNode& n) {
    static const char* const kKinds[] = {"layer", "group", "path", "rectangle", "ellipse", "image", "text"};
    w_.BeginObject();
    w_.Key("kind");
    // The name is picked by the enumerator's value, so this list must follow NodeKind's order and
    // stay equal to the list in DocReader::Node, which turns the position back into the
    // enumerator.
    w_.String(std::string_view(kKinds[static_cast<int>(n.kind)]));
    Int("transform", n.transform);
    Int("clip", n.clip);
    // The shape's keys share one object with the node's own. The numeric kinds of groups and texts
    // are therefore "groupKind" and "textKind": a plain "kind" would clash with the node's name
    // written above.
    switch (n.kind) {
      case NodeKind::Layer: {
        const auto& l = n.As<LayerInfo>();
        Str("name", l.name);
        w_.Key("visible");
        w_.Bool(l.visible);
        Colour("colour", l.colour);
        w_.Key("flags");
        w_.BeginArray();
        for (uint32_t f : l.flags) w_.Int(f);
        w_.EndArray();
        break;
      }
      case NodeKind::Group: {
        const auto& g = n.As<GroupInfo>();
        Int("groupKind", g.kind);
        OptStr("name", g.name);
        OptStr("type", g.type);
        OptStr("text", g.text);
        w_.Key("compoundTextPath");
        w_.BeginArray();
        for (uint32_t v : g.compoundTextPath) w_.Int(v);
        w_.EndArray();
        break;
      }
      case NodeKind::Path: {
        const auto& p = n.As<PathShape>();
        Points(p.points, p.nodes);
        if (p.bounds) Rect("bounds", *p.bounds);
        break;
      }
      case NodeKind::Rectangle: {
        const auto& r = n.As<RectangleShape>();
        Int("cx", r.cx);
        Int("cy", r.cy);
        Int("width", r.width);
        Int("height", r.height);
        Int("corner", r.corner);
        Int("rotation", r.rotation);
        break;
      }
      case NodeKind::Ellipse: {
        const auto& e = n.As<EllipseShape>();
        Int("cx", e.cx);
        Int("cy", e.cy);
        Int("width", e.width);
        Int("height", e.height);
        Int("start", e.start);
        Int("end", e.end);
        Int("arcKind", e.arcKind);
        Int("rotation", e.rotation);
        break;
      }
      case NodeKind::Image: {
        const auto& im = n.As<ImageShape>();
        w_.Key("image");
        Image(im.image);
        Int("imageType", im.imageType);
        Rect("rect", im.rect);
        w_.Key("matrix");
        Matrix(im.matrix);
        break;
      }
      case NodeKind::Text:
        Text(n.As<TextShape>());
        break;
    }
    // An unset style leaves its key out, as do unset path bounds, an empty child list and a page
    // without a background; the reader tests for these keys. Inside a style or an image, an absent
    // part is written as null and its key must be there.
    if (n.style) {
      w_.Key("style");
      Style(*n.style);
    }
    w_.Key("data");
    w_.BeginArray();
    for (const ObjectDataEntry& d : n.data) {
      w_.BeginObject();
      OptStr("name", d.name);
      OptStr("value", d.value);
      Int("kind", d.kind);
      OptStr("behaviour", d.behaviour);
      OptStr("category", d.category);
      OptStr("element", d.element);
      OptStr("path", d.path);
      w_.EndObject();
    }
    w_.EndArray();
    if (!n.children.empty()) {
      w_.Key("children");
      w_.BeginArray();
      for (const DocNode& c : n.children) Node(c);
      w_.EndArray();
    }
    w_.EndObject();
    // Children come through here before their parent is closed, so a deep tree is handed on while
    // its outer objects are still open.
    MaybeHandOn();
  }
  void Page(const DocPage& p) {
    w_.BeginObject();
    Int("width", p.width);
    Int("height", p.height);
    if (p.background) Colour("background", *p.background);
    w_.Key("children");
    w_.BeginArray();
    for (const DocNode& c : p.children) Node(c);
    w_.EndArray();
    w_.EndObject();
  }

  json::Writer w_;
  std::string* out_;
  const PieceSink* sink_;
  bool ok_ = true;  // the sink took every piece so far
};

// ---- reading -------------------------------------------------------------

using json::Value;

// Rebuilds a document from parsed values in the order transforms, clips, pages, because each later
// list is checked against the sizes of the earlier ones. Methods stop at the first problem with
// false or null, and its message is the one kept. What was read until then stays in the document,
// so the caller starts with an empty one and discards it on failure. The counts and the last style
// live on between nodes, so one reader serves one document.
class DocReader {
 public:
  explicit DocReader(std::string* error) : error_(error) {}

  bool Document(const Value& v, HostDocument* doc) {
    if (v.type != Value::Type::Object) return Fail("not a document");
    const Value* format = v.Find("format");
    if (!format || format->Str() != kFormatName) return Fail("not a saved host document");
    int64_t version;
    // Versions from 1 up to the current one are accepted; a newer one is refused before its
    // content is looked at.
    if (!Int(v, "version", 1, kFormatVersion, &version)) return false;
    const Value* props = Array(v, "properties");
    const Value* transforms = Array(v, "transforms");
    const Value* clips = Array(v, "clips");
    const Value* pages = Array(v, "pages");
    if (!props || !transforms || !clips || !pages) return false;
    for (const Value& p : props->Items()) {
      // The counts are tested first, because the two entries are then indexed directly.
      if (p.type != Value::Type::Array || p.ArraySize() != 2 || p.Items().size() != 2 ||
          p.Items()[0].type != Value::Type::String ||
          p.Items()[1].type != Value::Type::String)
        return Fail("bad property");
      doc->properties.emplace_back(platform::Utf8ToUtf16(p.Items()[0].Str()), platform::Utf8ToUtf16(p.Items()[1].Str()));
    }
    for (const Value& m : transforms->Items()) {
      MATRIX mx;
      if (!Matrix(m, &mx)) return false;
      doc->transforms.push_back(mx);
    }
    // Set before the clips are read, since each clip's transform is checked against it.
    transformCount_ = doc->transforms.size();
    for (const Value& c : clips->Items()) {
      ClipRegion clip;
      // The number of clips read so far is the new clip's position, and so the limit for its
      // parent: clip 0 can only have -1, clip 3 can have -1 to 2.
      if (!Clip(c, doc->clips.size(), &clip)) return false;
      doc->clips.push_back(std::move(clip));
    }
    // Nodes are checked against this count; with it still at 0, pages could only use clip -1.
    clipCount_ = doc->clips.size();
    for (const Value& p : pages->Items()) {
      DocPage page;
      if (!Page(p, &page)) return false;
      doc->pages.push_back(std::move(page));
    }
    return true;
  }

 private:
  bool Fail(const std::string& what) {
    // The first message is kept, so a later, more general one cannot cover it. This needs the text
    // to be empty at the start, which ReadJson sees to.
    if (error_->empty()) *error_ = what;
    return false;
  }
  const Value* Need(const Value& v, const char* key) {
    const Value* m = v.Find(key);
    if (!m) Fail(std::string("missing \"") + key + "\"");
    return m;
  }
  // A list of numbers.
  const Value* NumArray(const Value& v, const char* key) {
    // Only the list type is checked here; the entries are checked one by one where NumberAt reads
    // them.
    const Value* m = Need(v, key);
    if (m && m->type != Value::Type::Array) {
      Fail(std::string("\"") + key + "\" is not a list");
      return nullptr;
    }
    return m;
  }
  // A list of anything but numbers.
  const Value* Array(const Value& v, const char* key) {
    const Value* m = NumArray(v, key);
    // Callers walk Items() only, so a list that keeps values in Numbers() is refused rather than
    // read without them. An empty list passes.
    if (m && !m->Numbers().empty()) {
      Fail(std::string("\"") + key + "\" holds numbers");
      return nullptr;
    }
    return m;
  }
  bool IntOf(const Value& v, int64_t lo, int64_t hi, int64_t* out, const char* what) {
    // The number must be whole and lie between lo and hi, both included. NaN is caught by the
    // comparison with its floor, since it equals nothing, and an infinity by the range, so neither
    // reaches the cast. The bounds are compared as doubles, which is exact for 32-bit limits.
    if (v.type != Value::Type::Number || v.number != std::floor(v.number) || v.number < double(lo) ||
        v.number > double(hi))
      return Fail(std::string("bad ") + what);
    *out = static_cast<int64_t>(v.number);
    return true;
  }
  bool Int(const Value& v, const char* key, int64_t lo, int64_t hi, int64_t* out) {
    const Value* m = Need(v, key);
    return m && IntOf(*m, lo, hi, out, key);
  }
  template <class T>
  bool Field(const Value& v, const char* key, T* out) {
    int64_t x;
    // The limits of T are the accepted range, so 300 for an unsigned 8-bit field is an error and
    // does not wrap to 44. T must be an integer type: for a floating type, min() is the smallest
    // positive value.
    if (!Int(v, key, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), &x)) return false;
    *out = static_cast<T>(x);
    return true;
  }
  bool Num(const Value& v, const char* key, double* out) {
    const Value* m = Need(v, key);
    if (!m) return false;
    if (m->type != Value::Type::Number) return Fail(std::string("bad ") + key);
    *out = m->number;
    return true;
  }
  bool BoolField(const Value& v, const char* key, bool* out) {
    const Value* m = Need(v, key);
    if (!m) return false;
    if (m->type != Value::Type::Bool) return Fail(std::string("bad ") + key);
    *out = m->boolean;
    return true;
  }
  bool Str(const Value& v, const char* key, std::u16string* out) {
    const Value* m = Need(v, key);
    if (!m) return false;
    if (m->type != Value::Type::String) return Fail(std::string("bad ") + key);
    *out = platform::Utf8ToUtf16(m->Str());
    return true;
  }
  // A string that older documents do not have: absent leaves out empty.
  bool OptionalStr(const Value& v, const char* key, std::u16string* out) {
    out->clear();
    // A key that is there but holds something other than a string is still an error.
    return !v.Find(key) || Str(v, key, out);
  }
  bool OptStr(const Value& v, const char* key, std::optional<std::u16string>* out) {
    const Value* m = Need(v, key);
    if (!m) return false;
    // Null gives an unset value; a key that is not there at all is an error, unlike in
    // OptionalStr.
    if (m->IsNull()) {
      out->reset();
      return true;
    }
    if (m->type != Value::Type::String) return Fail(std::string("bad ") + key);
    *out = platform::Utf8ToUtf16(m->Str());
    return true;
  }
  template <class T>
  bool IntList(const Value& v, const char* key, size_t maxCount, std::vector<T>* out) {
    const Value* a = NumArray(v, key);
    if (!a) return false;
    // maxCount is only a ceiling, tested before memory is reserved. Callers that need an exact
    // count test the size afterwards, as Rect does for its 4; a group's compoundTextPath takes any
    // length up to 9.
    if (a->ArraySize() > maxCount) return Fail(std::string("too many ") + key);
    out->clear();
    out->reserve(a->ArraySize());
    for (size_t i = 0; i < a->ArraySize(); ++i) {
      // NumberAt gives a bare number, so it is wrapped in a Value to pass the same whole-number
      // and range test as a single field.
      Value e;
      e.type = Value::Type::Number;
      if (!a->NumberAt(i, &e.number)) return Fail(std::string("bad ") + key);
      int64_t x;
      if (!IntOf(e, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), &x, key)) return false;
      out->push_back(static_cast<T>(x));
    }
    return true;
  }
  bool Matrix(const Value& v, MATRIX* m) {
    if (v.type != Value::Type::Array || v.ArraySize() != 6) return Fail("bad matrix");
    for (size_t i = 0; i < 6; ++i)
      if (!v.NumberAt(i, &m->m[i])) return Fail("bad matrix");
    return true;
  }
  bool MatrixField(const Value& v, const char* key, MATRIX* m) {
    const Value* f = Need(v, key);
    return f && Matrix(*f, m);
  }
  bool Rect(const Value& v, const char* key, RECT* r) {
    std::vector<int32_t> xs;
    if (!IntList(v, key, 4, &xs)) return false;
    if (xs.size() != 4) return Fail(std::string("bad ") + key);
    *r = {xs[0], xs[1], xs[2], xs[3]};
    return true;
  }
  bool Colour(const Value& v, const char* key, CLR_COLORSPEC* c) {
    const Value* o = Need(v, key);
    if (!o) return false;
    std::vector<uint8_t> comps;
    if (!Field(*o, "kind", &c->kind) || !IntList(*o, "c", 4, &comps) || !Field(*o, "index", &c->index))
      return false;
    // IntList lets fewer than 4 components through, so the count is checked before the copy. Kinds
    // above kClrCmyk are refused although they fit the field's type.
    if (comps.size() != 4 || c->kind > kClrCmyk) return Fail("bad colour");
    for (int i = 0; i < 4; ++i) c->c[i] = comps[static_cast<size_t>(i)];
    return true;
  }
  // For a path's and a clip's lists alike.
  template <class PointList, class NodeList>
  bool Points(const Value& v, PointList* pts, NodeList* nodes) {
    std::vector<int32_t> xy;
    std::vector<NODETYPE> kinds;
    if (!IntList(v, "points", std::numeric_limits<uint32_t>::max(), &xy) ||
        !IntList(v, "nodes", std::numeric_limits<uint32_t>::max(), &kinds))
      return false;
    // Half the coordinate count must equal the node count: 6 numbers go with 3 nodes, while 7
    // numbers, or 6 with 2 nodes, fail. Both lists are read into plain vectors first, so the
    // target lists, whatever their type, are touched only once the two are known to match.
    if (xy.size() % 2 != 0 || xy.size() / 2 != kinds.size()) return Fail("points and nodes differ");
    nodes->assign(kinds.begin(), kinds.end());
    pts->resize(kinds.size());
    for (size_t i = 0; i < pts->size(); ++i) (*pts)[i] = {xy[2 * i], xy[2 * i + 1]};
    return true;
  }
  bool Index(const Value& v, const char* key, size_t limit, int32_t* out) {
    int64_t x;
    // Besides the positions 0 to limit - 1, -1 is accepted. With a limit of 0 it is the only value
    // left, so each node of a document without clips must have clip -1.
    if (!Int(v, key, -1, static_cast<int64_t>(limit) - 1, &x)) return false;
    *out = static_cast<int32_t>(x);
    return true;
  }
  bool Clip(const Value& v, size_t position, ClipRegion* c) {
    if (v.type != Value::Type::Object) return Fail("bad clip");
    // A clip's parent comes before it, so no chain can loop.
    if (!Index(v, "parent", position, &c->parent) || !Field(v, "kind", &c->kind) || !Rect(v, "rect", &c->rect) ||
        !Points(v, &c->points, &c->nodes) || !Index(v, "transform", transformCount_, &c->transform))
      return false;
    if (c->kind != 3 && c->kind != 4) return Fail("bad clip kind");
    return true;
  }
  bool Image(const Value& v, _RIMAGE* im) {
    if (v.type != Value::Type::Object) return Fail("bad image");
    if (!Field(v, "type", &im->type) || !Field(v, "width", &im->width) || !Field(v, "height", &im->height) ||
        !Field(v, "xres", &im->xResolution) || !Field(v, "yres", &im->yResolution))
      return false;
    // The type is settled before the byte count is worked out from it, and the size before it is
    // turned into an unsigned number, where -1 would become huge.
    if (im->type != kRipRgb24 && im->type != kRipGrey8 && im->type != kRipBw1 && im->type != kRipIndexed8)
      return Fail("bad image type");
    if (im->width <= 0 || im->height <= 0) return Fail("bad image size");
    // Computed in 64 bits: 100000 by 100000 pixels is 10000000000 cells, more than 32 bits hold.
    // The limit is tested before the pixel text is decoded.
    const uint64_t cells = uint64_t(im->width) * uint64_t(im->height);
    const uint64_t bytes = cells * static_cast<uint64_t>(im->BytesPerPixel());
    if (bytes > kRipMaxImageBytes) return Fail("image too large");
    const Value* pixels = Need(v, "pixels");
    if (!pixels) return false;
    std::vector<uint8_t> data;
    if (pixels->type != Value::Type::String || !Unbase64(pixels->Str(), &data)) return Fail("bad pixels");
    // Both forms the writer makes are taken: a PNG is unpacked with the declared size, raw samples
    // go straight to the length check. Either way the result must be exactly width x height x
    // bytes per pixel long, for example 2 x 3 x 3 = 18 bytes.
    if (IsPng(data)) {
      std::vector<uint8_t> samples;
      if (!PngToPixels(data, im->width, im->height, im->BytesPerPixel(), &samples)) return Fail("bad pixels");
      data = std::move(samples);
    }
    if (data.size() != bytes) return Fail("bad pixels");
    im->pixels = std::make_shared<std::vector<uint8_t>>(std::move(data));
    const Value* palette = Need(v, "palette");
    if (!palette) return false;
    if (!palette->IsNull()) {
      // A palette has from 1 to kRipMaxPaletteEntries entries. The two counts must agree, so that
      // the loop over Items() does not pass over an entry held elsewhere in the list.
      if (palette->type != Value::Type::Array || palette->Items().empty() ||
          palette->ArraySize() != palette->Items().size() || palette->Items().size() > kRipMaxPaletteEntries)
        return Fail("bad palette");
      auto entries = std::make_shared<std::vector<RipRgb>>();
      for (const Value& e : palette->Items()) {
        if (e.type != Value::Type::Array || e.ArraySize() != 3) return Fail("bad palette entry");
        RipRgb rgb;
        for (size_t i = 0; i < 3; ++i) {
          Value n;
          n.type = Value::Type::Number;
          int64_t x;
          if (!e.NumberAt(i, &n.number) || !IntOf(n, 0, 255, &x, "palette entry")) return false;
          rgb[i] = static_cast<uint8_t>(x);
        }
        entries->push_back(rgb);
      }
      im->palette = std::move(entries);
    }
    const Value* mask = Need(v, "mask");
    if (!mask) return false;
    if (!mask->IsNull()) {
      std::vector<uint8_t> m;
      // One byte per pixel whatever the image type, so the length is compared with cells and not
      // with bytes.
      if (mask->type != Value::Type::String || !Unbase64(mask->Str(), &m) || m.size() != cells)
        return Fail("bad mask");
      im->mask = std::make_shared<std::vector<uint8_t>>(std::move(m));
    }
    return true;
  }
  bool Outline(const Value& v, VGE_OUTLINE* o) {
    if (v.type != Value::Type::Object) return Fail("bad outline");
    std::vector<uint32_t> dashes;
    if (!Field(v, "type", &o->type) || !Field(v, "cap", &o->cap) || !Field(v, "join", &o->join) ||
        !Field(v, "reserved6", &o->reserved6) || !Field(v, "width", &o->width) ||
        !Field(v, "percentage", &o->percentage) || !Field(v, "calligraphic", &o->calligraphic) ||
        !Colour(v, "colour", &o->colour) || !MatrixField(v, "matrix", &o->matrix) ||
        !Num(v, "mitreLimit", &o->mitreLimitRatio) || !IntList(v, "dashes", kOutlineMaxDashes, &dashes) ||
        !Field(v, "dashLength", &o->dashLength) || !Field(v, "dashAdjusted", &o->dashAdjusted))
      return false;
    o->dashes = std::move(dashes);
    return true;
  }
  // Fountain colours and hatch families are appended, and a null tile leaves f->tile alone, so f
  // has to be freshly made. The callers see to that with emplace() or with a new local object.
  bool Fill(const Value& v, VGE_FILL* f) {
    if (v.type != Value::Type::Object) return Fail("bad fill");
    if (!Field(v, "type", &f->type) || !Colour(v, "colour", &f->colour)) return false;
    const Value* fountain = Need(v, "fountain");
    if (!fountain) return false;
    if (!Field(*fountain, "type", &f->fountain.type) || !Num(*fountain, "angle", &f->fountain.angle) ||
        !Field(*fountain, "cx", &f->fountain.centre.x) || !Field(*fountain, "cy", &f->fountain.centre.y) ||
        !Num(*fountain, "padding", &f->fountain.padding) || !Field(*fountain, "steps", &f->fountain.steps))
      return false;
    const Value* colours = Array(*fountain, "colours");
    if (!colours) return false;
    for (const Value& c : colours->Items()) {
      CLR_FOUNTCOLOR fc;
      if (!Num(c, "position", &fc.position) || !Colour(c, "colour", &fc.colour) ||
          !Field(c, "blend", &fc.blendMethod) || !Num(c, "value", &fc.blendValue))
        return false;
      f->fountain.colours.colours.push_back(fc);
    }
    const Value* hatch = Need(v, "hatch");
    if (!hatch) return false;
    const Value* families = Array(*hatch, "families");
    if (!families) return false;
    for (const Value& h : families->Items()) {
      VGE_HATCHLINE line;
      const Value* lv = Need(h, "line");
      if (!Field(h, "offset", &line.offset) || !Field(h, "spacing", &line.spacing) || !Field(h, "angle", &line.angle) ||
          !lv || !Outline(*lv, &line.line))
        return false;
      f->hatch.families.push_back(std::move(line));
    }
    std::vector<uint32_t> offsets;
    if (!Num(*hatch, "scaleX", &f->hatch.scales[0]) || !Num(*hatch, "scaleY", &f->hatch.scales[1]) ||
        !BoolField(*hatch, "hasBackground", &f->hatch.hasBackground) ||
        !Colour(*hatch, "background", &f->hatch.background) || !IntList(v, "offsets", 3, &offsets) ||
        !Field(v, "reserved", &f->reserved) || !Rect(v, "rect", &f->rect) || !Field(v, "width", &f->width) ||
        !Field(v, "height", &f->height))
      return false;
    // IntList has only ruled out more than three, and the copy below reads exactly three.
    if (offsets.size() != 3) return Fail("bad offsets");
    for (int i = 0; i < 3; ++i) f->offsets[i] = offsets[static_cast<size_t>(i)];
    const Value* tile = Need(v, "tile");
    if (!tile) return false;
    if (!tile->IsNull() && !Image(*tile, &f->tile)) return false;
    return true;
  }
  bool Style(const Value& v, DocStyle* s) {
    if (v.type != Value::Type::Object) return Fail("bad style");
    const Value* outline = Need(v, "outline");
    const Value* ends = Array(v, "lineEnds");
    const Value* fill = Need(v, "fill");
    const Value* lens = Need(v, "lens");
    const Value* lensFill = Need(v, "lensFill");
    const Value* pm = Need(v, "patternMatrix");
    // All six keys are looked up before any part is read, so a style without one of them is
    // refused at once. Null leaves a part unset, except for the line ends, which must be a list.
    if (!outline || !ends || !fill || !lens || !lensFill || !pm) return false;
    if (!outline->IsNull()) {
      s->outline.emplace();
      if (!Outline(*outline, &*s->outline)) return false;
    }
    // Exactly two line ends are needed, even when both are empty, because they fill two fixed
    // places by position.
    if (ends->Items().size() != 2) return Fail("bad line ends");
    for (size_t i = 0; i < 2; ++i)
      if (!Points(ends->Items()[i], &s->lineEnds[i].points, &s->lineEnds[i].nodes)) return false;
    if (!fill->IsNull()) {
      s->fill.emplace();
      if (!Fill(*fill, &*s->fill)) return false;
    }
    if (!lens->IsNull()) {
      s->lens.emplace();
      if (!Field(*lens, "kind", &s->lens->kind) || !Num(*lens, "amount0", &s->lens->amounts[0]) ||
          !Num(*lens, "amount1", &s->lens->amounts[1]) || !Field(*lens, "mode", &s->lens->mode))
        return false;
    }
    if (!lensFill->IsNull()) {
      s->lensFill.emplace();
      if (!Fill(*lensFill, &*s->lensFill)) return false;
    }
    if (!pm->IsNull()) {
      s->patternMatrix.emplace();
      if (!Matrix(*pm, &*s->patternMatrix)) return false;
    }
    return true;
  }
  bool TextStyle(const Value& v, VGE_TXT_Style* s) {
    if (v.type != Value::Type::Object) return Fail("bad text attributes");
    const Value* outline = Need(v, "outline");
    const Value* fill = Need(v, "fill");
    const Value* slots = Array(v, "slots");
    std::vector<int32_t> spacing;
    if (!outline || !fill || !slots || !Outline(*outline, &s->outline) || !Fill(*fill, &s->fill) ||
        !IntList(v, "spacing", 6, &spacing) || !Field(v, "reverse", &s->reverse) ||
        !Field(v, "alignment", &s->alignment) || !Field(v, "codePage", &s->codePage) ||
        !Field(v, "language", &s->language))
      return false;
    // Slots and spacing also go into fixed places by position, so both counts must be exact;
    // IntList has only ruled out more than 6 spacing values.
    if (slots->Items().size() != 3 || spacing.size() != 6) return Fail("bad text attributes");
    for (size_t i = 0; i < 3; ++i) {
      const Value& sv = slots->Items()[i];
      if (!Field(sv, "font", &s->slots[i].font) || !Field(sv, "style", &s->slots[i].style) ||
          !Field(sv, "size", &s->slots[i].size) || !Field(sv, "flags", &s->slots[i].flags))
        return false;
    }
    for (size_t i = 0; i < 6; ++i) s->spacing[i] = spacing[i];
    return true;
  }
  bool Text(const Value& v, TextShape* t) {
    const Value* frames = Array(v, "frames");
    if (!Field(v, "textKind", &t->kind) || !frames) return false;
    for (const Value& fv : frames->Items()) {
      // Frames, paragraphs and runs are each built in a local object and moved into their owner
      // once complete, so a failure leaves no half-read entry in those lists.
      TextFrame f;
      std::vector<int32_t> layout;
      const Value* paragraphs = Array(fv, "paragraphs");
      if (!BoolField(fv, "extended", &f.extended) || !IntList(fv, "layout", 5, &layout) ||
          !Field(fv, "height", &f.height) || !Field(fv, "word", &f.word) || !MatrixField(fv, "matrix", &f.matrix) ||
          !Field(fv, "justification0", &f.justification[0]) || !Field(fv, "justification1", &f.justification[1]) ||
          !paragraphs)
        return false;
      if (layout.size() != 5) return Fail("bad layout");
      f.layout = {layout[0], layout[1], layout[2], layout[3], layout[4]};
      for (const Value& pv : paragraphs->Items()) {
        TextParagraph p;
        const Value* attributes = Need(pv, "attributes");
        const Value* runs = Array(pv, "runs");
        if (!attributes || !runs || !TextStyle(*attributes, &p.attributes)) return false;
        for (const Value& rv : runs->Items()) {
          TextRun r;
          const Value* info = Need(rv, "info");
          if (!Field(rv, "index", &r.index) || !info || !TextStyle(*info, &r.info) || !Str(rv, "text", &r.text) ||
              !IntList(rv, "attributes", std::numeric_limits<uint32_t>::max(), &r.attributes) ||
              !Str(rv, "face", &r.face) || !OptionalStr(rv, "family", &r.family))
            return false;
          p.runs.push_back(std::move(r));
        }
        f.paragraphs.push_back(std::move(p));
      }
      t->frames.push_back(std::move(f));
    }
    return true;
  }
  // Reads the kind and the two indices first, then the shape, the style, the data and last the
  // children, which come back through this method. The node is filled in place, so after a failure
  // it is partly set.
  bool Node(const Value& v, DocNode* n, size_t depth) {
    if (v.type != Value::Type::Object) return Fail("bad object");
    const Value* kind = Need(v, "kind");
    if (!kind) return false;
    static const char* const kKinds[] = {"layer", "group", "path", "rectangle", "ellipse", "image", "text"};
    // The position of the name is the enumerator's value, as in DocWriter::Node: "path" is found
    // at 2 and cast to NodeKind. The 7 below must match the length of the list.
    int k = -1;
    for (int i = 0; i < 7; ++i)
      if (kind->Str() == kKinds[i]) k = i;
    if (k < 0) return Fail("unknown object kind");
    n->kind = static_cast<NodeKind>(k);
    // Range-checked here, so that code using the node can index both lists with any value other
    // than -1.
    if (!Index(v, "transform", transformCount_, &n->transform) || !Index(v, "clip", clipCount_, &n->clip))
      return false;
    // Each case stores the shape type that DocWriter::Node asks for with As<> under the same kind;
    // the two switches must stay in step.
    switch (n->kind) {
      case NodeKind::Layer: {
        LayerInfo l;
        std::vector<uint32_t> flags;
        if (!Str(v, "name", &l.name) || !BoolField(v, "visible", &l.visible) || !Colour(v, "colour", &l.colour) ||
            !IntList(v, "flags", 3, &flags))
          return false;
        if (flags.size() != 3) return Fail("bad layer flags");
        for (int i = 0; i < 3; ++i) l.flags[i] = flags[static_cast<size_t>(i)];
        n->shape = std::move(l);
        break;
      }
      case NodeKind::Group: {
        GroupInfo g;
        if (!Field(v, "groupKind", &g.kind) || !OptStr(v, "name", &g.name) || !OptStr(v, "type", &g.type) ||
            !OptStr(v, "text", &g.text) || !IntList(v, "compoundTextPath", 9, &g.compoundTextPath))
          return false;
        n->shape = std::move(g);
        break;
      }
      case NodeKind::Path: {
        PathShape p;
        if (!Points(v, &p.points, &p.nodes)) return false;
        if (v.Find("bounds")) {
          p.bounds.emplace();
          if (!Rect(v, "bounds", &*p.bounds)) return false;
        }
        n->shape = std::move(p);
        break;
      }
      case NodeKind::Rectangle: {
        RectangleShape r;
        if (!Field(v, "cx", &r.cx) || !Field(v, "cy", &r.cy) || !Field(v, "width", &r.width) ||
            !Field(v, "height", &r.height) || !Field(v, "corner", &r.corner) || !Field(v, "rotation", &r.rotation))
          return false;
        n->shape = r;
        break;
      }
      case NodeKind::Ellipse: {
        EllipseShape e;
        if (!Field(v, "cx", &e.cx) || !Field(v, "cy", &e.cy) || !Field(v, "width", &e.width) ||
            !Field(v, "height", &e.height) || !Field(v, "start", &e.start) || !Field(v, "end", &e.end) ||
            !Field(v, "arcKind", &e.arcKind) || !Field(v, "rotation", &e.rotation))
          return false;
        n->shape = e;
        break;
      }
      case NodeKind::Image: {
        ImageShape im;
        const Value* image = Need(v, "image");
        if (!image || !Image(*image, &im.image) || !Field(v, "imageType", &im.imageType) ||
            !Rect(v, "rect", &im.rect) || !MatrixField(v, "matrix", &im.matrix))
          return false;
        n->shape = std::move(im);
        break;
      }
      case NodeKind::Text: {
        TextShape t;
        if (!Text(v, &t)) return false;
        n->shape = std::move(t);
        break;
      }
    }
    if (const Value* style = v.Find("style")) {
      // Only the last style is compared, and it is remembered across children and pages: styles A,
      // A, B, A make three objects. A shared style is const, so a node cannot change its
      // neighbour's through it.
      DocStyle s;
      if (!Style(*style, &s)) return false;
      // Objects in a row share equal styles, as when they were drawn.
      if (lastStyle_ && *lastStyle_ == s) n->style = lastStyle_;
      else n->style = lastStyle_ = std::make_shared<const DocStyle>(std::move(s));
    }
    const Value* data = Array(v, "data");
    if (!data) return false;
    for (const Value& d : data->Items()) {
      ObjectDataEntry e;
      if (!OptStr(d, "name", &e.name) || !OptStr(d, "value", &e.value) || !Field(d, "kind", &e.kind) ||
          !OptStr(d, "behaviour", &e.behaviour) || !OptStr(d, "category", &e.category) ||
          !OptStr(d, "element", &e.element) || !OptStr(d, "path", &e.path))
        return false;
      n->data.push_back(std::move(e));
    }
    if (const Value* children = v.Find("children")) {
      // Only layers and groups may hold children; on other kinds the key alone is an error, even
      // with an empty list.
      if (n->kind != NodeKind::Layer && n->kind != NodeKind::Group) return Fail("children of a drawn object");
      if (children->type != Value::Type::Array || !children->Numbers().empty()) return Fail("bad children");
      for (const Value& c : children->Items()) {
        // The child is made in the list first and filled there. The pointer stays good because
        // nothing is added to this list until the nested call returns.
        n->children.emplace_back();
        if (!Node(c, &n->children.back(), depth + 1)) return false;
      }
    }
    return true;
  }
  bool Page(const Value& v, DocPage* p) {
    if (v.type != Value::Type::Object) return Fail("bad page");
    if (!Field(v, "width", &p->width) || !Field(v, "height", &p->height)) return false;
    // Field alone would let through a negative size; zero is accepted.
    if (p->width < 0 || p->height < 0) return Fail("bad page size");
    if (v.Find("background")) {
      p->background.emplace();
      if (!Colour(v, "background", &*p->background)) return false;
    }
    const Value* children = Array(v, "children");
    if (!children) return false;
    for (const Value& c : children->Items()) {
      p->children.emplace_back();
      if (!Node(c, &p->children.back(), 0)) return false;
    }
    return true;
  }

  std::string* error_;
  size_t transformCount_ = 0;
  size_t clipCount_ = 0;
  // The style of the last node that had one; null until then.
  DocStylePtr lastStyle_;
};

}  // namespace

// Without a sink nothing is handed on, so the whole text gathers in out; it is the same text that
// StreamJson gives out in pieces.
std::string WriteJson(const HostDocument& doc) {
  std::string out;
  DocWriter(&out).Document(doc);
  out += '\n';
  return out;
}

bool StreamJson(const HostDocument& doc, const PieceSink& sink) {
  std::string out;
  DocWriter writer(&out, &sink);
  writer.Document(doc);
  // Added to the text directly once the writer is done, so it goes out with the last piece in
  // Finish, which for that reason always has something to hand over.
  out += '\n';
  return writer.Finish();
}

// Parses the whole text first and then lets DocReader build the document. True means doc is
// complete; on a false return it is empty, whatever it held before. error may be null when the
// caller does not want the message.
bool ReadJson(std::string_view text, HostDocument* doc, std::string* error) {
  std::string ignored;
  std::string* err = error ? error : &ignored;
  // Fail keeps a message that is already there, so a stale one would hide the new.
  err->clear();
  *doc = HostDocument{};
  json::Value v;
  if (!json::Parse(text, &v, err)) return false;
  try {
    // A failure halfway leaves a partly built document, so both it and running out of memory go on
    // to the reset below.
    if (DocReader(err).Document(v, doc)) return true;
  } catch (const std::bad_alloc&) {
    *err = "out of memory";
  }
  *doc = HostDocument{};
  return false;
}

}  // namespace host
