// The host document saved as JSON and loaded back, malformed saved
// documents refused, and the SVG a person looks at.
#include "host/document/host_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/document/json_stream.h"
#include "host/fengfx/udi_port.h"
#include "host/mbkxml/xml_doc.h"
#include "platform/wide_text.h"
#include "tests/host/test_folders.h"

namespace {

using host::HostDocument;

// A document with one of everything, drawn through the port.
HostDocument RichDocument() {
  // Several tests count on this content: the first page holds a layer with a group of triangle,
  // rectangle and ellipse, then an image and a text, and the second page holds one ellipse. That
  // makes the six objects expected below. Adding, removing or reordering shapes changes counts,
  // child indices and the JSON fragments that the malformed cases look for.
  HostDocument doc;
  UDIPORT port(&doc);
  VGE_FILL background;
  background.type = kFillUniform;
  background.colour = host::CLR_COLORSPEC::MakeRGB(250, 250, 240);
  UDIPAGEINFO page;
  // The host unit is a ten-thousandth of a millimetre, as the SVG sizes show: this page is 200 by
  // 100 mm, the second 100 by 150 mm.
  page.width = 2000000;
  page.height = 1000000;
  page.background = &background;
  UDIObjectConductor(&port, UDIMSG_BEGIN_PAGE, &page);
  // The quote and the accented letters have to survive JSON escaping and the change between UTF-16
  // and UTF-8.
  UDIDOCPROPERTY prop{u"ProfileID", u"Quote \" and ünïcödé"};
  UDIObjectConductor(&port, UDIMSG_DOC_PROPERTY, &prop);

  UDILAYERINFO layer;
  // Angle brackets in a name make the SVG writer escape it.
  layer.name = u"Layer <1>";
  UDIObjectConductor(&port, UDIMSG_BEGIN_LAYER, &layer);
  OBJECT_PROP group{u"wheel", nullptr};
  UDIBeginGroup(&port, &group);

  // The clip is added inside the group and not removed by hand. It ends with the group: the SVG
  // test finds it on the group's three shapes and not on the image or text that follow.
  UDIRGN clip;
  clip.rect = {-800000, 400000, 800000, -400000};
  UDIAddClippingRegion(&port, &clip, UDICLIP_RECT, 1);

  VGE_OUTLINE outline;
  outline.type = kOutlineDashed;
  outline.width = 4000;
  outline.colour = host::CLR_COLORSPEC::MakeRGB(0, 0, 200);
  // Lengths in line widths. At a width of 4000, or 0.4 mm, they come out in the SVG as 1.6, 0.4,
  // 0.4 and 0.4.
  const uint32_t dashes[] = {4, 1, 1, 1};
  outline.SetDashes(dashes, 4);
  outline.join = kJoinMitre;
  outline.mitreLimitRatio = 4.5;
  VGE_FILL fountain;
  fountain.type = kFillFountain;
  fountain.fountain.angle = 30;
  fountain.fountain.steps = 256;
  fountain.fountain.colours.colours = {{0, host::CLR_COLORSPEC::MakeRGB(255, 0, 0), 0, 50},
                                       {100, host::CLR_COLORSPEC::MakeRGB(0, 255, 0), 0, 50}};
  VGE_LENS lens;
  lens.kind = kLensTransparency;
  VGE_FILL lensFill;
  lensFill.type = kFillUniform;
  // The lens refers to its fill by pointer, as the attributes do to outline, fill and lens, so all
  // of these locals have to live until the drawing call.
  lens.fill = &lensFill;
  lens.amounts[0] = lens.amounts[1] = 50;
  lens.mode = 2;
  DISPATTRIB attrib;
  attrib.outline = &outline;
  attrib.fill = &fountain;
  attrib.lens = &lens;
  const tagPOINT pts[] = {{-500000, -300000}, {500000, -300000}, {0, 300000}, {-500000, -300000}};
  // One node type per point: a start, two lines, and a line that also closes the path. The fourth
  // point repeats the first, so the SVG shows a line back to the start and then Z.
  const NODETYPE nodes[] = {0x0C, 0x44, 0x44, 0x48};
  const RECT bounds{-500000, 300000, 500000, -300000};
  UDIPolyCurve(&port, &attrib, 4, pts, nodes, &bounds, nullptr);

  VGE_FILL hatch;
  hatch.type = kFillHatch;
  // Two line families and a background make this one fill several layers in the SVG, which is why
  // the ellipse using it is counted more than once there.
  hatch.hatch.SetHatchArraySize(2);
  hatch.hatch.families[0].angle = 45000000;
  hatch.hatch.families[1].angle = 135000000;
  hatch.hatch.hasBackground = true;
  DISPATTRIB hatched;
  hatched.fill = &hatch;
  MATRIX rotate{{0, -1, 0, 1, 0, 0}};
  // The rotation applies to the rectangle alone: it is taken back before the ellipse is drawn. The
  // two shapes share one style but differ in transform.
  UDIAddGlobalTransfo(&port, &rotate);
  UDIRectangle(&port, &hatched, 100000, 0, 200000, -100000, 0, 15, nullptr, nullptr);
  UDIRestoreLastGlobalTransfo(&port);
  UDIEllipse(&port, &hatched, -300000, 0, 200000, 100000, 0, 0, 0, 30, nullptr, nullptr);
  const ObjectDataItem item{u"name", u"hub", 0, nullptr, u"NONE", u"General", nullptr, nullptr};
  UDIOBJECTDATA data{1, &item};
  UDIObjectConductor(&port, UDIMSG_OBJECT_DATA, &data);
  UDIEndGroup(&port);
  UDIEndLayer(&port);

  _RPALETTE* palette = RIPCreatePalette(4, 2);
  RIPSetPaletteEntry(palette, 1, 10, 20, 30);
  _RIMAGE* image = RIPCreatePalettedImageEx(palette, 2, 2, 8, 1, 1000, 1000);
  // The palette is handed to the image here, so the clean-up below has no call of its own for it.
  RIPSetPaletteOwnership(image, 1);
  RIPSetPixelAt(nullptr, image, 1, 0, host::CLR_COLORSPEC::MakeINDEX(1));
  UDIIMG handle = UDIIMGCreateFromRIMAGE(image);
  _RIMAGE* mask = RIPCreateImageEx(kRipBw1, 2, 2, 1000, 1000);
  RIPSetPixelAt(nullptr, mask, 1, 0, host::CLR_COLORSPEC::MakeBW(1));
  UDIIMGSetMaskFromHCORIMG(handle, mask, nullptr);
  const RECT imageRect{0, 100000, 100000, 0};
  const MATRIX place{{1, 0, 600000, 0, 1, 200000}};
  UDIDrawImage(&port, nullptr, handle, kRipIndexed8, &imageRect, &place, &imageRect, &imageRect, 0, nullptr);
  // The handle goes first, then the images it was made from. All of them are gone before the
  // document is saved or drawn, so the document cannot depend on them.
  UDIIMGDestroy(handle);
  RIPDestroyImage(mask);
  RIPDestroyImage(image);

  UDITXTBeginTextStream(&port, 1, nullptr);
  TXT_Columns columns;
  // Offsets sit in the third and sixth places, so the frame is moved 70 mm left and 40 mm down
  // from the origin.
  const MATRIX at{{1, 0, -700000, 0, 1, -400000}};
  UDITXTTextFrameEx(&port, &columns, 60000, 0, &at, 0, 1);
  VGE_TXT_Attributes para;
  UDITXTBeginParagraph(&port, &para);
  VGE_TXT_CharInfo run;
  run.fill.type = kFillUniform;
  run.slots[0].size = 60000;
  UDITXTCharInfo(&port, 0, &run);
  // Two of the three characters are markup in XML, so the SVG test can tell whether text is
  // escaped.
  const host::CGlbChar text[] = {{u'A', 0}, {u'<', 0}, {u'&', 0}};
  UDITXTCharacters(&port, text, 3);
  UDITXTEndParagraph(&port);
  UDITXTEndTextStream(&port);
  UDIObjectConductor(&port, UDIMSG_END_PAGE, nullptr);

  UDIPAGEINFO second;
  second.width = 1000000;
  second.height = 1500000;
  UDIObjectConductor(&port, UDIMSG_BEGIN_PAGE, &second);
  // Drawn without attributes, which covers the case of a null style in both writers.
  UDIEllipse(&port, nullptr, 0, 0, 100000, 100000, 0, 0, 0, 0, nullptr, nullptr);
  UDIObjectConductor(&port, UDIMSG_END_PAGE, nullptr);
  return doc;
}

TEST(DocumentJson, RoundTripKeepsEverything) {
  const HostDocument doc = RichDocument();
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.ObjectCount(), 6u);
  EXPECT_EQ(doc.CountKind(host::NodeKind::Image), 1u);

