#pragma once

class CoreHost;

namespace benchmark {
class State;
}

// Loads the stand-in module into host and starts a Mega Drive toy game on it;
// false, with the state skipped for the reason, when either step fails.
bool loadToyGame(CoreHost& host, benchmark::State& state);
