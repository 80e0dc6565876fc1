// The OpenGL view's steady frames on an X server: no heap allocation on the
// GUI thread while 600 frames are shown with the overlays off and on, and
// no texture upload larger than the frame while the overlays stay as they
// are. Its own program: it watches every allocation of the process.
#include "video/game_view.h"
#include "video/shader_chain.h"
#include "video/shader_view.h"
#include "video/texture_uploads.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <new>

namespace {

thread_local bool t_watching = false;
std::atomic<quint64> g_allocations {0};
std::atomic<quint64> g_driverAllocations {0};

// The OpenGL driver and the X libraries it calls allocate as they see fit;
// only the allocations that no driver frame is behind are the program's.
bool madeByTheDriver()
{
    std::array<void*, 32> frames {};
    const int count = backtrace(frames.data(), int(frames.size()));
    for (int i = 0; i < count; ++i) {
        Dl_info info {};
        if (dladdr(frames[size_t(i)], &info) == 0 || !info.dli_fname)
            continue;
        const char* name = info.dli_fname;
        if (std::strstr(name, "/dri/") || std::strstr(name, "libX11") || std::strstr(name, "libGLX")
            || std::strstr(name, "libxcb") || std::strstr(name, "libGL.") || std::strstr(name, "libLLVM"))
            return true;
    }
    return false;
}

void noteAllocation()
{
    if (!t_watching)
        return;
    t_watching = false;
    (madeByTheDriver() ? g_driverAllocations : g_allocations).fetch_add(1, std::memory_order_relaxed);
    t_watching = true;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator reports malloc, new and their kin alike.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
namespace {
void mallocHook(const volatile void*, size_t)
{
    noteAllocation();
}
void freeHook(const volatile void*) {}
const int g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
} // namespace
#else
// Without the sanitizer only operator new is watched.
void* operator new(size_t size)
{
    noteAllocation();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
#endif

namespace {

constexpr int kWarmUpFrames = 60;
constexpr int kWatchedFrames = 600;

QImage gameFrame(int shade)
{
    QImage frame(320, 224, QImage::Format_RGB32);
    frame.fill(qRgb(shade, 0x40, 0xA0));
    return frame;
}

class GlFramePath : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qgetenv("QT_XCB_GL_INTEGRATION") == "none")
            GTEST_SKIP() << "needs OpenGL contexts";
        parent.resize(920, 600);
        view = new GameView(&parent);
        view->resize(920, 600);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        ASSERT_TRUE(QTest::qWaitFor([this] { return view->shaderView() && view->shaderView()->chain(); }, 5000));
        frames = {gameFrame(0x20), gameFrame(0x60)};
    }

    void present(int index)
    {
        view->presentFrame(frames[size_t(index % 2)], 4.0 / 3.0, QImage(), QRectF(), ScriptOverlayPointer());
    }

    // Allocations on this thread while count frames are shown (events are
    // handled between them, outside the watch).
    quint64 watchFrames(int count)
    {
        for (int i = 0; i < kWarmUpFrames; ++i) {
            present(i);
            QCoreApplication::processEvents();
        }
        textureUploadTally() = TextureUploadTally();
        g_allocations = 0;
        g_driverAllocations = 0;
        for (int i = 0; i < count; ++i) {
            t_watching = true;
            present(i);
            t_watching = false;
            if (i % 30 == 0)
                QCoreApplication::processEvents();
        }
        return g_allocations.load();
    }

    void showOverlays()
    {
        view->setEmulationFpsVisible(true);
        view->setEmulationFps(59.9);
        view->showToast(QStringLiteral("Toast over the game"), 12000);
        PortInputSnapshot state {};
        state[0] = 1;
        state[2] = 1;
        view->setInputDisplayEnabled(true);
        view->setInputDisplayState(state);
        view->setCrosshairEnabled(0, true, 0);
        view->setCrosshairVisible(0, true);
        view->setCrosshairPosition(0, QPointF(0.5, 0.5), false);
    }

    QWidget parent;
    GameView* view = nullptr;
    std::array<QImage, 2> frames;
};

TEST_F(GlFramePath, SteadyFramesAllocateNothingWithTheOverlaysOffAndOn)
{
    // backtrace loads its unwinder on first use.
    std::array<void*, 4> frames {};
    backtrace(frames.data(), int(frames.size()));
    EXPECT_EQ(watchFrames(kWatchedFrames), 0u) << "overlays off";
    std::printf("driver allocations in %d frames, overlays off: %llu\n", kWatchedFrames,
                static_cast<unsigned long long>(g_driverAllocations.load()));
    showOverlays();
    EXPECT_EQ(watchFrames(kWatchedFrames), 0u) << "overlays on";
    std::printf("driver allocations in %d frames, overlays on: %llu\n", kWatchedFrames,
                static_cast<unsigned long long>(g_driverAllocations.load()));
}

TEST_F(GlFramePath, UnchangedOverlaysUploadNothingButTheFrame)
{
    showOverlays();
    watchFrames(kWatchedFrames);
    const TextureUploadTally tally = textureUploadTally();
    EXPECT_EQ(tally.uploads, quint64(kWatchedFrames)) << "one upload a frame";
    EXPECT_LE(tally.largestTexels, 320 * 224) << "nothing larger than the frame";

    // A changed counter uploads its own rectangle, not the window.
    textureUploadTally() = TextureUploadTally();
    view->setEmulationFps(30.0);
    present(1);
    EXPECT_EQ(textureUploadTally().uploads, 2u) << "the frame and the counter";
    EXPECT_LT(qint64(textureUploadTally().texels) - 320 * 224, 920 * 600 / 8);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
