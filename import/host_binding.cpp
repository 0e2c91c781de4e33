// The import's host interfaces bound to the host libraries: the graphics
// engine's drawing port and clipper, the font manager's mapping run and the
// compression plug-in loaded from the host's programs folder.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/fencpr/fencpr_api.h"
#include "host/fenfnt/font_mapping.h"
#include "host/fenfnt/font_access.h"
#include "host/fengfx/clipper.h"
#include "host/fengfx/text_records.h"
#include "host/fengfx/udi_port.h"
#include "host/fenflt/filter_manager.h"
#include "host/fenrip/raster_image.h"
#include "host/mbkutils/mbk_library.h"
#include "host/mbkutils/temp_memory.h"
#include "import/host_port.h"

namespace cgmimport {

namespace {

// The casts below hand whole point arrays to the host without copying. Only the size is checked
// here; the order of the members has to be kept alike by hand.
static_assert(sizeof(tagPOINT) == sizeof(HostPoint));

// The result is the caller's own array under another type, valid only as long as that array.
const tagPOINT* AsHost(const HostPoint* p) { return reinterpret_cast<const tagPOINT*>(p); }

RECT AsHost(const HostRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

MATRIX AsHost(const Matrix2x3& m) { return MATRIX{{m.a, m.b, m.c, m.d, m.e, m.f}}; }

// The pixels move into the host image: a large cell array is not copied.
_RIMAGE AsHost(RasterImage&& image) {
  _RIMAGE out;
  out.type = image.kind;
  out.width = image.width;
  out.height = image.height;
  out.xResolution = image.resolutionX;
  out.yResolution = image.resolutionY;
  // The host image holds its buffers by shared pointer; the vector's memory goes over, and the
  // source is left without pixels.
  out.pixels = std::make_shared<std::vector<uint8_t>>(std::move(image.pixels));
  // A palette is passed on only for the paletted kind; for the others the host's pointer stays
  // unset.
  if (image.kind == kRasterPaletted) out.palette = std::make_shared<std::vector<RipRgb>>(std::move(image.palette));
  // An empty mask is left out altogether, which FromHost reads back as no mask.
  if (!image.mask.empty()) out.mask = std::make_shared<std::vector<uint8_t>>(std::move(image.mask));
  return out;
}

// Copies the buffers, as the host image stays the owner of its own and is destroyed separately. A
// missing buffer leaves the vector empty.
RasterImage FromHost(const _RIMAGE& image) {
  RasterImage out;
  out.kind = image.type;
  out.width = image.width;
  out.height = image.height;
  out.resolutionX = image.xResolution;
  out.resolutionY = image.yResolution;
  if (image.pixels) out.pixels = *image.pixels;
  if (image.palette) out.palette.assign(image.palette->begin(), image.palette->end());
  if (image.mask) out.mask = *image.mask;
  return out;
}

// The outline record without line ends. Every member is set, so that a
// record kept from one call to the next holds nothing of the last.
void FillOutlineRecord(const OutlineAttr& o, VGE_OUTLINE* out) {
  out->type = static_cast<uint16_t>(o.type);
  out->cap = static_cast<uint16_t>(o.cap);
  out->join = static_cast<uint16_t>(o.join);
  out->reserved6 = 0;
  out->width = o.width;
  out->percentage = static_cast<uint16_t>(o.percentage);
  out->calligraphic = 0;
  out->colour = o.colour;
  out->matrix = AsHost(o.matrix);
  out->mitreLimitRatio = o.mitreLimit;
  // The dashes of an earlier line must go as well, since lineOutline_ in FenGfxPort is filled
  // again and again.
  if (o.dashes.empty()) out->dashes.clear();
  else out->SetDashes(o.dashes.data(), o.dashes.size());
  // A negative length becomes 0; converted as it is, -1 would turn into 4294967295.
  out->dashLength = static_cast<uint32_t>(o.dashLength < 0 ? 0 : o.dashLength);
  out->dashAdjusted = 0;
  // Set to null here; HostAttributes::Fill puts in the blocks for lines that do have ends.
  out->lineEnds[0] = out->lineEnds[1] = nullptr;
}

// An outline alone without line ends, as most lines are: no fill, so the
// host calls nothing back while drawing it, and nothing to free after.
bool IsPlainOutline(const DispAttrib& a) {
  // Decides whether LinePolyCurve may use its one kept record. An attribute that needs memory
  // freed after the call must make this false.
  return a.outline && !a.fill && !a.lens && !a.outline->ends[0] && !a.outline->ends[1];
}

// The host records of one DispAttrib, alive for one drawing call.
class HostAttributes {
 public:
  // Only the records the attributes use are made: a drawing call mostly
  // needs one, and each fill record is large.
  explicit HostAttributes(const DispAttrib& a) {
    // The records are built inside this object and attrib_ points at them, so what get() returns
    // is good only while the object lives.
    if (a.outline) {
      Fill(*a.outline, &outline_.emplace());
      attrib_.outline = &*outline_;
    }
    if (a.fill) {
      Fill(*a.fill, &fill_.emplace());
      attrib_.fill = &*fill_;
    }
    if (a.lens) {
      // The lens has a fill record of its own, because an object may have a fill and a lens at
      // once.
      Fill(a.lens->fill, &lensFill_.emplace());
      lens_.kind = static_cast<uint16_t>(a.lens->kind);
      lens_.fill = &*lensFill_;
      lens_.amounts[0] = a.lens->amounts[0];
      lens_.amounts[1] = a.lens->amounts[1];
      lens_.mode = static_cast<uint16_t>(a.lens->mode);
      attrib_.lens = &lens_;
    }
  }
  // A copy would hold pointers into the records of the original and free the same line end blocks
  // a second time.
  HostAttributes(const HostAttributes&) = delete;
  HostAttributes& operator=(const HostAttributes&) = delete;
  ~HostAttributes() {
    // The outline records hold only handles to these blocks, so they are freed here, after the
    // drawing call has returned.
    for (MMHANDLE h : blocks_) MMFreeTemp(h);
  }
  const DISPATTRIB* get() const { return &attrib_; }

  void Fill(const OutlineAttr& o, VGE_OUTLINE* out) {
    // Comes first because it sets both line ends to null; called later it would wipe the handles
    // stored below.
    FillOutlineRecord(o, out);
    for (int i = 0; i < 2; ++i) {
      if (!o.ends[i]) continue;
      ::LineEndShape shape;
      // Start and end pointer of the source array; the points are copied into the local shape,
      // from which the block is made.
      shape.points.assign(AsHost(o.ends[i]->points.data()), AsHost(o.ends[i]->points.data()) + o.ends[i]->points.size());
      shape.nodes = o.ends[i]->nodes;
      // When no block can be made the line is still drawn, only without that end.
      if (MMHANDLE block = MakeLineEndBlock(shape)) {
        blocks_.push_back(block);
        out->lineEnds[i] = block;
      }
    }
  }

  // Type and colour are set for every fill; the fountain and hatch parts are touched only for
  // their own types.
  void Fill(const FillAttr& f, VGE_FILL* out) {
    out->type = f.type;
    out->colour = f.colour;
    if (f.type == kFillFountain) {
      out->fountain.type = static_cast<uint16_t>(f.fountainType);
      out->fountain.angle = f.fountainAngle;
      out->fountain.steps = f.steps;
      out->fountain.SetPadding(0);
      // The stops keep their order. The last two values are the same for each of them.
      for (const FountainStop& s : f.stops) out->fountain.colours.colours.push_back(CLR_FOUNTCOLOR{s.position, s.colour, 0, 50});
    }
    if (f.type == kFillHatch) {
      out->hatch.scales[0] = f.hatchScale[0];
      out->hatch.scales[1] = f.hatchScale[1];
      out->hatch.hasBackground = f.hatchBackground.has_value();
      if (f.hatchBackground) out->hatch.background = *f.hatchBackground;
      // Makes room for the families before the loop writes to them by index.
      out->hatch.SetHatchArraySize(f.families.size());
      for (size_t i = 0; i < f.families.size(); ++i) {
        VGE_HATCHLINE& h = out->hatch.families[i];
        h.offset = f.families[i].offset;
        h.spacing = f.families[i].spacing;
        h.angle = f.families[i].angle;
        // A hatch line is a full outline and goes through the outline version of Fill, so that
        // blocks made for its ends are also kept in blocks_ and freed.
        Fill(f.families[i].line, &h.line);
      }
    }
  }

 private:
  // Handed to the host; its pointers lead to the members below.
  DISPATTRIB attrib_;
  std::optional<VGE_OUTLINE> outline_;
  std::optional<VGE_FILL> fill_;
  std::optional<VGE_FILL> lensFill_;
  VGE_LENS lens_;
  // Line end blocks of all outlines in this object, those of hatch lines included; owned here.
  std::vector<MMHANDLE> blocks_;
};

TXT_Columns AsHost(const TextColumns& c) { return TXT_Columns{c.columnCount, c.equalWidths, c.width, c.gutter, c.flags}; }

// The host's paragraph and run records share the style's layout.
void FillTextStyle(const TextStyle& t, VGE_TXT_Style* out) {
  DispAttrib holder;
  // Outline and fill are both always given, so both pointers read below are set.
  holder.outline = t.outline;
  holder.fill = t.fill;
  HostAttributes a(holder);  // a text outline has no line ends: nothing outlives it
  // Copied by value, since the records of the local object are gone when this function returns.
  out->outline = *a.get()->outline;
  // Done after the copy, which would otherwise overwrite it.
  if (t.outline.type == kOutlineNone) out->outline.SetToNoOutline();
  out->fill = *a.get()->fill;
  for (int i = 0; i < 3; ++i)
    out->slots[i] = VGE_TXT_FontSlot{t.slots[i].font, t.slots[i].style, t.slots[i].size, t.slots[i].flags};
  for (int i = 0; i < 6; ++i) out->spacing[i] = t.spacing[i];
  out->reverse = t.reverse;
  out->alignment = t.alignment;
  out->codePage = t.codePage;
  out->language = t.language;
}

// Translates each drawing call into the host's records and passes on the host's answer. The
// records live on the stack for one call; what stays between calls is the port pointer and the
// kept outline for plain lines.
class FenGfxPort final : public DrawingPort {
 public:
  // The port is borrowed: it is not destroyed here and has to outlive this object.
  explicit FenGfxPort(UDIPORT* port) : port_(port) {}

  int32_t PolyCurve(const DispAttrib& attr, uint32_t count, const HostPoint* points, const uint8_t* nodes,
                    const HostRect& bounds) override {
    // Revision 0 never matches, so a plain outline sent this way is always filled in full.
    return LinePolyCurve(attr, 0, count, points, nodes, bounds);
  }
  int32_t LinePolyCurve(const DispAttrib& attr, uint64_t revision, uint32_t count, const HostPoint* points,
                        const uint8_t* nodes, const HostRect& bounds) override {
    const RECT b = AsHost(bounds);
    if (IsPlainOutline(attr)) {
      // One record for every such line: refilled, or only recoloured for a
      // line of the revision it was filled for.
      if (revision != 0 && revision == lineRevision_) lineOutline_.colour = attr.outline->colour;
      else FillOutlineRecord(*attr.outline, &lineOutline_);
      // Stored for every plain line, 0 too: after a line without a revision the record holds other
      // attributes, and the next line of revision 7 has to fill it again.
      lineRevision_ = revision;
      DISPATTRIB line;
      line.outline = &lineOutline_;
      return UDIPolyCurve(port_, &line, count, AsHost(points), nodes, &b, nullptr);
    }
    return PathWithRecords(attr, count, points, nodes, b);
  }
  // Kept out of LinePolyCurve: the records are large, and most lines do
  // without them.
  [[gnu::noinline]] int32_t PathWithRecords(const DispAttrib& attr, uint32_t count, const HostPoint* points,
                                            const uint8_t* nodes, const RECT& b) {
    // The attributes live until the call has returned; leaving the function frees their line end
    // blocks.
    HostAttributes a(attr);
    return UDIPolyCurve(port_, a.get(), count, AsHost(points), nodes, &b, nullptr);
  }
  int32_t Rectangle(const DispAttrib& attr, int32_t cx, int32_t cy, int32_t w, int32_t h,
                    const HostRect& bounds) override {
    HostAttributes a(attr);
    const RECT b = AsHost(bounds);
    // The same bounds serve for both rectangles the host asks for.
    return UDIRectangle(port_, a.get(), cx, cy, w, h, 0, 0, &b, &b);
  }
  int32_t Ellipse(const DispAttrib& attr, int32_t cx, int32_t cy, int32_t w, int32_t h, double rotation,
                  const HostRect& bounds) override {
    HostAttributes a(attr);
    const RECT b = AsHost(bounds);
    // The host takes a whole number here; lround rounds to the nearest, halves away from zero, so
    // 2.5 becomes 3.
    return UDIEllipse(port_, a.get(), cx, cy, w, h, 0, 0, 0, static_cast<int32_t>(std::lround(rotation)), &b, &b);
  }
  int32_t AddGlobalTransfo(const Matrix2x3& m) override {
    const MATRIX matrix = AsHost(m);
    return UDIAddGlobalTransfo(port_, &matrix);
  }
  int32_t RestoreLastGlobalTransfo() override { return UDIRestoreLastGlobalTransfo(port_); }
  // No properties, so the group has no name; BeginNamedGroup is the one that gives name and type.
  // EndGroup ends either.
  int32_t BeginGroup() override { return UDIBeginGroup(port_, nullptr); }
  int32_t EndGroup() override { return UDIEndGroup(port_); }
  int32_t BeginNamedGroup(const char16_t* name, const char16_t* type) override {
    OBJECT_PROP prop;
    prop.name = name;
    prop.type = type;
    // The two strings are not copied here; they must last until the host returns.
    return UDIBeginGroup(port_, &prop);
  }
  int32_t EndLayer() override { return UDIEndLayer(port_); }
  int32_t AddClippingRegion(const UdiRegion& region, uint32_t mode, int32_t value) override {
    UDIRGN rgn;
    rgn.kind = region.kind;
    // The count is taken from the points alone, so the region must have a node flag for each
    // point.
    rgn.count = static_cast<uint32_t>(region.points.size());
    // Points and nodes are lent to the host for this call and stay with the region.
    rgn.points = AsHost(region.points.data());
    rgn.nodes = region.nodes.data();
    rgn.rect = RECT{region.left, region.top, region.right, region.bottom};
    return UDIAddClippingRegion(port_, &rgn, static_cast<UDICLIPMODE>(mode), value);
  }
  int32_t ClearClipping() override { return UDIClearClipping(port_); }
  int32_t BeginTextStream(int32_t kind) override { return UDITXTBeginTextStream(port_, kind, nullptr); }
  int32_t TextFrame(const TextColumns& layout, int32_t height, int32_t upX, const Matrix2x3& m) override {
    const TXT_Columns l = AsHost(layout);
    const MATRIX matrix = AsHost(m);
    return UDITXTTextFrame(port_, &l, height, upX, &matrix, nullptr);
  }
  int32_t TextFrameEx(const TextColumns& layout, int32_t height, int32_t word, const Matrix2x3& m, int32_t vjust,
                      int32_t extra) override {
    const TXT_Columns l = AsHost(layout);
    const MATRIX matrix = AsHost(m);
    return UDITXTTextFrameEx(port_, &l, height, word, &matrix, vjust, extra);
  }
  int32_t BeginParagraph(const TextStyle& style) override {
    VGE_TXT_Attributes attributes;
    // Paragraph and run use the same filling function on different host records, so a style reads
    // alike in both.
    FillTextStyle(style, &attributes);
    return UDITXTBeginParagraph(port_, &attributes);
  }
  int32_t CharInfo(int32_t index, const TextStyle& style) override {
    VGE_TXT_CharInfo info;
    FillTextStyle(style, &info);
    return UDITXTCharInfo(port_, index, &info);
  }
  int32_t Characters(const host::CGlbChar* chars, uint32_t count) override {
    return UDITXTCharacters(port_, chars, count);
  }
  int32_t EndParagraph() override { return UDITXTEndParagraph(port_); }
  int32_t EndTextStream() override { return UDITXTEndTextStream(port_); }
  // What data points to depends on the message. The messages listed come with the import's own
  // records and are rebuilt in the host's layout; others go through untouched, so their data must
  // already be as the host expects it, like the words of a compound text path.
  int32_t ObjectConductor(uint32_t message, void* data) override {
    switch (message) {
      case kUdiMsgBeginPage: {
        const auto* page = static_cast<const UdiPageRecord*>(data);
        // Without a record the message itself is still sent; the other translated messages do the
        // same.
        if (!page) return UDIObjectConductor(port_, message, nullptr);
        UDIPAGEINFO info;
        info.width = page->width;
        info.height = page->height;
        DispAttrib holder;
        // A page without a background leaves the holder without a fill, and no fill record is
        // made.
        if (page->background) holder.fill = *page->background;
        HostAttributes a(holder);
        // Points into the local attributes, so the message has to be sent before this block ends.
        info.background = a.get()->fill;
        return UDIObjectConductor(port_, message, &info);
      }
      case kUdiMsgDocumentProperty: {
        const auto* pair = static_cast<const UdiPropertyPair*>(data);
        if (!pair) return UDIObjectConductor(port_, message, nullptr);
        // Borrows the characters of both strings, which the pair keeps alive during the call.
        UDIDOCPROPERTY prop{pair->key.c_str(), pair->value.c_str()};
        return UDIObjectConductor(port_, message, &prop);
      }
      case kUdiMsgBeginLayer: return BeginLayer(static_cast<const UdiLayerRecord*>(data));
      case kUdiMsgObjectData: return ObjectData(static_cast<const UdiObjectDataRecord*>(data));
      case kUdiMsgGroupText: return GroupText(static_cast<const UdiGroupTextRecord*>(data));
      default: return UDIObjectConductor(port_, message, data);
    }
  }
  int32_t BeginLayer(const UdiLayerRecord* layer) {
    if (!layer) return UDIObjectConductor(port_, kUdiMsgBeginLayer, nullptr);
    // Layers of a metafile carry no colour of their own; the host's marker
    // colour for imported layers.
    const host::CLR_COLORSPEC colour = host::CLR_COLORSPEC::MakeCMYK(100, 100, 0, 0);
    UDILAYERINFO info;
    info.name = layer->name;
    info.visible = layer->visible;
    // The address of a local value, good for this one message.
    info.colour = &colour;
    return UDIObjectConductor(port_, kUdiMsgBeginLayer, &info);
  }
  int32_t ObjectData(const UdiObjectDataRecord* data) {
    if (!data) return UDIObjectConductor(port_, kUdiMsgObjectData, nullptr);
    // The array is built for this message and released on return. The fields are set one by one,
    // as the import's item and the host's are separate types.
    std::vector<ObjectDataItem> items(data->count);
    for (uint32_t i = 0; i < data->count; ++i) {
      const UdiObjectDataItem& from = data->items[i];
      ObjectDataItem& to = items[i];
      to.name = from.name;
      to.value = from.value;
      to.kind = from.kind;
      to.behaviour = from.behaviour;
      to.category = from.category;
      to.element = from.element;
      to.path = from.path;
    }
    UDIOBJECTDATA record;
    record.count = data->count;
    record.items = items.data();
    return UDIObjectConductor(port_, kUdiMsgObjectData, &record);
  }
  int32_t GroupText(const UdiGroupTextRecord* group) {
    if (!group || !group->text) return UDIObjectConductor(port_, kUdiMsgGroupText, nullptr);
    const size_t chars = std::char_traits<char16_t>::length(group->text);
    // Built field by field: the pointer sits at byte 12 of the packed record.
    UDIGROUPTEXT record;
    // Length in bytes with the closing zero: "AB" gives 2 * 2 + 2 = 6. The number of characters is
    // capped first, at 2147483646, so that the result, at most 4294967294, fits in 32 bits.
    record.byteLength = static_cast<uint32_t>(std::min<size_t>(chars, (UINT32_MAX - 2) / 2) * 2 + 2);
    record.text = group->text;
    return UDIObjectConductor(port_, kUdiMsgGroupText, &record);
  }
  DrawingBudget Budget() override {
    UDIIMPORTBUDGET budget;
    uint32_t exceeded = 0;
    // If the host gives no budget, the default one is returned and not an error.
    if (UDIGetImportBudget(port_, &budget, &exceeded) != UDI_RC_OK) return {};
    return DrawingBudget{budget.points, exceeded != 0};
  }
  // Joins two regions by the host clipper's operation. Both are first laid end to end in one
  // array, as the clipper takes them; out is written only on success.
  bool Weld(const UdiRegion& a, const UdiRegion& b, int32_t operation, UdiRegion* out) override {
    std::vector<tagPOINT> points;
    std::vector<NODETYPE> nodes;
    for (const UdiRegion* r : {&a, &b}) {
      points.insert(points.end(), AsHost(r->points.data()), AsHost(r->points.data()) + r->points.size());
      nodes.insert(nodes.end(), r->nodes.begin(), r->nodes.end());
    }
    // Every point needs its node flag; a mismatch would make the clipper read past the shorter
    // array.
    if (points.empty() || points.size() != nodes.size()) return false;
    // Where each region starts, and the end: with 4 points in a and 5 in b this is 0, 4, 9.
    const uint32_t boundaries[3] = {0, static_cast<uint32_t>(a.points.size()), static_cast<uint32_t>(points.size())};
    // Room for the result, in points: 9 points going in give 9 * 4 + 64 = 100.
    const uint32_t capacity = static_cast<uint32_t>(points.size() * 4 + 64);
    // The deleter gives the result back to the clipper's own function on every way out.
    std::unique_ptr<CLPRESULT, void (*)(CLPRESULT*)> result(CLPCreateResultPointsAndNodeTypes(capacity),
                                                            CLPFreeResultPointsAndNodeTypes);
    if (!result) return false;
    const int32_t n = CLPWeld2(points.data(), nodes.data(), boundaries, 3, operation, result.get());
    // No points or an error code: out keeps what it had.
    if (n <= 0) return false;
    out->kind = 4;
    // The inputs are no longer read from here on, so out may be the same region as a or b.
    out->points.clear();
    for (int32_t i = 0; i < n; ++i) out->points.push_back(HostPoint{result->points[i].x, result->points[i].y});
    out->nodes.assign(result->nodes, result->nodes + n);
    return true;
  }
  int32_t DrawImage(const DispAttrib& attr, RasterImage&& image, const HostRect& rect, const Matrix2x3& m) override {
    // The exact size the pixels must have: 10 by 4 at 3 bytes per pixel is 120. A buffer of
    // another size is refused before the host sees it.
    const size_t expected = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) *
                            static_cast<size_t>(image.BytesPerPixel());
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != expected) return kUdiDataMissing;
    HostAttributes a(attr);
    // Moves the pixels out of image; from here on the handle is the one to ask, as the call below
    // does for the type.
    UDIIMGREC handle{AsHost(std::move(image))};
    const RECT r = AsHost(rect);
    const MATRIX matrix = AsHost(m);
    return UDIDrawImage(port_, a.get(), &handle, handle.image.type, &r, &matrix, &r, &r, 0, nullptr);
  }

