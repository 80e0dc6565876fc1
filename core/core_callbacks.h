#pragma once

#include "core/abi/vcore_abi.h"

#include <QtGlobal>

class QIODevice;

// Plain callbacks that the console hands to the core or to libraries beside
// the six of CoreHost::load. Each serves the console current on the calling
// thread (CoreHost::current()) and answers null, 0 or nothing without one.

// CD reader of the achievement game hash: serves the cached 512-byte header
// of the current disc as sector 0 of track 1.
void* cdHeaderOpenTrack(const char* path, uint32_t track);
size_t cdHeaderReadSector(void* handle, uint32_t sector, void* buffer, size_t size);
void cdHeaderCloseTrack(void* handle);
uint32_t cdHeaderFirstTrackSector(void* handle);

// Memory region of the loaded game for the achievement memory map.
struct CoreMemoryInfo {
    uint8_t* data;
    size_t size;
};
void coreMemoryInfo(unsigned id, CoreMemoryInfo* info);

// Paprium soundtrack requests of the core (the player serves them).
int64_t papriumMusicCallback(void* player, int track, int64_t argument, int16_t* frames, int64_t count);

// Input of the MP3 decoder: a failed read counts as 0 bytes; a negative
// position cannot be sought.
qint64 mp3ReadCallback(void* buffer, qint64 size, QIODevice* device);
int mp3SeekCallback(qint64 position, QIODevice* device);
