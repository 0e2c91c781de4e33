// BEGIN APPLICATION STRUCTURE, its attributes, its body and its end as host
// layers, named groups and object data; APPLICATION DATA 3285 and 3284 that
// reopen an attribute-only structure as a group around later elements.
#include "import/aps_callbacks.h"

#include <cstdarg>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "filter/filter_messages.h"
#include "import/host_paths.h"
#include "import/xcf_import.h"
#include "model/cgm_string.h"
#include "model/document.h"
#include "model/wide_tokens.h"

namespace cgmimport {

namespace {

constexpr int32_t kAppDataReopenGroup = 3285;
constexpr int32_t kAppDataCloseGroup = 3284;
constexpr std::u16string_view kLayerMarker = u"FennetDraftonLayer";

// Folds A to Z only, without regard to locale; an accented letter must match exactly.
bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

// Compares the stored bytes without decoding them, so it suits only plain ASCII words such as
// "layer".
bool BytesEqualNoCase(const std::vector<uint8_t>& bytes, std::string_view text) {
  if (bytes.size() != text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = bytes[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    char t = text[i];
    if (t >= 'A' && t <= 'Z') t = static_cast<char>(t - 'A' + 'a');
    if (c != static_cast<uint8_t>(t)) return false;
  }
  return true;
}

bool Contains(std::u16string_view text, std::u16string_view part) {
  if (part.empty()) return true;
  // The sum on the left avoids subtracting sizes, which would wrap round when the part is longer
  // than the text.
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (text.substr(i, part.size()) == part) return true;
  return false;
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view part) {
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (EqualsAsciiNoCase(text.substr(i, part.size()), part)) return true;
  return false;
}

std::u16string Decode(const std::vector<uint8_t>& bytes, const WCGMDocument& doc) {
  if (bytes.empty()) return std::u16string();
  return DecodeCgmBytes(CgmString{static_cast<uint32_t>(bytes.size()), bytes.data()}, doc.stringEncoding);
}

// The record owns its bytes, so it does not depend on how long the caller keeps its buffer. A null
// pointer gives an empty vector.
std::vector<uint8_t> CopyBytes(const CgmString& s) {
  if (!s.bytes || s.length == 0) return {};
  return std::vector<uint8_t>(s.bytes, s.bytes + s.length);
}

// With last set the latest of several equal names wins, otherwise the earliest. The pointer leads
// into the record's vector and is good only until that vector changes.
const ApsAttribute* FindAttribute(const ApsRecord& r, std::u16string_view name, bool last) {
  const ApsAttribute* found = nullptr;
  for (const ApsAttribute& a : r.attributes) {
    if (!EqualsAsciiNoCase(a.name, name)) continue;
    found = &a;
    if (!last) break;
  }
  return found;
}

// A missing attribute, an absent value and an empty value all look the same here; callers that
// must tell them apart test the pointer or a->value.
std::u16string_view ValueOf(const ApsAttribute* a) {
  return a && a->value ? std::u16string_view(*a->value) : std::u16string_view();
}

// Either the type is "layer" in any case, or the decoded identifier contains the marker in exactly
// this case. OnBeginAps turns the answer into state 0.
bool IsLayerAps(const ApsRecord& r, const WCGMDocument& doc) {
  if (BytesEqualNoCase(r.type, "layer")) return true;
  if (r.identifier.empty()) return false;
  return Contains(Decode(r.identifier, doc), kLayerMarker);
}

const char16_t* OrNull(const std::u16string& s) { return s.empty() ? nullptr : s.c_str(); }

// Message 25 with one item per attribute; the items borrow the strings.
int SendObjectData(DrawingPort& port, const std::vector<ApsAttribute>& attributes) {
  if (attributes.empty()) return 0;
  std::vector<UdiObjectDataItem> items(attributes.size());
  for (size_t i = 0; i < attributes.size(); ++i) {
    const ApsAttribute& a = attributes[i];
    UdiObjectDataItem& item = items[i];
    item.name = a.name.c_str();
    // An absent value goes out as null, an empty one as a pointer to empty text.
    item.value = a.value ? a.value->c_str() : nullptr;
    item.kind = a.valueKind;
    item.behaviour = a.behaviour.c_str();
    item.category = a.category.c_str();
    item.element = OrNull(a.element);
    item.path = OrNull(a.path);
  }
  UdiObjectDataRecord record;
  record.count = static_cast<uint32_t>(items.size());
  record.items = items.data();
  // The items point into the attributes and into this local vector, so neither may change before
  // the call returns.
  return port.ObjectConductor(kUdiMsgObjectData, &record) == kUdiOk ? 1 : 0;
}

// The group of the innermost structure: named by its "name" attribute and
// typed by its type. 1 when no group is due or the port took its data.
int BeginApsGroup(ImportCallbackContext& ctx) {
  WCGMDocument& doc = *ctx.document;
  DrawingPort* port = PortOf(ctx);
  if (!port || doc.apsStack.empty()) return 0;
  ApsRecord& r = *doc.apsStack.back();
  // groupState is 0 until a body begins, 1 once it has, and 2 while the host holds an open group.
  // EndInnermost relies on it to decide between a snapshot, EndGroup and nothing.
  if (r.groupState == 0) r.groupState = 1;
  // A structure begun while a text stream was open gets no group of its own; OnBeginApsBody has
  // handed its attributes to the pending object data if there was any.
  if (r.state == 1) {
    doc.objectDataFlag = 0;
    return 1;
  }
  // The group is already open at the host, so a repeated body must not open a second one.
  if (r.groupState == 2) return 1;
  doc.objectDataFlag = 0;
  ApplyXcfToAps(Decode(r.identifier, doc), &doc);
  // Without a type groupState stays at 1, and the end of the structure sends no EndGroup. A
  // refusal by the port below has the same effect.
  if (r.type.empty()) return 0;
  const ApsAttribute* name = FindAttribute(r, u"name", false);
  const std::u16string type = Decode(r.type, doc);
  const std::u16string nameText(ValueOf(name));
  if (port->BeginNamedGroup(name && name->value ? nameText.c_str() : nullptr, type.c_str()) != kUdiOk) return 0;
  // Set before the attributes are sent, so that the group is closed later even if the host refuses
  // its data.
  r.groupState = 2;
  return AttachApsAttributes(ctx);
}

int BeginLayer(ImportCallbackContext& ctx, ApsRecord& r) {
  WCGMDocument& doc = *ctx.document;
  // A second body of the same layer begins nothing more.
  if (r.groupState != 0) return 0;
  r.groupState = 1;
  // The identifier is the name unless an attribute replaces it. For type "layer" that is the last
  // "layername"; for a layer known by its marker it is the first "name". An attribute with no
  // value makes the name empty.
  std::u16string name = Decode(r.identifier, doc);
  uint32_t visible = 1;
  if (BytesEqualNoCase(r.type, "layer")) {
    ApplyXcfToAps(name, &doc);
    if (const ApsAttribute* a = FindAttribute(r, u"layername", true)) name = std::u16string(ValueOf(a));
    if (const ApsAttribute* a = FindAttribute(r, u"Visibility", false)) {
      // A value with neither word leaves the layer visible.
      if (ContainsNoCase(ValueOf(a), u"off")) visible = 0;
      else if (ContainsNoCase(ValueOf(a), u"on")) visible = 1;
    }
  } else {
    if (const ApsAttribute* a = FindAttribute(r, u"name", false)) name = std::u16string(ValueOf(a));
    if (const ApsAttribute* a = FindAttribute(r, u"Visibility", false)) {
      // "Invisible" contains "visible", so it has to be tested first; the other order would show
      // every invisible layer.
      if (ContainsNoCase(ValueOf(a), u"Invisible")) visible = 0;
      else if (ContainsNoCase(ValueOf(a), u"Visible")) visible = 1;
      // The companion-file profiles write the WebCGM words.
      else if (ContainsNoCase(ValueOf(a), u"off")) visible = 0;
    }
  }
  // On the page background the companion data has been applied by now, but the host gets no layer.
  // hostBegun stays false, so none is ended either.
  if (ctx.pageBackground) return 0;
  DrawingPort* port = PortOf(ctx);
  if (!port) return 1;
  UdiLayerRecord layer;
  layer.name = name.c_str();
  layer.visible = visible;
  if (port->ObjectConductor(kUdiMsgBeginLayer, &layer) != kUdiOk) return 1;
  // Only a layer the host accepted is marked, which keeps its begin and end messages paired.
  r.hostBegun = true;
  return 0;
}

// Keeps a copy of an attribute-only structure for ReopenGroup to find by its identifier. A
// structure without attributes, or a run without a pass, leaves no copy.
void CloseApsSnapshot(ImportCallbackContext& ctx, ApsRecord& r) {
  if (r.attributes.empty() || !ctx.pass) return;
  ClosedApsList& list = ctx.pass->closedAps;
  const size_t index = list.records.size();
  list.records.push_back(ClosedApsRecord{r.identifier, r.type, r.attributes});
  const std::string id(r.identifier.begin(), r.identifier.end());
  list.byIdentifier.emplace(id, index);
  // The part after the last colon is a second key: "a:b:c" can also be found as "c".
  const size_t colon = id.rfind(':');
  if (colon != std::string::npos) list.bySuffix.emplace(id.substr(colon + 1), index);
}

// The end of the innermost structure: its layer or group closes at the
// host, and it counts as one object of the structure around it.
int EndInnermost(ImportCallbackContext& ctx) {
  WCGMDocument& doc = *ctx.document;
  DrawingPort* port = PortOf(ctx);
  // Returns without popping when there is no port, so a loop that waits for an empty stack must
  // check the port itself.
  if (!port || doc.apsStack.empty()) return 1;
  ApsRecord& r = *doc.apsStack.back();
  int result = 0;
  if (r.state == 0) {
    // EndLayer is the fallback for a port that does not handle the message; other answers to the
    // message are final.
    if (r.hostBegun && port->ObjectConductor(kUdiMsgEndLayer, nullptr) == kUdiNotHandled) port->EndLayer();
  } else if (r.objectCount == 0 && r.groupState == 0) {
    // No object and no body: the structure carried attributes alone, and application data 3285 may
    // ask for it later.
    CloseApsSnapshot(ctx, r);
  } else if (r.groupState == 2) {
    // A group that drew nothing sends its type as group text before it closes, except for this one
    // type.
    if (r.objectCount == 0 && !BytesEqualNoCase(r.type, "IC_ViewportTable")) {
      const std::u16string type = Decode(r.type, doc);
      UdiGroupTextRecord text;
      text.text = type.c_str();
      port->ObjectConductor(kUdiMsgGroupText, &text);
    }
    if (port->EndGroup() != kUdiOk) result = 1;
  }
  // Read before the pop, which destroys the record that r refers to.
  const bool drew = r.objectCount > 0;
  doc.apsStack.pop_back();
  // Counted after the pop, when the surrounding structure is innermost. However many objects this
  // one held, it adds one; an empty one adds none.
  if (drew) CountObjectInGroup(doc);
  return result;
}

ApsAttribute MakeAttribute(std::u16string name) {
  ApsAttribute a;
  a.name = std::move(name);
  a.element = u"webcgm";
  a.category = u"General";
  return a;
}

const char16_t* BehaviourWord(int32_t n) {
  switch (n) {
    case 1: return u"RANGE";
    case 2: return u"SET";
    case 3: return u"FIXED";
    default: return u"NONE";
  }
}

// Value, kind and behaviour of an attribute from its members. False when a
// member cannot be turned into text.
bool ReadAttributeMembers(const WCGMDocument& doc, const CgmApsAttr& attr, ApsAttribute* a, std::u16string* value) {
  // With several members, a type 6 member holding one integer is a code: 4, 5 and 2 set the kind
  // to 25, 24 and 17, and 0 starts word mode. The next such integer picks the behaviour word and
  // later members are added to it. Thus 'abc', 4, 1, 10 gives the value 'abc', kind 25 and
  // behaviour "RANGE 10 ".
  const bool isLink = EqualsAsciiNoCase(a->name, u"linkuri");
  bool behaviourOn = false, wordMode = false;
  std::u16string behaviour;
  for (uint32_t i = 0; i < attr.memberCount; ++i) {
    const CgmSdrMember& m = attr.members[i];
    std::u16string t;
    int32_t n = 0;
    if (!FormatSdrAsText(doc, m, &t, &n)) return false;
    const bool oneInteger = m.dataType == 6 && m.count == 1;
    // A single member is the value itself, even when it is an integer that would otherwise count
    // as a code.
    if (attr.memberCount == 1) {
      *value += t;
      if (isLink) a->valueKind = 25;
      break;
    }
    if (behaviourOn) {
      behaviour += u' ';
      behaviour += t;
    } else if (a->valueKind == 17 || a->valueKind == 24 || a->valueKind == 25 || wordMode) {
      // Once the kind is settled, members that are not single integers are skipped until the
      // behaviour number arrives. For "linkuri" the first text member settles it.
      if (oneInteger) {
        behaviour += BehaviourWord(n);
        behaviourOn = true;
      }
    } else if (!oneInteger) {
      *value += t;
      if (isLink) a->valueKind = 25;
    } else if (n == 4) {
      a->valueKind = 25;
    } else if (n == 5) {
      a->valueKind = 24;
    } else if (n == 2) {
      a->valueKind = 17;
    } else if (n == 0) {
      // Kind 0 is not among the kinds tested above, so a flag of its own has to mark that the
      // behaviour number comes next.
      wordMode = true;
      a->valueKind = 0;
    }
  }
  a->behaviour = behaviour.empty() ? std::u16string(u"NONE") : std::move(behaviour);
  return true;
}

// The first token of a value, its quotes removed.
std::u16string FirstToken(std::u16string_view text) {
  size_t index = 0;
  std::optional<std::u16string> t = NextToken(text, &index);
  return t ? std::move(*t) : std::u16string();
}

int ReopenGroup(ImportCallbackContext& ctx, const CgmString& key) {
  WCGMDocument& doc = *ctx.document;
  DrawingPort* port = PortOf(ctx);
  if (!port || !ctx.pass) return 0;
  const ClosedApsList& list = ctx.pass->closedAps;
  const std::string k(reinterpret_cast<const char*>(key.bytes), key.length);
  // The list size stands for "not found", being larger than any valid index.
  size_t index = list.records.size();
  if (auto it = list.byIdentifier.find(k); it != list.byIdentifier.end()) index = it->second;
  // The structure closed earliest wins between the two keys: a full identifier at 4 and a suffix
  // at 2 select 2.
  if (auto it = list.bySuffix.find(k); it != list.bySuffix.end() && it->second < index) index = it->second;
  // A key that names no closed structure reopens nothing.
  if (index >= list.records.size()) return 0;
  const ClosedApsRecord& snapshot = list.records[index];
  doc.applicationDataGroupFlag = 1;
  auto r = std::make_unique<ApsRecord>();
  r->groupState = 1;
  // This mark lets OnApplicationData tell the reopened group from structures begun after it.
  r->flag = 1;
  doc.apsStack.push_back(std::move(r));
  doc.objectDataFlag = 1;
  // The group takes its name from the key as given, not from a "name" attribute of the snapshot;
  // only the type comes from there.
  const std::u16string name = DecodeCgmBytes(key, doc.stringEncoding);
  const std::u16string type = Decode(snapshot.type, doc);
  // On a refusal the record stays on the stack with groupState 1, so its later end pops it without
  // an EndGroup.
  if (port->BeginNamedGroup(name.c_str(), type.c_str()) != kUdiOk) return 0;
  ApsRecord& top = *doc.apsStack.back();
  top.groupState = 2;
  SendObjectData(*port, snapshot.items);
  // EndInnermost needs the type to label the group if nothing is drawn in it.
  top.identifier = snapshot.identifier;
  top.type = snapshot.type;
  return 0;
}

}  // namespace

int AttachApsAttributes(ImportCallbackContext& ctx) {
  WCGMDocument& doc = *ctx.document;
  DrawingPort* port = PortOf(ctx);
  if (!port) return 0;
  const ApsRecord* source = nullptr;
  // Pending object data in state 2 goes before the innermost structure, which is used only when
  // there is none.
  if (doc.pendingObjectData && doc.pendingObjectData->state == 2) source = doc.pendingObjectData.get();
  else if (!doc.apsStack.empty()) source = doc.apsStack.back().get();
  if (!source) return 0;
  try {
    return SendObjectData(*port, source->attributes);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int CloseOpenStructures(ImportCallbackContext& ctx) {
  WCGMDocument& doc = *ctx.document;
  int result = 0;
  while (!doc.apsStack.empty()) {
    // EndInnermost pops nothing without a port, so the loop would never finish; the records are
    // dropped with no word to the host.
    if (!PortOf(ctx)) {
      doc.apsStack.clear();
      break;
    }
    // One failed end makes the result 1, but the structures around it are still closed.
    result |= EndInnermost(ctx);
  }
  doc.applicationDataGroupFlag = 0;
  doc.objectDataFlag = 0;
  return result;
}

// Joins the first tokens of the "content" attributes into one more attribute: 'AB' and 'CD' add
// 'AB CD' at the end. The originals stay in the list, so a second run would take in the merged one
// as well.
void MergeContentAttributes(WCGMDocument& doc) {
  if (!doc.pendingObjectData) return;
  std::vector<ApsAttribute>& attrs = doc.pendingObjectData->attributes;
  const ApsAttribute* first = nullptr;
  std::u16string joined;
  for (const ApsAttribute& a : attrs) {
    if (!EqualsAsciiNoCase(a.name, u"content")) continue;
    if (!first) first = &a;
    else joined += u' ';
    joined += FirstToken(ValueOf(&a));
  }
  if (!first) return;
  // Copied before the push, since growth of the vector would leave first pointing at freed memory.
  ApsAttribute merged = *first;
  merged.value = u"'" + joined + u"'";
  attrs.push_back(std::move(merged));
}

CgmCallbackResult OnBeginAps(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  const auto* aps = va_arg(ap, const CgmBeginAps*);
  va_end(ap);
  if (!aps || !aps->identifier.bytes) return 1;
  WCGMDocument& doc = *ctx->document;
  // The callbacks for body, attribute, end and application data make the same test, so in this
  // mode the stack is left untouched throughout.
  if (doc.mode() == 1) return 0;
  try {
    auto r = std::make_unique<ApsRecord>();
    r->identifier = CopyBytes(aps->identifier);
    r->type = CopyBytes(aps->type);
    // State 0 is a layer, 1 a structure inside an open text stream and 3 any other. The later
    // callbacks branch on this value, which is fixed here.
    r->state = IsLayerAps(*r, doc) ? 0 : doc.textStreamOpen ? 1 : 3;
    if (r->state != 0) {
      // "apsid" leads the attributes of every structure that is not a layer. Its element is
      // cleared so that the host receives null for it.
      ApsAttribute id = MakeAttribute(u"apsid");
      id.element.clear();
      id.category.clear();
      id.value = Decode(r->identifier, doc);
      r->attributes.push_back(std::move(id));
      doc.objectDataFlag = 1;
    }
    doc.apsStack.push_back(std::move(r));
  } catch (const std::bad_alloc&) {
    filter::ReportError(ctx->record, filter::kMsgOutOfMemory);
    return 1;
  }
  return 0;
}

CgmCallbackResult OnBeginApsBody(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  WCGMDocument& doc = *ctx->document;
  if (doc.mode() == 1) return 0;
  if (doc.apsStack.empty()) return 1;
  ApsRecord& r = *doc.apsStack.back();
  if (r.state == 1 && doc.pendingObjectData) {
    std::vector<ApsAttribute>& to = doc.pendingObjectData->attributes;
    for (ApsAttribute& a : r.attributes) to.push_back(std::move(a));
    // The moved attributes are empty shells; clearing them keeps them out of the group's data and
    // out of a snapshot.
    r.attributes.clear();
  }
  if (r.state != 0) {
    // A group the host refuses does not fail the callback, whereas the result of BeginLayer is
    // passed on.
    BeginApsGroup(*ctx);
    return 0;
  }
  return BeginLayer(*ctx, r);
}

CgmCallbackResult OnEndAps(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  WCGMDocument& doc = *ctx->document;
  if (doc.mode() == 1) return 0;
  if (doc.apsStack.empty()) return 1;
  return EndInnermost(*ctx);
}

CgmCallbackResult OnApsAttribute(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 1;
  va_list ap;
  va_start(ap, info);
  const auto* attr = va_arg(ap, const CgmApsAttr*);
  va_end(ap);
  if (!attr) return 1;
  WCGMDocument& doc = *ctx->document;
  if (doc.mode() == 1) return 0;
  try {
    ApsAttribute a = MakeAttribute(attr->name.length > 0 ? DecodeCgmBytes(attr->name, doc.stringEncoding)
                                                          : std::u16string());
    std::u16string value;
    if (attr->memberCount > 0 && !attr->members) return 1;
    // Nothing has been stored yet, so an attribute with an unreadable member is dropped whole.
    if (!ReadAttributeMembers(doc, *attr, &a, &value)) return 1;
    const bool named = EqualsAsciiNoCase(a.name, u"layername") || EqualsAsciiNoCase(a.name, u"name");
    // Must run before the next line moves the value away. The two naming attributes pass an empty
    // text here and keep only their first token, without quotes.
    ApplyXcfToAps(named ? std::u16string_view() : std::u16string_view(value), &doc);
    a.value = named ? FirstToken(value) : std::move(value);
    // An attribute outside any structure belongs to nothing.
    if (!doc.apsStack.empty()) doc.apsStack.back()->attributes.push_back(std::move(a));
  } catch (const std::bad_alloc&) {
    filter::ReportError(ctx->record, filter::kMsgOutOfMemory);
    return 1;
  }
  return 0;
}

CgmCallbackResult OnApplicationData(const CgmCallbackInfo* info, ...) {
  ImportCallbackContext* ctx = ContextOf(info);
  if (!ctx) return 0;
  va_list ap;
  va_start(ap, info);
  const auto* data = va_arg(ap, const CgmEscape*);
  va_end(ap);
  if (!data || (data->data.length > 0 && !data->data.bytes)) return 0;
  WCGMDocument& doc = *ctx->document;
  if (doc.mode() == 1) return 0;
  try {
    // One reopened group at a time: a second 3285 before 3284 is ignored, as is a 3284 with
    // nothing reopened.
    if (data->identifier == kAppDataReopenGroup && doc.applicationDataGroupFlag == 0) {
      ReopenGroup(*ctx, data->data);
    } else if (data->identifier == kAppDataCloseGroup && doc.applicationDataGroupFlag == 1) {
      // Only the group 3285 opened; a structure begun since stays open.
      if (!doc.apsStack.empty() && doc.apsStack.back()->flag == 1) EndInnermost(*ctx);
      doc.applicationDataGroupFlag = 0;
    }
  } catch (const std::bad_alloc&) {
    filter::ReportError(ctx->record, filter::kMsgOutOfMemory);
  }
  // Even a lack of memory is only reported; application data does not fail the callback.
  return 0;
}

}  // namespace cgmimport
