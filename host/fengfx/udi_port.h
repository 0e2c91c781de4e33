// The graphics engine's drawing port. An import draws through the UDI*
// functions; the stand-in's port fills a host document, keeping a stack of
// global transforms, clip regions per group level and the open layers and
// groups. A test can force the answer of any operation or message, and read
// back the calls the port received.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/document/host_document.h"
#include "host/fengfx/disp_attrib.h"
#include "host/fengfx/text_records.h"
#include "host/mbkintl/glb_char.h"
#include "host/mbkutils/host_api.h"

namespace ColorSystem {
class ColorContext;
}

// Drawing-port messages (UDIObjectConductor).
using UDIMSG_TYPE = uint32_t;
inline constexpr UDIMSG_TYPE UDIMSG_BEGIN_PAGE = 11;          // data: UDIPAGEINFO*
inline constexpr UDIMSG_TYPE UDIMSG_END_PAGE = 12;            // no data
inline constexpr UDIMSG_TYPE UDIMSG_BEGIN_LAYER = 14;         // data: UDILAYERINFO*
inline constexpr UDIMSG_TYPE UDIMSG_END_LAYER = 15;           // no data; answers 202: call UDIEndLayer
inline constexpr UDIMSG_TYPE UDIMSG_OBJECT_DATA = 25;         // data: UDIOBJECTDATA*
inline constexpr UDIMSG_TYPE UDIMSG_BEGIN_COMPOUND_TEXT = 33; // data: address of a pointer to nine u32
inline constexpr UDIMSG_TYPE UDIMSG_END_COMPOUND_TEXT = 34;   // no data
inline constexpr UDIMSG_TYPE UDIMSG_GROUP_TEXT = 41;          // data: UDIGROUPTEXT*
inline constexpr UDIMSG_TYPE UDIMSG_DOC_PROPERTY = 56;        // data: UDIDOCPROPERTY*

struct UDIPAGEINFO {
  uint64_t reserved0 = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint64_t reserved1 = 0;
  const VGE_FILL* background = nullptr;  // null: none
};

struct UDILAYERINFO {
  const char16_t* name = nullptr;
  uint32_t visible = 1;
  uint32_t flags[3] = {1, 0, 0};
  const host::CLR_COLORSPEC* colour = nullptr;
  uint8_t reserved[16] = {};
};

// The host's object-data entry; the strings are borrowed for the call.
struct ObjectDataItem {
  const char16_t* name = nullptr;
  const char16_t* value = nullptr;
  int32_t kind = 0;
  void* reserved = nullptr;
  const char16_t* behaviour = nullptr;
  const char16_t* category = nullptr;
  const char16_t* element = nullptr;
  const char16_t* path = nullptr;
};
static_assert(sizeof(ObjectDataItem) == 64);

struct UDIOBJECTDATA {
  uint32_t count = 0;
  const ObjectDataItem* items = nullptr;
};

#pragma pack(push, 4)
struct UDIGROUPTEXT {
  uint64_t kind = 1280;
  uint32_t byteLength = 0;  // 2 × characters + 2
  const char16_t* text = nullptr;
};
#pragma pack(pop)
static_assert(offsetof(UDIGROUPTEXT, text) == 12);

struct UDIDOCPROPERTY {
  const char16_t* key = nullptr;
  const char16_t* value = nullptr;
};

// Group properties: both strings borrowed, either may be null.
struct OBJECT_PROP {
  const char16_t* name = nullptr;
  const char16_t* type = nullptr;
};

// Clip regions: kind 3 the rectangle rect, kind 4 an outline of count points
// with one node byte each.
inline constexpr uint32_t kUdiRgnRect = 3;
inline constexpr uint32_t kUdiRgnOutline = 4;
struct UDIRGN {
  uint32_t kind = kUdiRgnRect;
  uint32_t count = 0;
  const tagPOINT* points = nullptr;
  const NODETYPE* nodes = nullptr;
  uint32_t reserved[2] = {0, 0};
  RECT rect;
};
// Both modes intersect with the clip already in force at this group level.
using UDICLIPMODE = int32_t;
inline constexpr UDICLIPMODE UDICLIP_RECT = 0;
inline constexpr UDICLIPMODE UDICLIP_OUTLINE = 1;

