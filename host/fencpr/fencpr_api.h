// The compression plug-in's exports, looked up by name after the plug-in is
// loaded from the host's programs folder (MbkUtils::LoadHostPlugin).
#pragma once
#include <cstdint>

inline constexpr char16_t kFenCprLibraryName[] = u"FenCpr";
inline constexpr char kCprDecompressGzipExport[] = "CPRFileDeCompressGZIP";
inline constexpr char kCprDecompressGzipExExport[] = "CPRFileDeCompressGZIPEx";
inline constexpr char kCprCompressGzipExport[] = "CPRFileCompressGZIP";
inline constexpr char kCprCompressJpegExport[] = "CPRCompressJPEG";

// Decompression stops with failure past this many bytes of output.
inline constexpr uint64_t kCprDefaultMaxOutputBytes = uint64_t{4} << 30;

extern "C" {
// Decompresses the gzip file source (one or more members) into destination,
// replacing it. 1 on success; 0 for a missing, corrupt or truncated stream,
// output above the bound, or a file that cannot be written (destination is
// then left as it was).
using CprFileDecompressGzipFn = int (*)(const char16_t* source, const char16_t* destination);
using CprFileDecompressGzipExFn = int (*)(const char16_t* source, const char16_t* destination,
                                          uint64_t maxOutputBytes);
// Compresses everything of the open file source (from its start) into the
// open file destination, which is emptied first. 1 on success; on failure
// destination is left empty.
using CprFileCompressGzipFn = int (*)(int sourceHandle, int destinationHandle);

// JPEG compression: rows are fetched through readRow (context, row buffer,
// row index; answers 1) and the compressed bytes handed to write (context,
// bytes, count; answers 1). settings is the 112-byte record: u32 width at 0,
// height at 4, bits per pixel at 8 (24 or 8), horizontal and vertical
// resolution at 12 and 16, progressive at 44, quality at 48 (1 to 100, 100 best),
// sub-format at 52, smoothing at 56, optimized at 60. 1 on success.
using CprJpegReadRowFn = int (*)(void* context, uint8_t* row, uint32_t rowIndex);
using CprJpegWriteFn = int (*)(void* context, const uint8_t* bytes, uint32_t count);
using CprCompressJpegFn = int (*)(CprJpegReadRowFn readRow, CprJpegWriteFn write, const void* settings,
                                  void* context);
}
