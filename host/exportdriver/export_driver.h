// The host's export driver: renders a host document into the drawing-port
// table an export module handed over (command 5), the way the host renders
// a document for any export filter. It first gives the port its progress
// functions, asks what it can take and which metadata it wants; then, page
// by page, it sets the page rectangles in the filter record, begins the page
// and walks the page's tree: layers and groups as nested requests, objects
// with their data inside an object request, clips as clip requests, and each
// shape through its port entry with its display attributes.
//
// Shapes the port table cannot take as they are become paths: a rectangle
// or ellipse under a transform or rotation, or one the port does not handle.
// A fill or outline that the port refuses is handed over in a simpler form
// (a uniform fill, a solid outline). Text goes as a text object of requests:
// per frame its attributes, per run its begin, font and glyph runs placed
// along the baseline, a new line after each paragraph, then the end. Images
// go through the port's image entry with their masks; a port without one
// has them counted and left out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/document/host_document.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fenflt/pi_port_table.h"
#include "host/mbkutils/host_api.h"

namespace host {

struct ExportWalkOptions {
  // Asked by the host's progress-with-abort function; true cancels the walk.
  std::function<bool()> cancel;
};

struct ExportWalkResult {
  bool ok = false;
  std::string error;    // why the walk stopped
  size_t pages = 0;     // pages handed over completely
  size_t objects = 0;   // shapes handed to the port
  size_t skipped = 0;   // objects without a port entry here (images) or not handled by the port
};

class HOST_API ExportDriver {
 public:
  // The document must outlive the driver; the record holds the port table.
  ExportDriver(const HostDocument& doc, FLTCLIPDATA& record, ExportWalkOptions options = {});
  ~ExportDriver();
  ExportDriver(const ExportDriver&) = delete;
  ExportDriver& operator=(const ExportDriver&) = delete;

  // Walks the whole document once.
  ExportWalkResult Run();

  // The values the port passed to the host's progress functions, in order.
  const std::vector<int32_t>& ProgressValues() const { return progress_; }

  // The points of an ellipse as four cubic segments, closed: the first node
  // starts the path, then control, control, end per quarter. Rotation in
  // degrees, anticlockwise about the centre, before the matrix.
  static void EllipsePath(const EllipseShape& e, const MATRIX& m, std::vector<tagPOINT>* points,
                          std::vector<NODETYPE>* nodes);
  // The rectangle's corners as a closed polygon (five points, the first
  // repeated), rotated about its centre and then mapped by the matrix.
  static void RectanglePath(const RectangleShape& r, const MATRIX& m, std::vector<tagPOINT>* points,
                            std::vector<NODETYPE>* nodes);

 private:
  struct Styles;

  bool Begin();
  bool Page(const DocPage& page, size_t index);
  bool Node(const DocNode& node);
  bool Layer(const DocNode& node);
  bool Group(const DocNode& node);
  bool Shape(const DocNode& node);
  bool DrawShape(const DocNode& node, const DISPATTRIB* attrib);
  bool DrawText(const DocNode& node);
  bool DrawImage(const DocNode& node);
  bool DrawPath(const DISPATTRIB* attrib, std::span<const tagPOINT> points, std::span<const NODETYPE> nodes,
                const HostRect* bounds);
  bool ObjectData(const std::vector<ObjectDataEntry>& data);
  bool UseClip(int32_t clip);
  bool ResetClips();
  bool Request(uint32_t code, const void* data, const char* what);
  bool Drawn(int32_t answer, const char* what);
  int32_t Query(uint32_t code, const void* data) const;
  void CheckAbort();
  bool Fail(std::string why);

  static int ProgressFn(UDIPORT* port, int32_t value, void* argument);
  static int ProgressCheckAbortFn(UDIPORT* port, int32_t value, void* argument);

  const HostDocument& doc_;
  FLTCLIPDATA& record_;
  ExportWalkOptions options_;
  const PIPortTable* table_ = nullptr;
  PIProgressRecord progressRecord_;
  std::unique_ptr<Styles> styles_;
  std::vector<int32_t> progress_;
  bool structures_ = false;    // the port takes objects with their data
  bool outlineClips_ = false;  // the port takes clip outlines
  bool cancelled_ = false;
  static constexpr size_t kShapesPerAbortCheck = 256;
  size_t shapesSinceCheck_ = 0;
  int32_t clip_ = -1;          // the document clip in force at the port
  size_t clipsSet_ = 0;        // clip requests to undo
  size_t pageIndex_ = 0;
  ExportWalkResult result_;
};

}  // namespace host
