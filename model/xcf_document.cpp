/*
 * Adds WebCGM keyword lookups and an identifier index to the host's XML document, and finds XML
 * files in a metafile's folder. The keyword table fills two maps in the constructor, one from id
 * to name and one from name to kind. Bindings uses the names to build its XPath queries, runs them
 * once and keeps the result, so later lookups need no search of the tree.
 */
#include "model/xcf_document.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/wide_text.h"

namespace {

constexpr XcfKeyword kKeywords[kXcfKeywordCount] = {
    {0, u"webcgm", 0},          {1, u"filename", 0},         {2, u"xmlns", 0},
    {3, u"grobject", 0},        {4, u"para", 0},             {5, u"bindByName", 0},
    {6, u"apstargetname", 0},   {7, u"bindById", 0},         {8, u"apsid", 0},
    {9, u"layername", 0},       {10, u"layerdesc", 0},       {11, u"screentip", 0},
    {12, u"name", 0},           {13, u"content", 0},         {14, u"visibility", 0},
    {15, u"interactivity", 0},  {16, u"styleProperties", 0}, {17, u"text-size", 17},
    {18, u"fill-color", 0},     {19, u"intensity", 17},      {20, u"stroke-color", 0},
    {21, u"stroke-weight", 17}, {22, u"text-color", 0},      {23, u"text-font", 0},
    {24, u"raster-intensity", 0}, {25, u"Apstargetname", 0},
};

}  // namespace

const XcfKeyword* XcfKeywordTable() { return kKeywords; }

WCGMXcf::WCGMXcf() : host::WXmlDoc(0) {
  for (const auto& row : kKeywords) {
    namesById_.emplace(row.id, row.name);  // a key already present keeps its first value
    kindsByName_.emplace(row.name, row.kind);
  }
}

// The binding index is left out because its nodes belong to the other document's tree; the copy
// builds its own on first use.
WCGMXcf::WCGMXcf(const WCGMXcf& other)
    : host::WXmlDoc(other), namesById_(other.namesById_), kindsByName_(other.kindsByName_) {}

WCGMXcf& WCGMXcf::operator=(const WCGMXcf& other) {
  host::WXmlDoc::operator=(other);
  if (this != &other) {
    namesById_ = other.namesById_;
    kindsByName_ = other.kindsByName_;
    // The index refers to nodes of the tree just replaced and must be built again.
    bindings_.reset();
  }
  return *this;
}

namespace {

// One binding query and the attribute that names the structure it binds.
struct BindingQuery {
  XcfKeywordId element;
  XcfKeywordId attribute;
};
constexpr BindingQuery kBindingQueries[] = {
    {kXcfGrobject, kXcfApsid}, {kXcfPara, kXcfApsid}, {kXcfBindById, kXcfApsid}, {kXcfBindByName, kXcfApstargetname}};

}  // namespace

const XcfBindingIndex& WCGMXcf::Bindings() {
  // Built on the first call and then reused, also when it came out empty. Elements added to the
  // tree later are therefore not in it.
  if (bindings_) return *bindings_;
  auto index = std::make_shared<XcfBindingIndex>();
  const host::WXmlNode root = GetRootNode();
  if (root.IsValid() && root.HasChildren()) {
    // A root in the WebCGM namespace puts every element in it, so the
    // queries name the namespace; libxml2 keeps the declaration apart from
    // the attributes, and the root's own namespace is what tells.
    const bool inNamespace = !root.NamespaceUri().empty();
    if (inNamespace)
      SetSelectionNamespaces(u"xmlns:ns='" + std::u16string(kXcfNamespaceUri) + u"'");
    for (const BindingQuery& q : kBindingQueries) {
      const std::u16string element = GetNameForId(q.element);
      // In the namespace the query for para is //ns:para, otherwise plain para.
      const host::WXPath query(inNamespace ? u"//ns:" + element : element);
      const std::u16string attribute = std::u16string(u"@").append(GetNameForId(q.attribute));
      host::WXmlNodeList nodes;
      // A failed query only loses its own element type; the others still run.
      if (!root.GetNodes(query, &nodes)) continue;
      for (const host::WXmlNode& node : nodes) {
        const host::WXmlValueAccessor id = node.Attribute(attribute);
        // Elements without the attribute are skipped. Several elements may share an identifier, so
        // each key holds a list, and values of apsid and apstargetname go into the same map.
        if (!id.IsEmpty()) index->byIdentifier[id.GetString()].push_back(node);
      }
    }
  }
  bindings_ = std::move(index);
  return *bindings_;
}

std::u16string WCGMXcf::GetNameForId(int32_t id) const {
  auto it = namesById_.find(id);
  return it == namesById_.end() ? std::u16string() : it->second;
}

int32_t WCGMXcf::GetKindForName(const std::u16string& name) const {
  auto it = kindsByName_.find(name);
  // An unknown name gets 0, the same kind as most rows of the table.
  return it == kindsByName_.end() ? 0 : it->second;
}

int FindXmlFilesBeside(const std::u16string& path, std::vector<std::u16string>* out) {
  namespace fs = std::filesystem;
  const size_t slash = path.find_last_of(u'/');
  // The slash stays on, so maps/a.cgm gives maps/ and results such as maps/b.xml. A path without a
  // slash searches the current folder, and its results carry no prefix.
  const std::u16string folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
  const fs::path dir(platform::Utf16ToUtf8(folder.empty() ? std::u16string(u".") : folder));

  std::vector<std::u16string> found;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // Errors go to ec instead of being thrown: a folder that cannot be read ends the loop, and the
  // function still returns 1.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc) || typeEc) continue;
    const std::string name = it->path().filename().string();
    // The comparison is case-sensitive, so a name ending in .XML is passed over.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0) continue;
    found.push_back(folder + platform::Utf8ToUtf16(name));
  }
  // Directory order is arbitrary here; a sorted list makes the choice stable.
  std::sort(found.begin(), found.end());
  // Appended behind what the caller already has; only the new names are sorted.
  out->insert(out->end(), found.begin(), found.end());
  return 1;
}
