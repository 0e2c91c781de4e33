/*
 * Checks what a document holds right after construction, what a reset for export changes, and
 * which objects it owns. Construction resets the default state and default picture but leaves the
 * current ones and the metafile's own fields blank. The export reset then fills those with values
 * that differ from the descriptors' own resets. Companion data and open structures are put into
 * the document and must survive, or be freed, independently of the caller.
 */
#include "model/document.h"

#include <gtest/gtest.h>

namespace {

TEST(Document, ConstructionModes) {
  WCGMDocument own(0), library(1);
  EXPECT_EQ(own.mode(), 0);
  EXPECT_EQ(library.mode(), 1);
  EXPECT_EQ(own.firstPicture, 1u);
  EXPECT_EQ(own.textRunCounter, -1);
  EXPECT_EQ(own.fontMapSession.mode, -1);
  EXPECT_EQ(own.copyDefaultsAtBeginPicture, 1u);
  EXPECT_EQ(own.stringEncoding, kCgmStringCodePage);
  // The font matcher and the metafile point back to the document that contains them, so they
  // depend on its address.
  EXPECT_EQ(own.fontMatch.owner(), &own);
  EXPECT_EQ(own.metafile.owner(), &own);
  ASSERT_NE(own.fontMatch.defaultFont, nullptr);
  EXPECT_EQ(own.fontMatch.defaultFont->name, u"Avant Garde Book BT");
  EXPECT_EQ(own.fontMatch.defaultFont->styleFlags, 0x40u);
  EXPECT_EQ(own.fontMatch.defaultFont->found, false);
  EXPECT_EQ(own.fontMatch.textFontIndex, 1u);
}

TEST(Document, DefaultsAreResetButTheCurrentStateIsNot) {
  WCGMDocument doc(0);
  EXPECT_EQ(doc.metafile.defaultState.colourTableCount(), 25u);
  // This one bundle comes from the reset during construction, so an explicit metafile reset later
  // brings the default picture to two.
  EXPECT_EQ(doc.metafile.defaultPicture.lineBundles.size(), 1u);
  EXPECT_EQ(doc.currentState.colourTableCount(), 0u);
  EXPECT_TRUE(doc.currentPicture.lineBundles.empty());
  EXPECT_EQ(doc.metafile.version, 0u);
  EXPECT_EQ(doc.metafile.maxColourIndex, 0);
  EXPECT_TRUE(doc.metafile.elementList.empty());
  EXPECT_EQ(doc.metafile.maxVdcExtent[2].r, 0.0);
}

TEST(Document, ResetToDefaultsForExport) {
  WCGMDocument doc(0);
  // The fields are given non-default values first, so that the checks after the reset cannot pass
  // on values left from construction.
  doc.pathPieces.push_back(PathPiece{});
  doc.tileArray.tileCounter = 5;
  doc.insideDefaults = 1;
  doc.textRunCounter = 3;
  doc.vdcToHost = Matrix2x3{2, 0, 0, 0, 2, 0};
  doc.currentPicture.Reset();
  doc.ResetToDefaults();

  EXPECT_EQ(doc.currentState.colourTableCount(), 25u);
  const MetafileDescriptor& m = doc.metafile;
  EXPECT_EQ(m.version, 1u);
  EXPECT_EQ(m.vdcType, kCgmVdcReal);
  EXPECT_EQ(m.descriptionU32, 3u);
  EXPECT_EQ(m.descriptionReal, 3.0);
  // Differs from the 63 that the metafile's own Reset sets. The extent below is likewise 0 instead
  // of 254000, so the two resets are not interchangeable.
  EXPECT_EQ(m.maxColourIndex, 18);
  EXPECT_EQ(m.charCodingAnnouncer, 1u);
  EXPECT_EQ(m.maxVdcExtent[2].r, 0.0);
  const PictureDescriptor& p = doc.currentPicture;
  EXPECT_EQ(p.scaleMode, 1u);
  EXPECT_EQ(p.metricScaleFactor, 0.0254);
  EXPECT_EQ(p.colourSelectionMode, 1u);
  EXPECT_EQ(p.vdcExtent[2].tag, kCgmVdcInteger);
  EXPECT_EQ(p.vdcExtent[2].i, 0);
  // The single entry comes from the picture reset before the call. A second one here would mean
  // that the export reset had run the picture's Reset, which appends.
  EXPECT_EQ(p.lineBundles.size(), 1u);  // bundle tables left as they are
  EXPECT_EQ(doc.vdcToHost, Matrix2x3::Identity());
  EXPECT_TRUE(doc.pathPieces.empty());
  EXPECT_EQ(doc.tileArray.tileCounter, 0u);
  EXPECT_EQ(doc.insideDefaults, 0u);
  EXPECT_EQ(doc.textRunCounter, -1);

  // The element list is appended to and not replaced, so a second call leaves the same pair in it
  // twice.
  doc.ResetToDefaults();
  ASSERT_EQ(doc.metafile.elementList.size(), 2u);
  EXPECT_EQ(doc.metafile.elementList[1], (std::pair<uint32_t, uint32_t>{1, 97}));
}

TEST(Document, XcfOfADocumentWithoutXcfFile) {
  WCGMDocument doc(0);
  WCGMXcf xcf = doc.GetXcf();
  EXPECT_FALSE(xcf.IsLoaded());
  // The name table is available even though no XML was loaded, so looking up names does not depend
  // on IsLoaded.
  EXPECT_EQ(xcf.NamesById().size(), 26u);
  EXPECT_EQ(xcf.GetNameForId(kXcfBindById), u"bindById");

  WCGMXcf loaded;
  ASSERT_TRUE(loaded.LoadXml(u"<webcgm filename='a.cgm'><bindById apsid='x'/></webcgm>"));
  doc.SetXcf(loaded);
  EXPECT_TRUE(doc.xcf.IsLoaded());
  loaded.ReleaseDocument();
  EXPECT_TRUE(doc.xcf.IsLoaded());  // the document holds its own copy
  EXPECT_EQ(doc.GetXcf().GetRootNode().Attribute(u"@filename").GetString(), u"a.cgm");
}

TEST(Document, OwnsItsOpenStructures) {
  // The leak checker verifies that the document frees what it holds.
  WCGMDocument doc(0);
  for (int i = 0; i < 3; ++i) {
    auto rec = std::make_unique<ApsRecord>();
    rec->identifier = {'a', 'b'};
    rec->attributes.push_back(ApsAttribute{u"name", u"", u"webcgm", u"v", 0, u"NONE", u"General"});
    doc.apsStack.push_back(std::move(rec));
  }
  doc.pendingObjectData = std::make_unique<ApsRecord>();
  doc.currentState.Reset();
  // Declared after doc and so destroyed before it. The document's destructor must therefore not
  // read or free the pointer passed below.
  std::vector<uint8_t> cells(4, 1);
  doc.currentState.SetPatternTableEntry(CgmPatternTable{0, 1, 2, 2, 8, 4, cells.data(), 1},
                                        HostImageHandle(new int(3), [](void* p) { delete static_cast<int*>(p); }));
  // The loop never sets state, so 3 is the value a new record starts with.
  EXPECT_EQ(doc.apsStack.back()->state, 3u);
}

}  // namespace
