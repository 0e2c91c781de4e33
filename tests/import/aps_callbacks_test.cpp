// Application structures on import: what the port is asked for layers,
// groups and object data, in order, and that every layer and group begun is
// ended whatever the metafile leaves open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "tests/import/import_test_support.h"

namespace {

using cgmimport::DispAttrib;
using importtest::ClearText;

// Runs small clear-text metafiles through the importer and compares what the port was asked for
// with an expected text. Each ApsRun writes its body to disk and imports it into a StructurePort,
// whose Log joins the calls with spaces, so one string shows both the calls and their order. The
// port also counts the groups and layers still open, which must be back at 0 after an import. A
// null text is logged as (null), so it can be told from an empty one.
std::string U8(const char16_t* s) { return s ? platform::Utf16ToUtf8(s) : std::string("(null)"); }

// Logs the structure calls as short texts; draws and everything else as the
// recording port does.
class StructurePort : public importtest::RecordingPort {
 public:
  std::vector<std::string> log;
  int groupsRefusedAfter = -1;  // named groups accepted before refusing
  // Raised by an accepted begin and lowered by each end, so an end too many shows as a count below
  // zero.
  int openGroups = 0, openLayers = 0;

  int32_t PolyCurve(const DispAttrib& attr, uint32_t count, const HostPoint* points, const uint8_t* nodes,
                    const HostRect& bounds) override {
    log.push_back("draw");
    return RecordingPort::PolyCurve(attr, count, points, nodes, bounds);
  }
  int32_t BeginNamedGroup(const char16_t* name, const char16_t* type) override {
    // The limit runs down to 0, from where on groups get 100 as a refusal and are neither logged
    // nor counted. At -1 neither test applies and no group is refused.
    if (groupsRefusedAfter == 0) return 100;
    if (groupsRefusedAfter > 0) --groupsRefusedAfter;
    log.push_back("group(" + U8(name) + "|" + U8(type) + ")");
    ++openGroups;
    return 0;
  }
  int32_t EndGroup() override {
    log.push_back("endgroup");
    --openGroups;
    return RecordingPort::EndGroup();
  }
  int32_t EndLayer() override {
    log.push_back("endlayer");
    --openLayers;
    return 0;
  }
  // The type behind data depends on the message, so each cast holds for its own case only.
  // Messages not listed go on to the recording port.
  int32_t ObjectConductor(uint32_t message, void* data) override {
    switch (message) {
      case cgmimport::kUdiMsgBeginLayer: {
        const auto* l = static_cast<const cgmimport::UdiLayerRecord*>(data);
        log.push_back("layer(" + U8(l->name) + "|" + std::to_string(l->visible) + ")");
        ++openLayers;
        return 0;
      }
      // Neither logged nor counted here, as EndLayer does both; doing it twice would upset the
      // balance.
      case cgmimport::kUdiMsgEndLayer:
        return 202;  // the host leaves the end to EndLayer
      case cgmimport::kUdiMsgObjectData: {
        const auto* d = static_cast<const cgmimport::UdiObjectDataRecord*>(data);
        std::string s = "data(";
        // Items are joined with semicolons, and a kind other than 0 is added after a #, so an item
        // of kind 25 ends in #25.
        for (uint32_t i = 0; i < d->count; ++i) {
          if (i) s += ";";
          s += U8(d->items[i].name) + "=" + U8(d->items[i].value);
          if (d->items[i].kind) s += "#" + std::to_string(d->items[i].kind);
        }
        log.push_back(s + ")");
        return 0;
      }
      case cgmimport::kUdiMsgGroupText:
        log.push_back("text(" + U8(static_cast<const cgmimport::UdiGroupTextRecord*>(data)->text) + ")");
        return 0;
      default:
        return RecordingPort::ObjectConductor(message, data);
    }
  }
};

// The constructor does the whole import, so a test only reads the outcome. result stays at -1
// until the importer answers; the tests that check it expect 1. holder is declared last of the
// objects it works with and so is destroyed before them.
struct ApsRun {
  StructurePort port;
  importtest::FakeFontMapper fonts;
  importtest::FakeDecompressor decompressor;
  FLTCLIPDATA record;
  filter::ImportHolder holder;
  int result = -1;

