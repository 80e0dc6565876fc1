#pragma once

// Whether OpenGL contexts can be made on this display, found once per
// process by making one. The probe loads the driver (about 0.1 s with
// Mesa's software renderer); begun early, it runs on a thread of its own
// beside the window's construction and the game's start. Needs the
// application object; a probe that cannot run reports no OpenGL.
namespace vc::video {

// Starts the probe unless it is running or done; nothing on platforms
// that draw only to memory.
void beginOpenGlProbe();
// The probe's result, waited for (and begun here if it was not).
bool openGlContextsAvailable();

} // namespace vc::video
