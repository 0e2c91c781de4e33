// A drawing port, font manager and decompressor that record what the import
// asks of them and answer as a test says, and a run of command 1 over bytes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "filter/import_holder.h"
#include "host/fenflt/flt_clip_data.h"
#include "import/host_port.h"
#include "import/import_driver.h"
#include "platform/file.h"
#include "platform/temp_file.h"
#include "platform/wide_text.h"

namespace importtest {

using cgmimport::DispAttrib;
using cgmimport::HostServices;
using cgmimport::UdiRegion;

// One record type serves all kinds of call. Fields that do not belong to the kind keep their
// defaults, so look at kind before reading the others.
struct PortCall {
  enum Kind {
    kPolyCurve, kRectangle, kEllipse, kBeginGroup, kEndGroup, kAddClip, kClearClip, kMessage,
    kAddTransform, kRestoreTransform, kImage,
  };
  explicit PortCall(Kind k) : kind(k) {}
  Kind kind;
  DispAttrib attr;
  std::vector<HostPoint> points;
  std::vector<uint8_t> nodes;
  HostRect bounds{};
  int32_t cx = 0, cy = 0, width = 0, height = 0;
  uint32_t message = 0;
  UdiRegion region;
  uint32_t mode = 0;
  std::u16string key, value;  // message 56
  int32_t pageWidth = 0, pageHeight = 0;
  std::vector<uint32_t> words;  // message 33
  Matrix2x3 matrix;  // kAddTransform, kImage
  cgmimport::RasterImage image;  // kImage
};

// The overrides for drawing, grouping, clipping, transforms and messages append to calls before
// they answer, so a refused call is recorded too and the order across kinds can be checked. Weld
// alone leaves no trace.
class RecordingPort : public cgmimport::DrawingPort {
 public:
  std::vector<PortCall> calls;
  int32_t drawAnswer = 0;     // PolyCurve, Rectangle, Ellipse
  // Negative switches the countdown off, so that drawAnswer applies at once.
  int32_t failAfterDraws = -1;  // draws answered 0 before drawAnswer applies
  int32_t pageAnswer = 0;     // message 11
  int32_t endPageAnswer = 0;  // message 12
  int32_t groupAnswer = 0;
  int32_t clipAnswer = 0;
  int32_t transformAnswer = 0;

