/*
 * Turns the host's structure requests into nested application structures of the metafile, with
 * matching bindings in the XML companion file once that was started. Begin requests push a level
 * on stack_, null if it writes nothing, and end requests pop it; a group inside an object does
 * neither. A layer is written at once, while a group or object stays pending until its data
 * arrives through Request or FlushPending is called, and both ways lead to BeginObjectAps. Field
 * values become SdrMembers, which hold the storage the element writers reach through raw pointers.
 * SaveXcf comes last, when the bindings are complete.
 */
#include "export/aps_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <new>

#include "codec/vocabulary.h"
#include "codec/writer_elements.h"
#include "export/cgm_export.h"
#include "host/fengfx/udi_port.h"
#include "host/fenflt/pi_requests.h"
#include "host/mbkutils/path.h"
#include "model/cgm_string.h"
#include "model/wide_tokens.h"
#include "platform/wide_text.h"

using namespace filter;

namespace {

// These numbers go into a member's data type, which is separate from how its values are stored: an
// index and an integer are both kept as kSdrInt32.
constexpr int32_t kSdrTypeIndex = 11;   // IX
constexpr int32_t kSdrTypeInteger = 6;  // I
constexpr int32_t kSdrTypeReal = 12;    // R
constexpr int32_t kSdrTypeString = 14;  // SF
constexpr int32_t kSdrTypeVdc = 16;     // VDC

// MakeId appends a running number to the first three; BeginObjectAps uses the last one, with a
// counter of its own, for an outer structure it has to invent.
constexpr std::u16string_view kLayerIdPrefix = u"FennetDraftonLayer";
constexpr std::u16string_view kObjectIdPrefix = u"FennetDraftonObject";
constexpr std::u16string_view kGroupIdPrefix = u"Group_of_Objects";
constexpr std::u16string_view kAutomaticIdPrefix = u"FennetDraftonAutomatic";

// A uint32_t has at most ten digits, so the buffer cannot overflow and the result of to_chars
// needs no check.
std::u16string Decimal(uint32_t n) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::u16string(buf, r.ptr);
}

// Folds A to Z only; other letters keep their case, so field names that differ in the case of an
// accented letter stay separate keys.
std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

bool Is(std::u16string_view a, std::u16string_view b) { return platform::EqualsNoCase(a, b); }

std::u16string Text(const char16_t* p) { return p ? std::u16string(p) : std::u16string(); }

// Copies the bytes instead of casting the pointer, so the offset need not suit the alignment of T.
// The caller must know that the block reaches that far.
template <typename T>
T ReadAt(const void* data, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof value);
  return value;
}

// Strips blanks and tabs only; a line break at either end stays.
std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return std::u16string(s.substr(b, e - b));
}

// The whole trimmed text has to be one int32: "12" gives 12, while "12a", "+5" and an out-of-range
// number give nullopt. Eleven characters are enough for the longest value, -2147483648.
std::optional<int32_t> ParseInteger(std::u16string_view text) {
  const std::u16string t = Trim(text);
  if (t.empty() || t.size() > 11) return std::nullopt;
  std::string ascii(t.begin(), t.end());
  int32_t v = 0;
  const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) return std::nullopt;
  return v;
}

// Reads the number at the start of the token and ignores what follows it, so "12mm" gives 12.
// Failure has no signal of its own: it gives 0.0, the same as a real zero.
double ParseDouble(const std::u16string& token) {
  std::string ascii;
  for (char16_t c : token) {
    if (c > 0x7F) return 0.0;
    ascii.push_back(static_cast<char>(c));
  }
  double v = 0.0;
  const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  // from_chars accepts "inf" and "nan" as valid, hence the separate test for a finite value.
  if (r.ec != std::errc() || !std::isfinite(v)) return 0.0;
  return v;
}

// The numbers of a region: a token that does not begin with a number ends
// the list.
std::vector<double> ParseRegionNumbers(std::u16string_view text) {
  // Stopping at a bad token, where ParseRealList would put 0, keeps a stray word from becoming a
  // coordinate: "1 2 x 5" gives 1 and 2.
  std::vector<double> out;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && (text[i] == u'"' || text[i] == u'\'' || text[i] == u' ' || text[i] == u'\n')) ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    while (i < text.size() && text[i] != u' ' && text[i] != u'\n' && text[i] != u'"' && text[i] != u'\'') ++i;
    const std::u16string token(text.substr(start, i - start));
    const char16_t c = token[0];
    if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.')) break;
    std::string ascii(token.begin(), token.end());
    double v = 0.0;
    const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v)) break;
    out.push_back(v);
  }
  return out;
}

}  // namespace

