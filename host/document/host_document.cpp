/*
 * Moves a document to and from files and holds the larger members of its types. Both savers wrap a
 * streaming writer in a lambda for WriteWhole, which supplies the sink, so text reaches the disk
 * as it is made. LoadJson instead reads the whole text into memory and gives it to ReadJson. A
 * null error is allowed: the public functions then point at a local string, so the helpers can
 * write a reason without checking.
 */
#include "host/document/host_document.h"

#include <cstdio>
#include <functional>
#include <string_view>

#include "host/document/json_stream.h"
#include "host/document/svg_stream.h"
#include "platform/file.h"
#include "platform/temp_file.h"
#include "platform/wide_text.h"

namespace host {

namespace {

// The largest saved document LoadJson reads.
constexpr int64_t kMaxJsonFileBytes = int64_t{1} << 30;

// "a/b.json" gives "a", "b.json" gives "." and "/b.json" gives "/". The temporary file goes here
// so that the rename stays within one folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Has write fill a private file beside path, then renames it over path, so
// a failure never leaves a partial file under the name. write is given a
// function that appends bytes to the file, which keeps the disk writing
// as it goes. The file then gets the permissions of any new file the user
// makes, not the private file's.
bool WriteWhole(const std::string& path, const std::function<bool(const PieceSink&)>& write, std::string* error) {
  std::u16string temp;
  platform::UniqueFile file;
  if (!platform::CreateTempFileIn(platform::Utf8ToUtf16(FolderOf(path)), u"doc", &temp, &file)) {
    *error = "cannot create a file in " + FolderOf(path);
    return false;
  }
  bool ok;
  {
    platform::StreamingFileWriter writer(file.get());
    const PieceSink append = [&writer](std::string_view bytes) { return writer.Append(bytes.data(), bytes.size()); };
    // The chain stops at the first failure, and a failed Finish counts as a failed save. The block
    // ends the writer before the handle it uses is closed.
    ok = write(append) && platform::SetNewFileMode(file.get()) && writer.Finish();
  }
  // Closed first, as some systems refuse to rename or delete an open file.
  file.reset();
  // A failed write skips the rename, so an older file at path stays untouched.
  if (!ok || !platform::RenameFile(temp, platform::Utf8ToUtf16(path))) {
    platform::DeleteFile(temp);
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

// The pointers set in attrib lead into v itself, so a copied View would still point into the first
// one. patternMatrix is not copied and points into this style.
void DocStyle::MakeView(View* v) const {
  v->attrib.Clear();
  if (outline) {
    v->outline = *outline;
    v->attrib.outline = &v->outline;
  }
  if (fill) {
    v->fill = *fill;
    v->attrib.fill = &v->fill;
  }
  if (lens) {
    v->lens = *lens;
    if (lensFill) {
      v->lensFill = *lensFill;
      v->lens.fill = &v->lensFill;
    }
    v->attrib.lens = &v->lens;
  }
  if (patternMatrix) v->attrib.patternMatrix = &*patternMatrix;
}

// Styles are compared by value, so two separate but equal ones match. transform and clip are
// compared as indexes, not by what they refer to in a document.
bool DocNode::operator==(const DocNode& o) const {
  const bool sameStyle = (!style && !o.style) || (style && o.style && *style == *o.style);
  return kind == o.kind && shape == o.shape && sameStyle && transform == o.transform && clip == o.clip &&
         data == o.data && children == o.children;
}

size_t HostDocument::ObjectCount() const {
  size_t n = 0;
  ForEach([&](const DocNode& node, int) { n += node.kind != NodeKind::Layer && node.kind != NodeKind::Group; });
  return n;
}

size_t HostDocument::CountKind(NodeKind kind) const {
  size_t n = 0;
  ForEach([&](const DocNode& node, int) { n += node.kind == kind; });
  return n;
}

bool SaveJson(const HostDocument& doc, const std::string& path, std::string* error) {
  std::string ignored;
  const auto write = [&doc](const PieceSink& append) { return StreamJson(doc, append); };
  return WriteWhole(path, write, error ? error : &ignored);
}

bool LoadJson(const std::string& path, HostDocument* doc, std::string* error) {
  std::string ignored;
  std::string* err = error ? error : &ignored;
  platform::UniqueFile file(platform::OpenForRead(platform::Utf8ToUtf16(path)));
  if (!file.valid()) {
    *err = "cannot open " + path;
    return false;
  }
  const int64_t size = platform::FileSize(file.get());
  // Checked before the text is allocated, so a huge file costs no memory.
  if (size < 0 || size > kMaxJsonFileBytes) {
    *err = size < 0 ? "cannot read " + path : path + " is too large";
    return false;
  }
  std::string text(static_cast<size_t>(size), '\0');
  uint64_t got = 0;
  // A short read is a failure too, as the file may shrink after its size is taken.
  if (!platform::ReadFile(file.get(), text.data(), text.size(), &got) || got != text.size()) {
    *err = "cannot read " + path;
    return false;
  }
  return ReadJson(text, doc, err);
}

bool SaveSvg(const HostDocument& doc, const std::string& path, const SvgOptions& options,
             std::vector<std::string>* written, std::string* error) {
  std::string ignored;
  std::string* err = error ? error : &ignored;
  // Each file is written as it is made, page by page, never held whole.
  std::vector<std::string> names;
  if (!options.onePerPage) {
    names.push_back(path);
  } else {
    std::string stem = path;
    // "a.svg" gives "a-1.svg", "a-2.svg" and so on. Another ending, ".SVG" included, stays in the
    // stem.
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".svg") == 0) stem.resize(stem.size() - 4);
    for (size_t i = 0; i < doc.pages.size(); ++i) names.push_back(stem + "-" + std::to_string(i + 1) + ".svg");
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t first = options.onePerPage ? i : 0, count = options.onePerPage ? 1 : doc.pages.size();
    const auto write = [&](const PieceSink& append) { return StreamSvg(doc, options, first, count, append); };
    // Files finished before a failure stay on disk and are already listed in written.
    if (!WriteWhole(names[i], write, err)) return false;
    if (written) written->push_back(names[i]);
  }
  return true;
}

}  // namespace host
