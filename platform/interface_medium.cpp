#include "platform/interface_medium.h"

#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vc::platform {

namespace {

bool exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The first line of a small sysfs attribute, read to at most 31 bytes.
std::string readAttribute(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    char text[32] = {};
    const ssize_t got = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (got <= 0)
        return {};
    std::string value(text, size_t(got));
    const size_t end = value.find('\n');
    return end == std::string::npos ? value : value.substr(0, end);
}

bool isSafeName(const std::string& name)
{
    return !name.empty() && name.size() < IFNAMSIZ && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

InterfaceMedium interfaceMedium(const std::string& name)
{
    if (!isSafeName(name))
        return InterfaceMedium::Other;
    const std::string base = "/sys/class/net/" + name + "/";
    if (!exists(base + "device") || readAttribute(base + "type") != "1" || readAttribute(base + "carrier") != "1")
        return InterfaceMedium::Other;
    return exists(base + "wireless") || exists(base + "phy80211") ? InterfaceMedium::WiFi : InterfaceMedium::Ethernet;
}

int pinSocketToInterface(int fd, const std::string& name, int index)
{
    if (!isSafeName(name) || index <= 0 || if_nametoindex(name.c_str()) != unsigned(index))
        return ENODEV;
    if (setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.c_str(), socklen_t(name.size())) != 0)
        return errno;
    return 0;
}

} // namespace vc::platform
