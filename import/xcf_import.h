// The XCF companion file of an imported metafile: finding the candidates
// beside it, keeping those that name the metafile, letting the user choose
// among several, and copying the data of a structure's bindings into the
// structure while the drawing pass runs.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "filter/import_holder.h"

struct FLTCLIPDATA;
class WCGMDocument;
struct ApsAttribute;

namespace cgmimport {

// A companion file larger than this is not read: the largest drawings
// write a few megabytes of it.
inline constexpr int64_t kMaxXcfBytes = 64 << 20;
// Elements nested deeper than this under a binding are not collected.
inline constexpr uint32_t kMaxXcfDepth = 256;

// 1 when the file is an XCF of the metafile (root "webcgm" with children,
// its "filename" naming the metafile, case aside) and is now the document's
// XCF document; else 0 and the document keeps what it had.
int TryLoadXcf(filter::ImportHolder& holder, std::u16string_view metafilePath, std::u16string_view xcfPath);

// Loads the companion of the metafile into the holder's document and
// remembers the choice. False when the user cancelled the choice: the record
// then holds error number 14 and the import stops.
bool FindAndLoadXcf(filter::ImportHolder& holder, FLTCLIPDATA* record, std::u16string_view metafilePath);

// Appends the XCF data bound to identifier (its single quotes removed) to
// the innermost open structure.
void ApplyXcfToAps(std::u16string_view identifier, WCGMDocument* document);

// Gives an attribute made from XCF data its value, kind, behaviour and
// category.
void SetXcfAttributeValue(ApsAttribute* attribute, std::u16string_view value, uint32_t kind,
                          const WCGMDocument* document);

}  // namespace cgmimport
