/*
 * Finds the XCF file that belongs to a metafile, loads it into the document and later copies its
 * data into drawing structures. FindAndLoadXcf tries the XML files beside the metafile through
 * TryLoadXcf, settles on one by option, by being the sole match or by dialog, and records the
 * choice. Once an XCF is loaded, ApplyXcfToAps looks up the nodes bound to an identifier, and
 * CollectXcfNode walks each one and appends attributes to the structure on top of the document's
 * apsStack. That stack must hold an open structure, or nothing is collected.
 */
#include "import/xcf_import.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "filter/filter_messages.h"
#include "filter/xcf_import_data.h"
#include "filter/xcf_import_dialog_data_source.h"
#include "filter/xcf_import_options.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/mbkutils/path.h"
#include "model/document.h"
#include "platform/wide_text.h"

namespace cgmimport {

namespace {

// Appends one attribute to the innermost open structure.
void AppendXcfAttribute(WCGMDocument& doc, std::u16string name, std::u16string element, const std::u16string& path,
                        std::u16string_view value) {
  ApsAttribute a;
  a.name = std::move(name);
  a.element = std::move(element);
  a.path = path;
  // The kind is looked up by a.name, because name has been moved from by now.
  SetXcfAttributeValue(&a, value, static_cast<uint32_t>(doc.xcf.GetKindForName(a.name)), &doc);
  doc.apsStack.back()->attributes.push_back(std::move(a));
}

// Children first, then the node's text, then its attributes. The path is
// the node's own: its parent's, with the node's name added when the node
// has no attributes, so that siblings never see each other's names.
void CollectXcfNode(const host::WXmlNode& node, std::u16string_view identifier, WCGMDocument& doc,
                    const std::u16string& parentPath, uint32_t depth) {
  if (doc.apsStack.empty()) return;
  const std::u16string name = node.GetName();
  host::WXmlNodeList attributes;
  node.GetNodes(host::WXPath(u"@*"), &attributes);
  std::u16string path = parentPath;
  // With the parent path "webcgm", a node that has attributes keeps "webcgm", while a node "p"
  // without them gets "webcgm/p" and hands that on to its children.
  if (path.empty()) path = name;
  else if (attributes.GetCount() == 0) path += u"/" + name;

  if (depth < kMaxXcfDepth) {
    host::WXmlNodeList children;
    node.GetNodes(host::WXPath(u"child::*"), &children);
    for (const host::WXmlNode& child : children) CollectXcfNode(child, identifier, doc, path, depth + 1);
  }

  const host::WXmlValueAccessor text = node.Value();
  if (!text.IsEmpty()) AppendXcfAttribute(doc, name, std::u16string(), path, text.GetString());

  const std::u16string apsid = doc.xcf.GetNameForId(kXcfApsid);
  for (const host::WXmlNode& attribute : attributes) {
    const std::u16string attributeName = attribute.GetName();
    // Only the attribute that repeats the binding identifier is skipped; an apsid with another
    // value, on a nested node for instance, is still appended.
    const std::u16string value = attribute.Value().GetString();
    // The identifier that bound the node is the structure's own already.
    if (attributeName == apsid && value == identifier) continue;
    AppendXcfAttribute(doc, attributeName, name, path, value);
  }
}

// The metafile's name without its folder, as the XCF's "filename" gives it.
bool NamesMetafile(const host::WXmlNode& root, const WCGMXcf& xcf, std::u16string_view metafilePath) {
  const host::WXmlValueAccessor named = root.Attribute(u"@" + xcf.GetNameForId(kXcfFilename));
  return named.Exists() && platform::EqualsNoCase(named.GetString(), SystemIO::Path::GetFileName(metafilePath));
}

// The chosen file goes into the options record of the slot, which may be
// one an automation object is pointing at: it is changed, never replaced.
// A record of another kind belongs to someone else and stays.
void RememberChoice(FLTCLIPDATA& record, const std::u16string& path) {
  // Three cases: a record of the right kind is updated in place, an empty slot gets a new one, and
  // a slot with another kind is left alone. The file name is saved through SaveXcfImportFileName
  // in all three.
  if (auto* options = filter::SlotAs<filter::CGM_XCF_IMP_DATA>(record.GetOptions())) {
    options->xcfFileName = path;
    options->record = &record;
  } else if (!record.GetOptions()) {
    record.SetOptions(std::make_unique<filter::CGM_XCF_IMP_DATA>(path, &record));
  }
  filter::SaveXcfImportFileName(record, path);
}

}  // namespace

int TryLoadXcf(filter::ImportHolder& holder, std::u16string_view metafilePath, std::u16string_view xcfPath) {
  WCGMDocument* doc = holder.document;
  if (!doc) return 0;
  try {
    // The file is loaded into a local object and moved into the document only after the last
    // check, so a rejected file leaves the document's XCF untouched.
    WCGMXcf candidate;
    if (!candidate.Load(xcfPath, kMaxXcfBytes)) return 0;
    const host::WXmlNode root = candidate.GetRootNode();
    if (root.GetName() != candidate.GetNameForId(kXcfWebcgm)) return 0;
    if (!NamesMetafile(root, candidate, metafilePath) || !root.HasChildren()) return 0;
    doc->SetXcf(std::move(candidate));
    return 1;
  } catch (...) {
    return 0;
  }
}

bool FindAndLoadXcf(filter::ImportHolder& holder, FLTCLIPDATA* record, std::u16string_view metafilePath) {
  // True means that the import goes on, even with no companion found; only a cancelled choice
  // gives false.
  if (!record || !holder.document) return true;
  const std::u16string path(metafilePath);
  std::vector<std::u16string> candidates;
  FindXmlFilesBeside(path, &candidates);
  std::vector<std::u16string> matches;
  // Each match replaces the document's XCF, so after this loop the last match is the loaded one.
  // That is why the branches below load their pick again.
  for (const std::u16string& c : candidates)
    if (TryLoadXcf(holder, path, c)) matches.push_back(c);

  if (record->GetFlags() & kFltFlagNoUserInterface) {
    const auto* options = filter::SlotAs<filter::CGM_XCF_IMP_DATA>(record->GetOptions());
    // Without a user interface the file named in the options comes first, whether or not it is
    // among the matches; the first match is used only when no name is given.
    if (options && !options->xcfFileName.empty()) TryLoadXcf(holder, path, options->xcfFileName);
    else if (!matches.empty()) TryLoadXcf(holder, path, matches.front());
    return true;
  }
  // No dialog is needed for one match, which the loop has already loaded. With no match an empty
  // name is saved.
  if (matches.size() < 2) {
    filter::SaveXcfImportFileName(*record, matches.empty() ? std::u16string() : matches.front());
    return true;
  }
  std::shared_ptr<filter::WCGMXCFImportDialogDS> dialog = filter::WCGMXCFImportDialogDS::FindDataSource();
  if (!dialog) return true;
  const bool accepted = dialog->ShowDialog(record, SystemIO::Path::GetFileName(path), matches);
  const std::optional<size_t> chosen = dialog->SelectedIndex();
  // A dialog that was accepted without a valid selection counts as cancelled too.
  if (!accepted || !chosen || *chosen >= matches.size()) {
    filter::ReportError(record, filter::kMsgCancelled);
    return false;
  }
  TryLoadXcf(holder, path, matches[*chosen]);
  RememberChoice(*record, matches[*chosen]);
  return true;
}

void ApplyXcfToAps(std::u16string_view identifier, WCGMDocument* document) {
  if (!document || identifier.empty()) return;
  std::u16string id(identifier);
  id.erase(std::remove(id.begin(), id.end(), u'\''), id.end());
  // Checked again because an identifier made of quotes alone is empty once they are removed.
  if (id.empty() || !document->xcf.IsLoaded()) return;
  const XcfBindingIndex& index = document->xcf.Bindings();
  const auto found = index.byIdentifier.find(id);
  if (found == index.byIdentifier.end()) return;
  const std::u16string root = document->xcf.GetNameForId(kXcfWebcgm);
  // The root's name is the starting path, so the path of collected data begins with it and not
  // with the bound node's name.
  for (const host::WXmlNode& node : found->second) CollectXcfNode(node, id, *document, root, 0);
}

void SetXcfAttributeValue(ApsAttribute* attribute, std::u16string_view value, uint32_t kind,
                          const WCGMDocument* document) {
  if (!attribute || !document || document->apsStack.empty()) return;
  attribute->behaviour = u"NONE";
  attribute->category = u"General";
  attribute->valueKind = static_cast<int32_t>(kind);
  // For kinds above 25 the value is left as it was, while kind, behaviour and category are set all
  // the same.
  if (kind <= 25) attribute->value = std::u16string(value);
}

}  // namespace cgmimport