// Image handles: a snapshot of a raster image (later changes to the image
// do not reach the handle).
struct UDIIMGREC;
using UDIIMG = UDIIMGREC*;

// A private port's table: every entry may be empty. outputImage receives
// each image drawn into the port.
struct UDIPORTTABLE {
  UDI_RC (*outputImage)(void* user, intptr_t unused, UDIIMG image) = nullptr;
  void* user = nullptr;
};
namespace udi {
struct PortColorContext {
  ColorSystem::ColorContext* context = nullptr;
};
}  // namespace udi
inline constexpr int32_t kUdiPrivatePortKind = 13;

// Layers and groups nest at most this deep; a deeper one is refused (100),
// so that no metafile can make the document's tree deeper than its savers
// and loaders handle.
inline constexpr size_t kUdiMaxNesting = 100;

// What one import may draw into a document. Beyond any of the three the
// port answers 201 (out of memory) to this and every later drawing call, so
// that a hostile metafile cannot take the host's memory, and the import
// fails instead of leaving a document half drawn. Zero means no limit.
struct UDIIMPORTBUDGET {
  uint64_t points = 8'000'000;      // path and clip outline points, 9 bytes each in the document
  uint64_t objects = 2'000'000;     // objects, groups and layers
  uint64_t imageCells = 64'000'000; // pixels of the images drawn
};

// The budget a new port starts with: the defaults above, or
// CGMHOST_IMPORT_BUDGET=POINTS[,OBJECTS[,CELLS]] from the environment.
HOST_API UDIIMPORTBUDGET UDIDefaultImportBudget();

// Operations a test can force.
enum class UdiOp : uint8_t {
  PolyCurve,
  Rectangle,
  Ellipse,
  DrawImage,
  AddGlobalTransfo,
  RestoreLastGlobalTransfo,
  BeginTextStream,
  TextFrame,
  TextFrameEx,
  BeginParagraph,
  CharInfo,
  Characters,
  EndParagraph,
  EndTextStream,
  BeginGroup,
  EndGroup,
  EndLayer,
  AddClippingRegion,
  ClearClipping,
  SetCallbackData,
  ObjectConductor,
};
HOST_API const char* UdiOpName(UdiOp op);

// One call as the port received it.
struct UdiCall {
  UdiOp op;
  UDIMSG_TYPE message = 0;  // ObjectConductor only
  UDI_RC answer = 0;
};

struct UDIIMGREC {
  _RIMAGE image;
};

struct HOST_API UDIPORT {
 public:
  // A port that draws into doc (which must outlive it).
  explicit UDIPORT(host::HostDocument* doc);
  // A private port: images drawn into it go to table's outputImage.
  UDIPORT(const UDIPORTTABLE& table, udi::PortColorContext context);
  UDIPORT(const UDIPORT&) = delete;
  UDIPORT& operator=(const UDIPORT&) = delete;
  ~UDIPORT();

  host::HostDocument* Document() const { return doc_; }

  void SetBudget(const UDIIMPORTBUDGET& budget);
  const UDIIMPORTBUDGET& Budget() const { return budget_; }
  // Something drawn went beyond the budget (and everything after it failed).
  bool OverBudget() const { return overBudget_; }

  // Forcing: after skip calls that run normally, the next times calls (-1:
  // all) answer rc without doing anything. rc 0 removes the override.
  void Force(UdiOp op, UDI_RC rc, int skip = 0, int times = -1);
  void ForceMessage(UDIMSG_TYPE message, UDI_RC rc, int skip = 0, int times = -1);
  void ClearForced();
  // Every call is counted; with RecordCalls(true) each is also logged in
  // order (off by default: a large import would keep one entry per object).
  void RecordCalls(bool on) { recording_ = on; }
  const std::vector<UdiCall>& Calls() const { return calls_; }
  size_t CountCalls(UdiOp op) const;
  size_t CountMessages(UDIMSG_TYPE message) const;

  // State a test may look at.
  size_t TransformDepth() const { return transforms_.size(); }
  size_t OpenContainers() const { return open_.size(); }
  // Pages that ended with layers or groups still open.
  size_t UnbalancedPages() const { return unbalancedPages_; }
  bool PageOpen() const { return pageOpen_; }
  bool TextStreamOpen() const { return text_ != nullptr; }
  const VGE_CALLBACK_DATA& CallbackData() const { return callback_; }
  // The clip in force: an index into the document's clips, or -1.
  int32_t CurrentClip() const;

