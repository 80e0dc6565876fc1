#pragma once

#include <array>

// The controllers of the console's ports as the online rule sees them.
struct ControllerTopology {
    struct Port {
        bool connected = false;
        int kind = 0;
    };
    std::array<Port, 8> controllers {};
    int adapter = 0;
    bool jcart = false;
    int jcartBase = 0;
};

// The port 0..2 that carries the pointer device of the local player of
// role 1..8: for roles 1..3 with adapter 0 and the role's own kind 1..6,
// the first connected port 0..2 of that kind, else the role's own port;
// 0 in every other case.
int pointerPortForPlayer(int role, const ControllerTopology& topology);
