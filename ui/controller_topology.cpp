/*
 * Prefers the lowest connected port with the role's device kind: role 3 of kind 2 gets port 0 if a
 * connected kind 2 is there.
 */
#include "ui/controller_topology.h"

int pointerPortForPlayer(int role, const ControllerTopology& topology)
{
    if (role < 1 || role > 3 || topology.adapter != 0)
        return 0;
    const int ownPort = role - 1;
    const int kind = topology.controllers[ownPort].kind;
    if (kind < 1 || kind > 6)
        return 0;
    for (int port = 0; port < 3; ++port) {
        if (topology.controllers[port].connected && topology.controllers[port].kind == kind)
            return port;
    }
    return ownPort;
}