// Keeps one value for each token so that later values hold their positions: the text "1" $2 x
// gives 1, 2 and 0.
std::vector<double> ParseRealList(std::u16string_view text) {
  std::vector<double> out;
  size_t i = 0;
  auto skip = [](char16_t c) { return c == u' ' || c == u'"' || c == u'\'' || c == u'$' || c == u'\n'; };
  while (i < text.size()) {
    while (i < text.size() && skip(text[i])) ++i;
    // Separators at the end of the text leave nothing to read; without this exit "1 " would yield
    // a second value of 0.
    if (i >= text.size()) break;
    const size_t start = i;
    while (i < text.size() && text[i] != u' ' && text[i] != u'\n' && text[i] != u'"' && text[i] != u'\'') ++i;
    // Every number is taken, -1 included: it is a value like any other.
    out.push_back(ParseDouble(std::u16string(text.substr(start, i - start))));
  }
  return out;
}

// ---- SDR members ------------------------------------------------------------

void SdrMembers::AddStrings(std::vector<std::vector<uint8_t>> strings) {
  // The bytes move into their final place before any pointer is taken. A deque does not relocate
  // its elements on push_back, so members added earlier keep pointing at valid data.
  stringBytes_.push_back(std::move(strings));
  auto& bytes = stringBytes_.back();
  std::vector<CgmString> refs;
  // Three levels are linked here: the member points at the CgmString array, and each CgmString at
  // its bytes. An empty string is kept as length 0 with a null pointer, so it still counts as a
  // value.
  for (auto& b : bytes) refs.push_back(CgmString{static_cast<uint32_t>(b.size()), b.empty() ? nullptr : b.data()});
  strings_.push_back(std::move(refs));
  auto& s = strings_.back();
  members_.push_back(CgmSdrMember{kSdrTypeString, static_cast<uint32_t>(s.size()), kSdrString, 0,
                                  s.empty() ? nullptr : s.data()});
}

// Serves both index and integer members; the caller's dataType is the only difference between
// them.
void SdrMembers::AddIntegers(uint32_t dataType, std::vector<int32_t> values) {
  integers_.push_back(std::move(values));
  auto& v = integers_.back();
  members_.push_back(CgmSdrMember{dataType, static_cast<uint32_t>(v.size()), kSdrInt32, 0,
                                  v.empty() ? nullptr : v.data()});
}

void SdrMembers::AddReals(std::vector<double> values) {
  reals_.push_back(std::move(values));
  auto& v = reals_.back();
  members_.push_back(CgmSdrMember{kSdrTypeReal, static_cast<uint32_t>(v.size()), kSdrDouble, 0,
                                  v.empty() ? nullptr : v.data()});
}

void SdrMembers::AddVdcs(std::vector<CgmVdc> values) {
  vdcs_.push_back(std::move(values));
  auto& v = vdcs_.back();
  members_.push_back(CgmSdrMember{kSdrTypeVdc, static_cast<uint32_t>(v.size()), kSdrVdc, 0,
                                  v.empty() ? nullptr : v.data()});
}

// ---- The structure stack ------------------------------------------------------

ApsExport::~ApsExport() = default;

const ExportApsRecord* ApsExport::Top() const { return stack_.empty() ? nullptr : stack_.back().get(); }

// BeginGroup and the end-group request both ask this, so a group inside an object neither pushes
// nor pops. The two tests have to stay alike or the stack loses its balance.
bool ApsExport::TopIsObject() const {
  const ExportApsRecord* t = Top();
  return t && t->kind == 2;
}

// The profile has to support layer structures before the options count at all; without options the
// answer is no.
bool ApsExport::LayersEnabled() const {
  if (!owner_.Traits().Has(kTraitLayerAps)) return false;
  const CGM_EXP_DATA* options = owner_.Options();
  if (!options) return false;
  // A nonzero override beats the plain option, and only 1 means on: an override of 2 turns layers
  // off even when exportLayers is set.
  if (options->exportLayersOverride != 0) return options->exportLayersOverride == 1;
  return options->exportLayers != 0;
}

