// The host's export driver against a port table that records every call:
// the order of requests per page, nesting of layers and groups, the shapes'
// arguments, the port's capability answers, progress and failures; the
// host callback's messages; the export settings.
#include "host/exportdriver/export_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/exportdriver/export_settings.h"
#include "host/exportdriver/host_callback.h"
#include "host/fenflt/pi_requests.h"
#include "host/mbkutils/ini_parser.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

using host::CGlbChar;
using host::DocNode;
using host::NodeKind;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The vectors are copies of the arrays handed to the port, so a test can look at them after the
// walk has returned. The zero defaults also mean something: a fill or outline type of 0 is what a
// call without that attribute leaves behind.
struct PathCall {
  std::vector<tagPOINT> points;
  std::vector<NODETYPE> nodes;
  HostRect bounds;
  uint16_t fillType = 0;
  host::CLR_COLORSPEC fillColour;
  uint16_t outlineType = 0;
  int32_t outlineWidth = 0;
  size_t dashes = 0;
};
// Serves rectangles and ellipses alike. An ellipse fills all eight values; a rectangle has six
// arguments, and its last two places are padded with zeros, which the expected lists have to
// include.
struct ShapeCall {
  int32_t v[8] = {};
  HostRect bounds;
};
struct GlyphCall {
  std::u16string text;
  std::vector<tagPOINT> points;
};

// Which fields count depends on the type: an outline clip fills only the count, any other clip
// only the four values of p. The fields not used stay at zero.
struct ClipCall {
  int32_t type = 0;
  int32_t p[4] = {};
  int32_t count = 0;
  uint32_t combine = 0;
};

// A port table whose entries log what they are called with. Answers can be
// set per request code, capability code and drawing entry.
struct Recorder {
  PIPortTable table;
  // Has to be set before a walk, because Request reads the page rectangles through it when a page
  // begins.
  FLTCLIPDATA* record = nullptr;
  std::vector<std::string> log;
  // A code missing from requestAnswers is answered with 0, but one missing from capabilities with
  // 1. An unprepared recorder therefore accepts everything, and a test names only what is to be
  // refused.
  std::map<uint32_t, int32_t> requestAnswers, capabilities;
  int32_t pathAnswer = 0, rectangleAnswer = 0, ellipseAnswer = 0;
  std::vector<std::u16string> metadataKeys;
  // Empty until the driver hands over its functions by request. The two progress entries below
  // call into it, which is how a cancel or a progress value gets back to the host.
  PIProgressRecord progress;
  std::vector<PathCall> paths;
  std::vector<ShapeCall> rectangles, ellipses;
  std::vector<ClipCall> clips;
  std::vector<GlyphCall> glyphRuns;
  std::vector<std::pair<int32_t, int32_t>> fonts;  // {font, size}
  std::vector<std::vector<double>> textMatrices;
  std::vector<uint16_t> textFills;
  std::vector<HostRect> pageRects, pageSizeRects;
  std::vector<std::pair<std::u16string, std::u16string>> metadata;
  std::vector<std::vector<std::u16string>> objectData;  // names per request 25
  std::vector<std::pair<std::u16string, std::u16string>> groups;  // name, type

  Recorder() {
    // Every table entry gets this pointer back as its first argument and finds its recorder
    // through Self. It holds the address of this very object, so a recorder that is copied or
    // moved needs it set again.
    table.object = this;
    table.queryCapability = [](void* o, uint32_t code, void*) {
      auto* r = Self(o);
      r->log.push_back("query " + std::to_string(code));
      const auto it = r->capabilities.find(code);
      return it == r->capabilities.end() ? 1 : it->second;
    };
    table.getInfo = [](void* o, uint32_t code, void* data) {
      auto* r = Self(o);
      r->log.push_back("info " + std::to_string(code));
      // Only the question for metadata keys is answered with data. Any other code, or a call
      // without a place for the keys, is logged and gets 0.
      if (code != pi::kInfoMetadataKeys || !data) return 0;
      auto* keys = static_cast<pi::PIMetadataKeys*>(data);
      keys->insert(keys->end(), r->metadataKeys.begin(), r->metadataKeys.end());
      // The answer tells whether there are any keys at all, so a recorder without metadataKeys
      // reports nothing to ask for.
      return keys->empty() ? 0 : 1;
    };
    table.request = [](void* o, uint32_t code, void* data) { return Self(o)->Request(code, data); };
    table.outputPath = [](void* o, const DISPATTRIB* a, uint32_t n, const tagPOINT* pts, const uint8_t* nodes,
                          const HostRect* b) {
      auto* r = Self(o);
      r->log.push_back("path");
      PathCall c;
      c.points.assign(pts, pts + n);
      c.nodes.assign(nodes, nodes + n);
      // The bounds may be missing; the call is then recorded with a default rectangle instead of
      // reading through null.
      if (b) c.bounds = *b;
      if (a && a->fill) {
        c.fillType = a->fill->type;
        c.fillColour = a->fill->colour;
      }
      if (a && a->outline) {
        c.outlineType = a->outline->type;
        c.outlineWidth = a->outline->width;
        c.dashes = a->outline->dashes.size();
      }
      // The call is recorded before the answer is given, so a path that is refused or fails still
      // shows up in paths and in the log.
      r->paths.push_back(c);
      return r->pathAnswer;
    };
    table.outputRectangle = [](void* o, const DISPATTRIB*, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                               int32_t f, const HostRect* bounds) {
      auto* r = Self(o);
      r->log.push_back("rectangle");
      // The arguments keep the order they come in: centre x, centre y, width, height, corner, and
      // a sixth value.
      r->rectangles.push_back({{a, b, c, d, e, f, 0, 0}, bounds ? *bounds : HostRect{}});
      return r->rectangleAnswer;
    };
    table.outputEllipse = [](void* o, const DISPATTRIB*, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                             int32_t f, int32_t g, int32_t h, const HostRect* bounds) {
      auto* r = Self(o);
      r->log.push_back("ellipse");
      r->ellipses.push_back({{a, b, c, d, e, f, g, h}, bounds ? *bounds : HostRect{}});
      return r->ellipseAnswer;
    };
    // Like the export: progress goes to the host's functions.
    table.progress = [](void* o, int32_t value) {
      auto* r = Self(o);
      r->log.push_back("progress " + std::to_string(value));
      // Guarded because the functions are missing until the driver has sent its progress record.
      if (r->progress.progress) r->progress.progress(nullptr, value, r->progress.argument);
      return 1;
    };
    // Leaves no trace in the log, so the expected call lists need not know how often the driver
    // checks. The host function's own answer is dropped and 0 returned, so a cancel has to be
    // noticed on the host's side of the call.
    table.progressCheckAbort = [](void* o, int32_t value) {
      auto* r = Self(o);
      if (r->progress.progressCheckAbort) r->progress.progressCheckAbort(nullptr, value, r->progress.argument);
      return 0;
    };
  }

