#pragma once

class CoreHost;

namespace benchmark {
class State;
}

// Loads the stand-in module into host and starts a Mega Drive toy game on it;
// false, with the state skipped for the reason, when either step fails.
bool loadToyGame(CoreHost& host, benchmark::State& state);

// Runs ten frames to settle, then one frame with video and audio per
// iteration; the heap allocations per frame go to the "allocs/frame" counter.
void runToyFrames(CoreHost& host, benchmark::State& state);