  int32_t PolyCurve(const DispAttrib& attr, uint32_t count, const HostPoint* points, const uint8_t* nodes,
                    const HostRect& bounds) override {
    PortCall c(PortCall::kPolyCurve);
    c.attr = attr;
    // Copied, since the record is read after the import has returned and the caller's arrays may
    // be gone by then. Both arrays must hold count entries.
    c.points.assign(points, points + count);
    c.nodes.assign(nodes, nodes + count);
    c.bounds = bounds;
    calls.push_back(std::move(c));
    return DrawAnswer();
  }
  int32_t Rectangle(const DispAttrib& attr, int32_t cx, int32_t cy, int32_t w, int32_t h, const HostRect& b) override {
    PortCall c(PortCall::kRectangle);
    c.attr = attr;
    c.cx = cx;
    c.cy = cy;
    c.width = w;
    c.height = h;
    c.bounds = b;
    calls.push_back(std::move(c));
    return DrawAnswer();
  }
  // The unnamed double is not recorded, so a test cannot check it through calls.
  int32_t Ellipse(const DispAttrib& attr, int32_t cx, int32_t cy, int32_t w, int32_t h, double,
                  const HostRect& b) override {
    PortCall c(PortCall::kEllipse);
    c.attr = attr;
    c.cx = cx;
    c.cy = cy;
    c.width = w;
    c.height = h;
    c.bounds = b;
    calls.push_back(std::move(c));
    return DrawAnswer();
  }
  int32_t AddGlobalTransfo(const Matrix2x3& m) override {
    PortCall c(PortCall::kAddTransform);
    c.matrix = m;
    calls.push_back(std::move(c));
    return transformAnswer;
  }
  // Shares transformAnswer with AddGlobalTransfo, so a test cannot make just one of the two fail.
  int32_t RestoreLastGlobalTransfo() override {
    calls.emplace_back(PortCall::kRestoreTransform);
    return transformAnswer;
  }
  int32_t BeginGroup() override {
    calls.emplace_back(PortCall::kBeginGroup);
    return groupAnswer;
  }
  int32_t EndGroup() override {
    calls.emplace_back(PortCall::kEndGroup);
    return groupAnswer;
  }
  int32_t AddClippingRegion(const UdiRegion& region, uint32_t mode, int32_t) override {
    PortCall c(PortCall::kAddClip);
    c.region = region;
    c.mode = mode;
    calls.push_back(std::move(c));
    return clipAnswer;
  }
  int32_t ClearClipping() override {
    calls.emplace_back(PortCall::kClearClip);
    return clipAnswer;
  }
  int32_t imageAnswer = 0;
  int32_t DrawImage(const DispAttrib& attr, cgmimport::RasterImage&& image, const HostRect& rect,
                    const Matrix2x3& m) override {
    PortCall c(PortCall::kImage);
    c.attr = attr;
    // The port takes the image over by moving it into the record; the caller's object should not
    // be read afterwards.
    c.image = std::move(image);
    c.bounds = rect;
    c.matrix = m;
    calls.push_back(std::move(c));
    return imageAnswer;
  }
  // The type behind data depends on the message, so each cast is guarded by its message number.
  // Other messages, and those with null data, are recorded by number alone.
  int32_t ObjectConductor(uint32_t message, void* data) override {
    PortCall c(PortCall::kMessage);
    c.message = message;
    if (message == cgmimport::kUdiMsgDocumentProperty && data) {
      const auto* pair = static_cast<const cgmimport::UdiPropertyPair*>(data);
      c.key = pair->key;
      c.value = pair->value;
    }
    if (message == cgmimport::kUdiMsgBeginCompoundTextPath && data) {
      const auto* const* record = static_cast<const uint32_t* const*>(data);
      // Here data points to a pointer to the words. Nine are copied, so a record that is not null
      // must hold at least nine.
      if (*record) c.words.assign(*record, *record + 9);
    }
    if (message == cgmimport::kUdiMsgBeginPage && data) {
      const auto* page = static_cast<const cgmimport::UdiPageRecord*>(data);
      c.pageWidth = page->width;
      c.pageHeight = page->height;
      // The page background has no field of its own and is kept in attr.fill. Without a
      // background, fill keeps its default.
      if (page->background) c.attr.fill = *page->background;
    }
    calls.push_back(std::move(c));
    // Only the two page messages have an adjustable answer; any other message is answered 0.
    if (message == cgmimport::kUdiMsgBeginPage) return pageAnswer;
    if (message == cgmimport::kUdiMsgEndPage) return endPageAnswer;
    return 0;
  }
  // Performs no geometry: the result is the first region with its kind set to 4, and the second
  // region is ignored.
  bool Weld(const UdiRegion& a, const UdiRegion&, int32_t, UdiRegion* out) override {
    *out = a;
    out->kind = 4;
    return true;
  }

  // The pointers lead into calls, so they become invalid once another call is appended and the
  // vector grows. Use them after the run.
  std::vector<const PortCall*> Of(PortCall::Kind kind) const {
    std::vector<const PortCall*> out;
    for (const auto& c : calls)
      if (c.kind == kind) out.push_back(&c);
    return out;
  }
  size_t Count(PortCall::Kind kind) const { return Of(kind).size(); }
  size_t MessageCount(uint32_t message) const {
    return std::count_if(calls.begin(), calls.end(),
                         [&](const PortCall& c) { return c.kind == PortCall::kMessage && c.message == message; });
  }
  // Filled or stroked objects.
  size_t Drawings() const { return Count(PortCall::kPolyCurve) + Count(PortCall::kRectangle) + Count(PortCall::kEllipse); }

 private:
  // With failAfterDraws = 2, the first two drawings answer 0 while the counter goes 2, 1, 0; the
  // third and later ones get drawAnswer. The counter is used up, so set it again before reusing
  // the port.
  int32_t DrawAnswer() {
    if (failAfterDraws < 0) return drawAnswer;
    if (failAfterDraws == 0) return drawAnswer;
    --failAfterDraws;
    return 0;
  }
};

// The vectors fonts, charSets and styles grow together: one index describes one request. Repeated
// requests are kept, not merged.
class FakeFontMapper : public cgmimport::FontMapper {
 public:
  int begun = 0, ended = 0, mapped = 0;
  bool startFails = false;
  int32_t mapAnswer = 0;
  std::vector<std::u16string> fonts;
  std::vector<int32_t> charSets;
  std::vector<uint32_t> styles;
  size_t queuedBeforeMapping = 0;  // the requests of the font pass; texts ask again while drawing

  void* BeginMapFonts() override {
    // A refused start is not counted in begun, so begun and ended still match when no list was
    // opened.
    if (startFails) return nullptr;
    ++begun;
    // Only a non-null handle for the import to pass back; the other methods ignore it.
    return &list_;
  }
  int32_t AddFontInfoToBeMapped(void*, std::u16string_view name, int32_t charSet, uint32_t style) override {
    fonts.emplace_back(name);
    charSets.push_back(charSet);
    styles.push_back(style);
    // Answers the position counted from 1, so the first request gets 1 and no request gets 0.
    return static_cast<int32_t>(fonts.size());
  }
  int32_t MapFonts(void*, int32_t, void*) override {
    ++mapped;
    // Taken at this moment because the vectors may grow afterwards. A second mapping would
    // overwrite it.
    queuedBeforeMapping = fonts.size();
    return mapAnswer;
  }
  void EndMapFonts(void*) override { ++ended; }

