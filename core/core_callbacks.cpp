#include "core/core_callbacks.h"

namespace CoreCallbacks {

bool environment(unsigned, void*)
{
    return false;
}

void videoRefresh(const void*, unsigned, unsigned, size_t) {}

void audioSample(int16_t, int16_t) {}

size_t audioSampleBatch(const int16_t*, size_t frames)
{
    return frames;
}

void inputPoll() {}

int16_t inputState(unsigned, unsigned, unsigned, unsigned)
{
    return 0;
}

int64_t papriumMusic(void*, int, int64_t, int16_t*, int64_t)
{
    return 0;
}

} // namespace CoreCallbacks
