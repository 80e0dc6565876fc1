#pragma once

// The CPU NTSC filter of the raster path: the kernel of the current preset
// and variant and the last filtered frame, kept by the source frame's
// cache key so that a repaint of the same frame costs no filtering.
#include "video/ntsc_kernel.h"

#include <QImage>

class NtscRasterFilter {
public:
    // The frame as the filter shows it (wider than the frame), or the frame
    // itself for preset 0, a null frame, or when the image cannot be made.
    QImage apply(const QImage& frame, int preset);
    // Drops the kernel and the filtered frame.
    void clear();

    int kernelBuilds() const { return m_kernelBuilds; }
    int framesFiltered() const { return m_framesFiltered; }

private:
    NtscKernel m_kernel;
    int m_kernelPreset = 0;
    QImage m_image;
    qint64 m_sourceKey = 0;
    QImage m_converted;
    int m_kernelBuilds = 0;
    int m_framesFiltered = 0;
};

// Nearest-neighbour resampling to size that takes the source pixel under
// the centre of each target pixel; a null image when it cannot be made.
QImage resampleByCentres(const QImage& source, QSize size);
