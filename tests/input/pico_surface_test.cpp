/*
 * Drives the drawing surface with synthetic mouse, wheel and leave events and checks the pen
 * reports it passes to penHandler, then checks the reader of page pictures against files of
 * awkward sizes and kinds. Widget positions are mapped through targetRect() to raw pen
 * coordinates, and zooming, panning, leaving or hiding must lift the pen. The picture tests write
 * real files to a temporary folder, some with a header altered to claim a far larger size than the
 * data holds.
 */
#include "input/pico_page_picture.h"
#include "input/pico_surface.h"
#include "tests/ui/stderr_capture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// One call of penHandler. Reports are kept in order, so tests can look at the last one or count
// how many an event caused.
struct PenReport {
    QPointF raw;
    bool inside;
    bool left;
    bool right;
};

class PicoSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taking 6 pixels off each side of 412 x 263 leaves 400 x 251, the limits the target is
        // checked against.
        surface.resize(412, 263);
        surface.penHandler = [this](const QPointF& raw, bool inside, bool left, bool right) {
            reports.push_back({raw, inside, left, right});
        };
    }

    // Sends the event synchronously, so its reports are already recorded on return. Qt counts
    // wheel angles in eighths of a degree, and 120 is one notch of a usual mouse.
    void wheel(QPoint angle)
    {
        QWheelEvent event(QPointF(100, 100), QPointF(100, 100), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&surface, &event);
    }

    // A lift is a report at (0, 0), outside and with no buttons. With no reports yet the answer is
    // false.
    bool lastIsLift() const
    {
        return !reports.empty() && reports.back().raw == QPointF(0, 0) && !reports.back().inside
            && !reports.back().left && !reports.back().right;
    }

    PicoWindows::Surface surface;
    std::vector<PenReport> reports;
};

TEST_F(PicoSurfaceTest, TargetKeepsTheRawAspectUntilThePictureArrives)
{
    const QRectF target = surface.targetRect();
    // The raw area is 353 units wide and 251 high. Once a picture is set, its own aspect takes
    // over, so a square one gives a square target.
    EXPECT_NEAR(target.width() / target.height(), 353.0 / 251.0, 1e-9);
    EXPECT_LE(target.width(), 400.0);
    EXPECT_LE(target.height(), 251.0);
    EXPECT_EQ(target.center(), QPointF(206, 131.5));
    surface.pageImage = QImage(200, 200, QImage::Format_RGB32);
    EXPECT_DOUBLE_EQ(surface.targetRect().width(), surface.targetRect().height());
}

TEST_F(PicoSurfaceTest, PenMapsToRawCoordinatesAndTheBorderIsOutside)
{
    const QRectF target = surface.targetRect();
    QTest::mousePress(&surface, Qt::LeftButton, Qt::NoModifier, target.topLeft().toPoint() + QPoint(1, 1));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].inside);
    EXPECT_TRUE(reports[0].left);
    // The raw x is 60 plus the distance into the target scaled by 353 / width. For a target 353
    // wide starting at 29.5, the press lands on pixel 31 and gives 61.5. The tolerance of 2
    // absorbs the rounding to whole pixels.
    EXPECT_NEAR(reports[0].raw.x(), 60 + (1 + std::ceil(target.x()) - target.x()) * 353 / target.width(), 2);
    QTest::mouseMove(&surface, QPoint(2, 2));
    EXPECT_FALSE(reports.back().inside);
    EXPECT_FALSE(reports.back().left);
    // Left of the target, x runs on below 60 instead of stopping at the edge.
    EXPECT_LT(reports.back().raw.x(), 60);
    QTest::mouseRelease(&surface, Qt::LeftButton, Qt::NoModifier, target.center().toPoint());
    EXPECT_TRUE(reports.back().inside);
    EXPECT_FALSE(reports.back().left) << "the released button is no longer held";
}

TEST_F(PicoSurfaceTest, WheelZoomsWithinLimits)
{
    surface.pan = QPointF(5, 5);
    wheel(QPoint(0, 120));
    EXPECT_DOUBLE_EQ(surface.zoom, 1.15);
    EXPECT_TRUE(lastIsLift());
    // With the first notch this makes 21, enough to meet the cap of 4.0 even at 0.15 a notch, as 1
    // + 21 * 0.15 = 4.15.
    for (int k = 0; k < 20; ++k)
        wheel(QPoint(0, 120));
    EXPECT_DOUBLE_EQ(surface.zoom, 4.0);
    EXPECT_EQ(surface.pan, QPointF(5, 5)) << "the pan stays at the upper limit";
    // The vertical angle is 0 here, and only a positive one zooms in.
    for (int k = 0; k < 20; ++k)
        wheel(QPoint(120, 0));
    EXPECT_DOUBLE_EQ(surface.zoom, 1.0) << "a horizontal wheel zooms out";
    EXPECT_EQ(surface.pan, QPointF());
    surface.zoom = 1.15;
    surface.pan = QPointF(3, 3);
    wheel(QPoint(0, -120));
    EXPECT_DOUBLE_EQ(surface.zoom, 1.0);
    EXPECT_EQ(surface.pan, QPointF()) << "1.0 re-centres";
}

