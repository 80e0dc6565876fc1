#pragma once

#include "core/abi/vcore_abi.h"

// The plain functions handed to the core module. Each serves the console that
// is current on the calling thread (CoreHost::current()).
namespace CoreCallbacks {

bool environment(unsigned command, void* data);
void videoRefresh(const void* data, unsigned width, unsigned height, size_t pitch);
void audioSample(int16_t left, int16_t right);
size_t audioSampleBatch(const int16_t* data, size_t frames);
void inputPoll();
int16_t inputState(unsigned port, unsigned device, unsigned index, unsigned id);
int64_t papriumMusic(void* player, int track, int64_t arg, int16_t* frames, int64_t count);

} // namespace CoreCallbacks
