/*
 * Holds the state shared between opening and reading. Opening turns the entry list into records
 * for each medium, with media[i] and streams[i] describing the same one. Later reads use those
 * records and the video state.
 */
#pragma once

// The MMI reader's internal records, shared by its archive, metadata and
// video parts.
#include "media/mmi_image.h"
#include "media/qon_video.h"

#include <cstdio>
#include <memory>
#include <vector>

struct MmiEntry {
    char name[1024];
    uint64_t offset; // of the data in the image file
    uint64_t size;
};

struct MmiFileCloser {
    void operator()(std::FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};
using MmiFile = std::unique_ptr<std::FILE, MmiFileCloser>;

// Entries are copied here, so they stay usable once the reader's entry list is gone.
struct MmiMediumStreams {
    MmiEntry video {};
    MmiEntry audio {};
    MmiEntry bin {};
    QonHeader qon;
};

// decoded holds frame cachedFrame of cachedMedium, or nothing reusable when cachedMedium is -1.
// producing receives the next frame, then the two swap.
struct MmiVideoState {
    std::vector<uint8_t> compressed;
    std::vector<uint8_t> producing;
    std::vector<uint8_t> decoded;
    int cachedMedium = -1;
    uint32_t cachedFrame = 0;
    uint64_t framesDecoded = 0;
};

struct MmiImageReader {
    MmiFile opening;
    MmiFile video;
    MmiFile audio;
    MmiFile sectors;
    uint64_t imageSize = 0;
    std::vector<MmiEntry> entries; // only while opening
    MmiMetadata metadata {};
    int mediumCount = 0;
    MmiMedium media[kMmiMaxMedia] {};
    MmiMediumStreams streams[kMmiMaxMedia] {};
    MmiVideoState videoState;
};

MmiFile openUtf8File(const char* path);
bool readAt(std::FILE* file, uint64_t offset, void* buffer, size_t length);
uint64_t loadU64(const uint8_t* at);
uint16_t loadU16(const uint8_t* at);

bool zipReadDirectory(MmiImageReader& reader);
bool mmiParseMediaInfo(MmiImageReader& reader);