 private:
  UDIPORT* port_;
  VGE_OUTLINE lineOutline_;  // of the last plain line
  uint64_t lineRevision_ = 0;  // of lineOutline_, 0: none
};

// A nested import through the host's own filter: a new record, a private
// port that keeps the last image drawn into it, the filter's two steps.
class FenRasterImporter final : public RasterImporter {
 public:
  // Keeps a reference to the outer import's record, which must outlive this object.
  explicit FenRasterImporter(FLTCLIPDATA& record) : record_(record) {}

  // Runs a whole import inside the current one and returns the last image it draws. The steps
  // depend on each other: filter and file name, header, flags and port, import, end. out is
  // changed only when all has gone well.
  bool ImportImage(int32_t filterId, const std::u16string& path, RasterImage* out) override {
    std::unique_ptr<FLTCLIPDATA> nested(FMCreateNewFltClipData(&record_));
    if (!nested || !out) return false;
    nested->SetFilterID(filterId);
    nested->SetFileName(path);
    if (!FMReadHeaderCB(nested.get())) return false;
    // Declared before the port, so it is destroyed after it: the port's table holds its address
    // for KeepImage.
    std::unique_ptr<UDIIMGREC, void (*)(UDIIMG)> last(nullptr, UDIIMGDestroy);
    UDIPORTTABLE table;
    table.outputImage = KeepImage;
    table.user = &last;
    nested->SetFlags(kNestedImportFlags);
    std::unique_ptr<UDIPORT, void (*)(UDIPORT*)> port(
        UDICreatePort(kUdiPrivatePortKind, &table, udi::PortColorContext{record_.GetFilterColorContext()}),
        UDIDestroyPort);
    if (!port) return false;
    nested->SetUDIPort(port.get());
    const int imported = FMImportClipCB(nested.get());
    // Called whatever the import returned, so that the nested filter can finish.
    FMEndImportCB(nested.get());
    // Taken off before the port is destroyed, as the nested record lives longer and would keep a
    // dead pointer.
    nested->SetUDIPort(nullptr);
    // An import that succeeds without drawing an image has nothing to give back and counts as
    // failed.
    if (!imported || !last) return false;
    *out = FromHost(last->image);
    return true;
  }