  explicit ApsRun(const std::string& body, int groupsRefusedAfter = -1) {
    // This extent puts the centre of the picture at (500,500), which the expected VDC values
    // further down depend on.
    const std::string picture = "VDCEXT 0 0 1000 1000;\n";
    port.groupsRefusedAfter = groupsRefusedAfter;
    // The record takes a UDIPORT pointer, so the test port is passed under that type; the importer
    // gets the same object under its own type through HostServices.
    record.SetUDIPort(reinterpret_cast<UDIPORT*>(&port));
    record.SetPageRect(HostRect{0, 0, 1000, 0});
    // Supplies the path and the handle used for the import, so it must live until the import has
    // returned.
    importtest::MetafileOnDisk file(ClearText(body, picture));
    record.SetFileName(file.path());
    record.SetFileHandle(file.handle());
    result = cgmimport::ImportMetafileWith(holder, record, cgmimport::HostServices{&port, &fonts, &decompressor});
  }
  std::string Log() const {
    std::string s;
    for (const auto& e : port.log) s += (s.empty() ? "" : " ") + e;
    return s;
  }
};

// One drawing element, logged as a single "draw", which marks where in the sequence the drawing
// fell.
const std::string kLine = "LINE 0 0 10 10;\n";

TEST(ApplicationStructures, GroupsLayersAndTheirDataInOrder) {
  struct Case {
    const char* what;
    std::string body;
    std::string log;
  };
  // Groups and layers begin at the body, not at BEGAPS, since their names come from the attributes
  // between the two: 'Left Wing' is already in the group call. Without a name attribute a group
  // gets a null name, while a layer takes its identifier, as in layer(L|1).
  const Case cases[] = {
      {"a named grobject becomes a group carrying its attributes",
       "BEGAPS 'IREF_1' 'grobject' STLIST;\nAPSATTR 'name' \"14 1 'Left Wing'\";\nBEGAPSBODY;\n" + kLine + "ENDAPS;\n",
       "group(Left Wing|grobject) data(apsid=IREF_1;name=Left Wing) draw endgroup"},
      {"a layer by its type, named and hidden by its attributes",
       "BEGAPS 'L1' 'Layer' STLIST;\nAPSATTR 'layername' \"14 1 'Hidden parts'\";\n"
       "APSATTR 'Visibility' \"14 1 'off'\";\nBEGAPSBODY;\n" + kLine + "ENDAPS;\n",
       "layer(Hidden parts|0) draw endlayer"},
      {"a grobject whose identifier marks a layer",
       "BEGAPS 'FennetDraftonLayer3' 'grobject' STLIST;\nAPSATTR 'name' \"14 1 'Top'\";\nBEGAPSBODY;\n" + kLine +
           "ENDAPS;\n",
       "layer(Top|1) draw endlayer"},
      {"a group that drew nothing sends its type as group text",
       "BEGAPS 'G' 'grnode' STLIST;\nBEGAPSBODY;\nENDAPS;\n", "group((null)|grnode) data(apsid=G) text(grnode) endgroup"},
      {"but not a viewport table",
       "BEGAPS 'V' 'IC_ViewportTable' STLIST;\nBEGAPSBODY;\nENDAPS;\n",
       "group((null)|IC_ViewportTable) data(apsid=V) endgroup"},
      {"a link of one string is kind 25 and keeps its quotes",
       "BEGAPS 'K' 'grobject' STLIST;\nAPSATTR 'linkuri' \"14 1 'http://x.org/a'\";\nBEGAPSBODY;\n" + kLine +
           "ENDAPS;\n",
       "group((null)|grobject) data(apsid=K;linkuri='http://x.org/a'#25) draw endgroup"},
      {"a structure without type begins no group",
       "BEGAPS 'N' '' STLIST;\nBEGAPSBODY;\n" + kLine + "ENDAPS;\n", "draw"},
      {"structures never ended close at the end of the picture",
       "BEGAPS 'L' 'layer' STLIST;\nBEGAPSBODY;\nBEGAPS 'G' 'grobject' STLIST;\nBEGAPSBODY;\n" + kLine,
       "layer(L|1) group((null)|grobject) data(apsid=G) draw endgroup endlayer"},
      {"a layer without body never began, so it is not ended",
       "BEGAPS 'L' 'layer' STLIST;\nENDAPS;\n" + kLine, "draw"},
      {"a second body of a layer begins no second layer",
       "BEGAPS 'L' 'layer' STLIST;\nBEGAPSBODY;\nBEGAPSBODY;\n" + kLine + "ENDAPS;\n", "layer(L|1) draw endlayer"},
      {"an end without a structure aborts nothing drawn before it", kLine + "ENDAPS;\n", "draw"},
  };
  for (const Case& c : cases) {
    ApsRun run(c.body);
    EXPECT_EQ(run.Log(), c.log) << c.what;
    // Checked apart from the log, so that an unbalanced begin or end is reported as such.
    EXPECT_EQ(run.port.openGroups, 0) << c.what;
    EXPECT_EQ(run.port.openLayers, 0) << c.what;
  }
}

TEST(ApplicationStructures, ApplicationDataReopensAClosedStructure) {
  // Has no body, so it begins no group by itself; the group in the logs below comes from the
  // application data alone. It is named by the key that was given, while 'Bolt' appears only in
  // the data.
  const std::string closed =
      "BEGAPS 'doc:part7' 'grobject' STLIST;\nAPSATTR 'name' \"14 1 'Bolt'\";\nENDAPS;\n";
  struct Case {
    const char* what;
    std::string body;
    std::string log;
  };
  const Case cases[] = {
      {"by the part after the last colon", closed + "APPLDATA 3285 'part7';\n" + kLine + "APPLDATA 3284 '';\n",
       "group(part7|grobject) data(apsid=doc:part7;name=Bolt) draw endgroup"},
      {"by the whole identifier", closed + "APPLDATA 3285 'doc:part7';\n" + kLine + "APPLDATA 3284 '';\n",
       "group(doc:part7|grobject) data(apsid=doc:part7;name=Bolt) draw endgroup"},
      {"an unknown key reopens nothing and its end closes nothing",
       closed + "APPLDATA 3285 'part8';\n" + kLine + "APPLDATA 3284 '';\n", "draw"},
      {"a key that is a prefix of an identifier is not it", closed + "APPLDATA 3285 'part';\n" + kLine, "draw"},
      {"the end closes only the group it opened",
       closed + "APPLDATA 3285 'part7';\nBEGAPS 'G' 'grobject' STLIST;\nBEGAPSBODY;\n" + kLine +
           "APPLDATA 3284 '';\nENDAPS;\nAPPLDATA 3284 '';\n",
       "group(part7|grobject) data(apsid=doc:part7;name=Bolt) group((null)|grobject) data(apsid=G) draw endgroup "
       "endgroup"},
      {"left open, it closes with the picture", closed + "APPLDATA 3285 'part7';\n" + kLine,
       "group(part7|grobject) data(apsid=doc:part7;name=Bolt) draw endgroup"},
  };
  for (const Case& c : cases) {
    ApsRun run(c.body);
    EXPECT_EQ(run.result, 1) << c.what;
    EXPECT_EQ(run.Log(), c.log) << c.what;
    EXPECT_EQ(run.port.openGroups, 0) << c.what;
  }
}

TEST(ApplicationStructures, AttributeValuesAsText) {
  struct Case {
    const char* what;
    std::string record;
    std::string value;
  };
  // A record gives a type, a count and that many values: "6 2 3 -4" holds two integers. For the
  // VDC case, 10 and 20 are measured from the centre at 500, giving -490 and -480, and the 30
  // without a partner is dropped.
  const Case cases[] = {
      {"several strings are quoted one by one", "14 2 'a' 'b'", " \"a\"  \"b\" "},
      {"integers and reals", "6 2 3 -4 12 1 1.5", "3 -4 1.500000 "},
      {"a real too large for a short buffer is written whole", "12 1 1e300", "1e300"},
      {"an odd VDC value has no partner", "16 3 10 20 30", "-490 -480 "},
      {"a behaviour word after an integer marker", "14 1 'x' 6 1 0 6 1 1 14 1 'lo hi'", "'x'"},
  };
  for (const Case& c : cases) {
    // The record stands between double quotes, so the strings inside it use single ones.
    ApsRun run("BEGAPS 'A' 'grobject' STLIST;\nAPSATTR 'note' \"" + c.record + "\";\nBEGAPSBODY;\n" + kLine +
               "ENDAPS;\n");
    ASSERT_EQ(run.result, 1) << c.what;
    // Entry 0 is the group and entry 1 its data, which is read by index below.
    ASSERT_GE(run.port.log.size(), 2u) << c.what;
    // For this case the expected value is just a marker: the real text is too long to write out,
    // so its shape is checked instead.
    if (c.value == "1e300") {
      // 301 digits before the point: the text has them all, then ".000000 ".
      const std::string& text = run.port.log[1];
      // Adding 5 steps over "note=" to the first digit.
      const size_t start = text.find("note=") + 5;
      EXPECT_EQ(text.find('.', start) - start, 301u) << c.what;
      // The last nine characters are the point, six zeros, a space and the bracket that closes the
      // log entry.
      EXPECT_EQ(text.substr(text.size() - 9), ".000000 )") << c.what;
      continue;
    }
    EXPECT_EQ(run.port.log[1], "data(apsid=A;note=" + c.value + ")") << c.what;
  }
}

TEST(ApplicationStructures, GroupsTheHostRefusesAreNotEnded) {
  // 300 levels, of which the host takes 100 (as the stand-in's port does);
  // the metafile ends only some of them.
  for (int ends : {300, 20, 0}) {
    std::string body;
    for (int i = 0; i < 300; ++i) body += "BEGAPS 'g" + std::to_string(i) + "' 'grobject' STLIST;\nBEGAPSBODY;\n";
    body += kLine;
    // ENDAPS closes the innermost level first. With 20 ends these are levels 299 down to 280,
    // which the host refused, so the 100 accepted groups must be closed at the end of the picture.
    // With 300 ends, 200 belong to refused groups; passing them on would take openGroups to -200.
    for (int i = 0; i < ends; ++i) body += "ENDAPS;\n";
    ApsRun run(body, 100);
    ASSERT_EQ(run.result, 1) << ends;
    EXPECT_EQ(run.port.openGroups, 0) << ends;
  }
}

}  // namespace
