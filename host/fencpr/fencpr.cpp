// The compression plug-in: gzip files on zlib, JPEG on libjpeg. It is loaded
// at run time, so its exports have C linkage and it shares no state.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/fencpr/fencpr_api.h"
#include "platform/file.h"
#include "platform/temp_file.h"

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

#define CPR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t kChunk = 256 * 1024;

// Picks the folder for the temporary file: "/a/b.cgm" gives "/a", "/b.cgm" gives "/", and a bare
// "b.cgm" gives ".".
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos) return u".";
  return slash == 0 ? u"/" : path.substr(0, slash);
}

// Inflates every gzip member of in into out; false on corrupt or truncated
// data, on output past the bound, or on a read or write failure.
bool Inflate(platform::FileHandle in, platform::FileHandle out, uint64_t maxOutput) {
  z_stream z{};
  // 15 asks for the full 32 KiB window and the added 16 for the gzip wrapper alone, so zlib or raw
  // deflate data fails.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
  std::vector<uint8_t> inBuf(kChunk), outBuf(kChunk);
  uint64_t total = 0;
  bool inMember = false;  // a member has begun and not yet ended
  bool sawMember = false;
  bool ok = true;
  bool eof = false;
  while (ok) {
    // Input is read only once the last chunk is used up: inflate can stop with bytes left, when
    // outBuf is full or a member ends, and a refill would lose them.
    if (z.avail_in == 0 && !eof) {
      uint64_t got = 0;
      if (!platform::ReadFile(in, inBuf.data(), inBuf.size(), &got)) {
        ok = false;
        break;
      }
      if (got == 0) eof = true;
      z.next_in = inBuf.data();
      z.avail_in = static_cast<uInt>(got);
    }
    if (z.avail_in == 0 && eof) {
      // An empty file fails here for want of a member, and one that stops halfway because its
      // member is still open.
      ok = sawMember && !inMember;
      break;
    }
    if (!inMember) {
      // Between members only zero padding may follow the last one.
      if (sawMember && z.next_in[0] == 0) {
        for (uInt i = 0; i < z.avail_in; ++i)
          if (z.next_in[i] != 0) ok = false;
        z.avail_in = 0;
        continue;
      }
      inMember = true;
    }
    z.next_out = outBuf.data();
    z.avail_out = static_cast<uInt>(outBuf.size());
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only means that no progress was possible with the buffers given, so it is not
    // corruption by itself.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      ok = false;
      break;
    }
    const size_t produced = outBuf.size() - z.avail_out;
    total += produced;
    // The bound is tested before the write, so out does not grow past it: with a bound of 10, 10
    // bytes pass and 11 fail with this chunk unwritten.
    if (total > maxOutput || !platform::WriteFile(out, outBuf.data(), produced)) {
      ok = false;
      break;
    }
    if (rc == Z_STREAM_END) {
      inMember = false;
      sawMember = true;
      // The reset leaves next_in and avail_in alone, so bytes already read past the trailer begin
      // the next member.
      if (inflateReset(&z) != Z_OK) ok = false;
    } else if (rc == Z_BUF_ERROR && z.avail_in == 0 && eof) {
      ok = false;  // the stream stops inside a member
    }
  }
  inflateEnd(&z);
  return ok;
}

bool Deflate(platform::FileHandle in, platform::FileHandle out) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  std::vector<uint8_t> inBuf(kChunk), outBuf(kChunk);
  bool ok = true;
  int flush = Z_NO_FLUSH;
  while (ok && flush != Z_FINISH) {
    uint64_t got = 0;
    if (!platform::ReadFile(in, inBuf.data(), inBuf.size(), &got)) {
      ok = false;
      break;
    }
    // An empty read is the end of the input and makes this round the finishing one; an empty
    // source thus still gives a complete gzip member.
    flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = inBuf.data();
    z.avail_in = static_cast<uInt>(got);
    // A filled outBuf may mean that more output is waiting, so deflate runs again until it leaves
    // room. If nothing was waiting it answers Z_BUF_ERROR, which is harmless; just Z_STREAM_ERROR
    // counts as failure.
    do {
      z.next_out = outBuf.data();
      z.avail_out = static_cast<uInt>(outBuf.size());
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) {
        ok = false;
        break;
      }
      if (!platform::WriteFile(out, outBuf.data(), outBuf.size() - z.avail_out)) ok = false;
    } while (ok && z.avail_out == 0);
  }
  deflateEnd(&z);
  return ok;
}