 private:
  // No user interface, import without reading the document, raster only.
  static constexpr uint32_t kNestedImportFlags = 0x4000088;

  // Called by the private port for each image. It keeps its own duplicate handle, and reset
  // destroys the one before, so the last image stays. If duplicating fails, the earlier image is
  // kept and the host gets the error.
  static UDI_RC KeepImage(void* user, intptr_t, UDIIMG image) {
    auto* last = static_cast<std::unique_ptr<UDIIMGREC, void (*)(UDIIMG)>*>(user);
    UDIIMG copy = UDIIMGDuplicateHandle(image);
    if (!copy) return UDI_RC_OUT_OF_MEMORY;
    last->reset(copy);
    return UDI_RC_OK;
  }

  FLTCLIPDATA& record_;
};

// Holds no state of its own: the list from BeginMapFonts is passed back by the caller each time,
// as a plain pointer that only this class casts to the host's type.
class FenFntMapper final : public FontMapper {
 public:
  void* BeginMapFonts() override { return VFMBeginMapFonts(); }
  int32_t AddFontInfoToBeMapped(void* list, std::u16string_view name, int32_t charSet, uint32_t style) override {
    // A view need not end in a zero, which the host call relies on; the copy adds it.
    const std::u16string terminated(name);
    return VFMAddFontInfoToBeMapped(static_cast<FONTMAPINFO*>(list), terminated.c_str(), charSet, style);
  }
  int32_t MapFonts(void* list, int32_t showDialog, void* appDocument) override {
    return VFMMapFonts(static_cast<FONTMAPINFO*>(list), showDialog, 0, 0, static_cast<IMabrikCmn_Doc*>(appDocument));
  }
  void EndMapFonts(void* list) override { VFMEndMapFonts(static_cast<FONTMAPINFO*>(list)); }
  bool GetFontMapping(void* list, int32_t mapping, int32_t* hostFont, uint32_t* style) override {
    return VFMGetFontMapping(static_cast<FONTMAPINFO*>(list), mapping, hostFont, style);
  }
  bool GetCharWidths(int32_t hostFont, uint32_t style, int32_t size, const Matrix2x3& m, const host::CGlbChar* chars,
                     uint32_t count, int32_t* widths) override {
    const MATRIX matrix = AsHost(m);
    // Opened for one measurement and closed on return; if it cannot be opened the answer is false
    // and widths is not touched here.
    std::unique_ptr<FONTACCESS, void (*)(FONTACCESS*)> access(
        VFMBeginFontAccess(nullptr, hostFont, style, size, &matrix, 0, 0, 2, 1, 0), VFMEndFontAccess);
    return access && VFMGetCharWidths(access.get(), chars, count, widths);
  }
};

// The plug-in is loaded on first use and unloaded with the binding.
class FenCprDecompressor final : public Decompressor {
 public:
  bool Available() const override {
    if (!tried_) {
      // Set before loading, so that a failed load is not tried again at each call.
      tried_ = true;
      // If the library loads but lacks the export, the pointer stays null and the decompressor
      // counts as not available.
      if (MbkUtils::LoadHostPlugin(kFenCprLibraryName, &library_))
        decompress_ = reinterpret_cast<CprFileDecompressGzipFn>(library_.GetProcAddress(kCprDecompressGzipExport));
    }
    return decompress_ != nullptr;
  }
  int32_t DecompressGzip(std::u16string_view from, std::u16string_view to) override {
    // 0 is the answer when the plug-in is missing; otherwise the plug-in's own result is passed
    // on.
    if (!Available()) return 0;
    const std::u16string source(from), target(to);
    return decompress_(source.c_str(), target.c_str());
  }

