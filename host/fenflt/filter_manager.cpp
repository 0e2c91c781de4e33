/*
 * Runs a nested JPEG or PNG import on the file a record names. A child record takes over its
 * parent's colour context, the header check looks at the file's first bytes, and the import
 * decodes the file and draws it into the record's port. The check and the import both go by the
 * file name, not the record's handle, and neither depends on the other having run.
 */
#include "host/fenflt/filter_manager.h"

#include <cstdio>
#include <new>

#include "host/fengfx/udi_port.h"
#include "host/imagefilters/image_filters.h"
#include "platform/wide_text.h"

namespace {

bool KnownFilter(int32_t id) { return id == kFltIdJpeg || id == kFltIdPng; }

}  // namespace

FLTCLIPDATA* FMCreateNewFltClipData(FLTCLIPDATA* parent) {
  if (!parent) return nullptr;
  auto* record = new (std::nothrow) FLTCLIPDATA;
  if (record) record->SetFilterColorContext(parent->GetFilterColorContext());
  return record;
}

int FMReadHeaderCB(FLTCLIPDATA* record) {
  if (!record || !KnownFilter(record->GetFilterID())) return 0;
  std::FILE* f = std::fopen(platform::Utf16ToUtf8(record->GetFileName()).c_str(), "rb");
  if (!f) return 0;
  uint8_t head[8] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return record->GetFilterID() == kFltIdJpeg ? LooksLikeJpeg(head, n) : LooksLikePng(head, n);
}

int FMImportClipCB(FLTCLIPDATA* record) {
  if (!record || !record->GetUDIPort() || !KnownFilter(record->GetFilterID())) return 0;
  const std::string path = platform::Utf16ToUtf8(record->GetFileName());
  RipImagePtr image = record->GetFilterID() == kFltIdJpeg ? ReadJpegImage(path, nullptr) : ReadPngImage(path, nullptr);
  if (!image) return 0;
  UDIIMG handle = UDIIMGCreateFromRIMAGE(image.get());
  if (!handle) return 0;
  // Top is the height and bottom is 0: an image 40 wide and 30 high gives {0, 30, 40, 0}.
  const RECT rect{0, image->height, image->width, 0};
  const MATRIX identity{};
  const UDI_RC rc = UDIDrawImage(record->GetUDIPort(), nullptr, handle, image->type, &rect, &identity, &rect, &rect, 0,
                                 nullptr);
  // Released before rc is judged, so a failed draw frees the handle too.
  UDIIMGDestroy(handle);
  return rc == UDI_RC_OK ? 1 : 0;
}

int FMEndImportCB(FLTCLIPDATA* record) { return record ? 1 : 0; }