// Copies the bytes because settings may be unaligned; the value is taken in the machine's byte
// order.
uint32_t ReadU32(const void* settings, size_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(settings) + offset, sizeof v);
  return v;
}

struct JpegSink {
  // Must stay first: libjpeg knows just this part, and the Sink functions cast its pointer back to
  // the whole JpegSink.
  jpeg_destination_mgr mgr;
  CprJpegWriteFn write;
  void* context;
  std::vector<uint8_t> buffer;
  bool failed;
};

void SinkInit(j_compress_ptr cinfo) {
  auto* s = reinterpret_cast<JpegSink*>(cinfo->dest);
  s->mgr.next_output_byte = s->buffer.data();
  s->mgr.free_in_buffer = s->buffer.size();
}

// libjpeg calls this when the buffer is full, and the whole buffer counts whatever free_in_buffer
// says. FALSE would ask libjpeg to suspend, so a failed write is noted in failed for RunJpeg to
// find.
boolean SinkEmpty(j_compress_ptr cinfo) {
  auto* s = reinterpret_cast<JpegSink*>(cinfo->dest);
  if (s->write(s->context, s->buffer.data(), static_cast<uint32_t>(s->buffer.size())) != 1) s->failed = true;
  s->mgr.next_output_byte = s->buffer.data();
  s->mgr.free_in_buffer = s->buffer.size();
  return TRUE;
}

void SinkTerm(j_compress_ptr cinfo) {
  auto* s = reinterpret_cast<JpegSink*>(cinfo->dest);
  const size_t n = s->buffer.size() - s->mgr.free_in_buffer;
  if (n > 0 && s->write(s->context, s->buffer.data(), static_cast<uint32_t>(n)) != 1) s->failed = true;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// error_exit must not return, and libjpeg's own would end the process. The jump skips destructors,
// so no frame between here and RunJpeg may own anything.
void OnJpegError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

// The compression itself; libjpeg leaves through err->jump on any error, so
// nothing here lives across the setjmp but the pointers passed in.
bool RunJpeg(jpeg_compress_struct* cinfo, JpegError* err, JpegSink* sink, const void* settings,
             std::vector<uint8_t>* row, CprJpegReadRowFn readRow, void* context) {
  // Set before jpeg_create_compress, which can itself fail.
  if (setjmp(err->jump)) return false;
  jpeg_create_compress(cinfo);
  sink->mgr.init_destination = SinkInit;
  sink->mgr.empty_output_buffer = SinkEmpty;
  sink->mgr.term_destination = SinkTerm;
  cinfo->dest = &sink->mgr;
  cinfo->image_width = ReadU32(settings, 0);
  cinfo->image_height = ReadU32(settings, 4);
  const int components = ReadU32(settings, 8) == 24 ? 3 : 1;
  cinfo->input_components = components;
  cinfo->in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // Needs in_color_space and overwrites other parameters, so quality, smoothing, progression and
  // density have to follow it.
  jpeg_set_defaults(cinfo);
  uint32_t quality = ReadU32(settings, 48);
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  jpeg_set_quality(cinfo, static_cast<int>(quality), TRUE);
  const uint32_t smoothing = ReadU32(settings, 56);
  cinfo->smoothing_factor = static_cast<int>(smoothing > 100 ? 100 : smoothing);
  // The flag at 60 matters for sequential files alone, as libjpeg optimizes the tables of
  // progressive ones itself.
  if (ReadU32(settings, 44)) jpeg_simple_progression(cinfo);
  else cinfo->optimize_coding = ReadU32(settings, 60) ? TRUE : FALSE;
  const uint32_t xres = ReadU32(settings, 12), yres = ReadU32(settings, 16);
  // The density fields have 16 bits: 70000 would be cut to 4464. Outside the range the defaults
  // stay, which name no unit.
  if (xres > 0 && yres > 0 && xres <= 65535 && yres <= 65535) {
    cinfo->density_unit = 1;
    cinfo->X_density = static_cast<UINT16>(xres);
    cinfo->Y_density = static_cast<UINT16>(yres);
  }
  row->assign(static_cast<size_t>(cinfo->image_width) * static_cast<size_t>(components), 0);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    if (readRow(context, row->data(), cinfo->next_scanline) != 1 || sink->failed) return false;
    JSAMPROW rows[1] = {row->data()};
    jpeg_write_scanlines(cinfo, rows, 1);
  }
  jpeg_finish_compress(cinfo);
  // jpeg_finish_compress writes the last bytes through SinkTerm, so failed is looked at once more.
  return !sink->failed;
}

}  // namespace

