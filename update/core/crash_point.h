#pragma once

namespace vc::update {

// Marks a point in an installation or a recovery after a journal line or a
// file move. A test build reads VC_UPDATE_CRASH_AT=<n> from the environment
// and kills the process with SIGKILL at the n-th point it passes; other
// builds do nothing.
void passCrashPoint();

} // namespace vc::update
