/*
 * Exercises the XML wrapper: loading from file or text, XPath queries, building and saving, and
 * backup and restore. A WXmlDoc hands out WXmlNode objects, and these run queries that fill a
 * WXmlNodeList. Prefixes used in a query must first be bound on the document with
 * SetSelectionNamespaces. Loading reports failure through its result and leaves the document
 * unloaded.
 */
#include "host/mbkxml/xml_doc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/model/model_test_util.h"
#include "platform/wide_text.h"

namespace {

using host::WXmlDoc;
using host::WXmlNode;
using host::WXmlNodeList;
using host::WXPath;

std::u16string Wide(const std::filesystem::path& p) { return platform::Utf8ToUtf16(p.string()); }

std::vector<std::u16string> Names(const WXmlNodeList& list) {
  std::vector<std::u16string> names;
  for (const auto& n : list) names.push_back(n.GetName());
  return names;
}

TEST(XmlDoc, ExternalEntitiesAreNeitherFetchedNorExpanded) {
  TempFolder dir;
  const auto secret = dir.Write("secret.txt", "TOPSECRET");
  const auto dtd = dir.Write("evil.dtd", "<!ENTITY fromdtd 'DTDSECRET'>");
  const std::string uri = "file://" + secret.string();
  // The document names outside content in four ways: an external DTD, two general entities and a
  // parameter entity. Loading still has to succeed, with the references left unexpanded.
  const std::string doc =
      "<?xml version='1.0'?>\n"
      "<!DOCTYPE webcgm SYSTEM '" + dtd.string() + "' [\n"
      "  <!ENTITY ext SYSTEM '" + uri + "'>\n"
      "  <!ENTITY remote SYSTEM 'http://127.0.0.1:9/x'>\n"
      "  <!ENTITY % pe SYSTEM '" + uri + "'>\n"
      "]>\n"
      "<webcgm filename='a.cgm'><bindById apsid='a'>&ext;&remote;</bindById><para>x</para></webcgm>\n";
  const auto path = dir.Write("evil.xml", doc);

  WXmlDoc xml;
  ASSERT_TRUE(xml.Load(Wide(path)));
  WXmlNode root = xml.GetRootNode();
  EXPECT_EQ(root.GetName(), u"webcgm");
  WXmlNodeList nodes;
  ASSERT_TRUE(root.GetNodes(WXPath(u"bindById"), &nodes));
  ASSERT_EQ(nodes.GetCount(), 1u);
  const std::u16string text = nodes.GetItem(0).Value().GetString();
  EXPECT_EQ(text.find(u"SECRET"), std::u16string::npos);
  // Text could also turn up in a node other than the one queried above, so all text nodes are
  // searched, and then the serialized document.
  ASSERT_TRUE(root.GetNodes(WXPath(u"//text()"), &nodes));
  for (const auto& n : nodes) EXPECT_EQ(n.Value().GetString().find(u"SECRET"), std::u16string::npos);
  EXPECT_EQ(xml.GetXml().find("SECRET"), std::string::npos);
}

TEST(XmlDoc, InvalidDocumentsAreNotLoaded) {
  TempFolder dir;
  struct Case {
    const char* name;
    std::string content;
  };
  // The cases break well-formedness in different ways: no root, unclosed elements, text without an
  // element, and two roots.
  const Case cases[] = {{"empty.xml", ""}, {"cut.xml", "<webcgm><a>"}, {"text.xml", "just text"},
                        {"two.xml", "<a/><b/>"}};
  for (const auto& c : cases) {
    WXmlDoc xml;
    EXPECT_FALSE(xml.Load(Wide(dir.Write(c.name, c.content)))) << c.name;
    EXPECT_FALSE(xml.IsLoaded());
    // Without a document the root is an invalid node, which callers can test for.
    EXPECT_FALSE(xml.GetRootNode().IsValid());
  }
  WXmlDoc xml;
  EXPECT_FALSE(xml.Load(Wide(dir.path() / "missing.xml")));
  ASSERT_TRUE(xml.LoadXml(u"<ok/>"));
  EXPECT_FALSE(xml.LoadXml(u"<bad"));
  EXPECT_FALSE(xml.IsLoaded());  // a failed load leaves nothing of the old document
}

// The default namespace applies to the elements but not to their attributes, so apsid is found
// without a prefix while bindById is not.
TEST(XmlDoc, QueriesWithAndWithoutNamespaces) {
  WXmlDoc xml;
  ASSERT_TRUE(xml.LoadXml(
      u"<webcgm xmlns='http://www.w3.org/2009/webcgm' filename='A.cgm'>"
      u"<bindById apsid='one'><child c='1'/></bindById>"
      u"<grobject apsid='two'>note</grobject>"
      u"<bindById apsid='three'/></webcgm>"));
  WXmlNode root = xml.GetRootNode();
  // XPath does not treat namespace declarations as attributes, yet Attribute finds them by name.
  // The leading @ is optional, as the lookups of apsid further down show.
  EXPECT_EQ(root.Attribute(u"@xmlns").GetString(), u"http://www.w3.org/2009/webcgm");
  EXPECT_TRUE(root.Attribute(u"@xmlns").Exists());
  EXPECT_FALSE(root.Attribute(u"@xmlns:ns").Exists());
  EXPECT_EQ(root.Attribute(u"@filename").GetString(), u"A.cgm");
  EXPECT_FALSE(root.Attribute(u"@missing").Exists());
  EXPECT_TRUE(root.HasChildren());
  EXPECT_EQ(root.GetNumChildren(), 3u);

  // Elements in the default namespace need a bound prefix.
  WXmlNodeList nodes;
  EXPECT_FALSE(root.DoesNodeExist(WXPath(u"bindById")));
  // A query with an unbound prefix fails as a whole; it does not merely come back with no matches.
  EXPECT_FALSE(root.GetNodes(WXPath(u"//ns:bindById"), &nodes));  // unbound prefix
  ASSERT_TRUE(xml.SetSelectionNamespaces(u"xmlns:ns='http://www.w3.org/2009/webcgm'"));
  ASSERT_TRUE(root.DoesNodeExist(WXPath(u"//ns:bindById")));
  ASSERT_TRUE(root.GetNodes(WXPath(u"//ns:bindById"), &nodes));
  ASSERT_EQ(nodes.GetCount(), 2u);
  EXPECT_EQ(nodes.GetItem(1).Attribute(u"apsid").GetString(), u"three");

  WXmlNode first = nodes.GetItem(0);
  ASSERT_TRUE(first.GetNodes(WXPath(u"child::*"), &nodes));
  EXPECT_EQ(Names(nodes), (std::vector<std::u16string>{u"child"}));
  // The list that supplies the node also receives the result, so its old content is replaced by
  // the one attribute found.
  ASSERT_TRUE(nodes.GetItem(0).GetNodes(WXPath(u"@*"), &nodes));
  ASSERT_EQ(nodes.GetCount(), 1u);
  EXPECT_EQ(nodes.GetItem(0).GetName(), u"c");
  EXPECT_EQ(nodes.GetItem(0).Value().GetString(), u"1");

  ASSERT_TRUE(root.GetNodes(WXPath(u"ns:grobject"), &nodes));
  ASSERT_EQ(nodes.GetCount(), 1u);
  EXPECT_EQ(nodes.GetItem(0).Value().GetString(), u"note");
  // This element holds a child element and no text. Its value is then both empty and reported as
  // not existing.
  EXPECT_TRUE(first.Value().IsEmpty());
  EXPECT_FALSE(first.Value().Exists());

  EXPECT_FALSE(xml.SetSelectionNamespaces(u"xmlns:ns="));
  EXPECT_FALSE(root.GetNodes(WXPath(u"!!bad["), &nodes));
  // A query that cannot be parsed also empties the list, so no nodes of the previous query remain
  // in it.
  EXPECT_EQ(nodes.GetCount(), 0u);
}

TEST(XmlDoc, BareKeywordsSelectChildrenOfTheRoot) {
  WXmlDoc xml;
  // Here a prefix is declared but no default namespace, so the elements are in no namespace and
  // plain names match them.
  ASSERT_TRUE(xml.LoadXml(u"<webcgm xmlns:ns='urn:x'><bindById apsid='a'><bindById apsid='nested'/></bindById>"
                          u"<para apsid='b'/></webcgm>"));
  WXmlNode root = xml.GetRootNode();
  EXPECT_TRUE(root.Attribute(u"xmlns:ns").Exists());
  EXPECT_FALSE(root.Attribute(u"xmlns").Exists());
  WXmlNodeList nodes;
  ASSERT_TRUE(root.GetNodes(WXPath(u"bindById"), &nodes));
  // A bare name is a relative path that selects direct children, so the nested bindById is not
  // counted.
  ASSERT_EQ(nodes.GetCount(), 1u);
  EXPECT_EQ(nodes.GetItem(0).Attribute(u"@apsid").GetString(), u"a");
  EXPECT_FALSE(root.DoesNodeExist(WXPath(u"grobject")));
}

TEST(XmlDoc, BuildSaveAndLoadAgain) {
  TempFolder dir;
  WXmlDoc xml;
  ASSERT_TRUE(xml.LoadXml(u"<webcgm xmlns:ns='http://www.w3.org/2009/webcgm'/>"));
  WXmlNode root = xml.GetRootNode();
  EXPECT_FALSE(root.HasChildren());
  ASSERT_TRUE(root.SetAttribute(u"id", u"root-cgm"));
  // The value holds a non-ASCII letter and characters that XML has to escape. It must come back
  // unchanged after saving and loading.
  ASSERT_TRUE(root.SetAttribute(u"filename", u"T\u00E9st & <x>.cgm"));
  WXmlNode bind = root.AppendChild(u"bindById");
  ASSERT_TRUE(bind.IsValid());
  ASSERT_TRUE(bind.SetAttribute(u"apsid", u"FennetDraftonObject0"));
  WXmlNode a = bind.AppendChild(u"a");
  EXPECT_EQ(bind.FindChild(u"a"), a);
  EXPECT_FALSE(bind.FindChild(u"b").IsValid());
  ASSERT_TRUE(a.SetText(u"1 < 2 & 3"));
  // A blank is not allowed in an XML name. The element is refused with an invalid node and the
  // attribute with false.
  EXPECT_FALSE(bind.AppendChild(u"bad name").IsValid());
  EXPECT_FALSE(bind.SetAttribute(u"bad name", u"x"));

  const auto path = dir.path() / "out.xml";
  ASSERT_TRUE(xml.Save(Wide(path)));
  WXmlDoc back;
  ASSERT_TRUE(back.Load(Wide(path)));
  WXmlNode r = back.GetRootNode();
  EXPECT_EQ(r.Attribute(u"filename").GetString(), u"T\u00E9st & <x>.cgm");
  EXPECT_EQ(r.Attribute(u"xmlns:ns").GetString(), u"http://www.w3.org/2009/webcgm");
  WXmlNodeList nodes;
  ASSERT_TRUE(r.GetNodes(WXPath(u"bindById/a"), &nodes));
  ASSERT_EQ(nodes.GetCount(), 1u);
  EXPECT_EQ(nodes.GetItem(0).Value().GetString(), u"1 < 2 & 3");

  // Saving does not create missing folders, and a document with nothing loaded cannot be saved
  // either.
  EXPECT_FALSE(xml.Save(Wide(dir.path() / "no-such-folder" / "x.xml")));
  WXmlDoc empty;
  EXPECT_FALSE(empty.Save(Wide(dir.path() / "empty.xml")));
}

TEST(XmlDoc, CopiesBackupAndRestore) {
  WXmlDoc xml;
  ASSERT_TRUE(xml.LoadXml(u"<r><a/></r>"));
  // This node is taken before the backup and the restore, and it is used again after the document
  // has been released.
  WXmlNode oldRoot = xml.GetRootNode();
  ASSERT_TRUE(xml.Backup());
  xml.GetRootNode().AppendChild(u"b");
  EXPECT_EQ(xml.GetRootNode().GetNumChildren(), 2u);
  ASSERT_TRUE(xml.Restore());
  EXPECT_EQ(xml.GetRootNode().GetNumChildren(), 1u);

  WXmlDoc copy = xml;
  // Releasing the copy leaves the original loaded.
  copy.ReleaseDocument();
  EXPECT_FALSE(copy.IsLoaded());
  EXPECT_TRUE(xml.IsLoaded());
  xml.ReleaseDocument();
  EXPECT_EQ(oldRoot.GetName(), u"r");  // a node keeps its document alive
  WXmlDoc fresh;
  // Restore fails when no Backup was made before it.
  EXPECT_FALSE(fresh.Restore());
}

}  // namespace
