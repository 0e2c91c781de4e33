// How the module explains a failure to the host: an error number in the
// record and, where the host has a text for it, a message.
#pragma once
#include <cstdint>
#include <string_view>

struct FLTCLIPDATA;

namespace filter {

// Error numbers stored in the record.
enum FilterErrorNo : uint32_t {
  kErrorOutOfMemory = 2,
  kErrorCancelled = 14,
  kErrorMessageSet = 32768,
};

// The module's internal message codes, given to ReportError.
enum FilterMessageCode : int {
  kMsgCancelled = 4,      // cancelled or aborted: error number only
  kMsgOutOfMemory = 12,   // out of memory, an object not created, a file not read
  kMsgNotStarted = 13,    // the font mapping or the callback registration did not start
  kMsgInvalidData = 14,   // invalid, misplaced or missing data; first class of read errors
  kMsgReadError = 15,     // second class of read errors
  kMsgWriteError = 18,    // an element was not written
  kMsgSymbolLibrary = 40, // a symbol library was not found or not read; the import goes on
};

// Resource keys of the host texts; the module holds only the keys.
inline constexpr std::u16string_view kKeyOutOfMemory = u"CGM_MSG_OUT_OF_MEMORY";
inline constexpr std::u16string_view kKeyNotStarted = u"CGM_MSG_NOT_STARTED";
inline constexpr std::u16string_view kKeyInvalidData = u"CGM_MSG_INVALID_DATA";
inline constexpr std::u16string_view kKeyReadError = u"CGM_MSG_READ_ERROR";
inline constexpr std::u16string_view kKeyWriteError = u"CGM_MSG_WRITE_ERROR";
inline constexpr std::u16string_view kKeySymbolLibrary = u"CGM_MSG_SYMBOL_LIBRARY";
// The host label that names JPEG compression, and the XCF selection dialog's
// title format (one text argument: the metafile's name).
inline constexpr std::u16string_view kKeyJpegCompression = u"CGM_LABEL_JPEG_COMPRESSION";
inline constexpr std::u16string_view kKeyXcfDialogTitle = u"CGM_XCF_DIALOG_TITLE";

// The key of a message code, or empty for a code without a text.
std::u16string_view MessageKey(int code);

// Code 4 sets error number 14. A code with a key whose host text is not empty
// sets error number 32768 and replaces the record's message with the text;
// any other code, or an empty text, changes nothing.
void ReportError(FLTCLIPDATA* record, int code);

}  // namespace filter
