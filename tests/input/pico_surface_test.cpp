#include "input/pico_page_picture.h"
#include "input/pico_surface.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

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
        surface.resize(412, 263);
        surface.penHandler = [this](const QPointF& raw, bool inside, bool left, bool right) {
            reports.push_back({raw, inside, left, right});
        };
    }

    void wheel(QPoint angle)
    {
        QWheelEvent event(QPointF(100, 100), QPointF(100, 100), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&surface, &event);
    }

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
    EXPECT_NEAR(reports[0].raw.x(), 60 + (1 + std::ceil(target.x()) - target.x()) * 353 / target.width(), 2);
    QTest::mouseMove(&surface, QPoint(2, 2));
    EXPECT_FALSE(reports.back().inside);
    EXPECT_FALSE(reports.back().left);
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
    for (int k = 0; k < 20; ++k)
        wheel(QPoint(0, 120));
    EXPECT_DOUBLE_EQ(surface.zoom, 4.0);
    EXPECT_EQ(surface.pan, QPointF(5, 5)) << "the pan stays at the upper limit";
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
    const size_t before = reports.size();
    QTest::mouseMove(&surface, QPoint(130, 90));
    EXPECT_EQ(surface.pan, QPointF(30, -10));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&surface, &leave);
    EXPECT_EQ(reports.size(), before) << "moves and leaving while panning send nothing";
    QTest::mouseRelease(&surface, Qt::MiddleButton, Qt::NoModifier, QPoint(130, 90));
    EXPECT_EQ(reports.size(), before);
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

TEST(PicoPagePicture, SizeLimits)
{
    QTemporaryDir dir;
    EXPECT_TRUE(readPicoPagePicture(writePicture(dir, "huge.png", QSize(6000, 6000)), {}).isNull());
    EXPECT_EQ(readPicoPagePicture(writePicture(dir, "big.png", QSize(4000, 3000)), {}).size(), QSize(2048, 1536));
    EXPECT_EQ(readPicoPagePicture(writePicture(dir, "page.png", QSize(640, 480)), {}).size(), QSize(640, 480));
    EXPECT_TRUE(readPicoPagePicture(dir.filePath("missing.png"), {}).isNull());
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.png")).constData(), 0600), 0);
    EXPECT_TRUE(readPicoPagePicture(dir.filePath("fifo.png"), {}).isNull()) << "read without blocking";
    EXPECT_TRUE(readPicoPagePicture(writePicture(dir, "c.png", QSize(8, 8)), [] { return true; }).isNull());

    // A PNG header that claims 50,000 x 50,000: the product needs 64 bits.
    writePicture(dir, "small.png", QSize(4, 4));
    QByteArray png;
    QFile small(dir.filePath("small.png"));
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    png = small.readAll();
    qToBigEndian<quint32>(50000, png.data() + 16);
    qToBigEndian<quint32>(50000, png.data() + 20);
    QFile claimed(dir.filePath("claimed.png"));
    ASSERT_TRUE(claimed.open(QIODevice::WriteOnly));
    claimed.write(png);
    claimed.close();
    EXPECT_TRUE(readPicoPagePicture(claimed.fileName(), {}).isNull());
}

} // namespace
