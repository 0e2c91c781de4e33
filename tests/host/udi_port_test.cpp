// The drawing port: objects land in the document with their attributes,
// transforms, clips and object data; containers nest; forced answers leave
// nothing behind.
#include "host/fengfx/udi_port.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using host::DocNode;
using host::NodeKind;

namespace {

// Drives the UDI drawing calls against a port bound to an in-memory document, then reads the
// document back to check what the calls left there. Most tests share the fixture's pair; the port
// holds the address of doc, so doc is declared first and outlives it. BeginPage opens a page,
// Triangle draws one small path and hands back the port's answer, and Top reads the children of
// the last page, so it needs a page to exist. Tests that need a clean document, or a port that
// hands images to a callback table, build their own instead.
struct PortFixture : ::testing::Test {
  host::HostDocument doc;
  UDIPORT port{&doc};

  // ASSERT_EQ needs a void function and returns from this helper only: if the page is refused, the
  // failure is recorded but the calling test goes on.
  void BeginPage(int32_t w = 2000000, int32_t h = 1000000, const VGE_FILL* background = nullptr) {
    UDIPAGEINFO page;
    page.width = w;
    page.height = h;
    page.background = background;
    ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_BEGIN_PAGE, &page), UDI_RC_OK);
  }
  // Returns the answer instead of asserting on it, so a test can expect a refusal as well as
  // success. The fourth point repeats the first, so the path ends where it began, and nodes holds
  // one byte for each of the four points.
  UDI_RC Triangle(const DISPATTRIB* attrib = nullptr) {
    const tagPOINT pts[] = {{0, 0}, {1000, 0}, {0, 1000}, {0, 0}};
    const NODETYPE nodes[] = {0x0C, 0x44, 0x44, 0x48};
    return UDIPolyCurve(&port, attrib, 4, pts, nodes, nullptr, nullptr);
  }
  // Calling back() on an empty vector is undefined, so a page must have been begun, by BeginPage
  // or by a first drawing. Drawing more may move the children, so references taken from here
  // should be fetched again after it.
  const std::vector<DocNode>& Top() const { return doc.pages.back().children; }
};

TEST_F(PortFixture, PageAndPathWithItsAttributes) {
  VGE_FILL background;
  background.type = kFillUniform;
  background.colour = host::CLR_COLORSPEC::MakeRGB(1, 2, 3);
  BeginPage(2000000, 1000000, &background);
  VGE_OUTLINE outline;
  outline.width = 5000;
  const uint32_t dashes[] = {4, 1};
  outline.type = kOutlineDashed;
  outline.SetDashes(dashes, 2);
  VGE_FILL fill;
  fill.type = kFillUniform;
  fill.colour = host::CLR_COLORSPEC::MakeRGB(255, 0, 0);
  DISPATTRIB attrib;
  attrib.outline = &outline;
  attrib.fill = &fill;
  const tagPOINT pts[] = {{0, 0}, {1000, 0}, {0, 1000}, {0, 0}};
  const NODETYPE nodes[] = {0x0C, 0x44, 0x44, 0x48};
  // In left, top, right, bottom order this spans 0 to 1000 both ways, with the top greater than
  // the bottom.
  const RECT bounds{0, 1000, 1000, 0};
  ASSERT_EQ(UDIPolyCurve(&port, &attrib, 4, pts, nodes, &bounds, nullptr), UDI_RC_OK);

  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(doc.pages[0].width, 2000000);
  // ASSERT rather than EXPECT, because the next line dereferences the background and would be
  // undefined on an absent one. The bounds and the style are guarded in the same way below.
  ASSERT_TRUE(doc.pages[0].background);
  EXPECT_EQ(*doc.pages[0].background, background.colour);
  ASSERT_EQ(Top().size(), 1u);
  const DocNode& n = Top()[0];
  EXPECT_EQ(n.kind, NodeKind::Path);
  EXPECT_EQ(n.As<host::PathShape>().points.size(), 4u);
  EXPECT_EQ(n.As<host::PathShape>().nodes[3], 0x48);
  ASSERT_TRUE(n.As<host::PathShape>().bounds);
  ASSERT_TRUE(n.style && n.style->outline && n.style->fill);
  EXPECT_EQ(n.style->outline->width, 5000);
  EXPECT_EQ(n.style->outline->dashes, (std::vector<uint32_t>{4, 1}));
  EXPECT_EQ(n.style->fill->colour, fill.colour);
  // -1 means no entry: transforms and clips are kept in the document's tables and nodes refer to
  // them by index, and this test set neither.
  EXPECT_EQ(n.transform, -1);
  EXPECT_EQ(n.clip, -1);
}

TEST_F(PortFixture, EqualAttributesShareOneStyle) {
  BeginPage();
  VGE_OUTLINE a, b;
  b.width = 9999;
  DISPATTRIB da, db;
  da.outline = &a;
  db.outline = &b;
  ASSERT_EQ(Triangle(&da), UDI_RC_OK);
  ASSERT_EQ(Triangle(&da), UDI_RC_OK);
  ASSERT_EQ(Triangle(&db), UDI_RC_OK);
  // Compares addresses, not contents: two draws with the same attributes must hold the very same
  // style object, while the width of 9999 gives the third draw its own.
  EXPECT_EQ(Top()[0].style.get(), Top()[1].style.get());
  EXPECT_NE(Top()[1].style.get(), Top()[2].style.get());
}

