// The stacked image of two linked consoles and its header.
#include "session/console_image_pair.h"
#include "core/frame_image.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

// Format_RGB32 ignores alpha, so the colour 0 used by the refusal cases is plain black.
QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Each console has a 24-byte big-endian record: width at 0, height at 4, native width at 8, native
// height at 12, aspect at 16. The index counts from 0, so console 1 has its aspect at byte 40. The
// double's bits go through an integer because the byte swap works on integers.
void putAspect(QByteArray& header, int console, double aspect)
{
    quint64 bits = 0;
    std::memcpy(&bits, &aspect, sizeof bits);
    qToBigEndian<quint64>(bits, header.data() + console * 24 + 16);
}

TEST(ConsoleImagePair, StacksTwoConsolesAndSplitsThemBack)
{
    QImage lower = filled(160, 144, qRgb(0, 255, 0));
    setImageNativeSize(lower, QSize(160, 144));
    // The native width differs from the pixel width, so the checks at bytes 0 and 8 can tell the
    // two fields apart.
    QImage upper = filled(320, 224, qRgb(255, 0, 0));
    setImageNativeSize(upper, QSize(256, 224));
    QByteArray header;
    const QImage combined = combineConsoleImages(upper, 4.0 / 3.0, lower, 10.0 / 9.0, header);

    ASSERT_EQ(combined.size(), QSize(320, 368));
    ASSERT_EQ(header.size(), 48);
    EXPECT_EQ(qFromBigEndian<quint32>(header.constData()), 320u);
    EXPECT_EQ(qFromBigEndian<quint32>(header.constData() + 8), 256u);
    EXPECT_EQ(qFromBigEndian<quint32>(header.constData() + 28), 144u);
    EXPECT_EQ(combined.pixel(0, 223), qRgb(255, 0, 0));
    EXPECT_EQ(combined.pixel(159, 224), qRgb(0, 255, 0));
    // The stack is as wide as the wider image, and the rest of the narrower one's rows is black: x
    // 159 is its last green pixel, x 160 is padding.
    EXPECT_EQ(combined.pixel(160, 224), qRgb(0, 0, 0));

    double aspect = 0.0;
    const QImage first = splitCombinedImage(combined, header, 1, aspect);
    EXPECT_EQ(first.size(), QSize(320, 224));
    EXPECT_EQ(readImageNativeSize(first), QSize(256, 224));
    EXPECT_DOUBLE_EQ(aspect, 4.0 / 3.0);
    const QImage second = splitCombinedImage(combined, header, 2, aspect);
    EXPECT_EQ(second, lower);
    EXPECT_DOUBLE_EQ(aspect, 10.0 / 9.0);

    // Without a header the image is one console already.
    aspect = 2.0;
    EXPECT_EQ(splitCombinedImage(lower, QByteArray(), 2, aspect), lower);
    EXPECT_EQ(aspect, 2.0);
}

TEST(ConsoleImagePair, RefusesWhatCannotBeStackedOrDoesNotFit)
{
    // Old content shows that a refused pair empties the header.
    QByteArray header("stale");
    EXPECT_TRUE(combineConsoleImages(QImage(), 1.0, filled(8, 8, 0), 1.0, header).isNull());
    EXPECT_TRUE(header.isEmpty());
    // Each image fits alone, but 4096 + 1 rows pass the limit of 4096.
    EXPECT_TRUE(combineConsoleImages(filled(4096, 4096, 0), 1.0, filled(4096, 1, 0), 1.0, header).isNull());

    const QImage combined = combineConsoleImages(filled(320, 224, 0), 4.0 / 3.0, filled(320, 224, 0), 4.0 / 3.0, header);
    ASSERT_FALSE(combined.isNull());
    double aspect = 0.0;
    // The header promises 224 + 224 = 448 rows, so an image of 447 is refused. Consoles are
    // numbered 1 and 2 here.
    EXPECT_TRUE(splitCombinedImage(combined.copy(0, 0, 320, 447), header, 1, aspect).isNull());
    EXPECT_TRUE(splitCombinedImage(combined, header, 3, aspect).isNull());
    EXPECT_TRUE(splitCombinedImage(combined, header.left(47), 1, aspect).isNull());

    struct Bad {
        const char* what;
        int offset;
        quint32 value;
    };
    // The last case has two heights that are valid alone: 224 + 3873 = 4097.
    const Bad sizes[] = {
        {"height 0", 4, 0}, {"width 4097", 0, 4097}, {"native height 0", 36, 0}, {"heights above 4096", 28, 3873},
    };
    ConsoleImagePairHeader parsed;
    for (const Bad& bad : sizes) {
        QByteArray broken = header;
        qToBigEndian<quint32>(bad.value, broken.data() + bad.offset);
        EXPECT_FALSE(parseConsoleImagePairHeader(broken, parsed)) << bad.what;
    }
    const double aspects[] = {0.0, -1.0, 8.5, std::numeric_limits<double>::infinity(), std::nan("")};
    for (const double bad : aspects) {
        QByteArray broken = header;
        putAspect(broken, 1, bad);
        EXPECT_FALSE(parseConsoleImagePairHeader(broken, parsed)) << bad;
    }
    // 8.0 is the largest aspect accepted, where 8.5 above is refused.
    QByteArray widest = header;
    putAspect(widest, 0, 8.0);
    ASSERT_TRUE(parseConsoleImagePairHeader(widest, parsed));
    EXPECT_EQ(parsed.consoles[0].aspect, 8.0);
    EXPECT_EQ(parsed.consoles[1].height, 224u);
}

} // namespace