  static Recorder* Self(void* o) { return static_cast<Recorder*>(o); }
  // A null pointer becomes a visible text, so that a missing string and an empty one do not
  // compare equal in the expectations.
  static std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : u"(null)"; }

  // Logs the code first, then copies what the tests look at out of the request's data, and last
  // looks up the answer. The data is read even if the answer will be a failure. Codes without a
  // case are only logged.
  int32_t Request(uint32_t code, void* data) {
    log.push_back("request " + std::to_string(code));
    switch (code) {
      case pi::kRequestProgressRecord:
        // Copied by value, so the functions stay callable through the recorder after this request
        // has returned.
        if (data) progress = *static_cast<const PIProgressRecord*>(data);
        break;
      case pi::kRequestBeginPage:
        // Read at this moment because the record holds the rectangles of the page being begun. The
        // two vectors therefore have one entry per begun page, in page order.
        pageRects.push_back(record->GetPageRect());
        pageSizeRects.push_back(record->GetPageSizeRect());
        break;
      case pi::kRequestMetadata: {
        const auto* p = static_cast<const UDIDOCPROPERTY*>(data);
        metadata.emplace_back(Text(p->key), Text(p->value));
        break;
      }
      case pi::kRequestBeginGroup: {
        const auto* g = static_cast<const PIHostObject*>(data);
        groups.emplace_back(Text(g->name), Text(g->type));
        break;
      }
      case pi::kRequestObjectData: {
        const auto* d = static_cast<const UDIOBJECTDATA*>(data);
        std::vector<std::u16string> names;
        // Joined as name=value, so one string per item is enough to compare both and their order.
        for (uint32_t i = 0; i < d->count; ++i) names.push_back(Text(d->items[i].name) + u"=" + Text(d->items[i].value));
        objectData.push_back(names);
        break;
      }
      case pi::kRequestGlyphRuns: {
        const auto* g = static_cast<const PIGlyphRunsRequest*>(data);
        GlyphCall c;
        // The glyphs come as a range whose end is one past the last; only the character of each is
        // kept.
        for (const CGlbChar* p = g->glyphsBegin; p != g->glyphsEnd; ++p) c.text.push_back(p->ch);
        c.points.assign(g->pointsBegin, g->pointsEnd);
        glyphRuns.push_back(c);
        break;
      }
      case pi::kRequestTextFont: {
        const auto* f = static_cast<const PITextFontRequest*>(data);
        fonts.push_back({f->fontId, f->size});
        break;
      }
      case pi::kRequestBeginTextObject: {
        const auto* b = static_cast<const PIBeginTextRequest*>(data);
        // Six values when there is a matrix, an empty vector when there is none, so a missing
        // matrix cannot pass for an identity matrix.
        textMatrices.push_back(b->matrix ? std::vector<double>(b->matrix, b->matrix + 6) : std::vector<double>{});
        // Attributes and fill can each be missing; both cases are recorded as 0.
        textFills.push_back(b->attributes && b->attributes->fill ? b->attributes->fill->type : 0);
        break;
      }
      case pi::kRequestSetClip: {
        const auto* req = static_cast<const PISetClipRequest*>(data);
        const auto* rect = static_cast<const PIClipRecord*>(req->clip);
        ClipCall c;
        c.type = rect->type;
        c.combine = req->combine;
        // The type decides how the data is read: an outline gives its point count, anything else
        // is taken as a record with four values.
        if (c.type == pi::kClipOutline) c.count = static_cast<const PIClipOutline*>(req->clip)->count;
        else std::copy(std::begin(rect->p), std::end(rect->p), std::begin(c.p));
        clips.push_back(c);
        break;
      }
      default:
        break;
    }
    // The default 0 counts as success for the driver; the codes a test stores here stand for
    // failure or for a request that is not handled.
    const auto it = requestAnswers.find(code);
    return it == requestAnswers.end() ? 0 : it->second;
  }

  // The log without the capability and information queries.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. Requests, shapes and progress values remain.
    for (const std::string& s : log)
      if (s.rfind("query", 0) != 0 && s.rfind("info", 0) != 0) out.push_back(s);
    return out;
  }
};