  const std::string json = host::WriteJson(doc);
  HostDocument back;
  std::string error;
  ASSERT_TRUE(host::ReadJson(json, &back, &error)) << error;
  // Compared both as text and as a document: equal text alone would miss a field that is neither
  // written nor read.
  EXPECT_EQ(host::WriteJson(back), json);
  EXPECT_TRUE(back == doc);
  // Loading shares equal styles of neighbours again.
  const auto& group = back.pages[0].children[0].children[0];
  // The rectangle and the ellipse were drawn with the same attributes. Comparing pointers, not
  // values, shows that one style object serves both after loading.
  EXPECT_EQ(group.children[1].style.get(), group.children[2].style.get());
}

TEST(DocumentJson, FileRoundTripAndMissingFile) {
  testing_support::ScopedTempDir dir;
  const HostDocument doc = RichDocument();
  std::string error;
  ASSERT_TRUE(host::SaveJson(doc, dir.File("doc.json"), &error)) << error;
  HostDocument back;
  ASSERT_TRUE(host::LoadJson(dir.File("doc.json"), &back, &error)) << error;
  EXPECT_TRUE(back == doc);
  // A file that cannot be opened has to leave a reason in error as well as return false.
  EXPECT_FALSE(host::LoadJson(dir.File("none.json"), &back, &error));
  EXPECT_FALSE(error.empty());
  // Saving does not create missing parent folders.
  EXPECT_FALSE(host::SaveJson(doc, dir.File("no/such/folder/doc.json"), &error));
}

