#pragma once

#include <cstddef>
#include <cstdint>

// Reader of MegaLD ".mmi" images: a ZIP archive (ZIP64 allowed) whose
// entries are all stored, holding "MediaInfo.json" and, per disc side, a QON
// video stream, optionally raw s16le stereo audio, and a CUE sheet with its
// BIN of 2352-byte sectors. Entries are read in place, never decompressed.
// Opening validates everything; afterwards the reader holds three streaming
// handles (video, audio, sectors) that keep their own file positions. A
// reader belongs to one thread at a time.

inline constexpr int kMmiMaxMedia = 16;
inline constexpr int kMmiMaxTracks = 99;
inline constexpr size_t kMmiSectorSize = 2352;

struct MmiMetadata {
    char name[256];
    char system[32];
    char regionCode[16];
    char catalogId[64];
};

struct MmiTrack {
    int32_t number;
    int32_t data;   // 1 MODE1/2352, 0 AUDIO
    int64_t index0; // sectors, -1 when absent
    int64_t index1;
    int64_t end;    // the first sector after the track
};

struct MmiMedium {
    char name[256];
    char format[32];
    uint32_t sequenceNo;
    uint32_t volumeNo;
    uint32_t sideNo;
    uint32_t videoWidth;
    uint32_t videoHeight;
    uint32_t videoFrameCount;
    uint32_t videoHeaderValue;
    uint32_t framesInLeadInRegion;
    uint32_t framesInActiveRegion;
    uint32_t framesInLeadOutRegion;
    int32_t hasVideo;
    int32_t hasAudio;
    int32_t hasRedbook;
    uint64_t audioSampleFrames;
    int64_t redbookSectors;
    int32_t trackCount;
    MmiTrack tracks[kMmiMaxTracks];
};

struct MmiImageReader;

// On failure one English message goes into error (cut to errorSize - 1
// bytes) and nothing stays open; on success error holds an empty text.
MmiImageReader* mmiOpen(const char* utf8Path, char* error, size_t errorSize);
void mmiClose(MmiImageReader* reader);

const MmiMetadata* mmiMetadata(const MmiImageReader* reader);
// Media in ascending "sequenceNo" order; null past the last.
const MmiMedium* mmiMedium(const MmiImageReader* reader, int index);

bool mmiReadSector(MmiImageReader* reader, int medium, int64_t sector, uint8_t* buffer);
// Sample frames (4 bytes each) read, clipped to those that remain.
uint64_t mmiReadAudio(MmiImageReader* reader, int medium, uint64_t firstFrame, void* buffer, uint64_t frames);
// One decoded frame as 8-bit RGB rows, row after row at stride bytes.
bool mmiReadVideoFrame(MmiImageReader* reader, int medium, uint32_t frame, uint8_t* destination,
                       size_t destinationSize, size_t stride);
// Frames the reader has decoded since it opened.
uint64_t mmiDecodedFrameCount(const MmiImageReader* reader);