// With kFillNone the style has no fill at all, rather than a fill of that type. The outline is
// present in either case, with a fixed width of 2540 that the tests look for.
host::DocStylePtr Style(uint16_t fillType = kFillUniform, uint16_t outlineType = kOutlineSolid) {
  auto s = std::make_shared<host::DocStyle>();
  if (fillType != kFillNone) {
    s->fill.emplace();
    s->fill->type = fillType;
    s->fill->colour = host::CLR_COLORSPEC::MakeRGB(10, 20, 30);
  }
  s->outline.emplace();
  s->outline->type = outlineType;
  s->outline->width = 2540;
  return s;
}

// There must be one node byte per point, since the recorder reads both arrays with the same count.
// The default style is built anew on each call, so two paths made this way do not share a style
// object.
DocNode Path(std::vector<tagPOINT> points, std::vector<NODETYPE> nodes, host::DocStylePtr style = Style()) {
  DocNode n;
  n.kind = NodeKind::Path;
  host::PathShape p;
  p.points = std::move(points);
  p.nodes = std::move(nodes);
  n.shape = p;
  n.style = std::move(style);
  return n;
}
// The last point repeats the first, which makes four points and four node bytes for three sides.
DocNode Triangle() { return Path({{0, 0}, {1000, 0}, {0, 1000}, {0, 0}}, {0x0C, 0x44, 0x44, 0x48}); }

// Takes the centre, not a corner: centre 100, 200 with size 50 by 30 reaches from x 75 to 125 and
// from y 185 to 215. The corner value is always 7, which makes it easy to recognise among the
// port's arguments.
DocNode Rectangle(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t rotation = 0) {
  DocNode n;
  n.kind = NodeKind::Rectangle;
  host::RectangleShape r;
  r.cx = cx;
  r.cy = cy;
  r.width = w;
  r.height = h;
  r.corner = 7;
  r.rotation = rotation;
  n.shape = r;
  n.style = Style();
  return n;
}

// Also placed by its centre. The rotation is in degrees: at 90 an ellipse of 200 by 100 becomes
// 100 wide and 200 high.
DocNode Ellipse(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t rotation = 0) {
  DocNode n;
  n.kind = NodeKind::Ellipse;
  host::EllipseShape e;
  e.cx = cx;
  e.cy = cy;
  e.width = w;
  e.height = h;
  e.rotation = rotation;
  n.shape = e;
  n.style = Style();
  return n;
}

// The shape stored must fit the kind: a layer carries only a name, while every other kind is
// treated as a group and gets the type T as well.
DocNode Container(NodeKind kind, std::vector<DocNode> children, std::u16string name = u"L") {
  DocNode n;
  n.kind = kind;
  if (kind == NodeKind::Layer) {
    host::LayerInfo l;
    l.name = name;
    n.shape = l;
  } else {
    host::GroupInfo g;
    g.name = name;
    g.type = u"T";
    n.shape = g;
  }
  n.children = std::move(children);
  return n;
}

host::DocPage Page(int32_t w, int32_t h, std::vector<DocNode> children) {
  host::DocPage p;
  p.width = w;
  p.height = h;
  p.children = std::move(children);
  return p;
}

// Ties the parts together for each test: the record points to the recorder's table, and the
// recorder points back to the record. The document starts empty, and a test fills it and prepares
// the port's answers before calling Run.
struct DriverFixture : ::testing::Test {
  host::HostDocument doc;
  FLTCLIPDATA record;
  Recorder port;

  DriverFixture() {
    port.record = &record;
    record.SetExportPortTable(&port.table);
  }
  // A new recorder in place of the old one, for a second walk.
  void FreshPort() {
    // The assignment also copies the temporary's own address into the table and clears the link to
    // the record. Without the lines that follow, the next call would go to a recorder that no
    // longer exists. Answers and capabilities return to their defaults; the document stays, so the
    // same pages can be walked again.
    port = Recorder();
    port.table.object = &port;
    port.record = &record;
    record.SetExportPortTable(&port.table);
  }
  // Each call uses a driver of its own. Its progress values are copied out before returning, since
  // the driver is gone afterwards.
  host::ExportWalkResult Run(host::ExportWalkOptions options = {}) {
    host::ExportDriver driver(doc, record, std::move(options));
    const host::ExportWalkResult r = driver.Run();
    progress = driver.ProgressValues();
    return r;
  }
  std::vector<int32_t> progress;
};

TEST_F(DriverFixture, PagesLayersAndGroupsNestInOrder) {
  doc.pages.push_back(Page(2000000, 1000000,
                           {Container(NodeKind::Layer, {Container(NodeKind::Group, {Triangle()}, u"G")}, u"L1")}));
  doc.pages.push_back(Page(400000, 600000, {Rectangle(0, 0, 1000, 500)}));
  const auto r = Run();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.pages, 2u);
  // Only shapes count as objects: the triangle and the rectangle, not the layer or the group
  // around the first.
  EXPECT_EQ(r.objects, 2u);
  // Requests 11 and 12 enclose a page, 14 and 15 a layer, 69 and 70 a group. Each pair closes in
  // reverse order before its page ends. Progress follows the end of a page as a percentage of
  // pages done, so one of two gives 50.
  EXPECT_THAT(port.Calls(), ElementsAre("request 133", "request 11", "request 14", "request 69", "path",
                                        "request 70", "request 15", "request 12", "progress 50", "request 11",
                                        "rectangle", "request 12", "progress 100"));
  // The record holds each page's rectangle, centred, y up, when it begins.
  ASSERT_EQ(port.pageRects.size(), 2u);
  // The page is 2000000 by 1000000, so half of each on either side of the origin gives 1000000 and
  // 500000.
  EXPECT_EQ(port.pageRects[0].left, -1000000);
  EXPECT_EQ(port.pageRects[0].top, 500000);
  EXPECT_EQ(port.pageRects[0].right, 1000000);
  EXPECT_EQ(port.pageRects[0].bottom, -500000);
  // The second page is 400000 by 600000 and brings its own rectangle: half the height is 300000,
  // half the width 200000.
  EXPECT_EQ(port.pageSizeRects[1].top, 300000);
  EXPECT_EQ(port.pageSizeRects[1].left, -200000);
  EXPECT_THAT(port.groups, ElementsAre(std::pair<std::u16string, std::u16string>(u"G", u"T")));
  // The progress the port passed back reached the host's functions.
  EXPECT_THAT(progress, ::testing::IsSupersetOf({50, 100}));
}

