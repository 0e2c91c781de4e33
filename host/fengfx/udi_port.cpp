/*
 * Records drawing calls into a document tree: a call is checked, charged to the import budget,
 * given a shared style, and appended to the innermost open container. Open groups and layers are
 * remembered by child index, not by pointer, so the path to them can be walked again from the
 * page. A text is built aside between its begin and end calls and then enters the tree as one
 * object. Objects refer to transforms and clips by index into document tables. A port made from a
 * function table has no document and passes images to that table instead. The free functions at
 * the end forward to the port's methods.
 */
#include "host/fengfx/udi_port.h"

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "host/fenfnt/font_mapping.h"

using host::DocNode;
using host::DocStyle;
using host::DocStylePtr;
using host::NodeKind;

namespace {

// In units of 1/254000 inch these are 8.5 by 11 inches: 2159000 / 254000 = 8.5 and 2794000 /
// 254000 = 11.
constexpr int32_t kImplicitPageWidth = 2159000;
constexpr int32_t kImplicitPageHeight = 2794000;

// Keeps a missing string apart from an empty one: null gives no value, while a pointer to a
// terminator gives an empty string.
std::optional<std::u16string> CopyText(const char16_t* s) {
  if (!s) return std::nullopt;
  return std::u16string(s);
}

// Packs the kind into bits 0 to 7, the four components into bits 8 to 39 and the index from bit 40
// up, so different colours give different words before the hash mixes them.
uint64_t ColourWord(const host::CLR_COLORSPEC& c) {
  return c.kind | uint64_t{c.c[0]} << 8 | uint64_t{c.c[1]} << 16 | uint64_t{c.c[2]} << 24 |
         uint64_t{c.c[3]} << 32 | uint64_t{c.index} << 40;
}

// A hash of the few fields that most often tell styles apart (the colours,
// the width, the kinds); equal styles hash equal, and a style hashes as the
// attributes it was made from.
size_t HashOf(const VGE_OUTLINE* outline, const VGE_FILL* fill, bool lens) {
  // The three lowest bits record which attributes are present, so a missing outline and an outline
  // full of zeros start from different values.
  uint64_t h = uint64_t{outline != nullptr} | uint64_t{fill != nullptr} << 1 | uint64_t{lens} << 2;
  if (outline) {
    h ^= (ColourWord(outline->colour) ^ uint64_t{outline->type} << 48) * 0x9e3779b97f4a7c15ull;
    h ^= (static_cast<uint32_t>(outline->width) | uint64_t{outline->cap} << 32 | uint64_t{outline->join} << 48) *
         0xc2b2ae3d27d4eb4full;
  }
  if (fill) h ^= (ColourWord(fill->colour) ^ uint64_t{fill->type} << 48) * 0x165667b19e3779f9ull;
  // A type placed at bit 48 changes only the upper bits of its product. The shift by 29 brings
  // that difference down to bit 19 and above.
  return static_cast<size_t>(h ^ h >> 29);
}
// StyleOf searches with the hash of the attributes, but MakeStyle files under the hash of the
// finished style. The two meet only while MakeStyle leaves the hashed fields as they came.
size_t HashOf(const DocStyle& s) {
  return HashOf(s.outline ? &*s.outline : nullptr, s.fill ? &*s.fill : nullptr, s.lens.has_value());
}

// Attributes that copy into a style as they are: no line ends to read, no
// tile to draw, no lens.
bool Plain(const DISPATTRIB& a) {
  if (a.outline && (a.outline->lineEnds[0] || a.outline->lineEnds[1])) return false;
  // The type alone rules out a bitmap fill, because one without a callback of its own can still be
  // drawn by the port's callback in MakeStyle.
  if (a.fill && (a.fill->type == kFillBitmap || a.fill->callback || a.fill->callbackRecord)) return false;
  return !a.lens;
}

// Whether the bytes of [a, a + n) and [b, b + n) are the same. Compared
// as bits, doubles equal but for the sign of a zero count as different:
// that only costs a style made again and then found equal by value.
bool SameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

// Whether two outlines without line ends are equal (a style keeps no
// line-end handles, and plain attributes have none). The members before
// the dash list are compared as bytes, a word at a time, all but the
// padding byte in the colour.
bool SamePlainOutline(const VGE_OUTLINE& a, const VGE_OUTLINE& b) {
  // The colour starts at 16 and its components at 17, so this is 16 + 1 + 4 = 21, the gap before
  // the index at 22. The value of a padding byte is unspecified; comparing it could make equal
  // outlines differ.
  constexpr size_t kPadding = offsetof(VGE_OUTLINE, colour) + offsetof(host::CLR_COLORSPEC, c) + 4;
  constexpr size_t kDashes = offsetof(VGE_OUTLINE, dashes);
  const auto* pa = reinterpret_cast<const unsigned char*>(&a);
  const auto* pb = reinterpret_cast<const unsigned char*>(&b);
  // Compares bytes 0 to 20, then the 58 bytes from 22 to 79. From the dash list on, members are
  // compared by value, since the vector's own bytes are pointers.
  return SameBytes(pa, pb, kPadding) && SameBytes(pa + kPadding + 1, pb + kPadding + 1, kDashes - kPadding - 1) &&
         a.dashLength == b.dashLength && a.dashAdjusted == b.dashAdjusted && a.dashes.size() == b.dashes.size() &&
         (a.dashes.empty() || a.dashes == b.dashes);
}
// The byte comparison depends on this exact layout. A member put before the dash list moves the
// offsets and stops the build; look for new padding before changing the numbers here.
static_assert(offsetof(VGE_OUTLINE, colour) == 16 && offsetof(host::CLR_COLORSPEC, c) == 1 &&
                  offsetof(host::CLR_COLORSPEC, index) == 6 && sizeof(host::CLR_COLORSPEC) == 8 &&
                  offsetof(VGE_OUTLINE, matrix) == 24 && offsetof(VGE_OUTLINE, dashes) == 80 &&
                  offsetof(VGE_OUTLINE, lineEnds) == 112 && sizeof(VGE_OUTLINE) == 128,
              "SamePlainOutline compares every member of VGE_OUTLINE but the line ends");

// The full comparison covers type and colour again; testing them first rejects most different
// fills cheaply.
bool SameFill(const VGE_FILL& a, const VGE_FILL& b) { return a.type == b.type && a.colour == b.colour && a == b; }

// A style plain attributes can make: no line ends, no lens.
bool IsPlain(const DocStyle& s) {
  return !s.lens && !s.lensFill && s.lineEnds[0] == LineEndShape{} && s.lineEnds[1] == LineEndShape{};
}

// Whether plain attributes make exactly the plain style s, without making
// a copy.
inline bool MakesPlain(const DISPATTRIB& a, const DocStyle& s) {
  // An attribute that is present needs an equal one in the style, and an absent one needs the
  // style to have none. The caller has already made sure that a is plain, since line ends and
  // lenses are not looked at here.
  if (a.outline ? !s.outline || !SamePlainOutline(*s.outline, *a.outline) : s.outline.has_value()) return false;
  if (a.fill ? !s.fill || !SameFill(*s.fill, *a.fill) : s.fill.has_value()) return false;
  return a.patternMatrix ? s.patternMatrix && SameBytes(&*s.patternMatrix, a.patternMatrix, sizeof(MATRIX))
                         : !s.patternMatrix;
}

}  // namespace

