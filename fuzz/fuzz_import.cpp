// Fuzzes the whole import: command 1's driver and every registered callback,
// drawing through the stand-in's port into a host document. The font manager
// is a stand-in of its own that accepts every font, so that no font library
// runs per input. Inputs go in as they are and behind a binary and a
// clear-text metafile start, so that random bytes reach the callbacks; the
// version-3 starts let tile arrays through, and the host's own JPEG and PNG
// filters decode what tiles carry; further starts open application
// structures first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "filter/import_holder.h"
#include "host/document/host_document.h"
#include "host/fenflt/flt_clip_data.h"
#include "host/fengfx/udi_port.h"
#include "import/host_port.h"
#include "import/import_driver.h"
#include "platform/file.h"
#include "platform/temp_file.h"

namespace {

class AcceptingFonts final : public cgmimport::FontMapper {
 public:
  void* BeginMapFonts() override { return &list_; }
  int32_t AddFontInfoToBeMapped(void*, std::u16string_view, int32_t, uint32_t) override { return 1; }
  int32_t MapFonts(void*, int32_t, void*) override { return 0; }
  void EndMapFonts(void*) override {}

 private:
  int list_ = 0;
};

void ImportBytes(const uint8_t* data, size_t size) {
  platform::TempFile file;
  if (!file.Create(u"fuzzimport")) return;
  if (size && !platform::WriteFile(file.handle(), data, size)) return;
  if (!platform::SeekToStart(file.handle())) return;
  host::HostDocument doc;
  UDIPORT port(&doc);
  std::unique_ptr<cgmimport::DrawingPort> drawing = cgmimport::MakeHostDrawingPort(&port);
  AcceptingFonts fonts;
  FLTCLIPDATA record;
  record.SetFileName(file.path());
  record.SetFileHandle(file.handle());
  record.SetUDIPort(&port);
  record.SetPageRect(HostRect{-1079500, 1397000, 1079500, -1397000});
  filter::ImportHolder holder;
  std::unique_ptr<cgmimport::RasterImporter> images = cgmimport::MakeHostRasterImporter(record);
  cgmimport::ImportMetafileWith(holder, record, cgmimport::HostServices{drawing.get(), &fonts, nullptr, images.get()});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImportBytes(data, size);
  if (size == 0) return 0;
  // A binary BEGIN METAFILE, a picture with its body begun, then the bytes.
  static const uint8_t kBinary[] = {0x00, 0x22, 'f', 'z', 0x00, 0x82, 'p', 0x00, 0x00, 0x80};
  std::vector<uint8_t> binary(kBinary, kBinary + sizeof kBinary);
  binary.insert(binary.end(), data, data + size);
  ImportBytes(binary.data(), binary.size());
  const std::string text = "BEGMF 'f';BEGPIC 'p';VDCEXT 0 0 100 100;BEGPICBODY;";
  std::vector<uint8_t> clear(text.begin(), text.end());
  clear.insert(clear.end(), data, data + size);
  ImportBytes(clear.data(), clear.size());
  // The same behind METAFILE VERSION 3.
  static const uint8_t kVersion3[] = {0x00, 0x22, 'f', 'z', 0x10, 0x22, 0x00, 0x03, 0x00, 0x82, 'p', 0x00, 0x00, 0x80};
  std::vector<uint8_t> v3(kVersion3, kVersion3 + sizeof kVersion3);
  v3.insert(v3.end(), data, data + size);
  ImportBytes(v3.data(), v3.size());
  const std::string text3 = "BEGMF 'f';MFVERSION 3;BEGPIC 'p';VDCEXT 0 0 100 100;BEGPICBODY;";
  std::vector<uint8_t> clear3(text3.begin(), text3.end());
  clear3.insert(clear3.end(), data, data + size);
  ImportBytes(clear3.data(), clear3.size());
  // The same inside an open application structure, so that attributes,
  // bodies, ends and application data meet structures of their own.
  // BEGIN METAFILE, BEGIN PICTURE, its body, BEGIN APS "a" "grobject" and
  // its body.
  static const uint8_t kInStructure[] = {0x00, 0x22, 0x01, 'f', 0x00, 0x62, 0x01, 'p', 0x00, 0x80,
                                         0x02, 0xAD, 0x01, 'a', 0x08, 'g', 'r', 'o', 'b', 'j', 'e', 'c', 't',
                                         0x00, 0x00, 0x00, 0x02, 0xC0};
  std::vector<uint8_t> structured;
  structured.insert(structured.end(), kInStructure, kInStructure + sizeof kInStructure);
  structured.insert(structured.end(), data, data + size);
  ImportBytes(structured.data(), structured.size());
  const std::string layer = text + "BEGAPS 'l' 'layer' STLIST;BEGAPSBODY;BEGAPS 'g' 'grobject' STLIST;";
  std::vector<uint8_t> layered(layer.begin(), layer.end());
  layered.insert(layered.end(), data, data + size);
  ImportBytes(layered.data(), layered.size());
  return 0;
}