TEST_F(DriverFixture, EmptyDocumentOnlyHandsOverTheProgressFunctions) {
  // Without pages there is neither a page request nor a progress value, and the walk still counts
  // as a success.
  const auto r = Run();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_THAT(port.Calls(), ElementsAre("request 133"));
  EXPECT_EQ(port.progress.argument != nullptr, true);
}

TEST_F(DriverFixture, ShapesKeepTheirGeometryAndBezierNodes) {
  // A curve as the host stores it: start, two control points, end.
  DocNode curve = Path({{0, 0}, {100, 200}, {300, 200}, {400, 0}}, {0x04, 0xC0, 0xC0, 0x80});
  // Reads as x' = 2x + 10 and y' = 2y - 10, so the control point 100, 200 goes to 210, 390.
  doc.transforms.push_back(MATRIX{{2, 0, 10, 0, 2, -10}});
  DocNode moved = curve;
  // An index into the document's transforms, not a matrix; the plain curve leaves it at its
  // default and is drawn as stored.
  moved.transform = 0;
  doc.pages.push_back(Page(1000000, 1000000, {curve, moved, Rectangle(100, 200, 50, 30), Ellipse(5, 6, 70, 40)}));
  const auto r = Run();
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(port.paths.size(), 2u);
  EXPECT_THAT(port.paths[0].nodes, ElementsAre(0x04, 0xC0, 0xC0, 0x80));
  EXPECT_EQ(port.paths[0].points[1], (tagPOINT{100, 200}));
  // The bounds enclose the control points, not the curve itself: this curve rises only to 150, but
  // its control points stand at 200.
  EXPECT_EQ(port.paths[0].bounds.top, 200);
  EXPECT_EQ(port.paths[0].bounds.right, 400);
  EXPECT_EQ(port.paths[0].fillType, kFillUniform);
  EXPECT_EQ(port.paths[0].outlineWidth, 2540);
  // Under its transform: every point mapped, the nodes as they were.
  EXPECT_THAT(port.paths[1].points, ElementsAre(tagPOINT{10, -10}, tagPOINT{210, 390}, tagPOINT{610, 390},
                                                tagPOINT{810, -10}));
  EXPECT_THAT(port.paths[1].nodes, ElementsAre(0x04, 0xC0, 0xC0, 0x80));
  // Taken after the mapping: the start point 0, 0 has moved to 10, -10.
  EXPECT_EQ(port.paths[1].bounds.left, 10);
  EXPECT_EQ(port.paths[1].bounds.bottom, -10);

  ASSERT_EQ(port.rectangles.size(), 1u);
  EXPECT_THAT(port.rectangles[0].v, ElementsAre(100, 200, 50, 30, 7, 0, 0, 0));
  // The bounds are worked out from centre and size: 100 - 25 = 75 on the left and 200 + 15 = 215
  // at the top.
  EXPECT_EQ(port.rectangles[0].bounds.left, 75);
  EXPECT_EQ(port.rectangles[0].bounds.top, 215);
  ASSERT_EQ(port.ellipses.size(), 1u);
  EXPECT_THAT(port.ellipses[0].v, ElementsAre(5, 6, 70, 40, 0, 0, 0, 0));
  // Likewise 5 + 35 = 40 on the right and 6 - 20 = -14 at the bottom.
  EXPECT_EQ(port.ellipses[0].bounds.right, 40);
  EXPECT_EQ(port.ellipses[0].bounds.bottom, -14);
}

