#pragma once

#include "input/input_types.h"

#include <QByteArray>

#include <array>

// The controller hardware a movie fixes, read from its ControllerTopology
// JSON for one input profile.
struct MovieControllerTopology {
    int adapter = ControllerAdapter::None;
    bool jcart = false;
    int jcartBase = 0;
    std::array<PlayerConfig, 8> players;
};

// Starts from the profile's stored players and takes the movie's connection,
// six-button flag and device kind for each. False with the log warning that
// applies when the topology is refused.
bool readMovieControllerTopology(const QByteArray& json, int profile, const std::array<PlayerConfig, 8>& stored,
                                 MovieControllerTopology& out, const char*& warning);
