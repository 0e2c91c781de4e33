/*
 * Wraps libxml2 trees in document and node classes. A document owns an XmlDocState, and each node
 * carries the state it came from together with a raw pointer into that tree. Loading, releasing
 * and restoring put a new state in place instead of altering the old one, so nodes taken earlier
 * go on referring to the old tree. The document methods use state_ without a null test, which is
 * why even a moved-from document is given an empty state.
 */
#include "host/mbkxml/xml_doc.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <mutex>

#include "platform/file.h"
#include "platform/wide_text.h"

namespace host {

struct XmlDocState {
  xmlDocPtr doc = nullptr;
  // Used only to resolve prefixes in XPath expressions; the tree itself does not contain them.
  std::vector<std::pair<std::string, std::string>> namespaces;  // prefix, URI

  XmlDocState() = default;
  // A copied state would free the same tree twice; DeepCopy is the way to duplicate one.
  XmlDocState(const XmlDocState&) = delete;
  XmlDocState& operator=(const XmlDocState&) = delete;
  ~XmlDocState() {
    if (doc) xmlFreeDoc(doc);
  }
};

namespace {

// Files name no other file that the parser may open: every external entity,
// DTD or schema request is refused, whatever the options of a parse.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void QuietStructuredError(void*, xmlErrorPtr) {}
void QuietGenericError(void*, const char*, ...) {}

void InitOnce() {
  static std::once_flag once;
  // The entity loader is a setting of the whole process, so it also applies to other users of
  // libxml2 there.
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  });
}

// Suppresses libxml2's messages on this thread while a call runs.
class QuietErrors {
 public:
  QuietErrors() {
    xmlSetStructuredErrorFunc(nullptr, QuietStructuredError);
    xmlSetGenericErrorFunc(nullptr, QuietGenericError);
  }
  // This resets the handlers to the library defaults, not to earlier ones. A nested object would
  // therefore end the silence of the outer one.
  ~QuietErrors() {
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSetGenericErrorFunc(nullptr, nullptr);
  }
};

// No network, no DTD loading, no entity substitution (entity references stay
// references); blank text between elements is dropped.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The pointer is good only while s lives unchanged; a temporary argument lasts until the end of
// the full expression.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
std::string Utf8(std::u16string_view s) { return platform::Utf16ToUtf8(s); }
// Copies the text and does not free s, so a string that libxml2 allocated still has to be released
// by the caller.
std::u16string Wide(const xmlChar* s) {
  return s ? platform::Utf8ToUtf16(reinterpret_cast<const char*>(s)) : std::u16string();
}

std::shared_ptr<XmlDocState> Parse(const std::string& bytes, const char* encoding) {
  InitOnce();
  QuietErrors quiet;
  // xmlReadMemory takes the length as an int, so anything longer is refused before the cast.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, encoding, kParseOptions);
  if (!doc) return nullptr;
  // A tree without a root element is refused, so a successful parse always has a root to offer.
  if (!xmlDocGetRootElement(doc)) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  auto state = std::make_shared<XmlDocState>();
  state->doc = doc;
  return state;
}

// The namespaces are copied even when there is no tree, and a null source gives an empty state.
// Nodes of the source do not refer to the copy.
std::shared_ptr<XmlDocState> DeepCopy(const std::shared_ptr<XmlDocState>& src) {
  auto state = std::make_shared<XmlDocState>();
  if (src) {
    state->namespaces = src->namespaces;
    if (src->doc) {
      state->doc = xmlCopyDoc(src->doc, 1);
      if (!state->doc) throw std::bad_alloc();
    }
  }
  return state;
}

xmlNodePtr AsNode(void* p) { return static_cast<xmlNodePtr>(p); }

// Uses the prefix as the document spells it, so two prefixes for the same URI give different
// names.
std::u16string QualifiedName(const xmlChar* name, xmlNsPtr ns) {
  std::u16string q;
  if (ns && ns->prefix) q = Wide(ns->prefix) + u":";
  return q + Wide(name);
}

bool IsBlank(const xmlChar* s) {
  if (!s) return true;
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') return false;
  return true;
}

// Comments and processing instructions do not count, nor does text made up only of blanks.
bool CountsAsChild(xmlNodePtr c) {
  if (c->type == XML_ELEMENT_NODE) return true;
  if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) return !IsBlank(c->content);
  return false;
}

// Splits "p:local" into the namespace of p in scope at node and local.
std::pair<xmlNsPtr, std::string> ResolvePrefixed(xmlDocPtr doc, xmlNodePtr node, const std::string& name) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos) return {nullptr, name};
  const std::string prefix = name.substr(0, colon);
  // The search climbs from node through its ancestors. The namespace found belongs to the tree and
  // must not be freed here.
  xmlNsPtr ns = xmlSearchNs(doc, node, X(prefix));
  // With an undeclared prefix the whole name is kept, so "p:a" becomes a plain name containing a
  // colon.
  return {ns, ns ? name.substr(colon + 1) : name};
}

}  // namespace