TEST_F(DriverFixture, ShapesThePortCannotTakeBecomePaths) {
  doc.transforms.push_back(MATRIX{{0, -1, 0, 1, 0, 0}});  // a quarter turn
  DocNode turned = Rectangle(0, 0, 200, 100);
  turned.transform = 0;
  // Three reasons for a path: a rectangle under a turning transform, an ellipse with a rotation of
  // its own, and an upright rectangle that the port declines.
  doc.pages.push_back(Page(1000000, 1000000, {turned, Ellipse(0, 0, 200, 100, 90), Rectangle(0, 0, 20, 10)}));
  port.rectangleAnswer = pi::kNotHandled;
  const auto r = Run();
  ASSERT_TRUE(r.ok) << r.error;
  // The first two shapes go straight to a path without being offered as a rectangle or an ellipse.
  // Only the third is offered, declined and then sent as a path, which gives the last two drawing
  // calls.
  EXPECT_THAT(port.Calls(), ElementsAre("request 133", "request 11", "path", "path", "rectangle", "path",
                                        "request 12", "progress 100"));
  ASSERT_EQ(port.paths.size(), 3u);
  // The turned rectangle: a closed five-point polygon, 100 wide and 200 high.
  EXPECT_THAT(port.paths[0].nodes, ElementsAre(0x0C, 0x44, 0x44, 0x44, 0x48));
  EXPECT_EQ(port.paths[0].points.front(), port.paths[0].points.back());
  // The turn maps x, y to -y, x, so the height of 100 now spans x from -50 to 50 and the width of
  // 200 spans y from -100 to 100.
  EXPECT_EQ(port.paths[0].bounds.left, -50);
  EXPECT_EQ(port.paths[0].bounds.top, 100);
  // The rotated ellipse: four cubic quarters ending where they began.
  const PathCall& e = port.paths[1];
  // One start point and four quarters of three points each make 13: two control points and an end
  // point per quarter.
  ASSERT_EQ(e.nodes.size(), 13u);
  EXPECT_EQ(e.nodes.front(), 0x0C);
  EXPECT_EQ(e.nodes.back(), 0x88);
  EXPECT_EQ(e.nodes[1], 0xC0);
  EXPECT_EQ(e.nodes[3], 0x80);
  EXPECT_EQ(e.points.front(), e.points.back());
  EXPECT_EQ(e.bounds.top, 100);
  EXPECT_EQ(e.bounds.right, 50);
  // The rectangle the port did not handle is drawn again as a path.
  EXPECT_EQ(port.paths[2].bounds.right, 10);
  // A shape counts once, even if it took two calls to draw it.
  EXPECT_EQ(r.objects, 3u);
}

TEST_F(DriverFixture, RefusedFillsAndOutlinesAreHandedOverPlainer) {
  auto fancy = Style(kFillFountain, kOutlineDashed);
  // The style object was created non-const by make_shared, so changing it through the cast is well
  // defined. It has to happen before the walk.
  auto& fill = const_cast<VGE_FILL&>(*fancy->fill);
  fill.fountain.colours.colours.resize(2);
  // Differs from the fill's own colour 10, 20, 30, so the expectation below shows that the plain
  // fill takes the first colour of the fountain.
  fill.fountain.colours.colours[0].colour = host::CLR_COLORSPEC::MakeRGB(1, 2, 3);
  const uint32_t dashes[] = {4, 1};
  const_cast<VGE_OUTLINE&>(*fancy->outline).SetDashes(dashes, 2);
  DocNode a = Triangle();
  a.style = fancy;
  DocNode b = Triangle();
  b.style = fancy;  // the same style: asked once
  doc.pages.push_back(Page(1000000, 1000000, {a, b}));
  port.capabilities[pi::kCapFill] = 0;
  port.capabilities[pi::kCapOutline] = 0;
  const auto r = Run();
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(port.paths.size(), 2u);
  for (const PathCall& c : port.paths) {
    EXPECT_EQ(c.fillType, kFillUniform);
    EXPECT_EQ(c.fillColour, host::CLR_COLORSPEC::MakeRGB(1, 2, 3));
    EXPECT_EQ(c.outlineType, kOutlineSolid);
    EXPECT_EQ(c.dashes, 0u);
  }
  // Two shapes use the style, yet each capability is asked once: the answer is kept for the style
  // object.
  EXPECT_EQ(std::count(port.log.begin(), port.log.end(), "query 4"), 1);
  EXPECT_EQ(std::count(port.log.begin(), port.log.end(), "query 17"), 1);

  // Accepted, they go as they are.
  FreshPort();
  // The document is the same as before. Fountain and dashes arriving now also prove that the first
  // walk simplified a copy and left the shared style as it was.
  ASSERT_TRUE(Run().ok);
  EXPECT_EQ(port.paths[0].fillType, kFillFountain);
  EXPECT_EQ(port.paths[0].dashes, 2u);
}

TEST_F(DriverFixture, ObjectDataTravelsInsideObjectRequestsWhenThePortTakesStructures) {
  DocNode shape = Triangle();
  shape.data.push_back({u"name", u"pump", 0, {}, {}, {}, {}});
  DocNode group = Container(NodeKind::Group, {shape}, u"G");
  group.data.push_back({u"id", u"g1", 0, {}, {}, {}, {}});
  doc.pages.push_back(Page(1000000, 1000000, {group}));
  port.capabilities[pi::kCapStructures] = 1;
  ASSERT_TRUE(Run().ok);
  // The group's data follows directly after its begin request 69. A lone shape has no such pair,
  // so 71 and 72 are put around its data and its path.
  EXPECT_THAT(port.Calls(), ElementsAre("request 133", "request 11", "request 69", "request 25", "request 71",
                                        "request 25", "path", "request 72", "request 70", "request 12",
                                        "progress 100"));
  EXPECT_THAT(port.objectData, ElementsAre(ElementsAre(u"id=g1"), ElementsAre(u"name=pump")));

  // Without structures the data stays behind.
  FreshPort();
  port.capabilities[pi::kCapStructures] = 0;
  ASSERT_TRUE(Run().ok);
  // Requests 71 and 72 disappear together with the data, while the group keeps its own pair.
  EXPECT_THAT(port.Calls(), ElementsAre("request 133", "request 11", "request 69", "path", "request 70",
                                        "request 12", "progress 100"));
}

TEST_F(DriverFixture, DocumentPropertiesGoToThePortForTheKeysItAsks) {
  // Three properties for one key asked: the match ignores case, and the other two must not be
  // sent.
  doc.properties = {{u"other", u"x"}, {u"GNBR", u"A12"}, {u"ICN", u"not asked"}};
  port.metadataKeys = {u"gnbr"};
  ASSERT_TRUE(Run().ok);
  // The key goes out in the port's spelling, the value as the document holds it.
  EXPECT_THAT(port.metadata, ElementsAre(std::pair<std::u16string, std::u16string>(u"gnbr", u"A12")));
  EXPECT_THAT(port.log, ::testing::Contains("info 54"));
}

