// Where the picture goes: view, native size, aspect mode and integer
// scaling to the display rectangle; the native size of a frame.
#include "video/display_geometry.h"
#include "video/image_native_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The expected values come from divisions such as 4/3, so they are compared with a tolerance
// rather than bit for bit.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(DisplayRect, ViewFrameAndModeGiveTheRectangle)
{
    struct Case {
        const char* name;
        QSizeF view;
        QSize native;
        int mode;
        double aspect;
        bool integer;
        QRectF expected;
    };
    const double fourThirds = 4.0 / 3.0;
    // Worked from a 1000 × 600 view: at 4:3 the full height gives 600 × 4/3 = 800 across, and the
    // 200 left over is split into 100 on each side. With integer scaling, 600 / 224 = 2.67 goes
    // down to 2, so the height is 448 and the top (600 - 448) / 2 = 76. The width still follows
    // the aspect, 597.33, and need not be a multiple of 320. A view of height 200 has no whole
    // multiple, so the plain fit is used.
    const Case cases[] = {
        {"console aspect", {1000, 600}, {320, 224}, 0, fourThirds, false, {100, 0, 800, 600}},
        {"integer scaling", {1000, 600}, {320, 224}, 0, fourThirds, true,
         {(1000 - 4.0 / 3.0 * 448) / 2, 76, 4.0 / 3.0 * 448, 448}},
        {"wide view", {1000, 300}, {320, 224}, 0, fourThirds, false, {300, 0, 400, 300}},
        {"tall view", {800, 900}, {320, 224}, 0, fourThirds, false, {0, 150, 800, 600}},
        {"square pixels", {1000, 600}, {256, 224}, 1, fourThirds, false,
         {(1000 - 600 * 256.0 / 224) / 2, 0, 600 * 256.0 / 224, 600}},
        {"square pixels, integer", {1000, 600}, {256, 224}, 1, fourThirds, true,
         {(1000 - 512) / 2.0, 76, 512, 448}},
        {"stretch", {1000, 600}, {320, 224}, 2, fourThirds, false, {0, 0, 1000, 600}},
        {"stretch ignores integer", {1000, 600}, {320, 224}, 2, fourThirds, true, {0, 0, 1000, 600}},
        {"other modes are console aspect", {1000, 600}, {320, 224}, 7, fourThirds, false, {100, 0, 800, 600}},
        {"integer below one native height", {400, 200}, {320, 224}, 0, fourThirds, true,
         {(400 - 200 * fourThirds) / 2, 0, 200 * fourThirds, 200}},
        {"three times", {1400, 700}, {320, 224}, 0, fourThirds, true, {(1400 - 896) / 2.0, (700 - 672) / 2.0, 896, 672}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(fitDisplayRect(c.view, c.native, c.mode, c.aspect, c.integer), c.expected);
    }
}

TEST(DisplayRect, IntegerScalingKeepsAnExactMultipleOfTheNativeHeight)
{
    // Starts at one native height, below which no whole multiple exists. The largest height tried,
    // 1186, needs 1582 across at 4:3, so a width of 1600 never limits the picture.
    for (int height = 224; height < 1200; height += 37) {
        const QRectF rect = fitDisplayRect(QSizeF(1600, height), QSize(320, 224), 0, 4.0 / 3.0, true);
        const double multiple = rect.height() / 224;
        // No tolerance here: a height of 1186 has to give exactly 5 × 224 = 1120.
        EXPECT_EQ(multiple, std::floor(multiple)) << height;
        EXPECT_NEAR(rect.width() / rect.height(), 4.0 / 3.0, 1e-12);
    }
}

TEST(DisplayAspect, OnlyFiniteValuesInsideTheOpenRangeAreTaken)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Both limits, 0.25 and 5.0, are themselves refused. NaN compares false with everything, so a
    // test written as "below or above the limits" would let it through.
    for (const double rejected : {nan, infinity, -infinity, 0.0, 0.25, 5.0, -1.0, 12.0})
        EXPECT_FALSE(isAcceptedDisplayAspect(rejected)) << rejected;
    for (const double accepted : {0.2501, 4.0 / 3.0, 8.0 / 7.0, 4.999})
        EXPECT_TRUE(isAcceptedDisplayAspect(accepted)) << accepted;
}

// A null argument leaves its key unset. The image's own 640 × 448 differs from the sizes in the
// keys, so the result shows which source was used.
QImage frameWithKeys(const QString& width, const QString& height)
{
    QImage image(640, 448, QImage::Format_RGB32);
    if (!width.isNull())
        image.setText(nativeWidthKey(), width);
    if (!height.isNull())
        image.setText(nativeHeightKey(), height);
    return image;
}

TEST(ImageNativeSize, ValidKeysNameTheSizeElseTheImageCounts)
{
    EXPECT_EQ(nativeWidthKey(), QStringLiteral("VimoCorvisio.NativeWidth"));
    EXPECT_EQ(nativeHeightKey(), QStringLiteral("VimoCorvisio.NativeHeight"));
    struct Case {
        QString width, height;
        QSize expected;
    };
    const QSize own(640, 448);
    // A value counts if it is digits alone and from 1 to 4096; leading zeros are fine, so "0256"
    // is 256. Signs, spaces, suffixes and fractions are refused, as is a number too large for an
    // int. One bad or absent key discards the pair: "256" without a height gives 640 × 448, not
    // 256 × 448.
    const Case cases[] = {
        {"256", "224", {256, 224}},
        {"1", "4096", {1, 4096}},
        {"0256", "224", {256, 224}},
        {{}, {}, own},
        {"256", {}, own},
        {"0", "224", own},
        {"4097", "224", own},
        {"-256", "224", own},
        {"+256", "224", own},
        {" 256", "224", own},
        {"256x", "224", own},
        {"25.6", "224", own},
        {"", "224", own},
        {"99999999999", "224", own},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageNativeSize(frameWithKeys(c.width, c.height)), c.expected) << c.width.toStdString();
    // A null image has no size of its own to fall back on.
    EXPECT_EQ(imageNativeSize(QImage()), QSize(0, 0));
}

} // namespace
