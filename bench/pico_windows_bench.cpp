// The Pico storybook's costs: a console page change until its page and its
// picture are shown, the largest zone file loaded while the GUI thread keeps
// running, and a large page picture read scaled down.
#include "input/pico_book.h"
#include "input/pico_page_picture.h"
#include "input/pico_surface.h"
#include "input/pico_windows.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// The one key for the test book: the zone file and the picture pack folder are named after its hex
// form, pack.ini repeats it, and setGame and loadPicoBook get the raw bytes. All of them must
// agree or the book is not found.
const QByteArray kHash = QCryptographicHash::hash("bench book", QCryptographicHash::Sha256);

// Runs the GUI thread's events in slices of about 1 ms until done() holds. The condition is tested
// first, so one that already holds returns at once without handling an event. It gives false once
// timeoutMs has passed.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// A data folder with a zone file and a pack of six page pictures.
struct BookFolder {
    // A pictureWidth of 0 leaves the pack without pictures. Zero zones still give a full-size zone
    // file, since maximalZoneFile pads whatever it built.
    BookFolder(int pictureWidth, int pictureHeight, int zones)
    {
        const QString digest = QString::fromLatin1(kHash.toHex());
        const QString zoneFolder = dir.filePath(QStringLiteral("zones"));
        const QString pack = dir.filePath(QStringLiteral("pages/") + digest);
        QDir().mkpath(zoneFolder);
        QDir().mkpath(pack);
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("folders/windows/pico-zones"), zoneFolder);
        settings.setValue(QStringLiteral("folders/windows/pico-pages"), dir.filePath(QStringLiteral("pages")));
        // Puts the folder keys into settings.ini now, before the path of this folder is handed to
        // a PicoWindows.
        settings.sync();
        QByteArray ini = "[pack]\nversion=2\nrom_sha256=" + digest.toLatin1() + "\n";
        // The width test sits in the loop condition, so a zero width writes neither pictures nor
        // [page.N] sections and pack.ini keeps only its header. The red part runs from 0 to 150,
        // which gives each page its own colour.
        for (int page = 0; page < 6 && pictureWidth > 0; ++page) {
            QImage picture(pictureWidth, pictureHeight, QImage::Format_RGB32);
            picture.fill(QColor(30 * page, 140, 200));
            picture.save(QDir(pack).filePath(QStringLiteral("p%1.png").arg(page)));
            ini += QStringLiteral("[page.%1]\nimage=p%1.png\n").arg(page).toLatin1();
        }
        QFile packIni(QDir(pack).filePath(QStringLiteral("pack.ini")));
        if (packIni.open(QIODevice::WriteOnly))
            packIni.write(ini);
        QFile zoneFile(QDir(zoneFolder).filePath(digest + QStringLiteral(".pico-zones.json")));
        if (zoneFile.open(QIODevice::WriteOnly))
            zoneFile.write(maximalZoneFile(zones));
        zoneBytes = zoneFile.size();
    }

    // Zones spread over the seven pages, padded with spaces to 2 MiB.
    static QByteArray maximalZoneFile(int zones)
    {
        QJsonArray pages;
        for (int page = 0; page < 7; ++page) {
            QJsonArray rectangles;
            // Zone k goes to page k % 7, so ids stay unique across pages. With 16,384 zones, pages
            // 0 to 3 get 2,341 each and pages 4 to 6 get 2,340.
            for (int k = page; k < zones; k += 7) {
                // Keeps the right edge inside a 10-bit range: the largest x is 999, whose zone
                // ends at 1019. Zones 1,000 ids apart share the same bounds.
                const double x = k % 1000;
                rectangles.append(QJsonObject {{"id", k}, {"bounds", QJsonArray {x, 760, x + 20, 800}}});
            }
            pages.append(QJsonObject {{"page", page}, {"rectangles", rectangles}});
        }
        const QJsonObject object {{"version", 1},
                                  {"coordinate_space", "raw-pen-10bit"},
                                  {"title", "Bench"},
                                  {"book", QJsonObject {{"bounds", QJsonArray {60, 760, 413, 1011}}}},
                                  {"pages", pages}};
        QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
        // Spaces after the last bracket are legal JSON, so the padding changes the file's size and
        // not its content. Text already at the limit is left as it is.
        if (bytes.size() < PicoBook::kMaxZoneFileBytes)
            bytes.append(QByteArray(PicoBook::kMaxZoneFileBytes - bytes.size(), ' '));
        return bytes;
    }

    // Removes the whole tree when destroyed, so the benchmarks declare their BookFolder before the
    // OpenBook that uses it.
    QTemporaryDir dir;
    qint64 zoneBytes = 0;
};

// A PicoWindows on a BookFolder, with a console whose page is just a variable. Member order
// matters: main and consolePage come before windows, which takes a pointer to the one and a
// callback reading the other, and so they also outlive it. The callback holds this, so the object
// must stay where it was made.
struct OpenBook {
    explicit OpenBook(const BookFolder& folder)
        : windows(PicoSessionLink {[](const QByteArray&) {}, [this] { return consolePage; }}, folder.dir.path(), &main)
    {
        windows.setGame(kHash, 0x80000000u);
        // The widgets are found by object name and used by the benchmarks without further tests,
        // so these names must match those the window sets.
        pageWindow = main.findChild<QDialog*>(QStringLiteral("picoPageWindow"));
        label = main.findChild<QLabel*>(QStringLiteral("picoPageLabel"));
        surface = dynamic_cast<PicoWindows::Surface*>(main.findChild<QWidget*>(QStringLiteral("picoPageSurface")));
    }

