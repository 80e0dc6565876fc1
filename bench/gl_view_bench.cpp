// The game view's cost through the whole window on an X server, the OpenGL
// view and the raster view side by side in one run: process CPU of a 10 s
// paced run of the demo game at the window's default size and full screen,
// with no overlay, the frame-rate counter, a toast and a moving light-gun
// crosshair; the GUI thread's time per frame and the time from a frame's
// publication to its swap on the OpenGL path; the time from opening the game
// to its first shown frame (from the idle screen, the game closed before,
// so that only the new game's frame counts; the first open of the process
// also pays the session's one-time work); heap allocations on the GUI
// thread per frame. Run under xvfb-run -s "-screen 0 1920x1080x24";
// GL_VIEW_BENCH_COLD_RASTER=1 runs the raster view only, so that its first
// open of a process can be compared with the OpenGL view's.
#include "bench/support/heap_watch.h"
#include "app/text_lookup.h"
#include "session/emulation_session.h"
#include "ui/main_window.h"
#include "video/game_view.h"
#include "video/shader_view.h"
#include "testcore/fixture/rom_writer.h"
#include "tests/support/wait_until.h"
#include "tests/ui/screen_support.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// GL_VIEW_BENCH_MS shortens the runs for a quick look.
int runMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("GL_VIEW_BENCH_MS", &ok);
    return ok && ms > 0 ? ms : 10000;
}
constexpr int kSettleMs = 1000;

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double percentileMs(std::vector<qint64> samples, double share)
{
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    const size_t index = std::min(samples.size() - 1, size_t(share * double(samples.size())));
    return double(samples[index]) / 1e6;
}

void wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QTest::qWait(std::min<qint64>(20, ms - clock.elapsed() + 1));
}

enum class Overlay { None, FrameRate, Toast, Crosshair };

const char* overlayName(Overlay overlay)
{
    switch (overlay) {
    case Overlay::None: return "no overlay";
    case Overlay::FrameRate: return "fps counter";
    case Overlay::Toast: return "toast";
    case Overlay::Crosshair: return "gun crosshair";
    }
    return "";
}

