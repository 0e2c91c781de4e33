// The decoder table: which decoder reads each element code. Each family of
// decoders lives in its own file and installs itself through one function
// below; CgmFillDecoderTable calls them all at reader creation and then
// clears the codes that never have a decoder.
#pragma once
#include "codec/cgm_reader.h"

// Fills table[0..189]: empty, the reader core's own decoders, every family,
// then the never-decoded codes cleared.
void CgmFillDecoderTable(CgmElementDecoder* table);

// True for the codes that are always skipped and whose callbacks are never
// called (group names, bundle representations, segments, directories, ...).
bool CgmElementHasNoDecoder(int32_t elementCode);

// Families, one file each. A family sets only the slots of its own codes.
// Descriptor, control, precisions, modes, escape and message (descriptor_decoders.cpp).
void CgmInstallDescriptorDecoders(CgmElementDecoder* table);
// Attributes (attribute_decoders.cpp).
void CgmInstallAttributeDecoders(CgmElementDecoder* table);
// Graphical primitives (primitive_decoders.cpp).
void CgmInstallPrimitiveDecoders(CgmElementDecoder* table);
// Cell arrays, tiles, GDP and application structures (raster_decoders.cpp).
void CgmInstallRasterDecoders(CgmElementDecoder* table);

// The reader core's own: BEGIN METAFILE DEFAULTS (binary METAFILE DEFAULTS
// REPLACEMENT with its replay).
int CgmDecodeBegMfDefaults(CgmReader* reader, CgmElementHeader* header);
