#pragma once

// A tally of the texture uploads of the OpenGL view (frames, overlay
// rectangles, sprites), kept for tests and benchmarks. GUI thread only.
#include <QtGlobal>

#include <algorithm>

struct TextureUploadTally {
    quint64 uploads = 0;
    quint64 texels = 0;
    qint64 largestTexels = 0;

    void record(int width, int height)
    {
        const qint64 texels = qint64(width) * height;
        ++uploads;
        this->texels += quint64(texels);
        largestTexels = std::max(largestTexels, texels);
    }
};

inline TextureUploadTally& textureUploadTally()
{
    static TextureUploadTally tally;
    return tally;
}