IBackupRestorable::~IBackupRestorable() = default;

// ---- Nodes --------------------------------------------------------------------

std::u16string WXmlNode::GetName() const {
  if (!node_) return {};
  xmlNodePtr n = AsNode(node_);
  switch (n->type) {
    case XML_ELEMENT_NODE: return QualifiedName(n->name, n->ns);
    // libxml2 passes attributes around as node pointers; the type field tells when the cast back
    // is right.
    case XML_ATTRIBUTE_NODE: {
      auto* a = reinterpret_cast<xmlAttrPtr>(n);
      return QualifiedName(a->name, a->ns);
    }
    case XML_TEXT_NODE: return u"#text";
    case XML_CDATA_SECTION_NODE: return u"#cdata-section";
    case XML_COMMENT_NODE: return u"#comment";
    default: return Wide(n->name);
  }
}

std::u16string WXmlNode::NamespaceUri() const {
  if (!node_) return {};
  xmlNodePtr n = AsNode(node_);
  xmlNsPtr ns = nullptr;
  if (n->type == XML_ELEMENT_NODE) ns = n->ns;
  else if (n->type == XML_ATTRIBUTE_NODE) ns = reinterpret_cast<xmlAttrPtr>(n)->ns;
  return ns ? Wide(ns->href) : std::u16string();
}

WXmlValueAccessor WXmlNode::Attribute(std::u16string_view name) const {
  if (!node_ || AsNode(node_)->type != XML_ELEMENT_NODE) return {};
  xmlNodePtr n = AsNode(node_);
  // The XPath spelling "@id" is accepted as well as "id".
  if (!name.empty() && name.front() == u'@') name.remove_prefix(1);
  const std::string key = Utf8(name);
  // libxml2 keeps namespace declarations in nsDef, apart from the attributes, so they need a
  // search of their own. "xmlns:a" looks for the prefix "a", and "xmlns" for the declaration
  // without one.
  if (key == "xmlns" || key.rfind("xmlns:", 0) == 0) {
    const std::string prefix = key == "xmlns" ? std::string() : key.substr(6);
    for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
      const std::string p = ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : "";
      if (p == prefix) return WXmlValueAccessor(Wide(ns->href));
    }
    return {};
  }
  const std::u16string wanted(name);
  for (xmlAttrPtr a = n->properties; a; a = a->next) {
    if (QualifiedName(a->name, a->ns) != wanted) continue;
    // xmlNodeGetContent returns a new string, which must go back through xmlFree after it is
    // copied.
    xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
    WXmlValueAccessor value(Wide(v));
    xmlFree(v);
    return value;
  }
  return {};
}

WXmlValueAccessor WXmlNode::Value() const {
  if (!node_) return {};
  xmlNodePtr n = AsNode(node_);
  if (n->type == XML_ATTRIBUTE_NODE || n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
    xmlChar* v = xmlNodeGetContent(n);
    WXmlValueAccessor value(Wide(v));
    xmlFree(v);
    return value;
  }
  if (n->type != XML_ELEMENT_NODE) return {};
  // Sets an element with no text at all apart from one whose text is empty. Only direct text is
  // joined: <a>x<b>y</b>z</a> gives "xz".
  bool any = false;
  std::string text;
  for (xmlNodePtr c = n->children; c; c = c->next)
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content) {
      any = true;
      text += reinterpret_cast<const char*>(c->content);
    }
  if (!any) return {};
  return WXmlValueAccessor(platform::Utf8ToUtf16(text));
}

bool WXmlNode::HasChildren() const { return GetNumChildren() > 0; }

size_t WXmlNode::GetNumChildren() const {
  if (!node_ || AsNode(node_)->type != XML_ELEMENT_NODE) return 0;
  size_t count = 0;
  for (xmlNodePtr c = AsNode(node_)->children; c; c = c->next)
    if (CountsAsChild(c)) ++count;
  return count;
}

