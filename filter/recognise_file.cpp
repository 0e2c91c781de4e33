/*
 * Judges by its first bytes whether the record's file is a metafile, and works out the simplify
 * mode for imports from the options file. RecogniseFile stores the mode in the record, reads the
 * start of the file, and leaves the verdict to HasMetafileHeader unless the filter id stands for
 * compressed content.
 */
#include "filter/recognise_file.h"

#include "host/fenflt/flt_clip_data.h"
#include "host/mbkutils/config_folders.h"
#include "host/mbkutils/ini_parser.h"
#include "host/mbkutils/path.h"
#include "platform/file.h"

namespace filter {

namespace {

constexpr int32_t kDefaultSimplifyMode = 1;
constexpr int32_t kHostModeWithoutOptions = 2;
constexpr size_t kHeaderBytes = 8;

// The lower-case letter lies 32 above the upper-case one, so 'B' accepts 0x42 and 0x62.
bool IsLetter(uint8_t byte, char upper) { return byte == upper || byte == upper + ('a' - 'A'); }

}  // namespace

std::u16string OptionsFilePath() {
  const std::u16string folder = host::UserConfigFolder();
  return folder.empty() ? std::u16string() : SystemIO::Path::Combine(folder, kOptionsFileName);
}

int32_t ImportSimplifyMode() {
  const std::u16string path = OptionsFilePath();
  if (path.empty() || !SystemIO::Path::FileExists(path)) return kHostModeWithoutOptions;
  switch (host::IniParser::ReadInt(path, kImportSection, kSimplifyModeKey, kDefaultSimplifyMode)) {
    case 0: return 0;
    case 2: return 1;
    default: return 2;
  }
}

bool HasMetafileHeader(const uint8_t head[8]) {
  if (head[0] != 0)  // clear text: BEGMF
    return IsLetter(head[0], 'B') && IsLetter(head[1], 'E') && IsLetter(head[2], 'G') && IsLetter(head[3], 'M');
  // Binary: a BEGIN METAFILE header word, class 0 and element id 1.
  return head[1] >= 0x20 && head[1] <= 0x3F;
}

int RecogniseFile(FLTCLIPDATA* record) {
  if (!record) return 0;
  // Set before any test, so the host has it for refused files too.
  record->SetSimplifyMode(ImportSimplifyMode());

  const std::u16string& name = record->GetFileName();
  if (name.empty()) return 0;
  uint8_t head[kHeaderBytes] = {};
  uint64_t got = 0;
  {
    platform::UniqueFile file(platform::OpenForRead(name));
    if (!file.valid() || !platform::ReadFile(file.get(), head, sizeof head, &got)) return 0;
  }
  // Counts for the compressed filter too, so it stands before that test.
  if (got < kHeaderBytes) return 0;
  if (record->GetFilterID() == kFltIdCompressedCgm) return 1;  // the content is compressed
  return HasMetafileHeader(head) ? 1 : 0;
}

}  // namespace filter
