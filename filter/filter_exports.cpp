// The module's only two exported symbols.
#include "filter/filter_entry.h"

extern "C" __attribute__((visibility("default"))) int FilterEntry(int command, FLTCLIPDATA* record) {
  return filter::FilterEntry(command, record);
}

extern "C" __attribute__((visibility("default"))) int FilterEntry01(int command, FLTCLIPDATA* record) {
  return filter::FilterEntry(command, record);
}