    QWidget main;
    qint32 consolePage = 0;
    PicoWindows windows;
    QDialog* pageWindow = nullptr;
    QLabel* label = nullptr;
    PicoWindows::Surface* surface = nullptr;
};

// The console turns the page; measured until the page is applied and until
// its 1024 x 730 picture is shown.
void ConsolePageToPageShown(benchmark::State& state)
{
    const BookFolder folder(1024, 730, 0);
    OpenBook book(folder);
    // Waits out the first load, so that the first measured turn does not include it.
    if (!spinUntil([&] { return !book.surface->pageImage.isNull(); })) {
        state.SkipWithError("the book did not load");
        return;
    }
    int page = 0;
    double appliedTotal = 0;
    double appliedWorst = 0;
    double shownWorst = 0;
    for (auto _ : state) {
        // Goes 1, 2, 3, 4, 5, 1 and so on. The page differs from the one before each time, so the
        // label must change before the wait below can end.
        page = page % 5 + 1;
        const QString expected = QStringLiteral("%1 / 6").arg(page);
        // The console turns at any phase of the window's 100 ms poll.
        QElapsedTimer phase;
        phase.start();
        // For pages 1 to 5 the page term alone gives waits of 37, 74, 11, 48 and 85 ms. The clock
        // starts after this wait, so the wait is not measured.
        const int phaseMs = (page * 37 + int(state.iterations()) * 13) % 100;
        spinUntil([&] { return phase.elapsed() >= phaseMs; });
        QElapsedTimer clock;
        clock.start();
        book.consolePage = page;
        spinUntil([&] { return book.label->text() == expected; });
        const double applied = double(clock.nsecsElapsed()) / 1e6;
        appliedTotal += applied;
        appliedWorst = std::max(appliedWorst, applied);
        // An image alone could still be the previous page's, so the loading flag must be down as
        // well.
        spinUntil([&] { return !book.surface->pageImage.isNull() && !book.surface->loading; });
        const double shown = double(clock.nsecsElapsed()) / 1e6;
        shownWorst = std::max(shownWorst, shown);
        // Google Benchmark wants seconds here, while shown is in milliseconds.
        state.SetIterationTime(shown / 1e3);
    }
    state.counters["applied_mean_ms"] = appliedTotal / double(state.iterations());
    state.counters["applied_max_ms"] = appliedWorst;
    state.counters["shown_max_ms"] = shownWorst;
}
BENCHMARK(ConsolePageToPageShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The longest gap between two turns of the GUI thread's event loop while the
// largest zone file (2 MiB, 16,384 zones) is loaded and its book applied.
void MaximalZoneFileGuiStall(benchmark::State& state)
{
    // No pictures, so the time goes to the zone file.
    const BookFolder folder(0, 0, PicoBook::kMaxZones);
    OpenBook book(folder);
    QLabel* status = book.main.findChild<QLabel*>(QStringLiteral("picoStatusLabel"));
    double worstGapMs = 0;
    for (auto _ : state) {
        // The wait below ends on the title "Bench", which the previous load left in the label.
        // Without clearing it, every later iteration would end at once.
        status->clear();
        QElapsedTimer clock;
        clock.start();
        qint64 previous = 0;
        qint64 worst = 0;
        QTimer ticker;
        // A zero interval fires on each turn of the event loop, so the time between two timeouts
        // is how long the GUI thread was kept from its events.
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - previous);
            previous = now;
        });
        ticker.start();
        book.windows.clearPageCache();
        spinUntil([&] { return status->text() == QStringLiteral("Bench"); });
        // Gives the ticker one more turn, so that a stall in the same turn that set the title is
        // still counted in worst.
        QCoreApplication::processEvents();
        ticker.stop();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        worstGapMs = std::max(worstGapMs, double(worst) / 1e6);
    }
    state.counters["worst_gui_gap_ms"] = worstGapMs;
    state.counters["zone_file_bytes"] = double(folder.zoneBytes);
}
BENCHMARK(MaximalZoneFileGuiStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The loader alone on the largest zone file.
void MaximalZoneFileLoad(benchmark::State& state)
{
    const BookFolder folder(0, 0, PicoBook::kMaxZones);
    const QString zones = folder.dir.filePath(QStringLiteral("zones"));
    const QString pages = folder.dir.filePath(QStringLiteral("pages"));
    for (auto _ : state) {
        // Called directly on the benchmark's thread, with no window or event loop. The callback
        // answers false each time.
        const PicoBook::Book book = loadPicoBook(zones, pages, kHash, [] { return false; });
        benchmark::DoNotOptimize(book.pages[0].zones.size());
    }
}
BENCHMARK(MaximalZoneFileLoad)->Unit(benchmark::kMillisecond);

// A 4000 x 3000 page picture read scaled to 2048 x 1536.
void LargePagePictureScaled(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.png"));
    QImage picture(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // Colours vary along both axes, so the decoder has more to do than with a flat fill.
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
    }
    picture.save(path);
    for (auto _ : state) {
        const QImage read = readPicoPagePicture(path, {});
        // The 4:3 shape is kept: 3000 * 2048 / 4000 is 1536. A picture read at full size, or a
        // null one after a failed read, fails this test too.
        if (read.size() != QSize(2048, 1536))
            state.SkipWithError("not read scaled");
    }
}
BENCHMARK(LargePagePictureScaled)->Unit(benchmark::kMillisecond);

} // namespace