// Reads up to three comma-separated numbers: points, objects and image cells. "5000,200" sets the
// first two and leaves the third. "5000,,7" sets only the points, because reading stops at the
// empty second field. A number too large for 64 bits also stops it.
UDIIMPORTBUDGET UDIDefaultImportBudget() {
  UDIIMPORTBUDGET budget;
  const char* text = std::getenv("CGMHOST_IMPORT_BUDGET");
  if (!text) return budget;
  uint64_t* fields[] = {&budget.points, &budget.objects, &budget.imageCells};
  const char* p = text;
  const char* end = text + std::strlen(text);
  for (uint64_t* field : fields) {
    uint64_t value = 0;
    const auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc() || (next != end && *next != ',')) break;  // the rest keeps its default
    *field = value;
    if (next == end) break;
    p = next + 1;
  }
  return budget;
}

void UDIPORT::SetBudget(const UDIIMPORTBUDGET& budget) {
  budget_ = budget;
  // Zero means no limit. Turning it into the largest value here lets the charging code compare
  // without a special case.
  const auto limit = [](uint64_t n) { return n == 0 ? UINT64_MAX : n; };
  limits_ = {limit(budget.points), limit(budget.objects), limit(budget.imageCells)};
}

bool UDIPORT::ChargeCells(uint64_t cells) {
  // Going over is final: after the first refusal later charges fail too, even small ones, until
  // something outside this method resets the flag.
  if (overBudget_) return false;
  // A sum past 64 bits stays at the maximum instead of wrapping round to a small total. An
  // unlimited budget still holds then, since the comparison below is strictly greater.
  used_.imageCells = cells > UINT64_MAX - used_.imageCells ? UINT64_MAX : used_.imageCells + cells;
  overBudget_ = used_.points > limits_.points || used_.objects > limits_.objects ||
                used_.imageCells > limits_.imageCells;
  return !overBudget_;
}

// The names are found by the operation's number, so their order has to follow the enumerators of
// UdiOp. A number past the table answers "?".
const char* UdiOpName(UdiOp op) {
  static const char* const kNames[] = {
      "PolyCurve",      "Rectangle",        "Ellipse",        "DrawImage",         "AddGlobalTransfo",
      "RestoreLastGlobalTransfo", "BeginTextStream", "TextFrame", "TextFrameEx", "BeginParagraph",
      "CharInfo",       "Characters",       "EndParagraph",   "EndTextStream",     "BeginGroup",
      "EndGroup",       "EndLayer",         "AddClippingRegion", "ClearClipping", "SetCallbackData",
      "ObjectConductor"};
  const size_t i = static_cast<size_t>(op);
  return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "?";
}

// The budget is set again from its own default so that limits_ is derived from it before the first
// charge.
UDIPORT::UDIPORT(host::HostDocument* doc) : doc_(doc) { SetBudget(budget_); }

// No document is given to such a port, which is why the methods that write to one test private_
// first. The table is copied and the colour context is not kept.
UDIPORT::UDIPORT(const UDIPORTTABLE& table, udi::PortColorContext) : table_(table), private_(true) {
  SetBudget(budget_);
}

UDIPORT::~UDIPORT() = default;

// Makes calls of op answer rc without doing their work: the first skip calls run as usual, then
// times calls are overridden, or all later ones if times is negative. With skip 2 and times 1, two
// calls run, the third answers rc and the fourth runs again. An rc of 0 removes the override, so
// success cannot be forced.
void UDIPORT::Force(UdiOp op, UDI_RC rc, int skip, int times) {
  const auto key = std::make_pair(static_cast<int>(op), UDIMSG_TYPE{0});
  if (rc == 0) forced_.erase(key);
  else forced_[key] = {rc, skip, times};
}

// Conductor calls are looked up by their message as well, so each message has its own override
// with its own counters.
void UDIPORT::ForceMessage(UDIMSG_TYPE message, UDI_RC rc, int skip, int times) {
  const auto key = std::make_pair(static_cast<int>(UdiOp::ObjectConductor), message);
  if (rc == 0) forced_.erase(key);
  else forced_[key] = {rc, skip, times};
}

void UDIPORT::ClearForced() { forced_.clear(); }

size_t UDIPORT::CountCalls(UdiOp op) const { return opCounts_[static_cast<size_t>(op)]; }

// Searches without inserting, so asking about a message that never came leaves no entry behind.
size_t UDIPORT::CountMessages(UDIMSG_TYPE message) const {
  const auto it = messageCounts_.find(message);
  return it == messageCounts_.end() ? 0 : it->second;
}

bool UDIPORT::FindForced(UdiOp op, UDIMSG_TYPE message, UDI_RC* rc) {
  // The message counts only for the conductor; for other operations it is replaced by 0, the key
  // that Force uses.
  auto it = forced_.find(std::make_pair(static_cast<int>(op), op == UdiOp::ObjectConductor ? message : 0));
  if (it == forced_.end()) return false;
  Override& o = it->second;
  // Each lookup uses up one skip, so an operation must look here once per call or the counts
  // drift.
  if (o.skip > 0) {
    --o.skip;
    return false;
  }
  // A used-up override stays in the map but no longer matches. A negative count is never lowered,
  // so it does not run out.
  if (o.times == 0) return false;
  if (o.times > 0) --o.times;
  *rc = o.rc;
  return true;
}

// Forced and real answers both pass through here, so the counts cover each message answered,
// including refused ones. The call list grows only while recording is on.
UDI_RC UDIPORT::AnswerMessage(UDIMSG_TYPE message, UDI_RC rc) {
  ++opCounts_[static_cast<size_t>(UdiOp::ObjectConductor)];
  ++messageCounts_[message];
  if (recording_) calls_.push_back({UdiOp::ObjectConductor, message, rc});
  return rc;
}

// Looking at one level is enough: OpenContainer copies the clip in force into the new level, so an
// inner level already carries what the outer ones set.
int32_t UDIPORT::CurrentClip() const { return open_.empty() ? page_.clip : open_.back().clip; }

std::vector<DocNode>* UDIPORT::FindContainer() {
  if (!doc_) return nullptr;
  // EndPage clears the flag, so drawing between two pages also starts a page of this kind.
  if (!pageOpen_) {
    // Drawing before any page: the host starts one of its own.
    host::DocPage page;
    page.width = kImplicitPageWidth;
    page.height = kImplicitPageHeight;
    doc_->pages.push_back(std::move(page));
    pageOpen_ = true;
    page_ = Level{};
  }
  // Follows the child indexes from the page down, one level per open container; with none open the
  // page's own list is the answer.
  std::vector<DocNode>* c = &doc_->pages.back().children;
  for (const Level& l : open_) c = &(*c)[l.childIndex].children.get();
  // The pointer is kept for later calls. It stays good while objects go into this list, but
  // whoever pushes or pops a level must set container_ to null, or drawing would continue in the
  // wrong list.
  return container_ = c;
}