CPR_EXPORT int CPRFileDeCompressGZIPEx(const char16_t* source, const char16_t* destination, uint64_t maxOutput) {
  if (!source || !destination || !source[0] || !destination[0]) return 0;
  platform::UniqueFile in(platform::OpenForRead(source));
  if (!in.valid()) return 0;
  // The output grows in a private file beside the destination and replaces
  // it only when the whole stream was good.
  const std::u16string dest(destination);
  std::u16string tempPath;
  platform::UniqueFile out;
  if (!platform::CreateTempFileIn(FolderOf(dest), u"cpr", &tempPath, &out)) return 0;
  // Synced and closed before the rename, so the destination's name does not come to stand for data
  // still unwritten.
  const bool ok = Inflate(in.get(), out.get(), maxOutput) && platform::SyncFile(out.get());
  out.reset();
  if (!ok || !platform::RenameFile(tempPath, dest)) {
    platform::DeleteFile(tempPath);
    return 0;
  }
  return 1;
}

CPR_EXPORT int CPRFileDeCompressGZIP(const char16_t* source, const char16_t* destination) {
  return CPRFileDeCompressGZIPEx(source, destination, kCprDefaultMaxOutputBytes);
}

CPR_EXPORT int CPRFileCompressGZIP(int sourceHandle, int destinationHandle) {
  if (sourceHandle < 0 || destinationHandle < 0) return 0;
  if (!platform::SeekToStart(sourceHandle) || !platform::SeekToStart(destinationHandle) ||
      ::ftruncate(destinationHandle, 0) != 0)
    return 0;
  if (Deflate(sourceHandle, destinationHandle)) return 1;
  // No partial stream is left behind for the host to mistake for a file.
  if (::ftruncate(destinationHandle, 0) != 0) return 0;
  // Truncation does not move the file position; without this a later write through the handle
  // would leave a gap of zeros at the front.
  platform::SeekToStart(destinationHandle);
  return 0;
}

CPR_EXPORT int CPRCompressJPEG(CprJpegReadRowFn readRow, CprJpegWriteFn write, const void* settings, void* context) {
  if (!readRow || !write || !settings) return 0;
  const uint32_t width = ReadU32(settings, 0), height = ReadU32(settings, 4), bits = ReadU32(settings, 8);
  if (width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
      (bits != 24 && bits != 8))
    return 0;
  // Zeroed so that jpeg_destroy_compress is harmless even when RunJpeg failed before the
  // compressor was created.
  jpeg_compress_struct cinfo{};
  JpegError err{};
  JpegSink sink{};
  sink.write = write;
  sink.context = context;
  sink.buffer.resize(64 * 1024);
  sink.failed = false;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  std::vector<uint8_t> row;
  const bool ok = RunJpeg(&cinfo, &err, &sink, settings, &row, readRow, context);
  jpeg_destroy_compress(&cinfo);
  return ok ? 1 : 0;
}
