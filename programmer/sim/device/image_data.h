// The platform's records back to the values the image holds when it is loaded: what a chip
// reset means for the programmer's data on the host.
#pragma once

namespace sim {

void reload_platform_data();

}  // namespace sim
