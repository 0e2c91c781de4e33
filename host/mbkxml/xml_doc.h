// The host XML library: documents, nodes, node lists, XPath queries with
// namespaces, value accessors and saving. On libxml2; loading never touches
// the network, never loads a DTD and never expands or fetches entities.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/mbkxml/host_api.h"

namespace host {

class WXmlDoc;
class WXmlNodeList;
struct XmlDocState;  // the libxml2 document with its selection namespaces

// Something whose state can be saved and put back.
class HOST_API IBackupRestorable {
 public:
  virtual ~IBackupRestorable();
  virtual bool Backup() = 0;
  virtual bool Restore() = 0;
};

// A value that may be absent: an attribute's or a node's text.
class HOST_API WXmlValueAccessor {
 public:
  WXmlValueAccessor() = default;
  explicit WXmlValueAccessor(std::u16string value) : value_(std::move(value)) {}

  bool Exists() const { return value_.has_value(); }
  bool IsEmpty() const { return !value_ || value_->empty(); }
  // The empty text when absent.
  std::u16string GetString() const { return value_.value_or(std::u16string()); }

 private:
  std::optional<std::u16string> value_;
};

// An XPath expression.
class HOST_API WXPath {
 public:
  WXPath() = default;
  explicit WXPath(std::u16string expression) : expression_(std::move(expression)) {}
  const std::u16string& Expression() const { return expression_; }

 private:
  std::u16string expression_;
};

// An element or attribute of a document; keeps its document alive. A node
// made by the default constructor is invalid and answers nothing.
class HOST_API WXmlNode {
 public:
  WXmlNode() = default;

  bool IsValid() const { return node_ != nullptr; }
  // The qualified name ("prefix:local" for a prefixed element).
  std::u16string GetName() const;
  // The URI of the element's or attribute's namespace; empty for none.
  std::u16string NamespaceUri() const;
  // An attribute by name, with or without a leading "@". The names "xmlns"
  // and "xmlns:prefix" give the namespace declarations of the element.
  WXmlValueAccessor Attribute(std::u16string_view name) const;
  // The element's own text (its text and CDATA children, not those of its
  // descendants), or an attribute's value; absent when there is none.
  WXmlValueAccessor Value() const;
  // Children that are elements or hold text other than blanks.
  bool HasChildren() const;
  size_t GetNumChildren() const;

  // XPath queries relative to this node, under the document's selection
  // namespaces. GetNodes replaces the list; false when the expression is
  // invalid or the node is not.
  bool DoesNodeExist(const WXPath& path) const;
  bool GetNodes(const WXPath& path, WXmlNodeList* out) const;

  // Building a document.
  WXmlNode AppendChild(std::u16string_view name);
  // The first child element of that name, or an invalid node.
  WXmlNode FindChild(std::u16string_view name) const;
  bool SetAttribute(std::u16string_view name, std::u16string_view value);
  bool SetText(std::u16string_view text);

  friend bool operator==(const WXmlNode& a, const WXmlNode& b) { return a.node_ == b.node_; }

 private:
  friend class WXmlDoc;
  WXmlNode(std::shared_ptr<XmlDocState> doc, void* node) : doc_(std::move(doc)), node_(node) {}

  std::shared_ptr<XmlDocState> doc_;
  void* node_ = nullptr;  // xmlNode or xmlAttr
};

class HOST_API WXmlNodeList {
 public:
  size_t GetCount() const { return nodes_.size(); }
  const WXmlNode& GetItem(size_t i) const { return nodes_.at(i); }
  auto begin() const { return nodes_.begin(); }
  auto end() const { return nodes_.end(); }
  void Clear() { nodes_.clear(); }
  void Append(WXmlNode node) { nodes_.push_back(std::move(node)); }

 private:
  std::vector<WXmlNode> nodes_;
};

// A document. Copies are deep: a copy loaded or changed leaves the original
// as it was.
class HOST_API WXmlDoc : public IBackupRestorable {
 public:
  explicit WXmlDoc(int flags = 0);
  WXmlDoc(const WXmlDoc& other);
  WXmlDoc& operator=(const WXmlDoc& other);
  WXmlDoc(WXmlDoc&& other) noexcept;
  WXmlDoc& operator=(WXmlDoc&& other) noexcept;
  ~WXmlDoc() override;

  // From a file or from text. On failure the document is empty (not loaded).
  // A file is read only when it is a regular file of at most maxBytes.
  bool Load(std::u16string_view path);
  bool Load(std::u16string_view path, int64_t maxBytes);
  bool LoadXml(std::u16string_view text);
  // Writes the whole document (UTF-8, indented); false when nothing is
  // loaded or the file could not be written in full.
  bool Save(std::u16string_view path) const;
  // The document as UTF-8 text, empty when nothing is loaded.
  std::string GetXml() const;

  bool IsLoaded() const;
  WXmlNode GetRootNode() const;
  // Declarations in the form "xmlns:p='uri' xmlns:q=\"uri\"" that the XPath
  // queries of this document use; false when they do not parse.
  bool SetSelectionNamespaces(std::u16string_view declarations);
  void ReleaseDocument();

  // Saves a copy of the document to Restore later.
  bool Backup() override;
  bool Restore() override;

 private:
  std::shared_ptr<XmlDocState> state_;
  std::shared_ptr<XmlDocState> backup_;
};

}  // namespace host
