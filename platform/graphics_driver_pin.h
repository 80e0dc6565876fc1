#pragma once

namespace vc::platform {

// Under the address sanitizer the leak check runs after the OpenGL driver
// modules have been unloaded, so it cannot name the drivers' own lasting
// allocations. Called with a driver loaded, this keeps every loaded DRI
// module in memory until exit; without the sanitizer it does nothing.
void keepGraphicsDriversLoaded();

} // namespace vc::platform
