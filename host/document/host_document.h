// The host document: what an import draws and an export walks. Pages hold a
// tree of layers, groups and drawn objects; every object keeps its display
// attributes, the global transform it was drawn under, the clip that held
// and the object data attached to it. Coordinates are host units (1/254000
// inch) with y growing upwards and the origin at the page's centre.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "host/document/boxed_vector.h"
#include "host/document/small_vector.h"
#include "host/fengfx/disp_attrib.h"
#include "host/fengfx/text_records.h"
#include "host/mbkutils/host_api.h"

namespace host {

// An owned copy of a DISPATTRIB: handles and callbacks are resolved into
// values (line ends into shapes, a callback fill into its tile image).
struct DocStyle {
  std::optional<VGE_OUTLINE> outline;  // its line-end handles are null
  std::array<LineEndShape, 2> lineEnds;
  std::optional<VGE_FILL> fill;  // no callback
  std::optional<VGE_LENS> lens;  // its fill pointer is null
  std::optional<VGE_FILL> lensFill;
  std::optional<MATRIX> patternMatrix;
  friend bool operator==(const DocStyle&, const DocStyle&) = default;

  // A view for handing the style to a drawing call; valid while this style
  // and the storage live.
  struct View {
    DISPATTRIB attrib;
    VGE_OUTLINE outline;
    VGE_FILL fill;
    VGE_LENS lens;
    VGE_FILL lensFill;
  };
  HOST_API void MakeView(View* view) const;
};
using DocStylePtr = std::shared_ptr<const DocStyle>;

// One object-data entry; a null string stays null.
struct ObjectDataEntry {
  std::optional<std::u16string> name, value;
  int32_t kind = 0;
  std::optional<std::u16string> behaviour, category, element, path;
  friend bool operator==(const ObjectDataEntry&, const ObjectDataEntry&) = default;
};

struct LayerInfo {
  std::u16string name;
  bool visible = true;
  host::CLR_COLORSPEC colour;
  uint32_t flags[3] = {1, 0, 0};
  friend bool operator==(const LayerInfo&, const LayerInfo&) = default;
};

// Group kinds: an ordinary group, and the group a compound text path makes.
inline constexpr uint32_t kGroupPlain = 0;
inline constexpr uint32_t kGroupCompoundTextPath = 1;
struct GroupInfo {
  uint32_t kind = kGroupPlain;
  std::optional<std::u16string> name, type;
  std::optional<std::u16string> text;          // the group text sent before it closed
  std::vector<uint32_t> compoundTextPath;      // the nine words of a compound text path
  friend bool operator==(const GroupInfo&, const GroupInfo&) = default;
};

// Up to eight points live inside the node: most paths of a large drawing
// are short.
struct PathShape {
  SmallVector<tagPOINT, 8> points;
  SmallVector<NODETYPE, 8> nodes;
  std::optional<RECT> bounds;

