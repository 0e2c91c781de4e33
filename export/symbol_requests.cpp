// Symbol definitions and instances: each definition becomes a picture of a
// second metafile that the end of the export splits into a library file.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "codec/writer_elements.h"
#include "export/cgm_export.h"
#include "host/mbkutils/path.h"

namespace {

// Copies the bytes out instead of casting the pointer, so the offset needs no alignment. The block
// must reach at least to offset plus sizeof(T), which the caller vouches for.
template <typename T>
T ReadAt(const void* data, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof value);
  return value;
}

bool AllAscii(std::u16string_view text) {
  for (char16_t c : text)
    if (c > 127) return false;
  return true;
}

constexpr std::u16string_view kLibrarySuffix = u"Symbol.cgm";

}  // namespace

bool WCgmExport::WriteSymbolDefinitionBegin(const void* data) {
  if (!data || !ReadAt<uintptr_t>(data, 8) || !writer_ || !record_) return false;
  ++symbolDefinitions_;
  PushColourSelectionMode(1, false);
  // The position in this list is the number by which WriteSymbolInstance refers to the symbol, so
  // ids must be added in the order of their definitions.
  symbolIds_.push_back(ReadAt<uint32_t>(data, 0));
  if (symbolDefinitions_ > 1) return OpenPicture();

  // The library sits beside the host's file (under the compressed road, the
  // file the host named, not the temporary one in its place).
  const std::u16string hostFile = targetName_.empty() ? record_->GetFileName() : targetName_;
  const std::u16string folder = SystemIO::Path::GetDirectoryName(hostFile);
  std::u16string path;
  if (flavour_ == kFlavourActiveCgm) {
    const std::u16string reference =
        record_->GetDestinationPath().empty() ? hostFile : record_->GetDestinationPath();
    // An ASCII name such as "plan.cgm" gives "planSymbol.cgm" in the folder of the host's file.
    // Other names take the first free one from Symbol0001.cgm to Symbol9999.cgm, and the
    // definition fails when all are taken.
    if (AllAscii(reference)) {
      path = SystemIO::Path::Combine(folder,
                                     SystemIO::Path::GetFileNameWithoutExtension(reference) + std::u16string(kLibrarySuffix));
    } else {
      for (uint32_t n = 1; n <= 9999 && path.empty(); ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "Symbol%04u.cgm", n);
        const std::u16string candidate = SystemIO::Path::Combine(folder, std::u16string(name, name + std::strlen(name)));
        if (!SystemIO::Path::FileExists(candidate)) path = candidate;
      }
      if (path.empty()) return false;
    }
  } else {
    path = SystemIO::Path::Combine(folder,
                                   SystemIO::Path::GetFileNameWithoutExtension(hostFile) + std::u16string(kLibrarySuffix));
  }
  symbolLibraries_ = std::make_unique<SymbolLibraryList>();
  symbolLibraries_->push_back(std::move(path));
  if (WriteBeginMetafile(u"Symbol:MetaFile") && WriteMetafileDescriptor() && OpenPicture()) return true;
  symbolLibraries_.reset();
  return false;
}

int32_t WCgmExport::WriteSymbolInstance(const void* data) {
  if (!data || !writer_) return 100;
  const auto* m = reinterpret_cast<const double*>(ReadAt<uintptr_t>(data, 16));
  if (!m) return 100;
  const uint32_t id = ReadAt<uint32_t>(data, 0);
  // Symbols count from 1, so the id at position 0 is number 1. An id defined twice resolves to its
  // first definition, and an unknown one leaves 0.
  int32_t number = 0;
  for (size_t i = 0; i < symbolIds_.size(); ++i)
    if (symbolIds_[i] == id) {
      number = static_cast<int32_t>(i + 1);
      break;
    }
  const PictureDescriptor& picture = document_.currentPicture;
  const double w = VdcToDouble(picture.vdcExtent[2]) - VdcToDouble(picture.vdcExtent[0]);
  const double h = VdcToDouble(picture.vdcExtent[3]) - VdcToDouble(picture.vdcExtent[1]);
  if (CgmWriteIntegerElement(writer_, kCgmSymbolLibIndex, 1) != 0) return 100;
  // The columns of the matrix are the symbol's own axes, and their lengths scale the picture's
  // extent. With w = 200, h = 100, m[0] = 0.5, m[4] = 0.25 and no shear, the size is 25 high and
  // 100 wide.
  CgmSymbolSize size{2, VdcReal(h * std::hypot(m[1], m[4])), VdcReal(w * std::hypot(m[0], m[3]))};
  if (CgmWriteSymbolSize(writer_, &size) != 0) return 100;
  // The up vector comes first and the base vector second, from the same columns as the size, so
  // rotation and shear survive here.
  const CgmPoint orientation[2] = {{VdcReal(h * m[1]), VdcReal(h * m[4])}, {VdcReal(w * m[0]), VdcReal(w * m[3])}};
  if (CgmWriteTwoPointElement(writer_, kCgmSymbolOri, orientation) != 0) return 100;
  const double x = m[2], y = m[5];
  // The position is a host point and takes the full host transform with its shift, unlike the
  // size, which is relative to the picture's extent.
  CgmPoint at{VdcReal(hostToVdc_.a * x + hostToVdc_.b * y + hostToVdc_.c),
              VdcReal(hostToVdc_.d * x + hostToVdc_.e * y + hostToVdc_.f)};
  CgmSymbolPoints symbol{number, 1, 0, &at};
  return CgmWriteSymbol(writer_, &symbol) == 0 ? 0 : 100;
}