 private:
  mutable bool tried_ = false;
  // Must stay loaded as long as decompress_ may be called, since that points into it. Mutable,
  // because the const Available does the loading.
  mutable MbkUtils::MbkLibrary library_;
  mutable CprFileDecompressGzipFn decompress_ = nullptr;
};

// Owns the four services of one import and hands them out together.
class FenHost final : public HostBinding {
 public:
  explicit FenHost(FLTCLIPDATA& record) : images_(record) {
    // A record without a port leaves port_ null, so users of the services have to test the drawing
    // port.
    if (UDIPORT* p = record.GetUDIPort()) port_ = std::make_unique<FenGfxPort>(p);
  }
  // The pointers are lent: they are valid until this object is destroyed.
  HostServices Services() override { return {port_.get(), &fonts_, &decompressor_, &images_}; }

 private:
  std::unique_ptr<FenGfxPort> port_;
  FenFntMapper fonts_;
  FenCprDecompressor decompressor_;
  FenRasterImporter images_;
};

}  // namespace

// The binding keeps a reference to the record, which therefore has to outlive it.
std::unique_ptr<HostBinding> BindHost(FLTCLIPDATA& record) { return std::make_unique<FenHost>(record); }

// The raster importer alone, for a caller that needs none of the other services; the same rule on
// the record's lifetime applies.
std::unique_ptr<RasterImporter> MakeHostRasterImporter(FLTCLIPDATA& record) {
  return std::make_unique<FenRasterImporter>(record);
}

std::unique_ptr<DrawingPort> MakeHostDrawingPort(UDIPORT* port) {
  // A null port gives a null result, so the wrapper does not exist without a port to draw on.
  return port ? std::make_unique<FenGfxPort>(port) : nullptr;
}

}  // namespace cgmimport