// Outlines equal as values share a style though their bits differ (a zero's
// sign), and so do outlines equal as bits though not as values (a NaN,
// which equals nothing): such a drawing does not make a style, and search
// all it made, for every object. Each case is drawn right after its equal
// and after another style between them.
TEST_F(PortFixture, OutlinesEqualAsValuesOrAsBitsShareOneStyle) {
  struct Case {
    const char* what;
    double first, second;  // the mitre limits of two outlines otherwise alike
  } cases[] = {
      {"signed zero", 0.0, -0.0},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()},
  };
  for (const Case& c : cases) {
    for (bool between : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (between ? ", another style between" : ""));
      // A fresh document and port for each of the four runs, so a style made by an earlier case
      // can't be found by a later one. No page is begun; the first draw starts it.
      host::HostDocument d;
      UDIPORT p(&d);
      VGE_OUTLINE first, second, other;
      // All three outlines get the same type, so first and second differ in the mitre limit alone,
      // and other in its width.
      first.type = second.type = other.type = kOutlineSolid;
      first.mitreLimitRatio = c.first;
      second.mitreLimitRatio = c.second;
      other.width = 777;
      DISPATTRIB a, b, o;
      a.outline = &first;
      b.outline = &second;
      o.outline = &other;
      const tagPOINT pts[] = {{0, 0}, {1000, 0}};
      const NODETYPE nodes[] = {0x0C, 0x44};
      // The draws are a, a, b, b without a style between and a, o, b, b with one. So b is looked
      // up once right after its equal and once after a different style, and the last draw always
      // follows its own equal.
      for (const DISPATTRIB* attrib : {&a, between ? &o : &a, &b, &b})
        ASSERT_EQ(UDIPolyCurve(&p, attrib, 2, pts, nodes, nullptr, nullptr), UDI_RC_OK);
      const std::vector<DocNode>& drawn = d.pages.back().children;
      ASSERT_EQ(drawn.size(), 4u);
      EXPECT_EQ(drawn[2].style.get(), drawn[0].style.get());
      EXPECT_EQ(drawn[3].style.get(), drawn[0].style.get());
      // The second draw is a again when nothing comes between, and so shares the first style.
      // Otherwise it is o, whose width of 777 must not match.
      EXPECT_EQ(drawn[1].style.get() == drawn[0].style.get(), !between);
    }
  }
}

// Styles are shared across the whole drawing, not only from one object to
// the next, and attributes that differ in any part keep styles of their own.
TEST_F(PortFixture, StylesAreSharedAcrossTheDrawingAndKeptApartByEveryField) {
  BeginPage();
  VGE_OUTLINE base;
  base.type = kOutlineSolid;
  base.width = 2000;
  // Each change gets the same three objects and edits just the part its variant is about. The
  // lambdas capture nothing, which is what lets them convert to a plain function pointer.
  struct Variant {
    const char* what;
    void (*change)(VGE_OUTLINE*, VGE_FILL*, MATRIX*);
  } variants[] = {
      {"same", [](VGE_OUTLINE*, VGE_FILL*, MATRIX*) {}},
      {"dashes", [](VGE_OUTLINE* o, VGE_FILL*, MATRIX*) {
         const uint32_t d[] = {3, 1};
         // The type is already the base's solid, so the dashes alone set this outline apart.
         o->type = kOutlineSolid;
         o->SetDashes(d, 2);
       }},
      {"mitre", [](VGE_OUTLINE* o, VGE_FILL*, MATRIX*) { o->mitreLimitRatio = 7; }},
      {"outline matrix", [](VGE_OUTLINE* o, VGE_FILL*, MATRIX*) { o->matrix.m[1] = 0.5; }},
      {"fountain colours", [](VGE_OUTLINE*, VGE_FILL* f, MATRIX*) {
         f->type = kFillFountain;
         f->fountain.colours.colours = {{0, host::CLR_COLORSPEC::MakeRGB(1, 2, 3), 0, 50}};
       }},
      {"pattern matrix", [](VGE_OUTLINE*, VGE_FILL*, MATRIX* m) { m->m[2] = 10; }},
  };
  // Styles of the first round in the order of variants. The drawn nodes keep the styles alive, so
  // the plain pointers stay valid and comparable to the end of the test.
  std::vector<const host::DocStyle*> first;
  // Between the two draws of a variant lie the five others, so a port that remembered just its
  // latest style would make a second one in round 1 and fail.
  for (int round = 0; round < 2; ++round) {
    for (const Variant& v : variants) {
      // Outline, fill and matrix are built anew for each draw, so the second round can match by
      // value only, not by the address of the caller's structures.
      VGE_OUTLINE outline = base;
      VGE_FILL fill;
      fill.type = kFillFountain;
      MATRIX pattern;
      v.change(&outline, &fill, &pattern);
      DISPATTRIB attrib;
      attrib.outline = &outline;
      attrib.fill = &fill;
      // The other variants pass no pattern matrix, so here its mere presence, as well as its
      // changed value, separates the style.
      if (std::strcmp(v.what, "pattern matrix") == 0) attrib.patternMatrix = &pattern;
      ASSERT_EQ(Triangle(&attrib), UDI_RC_OK);
      const host::DocNode& n = Top().back();
      EXPECT_EQ(*n.style->outline, outline) << v.what;
      EXPECT_EQ(n.style->fill->fountain, fill.fountain) << v.what;
      EXPECT_EQ(n.style->patternMatrix.has_value(), attrib.patternMatrix != nullptr) << v.what;
      // Round 0 collects the pointers and round 1 compares with them. v refers into variants, so
      // &v - variants is its index: "mitre" gives 2.
      if (round == 0) first.push_back(n.style.get());
      else EXPECT_EQ(n.style.get(), first[&v - variants]) << v.what << ": drawn again, the same style";
    }
  }
  // Six variants make 15 pairs, each compared once since k starts after i. Two variants sharing a
  // style would mean that the lookup ignores the field in which they differ.
  for (size_t i = 0; i < first.size(); ++i)
    for (size_t k = i + 1; k < first.size(); ++k) EXPECT_NE(first[i], first[k]) << variants[i].what << variants[k].what;
  // A line end makes a style of its own, and the plain outline finds its
  // own again afterwards.
  LineEndShape arrow;
  arrow.points = {{0, 0}, {-1000, 500}, {-1000, -500}, {0, 0}};
  arrow.nodes = {0x0C, 0x44, 0x44, 0x48};
  VGE_OUTLINE ended = base;
  ended.lineEnds[0] = MakeLineEndBlock(arrow);
  VGE_FILL fountain;
  // The same fill as the untouched one in the loop, so that without its line end this drawing has
  // exactly the attributes of the first variant.
  fountain.type = kFillFountain;
  DISPATTRIB withEnd;
  withEnd.outline = &ended;
  withEnd.fill = &fountain;
  ASSERT_EQ(Triangle(&withEnd), UDI_RC_OK);
  // The block can go before the style is checked, because the style holds the arrow as a shape.
  // Clearing the pointer makes ended equal to base again and keeps the freed block from being
  // passed to the next draw.
  MMFreeTemp(ended.lineEnds[0]);
  ended.lineEnds[0] = nullptr;
  EXPECT_EQ(Top().back().style->lineEnds[0], arrow);
  ASSERT_EQ(Triangle(&withEnd), UDI_RC_OK);
  // first[0] belongs to "same", the variant that changes nothing. Finding it again after all the
  // others shows that the style with the line end did not replace it.
  EXPECT_EQ(Top().back().style.get(), first[0]);
}