  // The operations; see the free functions below.
  UDI_RC PolyCurve(const DISPATTRIB* attrib, uint32_t count, const tagPOINT* points, const NODETYPE* nodes,
                   const RECT* bounds, const RECT* second);
  UDI_RC Rectangle(const DISPATTRIB* attrib, int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t corner,
                   int32_t rotation, const RECT* bounds, const RECT* second);
  UDI_RC Ellipse(const DISPATTRIB* attrib, int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t start, int32_t end,
                 int32_t arcKind, int32_t rotation, const RECT* bounds, const RECT* second);
  UDI_RC DrawImage(const DISPATTRIB* attrib, UDIIMG image, int32_t imageType, const RECT* rect, const MATRIX* matrix,
                   const RECT* clip1, const RECT* clip2, int32_t flags, void* reserved);
  UDI_RC AddGlobalTransfo(const MATRIX* matrix);
  UDI_RC RestoreLastGlobalTransfo();
  UDI_RC BeginTextStream(int32_t kind, void* reserved);
  UDI_RC TextFrame(const TXT_Columns* layout, int32_t height, int32_t upX, const MATRIX* matrix, void* reserved);
  UDI_RC TextFrameEx(const TXT_Columns* layout, int32_t height, int32_t word, const MATRIX* matrix, int32_t vjust,
                     int32_t extra);
  UDI_RC BeginParagraph(const VGE_TXT_Attributes* attributes);
  UDI_RC CharInfo(int32_t index, const VGE_TXT_CharInfo* info);
  UDI_RC Characters(const host::CGlbChar* chars, uint32_t count);
  UDI_RC EndParagraph();
  UDI_RC EndTextStream();
  UDI_RC BeginGroup(const OBJECT_PROP* prop);
  UDI_RC EndGroup();
  UDI_RC EndLayer();
  UDI_RC AddClippingRegion(const UDIRGN* region, UDICLIPMODE mode, int32_t combine);
  UDI_RC ClearClipping();
  UDI_RC SetCallbackData(const VGE_CALLBACK_DATA* data, VGE_CALLBACK_DATA* saved);
  UDI_RC ObjectConductor(UDIMSG_TYPE message, void* data);

 private:
  struct Override {
    UDI_RC rc = 0;
    int skip = 0;
    int times = -1;
  };
  struct Level {
    int32_t inherited = -1;  // the clip in force when the level opened
    int32_t clip = -1;       // the clip in force at this level
    size_t childIndex = 0;   // where the container sits in its parent
  };

  // Most ports are never forced: the table is not searched then.
  bool Forced(UdiOp op, UDIMSG_TYPE message, UDI_RC* rc) { return !forced_.empty() && FindForced(op, message, rc); }
  bool FindForced(UdiOp op, UDIMSG_TYPE message, UDI_RC* rc);
  UDI_RC Answer(UdiOp op, UDI_RC rc) {
    ++opCounts_[static_cast<size_t>(op)];
    if (recording_) calls_.push_back({op, 0, rc});
    return rc;
  }
  UDI_RC AnswerMessage(UDIMSG_TYPE message, UDI_RC rc);
  // The open container, found again only after containers opened or
  // closed or a page began (an object appended inside it moves neither it
  // nor the nodes that hold it: their children live in boxes of their own).
  std::vector<host::DocNode>* Container() { return container_ ? container_ : FindContainer(); }
  std::vector<host::DocNode>* FindContainer();
  host::DocNode* LastNode();
  UDI_RC AddObject(host::DocNode&& node, const DISPATTRIB* attrib);
  // A new object of kind at the end of the open container, made from args
  // (those of a DocNode constructor), with the port's style, transform and
  // clip. Null (with *rc) when it cannot be added.
  template <class... Args>
  host::DocNode* NewObject(host::NodeKind kind, const DISPATTRIB* attrib, UDI_RC* rc, Args&&... args);
  // Whether attrib makes the last style plain attributes made, as most
  // objects of a drawing do; then StyleOf need not be asked.
  bool RepeatsStyle(const DISPATTRIB* attrib) const;
  host::DocStylePtr StyleOf(const DISPATTRIB* attrib, UDI_RC* rc);
  host::DocStylePtr MakeStyle(const DISPATTRIB* attrib, UDI_RC* rc);
  // The transform in force, stored in the document the first time an
  // object is drawn under it.
  int32_t CurrentTransformIndex() {
    return transformIndex_ >= 0 || transforms_.empty() ? transformIndex_ : StoreTransform();
  }
  int32_t StoreTransform();
  UDI_RC BeginPage(const UDIPAGEINFO* info);
  UDI_RC EndPage();
  UDI_RC BeginLayer(const UDILAYERINFO* info);
  UDI_RC AttachObjectData(const UDIOBJECTDATA* data);
  UDI_RC OpenContainer(host::DocNode node);
  // Counts what a drawing adds against the budget: false, and over budget
  // from then on, past a limit. Points and objects grow by at most 2^32 a
  // call, so their sums cannot wrap; image cells saturate.
  bool Charge(uint32_t points, uint32_t objects) {
    if (overBudget_) return false;
    used_.points += points;
    used_.objects += objects;
    overBudget_ = used_.points > limits_.points || used_.objects > limits_.objects;
    return !overBudget_;
  }
  bool ChargeCells(uint64_t cells);

