// The module's only two exported symbols, and what the module does when it
// is loaded and unloaded.
#include "filter/filter_entry.h"
#include "filter/xcf_import_dialog_data_source.h"

namespace {

// The host finds the XCF choice dialog's data source by name from the
// moment the module is loaded until it is unloaded; the registrar only
// borrows the factory, so it is taken back before the module's code goes.
__attribute__((constructor)) void ModuleLoaded() { filter::RegisterXcfImportDialogDataSource(); }
__attribute__((destructor)) void ModuleUnloading() { filter::UnregisterXcfImportDialogDataSource(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int FilterEntry(int command, FLTCLIPDATA* record) {
  return filter::FilterEntry(command, record);
}

extern "C" __attribute__((visibility("default"))) int FilterEntry01(int command, FLTCLIPDATA* record) {
  return filter::FilterEntry(command, record);
}
