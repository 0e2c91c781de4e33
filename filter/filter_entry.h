// The one door through which the host reaches the module.
#pragma once

struct FLTCLIPDATA;

namespace filter {

int FilterEntry(int command, FLTCLIPDATA* record);

}  // namespace filter