// Copies the host's strings, since the record stays pending after the request has returned. A link
// target is taken only together with a link address.
std::unique_ptr<ExportApsRecord> ApsExport::NewRecord(uint32_t kind, const void* hostObject) const {
  auto r = std::make_unique<ExportApsRecord>();
  r->kind = kind;
  r->type = owner_.ObjectName();
  if (const auto* object = static_cast<const PIHostObject*>(hostObject)) {
    r->name = Text(object->name);
    if (object->linkUri) {
      r->linkUri = Text(object->linkUri);
      r->linkTarget = Text(object->linkTarget);
    }
    // A group may bring its own type; an object keeps the owner's object name.
    if (kind == 1 && object->type) r->type = Text(object->type);
  }
  return r;
}

// Layers, groups and objects draw on one counter, so numbers do not repeat across prefixes: a
// layer taking 0 is followed by an object taking 1. With grouped objects, groups and objects share
// the group prefix as well.
void ApsExport::MakeId(ExportApsRecord& r) {
  std::u16string_view prefix = r.kind == 0 ? kLayerIdPrefix : owner_.GroupedObjects() ? kGroupIdPrefix : kObjectIdPrefix;
  r.identifier = std::u16string(prefix) + Decimal(idCounter_++);
}

// Entry point for the host's requests. An unknown code is answered with 0, as is a request that
// has nothing to write.
int32_t ApsExport::Request(uint32_t code, const void* data) {
  try {
    switch (code) {
      case pi::kRequestBeginLayer: return BeginLayer(data);
      // A group request without data still opens a level, because its end request will come and
      // pop one.
      case pi::kRequestBeginGroup: return data ? BeginGroup(data) : BeginNamedGroup();
      case pi::kRequestBeginObject: return BeginObject(data);
      case pi::kRequestObjectData:
      case pi::kRequestLinkData: {
        const auto* record = static_cast<const UDIOBJECTDATA*>(data);
        std::vector<ExportField> fields;
        if (record && record->items) {
          for (uint32_t i = 0; i < record->count; ++i) {
            const ObjectDataItem& item = record->items[i];
            ExportField f;
            f.name = Text(item.name);
            f.value = Text(item.value);
            f.kind = item.kind;
            // An empty behaviour text differs from a missing one: BuildAttributeValue may add a
            // type marker for the first and adds nothing for the second.
            f.hasBehaviour = item.behaviour != nullptr;
            f.behaviour = Text(item.behaviour);
            f.category = Text(item.category);
            f.element = Text(item.element);
            f.path = Text(item.path);
            fields.push_back(std::move(f));
          }
        }
        return BeginObjectAps(&fields);
      }
      case pi::kRequestEndLayer:
      case pi::kRequestEndObject: return EndAps();
      // Mirrors BeginGroup and BeginNamedGroup, which push nothing inside an object; popping here
      // would remove the object's own level.
      case pi::kRequestEndGroup: return TopIsObject() ? 0 : EndAps();
      default: return 0;
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes the ordinary failure answer, so that this exception does not
    // travel into the host.
    return 100;
  }
}

int32_t ApsExport::BeginLayer(const void* data) {
  // The null level is pushed before any test, so the end request finds a level to pop whichever
  // way this method returns.
  stack_.push_back(nullptr);
  if (!LayersEnabled() || owner_.Busy() || !data || ReadAt<uint32_t>(data, 32) != 0 || !owner_.PictureOpen())
    return 0;
  const auto* info = static_cast<const UDILAYERINFO*>(data);
  auto r = std::make_unique<ExportApsRecord>();
  r->kind = 0;
  r->name = Text(info->name);
  r->visible = info->visible != 0;
  stack_.back() = std::move(r);
  return BeginLayerAps();
}

// Writes the top layer's begin, attributes and body in one go, so a layer is never left pending.
// The profile decides between a "layer" with a layername and a "grobject" with a name.
int32_t ApsExport::BeginLayerAps() {
  ExportApsRecord* r = stack_.empty() ? nullptr : stack_.back().get();
  if (!r) return 0;
  MakeId(*r);
  const ProfileTraits& traits = owner_.Traits();
  const bool layerType = traits.Has(kTraitLayersByDefault);
  r->type = layerType ? u"layer" : u"grobject";
  // Begun only once BEGIN APS is written, so that its end matches it.
  if (!WriteBeginAps(r->identifier, r->type)) {
    // Clearing the entry makes EndAps write no end for a begin that failed. It also destroys the
    // record, so r must not be used afterwards.
    stack_.back() = nullptr;
    return 100;
  }
  r->begun = true;
  const bool xcf = traits.Has(kTraitXcf) && xcf_.Started();
  const std::u16string visibility = r->visible ? (*r->visible ? u"on" : u"off") : u"";
  if (layerType) {
    if (xcf) {
      XcfWriter::Element* e = xcf_.AddBinding(r->identifier);
      if (r->visible) e->Set(u"visibility", visibility);
      e->Set(u"layername", r->name);
    }
    if (!WriteAttributeText(u"layername", r->name)) return 100;
    // The visibility goes into the metafile too, so that a reader without
    // the companion file keeps a hidden layer hidden.
    if (r->visible && !WriteAttributeText(u"visibility", visibility)) return 100;
  } else {
    if (owner_.Flavour() != kFlavourGrex24 && !WriteAttributeText(u"name", r->name)) return 100;
    if (xcf) xcf_.AddBinding(r->identifier)->Set(u"name", r->name);
    if (r->visible && owner_.Flavour() == kFlavourActiveCgm &&
        !WriteAttributeText(u"Visibility", *r->visible ? u"Visible" : u"Invisible"))
      return 100;
    if (r->visible && traits.Has(kTraitXcf) && !WriteAttributeText(u"visibility", visibility)) return 100;
  }
  // The body element closes the attribute part of the structure, so it has to follow the last
  // attribute.
  return WriteBody() ? 0 : 100;
}

int32_t ApsExport::BeginGroup(const void* data) {
  // On an empty stack a null base level goes in below the group's own.
  if (stack_.empty()) stack_.push_back(nullptr);
  if (TopIsObject()) return 0;
  stack_.push_back(nullptr);
  if (owner_.Busy()) return 0;
  if (!data) return 100;
  // The host's first group outside any page is its frame of pages, not a
  // structure of the drawing.
  if (!owner_.PageOpen() && firstGroup_) {
    firstGroup_ = false;
    return 0;
  }
  // The level pushed above stays null here, so contents are drawn without a group structure while
  // the end request still has its match.
  if (!owner_.Traits().Has(kTraitLayerAps) || !owner_.PictureOpen()) return 0;
  stack_.back() = NewRecord(1, data);
  return 0;
}

// With no host object to copy from, the record has neither name nor link. BeginObjectAps writes a
// group even so, with an identifier from MakeId.
int32_t ApsExport::BeginNamedGroup() {
  if (TopIsObject()) return 0;
  if (owner_.Traits().Has(kTraitLayerAps) && owner_.PictureOpen()) {
    auto r = std::make_unique<ExportApsRecord>();
    r->kind = 1;
    r->type = owner_.ObjectName();
    stack_.push_back(std::move(r));
  } else {
    stack_.push_back(nullptr);
  }
  return 0;
}

// Nothing is written yet: the identifier, type and attributes depend on fields that may come with
// a later data request.
int32_t ApsExport::BeginObject(const void* data) {
  stack_.push_back(nullptr);
  if (!owner_.Busy() && data && owner_.PictureOpen() && owner_.Traits().Has(kTraitLayerAps))
    stack_.back() = NewRecord(2, data);
  return 0;
}

// Gives the top structure its begin without any fields. The begun flag makes repeated calls
// harmless, as BeginObjectAps also returns at once for a begun record.
int32_t ApsExport::FlushPending() {
  const ExportApsRecord* t = Top();
  if (!t || t->begun) return 0;
  return BeginObjectAps(nullptr);
}

int32_t ApsExport::EndAps() {
  if (stack_.empty()) return 0;
  // The level leaves the stack before anything is written, so a failed write cannot leave it
  // behind for the next end request.
  std::unique_ptr<ExportApsRecord> r = std::move(stack_.back());
  stack_.pop_back();
  // A record that was never begun vanishes without a trace: no data came for it and nothing
  // flushed it.
  if (!r || !r->begun) return 0;
  bool ok = WriteEnd();
  // WriteEnd stands first in the expression so that the second end is attempted even after the
  // first has failed.
  if (r->doubleEnd) ok = WriteEnd() && ok;
  return ok ? 0 : 100;
}

// Writes the pending top structure once: settles identifier and type, then writes begin,
// attributes and body. Null data and an empty list mean the same. A second data request for the
// same structure is ignored.
int32_t ApsExport::BeginObjectAps(const std::vector<ExportField>* data) {
  ExportApsRecord* r = stack_.empty() ? nullptr : stack_.back().get();
  if (!r || r->begun) return 0;
  // Fields in the order of their lower-cased names; a later field of the
  // same name replaces an earlier one.
  std::map<std::u16string, ExportField> fields;
  if (data)
    for (const ExportField& f : *data) fields[Lower(f.name)] = f;
  // The apsid field supplies the identifier and is no attribute. Removing it here also lets a
  // structure with nothing but an apsid count as having no fields below.
  if (auto it = fields.find(u"apsid"); it != fields.end()) {
    r->identifier = it->second.value;
    fields.erase(it);
  }
  const uint32_t flavour = owner_.Flavour();
  const ProfileTraits& traits = owner_.Traits();
  const bool link = !r->linkUri.empty() && !fields.count(u"linkuri") && flavour != kFlavourGrex24;
  // An object without identifier, fields or link is not worth a structure. Its level turns null,
  // and what is drawn in it falls to the enclosing structure.
  if (r->identifier.empty() && fields.empty() && r->kind != 1 && !link) {
    stack_.back() = nullptr;
    return 0;
  }
  std::u16string inner;
  // An identifier beginning with "Iso" and accompanied by fields is split in two. For "Iso12" with
  // a name field, the outer structure gets the automatic prefix plus 0 and carries the name, and
  // "Iso12" is begun inside it further down.
  if (r->identifier.rfind(u"Iso", 0) == 0 && !fields.empty()) {
    inner = r->identifier;
    r->identifier = std::u16string(kAutomaticIdPrefix) + Decimal(automaticCounter_++);
  }
  if (r->identifier.empty()) MakeId(*r);
  const bool grobjectAllowed = traits.Has(kTraitWebCgm) || traits.Has(kTraitGrexName) || flavour == kFlavourActiveCgm;
  if (r->kind != 0) {
    // With no fields, these two flavours get grnode even when the host gave the group a type of
    // its own; elsewhere grobject only fills an empty type.
    if (fields.empty() && (flavour == kFlavourWebCgm20 || flavour == kFlavourWebCgm21)) r->type = u"grnode";
    else if (r->type.empty() && grobjectAllowed) r->type = u"grobject";
    const bool paraProfile = (traits.Has(kTraitWebCgm) && !traits.Has(kTraitS1000DName)) ||
                             (flavour >= kFlavourGrex28 && flavour <= kFlavourGrex212);
    // Runs after the choice above, so a content field makes the structure a para whatever type it
    // had.
    if (paraProfile && fields.count(u"content")) r->type = u"para";
  }
  bool colourTable = false;
  // The colour table has to be in force before the structure begins. The colour selection mode
  // pushed here is popped once the body element is written.
  if (flavour == kFlavourActiveCgm && r->type == u"IC_ColorNameTable") {
    for (const auto& [key, f] : fields) {
      if (f.name != u"IC_ColorNames") continue;
      if (!owner_.LoadNamedColourTable(f.value.c_str(), static_cast<int32_t>(f.value.size())) ||
          !owner_.PushCurrentColourTable() || !owner_.PushColourSelectionMode(0, false))
        return 100;
      colourTable = true;
      break;
    }
  }
  if (!WriteBeginAps(r->identifier, r->type)) {
    stack_.back() = nullptr;
    return 100;
  }
  // From here on EndAps owes an end, even if an attribute below fails and this method returns 100.
  r->begun = true;
  const bool hasName = fields.count(u"name") != 0;
  if (traits.Has(kTraitXcf) && xcf_.Started()) {
    XcfWriter::Element* entry = xcf_.AddBinding(r->identifier);
    if (!hasName && !r->name.empty()) {
      entry->Set(u"name", r->name);
      (void)WriteAttributeText(u"name", r->name);
    }
    for (const auto& [key, f] : fields) {
      if (!SetXcfField(entry, f)) return 100;
      // With a companion file the fields go to its binding, and the metafile repeats only those
      // tested here; without one, the other branch writes all of them to the metafile.
      const bool inMetafile = key == u"name" || key == u"content" ||
                              (flavour == kFlavourS1000D41 && (key == u"region" || key == u"viewcontext"));
      if (inMetafile && !WriteFieldAttribute(f)) return 100;
    }
  } else {
    if (flavour != kFlavourGrex24 && !hasName && !r->name.empty()) (void)WriteAttributeText(u"name", r->name);
    for (const auto& [key, f] : fields)
      if (!WriteFieldAttribute(f)) return 100;
  }
  if (link) {
    // A linkuri value is three strings: the address, an empty one in the middle, and the target.
    // BuildAttributeValue pads a linkuri field to the same length.
    std::vector<std::vector<uint8_t>> strings(3);
    if (!Encode(r->linkUri, &strings[0]) || !Encode(r->linkTarget, &strings[2])) return 100;
    SdrMembers members;
    members.AddStrings(std::move(strings));
    if (!WriteAttribute(u"linkuri", members)) return 100;
  }
  if (!WriteBody()) return 100;
  if (colourTable && !owner_.PopColourSelectionMode()) return 100;
  if (!inner.empty()) {
    // The inner structure starts after the outer body, so the attributes belong to the outer one.
    // doubleEnd is set only after this begin succeeds, which keeps the number of ends equal to the
    // number of begins.
    if (!WriteBeginAps(inner, grobjectAllowed ? u"grobject" : u"")) return 100;
    r->doubleEnd = true;
    if (!WriteBody()) return 100;
  }
  return 0;
}

// ---- Elements -----------------------------------------------------------------

bool ApsExport::Encode(std::u16string_view text, std::vector<uint8_t>* bytes) const {
  // Empty text succeeds with no bytes and never reaches the encoder, whose null result is
  // therefore always a failure.
  bytes->clear();
  if (text.empty()) return true;
  uint32_t length = 0;
  const CGM_EXP_DATA* options = owner_.Options();
  std::unique_ptr<uint8_t[]> encoded = EncodeCgmString(text, &length, options ? options->charEncoding : 0);
  if (!encoded) return false;
  bytes->assign(encoded.get(), encoded.get() + length);
  return true;
}

// The record only points at the two byte vectors, so they have to live until the write call
// returns.
bool ApsExport::WriteBeginAps(const std::u16string& id, const std::u16string& type) {
  std::vector<uint8_t> idBytes, typeBytes;
  if (!Encode(id, &idBytes) || !Encode(type, &typeBytes)) return false;
  CgmBeginAps aps{};
  aps.identifier = CgmString{static_cast<uint32_t>(idBytes.size()), idBytes.data()};
  aps.type = CgmString{static_cast<uint32_t>(typeBytes.size()), typeBytes.data()};
  aps.inheritance = 0;
  return CgmWriteBegAps(owner_.FirstPassWriter(), &aps) == 0;
}

bool ApsExport::WriteBody() { return CgmWriteNoParamElement(owner_.FirstPassWriter(), kCgmBegApsBody) == 0; }
bool ApsExport::WriteEnd() { return CgmWriteNoParamElement(owner_.FirstPassWriter(), kCgmEndAps) == 0; }

bool ApsExport::WriteAttribute(std::u16string_view name, SdrMembers& members) {
  // A value without members is left out and counts as success; a region field without a leading
  // number ends here.
  if (members.size() == 0) return true;
  std::vector<uint8_t> nameBytes;
  if (!Encode(name, &nameBytes) || nameBytes.empty()) return false;
  CgmApsAttr attr{};
  attr.name = CgmString{static_cast<uint32_t>(nameBytes.size()), nameBytes.data()};
  // Members beyond the limit of the element are cut off, not reported.
  attr.memberCount = static_cast<uint32_t>(std::min<size_t>(members.size(), kCgmApsAttrMaxMembers));
  attr.members = members.data();
  return CgmWriteApsAttr(owner_.FirstPassWriter(), &attr) == 0;
}

bool ApsExport::WriteAttributeText(std::u16string_view name, std::u16string_view text) {
  SdrMembers members;
  return MakeTextMember(text, &members) && WriteAttribute(name, members);
}

// A carriage return without a line feed after it becomes a semicolon, so "a", return, "b" is
// written as "a;b"; a return and line feed pair stays.
bool ApsExport::MakeTextMember(std::u16string_view text, SdrMembers* members) const {
  std::u16string t(text);
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == u'\r' && (i + 1 >= t.size() || t[i + 1] != u'\n')) t[i] = u';';
  std::vector<std::vector<uint8_t>> strings;
  // A text made of quoted strings (as the import gives values) is split
  // into them; any other text is one string, blanks and quotes included.
  const std::u16string trimmed = Trim(t);
  if (!trimmed.empty() && (trimmed[0] == u'"' || trimmed[0] == u'\'')) {
    size_t index = 0;
    while (auto token = NextToken(trimmed, &index)) {
      strings.emplace_back();
      if (!Encode(*token, &strings.back())) return false;
    }
  }
  // Reached by unquoted text and by quoted text that yielded no token. It uses t, not trimmed, so
  // outer blanks survive, and an empty text still gives one empty string.
  if (strings.empty()) {
    strings.emplace_back();
    if (!Encode(t, &strings.back())) return false;
  }
  members->AddStrings(std::move(strings));
  return true;
}

