#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class CoreHost;

// Loads the stand-in into host with the toy game as both consoles of a
// rollback session see it: fixed digests, two six-button pads and one frame
// run. False, with the reason in error, when the stand-in does not run it.
bool prepareRollbackConsole(CoreHost& host, const std::vector<uint8_t>& rom, QString& error);