TEST_F(PortFixture, DrawingBeforeAnyPageStartsOne) {
  // BeginPage is left out here, so the size comes from the port; the test therefore asks only that
  // the width is positive.
  ASSERT_EQ(Triangle(), UDI_RC_OK);
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_GT(doc.pages[0].width, 0);
  // The page itself is not counted, just the triangle on it.
  EXPECT_EQ(doc.ObjectCount(), 1u);
}

TEST_F(PortFixture, GlobalTransformsComposeAndApplyUntilRestored) {
  BeginPage();
  // The scale factors sit in places 0 and 4 of the six values and the shifts in places 2 and 5.
  MATRIX scale{{2, 0, 0, 0, 2, 0}};
  MATRIX move{{1, 0, 100, 0, 1, 50}};
  ASSERT_EQ(UDIAddGlobalTransfo(&port, &scale), UDI_RC_OK);
  // The transform added last is applied to the points first. The other order would take (0,0) to
  // (100,50), not to the (200,100) expected below.
  ASSERT_EQ(UDIAddGlobalTransfo(&port, &move), UDI_RC_OK);
  ASSERT_EQ(UDIEllipse(&port, nullptr, 0, 0, 10, 20, 0, 0, 0, 0, nullptr, nullptr), UDI_RC_OK);
  // Takes back the move alone, so the rectangle is drawn under the scale; the second restore
  // leaves the triangle with no transform at all.
  ASSERT_EQ(UDIRestoreLastGlobalTransfo(&port), UDI_RC_OK);
  ASSERT_EQ(UDIRectangle(&port, nullptr, 0, 0, 10, 10, 0, 0, nullptr, nullptr), UDI_RC_OK);
  ASSERT_EQ(UDIRestoreLastGlobalTransfo(&port), UDI_RC_OK);
  ASSERT_EQ(Triangle(), UDI_RC_OK);
  EXPECT_EQ(UDIRestoreLastGlobalTransfo(&port), UDI_RC_FAILED);  // nothing left to restore

  const MATRIX first = doc.TransformOf(Top()[0].transform);
  double x, y;
  first.Apply(0, 0, &x, &y);  // scale after move: (0,0) -> (100,50) -> (200,100)
  EXPECT_DOUBLE_EQ(x, 200);
  EXPECT_DOUBLE_EQ(y, 100);
  EXPECT_EQ(doc.TransformOf(Top()[1].transform), scale);
  // With everything restored the node refers to no transform, rather than to an entry that holds
  // the identity.
  EXPECT_EQ(Top()[2].transform, -1);
}

TEST_F(PortFixture, ClipsIntersectPerGroupLevelAndClearOnlyTheirLevel) {
  BeginPage();
  UDIRGN rect;
  rect.kind = kUdiRgnRect;
  rect.rect = {-100, 100, 100, -100};
  ASSERT_EQ(UDIAddClippingRegion(&port, &rect, UDICLIP_RECT, 1), UDI_RC_OK);
  ASSERT_EQ(Triangle(), UDI_RC_OK);  // clipped by the rectangle

  // The group opens a clip level of its own. What is added from here on narrows the page's clip,
  // and clearing inside the group takes away the group's part alone.
  ASSERT_EQ(UDIBeginGroup(&port, nullptr), UDI_RC_OK);
  const tagPOINT pts[] = {{0, 0}, {50, 0}, {50, 50}, {0, 0}};
  const NODETYPE nodes[] = {0x0C, 0x44, 0x44, 0x48};
  UDIRGN outline;
  outline.kind = kUdiRgnOutline;
  outline.count = 4;
  // The region only points at the arrays, so they must live through the call; count gives the
  // length of both.
  outline.points = pts;
  outline.nodes = nodes;
  ASSERT_EQ(UDIAddClippingRegion(&port, &outline, UDICLIP_OUTLINE, 1), UDI_RC_OK);
  ASSERT_EQ(Triangle(), UDI_RC_OK);  // rectangle and outline
  ASSERT_EQ(UDIClearClipping(&port), UDI_RC_OK);
  ASSERT_EQ(Triangle(), UDI_RC_OK);  // the group's own clip is gone, the page's holds
  ASSERT_EQ(UDIEndGroup(&port), UDI_RC_OK);
  ASSERT_EQ(UDIClearClipping(&port), UDI_RC_OK);
  ASSERT_EQ(Triangle(), UDI_RC_OK);  // nothing

  // Clearing removes nothing from this table: nodes drawn earlier still refer to their clip by
  // index, so both entries must remain.
  ASSERT_EQ(doc.clips.size(), 2u);
  EXPECT_EQ(doc.clips[0].parent, -1);
  // A clip names its parent, and together they form the intersection. A node needs one index: 1
  // stands for the outline cut by the rectangle at index 0.
  EXPECT_EQ(doc.clips[1].parent, 0);
  EXPECT_EQ(doc.clips[1].points.size(), 4u);
  // The triangle before the group, the group itself and the triangle after it; the two drawn
  // inside are the group's children.
  ASSERT_EQ(Top().size(), 3u);
  EXPECT_EQ(Top()[0].clip, 0);
  const DocNode& group = Top()[1];
  ASSERT_EQ(group.children.size(), 2u);
  EXPECT_EQ(group.children[0].clip, 1);
  // Cleared within the group, so the node falls back from clip 1 to its parent, the page's
  // rectangle at index 0.
  EXPECT_EQ(group.children[1].clip, 0);
  EXPECT_EQ(Top()[2].clip, -1);
}