bool WXmlNode::GetNodes(const WXPath& path, WXmlNodeList* out) const {
  // Cleared first, so a failed call does not leave earlier results behind.
  out->Clear();
  if (!node_ || !doc_ || !doc_->doc) return false;
  QuietErrors quiet;
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc_->doc);
  if (!ctx) return false;
  // Relative expressions start at this node, while those beginning with '/' start at the top of
  // the document.
  ctx->node = AsNode(node_);
  // Only prefixes set through SetSelectionNamespaces are registered; a prefix that is merely
  // declared in the document is unknown to the expression.
  for (const auto& [prefix, uri] : doc_->namespaces) xmlXPathRegisterNs(ctx, X(prefix), X(uri));
  const std::string expr = Utf8(path.Expression());
  xmlXPathObjectPtr result = xmlXPathEvalExpression(X(expr), ctx);
  // True means that the expression could be evaluated. One that matches nothing, or yields a
  // number or string, also gives true with an empty list.
  bool ok = result != nullptr;
  if (result && result->type == XPATH_NODESET && result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlNodePtr found = result->nodesetval->nodeTab[i];
      if (!found || found->type == XML_NAMESPACE_DECL) continue;  // namespace nodes are copies
      out->Append(WXmlNode(doc_, found));
    }
  }
  // Frees the result set but not the tree nodes it lists, so those in out remain usable.
  if (result) xmlXPathFreeObject(result);
  xmlXPathFreeContext(ctx);
  return ok;
}

bool WXmlNode::DoesNodeExist(const WXPath& path) const {
  WXmlNodeList list;
  return GetNodes(path, &list) && list.GetCount() > 0;
}

WXmlNode WXmlNode::AppendChild(std::u16string_view name) {
  if (!node_ || AsNode(node_)->type != XML_ELEMENT_NODE || name.empty()) return {};
  xmlNodePtr parent = AsNode(node_);
  const auto [ns, local] = ResolvePrefixed(doc_->doc, parent, Utf8(name));
  // xmlValidateName answers 0 for a valid name. xmlNewDocNode does not check, so a bad name would
  // end up in the saved text.
  if (xmlValidateName(X(local), 0) != 0) return {};
  xmlNodePtr child = xmlNewDocNode(doc_->doc, ns, X(local), nullptr);
  if (!child) return {};
  // From here on the parent's tree owns the child.
  xmlAddChild(parent, child);
  return WXmlNode(doc_, child);
}

// Looks at direct children only and returns the first whose name matches, prefix included.
WXmlNode WXmlNode::FindChild(std::u16string_view name) const {
  if (!node_ || AsNode(node_)->type != XML_ELEMENT_NODE) return {};
  for (xmlNodePtr c = AsNode(node_)->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && QualifiedName(c->name, c->ns) == name) return WXmlNode(doc_, c);
  return {};
}

bool WXmlNode::SetAttribute(std::u16string_view name, std::u16string_view value) {
  if (!node_ || AsNode(node_)->type != XML_ELEMENT_NODE || name.empty()) return false;
  xmlNodePtr n = AsNode(node_);
  const std::string key = Utf8(name);
  const std::string v = Utf8(value);
  if (key == "xmlns" || key.rfind("xmlns:", 0) == 0) {
    const std::string prefix = key == "xmlns" ? std::string() : key.substr(6);
    // An existing declaration is changed in place, so elements and attributes that point to it
    // move to the new URI as well.
    for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
      const std::string p = ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : "";
      if (p == prefix) {
        xmlFree(const_cast<xmlChar*>(ns->href));
        ns->href = xmlStrdup(X(v));
        return ns->href != nullptr;
      }
    }
    // A null prefix declares the default namespace.
    return xmlNewNs(n, X(v), prefix.empty() ? nullptr : X(prefix)) != nullptr;
  }
  const auto [ns, local] = ResolvePrefixed(doc_->doc, n, key);
  if (xmlValidateName(X(local), 0) != 0) return false;
  // An attribute of the same name and namespace gets the new value; no second one is added.
  return xmlSetNsProp(n, ns, X(local), X(v)) != nullptr;
}

bool WXmlNode::SetText(std::u16string_view text) {
  if (!node_ || AsNode(node_)->type != XML_ELEMENT_NODE) return false;
  xmlNodePtr n = AsNode(node_);
  // Frees the old children, so a node taken for one of them must not be used afterwards. The text
  // is added separately because xmlNodeSetContent would read '&' as the start of an entity
  // reference, whereas xmlNodeAddContentLen takes it literally.
  xmlNodeSetContent(n, nullptr);
  const std::string t = Utf8(text);
  xmlNodeAddContentLen(n, X(t), static_cast<int>(t.size()));
  return true;
}

// ---- Documents ----------------------------------------------------------------

WXmlDoc::WXmlDoc(int) : state_(std::make_shared<XmlDocState>()) {}
// Copies the current tree and namespaces, but not the backup.
WXmlDoc::WXmlDoc(const WXmlDoc& other) : state_(DeepCopy(other.state_)) {}
WXmlDoc& WXmlDoc::operator=(const WXmlDoc& other) {
  if (this != &other) state_ = DeepCopy(other.state_);
  return *this;
}
WXmlDoc::WXmlDoc(WXmlDoc&& other) noexcept
    : state_(std::exchange(other.state_, std::make_shared<XmlDocState>())), backup_(std::move(other.backup_)) {}
