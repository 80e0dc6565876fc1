#pragma once

#include <string>

namespace vc::platform {

enum class InterfaceMedium { Other, Ethernet, WiFi };

// The medium of a network interface from /sys/class/net/<name>: hardware
// (a "device" link) of ARP type 1 with carrier 1 is Wi-Fi when it has a
// "wireless" or "phy80211" entry, else Ethernet; anything else is Other.
InterfaceMedium interfaceMedium(const std::string& name);

// Pins a socket's traffic to the interface of that name (SO_BINDTODEVICE)
// after checking that the name still has the index. 0 on success, else the
// errno (ENODEV when the name has another index now).
int pinSocketToInterface(int fd, const std::string& name, int index);

} // namespace vc::platform