  PathShape() = default;
  PathShape(SmallVector<tagPOINT, 8> p, SmallVector<NODETYPE, 8> n, std::optional<RECT> b)
      : points(std::move(p)), nodes(std::move(n)), bounds(b) {}
  // Copies of count points and nodes and of the bounds when given: a path
  // drawn into a node is made in place, without first being zeroed.
  PathShape(const tagPOINT* p, const NODETYPE* n, uint32_t count, const RECT* b)
      : points(p, p + count), nodes(n, n + count), bounds(b ? std::optional<RECT>(*b) : std::nullopt) {}
  friend bool operator==(const PathShape&, const PathShape&) = default;
};

struct RectangleShape {
  int32_t cx = 0, cy = 0, width = 0, height = 0;
  int32_t corner = 0;
  int32_t rotation = 0;  // degrees
  friend bool operator==(const RectangleShape&, const RectangleShape&) = default;
};

struct EllipseShape {
  int32_t cx = 0, cy = 0, width = 0, height = 0;
  int32_t start = 0, end = 0, arcKind = 0;
  int32_t rotation = 0;  // degrees
  friend bool operator==(const EllipseShape&, const EllipseShape&) = default;
};

// An image placed on rect (its own coordinates) by matrix; pixel row 0 is at
// rect.bottom. 1-bit pixels show the outline colour for 0 and the fill colour
// for 1.
struct ImageShape {
  _RIMAGE image;
  int32_t imageType = 0;
  RECT rect;
  MATRIX matrix;
  friend bool operator==(const ImageShape&, const ImageShape&) = default;
};

struct TextRun {
  int32_t index = 0;
  VGE_TXT_CharInfo info;
  std::u16string text;
  std::vector<uint16_t> attributes;  // one per character
  std::u16string face;               // the host font's face name, when known
  // The family the document asked for when another face draws it (as a
  // drawing application keeps a missing font's name); empty: the face.
  std::u16string family;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};
struct TextParagraph {
  VGE_TXT_Attributes attributes;
  std::vector<TextRun> runs;
  friend bool operator==(const TextParagraph&, const TextParagraph&) = default;
};
// A frame: extended frames carry a vertical justification, plain ones the
// up-vector word.
struct TextFrame {
  bool extended = true;
  TXT_Columns layout;
  int32_t height = 0;
  int32_t word = 0;
  MATRIX matrix;
  int32_t justification[2] = {0, 1};
  std::vector<TextParagraph> paragraphs;
  friend bool operator==(const TextFrame&, const TextFrame&) = default;
};
struct TextShape {
  int32_t kind = 1;
  std::vector<TextFrame> frames;
  friend bool operator==(const TextShape&, const TextShape&) = default;
};

enum class NodeKind : uint8_t { Layer, Group, Path, Rectangle, Ellipse, Image, Text };

// A shape kept out of line: the large and the rarely drawn kinds, so that
// every node does not pay for the largest. An empty box stands for a
// default-made value until it is written.
template <class T>
class BoxedShape {
 public:
  BoxedShape() = default;
  explicit BoxedShape(T value) : p_(std::make_unique<T>(std::move(value))) {}
  BoxedShape(const BoxedShape& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  BoxedShape(BoxedShape&&) noexcept = default;
  BoxedShape& operator=(const BoxedShape& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  BoxedShape& operator=(BoxedShape&&) noexcept = default;
  ~BoxedShape() = default;

  T& get() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  const T& get() const {
    if (p_) return *p_;
    static const T kDefault{};
    return kDefault;
  }
  friend bool operator==(const BoxedShape& a, const BoxedShape& b) { return a.get() == b.get(); }

 private:
  std::unique_ptr<T> p_;
};

// What a node draws or holds: one of the shape types, paths, rectangles
// and ellipses in place, the others boxed. Assign any shape type to it;
// get<T>() throws std::bad_variant_access for another kind, like a variant.
class NodeShape {
 public:
  template <class T>
  static constexpr bool kInPlace =
      std::is_same_v<T, PathShape> || std::is_same_v<T, RectangleShape> || std::is_same_v<T, EllipseShape>;
  template <class T>
  using Stored = std::conditional_t<kInPlace<T>, T, BoxedShape<T>>;
  template <class T>
  static constexpr bool kIsShape = std::is_same_v<T, LayerInfo> || std::is_same_v<T, GroupInfo> || kInPlace<T> ||
                                   std::is_same_v<T, ImageShape> || std::is_same_v<T, TextShape>;

  NodeShape() = default;  // an empty layer
  // A shape of type T made in place from args, as a variant's is.
  template <class T, class... Args>
  explicit NodeShape(std::in_place_type_t<T>, Args&&... args)
      : v_(std::in_place_type<Stored<T>>, std::forward<Args>(args)...) {}
  template <class T>
    requires kIsShape<std::remove_cvref_t<T>>
  NodeShape(T&& value) {  // implicit, as a variant's is
    Set(std::forward<T>(value));
  }
  template <class T>
    requires kIsShape<std::remove_cvref_t<T>>
  NodeShape& operator=(T&& value) {
    Set(std::forward<T>(value));
    return *this;
  }

  template <class T>
  T& emplace() {
    return Unbox(v_.template emplace<Stored<T>>());
  }
  template <class T>
  T& get() {
    return Unbox(std::get<Stored<T>>(v_));
  }
  template <class T>
  const T& get() const {
    return Unbox(std::get<Stored<T>>(v_));
  }
  template <class T>
  bool holds() const {
    return std::holds_alternative<Stored<T>>(v_);
  }
  size_t index() const { return v_.index(); }
  friend bool operator==(const NodeShape&, const NodeShape&) = default;

 private:
  template <class T>
  void Set(T&& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (kInPlace<V>) v_.template emplace<V>(std::forward<T>(value));
    else v_.template emplace<BoxedShape<V>>(V(std::forward<T>(value)));
  }
  template <class B>
  static auto& Unbox(B& b) {
    if constexpr (requires { b.get(); }) return b.get();
    else return b;
  }

  // The variant's padding after its index is left for the node's members
  // that follow (see DocNode).
  [[no_unique_address]] std::variant<BoxedShape<LayerInfo>, BoxedShape<GroupInfo>, PathShape, RectangleShape,
                                     EllipseShape, BoxedShape<ImageShape>, BoxedShape<TextShape>>
      v_;
};

struct DocNode {
  // The kind and the children first: a walk over a large drawing reads
  // them from one cache line of each node.
  NodeKind kind = NodeKind::Group;
  int32_t transform = -1;  // index into HostDocument::transforms, -1 identity
  BoxedVector<DocNode> children;  // layers and groups
  // The clip sits in the padding at the end of the shape, which makes a
  // node of a large drawing 8 bytes smaller.
  [[no_unique_address]] NodeShape shape;
  int32_t clip = -1;       // index into HostDocument::clips, -1 none
  DocStylePtr style;       // null for layers and groups
  BoxedVector<ObjectDataEntry> data;

  DocNode() = default;
  // A node of kind whose shape of type T is made in place from args: a
  // drawn object is then made where it stays, in one go.
  template <class T, class... Args>
  DocNode(NodeKind k, std::in_place_type_t<T> type, Args&&... args)
      : kind(k), shape(type, std::forward<Args>(args)...) {}

  template <class T>
  T& As() { return shape.get<T>(); }
  template <class T>
  const T& As() const { return shape.get<T>(); }
  HOST_API bool operator==(const DocNode& o) const;
};
// Containers of nodes move them when they grow; a copy there would cost a
// deep copy of every node.
static_assert(std::is_nothrow_move_constructible_v<DocNode>);
static_assert(sizeof(DocNode) <= 160, "a node of a large drawing stays small");

// One clip region; the clip of an object is the intersection of a region
// and all its parents. Kind 3 is rect, kind 4 the outline in points and
// nodes, filled even-odd (so a page outline around a region keeps what lies
// outside the region).
struct ClipRegion {
  int32_t parent = -1;
  uint32_t kind = 3;
  RECT rect;
  std::vector<tagPOINT> points;
  std::vector<NODETYPE> nodes;
  int32_t transform = -1;
  friend bool operator==(const ClipRegion&, const ClipRegion&) = default;
};

struct DocPage {
  int32_t width = 0;
  int32_t height = 0;
  std::optional<host::CLR_COLORSPEC> background;
  std::vector<DocNode> children;
  friend bool operator==(const DocPage&, const DocPage&) = default;
  // The page's rectangle: centred on the origin.
  RECT Rect() const { return {-(width / 2), height / 2, width / 2, -(height / 2)}; }
};

struct HOST_API HostDocument {
  std::vector<DocPage> pages;
  std::vector<std::pair<std::u16string, std::u16string>> properties;
  std::vector<ClipRegion> clips;
  std::vector<MATRIX> transforms;

  friend bool operator==(const HostDocument&, const HostDocument&) = default;

  // Counts over every page: drawn objects (not layers or groups), and nodes
  // of one kind.
  size_t ObjectCount() const;
  size_t CountKind(NodeKind kind) const;
  // Calls fn(node, depth) for every node, pages in order, depth first.
  template <class Fn>
  void ForEach(Fn&& fn) const {
    for (const auto& page : pages)
      for (const auto& n : page.children) Walk(n, 0, fn);
  }
  MATRIX TransformOf(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < transforms.size() ? transforms[static_cast<size_t>(index)]
                                                                          : MATRIX{};
  }

 private:
  template <class Fn>
  static void Walk(const DocNode& n, int depth, Fn& fn) {
    fn(n, depth);
    for (const auto& c : n.children) Walk(c, depth + 1, fn);
  }
};

// Saving and loading. The JSON form keeps everything; loading refuses (with
// a reason) anything malformed, out of range or larger than the limits.
struct SvgOptions {
  bool onePerPage = false;  // else pages side by side in one drawing
  bool frame = false;       // a grey line round each page
};
HOST_API std::string WriteJson(const HostDocument& doc);
HOST_API bool ReadJson(std::string_view text, HostDocument* doc, std::string* error);
// One SVG text per page with onePerPage, else one text.
HOST_API std::vector<std::string> WriteSvg(const HostDocument& doc, const SvgOptions& options = {});

// Files: SaveSvg writes path itself, or with onePerPage "<stem>-<n>.svg" per
// page; every file is written to a temporary file first and renamed.
HOST_API bool SaveJson(const HostDocument& doc, const std::string& path, std::string* error);
HOST_API bool LoadJson(const std::string& path, HostDocument* doc, std::string* error);
HOST_API bool SaveSvg(const HostDocument& doc, const std::string& path, const SvgOptions& options,
                      std::vector<std::string>* written, std::string* error);

}  // namespace host