TEST_F(PortFixture, LayersAndGroupsNestAndCarryTheirProperties) {
  BeginPage();
  const host::CLR_COLORSPEC colour = host::CLR_COLORSPEC::MakeCMYK(100, 100, 0, 0);
  UDILAYERINFO layer;
  layer.name = u"Base";
  layer.visible = 0;
  layer.colour = &colour;
  ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_BEGIN_LAYER, &layer), UDI_RC_OK);
  OBJECT_PROP prop{u"wheel", u"grobject"};
  ASSERT_EQ(UDIBeginGroup(&port, &prop), UDI_RC_OK);
  // A second group inside the first, so the triangle should end up three containers deep: layer,
  // outer group, inner group.
  ASSERT_EQ(UDIBeginGroup(&port, nullptr), UDI_RC_OK);
  ASSERT_EQ(Triangle(), UDI_RC_OK);
  ASSERT_EQ(UDIEndGroup(&port), UDI_RC_OK);
  UDIGROUPTEXT text;
  text.text = u"grobject";
  // Bytes, not characters, with the terminator included: (8 + 1) characters of 2 bytes make 18.
  text.byteLength = 18;
  // The inner group has ended by now, so the text goes to the outer one, which is where it is
  // looked for below.
  ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_GROUP_TEXT, &text), UDI_RC_OK);
  ASSERT_EQ(UDIEndGroup(&port), UDI_RC_OK);
  // The end-layer message is left to UDIEndLayer.
  EXPECT_EQ(UDIObjectConductor(&port, UDIMSG_END_LAYER, nullptr), UDI_RC_NOT_HANDLED);
  ASSERT_EQ(UDIEndLayer(&port), UDI_RC_OK);
  EXPECT_EQ(port.OpenContainers(), 0u);
  // With nothing open, both kinds of end are refused instead of being passed over.
  EXPECT_EQ(UDIEndGroup(&port), UDI_RC_FAILED);
  EXPECT_EQ(UDIEndLayer(&port), UDI_RC_FAILED);

  ASSERT_EQ(Top().size(), 1u);
  const DocNode& l = Top()[0];
  ASSERT_EQ(l.kind, NodeKind::Layer);
  EXPECT_EQ(l.As<host::LayerInfo>().name, u"Base");
  EXPECT_FALSE(l.As<host::LayerInfo>().visible);
  EXPECT_EQ(l.As<host::LayerInfo>().colour, colour);
  const DocNode& g = l.children.at(0);
  EXPECT_EQ(g.As<host::GroupInfo>().name, u"wheel");
  EXPECT_EQ(g.As<host::GroupInfo>().type, u"grobject");
  EXPECT_EQ(g.As<host::GroupInfo>().text, u"grobject");
  // Begun without properties, so the name is absent, which is not the same as an empty name.
  EXPECT_FALSE(g.children.at(0).As<host::GroupInfo>().name);
  EXPECT_EQ(g.children.at(0).children.at(0).kind, NodeKind::Path);
}

TEST_F(PortFixture, NestingIsBounded) {
  BeginPage();
  for (size_t i = 0; i < kUdiMaxNesting; ++i) ASSERT_EQ(UDIBeginGroup(&port, nullptr), UDI_RC_OK);
  // Groups and layers count against one limit, so once groups have used it up a layer is refused
  // too.
  EXPECT_EQ(UDIBeginGroup(&port, nullptr), UDI_RC_FAILED);
  UDILAYERINFO layer;
  EXPECT_EQ(UDIObjectConductor(&port, UDIMSG_BEGIN_LAYER, &layer), UDI_RC_FAILED);
  ASSERT_EQ(Triangle(), UDI_RC_OK);  // drawing goes on in the innermost group
  // One end for each begin that was accepted; the refused group and layer have none to match.
  for (size_t i = 0; i < kUdiMaxNesting; ++i) ASSERT_EQ(UDIEndGroup(&port), UDI_RC_OK);
  // The deepest document the port makes saves and loads.
  host::HostDocument back;
  std::string error;
  ASSERT_TRUE(host::ReadJson(host::WriteJson(doc), &back, &error)) << error;
  // The count leaves out groups, so the one object is the triangle at the bottom of the nest.
  EXPECT_EQ(back.ObjectCount(), 1u);
}

TEST_F(PortFixture, EndGroupDoesNotCloseALayer) {
  BeginPage();
  UDILAYERINFO layer;
  layer.name = u"L";
  ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_BEGIN_LAYER, &layer), UDI_RC_OK);
  // The innermost container is a layer, so the call is refused and must leave it open, which the
  // count of 1 confirms.
  EXPECT_EQ(UDIEndGroup(&port), UDI_RC_FAILED);
  EXPECT_EQ(port.OpenContainers(), 1u);
  // A layer closes with any group left open inside it.
  ASSERT_EQ(UDIBeginGroup(&port, nullptr), UDI_RC_OK);
  ASSERT_EQ(UDIEndLayer(&port), UDI_RC_OK);
  EXPECT_EQ(port.OpenContainers(), 0u);
}