// A saved file is an ordinary new file of the user's, readable as the umask
// allows, not the private file it was written as; replacing a file does not
// keep the old one's mode either.
TEST(DocumentFiles, SavedFilesTakeTheModeOfANewFile) {
  testing_support::ScopedTempDir dir;
  const HostDocument doc = RichDocument();
  // The mask 07777 drops the file type bits and keeps the permissions. A file that does not exist
  // gives 0, which matches none of the expected modes.
  const auto modeOf = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  struct Case {
    mode_t umask, expected;
  };
  // umask has no call that just reads it, so the old value is taken by setting another. It belongs
  // to the whole process and is put back at the end.
  const mode_t saved = ::umask(0);
  // A new file gets 0666 without the bits of the umask: 022 leaves 0644 and 027 leaves 0640. The
  // file names repeat, so from the second case on each save replaces a file that has a different
  // mode.
  for (const Case c : {Case{022, 0644}, Case{027, 0640}, Case{0, 0666}, Case{077, 0600}}) {
    ::umask(c.umask);
    std::string error;
    std::vector<std::string> written;
    ASSERT_TRUE(host::SaveJson(doc, dir.File("doc.json"), &error)) << error;
    ASSERT_TRUE(host::SaveSvg(doc, dir.File("doc.svg"), {}, &written, &error)) << error;
    host::SvgOptions perPage;
    perPage.onePerPage = true;
    ASSERT_TRUE(host::SaveSvg(doc, dir.File("page.svg"), perPage, &written, &error)) << error;
    // With one file per page the name gets the page number before its extension, so page.svg leads
    // to page-2.svg.
    for (const std::string& name : {std::string("doc.json"), std::string("doc.svg"), std::string("page-2.svg")})
      EXPECT_EQ(modeOf(dir.File(name)), c.expected) << name << " under umask 0" << std::oct << c.umask;
  }
  ::umask(saved);
}

// A document far larger than one piece is saved as it is written, piece by
// piece: the file holds exactly WriteJson's text, and a sink that refuses
// a piece fails the whole writing.
TEST(DocumentJson, LargeDocumentIsStreamedInPieces) {
  HostDocument doc;
  UDIPORT port(&doc);
  VGE_OUTLINE outline;
  outline.type = kOutlineSolid;
  DISPATTRIB lined;
  lined.outline = &outline;
  UDIRGN clip;
  clip.rect = {-800000, 400000, 800000, -400000};
  UDIAddClippingRegion(&port, &clip, UDICLIP_RECT, 1);
  for (int i = 0; i < 20000; ++i) {
    // The changing x values keep the lines distinct, so a piece that was lost, repeated or swapped
    // would alter the joined text.
    const tagPOINT pts[] = {{i, 0}, {i + 123457, 765433}};
    const NODETYPE nodes[] = {0x0C, 0x44};
    UDIPolyCurve(&port, &lined, 2, pts, nodes, nullptr, nullptr);
  }
  const std::string text = host::WriteJson(doc);
  // Sets up the limits below: more than 4 MiB in pieces smaller than 1 MiB each cannot come in
  // fewer than five pieces.
  ASSERT_GT(text.size(), size_t{4} << 20);

  std::string joined;
  size_t pieces = 0, largest = 0;
  ASSERT_TRUE(host::StreamJson(doc, [&](std::string_view piece) {
    joined += piece;
    ++pieces;
    largest = std::max(largest, piece.size());
    return true;
  }));
  EXPECT_EQ(joined, text);
  EXPECT_GT(pieces, 4u);
  EXPECT_LT(largest, size_t{1} << 20);

  size_t offered = 0;
  // The sink takes the first piece and refuses the second, so the failure comes in the middle of
  // the writing.
  EXPECT_FALSE(host::StreamJson(doc, [&](std::string_view) { return ++offered < 2; }));

  testing_support::ScopedTempDir dir;
  std::string error;
  ASSERT_TRUE(host::SaveJson(doc, dir.File("big.json"), &error)) << error;
  EXPECT_EQ(testing_support::ReadAll(dir.File("big.json")), text);
}