// At least one string results, even from empty text. padTo adds empty strings up to a fixed
// length: one token with padTo 3 gives that token and two empty strings.
bool ApsExport::MakeStringListMember(std::u16string_view text, SdrMembers* members, size_t padTo) const {
  std::vector<std::vector<uint8_t>> strings;
  size_t index = 0;
  while (auto token = NextToken(text, &index)) {
    strings.emplace_back();
    if (!Encode(*token, &strings.back())) return false;
  }
  if (strings.empty()) strings.emplace_back();
  while (strings.size() < padTo) strings.emplace_back();
  members->AddStrings(std::move(strings));
  return true;
}

// Turns region numbers into an optional leading type index and points in drawing coordinates. With
// a type, "1 10 20 30 40" gives index 1 and the points (10,20) and (30,40), each mapped by the
// host matrix. No numbers give no members.
void ApsExport::MakeRegionMembers(std::u16string_view text, bool withType, SdrMembers* members) const {
  std::vector<double> numbers = ParseRegionNumbers(text);
  if (numbers.empty()) return;
  size_t first = 0;
  if (withType) {
    members->AddIntegers(kSdrTypeIndex, {TruncateToInt32(numbers[0])});
    first = 1;
  }
  std::vector<CgmVdc> vdcs;
  const Matrix2x3& m = owner_.HostToVdc();
  const bool integerVdc = owner_.VdcType() == kCgmVdcInteger;
  // Takes whole pairs only; a single number left at the end is dropped.
  for (size_t i = first; i + 1 < numbers.size(); i += 2) {
    const double x = m.a * numbers[i] + m.b * numbers[i + 1] + m.c;
    const double y = m.d * numbers[i] + m.e * numbers[i + 1] + m.f;
    vdcs.push_back(integerVdc ? VdcInteger(TruncateToInt32(x)) : VdcReal(x));
    vdcs.push_back(integerVdc ? VdcInteger(TruncateToInt32(y)) : VdcReal(y));
  }
  if (!vdcs.empty()) members->AddVdcs(std::move(vdcs));
}