TEST_F(PortFixture, ObjectDataGoesToTheObjectJustDrawn) {
  BeginPage();
  // The items differ in kind, 0 against 25, and in which optional texts are null. A null text must
  // come out as absent, as path does below.
  const ObjectDataItem items[] = {{u"name", u"bolt", 0, nullptr, u"NONE", u"General", u"webcgm", nullptr},
                                  {u"linkuri", u"'#x'", 25, nullptr, nullptr, nullptr, nullptr, nullptr}};
  // The record only points at items, and the same one is sent three times in this test.
  UDIOBJECTDATA data{2, items};
  EXPECT_EQ(UDIObjectConductor(&port, UDIMSG_OBJECT_DATA, &data), UDI_RC_FAILED);  // nothing drawn yet
  ASSERT_EQ(Triangle(), UDI_RC_OK);
  // Two triangles, so that the check can tell the latest object from the first: the data must
  // reach the second and leave the first empty.
  ASSERT_EQ(Triangle(), UDI_RC_OK);
  ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_OBJECT_DATA, &data), UDI_RC_OK);
  ASSERT_EQ(UDIBeginGroup(&port, nullptr), UDI_RC_OK);
  ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_OBJECT_DATA, &data), UDI_RC_OK);  // the group just begun

  EXPECT_TRUE(Top()[0].data.empty());
  ASSERT_EQ(Top()[1].data.size(), 2u);
  EXPECT_EQ(Top()[1].data[0].value, u"bolt");
  EXPECT_EQ(Top()[1].data[0].category, u"General");
  EXPECT_FALSE(Top()[1].data[0].path);
  EXPECT_EQ(Top()[1].data[1].kind, 25);
  // The group has not been ended, yet it already stands in the tree at index 2 with its data.
  EXPECT_EQ(Top()[2].data.size(), 2u);
}

TEST_F(PortFixture, DocumentPropertiesAndUnknownMessages) {
  UDIDOCPROPERTY p{u"ProfileID", u"WebCGM"};
  // No page has been begun: properties belong to the document and need none.
  ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_DOC_PROPERTY, &p), UDI_RC_OK);
  EXPECT_EQ(UDIObjectConductor(&port, UDIMSG_DOC_PROPERTY, nullptr), UDI_RC_DATA_MISSING);
  // Null data makes a known message answer DATA_MISSING, but an unknown one is turned away for its
  // number, whatever the data.
  EXPECT_EQ(UDIObjectConductor(&port, 999, nullptr), UDI_RC_NOT_HANDLED);
  ASSERT_EQ(doc.properties.size(), 1u);
  EXPECT_EQ(doc.properties[0].first, u"ProfileID");
  EXPECT_EQ(doc.properties[0].second, u"WebCGM");
}

TEST_F(PortFixture, CompoundTextPathIsAGroupOfItsOwn) {
  BeginPage();
  uint32_t record[9] = {0, 3, 0, 0, 0, 4, 0, 1, 0};
  // The message takes the address of a pointer to the record, not the record's own address, hence
  // this extra variable.
  uint32_t* pointer = record;
  ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_BEGIN_COMPOUND_TEXT, &pointer), UDI_RC_OK);
  ASSERT_EQ(Triangle(), UDI_RC_OK);
  ASSERT_EQ(UDIObjectConductor(&port, UDIMSG_END_COMPOUND_TEXT, nullptr), UDI_RC_OK);
  // The group was closed by the call before, so a second end finds no compound text to close.
  EXPECT_EQ(UDIObjectConductor(&port, UDIMSG_END_COMPOUND_TEXT, nullptr), UDI_RC_FAILED);
  const auto& g = Top().at(0).As<host::GroupInfo>();
  EXPECT_EQ(g.kind, host::kGroupCompoundTextPath);
  // All nine words are kept just as they came.
  EXPECT_EQ(g.compoundTextPath, std::vector<uint32_t>(record, record + 9));
  EXPECT_EQ(Top()[0].children.size(), 1u);
}

