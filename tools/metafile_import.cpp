#include "tools/metafile_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/fenflt/flt_clip_data.h"
#include "host/fengfx/udi_port.h"
#include "host/mbkbinding/data_binding.h"
#include "platform/file.h"
#include "platform/wide_text.h"
#include "tools/xcf_choice_dialog.h"

namespace {

constexpr int kCommandImport = 1;
constexpr int kCommandRecognise = 3;
// The import's page before the metafile sets its own: letter size, centred.
constexpr HostRect kLetterPage{-1079500, 1397000, 1079500, -1397000};

std::string HostMessage(const FLTCLIPDATA& record) {
  if (const char16_t* msg = record.GetErrorMsg()) return platform::Utf16ToUtf8(msg);
  return "error number " + std::to_string(record.GetErrorNo());
}

// The application's dialog for the length of one import.
struct PresenterScope {
  explicit PresenterScope(MbkBinding::IDialogPresenter* p) { MbkBinding::SetApplicationDialogPresenter(p); }
  ~PresenterScope() { MbkBinding::SetApplicationDialogPresenter(nullptr); }
  PresenterScope(const PresenterScope&) = delete;
  PresenterScope& operator=(const PresenterScope&) = delete;
};

}  // namespace

std::string WhyUnreadable(const std::string& path) {
  // Non-blocking, so that a FIFO named by mistake does not hang the check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  std::string reason;
  if (::fstat(fd, &st) != 0) reason = std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) reason = "is a folder";
  else if (!S_ISREG(st.st_mode)) reason = "not a regular file";
  ::close(fd);
  return reason;
}

bool NamesGzip(const std::string& path) {
  const std::string_view tail = ".gz";
  return path.size() > tail.size() && std::string_view(path).substr(path.size() - tail.size()) == tail;
}

bool ImportMetafile(const RunCommandFn& run, const std::string& path, bool gzip, host::HostDocument* doc,
                    std::string* error, XcfChoiceDialog* xcfDialog) {
  // The module answers a file it cannot open as one it does not recognise;
  // the user is told the real reason first.
  if (const std::string why = WhyUnreadable(path); !why.empty()) {
    *error = path + ": cannot open: " + why;
    return false;
  }
  const std::u16string name = platform::Utf8ToUtf16(path);
  FLTCLIPDATA record;
  record.SetFileName(name);
  if (gzip) record.SetFilterID(kFltIdCompressedCgm);
  if (run(kCommandRecognise, record) != 1) {
    *error = path + ": not a metafile the module reads";
    return false;
  }
  platform::UniqueFile file(platform::OpenForRead(name));
  if (!file.valid()) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  UDIPORT port(doc);
  record.SetFileHandle(file.get());
  record.SetUDIPort(&port);
  record.SetPageRect(kLetterPage);
  record.SetPageSizeRect(kLetterPage);
  if (!xcfDialog) record.SetFlags(kFltFlagNoUserInterface);
  PresenterScope scope(xcfDialog);
  if (run(kCommandImport, record) != 1) {
    const bool refused = xcfDialog && !xcfDialog->Refusal().empty();
    *error = path + ": import failed: " + (refused ? xcfDialog->Refusal() : HostMessage(record));
    return false;
  }
  // A success may still carry a message: what could not be drawn.
  if (record.GetErrorMsg()) std::fprintf(stderr, "%s: %s\n", path.c_str(), HostMessage(record).c_str());
  return true;
}