// Appends the value first and then, if the field has a behaviour, the markers and limits that
// describe it. The member order is the format of the attribute, so new members must not slip in
// between.
bool ApsExport::BuildAttributeValue(const ExportField& f, SdrMembers* members) {
  const int32_t code = f.kind;
  const bool textCode = (code >= 0 && code <= 14) || (code >= 18 && code <= 23);
  bool integerMember = false;
  if (code == 15 || code == 16 || code == 17) {
    members->AddReals(ParseRealList(f.value));
  } else if (code == 24) {
    if (!MakeStringListMember(f.value, members, 0)) return false;
  } else if (code == 25) {
    if (Is(f.name, u"linkuri") ? !MakeStringListMember(f.value, members, 3) : !MakeTextMember(f.value, members))
      return false;
  } else if (code <= 23) {
    if (Is(f.name, u"region")) {
      MakeRegionMembers(f.value, true, members);
    } else if (Is(f.name, u"viewcontext")) {
      MakeRegionMembers(f.value, false, members);
    } else {
      const bool numericName = Is(f.name, u"Color") || Is(f.name, u"Visibility") || Is(f.name, u"FlashColor") ||
                               Is(f.name, u"Sensitivity");
      const std::optional<int32_t> n = numericName ? ParseInteger(f.value) : std::nullopt;
      // A zero counts as a number only when written as plain "0"; "00" also parses to 0 but is
      // written as text.
      if (n && (*n != 0 || Trim(f.value) == u"0")) {
        members->AddIntegers(kSdrTypeInteger, {*n});
        integerMember = true;
      } else if (!MakeTextMember(f.value, members)) {
        return false;
      }
    }
  }
  if (!f.hasBehaviour) return true;
  // The first word selects the behaviour and the rest holds its limits or choices. Kind 15 with
  // value "5" and behaviour "RANGE 1 10" gives the real 5, the integers 2 and 1, then the reals 1
  // and 10.
  const size_t blank = f.behaviour.find(u' ');
  const std::u16string word = f.behaviour.substr(0, blank);
  const std::u16string rest = blank == std::u16string::npos ? std::u16string() : f.behaviour.substr(blank + 1);
  // Marks the value as text (0) or not (2); kinds 24 and 25 use 5 and 4 instead in the branches
  // that test for them.
  const int32_t kindMarker = textCode ? 0 : 2;
  const ProfileTraits& traits = owner_.Traits();
  if (word == u"RANGE" || word == u"SET") {
    members->AddIntegers(kSdrTypeInteger, {kindMarker});
    members->AddIntegers(kSdrTypeInteger, {word == u"RANGE" ? 1 : 2});
    if (textCode) return MakeStringListMember(rest, members, 0);
    members->AddReals(ParseRealList(rest));
  } else if (word == u"FIXED") {
    members->AddIntegers(kSdrTypeInteger, {code == 24 ? 5 : code == 25 ? 4 : kindMarker});
    members->AddIntegers(kSdrTypeInteger, {3});
  } else if (!traits.Has(kTraitWebCgm) && !traits.Has(kTraitGrexName)) {
    // Profiles with neither trait get a type marker alone for other behaviours. A value already
    // written as an integer member gets none.
    if (code == 24) members->AddIntegers(kSdrTypeInteger, {5});
    else if (code == 25) members->AddIntegers(kSdrTypeInteger, {4});
    else if (!integerMember) members->AddIntegers(kSdrTypeInteger, {kindMarker});
  }
  return true;
}

