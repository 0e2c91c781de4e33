// Figures, protection regions and compounds left open when their picture
// ends.
#pragma once
#include "import/import_context.h"

namespace cgmimport {

// Ends an open figure, protection region and compound as their end elements
// would, so that nothing open reaches the next picture and every host group
// begun is ended. 1 when a message was set, else 0.
int CloseOpenFigures(ImportCallbackContext& ctx);

}  // namespace cgmimport