TEST_F(DriverFixture, ClipsAreSetBeforeTheirObjectsAndUndoneAtThePageEnd) {
  host::ClipRegion outer;
  outer.rect = {-100, 100, 100, -100};
  host::ClipRegion inner;
  // The parent is an index into the document's clips, so the outer clip has to come first in the
  // list built below.
  inner.parent = 0;
  inner.kind = 4;
  inner.points = {{0, 0}, {50, 0}, {0, 50}, {0, 0}};
  inner.nodes = {0x0C, 0x44, 0x44, 0x48};
  doc.clips = {outer, inner};
  DocNode a = Triangle();
  a.clip = 0;
  DocNode b = Triangle();
  b.clip = 1;
  doc.pages.push_back(Page(1000000, 1000000, {a, b, Triangle()}));
  port.capabilities[pi::kCapProtectionClip] = 1;
  ASSERT_TRUE(Run().ok);
  // Clip 0 is set for the first shape and undone right after it, not kept for the next. The second
  // shape needs its clip's parent first, then the clip itself, and so two undos. The third has no
  // clip and is drawn bare.
  EXPECT_THAT(port.Calls(), ElementsAre("request 133", "request 11", "request 105", "path", "request 106",
                                        "request 105", "request 105", "path", "request 106", "request 106", "path",
                                        "request 12", "progress 100"));
  ASSERT_EQ(port.clips.size(), 3u);
  EXPECT_EQ(port.clips[0].type, pi::kClipRectangle);
  EXPECT_THAT(port.clips[0].p, ElementsAre(100, -100, -100, 100));  // top, left, bottom, right
  EXPECT_EQ(port.clips[0].combine, 0u);
  // The second entry is the outer clip set again as parent; the inner one comes third. Its combine
  // value of 1, against 0 for the outer, marks it as applied on top of the clip already in force.
  EXPECT_EQ(port.clips[2].type, pi::kClipOutline);
  EXPECT_EQ(port.clips[2].count, 4);
  EXPECT_EQ(port.clips[2].combine, 1u);

  // A port without outline clips gets the outline's bounding rectangle.
  FreshPort();
  port.capabilities[pi::kCapProtectionClip] = 0;
  ASSERT_TRUE(Run().ok);
  ASSERT_EQ(port.clips.size(), 3u);
  EXPECT_EQ(port.clips[2].type, pi::kClipRectangle);
  // The points 0, 0 and 50, 0 and 0, 50 span from 0 to 50 both ways, again in the order top, left,
  // bottom, right.
  EXPECT_THAT(port.clips[2].p, ElementsAre(50, 0, 0, 50));
}

TEST_F(DriverFixture, AFailedCallStopsTheWalkWithAReason) {
  doc.pages.push_back(Page(1000000, 1000000, {Triangle(), Triangle()}));
  doc.pages.push_back(Page(1000000, 1000000, {Triangle()}));
  port.pathAnswer = pi::kFailed;
  const auto r = Run();
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("path"), std::string::npos) << r.error;
  // Pages are counted from 1 in the message.
  EXPECT_NE(r.error.find("page 1"), std::string::npos) << r.error;
  // Nothing follows the failed call: no second triangle, no end of page, no progress.
  EXPECT_THAT(port.Calls(), ElementsAre("request 133", "request 11", "path"));

  FreshPort();
  // A failure code of another kind, at the page's beginning; the page is not ended either, since
  // it never began.
  port.requestAnswers[pi::kRequestBeginPage] = pi::kNoMemory;
  EXPECT_FALSE(Run().ok);
  EXPECT_THAT(port.Calls(), ElementsAre("request 133", "request 11"));
}

TEST_F(DriverFixture, NotHandledRequestsAndEmptyTextAreNoFailure) {
  DocNode text;
  text.kind = NodeKind::Text;
  // A default text shape has no frames, so there is nothing to draw. Such a node counts neither as
  // an object nor as skipped.
  text.shape.emplace<host::TextShape>();
  doc.pages.push_back(Page(1000000, 1000000, {text, Triangle()}));
  port.requestAnswers[pi::kRequestProgressRecord] = pi::kNotHandled;
  const auto r = Run();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.skipped, 0u);
  EXPECT_EQ(r.objects, 1u);
}

// A text of two paragraphs, the first of two runs, one of them without fill.
DocNode TwoLineText(uint32_t alignment) {
  host::TextFrame frame;
  frame.height = 1000;
  // Elements 2 and 5 are the shift in x and y; the test adds the node's transform to them.
  frame.matrix.m[2] = 5000;
  frame.matrix.m[5] = 7000;
  // Font and size go into slot 0. The two fonts used below differ, so that a test can tell which
  // run a recorded font belongs to.
  auto run = [](std::u16string text, int32_t font, int32_t size, uint16_t fill) {
    host::TextRun r;
    r.text = std::move(text);
    r.info.slots[0].font = font;
    r.info.slots[0].size = size;
    r.info.fill.type = fill;
    r.info.outline.type = kOutlineNone;
    return r;
  };
  host::TextParagraph first, second;
  // Only the first paragraph gets the alignment asked for. The second keeps the default, left,
  // which the alignment test relies on.
  first.attributes.alignment = alignment;
  first.runs = {run(u"ab", 9101, 2000, kFillUniform), run(u"c", 9102, 1000, kFillNone)};
  second.runs = {run(u"de", 9101, 2000, kFillUniform)};
  frame.paragraphs = {first, second};
  host::TextShape shape;
  shape.frames = {frame};
  DocNode node;
  node.kind = NodeKind::Text;
  node.shape = shape;
  return node;
}