  host::HostDocument* doc_ = nullptr;
  UDIPORTTABLE table_;
  bool private_ = false;
  std::map<std::pair<int, UDIMSG_TYPE>, Override> forced_;
  std::vector<UdiCall> calls_;
  bool recording_ = false;
  size_t opCounts_[static_cast<size_t>(UdiOp::ObjectConductor) + 1] = {};
  std::map<UDIMSG_TYPE, size_t> messageCounts_;

  bool pageOpen_ = false;
  std::vector<MATRIX> transforms_;  // composed, innermost last
  int32_t transformIndex_ = -1;     // document index of transforms_.back()
  std::vector<Level> open_;         // open layers and groups, innermost last
  size_t unbalancedPages_ = 0;
  Level page_;                      // the page level
  // The object just drawn (or group just begun); reset whenever its
  // container may move.
  host::DocNode* lastObject_ = nullptr;
  std::vector<host::DocNode>* container_ = nullptr;  // null: find it again
  host::DocStylePtr lastStyle_;  // the style made or found last
  host::DocStylePtr lastPlain_;  // the last one attributes without line ends or lens made
  std::unordered_map<size_t, std::vector<host::DocStylePtr>> styles_;  // by hash
  VGE_CALLBACK_DATA callback_;
  std::unique_ptr<host::DocNode> text_;  // the text object being built
  bool paragraphOpen_ = false;
  std::optional<host::TextRun> pendingRun_;  // from CharInfo, until its characters come
  // While a callback fill draws its tile, images go to the tile instead.
  VGE_FILL* capturingFill_ = nullptr;
  UDIIMPORTBUDGET budget_ = UDIDefaultImportBudget();
  UDIIMPORTBUDGET limits_{};  // budget_ with no limit as the largest count
  UDIIMPORTBUDGET used_{0, 0, 0};
  bool overBudget_ = false;
};

// The drawing port's operations. Each answers UDI_RC; 0 means done, any
// other answer means nothing happened. A null port answers 200.
HOST_API UDI_RC UDIPolyCurve(UDIPORT* port, const DISPATTRIB* attrib, uint32_t count, const tagPOINT* points,
                             const NODETYPE* nodes, const RECT* bounds, const RECT* second);
HOST_API UDI_RC UDIRectangle(UDIPORT* port, const DISPATTRIB* attrib, int32_t cx, int32_t cy, int32_t width,
                             int32_t height, int32_t corner, int32_t rotation, const RECT* bounds, const RECT* second);
HOST_API UDI_RC UDIEllipse(UDIPORT* port, const DISPATTRIB* attrib, int32_t cx, int32_t cy, int32_t width,
                           int32_t height, int32_t start, int32_t end, int32_t arcKind, int32_t rotation,
                           const RECT* bounds, const RECT* second);