// Replaces the first occurrence of from in text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // Text without the fragment comes back unchanged. In the malformed cases such a text would still
  // load, and the case would fail instead of passing unnoticed.
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(DocumentJson, TextRunsKeepTheAskedFamilyAndOlderFilesStillLoad) {
  HostDocument doc = RichDocument();
  host::TextRun* run = nullptr;
  // A lambda cannot call itself by name, so it goes through a std::function. The walk is depth
  // first and stops assigning once run is set, which leaves the first text run of the document.
  std::function<void(std::vector<host::DocNode>&)> find = [&](std::vector<host::DocNode>& nodes) {
    for (host::DocNode& n : nodes) {
      if (n.kind == host::NodeKind::Text && !run) run = &n.As<host::TextShape>().frames[0].paragraphs[0].runs[0];
      find(n.children);
    }
  };
  for (host::DocPage& page : doc.pages) find(page.children);
  ASSERT_NE(run, nullptr);
  // The two names differ, so a reader or writer that mixed up the fields would be caught.
  run->face = u"Nimbus Sans";
  run->family = u"Helvetica";
  const std::string json = host::WriteJson(doc);
  HostDocument back;
  std::string error;
  ASSERT_TRUE(host::ReadJson(json, &back, &error)) << error;
  EXPECT_TRUE(back == doc);
  // A document saved before runs kept their family reads with none.
  const std::string older = Replace(json, ",\"family\":\"Helvetica\"", "");
  // Makes sure that the field was really there to remove; otherwise the older form would not be
  // tested.
  ASSERT_NE(older, json);
  ASSERT_TRUE(host::ReadJson(older, &back, &error)) << error;
  // Changes the original through the pointer, so that it describes what the older file should load
  // as.
  run->family.clear();
  EXPECT_TRUE(back == doc);
}

