#include "platform/module_loader.h"

namespace vc::platform {

// The address and thread sanitizers' runtimes refuse RTLD_DEEPBIND.
bool deepBindSupported()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

std::string siblingModulePath(const std::string& modulePath, const std::string& tag)
{
    const size_t slash = modulePath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = modulePath.rfind('.');
    const size_t stemEnd = dot == std::string::npos || dot < nameStart ? modulePath.size() : dot;
    return modulePath.substr(0, stemEnd) + tag + modulePath.substr(stemEnd);
}

} // namespace vc::platform