TEST_F(PicoSurfaceTest, MiddleButtonPansAndLifts)
{
    QTest::mousePress(&surface, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    ASSERT_TRUE(lastIsLift());
    // The press has already sent its one lift, so the count must stand still until the pan ends.
    // The pan is the pointer's travel: 130 - 100 and 90 - 100.
    const size_t before = reports.size();
    QTest::mouseMove(&surface, QPoint(130, 90));
    EXPECT_EQ(surface.pan, QPointF(30, -10));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&surface, &leave);
    EXPECT_EQ(reports.size(), before) << "moves and leaving while panning send nothing";
    QTest::mouseRelease(&surface, Qt::MiddleButton, Qt::NoModifier, QPoint(130, 90));
    EXPECT_EQ(reports.size(), before);
    // With the pan over, leaving lifts the pen again, and hiding the surface adds one more.
    QCoreApplication::sendEvent(&surface, &leave);
    EXPECT_EQ(reports.size(), before + 1);
    surface.show();
    surface.hide();
    EXPECT_EQ(reports.size(), before + 2);
    EXPECT_TRUE(lastIsLift());
}

TEST_F(PicoSurfaceTest, TabletTargetIsTheActiveArea)
{
    surface.tabletMode = true;
    const QRectF picture = surface.pictureRect();
    const QRectF target = surface.targetRect();
    // The tablet picture is 1536 x 1024 units, with an active area 1238 x 820 starting 150 from
    // the left. All are scaled by the size the picture is drawn at.
    EXPECT_NEAR(picture.width() / picture.height(), 1.5, 1e-9);
    EXPECT_NEAR(target.x(), picture.x() + 150 * picture.width() / 1536, 1e-9);
    EXPECT_NEAR(target.width(), 1238 * picture.width() / 1536, 1e-9);
    EXPECT_NEAR(target.height(), 820 * picture.height() / 1024, 1e-9);
}

QString writePicture(const QTemporaryDir& dir, const char* name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = dir.filePath(QLatin1String(name));
    image.save(path, "PNG");
    return path;
}

QByteArray smallPicture(const char* format)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// CRC-32, one bit at a time. 0u - (crc & 1u) is all ones when the low bit is set and zero
// otherwise, so the polynomial is applied without a branch.
quint32 pngChunkCrc(const char* data, qsizetype length)
{
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < length; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The picture with a square size in its header: the PNG's IHDR chunk (type
// at 12, fields from 16, checksum at 29) or the JPEG's baseline frame header.
QByteArray claimingSize(QByteArray bytes, const char* format, int side)
{
    if (qstrcmp(format, "png") == 0) {
        qToBigEndian<quint32>(quint32(side), bytes.data() + 16);
        qToBigEndian<quint32>(quint32(side), bytes.data() + 20);
        // Must follow the two size writes, since the checksum covers them. The 17 bytes are the 4
        // of the chunk type and the 13 of its fields; PNG leaves the length out of the sum.
        qToBigEndian<quint32>(pngChunkCrc(bytes.constData() + 12, 17), bytes.data() + 29);
        return bytes;
    }
    // The marker is followed by two length bytes and one for precision, so height is at 5 and
    // width at 7. Both are 16-bit fields, which 50000 still fits. With no such marker the empty
    // result makes writeBytes fail.
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return {};
    qToBigEndian<quint16>(quint16(side), bytes.data() + frame + 5);
    qToBigEndian<quint16>(quint16(side), bytes.data() + frame + 7);
    return bytes;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(PicoPagePicture, SizeLimits)
{
    QTemporaryDir dir;
    EXPECT_TRUE(readPicoPagePicture(writePicture(dir, "huge.png", QSize(6000, 6000)), {}).isNull());
    // Too large to keep but not to read: 4000 x 3000 is scaled by 0.512, keeping its shape. 6000 x
    // 6000 is refused outright.
    EXPECT_EQ(readPicoPagePicture(writePicture(dir, "big.png", QSize(4000, 3000)), {}).size(), QSize(2048, 1536));
    EXPECT_EQ(readPicoPagePicture(writePicture(dir, "page.png", QSize(640, 480)), {}).size(), QSize(640, 480));
    EXPECT_TRUE(readPicoPagePicture(dir.filePath("missing.png"), {}).isNull());
    // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.png")).constData(), 0600), 0);
    EXPECT_TRUE(readPicoPagePicture(dir.filePath("fifo.png"), {}).isNull()) << "read without blocking";
    // The second argument is asked whether to give up; returning true yields a null image even for
    // a good file.
    EXPECT_TRUE(readPicoPagePicture(writePicture(dir, "c.png", QSize(8, 8)), [] { return true; }).isNull());

    // Headers that claim more than the limit over the data of a small
    // picture: a PNG with its header checksum recomputed, and JPEGs, which Qt
    // would decode scaled down and padded out. 50,000 x 50,000 needs 64 bits.
    // Refused by the header alone, they never reach the decoders, which would
    // complain on stderr as they gave up.
    const struct {
        const char* format;
        int side;
    } claims[] = {{"png", 50000}, {"jpg", 50000}, {"jpg", 8000}};
    for (const auto& claim : claims) {
        SCOPED_TRACE(testing::Message() << claim.format << " " << claim.side);
        const QString path = dir.filePath(QStringLiteral("claimed-%1.%2").arg(claim.side).arg(QLatin1String(claim.format)));
        ASSERT_TRUE(writeBytes(path, claimingSize(smallPicture(claim.format), claim.format, claim.side)));
        // Shows that the altered header is still readable, so the null picture below comes from
        // the size and not from a broken file.
        ASSERT_EQ(QImageReader(path).size(), QSize(claim.side, claim.side)) << "the header is read";
        QImage picture;
        const QByteArray warnings = stderrOf([&] { picture = readPicoPagePicture(path, {}); });
        EXPECT_TRUE(picture.isNull());
        EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
    }
}

} // namespace
