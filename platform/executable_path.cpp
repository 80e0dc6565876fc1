#include "platform/executable_path.h"

#include <unistd.h>

#include <vector>

namespace vc::platform {

namespace {
constexpr size_t kInitialBuffer = 256;
constexpr size_t kMaximumBuffer = 32768;
} // namespace

std::string executablePath()
{
    for (size_t capacity = kInitialBuffer; capacity <= kMaximumBuffer; capacity *= 2) {
        std::vector<char> buffer(capacity);
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // A result that fills the buffer may have been cut: try a larger one.
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
    }
    return {};
}

std::string executableDirectory()
{
    const std::string path = executablePath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace vc::platform