HOST_API UDI_RC UDIDrawImage(UDIPORT* port, const DISPATTRIB* attrib, UDIIMG image, int32_t imageType,
                             const RECT* rect, const MATRIX* matrix, const RECT* clip1, const RECT* clip2,
                             int32_t flags, void* reserved);
// The matrix applies (after any already added) to what is drawn until the
// matching restore.
HOST_API UDI_RC UDIAddGlobalTransfo(UDIPORT* port, const MATRIX* matrix);
HOST_API UDI_RC UDIRestoreLastGlobalTransfo(UDIPORT* port);
// A text object: BeginTextStream, TextFrame or TextFrameEx, then paragraphs
// (BeginParagraph, runs of CharInfo + Characters, EndParagraph), then
// EndTextStream; a call out of this order answers 100.
HOST_API UDI_RC UDITXTBeginTextStream(UDIPORT* port, int32_t kind, void* reserved);
HOST_API UDI_RC UDITXTTextFrame(UDIPORT* port, const TXT_Columns* layout, int32_t height, int32_t upX,
                                const MATRIX* matrix, void* reserved);
HOST_API UDI_RC UDITXTTextFrameEx(UDIPORT* port, const TXT_Columns* layout, int32_t height, int32_t word,
                                  const MATRIX* matrix, int32_t vjust, int32_t extra);
HOST_API UDI_RC UDITXTBeginParagraph(UDIPORT* port, const VGE_TXT_Attributes* attributes);
HOST_API UDI_RC UDITXTCharInfo(UDIPORT* port, int32_t index, const VGE_TXT_CharInfo* info);
HOST_API UDI_RC UDITXTCharacters(UDIPORT* port, const host::CGlbChar* chars, uint32_t count);
HOST_API UDI_RC UDITXTEndParagraph(UDIPORT* port);
HOST_API UDI_RC UDITXTEndTextStream(UDIPORT* port);
HOST_API UDI_RC UDIBeginGroup(UDIPORT* port, const OBJECT_PROP* prop);
HOST_API UDI_RC UDIEndGroup(UDIPORT* port);
HOST_API UDI_RC UDIEndLayer(UDIPORT* port);
HOST_API UDI_RC UDIAddClippingRegion(UDIPORT* port, const UDIRGN* region, UDICLIPMODE mode, int32_t combine);
// Clears the clip regions added at the current group level.
HOST_API UDI_RC UDIClearClipping(UDIPORT* port);
// Sets the port's callback data; the previous data goes to saved when given.
HOST_API UDI_RC UDISetCallbackData(UDIPORT* port, const VGE_CALLBACK_DATA* data, VGE_CALLBACK_DATA* saved);
HOST_API UDI_RC UDIObjectConductor(UDIPORT* port, UDIMSG_TYPE message, void* data);

// The port's budget, and in *exceeded (when given) 1 once something drawn
// went beyond it. A null port answers 200.
HOST_API UDI_RC UDIGetImportBudget(UDIPORT* port, UDIIMPORTBUDGET* budget, uint32_t* exceeded);

// Private ports for a nested import.
HOST_API UDIPORT* UDICreatePort(int32_t kind, const UDIPORTTABLE* table, udi::PortColorContext context);
HOST_API void UDIDestroyPort(UDIPORT* port);

// Image handles.
HOST_API UDIIMG UDIIMGCreateFromRIMAGE(const _RIMAGE* image);
HOST_API UDIIMG UDIIMGDuplicateHandle(UDIIMG image);
HOST_API void UDIIMGDestroy(UDIIMG image);
HOST_API _RIMAGE* UDIIMGGetBaseImage(UDIIMG image);
// *mask receives the handle's mask as a new 1-bit image (null when it has
// none), which the caller destroys.
HOST_API UDI_RC UDIIMGGetBaseImageWithMask(UDIIMG image, _RIMAGE** mask, int32_t flags);
// The mask of the handle becomes mask (1-bit, same size: 1 shows); old is
// ignored.
HOST_API UDI_RC UDIIMGSetMaskFromHCORIMG(UDIIMG image, const _RIMAGE* mask, const _RIMAGE* old);

// The host's default answer to an information request: 0, nothing known.
HOST_API int32_t UUTL_DefaultRequest(void* context, int32_t code, void* data);