TEST_F(DriverFixture, TextGoesAsATextObjectOfRequests) {
  doc.transforms.push_back(MATRIX{{1, 0, 100, 0, 1, 200}});
  DocNode text = TwoLineText(kTxtAlignLeft);
  text.transform = 0;
  doc.pages.push_back(Page(1000000, 1000000, {text}));
  const auto r = Run();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.objects, 1u);
  // Request 118 comes once. Then 101, 113 and 114 repeat for every run, 102 closes each line, and
  // 104 ends the text. The first line has two runs before its 102, the second has one.
  EXPECT_THAT(port.Calls(),
              ElementsAre("request 133", "request 11", "request 118", "request 101", "request 113", "request 114",
                          "request 101", "request 113", "request 114", "request 102", "request 101", "request 113",
                          "request 114", "request 102", "request 104", "request 12", "progress 100"));
  ASSERT_EQ(port.glyphRuns.size(), 3u);
  EXPECT_EQ(port.glyphRuns[0].text, u"ab");
  EXPECT_EQ(port.glyphRuns[1].text, u"c");
  EXPECT_EQ(port.glyphRuns[2].text, u"de");
  // Glyphs along the baseline in the text's own space; the runs of a line
  // follow each other, the next line stands 1.2 of the largest size lower.
  const auto& a = port.glyphRuns[0].points;
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].x, 0);
  EXPECT_EQ(a[0].y, 0);
  EXPECT_GT(a[1].x, 0);
  EXPECT_GE(port.glyphRuns[1].points[0].x, a[1].x);
  EXPECT_EQ(port.glyphRuns[2].points[0].x, 0);
  // The first line mixes the sizes 2000 and 1000, and the larger decides: 1.2 times 2000 is 2400,
  // downwards because y points up.
  EXPECT_EQ(port.glyphRuns[2].points[0].y, -2400);
  // The frame matrix after the node's transform; fonts and sizes per run.
  ASSERT_EQ(port.textMatrices.size(), 3u);
  // The shifts add up: 5000 + 100 and 7000 + 200. Glyph positions stay free of them, as they are
  // relative to this matrix.
  EXPECT_THAT(port.textMatrices[0], ElementsAre(1, 0, 5100, 0, 1, 7200));
  EXPECT_THAT(port.fonts, ElementsAre(std::pair{9101, 2000}, std::pair{9102, 1000}, std::pair{9101, 2000}));
  // The run without fill is still sent; it reaches the port with its fill type unchanged.
  EXPECT_THAT(port.textFills, ElementsAre(kFillUniform, kFillNone, kFillUniform));
}

TEST_F(DriverFixture, AlignedLinesMoveAsAWhole) {
  doc.pages.push_back(Page(1000000, 1000000, {TwoLineText(kTxtAlignRight)}));
  ASSERT_TRUE(Run().ok);
  ASSERT_EQ(port.glyphRuns.size(), 3u);
  // A right-aligned line ends at the origin.
  EXPECT_LT(port.glyphRuns[0].points[0].x, 0);
  EXPECT_LT(port.glyphRuns[1].points[0].x, 0);
  EXPECT_EQ(port.glyphRuns[2].points[0].x, 0);  // the second line is left-aligned
}

TEST_F(DriverFixture, ARefusedTextRequestStopsTheWalk) {
  doc.pages.push_back(Page(1000000, 1000000, {TwoLineText(kTxtAlignLeft)}));
  // Request 104 is the last of the text, so all runs have gone out by the time the walk fails.
  port.requestAnswers[pi::kRequestEndTextObject] = pi::kFailed;
  const auto r = Run();
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("request 104"), std::string::npos) << r.error;
}

TEST_F(DriverFixture, CancelStopsBeforeTheNextPage) {
  doc.pages.push_back(Page(1000000, 1000000, {Triangle()}));
  doc.pages.push_back(Page(1000000, 1000000, {Triangle()}));
  int asked = 0;
  host::ExportWalkOptions options;
  // The first question, before page 1, is answered with no and the second, before page 2, with
  // yes. So exactly one page is drawn.
  options.cancel = [&asked] { return ++asked > 1; };
  const auto r = Run(options);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("cancelled"), std::string::npos);
  EXPECT_EQ(r.pages, 1u);
  EXPECT_EQ(port.paths.size(), 1u);
}

TEST_F(DriverFixture, CancelReachesIntoALongPageAndPastAPortThatDoesNotAsk) {
  std::vector<DocNode> many(600, Triangle());
  doc.pages.push_back(Page(1000000, 1000000, many));
  // The counter is captured by reference, so it goes on counting although Run takes the options by
  // value, and setting it to 0 is enough to use the same options again.
  int asked = 0;
  host::ExportWalkOptions options;
  options.cancel = [&asked] { return ++asked > 1; };
  auto r = Run(options);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(port.paths.size(), 255u);  // checked at the page and then every 256 shapes

  // A port whose check does not call the host's function.
  FreshPort();
  // Set after FreshPort, which would otherwise put the recorder's own entry back. The same count
  // of paths shows that the driver asks for a cancel itself and does not depend on the port.
  port.table.progressCheckAbort = [](void*, int32_t) { return 0; };
  asked = 0;
  r = Run(options);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(port.paths.size(), 255u);
}

