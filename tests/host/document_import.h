// Command 1 on a metafile on disk, drawn into the stand-in's host document.
#pragma once
#include <string>

#include "filter/filter_entry.h"
#include "host/document/host_document.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fengfx/udi_port.h"
#include "platform/file.h"
#include "platform/wide_text.h"

namespace testing_support {

// A letter page centred on the origin, in host units.
inline constexpr HostRect kLetterPage{-1079500, 1397000, 1079500, -1397000};

// FilterEntry's answer (1 is success), or -1 when the file does not open.
inline int ImportIntoDocument(const std::string& path, host::HostDocument* doc, const HostRect& page = kLetterPage) {
  const std::u16string name = platform::Utf8ToUtf16(path);
  platform::UniqueFile file(platform::OpenForRead(name));
  if (!file.valid()) return -1;
  UDIPORT port(doc);
  FLTCLIPDATA record;
  record.SetFileName(name);
  record.SetFileHandle(file.get());
  record.SetUDIPort(&port);
  record.SetPageRect(page);
  return filter::FilterEntry(1, &record);
}

}  // namespace testing_support
