#pragma once

#include <string>

namespace vc::platform {

// File suffix of loadable modules on this platform, with its dot.
inline constexpr const char* kModuleSuffix = ".so";

// Load hint value that binds a module's own symbols first and resolves
// everything at load time (QLibrary's ResolveAllSymbolsHint | DeepBindHint).
inline constexpr int kPeerModuleLoadHints = 0x11;

// Whether a module may be loaded with deep binding in this process. The
// address and thread sanitizers' runtimes refuse RTLD_DEEPBIND; our modules
// are linked with -Bsymbolic, which gives them the same self-binding
// without it.
bool deepBindSupported();

// The sibling of a module file: "<dir>/<base><tag><suffix>" for
// "<dir>/<base><suffix>"; for example the link peer "<base>_linkpeer.so".
std::string siblingModulePath(const std::string& modulePath, const std::string& tag);

} // namespace vc::platform