TEST_F(PortFixture, TextStreamBuildsOneObjectInOrder) {
  BeginPage();
  TXT_Columns layout;
  MATRIX m{{1, 0, 500, 0, 1, 700}};
  VGE_TXT_Attributes para;
  para.alignment = kTxtAlignCentre;
  VGE_TXT_CharInfo run;
  run.slots[0].size = 12000;
  run.fill.type = kFillUniform;
  run.fill.colour = host::CLR_COLORSPEC::MakeRGB(0, 0, 255);
  const host::CGlbChar hello[] = {{u'H', 0}, {u'i', 0}};
  const host::CGlbChar more[] = {{u'!', 4}};

  // The calls must come in the order stream, frame, paragraph, characters. Each one tried too
  // early is refused and must leave nothing behind, since exactly one object is expected at the
  // end.
  EXPECT_EQ(UDITXTBeginParagraph(&port, &para), UDI_RC_FAILED);  // no stream yet
  ASSERT_EQ(UDITXTBeginTextStream(&port, 1, nullptr), UDI_RC_OK);
  // Streams do not nest: a second begin is refused, and the first stream stays open for the calls
  // that follow.
  EXPECT_EQ(UDITXTBeginTextStream(&port, 1, nullptr), UDI_RC_FAILED);
  EXPECT_EQ(UDITXTBeginParagraph(&port, &para), UDI_RC_FAILED);  // no frame yet
  EXPECT_EQ(Triangle(), UDI_RC_FAILED);                           // nothing else inside a text object
  ASSERT_EQ(UDITXTTextFrameEx(&port, &layout, 12000, 0, &m, 0, 1), UDI_RC_OK);
  ASSERT_EQ(UDITXTBeginParagraph(&port, &para), UDI_RC_OK);
  ASSERT_EQ(UDITXTCharInfo(&port, 0, &run), UDI_RC_OK);
  ASSERT_EQ(UDITXTCharacters(&port, hello, 2), UDI_RC_OK);
  // Passes the same run again, yet starts a second one: a run is opened by each call, not by a
  // change of attributes.
  ASSERT_EQ(UDITXTCharInfo(&port, 1, &run), UDI_RC_OK);
  ASSERT_EQ(UDITXTCharacters(&port, more, 1), UDI_RC_OK);
  ASSERT_EQ(UDITXTEndParagraph(&port), UDI_RC_OK);
  EXPECT_TRUE(Top().empty());  // not drawn until the stream ends
  ASSERT_EQ(UDITXTEndTextStream(&port), UDI_RC_OK);
  EXPECT_EQ(UDITXTEndTextStream(&port), UDI_RC_FAILED);

  ASSERT_EQ(Top().size(), 1u);
  const auto& t = Top()[0].As<host::TextShape>();
  ASSERT_EQ(t.frames.size(), 1u);
  EXPECT_EQ(t.frames[0].height, 12000);
  EXPECT_EQ(t.frames[0].matrix, m);
  ASSERT_EQ(t.frames[0].paragraphs.size(), 1u);
  const auto& runs = t.frames[0].paragraphs[0].runs;
  ASSERT_EQ(runs.size(), 2u);
  // The two characters of one call are joined into one text, with their attribute numbers held
  // apart from it.
  EXPECT_EQ(runs[0].text, u"Hi");
  EXPECT_EQ(runs[1].index, 1);
  // One attribute number per character: the single '!' with its 4 gives a list of length one.
  EXPECT_EQ(runs[1].attributes, std::vector<uint16_t>{4});
  EXPECT_EQ(runs[0].info.fill.colour, run.fill.colour);
  EXPECT_EQ(t.frames[0].paragraphs[0].attributes.alignment, kTxtAlignCentre);
}

// The forced answer of each drawing operation, and that nothing was drawn.
TEST_F(PortFixture, ForcedAnswersDrawNothing) {
  BeginPage();
  struct Case {
    UdiOp op;
    UDI_RC rc;
  };
  // PolyCurve is listed twice, with two different answers, which is why its count at the end is 2.
  const Case cases[] = {{UdiOp::PolyCurve, UDI_RC_FAILED},
                        {UdiOp::PolyCurve, UDI_RC_OUT_OF_MEMORY},
                        {UdiOp::Rectangle, UDI_RC_DATA_MISSING},
                        {UdiOp::Ellipse, UDI_RC_NOT_HANDLED},
                        {UdiOp::BeginGroup, UDI_RC_FAILED}};
  for (const Case& c : cases) {
    port.Force(c.op, c.rc);
    UDI_RC got = 0;
    switch (c.op) {
      case UdiOp::PolyCurve: got = Triangle(); break;
      case UdiOp::Rectangle: got = UDIRectangle(&port, nullptr, 0, 0, 1, 1, 0, 0, nullptr, nullptr); break;
      case UdiOp::Ellipse: got = UDIEllipse(&port, nullptr, 0, 0, 1, 1, 0, 0, 0, 0, nullptr, nullptr); break;
      case UdiOp::BeginGroup: got = UDIBeginGroup(&port, nullptr); break;
      default: break;
    }
    EXPECT_EQ(got, c.rc) << UdiOpName(c.op);
    // Removes the forced answer so that the next case meets just its own.
    port.ClearForced();
  }
  EXPECT_TRUE(Top().empty());
  // A refused group must not stay open, or later objects would land inside it.
  EXPECT_EQ(port.OpenContainers(), 0u);
  // Calls answered by force are counted like the others.
  EXPECT_EQ(port.CountCalls(UdiOp::PolyCurve), 2u);
}

TEST_F(PortFixture, ForcingCanSkipCallsAndStop) {
  BeginPage();
  // skip lets the first call through, times forces the second alone, and the third is drawn again.
  // Two of the three triangles therefore reach the page.
  port.Force(UdiOp::PolyCurve, UDI_RC_FAILED, /*skip=*/1, /*times=*/1);
  EXPECT_EQ(Triangle(), UDI_RC_OK);
  EXPECT_EQ(Triangle(), UDI_RC_FAILED);
  EXPECT_EQ(Triangle(), UDI_RC_OK);
  EXPECT_EQ(Top().size(), 2u);

  // A forced 1 is returned without the message being carried out, so the page stays open. With 0
  // the message takes effect and the page closes. Both calls are counted.
  port.ForceMessage(UDIMSG_END_PAGE, 1);
  EXPECT_EQ(UDIObjectConductor(&port, UDIMSG_END_PAGE, nullptr), 1);
  EXPECT_TRUE(port.PageOpen());
  port.ForceMessage(UDIMSG_END_PAGE, 0);
  EXPECT_EQ(UDIObjectConductor(&port, UDIMSG_END_PAGE, nullptr), UDI_RC_OK);
  EXPECT_FALSE(port.PageOpen());
  EXPECT_EQ(port.CountMessages(UDIMSG_END_PAGE), 2u);
}

TEST_F(PortFixture, CallLogKeepsTheOrderWhenAskedTo) {
  // Drawn before recording is switched on, so it is missing from the log, yet the count at the end
  // of the test includes it.
  ASSERT_EQ(Triangle(), UDI_RC_OK);
  EXPECT_TRUE(port.Calls().empty());
  port.RecordCalls(true);
  // The group is open and could be ended, so the logged failure can come only from the forced
  // answer: the log holds what the caller was told.
  port.Force(UdiOp::EndGroup, UDI_RC_FAILED);
  // The return values of these three calls are dropped because the log is what is checked.
  UDIBeginGroup(&port, nullptr);
  UDIEndGroup(&port);
  UDIObjectConductor(&port, 77, nullptr);
  ASSERT_EQ(port.Calls().size(), 3u);
  EXPECT_EQ(port.Calls()[0].op, UdiOp::BeginGroup);
  EXPECT_EQ(port.Calls()[1].answer, UDI_RC_FAILED);
  EXPECT_EQ(port.Calls()[2].message, 77u);
  EXPECT_EQ(port.Calls()[2].answer, UDI_RC_NOT_HANDLED);
  EXPECT_EQ(port.CountCalls(UdiOp::PolyCurve), 1u);
}

