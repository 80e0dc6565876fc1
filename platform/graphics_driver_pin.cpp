#include "platform/graphics_driver_pin.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace vc::platform {

#if defined(__SANITIZE_ADDRESS__)
namespace {

int collectDriverModule(dl_phdr_info* info, size_t, void* data)
{
    const char* name = info->dlpi_name;
    if (name && std::strstr(name, "/dri/") && std::strstr(name, "_dri.so"))
        static_cast<std::vector<std::string>*>(data)->emplace_back(name);
    return 0;
}

} // namespace
#endif

void keepGraphicsDriversLoaded()
{
#if defined(__SANITIZE_ADDRESS__)
    std::vector<std::string> modules;
    dl_iterate_phdr(collectDriverModule, &modules);
    // The extra reference is never dropped.
    for (const std::string& module : modules)
        dlopen(module.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

} // namespace vc::platform
