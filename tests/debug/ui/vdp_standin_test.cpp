// The decoders over what the stand-in core's inspection captures: its 32X
// frame buffers, its Firecore raster and a Mode 5 sprite list made cyclic
// by the sprite_list_cycle control.
#include "core/standin_console.h"

#include "core/debug_state_capture.h"
#include "debug/ui/vdp_colors.h"
#include "debug/ui/vdp_raster.h"
#include "debug/ui/vdp_sprites.h"
#include "debug/ui/vdp_view.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/frame_buffer_32x.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vcstandin::FrameBuffer32x;

// Each test builds its own console through captureVideo. Members are destroyed in reverse order,
// so the console goes before the directory whose path it was given, and the module goes last.
class VdpStandInTest : public ::testing::Test {
protected:
    // Builds a toy ROM for the family, loads it, runs one frame and captures only the video pages.
    // Any module control must be set before the call, because the console is created and run
    // inside it. A failed load is recorded but does not stop the capture, so callers assert an
    // empty errorText first.
    DebugInspectionSnapshot captureVideo(vcstandin::Family family, const QString& fileName)
    {
        vcstandin::RomRecipe recipe;
        recipe.family = family;
        console = std::make_unique<StandInConsole>(data.path());
        EXPECT_TRUE(console->loadGame(vcstandin::buildToyRom(recipe), fileName));
        console->host.runFrame(true, true);
        DebugInspectionRequest request;
        request.captureMask = DebugInspectionPage::Video;
        return DebugInspection(console->host).capture(request);
    }

    StandInModule module;
    QTemporaryDir data;
    std::unique_ptr<StandInConsole> console;
};

TEST_F(VdpStandInTest, The32xFrameBuffersShowTheirPackedPixels)
{
    const DebugInspectionSnapshot snapshot = captureVideo(vcstandin::Family::Mega32x, QStringLiteral("toy.32x"));
    ASSERT_TRUE(snapshot.errorText.isEmpty()) << snapshot.errorText.toStdString();
    EXPECT_EQ(entryValue(snapshot, "32X VDP", "Mode", -1), 1);
    EXPECT_EQ(entryValue(snapshot, "32X VDP", "Displayed framebuffer", -1), 0);
    // Buffer 0 is the displayed one, yet the other must decode as well.
    for (int buffer : {0, 1}) {
        Frame32xFailure failure = Frame32xFailure::NoData;
        const QImage image = render32xFrame(snapshot, buffer, &failure);
        EXPECT_EQ(failure, Frame32xFailure::None);
        ASSERT_EQ(image.size(), QSize(320, 224)) << buffer;
        for (int line = 0; line < image.height(); ++line) {
            for (int x = 0; x < image.width(); ++x) {
                const quint16 word = FrameBuffer32x::colour(FrameBuffer32x::pixel(buffer, quint32(x), quint32(line)));
                ASSERT_EQ(image.pixel(x, line), expandRgb(word, 5)) << buffer << " at " << x << "," << line;
            }
        }
    }
    // A literal colour checks the scaling that the loop takes from expandRgb: 1 * 255 / 31 = 8 and
    // 30 * 255 / 31 = 246 = 0xF6, both rounded down.
    EXPECT_EQ(render32xFrame(snapshot, 0).pixel(0, 0), 0xFF0800F6u) << "band 0 is palette entry 1";
}

TEST_F(VdpStandInTest, TheFirecoreRasterDecodesFromVram)
{
    const DebugInspectionSnapshot snapshot = captureVideo(vcstandin::Family::Firecore, QStringLiteral("toy.atf"));
    ASSERT_TRUE(snapshot.errorText.isEmpty()) << snapshot.errorText.toStdString();
    const VdpView view = VdpView::fromSnapshot(snapshot);
    ASSERT_EQ(view.videoKind, VdpKind::FirecoreBitmap);
    // A block of 2 x 2 pixels takes 4 bytes, so a row of 160 blocks takes 640. 111 strides plus
    // the last row give 71680 bytes, more than 64 KiB.
    EXPECT_EQ(firecoreRaster(view).size, quint64(111 * 640 + 160 * 4));
    const QImage image = renderFirecoreRaster(view);
    ASSERT_EQ(image.size(), QSize(320, 224));
    // Block 0 holds bytes 00 03 06 09: lumas 3, 0, 0, 18, u 1, v 32.
    EXPECT_EQ(image.pixel(0, 0), yuvToRgb(3, 1, 32));
    EXPECT_EQ(image.pixel(1, 0), yuvToRgb(0, 1, 32));
    // The fourth luma lands at (1, 1); the pixels of a block share one u and v.
    EXPECT_EQ(image.pixel(1, 1), yuvToRgb(18, 1, 32));
}

TEST_F(VdpStandInTest, ACyclicSpriteListListsEachSpriteOnce)
{
    // Set before captureVideo, so that the frame it runs already has the cycle.
    ASSERT_GT(module.control("sprite_list_cycle=1"), 0);
    const DebugInspectionSnapshot snapshot = captureVideo(vcstandin::Family::MegaDrive, QStringLiteral("toy.md"));
    ASSERT_TRUE(snapshot.errorText.isEmpty()) << snapshot.errorText.toStdString();
    const QList<TileEntry> sprites = decodeSprites(VdpView::fromSnapshot(snapshot));
    QList<quint32> listed;
    for (const TileEntry& sprite : sprites)
        listed.append(sprite.index);
    EXPECT_EQ(listed, (QList<quint32> {0, 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(sprites.size(), 8);
    // Entries are 8 bytes: 0xF800 + 56 = 0xF838.
    EXPECT_EQ(sprites.at(7).entryAddress, 0xF800u + 7 * 8);
    EXPECT_EQ(sprites.at(7).x, 24 + 32 * 7);
    EXPECT_EQ(sprites.at(7).y, 40 + 16 * 7);
}

} // namespace