bool ApsExport::WriteFieldAttribute(const ExportField& f) {
  // A field without a name has nothing to write under; the category is the
  // host's grouping of fields and plays no part in the element.
  if (f.name.empty()) return true;
  // These two names are written in lower case however the host spelled them; other names keep
  // their spelling.
  const std::u16string name = Is(f.name, u"screentip") ? u"screentip" : Is(f.name, u"name") ? u"name" : f.name;
  SdrMembers members;
  try {
    if (!BuildAttributeValue(f, &members)) return false;
    return WriteAttribute(name, members);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Makes the field's name usable as an XML attribute: blanks become underscores and leading "@"
// signs go, so "@my field" becomes "my_field". The original name is handed to Set along with the
// value.
bool ApsExport::SetXcfField(XcfWriter::Element* entry, const ExportField& f) {
  if (!entry) return false;
  std::u16string attribute = f.name;
  std::replace(attribute.begin(), attribute.end(), u' ', u'_');
  attribute.erase(0, attribute.find_first_not_of(u'@') == std::u16string::npos ? attribute.size()
                                                                                : attribute.find_first_not_of(u'@'));
  if (attribute.empty()) attribute = u"_";
  XcfWriter::Element* target = entry;
  if (!f.path.empty()) {
    // A path read from a companion file starts at its root, and the binding
    // element's own attributes name that element: both are put back where
    // they came from, so that each round trip does not nest them deeper.
    bool fromRoot = false;
    size_t index = 0;
    while (index <= f.path.size()) {
      const size_t slash = f.path.find(u'/', index);
      const std::u16string part = f.path.substr(index, slash == std::u16string::npos ? std::u16string::npos : slash - index);
      // Only a first part "webcgm" is taken as the root and skipped. Empty parts from doubled or
      // trailing slashes are ignored too, and each remaining part goes one child deeper.
      if (index == 0 && part == u"webcgm") fromRoot = true;
      else if (!part.empty()) target = target->Child(part);
      if (slash == std::u16string::npos) break;
      index = slash + 1;
    }
    std::u16string element = f.element;
    std::replace(element.begin(), element.end(), u' ', u'_');
    // For path "webcgm" and element "bindById" the target is still the entry, so the attribute is
    // set on the binding itself and not on a new child of the same name.
    const bool bindingItself = fromRoot && target == entry && element == u"bindById";
    if (!element.empty() && !bindingItself) target = target->Child(element);
  }
  target->Set(attribute, f.value, f.name);
  return true;
}

// A companion file that was never started or has no bindings counts as success, and nothing is
// written.
bool ApsExport::SaveXcf(const std::u16string& metafilePath) const {
  if (!xcf_.Started() || xcf_.Bindings() == 0) return true;
  const std::u16string folder = SystemIO::Path::GetDirectoryName(metafilePath);
  const std::u16string name = SystemIO::Path::GetFileNameWithoutExtension(metafilePath);
  if (name.empty()) return false;
  // A metafile path without a folder is resolved against the current directory. The companion
  // takes the base name with ".xml", while Save also receives the full file name of the metafile.
  const std::u16string path = SystemIO::Path::Combine(folder.empty() ? u"." : folder, name + u".xml");
  return xcf_.Save(path, SystemIO::Path::GetFileName(metafilePath));
}