class Bench {
public:
    Bench()
        : m_session(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), m_data.path())
    {
        // Publication time on the emulation thread, and the GUI thread's
        // clock around the window's own handler (queued slots run in the
        // order they were connected).
        QObject::connect(&m_session, &EmulationSession::videoFrameReady, &m_session,
                         [this] { m_published.store(steadyNs()); }, Qt::DirectConnection);
        QObject::connect(&m_session, &EmulationSession::videoFrameReady, qApp,
                         [this] { m_frameStart = threadCpuNs(); heapwatch::setThreadCounting(m_countHeap); });
        m_window = std::make_unique<MainWindow>(&m_session, m_data.path(), true);
        QObject::connect(&m_session, &EmulationSession::videoFrameReady, qApp, [this] {
            heapwatch::setThreadCounting(false);
            if (m_measuring)
                m_guiFrame.push_back(threadCpuNs() - m_frameStart);
        });
        m_window->setFocusPauseAllowed(false);
        m_view = qobject_cast<GameView*>(m_window->centralWidget());
        m_crosshairTimer.setInterval(16);
        QObject::connect(&m_crosshairTimer, &QTimer::timeout, qApp, [this] {
            m_angle += 0.05;
            m_view->setCrosshairPosition(0, QPointF(0.5 + 0.2 * std::cos(m_angle), 0.5 + 0.2 * std::sin(m_angle)), false);
        });
        m_fpsTimer.setInterval(1000);
        QObject::connect(&m_fpsTimer, &QTimer::timeout, qApp, [this] { m_view->setEmulationFps(59.9 + (m_tick++ % 2) * 0.1); });
    }

    bool writeGame()
    {
        m_game = m_data.filePath(QStringLiteral("demo.md"));
        vcstandin::RomRecipe recipe;
        recipe.title = "VC-TOY DEMO";
        const std::vector<uint8_t> rom = vcstandin::buildToyRom(recipe);
        QFile file(m_game);
        return file.open(QIODevice::WriteOnly)
            && file.write(reinterpret_cast<const char*>(rom.data()), qint64(rom.size())) == qint64(rom.size());
    }

    // Closes the game through the window's menu and waits for the idle
    // screen.
    bool closeGame()
    {
        QAction* close = menuAction(*m_window, translateText(QStringLiteral("Закрыть игру")));
        if (!close)
            return false;
        close->trigger();
        const auto closed = [this] { return !m_session.isGameLoaded() && !m_view->hasFrame(); };
        waitUntil(closed, 10000);
        wait(300);
        return closed();
    }

    // Opens the game; ms to its first shown frame (the first swap on the
    // OpenGL view, the first paint with a frame on the raster view), with
    // the view's own shares: the window's open call (the loading card is
    // drawn in it) and the time from the frame's publication to its showing.
    // From the idle screen only the new game's frame can be shown.
    struct OpenTimes {
        double total = 0;
        double call = 0;
        double publishToShown = 0;
    };
    OpenTimes openGame()
    {
        ShaderView* gpu = m_view->shaderView();
        bool shown = false;
        QMetaObject::Connection swapped;
        if (gpu)
            swapped = QObject::connect(gpu, &ShaderView::frameSwapped, qApp, [&] { shown = shown || m_view->hasFrame(); });
        PaintWatch watch(m_view, shown);
        if (!gpu)
            m_view->installEventFilter(&watch);
        QElapsedTimer clock;
        clock.start();
        m_window->openGame(m_game, true);
        OpenTimes times;
        times.call = double(clock.nsecsElapsed()) / 1e6;
        while (!shown && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        times.total = double(clock.nsecsElapsed()) / 1e6;
        times.publishToShown = double(steadyNs() - m_published.load()) / 1e6;
        QObject::disconnect(swapped);
        m_view->removeEventFilter(&watch);
        return times;
    }

    void run(const char* path, const char* size, Overlay overlay)
    {
        setOverlay(overlay, true);
        wait(kSettleMs);
        ShaderView* gpu = m_view->shaderView();
        std::vector<qint64> latency;
        qint64 lastPublished = 0;
        quint64 swaps = 0;
        QMetaObject::Connection swapped;
        if (gpu)
            swapped = QObject::connect(gpu, &ShaderView::frameSwapped, qApp, [&] {
                ++swaps;
                const qint64 published = m_published.load();
                if (published != lastPublished) {
                    latency.push_back(steadyNs() - published);
                    lastPublished = published;
                }
            });
        m_guiFrame.clear();
        m_guiFrame.reserve(2000);
        latency.reserve(2000);
        const std::uint64_t heapBefore = heapwatch::countedAllocations();
        m_countHeap = true;
        m_measuring = true;
        const double cpuBefore = processCpuSeconds();
        wait(runMs());
        const double cpu = processCpuSeconds() - cpuBefore;
        m_measuring = false;
        m_countHeap = false;
        const double heapPerFrame = m_guiFrame.empty() ? 0.0
            : double(heapwatch::countedAllocations() - heapBefore) / double(m_guiFrame.size());
        QObject::disconnect(swapped);
        std::printf("%-7s %-11s %-14s cpu %6.2f s  frames %4zu  swaps %4llu  gui/frame p50 %6.3f p99 %6.3f ms"
                    "  publish->swap p50 %6.2f p99 %6.2f ms  gui heap/frame %.2f (%s)\n",
                    path, size, overlayName(overlay), cpu, m_guiFrame.size(), static_cast<unsigned long long>(swaps),
                    percentileMs(m_guiFrame, 0.5), percentileMs(m_guiFrame, 0.99), percentileMs(latency, 0.5),
                    percentileMs(latency, 0.99), heapPerFrame, heapwatch::following() ? "watched" : "not watched");
        std::fflush(stdout);
        setOverlay(overlay, false);
    }

    void runSizes(const char* path)
    {
        const QRect normal = m_window->geometry();
        for (const bool fullScreen : {false, true}) {
            m_window->setFullScreen(fullScreen);
            // Without a window manager full screen is only asked for: the
            // window is then given the screen.
            if (fullScreen && m_window->screen())
                m_window->setGeometry(m_window->screen()->geometry());
            wait(500);
            char size[32];
            std::snprintf(size, sizeof size, "%dx%d", m_view->width(), m_view->height());
            for (Overlay overlay : {Overlay::None, Overlay::FrameRate, Overlay::Crosshair, Overlay::Toast})
                run(path, size, overlay);
        }
        m_window->setFullScreen(false);
        m_window->setGeometry(normal);
        wait(500);
    }

    MainWindow& window() { return *m_window; }
    GameView& view() { return *m_view; }

private:
    // Marks shown at the first paint of the raster view with a frame.
    class PaintWatch : public QObject {
    public:
        PaintWatch(GameView* view, bool& shown)
            : m_view(view)
            , m_shown(shown)
        {
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == m_view && event->type() == QEvent::Paint && m_view->hasFrame())
                m_shown = true;
            return false;
        }

    private:
        GameView* m_view;
        bool& m_shown;
    };

    void setOverlay(Overlay overlay, bool on)
    {
        switch (overlay) {
        case Overlay::None:
            break;
        case Overlay::FrameRate:
            m_view->setEmulationFpsVisible(on);
            on ? m_fpsTimer.start() : m_fpsTimer.stop();
            break;
        case Overlay::Toast:
            if (on)
                m_view->showToast(QStringLiteral("Benchmark toast over the game"), 12000);
            else
                wait(1500);
            break;
        case Overlay::Crosshair:
            m_view->setCrosshairEnabled(0, on, 0);
            m_view->setCrosshairVisible(0, on);
            on ? m_crosshairTimer.start() : m_crosshairTimer.stop();
            break;
        }
    }

    QTemporaryDir m_data;
    QString m_game;
    EmulationSession m_session;
    std::unique_ptr<MainWindow> m_window;
    GameView* m_view = nullptr;
    std::atomic<qint64> m_published {0};
    qint64 m_frameStart = 0;
    bool m_measuring = false;
    bool m_countHeap = false;
    std::vector<qint64> m_guiFrame;
    QTimer m_crosshairTimer;
    QTimer m_fpsTimer;
    double m_angle = 0;
    int m_tick = 0;
};