TEST_F(DriverFixture, WithoutAPortTableNothingIsCalled) {
  // The walk has to notice the missing table before its first request, so even the progress
  // functions are not handed over.
  record.SetExportPortTable(nullptr);
  const auto r = Run();
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("no drawing port"), std::string::npos);
  EXPECT_TRUE(port.log.empty());
}

TEST(ExportHostCallback, AnswersIdentifiersAndTheTargetName) {
  FLTCLIPDATA record;
  host::ExportHostCallback host(u"/out/drawing.cgm");
  host.SetIdentifier(u"ICN", u"ICN-1");
  // From here on CallHost on the record reaches this host.
  host.Install(&record);

  // The value comes first and the key second. The key differs in case from the one stored, and is
  // found all the same.
  FltValueKeyPair ask{u"", u"icn"};
  EXPECT_EQ(record.CallHost(kFltMsgGetIdentifier, &ask), 1);
  EXPECT_EQ(ask.value, u"ICN-1");
  // A setting without identifier key asks with an empty key: nothing.
  FltValueKeyPair none{u"stale", u""};
  // The old value is overwritten with an empty one, so a caller cannot mistake it for an answer.
  record.CallHost(kFltMsgGetIdentifier, &none);
  EXPECT_EQ(none.value, u"");
  // Handed over, then asked back.
  FltValueKeyPair put{u"A12", u"gnbr"};
  EXPECT_EQ(record.CallHost(kFltMsgPutIdentifier, &put), 1);
  FltValueKeyPair back{u"", u"GNBR"};
  record.CallHost(kFltMsgGetIdentifier, &back);
  EXPECT_EQ(back.value, u"A12");
  std::u16string target;
  EXPECT_EQ(record.CallHost(kFltMsgGetTargetName, &target), 1);
  EXPECT_EQ(target, u"/out/drawing.cgm");
  // An unknown message, and a known one without a place for its answer, both give 0.
  EXPECT_EQ(record.CallHost(99, nullptr), 0);
  EXPECT_EQ(record.CallHost(kFltMsgGetTargetName, nullptr), 0);

  // Seven calls were made, and the unknown and unanswered ones are kept too. The put was the
  // third, hence index 2.
  ASSERT_EQ(host.Messages().size(), 7u);
  EXPECT_EQ(host.Messages()[2].message, kFltMsgPutIdentifier);
  EXPECT_EQ(host.Messages()[2].value, u"A12");
  EXPECT_EQ(host.Messages()[2].key, u"gnbr");
}

TEST(ExportSettings, NamesShortNamesAndTheSettingsFile) {
  ASSERT_EQ(host::ExportSettings().size(), 19u);
  // The version number equals the position in the list, counted from 0, so inserting an entry in
  // the middle would shift all later versions.
  for (size_t i = 0; i < 19; ++i) EXPECT_EQ(host::ExportSettings()[i].version, i);
  // Covers full names and short names in either case. A name has to match completely: a trailing
  // space, an empty name or a number that is not listed finds nothing.
  struct Case {
    const char* name;
    int version;  // -1: unknown
  } cases[] = {{"CGM_VERSION_1", 0},       {"cgm_version_4_acgm", 3}, {"v2", 1},         {"V3", 2},
               {"ACGM", 3},                {"webcgm-1.0", 4},         {"grex-2.4", 5},   {"GREX-2.12", 11},
               {"webcgm-2.1", 13},         {"s1000d-2.3", 14},        {"s1000d-4.2", 18},
               {"CGM_VERSION_4_WEBCGM_S1000D_ISSUE_4_1", 17},         {"v4", -1},        {"", -1},
               {"grex-2.5", -1},           {"CGM_VERSION_1 ", -1}};
  for (const Case& c : cases) {
    const host::ExportSetting* s = host::FindExportSetting(c.name);
    const int found = s ? static_cast<int>(s->version) : -1;
    EXPECT_EQ(found, c.version) << c.name;
  }
  std::vector<uint32_t> clearText;
  for (const auto& s : host::ExportSettings())
    if (s.allowsClearText) clearText.push_back(s.version);
  EXPECT_THAT(clearText, ElementsAre(0u, 2u, 3u));

  testing_support::ScopedTempDir dir;
  const std::u16string ini = platform::Utf8ToUtf16(dir.path() + "/host.ini");
  // An unrelated key in the section about to be written, to show that the write adds to the
  // section and does not replace it.
  ASSERT_TRUE(host::IniParser::WriteString(ini, u"CGM_VERSION_3", u"Color Mode", u"1"));
  std::string error;
  // The flag asks for clear text, which ends up as encoding 1 in the section named after the
  // setting. The version goes to the common section and counts from 0, so v3 is stored as 2.
  ASSERT_TRUE(host::WriteExportSetting(ini, *host::FindExportSetting("v3"), true, &error)) << error;
  EXPECT_EQ(host::IniParser::ReadString(ini, u"CGM Export", u"Export Version"), u"2");
  EXPECT_EQ(host::IniParser::ReadString(ini, u"CGM_VERSION_3", u"Export Encoding"), u"1");
  EXPECT_EQ(host::IniParser::ReadString(ini, u"CGM_VERSION_3", u"Color Mode"), u"1");  // kept
  // A folder that cannot be made: a file stands in its place.
  { std::ofstream(dir.path() + "/blocker") << "x"; }
  EXPECT_FALSE(host::WriteExportSetting(platform::Utf8ToUtf16(dir.path() + "/blocker/x.ini"),
                                        *host::FindExportSetting("v1"), false, &error));
  EXPECT_NE(error.find("settings file"), std::string::npos);
}

}  // namespace