WXmlDoc& WXmlDoc::operator=(WXmlDoc&& other) noexcept {
  if (this != &other) {
    state_ = std::exchange(other.state_, std::make_shared<XmlDocState>());
    backup_ = std::move(other.backup_);
  }
  return *this;
}
WXmlDoc::~WXmlDoc() = default;

bool WXmlDoc::Load(std::u16string_view path) { return Load(path, INT32_MAX); }

bool WXmlDoc::Load(std::u16string_view path, int64_t maxBytes) {
  // The old tree goes first, so a failed load leaves the document empty; the selection namespaces
  // survive.
  ReleaseDocument();
  platform::UniqueFile file(platform::OpenForRead(path));
  if (!file.valid()) return false;
  const int64_t size = platform::FileSize(file.get());
  if (size < 0 || size > INT32_MAX || size > maxBytes) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  uint64_t got = 0;
  if (size > 0 && !platform::ReadFile(file.get(), bytes.data(), bytes.size(), &got)) return false;
  bytes.resize(static_cast<size_t>(got));
  // With no encoding given, the parser goes by the byte order mark or the XML declaration.
  auto parsed = Parse(bytes, nullptr);
  if (!parsed) return false;
  parsed->namespaces = state_->namespaces;
  state_ = std::move(parsed);
  return true;
}

bool WXmlDoc::LoadXml(std::u16string_view text) {
  ReleaseDocument();
  // The text has just been converted to UTF-8, so this must override whatever encoding its own
  // declaration names.
  auto parsed = Parse(Utf8(text), "UTF-8");
  if (!parsed) return false;
  parsed->namespaces = state_->namespaces;
  state_ = std::move(parsed);
  return true;
}

std::string WXmlDoc::GetXml() const {
  if (!state_->doc) return {};
  xmlChar* mem = nullptr;
  int size = 0;
  // The final 1 asks for indented output. That works on parsed documents because blank text
  // between elements was dropped on reading.
  xmlDocDumpFormatMemoryEnc(state_->doc, &mem, &size, "UTF-8", 1);
  std::string out = mem && size > 0 ? std::string(reinterpret_cast<const char*>(mem), static_cast<size_t>(size)) : "";
  xmlFree(mem);
  return out;
}

bool WXmlDoc::Save(std::u16string_view path) const {
  const std::string text = GetXml();
  // Tested before the file is opened, so saving an empty document leaves an existing file alone.
  if (text.empty()) return false;
  platform::UniqueFile file(platform::CreateAlways(path));
  if (!file.valid()) return false;
  return platform::WriteFile(file.get(), text.data(), text.size());
}

bool WXmlDoc::IsLoaded() const { return state_->doc != nullptr; }

WXmlNode WXmlDoc::GetRootNode() const {
  if (!state_->doc) return {};
  xmlNodePtr root = xmlDocGetRootElement(state_->doc);
  return root ? WXmlNode(state_, root) : WXmlNode();
}

// Reads a list such as xmlns:a='u' xmlns:b="v". For the first item the prefix starts at 6, '=' is
// at 7 and the quotes are at 8 and 10, so scanning resumes at 11. Blanks around '=' are refused.
bool WXmlDoc::SetSelectionNamespaces(std::u16string_view declarations) {
  std::vector<std::pair<std::string, std::string>> parsed;
  const std::string s = Utf8(declarations);
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  };
  for (skipBlanks(); i < s.size(); skipBlanks()) {
    if (s.compare(i, 6, "xmlns:") != 0) return false;
    i += 6;
    const size_t eq = s.find('=', i);
    if (eq == std::string::npos || eq == i) return false;
    const std::string prefix = s.substr(i, eq - i);
    i = eq + 1;
    if (i >= s.size() || (s[i] != '\'' && s[i] != '"')) return false;
    const char quote = s[i++];
    const size_t close = s.find(quote, i);
    if (close == std::string::npos) return false;
    parsed.emplace_back(prefix, s.substr(i, close - i));
    i = close + 1;
  }
  // Replaced only once the whole string has parsed, so a malformed list keeps the old one; an
  // empty string clears it. Since the state is changed in place, nodes already taken use the new
  // prefixes too.
  state_->namespaces = std::move(parsed);
  return true;
}

void WXmlDoc::ReleaseDocument() {
  auto fresh = std::make_shared<XmlDocState>();
  fresh->namespaces = state_ ? state_->namespaces : decltype(fresh->namespaces){};
  state_ = std::move(fresh);
}

bool WXmlDoc::Backup() {
  // A deep copy, so later edits do not reach it. A second call replaces the first backup.
  backup_ = DeepCopy(state_);
  return true;
}

bool WXmlDoc::Restore() {
  if (!backup_) return false;
  // Copies the backup instead of handing it over, so it stays unchanged and can be restored again.
  state_ = DeepCopy(backup_);
  return true;
}

}  // namespace host