 private:
  int list_ = 0;
};

// Copies the file, as if it were gzip, or fails as told.
class FakeDecompressor : public cgmimport::Decompressor {
 public:
  bool available = true;
  int32_t answer = 1;
  std::u16string lastTarget;

  bool Available() const override { return available; }
  int32_t DecompressGzip(std::u16string_view from, std::u16string_view to) override {
    // Stored before the answer is looked at, so tests can check that the target is gone even after
    // a refusal.
    lastTarget = std::u16string(to);
    if (answer == 0) return 0;
    // A failed copy answers 0 whatever the test asked for. As the bytes are copied unchanged, the
    // input has to be a plain metafile.
    return platform::CopyFile(from, to) ? answer : 0;
  }
};

inline std::u16string U16(const std::string& s) { return platform::Utf8ToUtf16(s); }

// A metafile on disk, open for the host record.
class MetafileOnDisk {
 public:
  // The file is written and closed first, then opened again for reading, so the import gets a
  // handle placed at the start and the content is complete on disk.
  explicit MetafileOnDisk(const std::string& bytes) {
    platform::CreateTempFile(u"imp", &path_, nullptr, u".cgm");
    platform::FileHandle h = platform::CreateAlways(path_);
    platform::WriteFile(h, bytes.data(), bytes.size());
    platform::CloseFile(h);
    file_.reset(platform::OpenForRead(path_));
  }
  // Opens a file that belongs to someone else; keep_ stops the destructor from deleting it.
  explicit MetafileOnDisk(const std::u16string& existing) : path_(existing), keep_(true) {
    file_.reset(platform::OpenForRead(path_));
  }
  ~MetafileOnDisk() {
    // Closed before the deletion, because Windows normally refuses to delete a file that is still
    // open.
    file_.reset();
    if (!keep_) platform::DeleteFile(path_);
  }
  const std::u16string& path() const { return path_; }
  platform::FileHandle handle() const { return file_.get(); }

 private:
  std::u16string path_;
  platform::UniqueFile file_;
  bool keep_ = false;
};

// One command 1 over a metafile through the recording services.
struct ImportRun {
  RecordingPort port;
  FakeFontMapper fonts;
  FakeDecompressor decompressor;
  FLTCLIPDATA record;
  filter::ImportHolder holder;
  // Stays -1 until Run stores an answer, which keeps "not run" apart from the 0 and 1 the tests
  // expect.
  int result = -1;

  ImportRun() {
    // The record holds a bare pointer to this object's own port, so a copied or moved ImportRun
    // would still point at the old one.
    record.SetUDIPort(reinterpret_cast<UDIPORT*>(&port));
    record.SetPageRect(HostRect{0, 0, 2159000, 0});
  }
  HostServices Services() { return HostServices{&port, &fonts, &decompressor}; }

  // The record only borrows the handle, so file must stay alive during the run and for as long as
  // a test compares the name or handle.
  int Run(const MetafileOnDisk& file) {
    record.SetFileName(file.path());
    record.SetFileHandle(file.handle());
    result = cgmimport::ImportMetafileWith(holder, record, Services());
    return result;
  }
  // The temporary file is closed and deleted on return, leaving the record with a stale name and
  // handle. Tests that check those afterwards create the MetafileOnDisk themselves and use the
  // other overload.
  int Run(const std::string& bytes) {
    MetafileOnDisk file(bytes);
    return Run(file);
  }
  // A missing message reads as an empty string, so it can be compared without a null check.
  std::u16string Message() const { return record.GetErrorMsg() ? record.GetErrorMsg() : u""; }
};

// A clear-text metafile of one picture: the metafile descriptor elements,
// the picture descriptor elements, then the body.
inline std::string ClearText(const std::string& body, const std::string& picture = "VDCEXT 0 0 1000 1000;\n",
                             const std::string& metafile = "") {
  // The parts are joined as they are, so each must bring its own semicolons. A picture argument
  // replaces the default extent instead of adding to it: pass a VDCEXT there if the drawing needs
  // one.
  return "BEGMF 'test';\nMFVERSION 3;\n" + metafile + "BEGPIC 'p';\n" + picture + "BEGPICBODY;\n" + body +
         "ENDPIC;\nENDMF;\n";
}

}  // namespace importtest