namespace {

// Asks for the memory of [p, p + bytes) in huge pages where the system
// gives them: a large drawing then costs a fault per 2 MB, not per 4 KB.
void AdviseHugePages(void* p, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  // The start is rounded up and the end down to 2 MB, so the advice covers only whole huge pages
  // within the block. A block from 3 MB to 9 MB is advised from 4 MB to 8 MB.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  // A block without a whole huge page inside is skipped. The result is ignored because this is
  // only a hint: the memory works either way.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Adds a node to c. A list that grows long gets room for a large drawing at
// once, then four times its size at a time: each growth moves every node
// into memory touched for the first time (on some machines the dearest part
// of an import), while room not yet used costs address space only.
template <class... Args>
DocNode& Append(std::vector<DocNode>* c, Args&&... args) {
  constexpr size_t kLongFrom = 4096;
  constexpr size_t kLargeDrawing = size_t{1} << 18;
  // Shorter lists grow as the vector likes. A list full at 4096 nodes moves to room for 262144,
  // and one full at that size to room for 1048576.
  if (c->size() == c->capacity() && c->size() >= kLongFrom) {
    // The room is reserved in a separate vector, so when memory runs out the old list is still
    // whole.
    std::vector<DocNode> bigger;
    bigger.reserve(std::max(c->size() * 4, kLargeDrawing));
    AdviseHugePages(bigger.data(), bigger.capacity() * sizeof(DocNode));
    // Nodes change address here. Pointers to them from before the call are dead, and the arguments
    // for the new node must not refer to an element of this list.
    std::move(c->begin(), c->end(), std::back_inserter(bigger));
    c->swap(bigger);
  }
  return c->emplace_back(std::forward<Args>(args)...);
}

}  // namespace

// Needs at least one transform on the stack. The index is kept in transformIndex_, so objects
// drawn under the same transform can share one table entry until a push or pop sets it to -1.
int32_t UDIPORT::StoreTransform() {
  doc_->transforms.push_back(transforms_.back());
  return transformIndex_ = static_cast<int32_t>(doc_->transforms.size() - 1);
}

// The shortest route to a style: compares with the last plain one only, without hashing. Null
// attributes answer false and go through StyleOf.
bool UDIPORT::RepeatsStyle(const DISPATTRIB* attrib) const {
  return attrib && lastPlain_ && Plain(*attrib) && MakesPlain(*attrib, *lastPlain_);
}

DocStylePtr UDIPORT::StyleOf(const DISPATTRIB* attrib, UDI_RC* rc) {
  *rc = UDI_RC_OK;
  // Most objects repeat a style already made: found without a copy.
  const DISPATTRIB none;
  const DISPATTRIB& a = attrib ? *attrib : none;
  // Line ends have to be read and tiles drawn before such a style can be compared with others, so
  // these attributes go straight to MakeStyle.
  if (!Plain(a)) return MakeStyle(attrib, rc);
  const auto it = styles_.find(HashOf(a.outline, a.fill, false));
  // The hash ignores line ends, so styles with and without them can share a list. MakesPlain does
  // not look at them either; the IsPlain test keeps a plain outline from being given someone's
  // arrow heads.
  if (it != styles_.end())
    for (const DocStylePtr& known : it->second)
      if (IsPlain(*known) && MakesPlain(a, *known)) return lastStyle_ = lastPlain_ = known;
  DocStylePtr made = MakeStyle(attrib, rc);
  if (made) lastPlain_ = made;
  return made;
}

// Turns borrowed attributes into a style that owns its data, then shares it: an equal style made
// earlier is returned in place of the new one.
DocStylePtr UDIPORT::MakeStyle(const DISPATTRIB* attrib, UDI_RC* rc) {
  DocStyle style;
  if (attrib) {
    if (attrib->outline) {
      style.outline = *attrib->outline;
      for (int i = 0; i < 2; ++i) {
        // The shape is read out of the block and the handle dropped, because the block belongs to
        // the caller. A block that cannot be read leaves the shape empty and the outline is kept.
        if (attrib->outline->lineEnds[i]) ReadLineEndShape(attrib->outline->lineEnds[i], &style.lineEnds[i]);
        style.outline->lineEnds[i] = nullptr;
      }
    }
    if (attrib->fill) {
      // For a bitmap fill, its own callback goes before the one set on the port with
      // SetCallbackData.
      style.fill = *attrib->fill;
      VGE_FILL_CALLBACK fn = attrib->fill->callback ? attrib->fill->callback : callback_.function;
      // A tile that itself draws with a callback fill is not filled again.
      if (attrib->fill->type == kFillBitmap && fn && !capturingFill_) {
        // The port fills by having the module draw its tile; the tile image
        // it draws becomes the fill's bitmap.
        VGE_FILL* saved = capturingFill_;
        // The callback draws into this same port. While this pointer is set, DrawImage puts the
        // image into the style's fill instead of adding an object.
        capturingFill_ = &*style.fill;
        fn(this, attrib->fill->callbackRecord);
        capturingFill_ = saved;
      }
      // The function and its record have done their work. Dropping them keeps a borrowed pointer
      // out of the document and lets fills with equal tiles compare equal.
      style.fill->callback = nullptr;
      style.fill->callbackRecord = nullptr;
    }
    if (attrib->lens) {
      // The lens points to a fill it does not own, so that fill is copied beside it and the
      // pointer cleared; otherwise the style would depend on the caller's memory.
      style.lens = *attrib->lens;
      if (attrib->lens->fill) style.lensFill = *attrib->lens->fill;
      style.lens->fill = nullptr;
    }
    if (attrib->patternMatrix) style.patternMatrix = *attrib->patternMatrix;
  }
  // Objects drawn one after another mostly share their attributes, and a
  // drawing mostly uses a few styles: equal styles share one copy.
  if (lastStyle_ && *lastStyle_ == style) return lastStyle_;
  // Unequal styles may have the same hash, so each hash leads to a list that is searched by value.
  // Styles live in shared pointers and stay put when that list grows.
  try {
    std::vector<DocStylePtr>& same = styles_[HashOf(style)];
    for (const DocStylePtr& known : same)
      if (*known == style) return lastStyle_ = known;
    same.push_back(std::make_shared<const DocStyle>(std::move(style)));
    lastStyle_ = same.back();
  } catch (const std::bad_alloc&) {
    *rc = UDI_RC_OUT_OF_MEMORY;
    return nullptr;
  }
  return lastStyle_;
}

// The common way into the tree for single objects. The extra arguments construct the node in its
// list; style, transform and clip are filled in afterwards. On failure the answer is null and rc
// holds the reason. The pointer is good only until the list grows again.
template <class... Args>
DocNode* UDIPORT::NewObject(NodeKind kind, const DISPATTRIB* attrib, UDI_RC* rc, Args&&... args) {
  *rc = UDI_RC_FAILED;
  if (text_ && kind != NodeKind::Text) return nullptr;  // inside a text object
  // The object is paid for before its style is made, and the charge is not given back if a later
  // step fails.
  if (!Charge(0, 1)) {
    *rc = UDI_RC_OUT_OF_MEMORY;
    return nullptr;
  }
  std::vector<DocNode>* c = Container();
  UDI_RC styleRc = UDI_RC_OK;
  // Only StyleOf writes styleRc, so on the short route it keeps the OK it started with.
  DocStylePtr style = RepeatsStyle(attrib) ? lastPlain_ : StyleOf(attrib, &styleRc);
  if (styleRc != UDI_RC_OK) {
    *rc = styleRc;
    return nullptr;
  }
  if (!c) return nullptr;
  // Made where it stays: a large drawing's nodes are not moved once more.
  DocNode* node;
  try {
    node = &Append(c, std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    *rc = UDI_RC_OUT_OF_MEMORY;
    return nullptr;
  }
  node->style = std::move(style);
  node->transform = CurrentTransformIndex();
  node->clip = CurrentClip();
  // Object data sent next attaches to this node, so the pointer has to follow each newly added
  // object.
  lastObject_ = node;
  *rc = UDI_RC_OK;
  return node;
}

// std::move only casts, so node.kind is still intact when it is read. The node is emptied only
// when Append constructs the new one from it.
UDI_RC UDIPORT::AddObject(DocNode&& node, const DISPATTRIB* attrib) {
  UDI_RC rc;
  NewObject(node.kind, attrib, &rc, std::move(node));
  return rc;
}

// Shows the order the drawing methods keep: a forced result first, then the arguments, then the
// private port, and the budget last. A call refused for its arguments therefore costs nothing.
UDI_RC UDIPORT::PolyCurve(const DISPATTRIB* attrib, uint32_t count, const tagPOINT* points, const NODETYPE* nodes,
                          const RECT* bounds, const RECT*) {
  UDI_RC rc;
  if (Forced(UdiOp::PolyCurve, 0, &rc)) return Answer(UdiOp::PolyCurve, rc);
  if (count == 0 || !points || !nodes) return Answer(UdiOp::PolyCurve, UDI_RC_DATA_MISSING);
  if (private_) return Answer(UdiOp::PolyCurve, UDI_RC_NOT_HANDLED);
  // Only the points are charged here; NewObject charges the object itself.
  if (!Charge(count, 0)) return Answer(UdiOp::PolyCurve, UDI_RC_OUT_OF_MEMORY);
  // The arguments after rc build the path directly in the list, without a temporary node to move.
  // NewObject sets rc on each of its ways out.
  NewObject(NodeKind::Path, attrib, &rc, NodeKind::Path, std::in_place_type<host::PathShape>, points, nodes, count,
            bounds);
  return Answer(UdiOp::PolyCurve, rc);
}

// The two rectangles at the end are ignored; the shape is stored as centre, size, corner and
// rotation exactly as given.
UDI_RC UDIPORT::Rectangle(const DISPATTRIB* attrib, int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t corner,
                          int32_t rotation, const RECT*, const RECT*) {
  UDI_RC rc;
  if (Forced(UdiOp::Rectangle, 0, &rc)) return Answer(UdiOp::Rectangle, rc);
  if (private_) return Answer(UdiOp::Rectangle, UDI_RC_NOT_HANDLED);
  DocNode node;
  node.kind = NodeKind::Rectangle;
  node.shape = host::RectangleShape{cx, cy, w, h, corner, rotation};
  return Answer(UdiOp::Rectangle, AddObject(std::move(node), attrib));
}

UDI_RC UDIPORT::Ellipse(const DISPATTRIB* attrib, int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t start,
                        int32_t end, int32_t arcKind, int32_t rotation, const RECT*, const RECT*) {
  UDI_RC rc;
  if (Forced(UdiOp::Ellipse, 0, &rc)) return Answer(UdiOp::Ellipse, rc);
  if (private_) return Answer(UdiOp::Ellipse, UDI_RC_NOT_HANDLED);
  DocNode node;
  node.kind = NodeKind::Ellipse;
  node.shape = host::EllipseShape{cx, cy, w, h, start, end, arcKind, rotation};
  return Answer(UdiOp::Ellipse, AddObject(std::move(node), attrib));
}

// An image has three possible destinations: the table's output function on a private port, the
// tile of a fill being captured, or an image node in the document.
UDI_RC UDIPORT::DrawImage(const DISPATTRIB* attrib, UDIIMG image, int32_t imageType, const RECT* rect,
                          const MATRIX* matrix, const RECT*, const RECT*, int32_t, void*) {
  UDI_RC rc;
  if (Forced(UdiOp::DrawImage, 0, &rc)) return Answer(UdiOp::DrawImage, rc);
  if (!image || image->image.empty() || !rect) return Answer(UdiOp::DrawImage, UDI_RC_DATA_MISSING);
  if (private_) {
    if (!table_.outputImage) return Answer(UdiOp::DrawImage, UDI_RC_NOT_HANDLED);
    return Answer(UdiOp::DrawImage, table_.outputImage(table_.user, 0, image));
  }
  // Negative sizes count as 0, and the product is formed in 64 bits: 65536 by 65536 gives
  // 4294967296 cells, which would be 0 in 32 bits.
  const uint64_t cells = static_cast<uint64_t>(std::max(image->image.width, 0)) *
                         static_cast<uint64_t>(std::max(image->image.height, 0));
  if (!ChargeCells(cells)) return Answer(UdiOp::DrawImage, UDI_RC_OUT_OF_MEMORY);
  // A tile has been charged for its cells but not as an object, since it becomes part of a style.
  // If the callback draws several images, the last one stays.
  if (capturingFill_) {
    capturingFill_->tile = image->image;
    capturingFill_->rect = *rect;
    return Answer(UdiOp::DrawImage, UDI_RC_OK);
  }
  DocNode node;
  node.kind = NodeKind::Image;
  node.shape = host::ImageShape{image->image, imageType, *rect, matrix ? *matrix : MATRIX{}};
  return Answer(UdiOp::DrawImage, AddObject(std::move(node), attrib));
}

UDI_RC UDIPORT::AddGlobalTransfo(const MATRIX* matrix) {
  UDI_RC rc;
  if (Forced(UdiOp::AddGlobalTransfo, 0, &rc)) return Answer(UdiOp::AddGlobalTransfo, rc);
  if (!matrix) return Answer(UdiOp::AddGlobalTransfo, UDI_RC_DATA_MISSING);
  // The new matrix acts first and the ones already on the stack after it: with a shift of 100 on
  // the stack and a doubling added, x = 5 becomes 10, then 110. Storing the product makes a
  // restore a plain pop.
  const MATRIX composed = transforms_.empty() ? *matrix : transforms_.back().After(*matrix);
  transforms_.push_back(composed);
  // Marks the transform as not yet in the document's table; one that no object uses need not be
  // stored.
  transformIndex_ = -1;
  return Answer(UdiOp::AddGlobalTransfo, UDI_RC_OK);
}

UDI_RC UDIPORT::RestoreLastGlobalTransfo() {
  UDI_RC rc;
  if (Forced(UdiOp::RestoreLastGlobalTransfo, 0, &rc)) return Answer(UdiOp::RestoreLastGlobalTransfo, rc);
  if (transforms_.empty()) return Answer(UdiOp::RestoreLastGlobalTransfo, UDI_RC_FAILED);
  transforms_.pop_back();
  // The uncovered matrix is not searched for in the table. If an object needs it again, it is
  // stored as a new entry.
  transformIndex_ = -1;
  return Answer(UdiOp::RestoreLastGlobalTransfo, UDI_RC_OK);
}

UDI_RC UDIPORT::BeginTextStream(int32_t kind, void*) {
  UDI_RC rc;
  if (Forced(UdiOp::BeginTextStream, 0, &rc)) return Answer(UdiOp::BeginTextStream, rc);
  // Texts do not nest. Until EndTextStream the node lives in text_ alone, outside the tree, and
  // other objects and containers are refused.
  if (text_ || private_) return Answer(UdiOp::BeginTextStream, UDI_RC_FAILED);
  text_ = std::make_unique<DocNode>();
  text_->kind = NodeKind::Text;
  host::TextShape shape;
  shape.kind = kind;
  text_->shape = std::move(shape);
  return Answer(UdiOp::BeginTextStream, UDI_RC_OK);
}

UDI_RC UDIPORT::TextFrame(const TXT_Columns* layout, int32_t height, int32_t upX, const MATRIX* matrix, void*) {
  UDI_RC rc;
  if (Forced(UdiOp::TextFrame, 0, &rc)) return Answer(UdiOp::TextFrame, rc);
  if (!text_) return Answer(UdiOp::TextFrame, UDI_RC_FAILED);
  host::TextFrame frame;
  // Tells a frame from the short call apart from one made by TextFrameEx, which leaves this member
  // at its default. A null layout or matrix likewise keeps the frame's default.
  frame.extended = false;
  if (layout) frame.layout = *layout;
  frame.height = height;
  frame.word = upX;
  if (matrix) frame.matrix = *matrix;
  text_->As<host::TextShape>().frames.push_back(std::move(frame));
  return Answer(UdiOp::TextFrame, UDI_RC_OK);
}

UDI_RC UDIPORT::TextFrameEx(const TXT_Columns* layout, int32_t height, int32_t word, const MATRIX* matrix,
                            int32_t vjust, int32_t extra) {
  UDI_RC rc;
  if (Forced(UdiOp::TextFrameEx, 0, &rc)) return Answer(UdiOp::TextFrameEx, rc);
  if (!text_) return Answer(UdiOp::TextFrameEx, UDI_RC_FAILED);
  host::TextFrame frame;
  if (layout) frame.layout = *layout;
  frame.height = height;
  frame.word = word;
  if (matrix) frame.matrix = *matrix;
  frame.justification[0] = vjust;
  frame.justification[1] = extra;
  text_->As<host::TextShape>().frames.push_back(std::move(frame));
  return Answer(UdiOp::TextFrameEx, UDI_RC_OK);
}

UDI_RC UDIPORT::BeginParagraph(const VGE_TXT_Attributes* attributes) {
  UDI_RC rc;
  if (Forced(UdiOp::BeginParagraph, 0, &rc)) return Answer(UdiOp::BeginParagraph, rc);
  // Paragraphs go into the latest frame, so at least one frame must come first. A paragraph still
  // open is not an error; the new one takes its place as the current one.
  if (!text_ || text_->As<host::TextShape>().frames.empty()) return Answer(UdiOp::BeginParagraph, UDI_RC_FAILED);
  host::TextParagraph p;
  if (attributes) p.attributes = *attributes;
  text_->As<host::TextShape>().frames.back().paragraphs.push_back(std::move(p));
  // Run attributes announced but not used in an earlier paragraph must not reach this one.
  pendingRun_.reset();
  paragraphOpen_ = true;
  return Answer(UdiOp::BeginParagraph, UDI_RC_OK);
}

UDI_RC UDIPORT::CharInfo(int32_t index, const VGE_TXT_CharInfo* info) {
  UDI_RC rc;
  if (Forced(UdiOp::CharInfo, 0, &rc)) return Answer(UdiOp::CharInfo, rc);
  if (!text_ || !paragraphOpen_ || !info) return Answer(UdiOp::CharInfo, UDI_RC_FAILED);
  // Holds the attributes until the next Characters call. A second CharInfo before any characters
  // replaces the first.
  pendingRun_ = host::TextRun{};
  pendingRun_->index = index;
  pendingRun_->info = *info;
  return Answer(UdiOp::CharInfo, UDI_RC_OK);
}

UDI_RC UDIPORT::Characters(const host::CGlbChar* chars, uint32_t count) {
  UDI_RC rc;
  if (Forced(UdiOp::Characters, 0, &rc)) return Answer(UdiOp::Characters, rc);
  if (!text_ || !paragraphOpen_) return Answer(UdiOp::Characters, UDI_RC_FAILED);
  // A count of 0 is accepted even with a null pointer and adds a run without characters.
  if (count > 0 && !chars) return Answer(UdiOp::Characters, UDI_RC_DATA_MISSING);
  // Attributes serve one run only: a second Characters call without a new CharInfo gets the
  // defaults.
  host::TextRun run = pendingRun_ ? std::move(*pendingRun_) : host::TextRun{};
  pendingRun_.reset();
  run.text.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    run.text.push_back(chars[i].ch);
    run.attributes.push_back(chars[i].attr);
  }
  // The first slot with a font names the whole run: fonts 0, 12 and 7 give the face and family of
  // 12. With no font set both names stay at their defaults.
  for (const auto& slot : run.info.slots)
    if (slot.font > 0) {
      run.face = VFMGetHostFontFace(slot.font);
      run.family = VFMGetHostFontFamily(slot.font);
      break;
    }
  text_->As<host::TextShape>().frames.back().paragraphs.back().runs.push_back(std::move(run));
  return Answer(UdiOp::Characters, UDI_RC_OK);
}

UDI_RC UDIPORT::EndParagraph() {
  UDI_RC rc;
  if (Forced(UdiOp::EndParagraph, 0, &rc)) return Answer(UdiOp::EndParagraph, rc);
  if (!text_ || !paragraphOpen_) return Answer(UdiOp::EndParagraph, UDI_RC_FAILED);
  paragraphOpen_ = false;
  pendingRun_.reset();
  return Answer(UdiOp::EndParagraph, UDI_RC_OK);
}

UDI_RC UDIPORT::EndTextStream() {
  UDI_RC rc;
  if (Forced(UdiOp::EndTextStream, 0, &rc)) return Answer(UdiOp::EndTextStream, rc);
  if (!text_) return Answer(UdiOp::EndTextStream, UDI_RC_FAILED);
  // The stream ends before the object is added. If that fails, the text is dropped and a new
  // stream can begin. A paragraph left open ends with it.
  std::unique_ptr<DocNode> text = std::move(text_);
  paragraphOpen_ = false;
  pendingRun_.reset();
  return Answer(UdiOp::EndTextStream, AddObject(std::move(*text), nullptr));
}

// Appends a group or layer and makes it the place for what follows. The nesting limit also bounds
// how far the walks over open_ go.
UDI_RC UDIPORT::OpenContainer(DocNode node) {
  if (text_ || open_.size() >= kUdiMaxNesting) return UDI_RC_FAILED;
  if (!Charge(0, 1)) return UDI_RC_OUT_OF_MEMORY;
  std::vector<DocNode>* c = Container();
  if (!c) return UDI_RC_FAILED;
  const int32_t clip = CurrentClip();
  node.clip = clip;
  node.transform = CurrentTransformIndex();
  Append(c, std::move(node));
  lastObject_ = &c->back();
  // The clip is stored twice: the first copy changes as regions are added inside, the second is
  // what ClearClipping returns to. The index is that of the node just appended.
  open_.push_back(Level{clip, clip, c->size() - 1});
  container_ = nullptr;
  return UDI_RC_OK;
}

UDI_RC UDIPORT::BeginGroup(const OBJECT_PROP* prop) {
  UDI_RC rc;
  if (Forced(UdiOp::BeginGroup, 0, &rc)) return Answer(UdiOp::BeginGroup, rc);
  if (private_) return Answer(UdiOp::BeginGroup, UDI_RC_NOT_HANDLED);
  DocNode node;
  node.kind = NodeKind::Group;
  host::GroupInfo info;
  if (prop) {
    info.name = CopyText(prop->name);
    info.type = CopyText(prop->type);
  }
  node.shape = std::move(info);
  return Answer(UdiOp::BeginGroup, OpenContainer(std::move(node)));
}

UDI_RC UDIPORT::EndGroup() {
  UDI_RC rc;
  if (Forced(UdiOp::EndGroup, 0, &rc)) return Answer(UdiOp::EndGroup, rc);
  if (open_.empty() || text_) return Answer(UdiOp::EndGroup, UDI_RC_FAILED);
  // The level is taken off first so that Container finds the parent's list, where childIndex is
  // the place of the group being closed.
  Level level = open_.back();
  open_.pop_back();
  container_ = nullptr;
  std::vector<DocNode>* c = Container();
  DocNode& group = (*c)[level.childIndex];
  // EndGroup does not close a layer. The level goes back unchanged, so the failed call leaves the
  // nesting as it was.
  if (group.kind != NodeKind::Group) {
    open_.push_back(level);  // the innermost container is a layer
    container_ = nullptr;
    return Answer(UdiOp::EndGroup, UDI_RC_FAILED);
  }
  // Data sent after the end belongs to the group as a whole, not to the last object inside it.
  lastObject_ = &group;
  return Answer(UdiOp::EndGroup, UDI_RC_OK);
}

UDI_RC UDIPORT::EndLayer() {
  UDI_RC rc;
  if (Forced(UdiOp::EndLayer, 0, &rc)) return Answer(UdiOp::EndLayer, rc);
  if (text_) return Answer(UdiOp::EndLayer, UDI_RC_FAILED);
  // The innermost layer closes, with any group left open inside it.
  for (size_t i = open_.size(); i-- > 0;) {
    // Finds the list that holds level i by walking the levels outside it; the kept pointer would
    // lead only to the innermost list.
    std::vector<DocNode>* c = &doc_->pages.back().children;
    for (size_t k = 0; k < i; ++k) c = &(*c)[open_[k].childIndex].children.get();
    if ((*c)[open_[i].childIndex].kind == NodeKind::Layer) {
      lastObject_ = &(*c)[open_[i].childIndex];
      // Drops the layer's level and all levels inside it. With a layer at 0 and a group at 1, i is
      // 0 and nothing stays open.
      open_.resize(i);
      container_ = nullptr;
      return Answer(UdiOp::EndLayer, UDI_RC_OK);
    }
  }
  return Answer(UdiOp::EndLayer, UDI_RC_FAILED);
}

// The mode and the last argument have no effect here; regions are combined only through their
// parent links.
UDI_RC UDIPORT::AddClippingRegion(const UDIRGN* region, UDICLIPMODE, int32_t) {
  UDI_RC rc;
  if (Forced(UdiOp::AddClippingRegion, 0, &rc)) return Answer(UdiOp::AddClippingRegion, rc);
  if (!region) return Answer(UdiOp::AddClippingRegion, UDI_RC_DATA_MISSING);
  if (private_) return Answer(UdiOp::AddClippingRegion, UDI_RC_NOT_HANDLED);
  host::ClipRegion clip;
  clip.kind = region->kind;
  if (region->kind == kUdiRgnRect) {
    clip.rect = region->rect;
  } else if (region->kind == kUdiRgnOutline) {
    if (region->count == 0 || !region->points || !region->nodes)
      return Answer(UdiOp::AddClippingRegion, UDI_RC_DATA_MISSING);
    // A clip outline uses up the point budget like a path, but is not counted as an object.
    if (!Charge(region->count, 0)) return Answer(UdiOp::AddClippingRegion, UDI_RC_OUT_OF_MEMORY);
    try {
      clip.points.assign(region->points, region->points + region->count);
      clip.nodes.assign(region->nodes, region->nodes + region->count);
    } catch (const std::bad_alloc&) {
      return Answer(UdiOp::AddClippingRegion, UDI_RC_OUT_OF_MEMORY);
    }
  } else {
    return Answer(UdiOp::AddClippingRegion, UDI_RC_NOT_HANDLED);
  }
  Container();  // a clip before any drawing belongs to the page the host starts
  // A new region does not replace the one in force but refers to it. If region 0 is followed by
  // region 1, objects carry 1, whose parent is 0. The link has to be taken before the level's clip
  // changes.
  clip.parent = CurrentClip();
  clip.transform = CurrentTransformIndex();
  doc_->clips.push_back(std::move(clip));
  (open_.empty() ? page_ : open_.back()).clip = static_cast<int32_t>(doc_->clips.size() - 1);
  return Answer(UdiOp::AddClippingRegion, UDI_RC_OK);
}

UDI_RC UDIPORT::ClearClipping() {
  UDI_RC rc;
  if (Forced(UdiOp::ClearClipping, 0, &rc)) return Answer(UdiOp::ClearClipping, rc);
  Level& level = open_.empty() ? page_ : open_.back();
  // Goes back to the clip the container was opened with, however many regions were added since.
  // They stay in the document, where earlier objects refer to them by index.
  level.clip = level.inherited;
  return Answer(UdiOp::ClearClipping, UDI_RC_OK);
}

UDI_RC UDIPORT::SetCallbackData(const VGE_CALLBACK_DATA* data, VGE_CALLBACK_DATA* saved) {
  UDI_RC rc;
  if (Forced(UdiOp::SetCallbackData, 0, &rc)) return Answer(UdiOp::SetCallbackData, rc);
  // The old data is written out before the new is read, so data and saved must be different
  // records. Passing the saved record back later restores the former callback; null clears it.
  if (saved) *saved = callback_;
  callback_ = data ? *data : VGE_CALLBACK_DATA{};
  return Answer(UdiOp::SetCallbackData, UDI_RC_OK);
}

UDI_RC UDIPORT::BeginPage(const UDIPAGEINFO* info) {
  if (!info || info->width <= 0 || info->height <= 0) return UDI_RC_DATA_MISSING;
  if (text_) return UDI_RC_FAILED;
  host::DocPage page;
  page.width = info->width;
  page.height = info->height;
  // Other background fills are ignored and the page keeps its default.
  if (info->background && info->background->type == kFillUniform) page.background = info->background->colour;
  doc_->pages.push_back(std::move(page));
  pageOpen_ = true;
  // The levels hold child indexes into the previous page and mean nothing on the new one. The
  // transform stack is left alone, so transforms still open carry over to this page.
  open_.clear();
  container_ = nullptr;
  page_ = Level{};
  lastObject_ = nullptr;
  return UDI_RC_OK;
}

UDI_RC UDIPORT::EndPage() {
  if (!pageOpen_) return UDI_RC_FAILED;
  // What is left open closes with the page; a test reads how often that
  // happened, since an importer should have closed it.
  if (!open_.empty()) ++unbalancedPages_;
  // A text without its end call is discarded and does not appear on the page.
  text_.reset();
  paragraphOpen_ = false;
  open_.clear();
  container_ = nullptr;
  pageOpen_ = false;
  // Without this, data sent after the page would attach to its last object; now it is refused.
  lastObject_ = nullptr;
  return UDI_RC_OK;
}

UDI_RC UDIPORT::BeginLayer(const UDILAYERINFO* info) {
  if (!info) return UDI_RC_DATA_MISSING;
  DocNode node;
  node.kind = NodeKind::Layer;
  host::LayerInfo layer;
  if (info->name) layer.name = info->name;
  layer.visible = info->visible != 0;
  for (int i = 0; i < 3; ++i) layer.flags[i] = info->flags[i];
  if (info->colour) layer.colour = *info->colour;
  node.shape = std::move(layer);
  // Like a group, a layer begun before any page makes the host start one.
  return OpenContainer(std::move(node));
}

UDI_RC UDIPORT::AttachObjectData(const UDIOBJECTDATA* data) {
  if (!data || (data->count > 0 && !data->items)) return UDI_RC_DATA_MISSING;
  // Inside a text the data belongs to the text being built.
  host::DocNode* target = text_ ? text_.get() : lastObject_;
  if (!target) return UDI_RC_FAILED;
  try {
    // Items are added one by one, so when memory runs out the earlier ones stay attached although
    // the call reports failure.
    for (uint32_t i = 0; i < data->count; ++i) {
      const ObjectDataItem& item = data->items[i];
      target->data.push_back({CopyText(item.name), CopyText(item.value), item.kind, CopyText(item.behaviour),
                                   CopyText(item.category), CopyText(item.element), CopyText(item.path)});
    }
  } catch (const std::bad_alloc&) {
    return UDI_RC_OUT_OF_MEMORY;
  }
  return UDI_RC_OK;
}

// The message decides what data points to, and nothing here can check it: a caller that pairs a
// message with the wrong record has it read as another type. Each case sets rc and leaves through
// the one answer at the end, where the call is counted.
UDI_RC UDIPORT::ObjectConductor(UDIMSG_TYPE message, void* data) {
  UDI_RC rc;
  if (Forced(UdiOp::ObjectConductor, message, &rc)) return AnswerMessage(message, rc);
  if (private_) return AnswerMessage(message, UDI_RC_NOT_HANDLED);
  switch (message) {
    case UDIMSG_BEGIN_PAGE:
      rc = BeginPage(static_cast<const UDIPAGEINFO*>(data));
      break;
    case UDIMSG_END_PAGE:
      rc = EndPage();
      break;
    case UDIMSG_BEGIN_LAYER:
      rc = BeginLayer(static_cast<const UDILAYERINFO*>(data));
      break;
    case UDIMSG_END_LAYER:
      // The host leaves the closing of a layer to UDIEndLayer.
      rc = UDI_RC_NOT_HANDLED;
      break;
    case UDIMSG_OBJECT_DATA:
      rc = AttachObjectData(static_cast<const UDIOBJECTDATA*>(data));
      break;
    case UDIMSG_BEGIN_COMPOUND_TEXT: {
      // The data is the address of a pointer, and both are tested for null before use.
      const auto* const* record = static_cast<const uint32_t* const*>(data);
      if (!record || !*record) {
        rc = UDI_RC_DATA_MISSING;
        break;
      }
      DocNode node;
      node.kind = NodeKind::Group;
      host::GroupInfo info;
      info.kind = host::kGroupCompoundTextPath;
      // Nine words are copied, so the caller's record must hold at least that many.
      info.compoundTextPath.assign(*record, *record + 9);
      node.shape = std::move(info);
      rc = OpenContainer(std::move(node));
      break;
    }
    case UDIMSG_END_COMPOUND_TEXT: {
      std::vector<DocNode>* c = nullptr;
      rc = UDI_RC_FAILED;
      if (!open_.empty() && !text_) {
        Level level = open_.back();
        // As in EndGroup, the level comes off so that Container gives the parent's list, and it
        // goes back if the container is of another kind.
        open_.pop_back();
        container_ = nullptr;
        c = Container();
        DocNode& n = (*c)[level.childIndex];
        // An ordinary group is not closed by this message, though EndGroup does close a
        // compound-text group, whose node kind is Group as well.
        if (n.kind == NodeKind::Group && n.As<host::GroupInfo>().kind == host::kGroupCompoundTextPath) {
          lastObject_ = &n;
          rc = UDI_RC_OK;
        } else {
          open_.push_back(level);
          container_ = nullptr;
        }
      }
      break;
    }
    case UDIMSG_GROUP_TEXT: {
      const auto* text = static_cast<const UDIGROUPTEXT*>(data);
      rc = UDI_RC_FAILED;
      if (!text || !text->text) {
        rc = UDI_RC_DATA_MISSING;
      } else if (!open_.empty()) {
        std::vector<DocNode>* c = &doc_->pages.back().children;
        // Stops one level short to reach the list that holds the innermost container: with two
        // levels open the loop runs once. If that container is a layer the message fails; a second
        // text replaces the first.
        for (size_t k = 0; k + 1 < open_.size(); ++k) c = &(*c)[open_[k].childIndex].children.get();
        DocNode& n = (*c)[open_.back().childIndex];
        if (n.kind == NodeKind::Group) {
          n.As<host::GroupInfo>().text = std::u16string(text->text);
          rc = UDI_RC_OK;
        }
      }
      break;
    }
    case UDIMSG_DOC_PROPERTY: {
      const auto* p = static_cast<const UDIDOCPROPERTY*>(data);
      if (!p || !p->key) {
        rc = UDI_RC_DATA_MISSING;
        break;
      }
      // Properties are appended, so a key sent twice appears twice.
      doc_->properties.emplace_back(p->key, p->value ? p->value : u"");
      rc = UDI_RC_OK;
      break;
    }
    default:
      // An unknown message is no error to the host, but it is still counted and recorded by
      // AnswerMessage.
      rc = UDI_RC_NOT_HANDLED;
  }
  return AnswerMessage(message, rc);
}

// The free functions. A null port answers 200.
UDI_RC UDIPolyCurve(UDIPORT* port, const DISPATTRIB* attrib, uint32_t count, const tagPOINT* points,
                    const NODETYPE* nodes, const RECT* bounds, const RECT* second) {
  return port ? port->PolyCurve(attrib, count, points, nodes, bounds, second) : UDI_RC_DATA_MISSING;
}
UDI_RC UDIRectangle(UDIPORT* port, const DISPATTRIB* attrib, int32_t cx, int32_t cy, int32_t width, int32_t height,
                    int32_t corner, int32_t rotation, const RECT* bounds, const RECT* second) {
  return port ? port->Rectangle(attrib, cx, cy, width, height, corner, rotation, bounds, second)
              : UDI_RC_DATA_MISSING;
}
UDI_RC UDIEllipse(UDIPORT* port, const DISPATTRIB* attrib, int32_t cx, int32_t cy, int32_t width, int32_t height,
                  int32_t start, int32_t end, int32_t arcKind, int32_t rotation, const RECT* bounds,
                  const RECT* second) {
  return port ? port->Ellipse(attrib, cx, cy, width, height, start, end, arcKind, rotation, bounds, second)
              : UDI_RC_DATA_MISSING;
}
UDI_RC UDIDrawImage(UDIPORT* port, const DISPATTRIB* attrib, UDIIMG image, int32_t imageType, const RECT* rect,
                    const MATRIX* matrix, const RECT* clip1, const RECT* clip2, int32_t flags, void* reserved) {
  return port ? port->DrawImage(attrib, image, imageType, rect, matrix, clip1, clip2, flags, reserved)
              : UDI_RC_DATA_MISSING;
}
UDI_RC UDIAddGlobalTransfo(UDIPORT* port, const MATRIX* matrix) {
  return port ? port->AddGlobalTransfo(matrix) : UDI_RC_DATA_MISSING;
}
UDI_RC UDIRestoreLastGlobalTransfo(UDIPORT* port) {
  return port ? port->RestoreLastGlobalTransfo() : UDI_RC_DATA_MISSING;
}
UDI_RC UDITXTBeginTextStream(UDIPORT* port, int32_t kind, void* reserved) {
  return port ? port->BeginTextStream(kind, reserved) : UDI_RC_DATA_MISSING;
}
UDI_RC UDITXTTextFrame(UDIPORT* port, const TXT_Columns* layout, int32_t height, int32_t upX, const MATRIX* matrix,
                       void* reserved) {
  return port ? port->TextFrame(layout, height, upX, matrix, reserved) : UDI_RC_DATA_MISSING;
}
UDI_RC UDITXTTextFrameEx(UDIPORT* port, const TXT_Columns* layout, int32_t height, int32_t word,
                         const MATRIX* matrix, int32_t vjust, int32_t extra) {
  return port ? port->TextFrameEx(layout, height, word, matrix, vjust, extra) : UDI_RC_DATA_MISSING;
}
UDI_RC UDITXTBeginParagraph(UDIPORT* port, const VGE_TXT_Attributes* attributes) {
  return port ? port->BeginParagraph(attributes) : UDI_RC_DATA_MISSING;
}
UDI_RC UDITXTCharInfo(UDIPORT* port, int32_t index, const VGE_TXT_CharInfo* info) {
  return port ? port->CharInfo(index, info) : UDI_RC_DATA_MISSING;
}
UDI_RC UDITXTCharacters(UDIPORT* port, const host::CGlbChar* chars, uint32_t count) {
  return port ? port->Characters(chars, count) : UDI_RC_DATA_MISSING;
}
UDI_RC UDITXTEndParagraph(UDIPORT* port) { return port ? port->EndParagraph() : UDI_RC_DATA_MISSING; }
UDI_RC UDITXTEndTextStream(UDIPORT* port) { return port ? port->EndTextStream() : UDI_RC_DATA_MISSING; }
UDI_RC UDIBeginGroup(UDIPORT* port, const OBJECT_PROP* prop) {
  return port ? port->BeginGroup(prop) : UDI_RC_DATA_MISSING;
}
UDI_RC UDIEndGroup(UDIPORT* port) { return port ? port->EndGroup() : UDI_RC_DATA_MISSING; }
UDI_RC UDIEndLayer(UDIPORT* port) { return port ? port->EndLayer() : UDI_RC_DATA_MISSING; }
UDI_RC UDIAddClippingRegion(UDIPORT* port, const UDIRGN* region, UDICLIPMODE mode, int32_t combine) {
  return port ? port->AddClippingRegion(region, mode, combine) : UDI_RC_DATA_MISSING;
}
UDI_RC UDIClearClipping(UDIPORT* port) { return port ? port->ClearClipping() : UDI_RC_DATA_MISSING; }
UDI_RC UDISetCallbackData(UDIPORT* port, const VGE_CALLBACK_DATA* data, VGE_CALLBACK_DATA* saved) {
  return port ? port->SetCallbackData(data, saved) : UDI_RC_DATA_MISSING;
}
// Either result pointer may be null when the caller wants only the other. Reading the state
// charges nothing.
UDI_RC UDIGetImportBudget(UDIPORT* port, UDIIMPORTBUDGET* budget, uint32_t* exceeded) {
  if (!port) return UDI_RC_DATA_MISSING;
  if (budget) *budget = port->Budget();
  if (exceeded) *exceeded = port->OverBudget() ? 1 : 0;
  return UDI_RC_OK;
}

UDI_RC UDIObjectConductor(UDIPORT* port, UDIMSG_TYPE message, void* data) {
  return port ? port->ObjectConductor(message, data) : UDI_RC_DATA_MISSING;
}

// Makes private ports only, and only with a table; another kind answers null, as does a lack of
// memory. The caller ends the port with UDIDestroyPort.
UDIPORT* UDICreatePort(int32_t kind, const UDIPORTTABLE* table, udi::PortColorContext context) {
  if (kind != kUdiPrivatePortKind || !table) return nullptr;
  return new (std::nothrow) UDIPORT(*table, context);
}

void UDIDestroyPort(UDIPORT* port) { delete port; }

UDIIMG UDIIMGCreateFromRIMAGE(const _RIMAGE* image) {
  if (!image || image->empty()) return nullptr;
  try {
    // The deep copy keeps the handle's pixels apart from the caller's image, which may change or
    // go away afterwards.
    return new UDIIMGREC{image->DeepCopy()};
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Copies the image record without DeepCopy. The new handle is a separate allocation and needs its
// own UDIIMGDestroy.
UDIIMG UDIIMGDuplicateHandle(UDIIMG image) {
  if (!image) return nullptr;
  return new (std::nothrow) UDIIMGREC{image->image};
}

void UDIIMGDestroy(UDIIMG image) { delete image; }

// The pointer leads into the handle, so it is borrowed and ends with it.
_RIMAGE* UDIIMGGetBaseImage(UDIIMG image) { return image ? &image->image : nullptr; }

UDI_RC UDIIMGGetBaseImageWithMask(UDIIMG image, _RIMAGE** mask, int32_t) {
  if (!image || !mask) return UDI_RC_DATA_MISSING;
  *mask = nullptr;
  // An image without a mask is a success with a null mask, so callers have to look at the pointer
  // as well as the result.
  if (!image->image.mask) return UDI_RC_OK;
  const _RIMAGE& base = image->image;
  // The mask leaves as a one-bit image of the same size with its own copy of the bytes, so
  // changing it does not change the handle. The handle keeps no reference to it.
  _RIMAGE* m = RIPCreateImageEx(kRipBw1, base.width, base.height, base.xResolution, base.yResolution);
  if (!m) return UDI_RC_OUT_OF_MEMORY;
  *m->pixels = *base.mask;
  *mask = m;
  return UDI_RC_OK;
}

UDI_RC UDIIMGSetMaskFromHCORIMG(UDIIMG image, const _RIMAGE* mask, const _RIMAGE*) {
  if (!image || !mask || mask->empty()) return UDI_RC_DATA_MISSING;
  // The bytes are taken over as they are, without scaling or conversion, so the type and both
  // sizes must match exactly.
  if (mask->type != kRipBw1 || mask->width != image->image.width || mask->height != image->image.height)
    return UDI_RC_FAILED;
  try {
    // Installs a new vector instead of writing into the old one, so whoever still shares the
    // previous mask keeps it unchanged.
    image->image.mask = std::make_shared<std::vector<uint8_t>>(*mask->pixels);
  } catch (const std::bad_alloc&) {
    return UDI_RC_OUT_OF_MEMORY;
  }
  return UDI_RC_OK;
}

// Answers 0 to each request and touches none of its arguments.
int32_t UUTL_DefaultRequest(void*, int32_t, void*) { return 0; }
