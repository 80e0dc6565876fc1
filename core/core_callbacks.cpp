/*
 * Adapts plain callbacks to the console's objects: disc header, memory regions, soundtrack and MP3
 * input. The track handle is the cached header's own bytes, so it is valid only while that buffer
 * stays unchanged. Header and memory lookups use the current console, while the music and MP3
 * callbacks work on the object passed in.
 */
#include "core/core_callbacks.h"

#include "core/core_host.h"
#include "media/paprium_music.h"

#include <QIODevice>

#include <cstring>

namespace {

constexpr qsizetype kCdHeaderSize = 512;

} // namespace

void* cdHeaderOpenTrack(const char*, uint32_t track)
{
    CoreHost* const host = CoreHost::current();
    // The exact size test lets the sector reader copy up to 512 bytes from the handle without
    // knowing its length.
    if (!host || track != 1 || host->cdHeader.size() != kCdHeaderSize)
        return nullptr;
    return host->cdHeader.data();
}

size_t cdHeaderReadSector(void* handle, uint32_t sector, void* buffer, size_t size)
{
    if (!handle || !buffer || sector != 0 || size > size_t(kCdHeaderSize))
        return 0;
    std::memcpy(buffer, handle, size);
    return size;
}

void cdHeaderCloseTrack(void*) {}

uint32_t cdHeaderFirstTrackSector(void*)
{
    return 0;
}

void coreMemoryInfo(unsigned id, CoreMemoryInfo* info)
{
    if (!info)
        return;
    *info = CoreMemoryInfo {nullptr, 0};
    CoreHost* const host = CoreHost::current();
    if (!host || !host->gameLoaded || !host->coreApi.getMemoryData || !host->coreApi.getMemorySize)
        return;
    info->data = static_cast<uint8_t*>(host->coreApi.getMemoryData(id));
    if (!info->data)
        return;
    // A nonzero save RAM size held by the host wins; otherwise the core is asked.
    info->size = id == VCORE_MEMORY_SAVE_RAM && host->saveRamSize ? size_t(host->saveRamSize)
                                                                  : host->coreApi.getMemorySize(id);
}

// A count asks for frames from the frame position in argument; count 0
// asks for the length (argument 0) or the rate (argument 1).
int64_t papriumMusicCallback(void* player, int track, int64_t argument, int16_t* frames, int64_t count)
{
    auto* music = static_cast<PapriumMusic*>(player);
    if (!music)
        return 0;
    // Tested first because argument 0 is also a frame position: count 256 with argument 0 reads
    // from the start, count 0 with argument 0 asks for the length.
    if (count != 0)
        return music->readFrames(track, argument, frames, count);
    if (argument == 0)
        return music->trackLength(track);
    return argument == 1 ? music->trackSampleRate(track) : 0;
}

qint64 mp3ReadCallback(void* buffer, qint64 size, QIODevice* device)
{
    if (!buffer || !device || size <= 0)
        return 0;
    const qint64 read = device->read(static_cast<char*>(buffer), size);
    return read < 0 ? 0 : read;
}

int mp3SeekCallback(qint64 position, QIODevice* device)
{
    if (position < 0 || !device)
        return -1;
    return device->seek(position) ? 0 : -1;
}
