// The binding of the import's host interfaces to the host libraries.
#include "import/host_port.h"

namespace cgmimport {

namespace {

// The graphics engine, the font manager and the compression plug-in of the
// host stand-in are not there yet: the import finds no drawing port and
// fails with a message instead of drawing.
class UnboundHost final : public HostBinding {
 public:
  HostServices Services() override { return {}; }
};

}  // namespace

std::unique_ptr<HostBinding> BindHost(FLTCLIPDATA&) { return std::make_unique<UnboundHost>(); }

}  // namespace cgmimport