TEST(DocumentJson, MalformedDocumentsAreRefused) {
  const std::string good = host::WriteJson(RichDocument());
  struct Case {
    const char* what;
    std::string text;
  };
  // Three hundred groups, each the child of the one before, stand for input meant to exhaust a
  // reader that calls itself once per level.
  std::string deep = R"({"format":"cgmhost-document","version":1,"properties":[],"transforms":[],"clips":[],"pages":[{"width":1,"height":1,"children":[)";
  for (int i = 0; i < 300; ++i) deep += R"({"kind":"group","transform":-1,"clip":-1,"groupKind":0,"name":null,"type":null,"text":null,"compoundTextPath":[],"data":[],"children":[)";
  // Most cases change one place in a good document, so one rule is broken at a time. For instance,
  // -5000000000 is below the 32-bit minimum of -2147483648, dropping one number leaves a point
  // without its y, and a first clip with parent 0 would be its own parent.
  const Case cases[] = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"not a document", "[1,2,3]"},
      {"wrong format", Replace(good, "cgmhost-document", "something-else")},
      {"future version", Replace(good, "\"version\":1", "\"version\":2")},
      {"text after the value", good + "x"},
      {"fractional coordinate", Replace(good, "\"points\":[-500000", "\"points\":[-500000.5")},
      {"coordinate out of range", Replace(good, "\"points\":[-500000", "\"points\":[-5000000000")},
      {"odd point list", Replace(good, "\"points\":[-500000,", "\"points\":[")},
      {"clip index past the list", Replace(good, "\"clip\":0", "\"clip\":7")},
      {"transform index past the list", Replace(good, "\"transform\":0", "\"transform\":9")},
      {"clip parent after itself", Replace(good, "\"parent\":-1", "\"parent\":0")},
      {"pixels of the wrong size", Replace(good, "\"width\":2,\"height\":2", "\"width\":2,\"height\":3")},
      {"huge image", Replace(good, "\"width\":2,\"height\":2", "\"width\":2000000000,\"height\":2000000000")},
      {"bad base64", Replace(good, "\"pixels\":\"", "\"pixels\":\"*")},
      {"unknown object kind", Replace(good, "\"kind\":\"ellipse\"", "\"kind\":\"blob\"")},
      {"numbers where pages belong", Replace(good, "\"pages\":[", "\"pages\":[1,")},
      {"bad escape", Replace(good, "Quote", "Qu\\qote")},
      {"too deeply nested", deep},
  };
  for (const Case& c : cases) {
    HostDocument doc;
    // The target starts with content, so the last check can tell a cleared document from one that
    // was left alone.
    doc.properties.emplace_back(u"stale", u"value");
    std::string error;
    EXPECT_FALSE(host::ReadJson(c.text, &doc, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_TRUE(doc == HostDocument{}) << c.what << ": a refused document leaves nothing";
  }
}

// Parses SVG text and answers XPath questions about it, so the tests do not depend on attribute
// order or spacing. Names read through it are unescaped again.
struct Svg {
  host::WXmlDoc xml;
  explicit Svg(const std::string& text) {
    EXPECT_TRUE(xml.LoadXml(platform::Utf8ToUtf16(text))) << "not well-formed";
    // XPath 1.0 has no default namespace: without a bound prefix, a plain name such as svg would
    // match nothing here.
    xml.SetSelectionNamespaces(u"xmlns:s='http://www.w3.org/2000/svg'");
  }
  size_t Count(const char16_t* xpath) const {
    host::WXmlNodeList list;
    // A query that fails counts as 0, just like one without matches, so a misspelt path looks like
    // an absent element.
    if (!xml.GetRootNode().GetNodes(host::WXPath(xpath), &list)) return 0;
    return list.GetCount();
  }
  // Reads the first match in the list and gives an empty string when there is none.
  std::u16string Attr(const char16_t* xpath, const char16_t* name) const {
    host::WXmlNodeList list;
    if (!xml.GetRootNode().GetNodes(host::WXPath(xpath), &list) || list.GetCount() == 0) return {};
    return list.GetItem(0).Attribute(name).GetString();
  }
};

TEST(DocumentSvg, ShowsPagesSideBySideWithTheirObjects) {
  const HostDocument doc = RichDocument();
  const std::vector<std::string> svgs = host::WriteSvg(doc);
  ASSERT_EQ(svgs.size(), 1u);
  const Svg svg(svgs[0]);
  // Both pages, 10 mm apart: 200 + 10 + 100 mm wide, as high as the higher.
  EXPECT_EQ(svg.Attr(u"/s:svg", u"width"), u"310mm");
  // The second page sets the height: 1500000 units are 150 mm, against 100 mm for the first.
  EXPECT_EQ(svg.Attr(u"/s:svg", u"height"), u"150mm");
  EXPECT_EQ(svg.Count(u"//s:g[@class='page']"), 2u);
  EXPECT_EQ(svg.Count(u"//s:g[@class='layer']"), 1u);
  EXPECT_EQ(svg.Attr(u"//s:g[@class='layer']", u"data-name"), u"Layer <1>");
  EXPECT_EQ(svg.Attr(u"//s:g[@class='group']", u"data-name"), u"wheel");
  // Millimetres throughout: the drawing's box is the page's size.
  EXPECT_EQ(svg.Attr(u"/s:svg", u"viewBox"), u"0 0 310 150");
  // The page is its background, without a frame.
  EXPECT_EQ(svg.Attr(u"//s:g[@class='page']/s:rect", u"fill"), u"#fafaf0");
  EXPECT_EQ(svg.Attr(u"//s:g[@class='page']/s:rect", u"stroke"), u"none");
  // The dashed, gradient-filled, half transparent triangle inside its clip.
  EXPECT_EQ(svg.Attr(u"//s:path[@stroke-dasharray]", u"stroke-dasharray"), u"1.6 0.4 0.4 0.4");
  EXPECT_EQ(svg.Attr(u"//s:path[@stroke-dasharray]", u"stroke"), u"#0000c8");
  EXPECT_EQ(svg.Attr(u"//s:path[@stroke-dasharray]", u"stroke-miterlimit"), u"4.5");
  // Host units divided by 10000, with y left pointing up: -300000 becomes -30 and is not negated
  // in the path itself.
  EXPECT_EQ(svg.Attr(u"//s:path[@stroke-dasharray]", u"d"), u"M-50 -30 L50 -30 L0 30 L-50 -30 Z");
  EXPECT_EQ(svg.Count(u"//s:linearGradient/s:stop"), 2u);
  // The lens amount of 50 percent becomes an opacity of one half on a group around the shape.
  EXPECT_EQ(svg.Count(u"//s:g[@opacity='0.5']"), 1u);
  EXPECT_EQ(svg.Count(u"//s:clipPath"), 1u);
  EXPECT_EQ(svg.Count(u"//s:g[@clip-path='url(#clip0)']"), 3u);  // the group's triangle, rectangle and ellipse
  // Hatch fills: a background, one layer per family, then the outline.
  EXPECT_EQ(svg.Count(u"//s:pattern[starts-with(@id,'hatch')]"), 4u);
  // The second page gives one ellipse. The hatched one is drawn four times: background, two line
  // families and outline.
  EXPECT_EQ(svg.Count(u"//s:ellipse"), 1u + 3u + 1u);
  EXPECT_EQ(svg.Count(u"//s:image"), 1u);
  // The comparison is with the parsed text, so it holds only if the writer escaped both markup
  // characters.
  EXPECT_EQ(svg.Count(u"//s:tspan[.='A<&']"), 1u);
}

// A dash pattern in widths of the line for the standard references (width
// + 8466, or none); a file's own cycle carries the host length of one unit,
// which a dotted line thicker than its dots needs to stay dotted.
TEST(DocumentSvg, DashElementsCountInTheirReferenceUnit) {
  // The line is 10000 units, or 1 mm, wide and the pattern is 2 and 6. Counted in widths that
  // gives 2 and 6 mm, for a dash length of 0 and for 18466, the width plus 8466. With a length of
  // 250, or 0.025 mm, it gives 0.05 and 0.15 mm.
  struct Case {
    uint32_t dashLength;
    const char16_t* dasharray;
  } cases[] = {{0, u"2 6"}, {10000 + 8466, u"2 6"}, {250, u"0.05 0.15"}};
  for (const Case& c : cases) {
    HostDocument doc;
    UDIPORT port(&doc);
    UDIPAGEINFO page;
    page.width = page.height = 1000000;
    UDIObjectConductor(&port, UDIMSG_BEGIN_PAGE, &page);
    VGE_OUTLINE outline;
    outline.type = kOutlineDashed;
    outline.width = 10000;
    const uint32_t dashes[] = {2, 6};
    outline.SetDashes(dashes, 2);
    outline.dashLength = c.dashLength;
    DISPATTRIB attrib;
    attrib.outline = &outline;
    const tagPOINT pts[] = {{-400000, 0}, {400000, 0}};
    const NODETYPE nodes[] = {0x0C, 0x44};
    const RECT bounds{-400000, 0, 400000, 0};
    UDIPolyCurve(&port, &attrib, 2, pts, nodes, &bounds, nullptr);
    UDIObjectConductor(&port, UDIMSG_END_PAGE, nullptr);
    const std::vector<std::string> svgs = host::WriteSvg(doc);
    ASSERT_EQ(svgs.size(), 1u);
    EXPECT_EQ(Svg(svgs[0]).Attr(u"//s:path[@stroke-dasharray]", u"stroke-dasharray"), c.dasharray) << c.dashLength;
  }
}

TEST(DocumentSvg, OneFilePerPageFramedOnRequest) {
  testing_support::ScopedTempDir dir;
  host::SvgOptions options;
  options.onePerPage = true;
  options.frame = true;
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(host::SaveSvg(RichDocument(), dir.File("out.svg"), options, &written, &error)) << error;
  // The number goes before the extension, starting at 1, and the list of written files follows
  // page order.
  ASSERT_EQ(written, (std::vector<std::string>{dir.File("out-1.svg"), dir.File("out-2.svg")}));
  const Svg second(testing_support::ReadAll(written[1]));
  // The page stands alone in its file, so the width is its own 100 mm without the first page or
  // the gap.
  EXPECT_EQ(second.Attr(u"/s:svg", u"width"), u"100mm");
  EXPECT_EQ(second.Attr(u"//s:g[@class='page']/s:rect", u"stroke"), u"#c0c0c0");
  EXPECT_EQ(second.Count(u"//s:ellipse"), 1u);
  // The document's clip is used on the first page alone, and this file leaves its definition out.
  EXPECT_EQ(second.Count(u"//s:clipPath"), 0u);
}

TEST(DocumentSvg, PathDataFollowsTheNodeKinds) {
  HostDocument doc;
  // No page is begun here, yet the path is found inside a page below: drawing without one still
  // ends up on a page.
  UDIPORT port(&doc);
  // A cubic curve, an open polyline after a gap, and a lone start node.
  const tagPOINT pts[] = {{0, 0}, {10, 20}, {30, 20}, {40, 0}, {50, 0}, {60, 10}, {70, 70}};
  // Read with the points: a start, two controls and a curve end make the C; 0x04 starts a new
  // subpath that 0x44 continues with a line; and the last 0x0C leaves a bare M.
  const NODETYPE nodes[] = {0x00, 0xC0, 0xC0, 0x80, 0x04, 0x44, 0x0C};
  VGE_OUTLINE empty;  // a new outline draws nothing
  DISPATTRIB attrib;
  attrib.outline = &empty;
  ASSERT_EQ(UDIPolyCurve(&port, &attrib, 7, pts, nodes, nullptr, nullptr), UDI_RC_OK);
  const Svg svg(host::WriteSvg(doc)[0]);
  // Ten units are 0.001 mm, so the point 10, 20 is written as 0.001 0.002.
  EXPECT_EQ(svg.Attr(u"//s:g[@class='page']/s:path", u"d"), u"M0 0 C0.001 0.002 0.003 0.002 0.004 0 M0.005 0 L0.006 0.001 M0.007 0.007");
  EXPECT_EQ(svg.Attr(u"//s:g[@class='page']/s:path", u"stroke"), u"none");
}

// Long paths are written a block of nodes at a time: curves whose controls
// lie on either side of a block's end, and a run of controls longer than
// a block (drawn as lines), come out as in a short path.
TEST(DocumentSvg, LongPathDataIsTheSameAcrossWrittenBlocks) {
  // A path is built as head, unit repeated, tail, and the expected text is put together from the
  // matching three texts in the same way.
  struct Case {
    const char* name;
    std::vector<NODETYPE> head, unit, tail;
    size_t repeats;
    std::u16string headText, unitText, tailText;
  };
  const std::u16string point = u"0.001 0.001";
  // Every segment kind: cubic, control then line, quadratic, a closing
  // line, and a line after the close that starts a subpath. Nine nodes
  // after a head of two, so that block ends fall after one and after two
  // held-back controls.
  const std::u16string segments = u" C" + point + u" " + point + u" " + point + u" L" + point + u" L" + point + u" Q" +
                                  point + u" " + point + u" L" + point + u" Z M" + point;
  // The first path has 2 + 9 × 120 = 1082 nodes. Its unit reads as cubic (three nodes), control
  // and line (two), quadratic (two), closing line and new start. The second has 5000 controls in a
  // row between its two end nodes, more than a curve can take, so each becomes a line.
  const Case cases[] = {
      {"segments", {0x00, 0x40}, {0xC0, 0xC0, 0x80, 0xC0, 0x40, 0xC0, 0x80, 0x48, 0x40}, {}, 120,
       u"M" + point + u" L" + point, segments, u""},
      {"controls", {0x00}, {0xC0}, {0x40}, 5000, u"M" + point, u" L" + point, u" L" + point},
  };
  for (const Case& c : cases) {
    std::vector<NODETYPE> nodes = c.head;
    std::u16string expected = c.headText;
    for (size_t i = 0; i < c.repeats; ++i) {
      nodes.insert(nodes.end(), c.unit.begin(), c.unit.end());
      expected += c.unitText;
    }
    nodes.insert(nodes.end(), c.tail.begin(), c.tail.end());
    expected += c.tailText;
    // All points are equal, so the node types alone decide the text.
    const std::vector<tagPOINT> pts(nodes.size(), tagPOINT{10, 10});
    HostDocument doc;
    UDIPORT port(&doc);
    ASSERT_EQ(UDIPolyCurve(&port, nullptr, static_cast<uint32_t>(pts.size()), pts.data(), nodes.data(), nullptr,
                           nullptr),
              UDI_RC_OK);
    const Svg svg(host::WriteSvg(doc)[0]);
    EXPECT_EQ(svg.Attr(u"//s:g[@class='page']/s:path", u"d"), expected) << c.name;
  }
}

// Coordinates in millimetres with up to four decimals, whatever their sign
// and size.
TEST(DocumentSvg, CoordinatesKeepEveryHostUnit) {
  HostDocument doc;
  UDIPORT port(&doc);
  // The values cover a sign with a zero whole part (-1 gives -0.0001), dropped trailing zeros (120
  // gives 0.012) and both ends of the 32-bit range. The lowest value has no positive counterpart
  // in 32 bits, so it cannot simply be negated before printing. It is written as a subtraction
  // because 2147483648 does not fit an int.
  const tagPOINT pts[] = {{0, -1}, {5, 10000}, {-123456, 120}, {2147483647, -2147483647 - 1}, {-10, 99999}};
  const NODETYPE nodes[] = {0x0C, 0x44, 0x44, 0x44, 0x44};
  ASSERT_EQ(UDIPolyCurve(&port, nullptr, 5, pts, nodes, nullptr, nullptr), UDI_RC_OK);
  const Svg svg(host::WriteSvg(doc)[0]);
  EXPECT_EQ(svg.Attr(u"//s:g[@class='page']/s:path", u"d"),
            u"M0 -0.0001 L0.0005 1 L-12.3456 0.012 L214748.3647 -214748.3648 L-0.001 9.9999");
}

// A drawing far larger than one written piece: the saved file is the text
// WriteSvg makes, its definitions come before the drawing, every reference
// names one definition, and shapes of one style with patterns of their own
// each get their own pattern.
TEST(DocumentSvg, LargeDrawingIsSavedPieceByPieceWithItsDefinitionsFirst) {
  HostDocument doc;
  UDIPORT port(&doc);
  VGE_FILL hatch;
  hatch.type = kFillHatch;
  hatch.hatch.SetHatchArraySize(1);
  DISPATTRIB hatched;
  hatched.fill = &hatch;
  VGE_FILL fountain;
  fountain.type = kFillFountain;
  fountain.fountain.colours.colours = {{0, host::CLR_COLORSPEC::MakeRGB(255, 0, 0), 0, 50}};
  DISPATTRIB graded;
  graded.fill = &fountain;
  // Two rectangles of one style but different sizes: each is expected to get a pattern of its own,
  // so patterns cannot be shared by style alone.
  UDIRectangle(&port, &hatched, 0, 0, 1000, 1000, 0, 0, nullptr, nullptr);
  UDIRectangle(&port, &hatched, 0, 0, 2000, 2000, 0, 0, nullptr, nullptr);
  VGE_OUTLINE outline;
  outline.type = kOutlineSolid;
  DISPATTRIB lined;
  lined.outline = &outline;
  // The many lines push the ellipses far from the start. Their gradients and the clip are
  // therefore met late in the drawing, yet must be defined ahead of it.
  for (int i = 0; i < 20000; ++i) {
    const tagPOINT pts[] = {{i, 0}, {i + 123457, 765433}};
    const NODETYPE nodes[] = {0x0C, 0x44};
    UDIPolyCurve(&port, &lined, 2, pts, nodes, nullptr, nullptr);
  }
  UDIRGN clip;
  clip.rect = {-800000, 400000, 800000, -400000};
  // Added after the lines, so of all the shapes just the two ellipses come under it.
  UDIAddClippingRegion(&port, &clip, UDICLIP_RECT, 1);
  UDIEllipse(&port, &graded, 0, 0, 1000, 1000, 0, 0, 0, 0, nullptr, nullptr);
  UDIEllipse(&port, &graded, 0, 0, 2000, 2000, 0, 0, 0, 0, nullptr, nullptr);

  const std::string text = host::WriteSvg(doc)[0];
  ASSERT_GT(text.size(), size_t{1} << 20);
  testing_support::ScopedTempDir dir;
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(host::SaveSvg(doc, dir.File("big.svg"), {}, &written, &error)) << error;
  EXPECT_EQ(testing_support::ReadAll(dir.File("big.svg")), text);

  const size_t defsEnd = text.find("</defs>");
  ASSERT_NE(defsEnd, std::string::npos);
  EXPECT_LT(defsEnd, text.find("<g class=\"page\""));
  // Patterns and gradients share one running number, so the gradients continue at 2 after the two
  // hatches. Clips are numbered apart and start at 0.
  for (const char* id : {"hatch0", "hatch1", "grad2", "grad3", "clip0"}) {
    const std::string definition = std::string("id=\"") + id + "\"";
    const std::string use = std::string("url(#") + id + ")";
    EXPECT_LT(text.find(definition), defsEnd) << id;
    // Searches again from one character past the first find; a second definition with the same id
    // would make references to it ambiguous.
    EXPECT_EQ(text.find(definition, text.find(definition) + 1), std::string::npos) << id << " defined once";
    EXPECT_GT(text.find(use, defsEnd), defsEnd) << id << " used by the drawing";
  }
  const Svg svg(text);
  EXPECT_EQ(svg.Count(u"//s:path"), 20000u);
  EXPECT_EQ(svg.Count(u"//s:pattern"), 2u);
  EXPECT_EQ(svg.Count(u"//s:linearGradient"), 2u);
}

// Paths, rectangles and ellipses sit in the node; the other shapes are
// boxed, and a node copies and compares by value whichever it holds.
TEST(DocumentNode, ShapesCopyAndCompareByValue) {
  host::DocNode empty;
  EXPECT_TRUE(empty.As<host::LayerInfo>().name.empty()) << "a new node holds an empty layer";
  // std::as_const picks the const form of As, so both forms are tried on the same node.
  EXPECT_EQ(std::as_const(empty).As<host::LayerInfo>(), host::LayerInfo{});
  // Asking for a shape that the node does not hold throws and does not return a default, so check
  // the kind or use holds first.
  EXPECT_THROW((void)empty.As<host::PathShape>(), std::bad_variant_access);

  host::DocNode group;
  // The kind and the shape are separate fields, and this test sets both by hand.
  group.kind = host::NodeKind::Group;
  host::GroupInfo info;
  info.name = u"g";
  group.shape = info;
  host::DocNode copy = group;
  copy.As<host::GroupInfo>().name = u"h";
  EXPECT_EQ(group.As<host::GroupInfo>().name, u"g") << "a copy owns its own box";
  EXPECT_FALSE(copy == group);
  // Setting the name back makes the nodes equal although each has its own box, so the comparison
  // looks at contents and not at pointers.
  copy.As<host::GroupInfo>().name = u"g";
  EXPECT_TRUE(copy == group);

  host::DocNode text;
  text.kind = host::NodeKind::Text;
  text.shape.emplace<host::TextShape>().frames.emplace_back();
  // Moving a boxed shape has to carry its contents along; the node moved from is not used again.
  host::DocNode moved = std::move(text);
  EXPECT_EQ(moved.As<host::TextShape>().frames.size(), 1u);

  host::DocNode path;
  path.shape = host::PathShape{{{1, 2}}, {0x0C}, std::nullopt};
  EXPECT_TRUE(path.shape.holds<host::PathShape>());
  // Shapes of different types are unequal whatever they contain.
  EXPECT_FALSE(path.shape == group.shape);
}

}  // namespace
