#include "codec/decoder_table.h"

// No decoders of this family yet: their elements are skipped.
void CgmInstallAttributeDecoders(CgmElementDecoder* /*table*/) {}
