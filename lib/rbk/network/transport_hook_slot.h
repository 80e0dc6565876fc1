#pragma once

#include "lib/rbk/rbk_types.h"

#include <optional>

namespace rbk {

// The calling thread's transport hooks, as rbkSetTransportHooks left them;
// empty when none are installed.
std::optional<TransportHooks> installedTransportHooks();

} // namespace rbk
