// The rewind state blob reader over arbitrary blobs: what it accepts as a
// wrapper adds up to the blob and wraps back to the same bytes.
#include "fuzz_input.h"
#include "session/rewind_state_blob.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QByteArray blob = input.rest();
    QByteArray coreState;
    QByteArray progress;
    if (!RewindStateBlob::split(blob, coreState, progress))
        return 0;
    require(progress.size() <= RewindStateBlob::kAchievementLimit);
    if (progress.isEmpty() && coreState == blob)
        return 0;
    require(coreState.size() + progress.size() + RewindStateBlob::kHeaderSize == blob.size());
    if (!progress.isEmpty())
        require(RewindStateBlob::wrap(coreState, progress) == blob);
    return 0;
}