// The first open of the process (the OpenGL view's, or the raster view's
// with GL_VIEW_BENCH_COLD_RASTER) also pays the session's one-time work.
void printOpens(const char* path, const std::vector<Bench::OpenTimes>& opens)
{
    std::printf("open to first shown frame, %s, ms (total / open call / publication to shown):", path);
    std::vector<double> totals;
    for (const Bench::OpenTimes& open : opens) {
        std::printf("  %.1f / %.1f / %.1f", open.total, open.call, open.publishToShown);
        totals.push_back(open.total);
    }
    std::vector<double> warm(totals.begin() + 1, totals.end());
    std::sort(warm.begin(), warm.end());
    std::printf("  (first %.1f, median of the others %.1f)\n", totals.front(), warm.empty() ? 0.0 : warm[warm.size() / 2]);
    std::fflush(stdout);
}

// Opens the game the given number of times from the idle screen; the game
// stays open after the last.
bool measureOpens(Bench& bench, int count, std::vector<Bench::OpenTimes>& opens)
{
    for (int i = 0; i < count; ++i) {
        if ((!opens.empty() || bench.view().hasFrame()) && !bench.closeGame())
            return false;
        opens.push_back(bench.openGame());
        wait(500);
    }
    return true;
}

constexpr int kOpens = 5;

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Bench bench;
    if (!bench.writeGame())
        return 1;
    bench.window().show();
    if (!QTest::qWaitForWindowExposed(&bench.window()))
        return 1;
    wait(500);
    if (!bench.view().shaderView()) {
        std::fprintf(stderr, "no OpenGL view on this display\n");
        return 1;
    }
    const bool rasterOnly = qEnvironmentVariableIsSet("GL_VIEW_BENCH_COLD_RASTER");
    std::vector<Bench::OpenTimes> glOpens;
    std::vector<Bench::OpenTimes> rasterOpens;
    if (!rasterOnly) {
        if (!measureOpens(bench, kOpens, glOpens))
            return 1;
        bench.runSizes("opengl");
    }
    bench.view().fallBackToRaster(QString());
    wait(300);
    if (!measureOpens(bench, kOpens, rasterOpens))
        return 1;
    bench.runSizes("raster");
    if (!rasterOnly)
        printOpens("opengl", glOpens);
    printOpens("raster", rasterOpens);
    return 0;
}
