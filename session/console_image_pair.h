#pragma once

#include <QByteArray>
#include <QImage>

// The two consoles of a link cable as one image: console 1 above console 2,
// described by a 48-byte big-endian header (per console: width, height,
// native width, native height as unsigned 32-bit, then the aspect as the 64
// bits of an IEEE-754 double).
struct ConsoleImagePairHeader {
    static constexpr int kSize = 48;

    struct Console {
        quint32 width = 0;
        quint32 height = 0;
        quint32 nativeWidth = 0;
        quint32 nativeHeight = 0;
        double aspect = 0.0;
    };
    Console consoles[2];
};

// Accepts exactly 48 bytes whose sizes all lie in 1..4096, whose aspects
// are finite, above 0 and at most 8, and whose heights add up to at most
// 4096; anything else is refused and header is left alone.
bool parseConsoleImagePairHeader(const QByteArray& bytes, ConsoleImagePairHeader& header);

// Stacks the upper image above the lower one on black and writes their
// header; a null input, an image that cannot be made or one above 64 MiB
// gives a null image and an empty header.
QImage combineConsoleImages(const QImage& upper, double upperAspect, const QImage& lower, double lowerAspect,
                            QByteArray& header);
// Cuts console 1 or 2 out of a combined image with its native size and
// aspect; an empty header gives the image itself, a header that does not
// parse or fit the image a null image.
QImage splitCombinedImage(const QImage& image, const QByteArray& header, int console, double& aspect);