TEST_F(PortFixture, BadArgumentsAnswerDataMissing) {
  BeginPage();
  const tagPOINT pt{0, 0};
  const NODETYPE node = 0;
  // Each of the three calls has one thing wrong: a count of zero, null points, then a null port.
  EXPECT_EQ(UDIPolyCurve(&port, nullptr, 0, &pt, &node, nullptr, nullptr), UDI_RC_DATA_MISSING);
  EXPECT_EQ(UDIPolyCurve(&port, nullptr, 1, nullptr, &node, nullptr, nullptr), UDI_RC_DATA_MISSING);
  EXPECT_EQ(UDIPolyCurve(nullptr, nullptr, 1, &pt, &node, nullptr, nullptr), UDI_RC_DATA_MISSING);
  // An outline region with its kind set but no points given.
  UDIRGN empty;
  empty.kind = kUdiRgnOutline;
  EXPECT_EQ(UDIAddClippingRegion(&port, &empty, UDICLIP_OUTLINE, 1), UDI_RC_DATA_MISSING);
  // Sent with the size it is constructed with, which the port refuses as missing.
  UDIPAGEINFO zero;
  EXPECT_EQ(UDIObjectConductor(&port, UDIMSG_BEGIN_PAGE, &zero), UDI_RC_DATA_MISSING);
  EXPECT_TRUE(Top().empty());
  // A refused region must not leave an entry that later nodes could refer to.
  EXPECT_TRUE(doc.clips.empty());
}

TEST_F(PortFixture, LineEndsAreKeptAsShapes) {
  BeginPage();
  LineEndShape arrow;
  arrow.points = {{0, 0}, {-580000, 388620}, {-580000, -388874}, {0, 0}};
  arrow.nodes = {0x0C, 0x44, 0x44, 0x48};
  VGE_OUTLINE outline;
  // Only the second end is set, so the checks also show that the shapes keep their places and do
  // not swap or move up.
  outline.lineEnds[1] = MakeLineEndBlock(arrow);
  ASSERT_NE(outline.lineEnds[1], nullptr);
  DISPATTRIB attrib;
  attrib.outline = &outline;
  ASSERT_EQ(Triangle(&attrib), UDI_RC_OK);
  MMFreeTemp(outline.lineEnds[1]);  // the caller's block; the document has its own copy
  const host::DocStyle& s = *Top()[0].style;
  EXPECT_TRUE(s.lineEnds[0].empty());
  EXPECT_EQ(s.lineEnds[1], arrow);
  // The stored outline must not hold the caller's block, which has just been freed; the shape
  // beside it takes its place.
  EXPECT_EQ(s.outline->lineEnds[1], nullptr);
}

TEST(LineEndBlock, TooSmallForItsCountReadsNothing) {
  void* data = nullptr;
  MMHANDLE block = MMAllocLockTemp(kLineEndPointsBase + 2, &data);
  ASSERT_NE(block, nullptr);
  const uint16_t n = 200;  // claims 200 points in a block with room for none
  // memcpy writes the two bytes at their offset without needing the address to be aligned for a
  // uint16_t.
  std::memcpy(static_cast<uint8_t*>(data) + kLineEndCountOffset, &n, sizeof n);
  // The block is unlocked before the read because the reader takes the handle, not this pointer;
  // data is not used afterwards.
  MMUnlockTemp(block);
  LineEndShape shape;
  // A reader that went by the count alone would run past the end of the block, so the answer must
  // be false and the shape must stay empty.
  EXPECT_FALSE(ReadLineEndShape(block, &shape));
  EXPECT_TRUE(shape.empty());
  MMFreeTemp(block);
}

// What the fill's callbackRecord points at: the tile to draw, and a counter that lets the test
// tell how often the callback ran.
struct PatternRecord {
  UDIIMG image;
  int calls = 0;
};

// The fill callback. Its record arrives as void* and must be a PatternRecord, as nothing here
// checks it. The result is 1 if the tile was drawn and 0 if not, the reverse of handing on the
// UDI_RC itself.
int DrawPatternTile(UDIPORT* port, void* record) {
  auto* r = static_cast<PatternRecord*>(record);
  ++r->calls;
  DISPATTRIB none;
  // The same 20 by 20 cell as the fill's rect in the test below.
  const RECT cell{0, 20, 20, 0};
  const MATRIX m;
  return UDIDrawImage(port, &none, r->image, kRipRgb24, &cell, &m, &cell, &cell, 0, nullptr) == UDI_RC_OK;
}

