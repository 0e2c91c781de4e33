// The XML companion file of an export: one bindById entry per application
// structure written, kept in memory and saved once when the export has
// succeeded. Names that come from host data are made into valid XML names,
// values are escaped, and characters XML cannot hold are dropped, so that
// the file is always well-formed.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class XcfWriter {
 public:
  class Element {
   public:
    explicit Element(std::u16string name) : name_(std::move(name)) {}
    // Sets an attribute; a name that becomes the same XML name as another
    // attribute's gets a numbered suffix so that neither is lost.
    // original is the host's name the attribute came from, when it differs.
    void Set(std::u16string_view name, std::u16string_view value, std::u16string_view original = {});
    // The child of that name, made when there is none yet.
    Element* Child(std::u16string_view name);
    // A new child, even when one of that name exists.
    Element* Append(std::u16string_view name);
    void Write(std::string* out, int depth) const;
    void WriteChildren(std::string* out, int depth) const;
    bool HasChildren() const { return !children_.empty(); }

   private:
    std::u16string name_;
    std::vector<std::pair<std::string, std::string>> attributes_;  // XML name, escaped UTF-8 value
    std::map<std::u16string, size_t> byOriginal_;                  // host name -> index in attributes_
    std::vector<std::unique_ptr<Element>> children_;
    std::map<std::u16string, Element*> childByName_;
  };

  // The root with its version; false for an empty version.
  bool Begin(std::u16string_view version);
  bool Started() const { return root_ != nullptr; }
  // A new bindById entry, in the order of their structures.
  Element* AddBinding(std::u16string_view apsid);
  size_t Bindings() const { return bindings_; }
  // The whole document, for the named metafile.
  std::string Serialize(std::u16string_view fileName) const;
  // Written to a temporary file beside path and renamed over it.
  bool Save(const std::u16string& path, std::u16string_view fileName) const;

 private:
  std::u16string version_;
  std::unique_ptr<Element> root_;
  size_t bindings_ = 0;
};

// An XML name from any text: characters a name cannot hold become "_",
// and a name that cannot start with its first character gets a leading "_".
std::string MakeXmlName(std::u16string_view text);
// Text as UTF-8 for an attribute value: & < > " escaped, CR, LF and TAB as
// character references, characters XML forbids and lone surrogates dropped.
std::string EscapeXmlValue(std::u16string_view text);
