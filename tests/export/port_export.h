// Exports driven as a host drives them: options in the host settings file,
// commands 9 and 5 on a record that owns the output file, the drawing through
// the export's port table, then command 7.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "filter/export_options.h"
#include "filter/filter_entry.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fenflt/pi_port_table.h"
#include "host/mbkutils/ini_parser.h"
#include "platform/wide_text.h"

namespace testing_support {

// Chooses the version in the settings file and writes the given keys into
// its section ("Export Encoding", "Color Mode", ...).
inline void WriteExportSettings(const std::u16string& settings, uint32_t version,
                                std::initializer_list<std::pair<std::u16string_view, std::u16string>> keys) {
  host::IniParser::WriteString(settings, u"CGM Export", u"Export Version",
                               platform::Utf8ToUtf16(std::to_string(version)));
  const std::u16string section(filter::GetVersionSectionName(version));
  for (const auto& [key, value] : keys) host::IniParser::WriteString(settings, section, std::u16string(key), value);
}

inline std::u16string Number(uint32_t value) { return platform::Utf8ToUtf16(std::to_string(value)); }

// Command 7's answer, or -1 when command 9 or 5 failed. prepare may set more
// of the record before command 9; draw makes the page requests itself.
inline int ExportThroughPort(const std::u16string& settings, const std::string& path, const HostRect& page,
                             const std::function<void(const PIPortTable&, FLTCLIPDATA&)>& draw,
                             const std::function<void(FLTCLIPDATA&)>& prepare = {}) {
  FLTCLIPDATA record;
  record.SetAppIniFile(settings);
  record.SetFlags(kFltFlagNoUserInterface);
  record.SetPageRect(page);
  record.SetPageSizeRect({page.left, page.bottom, page.right, page.top});
  if (prepare) prepare(record);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  record.SetFileName(platform::Utf8ToUtf16(path));
  record.SetFileHandle(fd);
  int result = -1;
  if (filter::FilterEntry(filter::kCmdExportOptionsDialog, &record) == 1 &&
      filter::FilterEntry(filter::kCmdBeginExport, &record) == 1) {
    draw(*record.GetExportPortTable(), record);
    result = filter::FilterEntry(filter::kCmdEndExport, &record);
  }
  ::close(fd);
  return result;
}

// One path through the port, which must take it.
inline void DrawPath(const PIPortTable& table, VGE_OUTLINE* outline, VGE_FILL* fill,
                     const std::vector<tagPOINT>& points, const std::vector<uint8_t>& nodes) {
  DISPATTRIB attributes;
  attributes.outline = outline;
  attributes.fill = fill;
  EXPECT_EQ(table.outputPath(table.object, &attributes, static_cast<uint32_t>(points.size()), points.data(),
                             nodes.data(), nullptr),
            0);
}

}  // namespace testing_support