TEST_F(PortFixture, CallbackFillHasTheModuleDrawItsTile) {
  BeginPage();
  _RIMAGE* tile = RIPCreateImageEx(kRipRgb24, 2, 2, 1000, 1000);
  ASSERT_NE(tile, nullptr);
  // One pixel with an unusual colour, by which the tile can be recognised again in the stored
  // fill.
  RIPSetPixelAt(nullptr, tile, 1, 1, host::CLR_COLORSPEC::MakeRGB(9, 8, 7));
  PatternRecord record{UDIIMGCreateFromRIMAGE(tile)};
  RIPDestroyImage(tile);  // the handle keeps its own pixels

  VGE_CALLBACK_DATA data;
  data.function = DrawPatternTile;
  VGE_CALLBACK_DATA saved;
  // Hands back the former callback data in saved, so that it can be restored after drawing; here
  // its function is null, as none was set.
  ASSERT_EQ(UDISetCallbackData(&port, &data, &saved), UDI_RC_OK);
  EXPECT_EQ(saved.function, nullptr);
  VGE_FILL fill;
  fill.type = kFillBitmap;
  fill.callback = DrawPatternTile;
  fill.callbackRecord = &record;
  fill.rect = {0, 20, 20, 0};
  DISPATTRIB attrib;
  attrib.fill = &fill;
  ASSERT_EQ(Triangle(&attrib), UDI_RC_OK);
  // Puts the former data back. The null third argument asks for no copy of what is being replaced.
  ASSERT_EQ(UDISetCallbackData(&port, &saved, nullptr), UDI_RC_OK);
  EXPECT_EQ(port.CallbackData().function, nullptr);

  EXPECT_EQ(record.calls, 1);
  ASSERT_EQ(Top().size(), 1u);  // the tile is no object of its own
  const VGE_FILL& kept = *Top()[0].style->fill;
  // Function and record belong to the caller, and this record lives on the test's stack, so the
  // stored fill must not keep them. The pixels they drew are kept in tile instead.
  EXPECT_EQ(kept.callback, nullptr);
  EXPECT_EQ(kept.callbackRecord, nullptr);
  ASSERT_FALSE(kept.tile.empty());
  EXPECT_EQ(kept.tile.ColourAt(1, 1), (RipRgb{9, 8, 7}));
  // The test made this handle and must destroy it; the document goes on with its own tile.
  UDIIMGDestroy(record.image);
}

TEST_F(PortFixture, ImagesKeepTheirPlacementAndMask) {
  BeginPage();
  _RIMAGE* image = RIPCreateImageEx(kRipRgb24, 3, 2, 1000, 1000);
  ASSERT_NE(image, nullptr);
  UDIIMG handle = UDIIMGCreateFromRIMAGE(image);
  // Both ends of the colour range are black, so the mask picks out exactly the black pixels.
  _RIMAGE* mask = RIPCreateColorMask(nullptr, image, host::CLR_COLORSPEC::MakeRGB(0, 0, 0),
                                     host::CLR_COLORSPEC::MakeRGB(0, 0, 0));
  ASSERT_NE(mask, nullptr);
  ASSERT_EQ(UDIIMGSetMaskFromHCORIMG(handle, mask, nullptr), UDI_RC_OK);
  const RECT rect{0, 200, 300, 0};
  const MATRIX m{{1, 0, 10, 0, 1, 20}};
  ASSERT_EQ(UDIDrawImage(&port, nullptr, handle, kRipRgb24, &rect, &m, &rect, &rect, 0, nullptr), UDI_RC_OK);
  const auto& shown = Top().at(0).As<host::ImageShape>();
  EXPECT_EQ(shown.rect, rect);
  EXPECT_EQ(shown.matrix, m);
  EXPECT_EQ(shown.image.width, 3);
  EXPECT_FALSE(shown.image.Visible(0, 0));  // black everywhere: all masked

  _RIMAGE* back = nullptr;
  ASSERT_EQ(UDIIMGGetBaseImageWithMask(handle, &back, 0), UDI_RC_OK);
  ASSERT_NE(back, nullptr);
  // One bit deep, unlike the kRipRgb24 image the handle was made from. The caller owns what is
  // handed back and destroys it below.
  EXPECT_EQ(back->type, kRipBw1);
  RIPDestroyImage(back);
  RIPDestroyImage(mask);
  RIPDestroyImage(image);
  UDIIMGDestroy(handle);
}

struct Received {
  std::vector<UDIIMG> images;
};

// Stores a duplicate, since the handle passed in belongs to the caller, who may destroy it. The
// test destroys each duplicate itself.
UDI_RC KeepImage(void* user, intptr_t, UDIIMG image) {
  static_cast<Received*>(user)->images.push_back(UDIIMGDuplicateHandle(image));
  return UDI_RC_OK;
}

TEST(PrivatePort, HandsImagesToItsTableAndDrawsNothingElse) {
  Received got;
  UDIPORTTABLE table;
  table.outputImage = KeepImage;
  table.user = &got;
  // A kind other than the private one yields no port, even with a valid table.
  EXPECT_EQ(UDICreatePort(12, &table, {}), nullptr);
  UDIPORT* port = UDICreatePort(kUdiPrivatePortKind, &table, {});
  ASSERT_NE(port, nullptr);
  _RIMAGE* image = RIPCreateImageEx(kRipBw1, 4, 4, 100, 100);
  UDIIMG handle = UDIIMGCreateFromRIMAGE(image);
  const RECT rect{0, 4, 4, 0};
  // Here the matrix and the last two rectangles are null, and the image still reaches the table.
  EXPECT_EQ(UDIDrawImage(port, nullptr, handle, kRipBw1, &rect, nullptr, nullptr, nullptr, 0, nullptr), UDI_RC_OK);
  const tagPOINT pt[2] = {};
  const NODETYPE nodes[2] = {0, 0x40};
  EXPECT_EQ(UDIPolyCurve(port, nullptr, 2, pt, nodes, nullptr, nullptr), UDI_RC_NOT_HANDLED);
  ASSERT_EQ(got.images.size(), 1u);
  EXPECT_EQ(UDIIMGGetBaseImage(got.images[0])->type, kRipBw1);
  // The port goes first; the duplicates collected in got do not depend on it and are destroyed one
  // by one afterwards.
  UDIDestroyPort(port);
  for (UDIIMG i : got.images) UDIIMGDestroy(i);
  UDIIMGDestroy(handle);
  RIPDestroyImage(image);
}

TEST(DefaultRequest, KnowsNothing) {
  int data = 7;
  // An unknown request must leave the caller's data alone, so the 7 is still there.
  EXPECT_EQ(UUTL_DefaultRequest(nullptr, 38, &data), 0);
  EXPECT_EQ(data, 7);
}

}  // namespace
