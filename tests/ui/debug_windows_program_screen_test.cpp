// The debugger's memory, graphics, audio, trace and coverage windows through
// the whole program on an X server, on the stand-in core's demo game. One
// run watches the frame counter change in the memory window, pauses and
// sets the lives to 9, sees the tile sheet of the stand-in's video memory,
// hides the background layer and mutes the second tone, starts a trace and
// a coverage capture, closes all five windows and finds that no capture
// follows while the game holds 60 frames a second, then closes the game. A
// second run on the stand-in without debug capabilities finds no graphics
// or audio entry. Both judge the screen by root-window captures and the
// stand-in by its call log, counters and memory.
//
// The test binary is its own child: "--windows-step=story|no-caps <folder>"
// runs one run of the program instead of the tests; the parent hands it the
// stand-in's call log file in VCSTANDIN_LOG_FILE.
#include "core/abi/vcore_abi.h"
#include "debug/ui/debug_audio_dialog.h"
#include "debug/ui/debug_coverage_dialog.h"
#include "debug/ui/debug_graphics_dialog.h"
#include "debug/ui/debug_memory_dialog.h"
#include "debug/ui/trace_dialog.h"
#include "session/emulation_session.h"
#include "support/gui_thread_spy.h"
#include "support/root_capture.h"
#include "support/screen_ink.h"
#include "support/standin_module.h"
#include "support/standin_picture.h"
#include "tests/support/button_clicks.h"
#include "tests/app/program_runner.h"
#include "tests/ui/program_steps.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/scripted_prompts.h"
#include "ui/main_window.h"
#include "ui/session_port.h"
#include "video/game_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <vector>

namespace {

// Four minutes for one whole child run; startStep passes it to runProgram. The single waits inside
// the run have limits of their own.
constexpr int kStepTimeoutMs = 240000;
// The demo game's RAM as the memory window shows domain 2: the frame
// counter's low byte and the lives.
constexpr int kFrameCounterLowByte = 1;
constexpr int kLivesOffset = 2;
// The stand-in's layer bits and the tone of PSG channel 1 (Тон 2).
constexpr uint kWindowLayer = 4;
constexpr uint kBackgroundLayer = 16;
// newestTone measures a tenth of a second, which puts the filter's bins 10 Hz apart. The two tones
// are thus 22 bins apart, and muting one can be judged without the other leaking into the result.
constexpr double kSecondToneHz = 220.0;
constexpr double kFirstToneHz = 440.0;
// The backdrop colour, which shows only where no layer covers it. The colours here carry no alpha,
// so a pixel has to be masked with 0xFFFFFF before it is compared with them for equality.
constexpr QRgb kMagenta = 0xFF00FF;
constexpr QRgb kChangeMark = 0xE9BE50; // the memory window's amber, rgb(233, 190, 80)
constexpr QRgb kWindowColour = 0x343848; // the stand-in's window layer, rgb(52, 56, 72)
// The 60 frames a second, measured with the windows closed.
constexpr qint64 kRateWindowMs = 2000;
// At most three windows of two seconds each. Counting stops at the first one that reaches
// kLeastRate, which takes about 110 frames in two seconds; about 130 is the upper limit.
constexpr int kRateWindows = 3;
constexpr double kLeastRate = 55.0;
constexpr double kMostRate = 65.0;

QString gamePath(const QDir& folder) { return folder.filePath(QStringLiteral("demo.md")); }
QString dataPath(const QDir& folder) { return folder.filePath(QStringLiteral("data")); }
QString logPath(const QDir& folder) { return folder.filePath(QStringLiteral("standin.log")); }

// The amplitude of one frequency in samples, from a Hann-windowed Goertzel
// filter; the other tones of the stand-in lie many bins away.
double toneAmplitude(const qint16* samples, int count, double hz, int rate)
{
    // The phase step from one sample to the next, in radians: 220 Hz at a rate of 48000 gives
    // about 0.0288.
    const double omega = 2.0 * std::numbers::pi * hz / rate;
    const double coefficient = 2.0 * std::cos(omega);
    double previous = 0.0, beforePrevious = 0.0, windowSum = 0.0;
    // The filter keeps just its last two states, so no sine table or copy of the samples is
    // needed. The window divides by count - 1, so count must be at least 2; its sum is gathered
    // here to scale the result below.
    for (int i = 0; i < count; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (count - 1));
        windowSum += window;
        const double current = samples[i] * window + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // The squared magnitude at this frequency, taken from the two final states. Rounding can push
    // it slightly below zero when the tone is absent, hence the clamp before the square root.
    const double power
        = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A sine of amplitude A comes out as A * windowSum / 2, so this scaling gives the amplitude
    // back in sample units. With 4800 samples windowSum is about 2400: an amplitude of 1000 gives
    // a magnitude of 1200000, and 2 * 1200000 / 2400 is 1000 again.
    return 2.0 * std::sqrt(std::max(power, 0.0)) / windowSum;
}

// The stand-in's call log file, which the module appends to from the
// emulation thread; read from a position on.
class CallLogFile {
public:
    explicit CallLogFile(QString path)
        : path(std::move(path))
    {
    }

    // A byte position that callers take before an action and pass to linesSince afterwards, so
    // that earlier calls of the same entry don't count. The QFileInfo is made anew each time and
    // holds no stale size; a log that doesn't exist yet has size 0.
    qint64 size() const { return QFileInfo(path).size(); }

    // A file that can't be opened or positioned yields an empty list, the same as a log without
    // the entry. A test for absence therefore needs another check that the entry does get logged;
    // storyRun has one for the inspection calls.
    QStringList linesSince(qint64 position, const QString& entry) const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(position))
            return {};
        QStringList found;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.contains(entry))
                found.append(line);
        }
        return found;
    }

    // Waits for a line of the entry that ends with tail, from position on.
    bool waitForLine(qint64 position, const QString& entry, const QString& tail) const
    {
        // Each try reads again from the same position, so a line counts whether it was written
        // before the wait began or during it. The tail holds the arguments or the result, which
        // tell the wanted call from others of the same entry.
        return waitFor([&] {
            for (const QString& line : linesSince(position, entry)) {
                if (line.endsWith(tail))
                    return true;
            }
            return false;
        });
    }

private:
    QString path;
};

// The main window on a real session with the stand-in core, the game view,
// the last picture, a count of the frames run and the left channel of the
// samples the session sent.
class Program {
public:
    Program(const QDir& folder, const std::string& variant)
        : standIn(variant)
        , log(logPath(folder))
        , session(QString::fromStdString(StandInModule::pathOf(variant)), dataPath(folder))
        , window(port, prompts, dataPath(folder), false)
    {
        // With the session as context and no connection type given, the slot runs in the thread
        // the session object belongs to, through its event loop if the signal comes from another
        // thread. lastFrame is thus changed only while events are handled, and a test has to wait
        // in waitFor or qWait to see a newer picture.
        QObject::connect(&session, &EmulationSession::videoFrame, &session,
                         [this](const QImage& frame, double) { lastFrame = frame; });
        // Emitted on the emulation thread once per frame.
        QObject::connect(&session, &EmulationSession::videoFrame, &session,
                         [this](const QImage&, double) { framesRun.fetch_add(1); }, Qt::DirectConnection);
        // The samples are 16-bit values with left and right in turn, so every second value is
        // kept. A left value without its right partner is dropped: 8 bytes hold 4 values and give
        // samples 0 and 2, while 6 bytes hold 3 and give sample 0 only.
        QObject::connect(&session, &EmulationSession::audioSamples, &session,
                         [this](const QByteArray& pcm, int rate) {
                             sampleRate = rate;
                             const auto* frames = reinterpret_cast<const qint16*>(pcm.constData());
                             for (qsizetype i = 0; i + 1 < pcm.size() / qsizetype(sizeof(qint16)); i += 2)
                                 leftSamples.push_back(frames[i]);
                         });
    }

    // Has to come before the other steps: it sets view, and it returns only once pictures arrive,
    // on which shownFrame, runFrames and standsStill depend.
    void open(const QString& game)
    {
        require(standIn.isOpen(), QStringLiteral("the stand-in module does not open"));
        require(showAtCorner(window), QStringLiteral("the main window was never shown"));
        view = qobject_cast<GameView*>(window.centralWidget());
        require(view != nullptr, QStringLiteral("no game view"));
        // The spy is connected before the game is opened; connected later, it could miss the
        // signal, and the wait below would fail on a game that runs.
        GuiThreadSpy loaded(&session, &EmulationSession::gameLoaded);
        window.openGame(game, true);
        require(waitFor([&] { return !loaded.isEmpty() && shownFrame() > 10; }),
                QStringLiteral("the game did not start"));
    }

    // Read from the counter drawn into the picture, so it tells how far the pictures that reached
    // the test have come, not how far the core has run. 0 also stands for no picture yet.
    quint32 shownFrame() const { return lastFrame.isNull() ? 0 : drawnFrameCounter(lastFrame); }

    // The shown frame stays the same for half a second.
    bool standsStill()
    {
        // Each new picture restarts the clock, so pictures still on their way when the pause was
        // triggered only lengthen the wait. The result is false when the wait ends with the game
        // still moving.
        quint32 last = shownFrame();
        QElapsedTimer still;
        still.start();
        return waitFor([&] {
            if (shownFrame() != last) {
                last = shownFrame();
                still.restart();
            }
            return still.elapsed() >= 500;
        });
    }

    // Starting from picture 100, a count of 3 waits for 103 or later; the test is "at least"
    // because several pictures may arrive between two looks. On a paused game this fails, so it
    // also proves that a game was resumed.
    void runFrames(quint32 count)
    {
        const quint32 start = shownFrame();
        require(waitFor([&] { return shownFrame() >= start + count; }), QStringLiteral("the game stands still"));
    }

    QAction* action(const char* name) const
    {
        auto* found = window.findChild<QAction*>(QLatin1String(name));
        require(found != nullptr, QStringLiteral("no action %1").arg(QLatin1String(name)));
        return found;
    }

    // Finds the entry by its object name and waits until it is offered, as entries may become
    // usable only some time after the game loads. triggerText, by contrast, looks by the shown
    // text and doesn't wait.
    void trigger(const char* name)
    {
        QAction* entry = action(name);
        require(waitFor([&] { return entry->isVisible() && entry->isEnabled(); }),
                QStringLiteral("%1 is not offered").arg(entry->text()));
        entry->trigger();
    }

    // The entry has to be usable at once. The same text "Пауза" serves to pause the game and to
    // resume it, so the effect depends on the state the earlier steps left behind.
    void triggerText(const QString& text)
    {
        QAction* entry = menuAction(window, text);
        require(entry != nullptr && entry->isEnabled(), QStringLiteral("no usable entry %1").arg(text));
        entry->trigger();
    }

    // Call it after the action that opens the window. The window is looked up by object name below
    // the main window and stays owned there; callers keep a plain pointer.
    template <typename Dialog>
    Dialog* shownDialog(const char* name, const QRect& geometry)
    {
        auto* dialog = window.findChild<Dialog*>(QLatin1String(name));
        require(dialog != nullptr && QTest::qWaitForWindowExposed(dialog),
                QStringLiteral("no window %1").arg(QLatin1String(name)));
        // Without a window manager a window over another stays black in a capture.
        dialog->setGeometry(geometry);
        return dialog;
    }

    // The system RAM byte at a logical offset of domain 2; read only while
    // the game is paused (the Mega Drive family keeps byte-swapped words).
    quint8 ramByte(quint32 offset) const
    {
        // The symbol comes from the module untyped, so the cast has to match the signature of the
        // exported function exactly. This reads the core's own memory and bypasses the session,
        // which makes it an independent witness for a write.
        auto* memory = reinterpret_cast<void* (*)(unsigned)>(standIn.symbol("retro_get_memory_data"));
        require(memory != nullptr, QStringLiteral("the stand-in exports no memory"));
        const auto* ram = static_cast<const quint8*>(memory(VCORE_MEMORY_SYSTEM_RAM));
        require(ram != nullptr, QStringLiteral("the stand-in shows no system RAM"));
        // The lowest bit picks the other byte of a 16-bit word: offset 2 reads index 3, and offset
        // 1 reads index 0.
        return ram[offset ^ 1];
    }

    // The amplitude of a tone in the newest tenth of a second of samples
    // that arrived after sample from.
    std::optional<double> newestTone(double hz, qsizetype from) const
    {
        // At a rate of 48000 this is 4800 samples. Until that many have arrived after from there
        // is no answer, so a result never includes samples from before the mark. The rate is 0
        // before the first samples come, which gives no answer either.
        const int count = sampleRate / 10;
        if (sampleRate <= 0 || qsizetype(leftSamples.size()) - from < count)
            return std::nullopt;
        return toneAmplitude(leftSamples.data() + leftSamples.size() - count, count, hz, sampleRate);
    }

    void requireNoWarnings() const
    {
        require(prompts.warnings.isEmpty(), QStringLiteral("the program warned: %1").arg(prompts.warnings.join(u'|')));
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The window takes port and prompts, and port points to session, so each of them must
    // be declared before the window and outlives it.
    StandInModule standIn;
    CallLogFile log;
    EmulationSession session;
    SessionPort port {&session};
    ScriptedPrompts prompts;
    MainWindow window;
    GameView* view = nullptr;
    QImage lastFrame;
    // Atomic because the emulation thread counts it up through the direct connection while the
    // test's thread reads it. The rate is measured with this counter and not with the drawn one,
    // so a busy event loop doesn't lower it.
    std::atomic<quint64> framesRun {0};
    // Only appended to, never cleared, so a size noted at some moment stays valid as the start of
    // everything that came later; newestTone takes such a size as from.
    std::vector<qint16> leftSamples;
    int sampleRate = 0;
};

// ---- Memory window -----------------------------------------------------------------------------------

class MemoryWindow {
public:
    explicit MemoryWindow(Program& program)
    {
        program.trigger("debugMemoryAction");
        dialog = program.shownDialog<DebugMemoryDialog>("debugMemoryDialog", QRect(650, 0, 620, 530));
        domain = dialog->findChild<QComboBox*>(QStringLiteral("debugMemoryDomain"));
        hex = dialog->findChild<QTableView*>(QStringLiteral("debugMemoryHex"));
        edit = dialog->findChild<QPushButton*>(QStringLiteral("debugMemoryEdit"));
        writeStatus = dialog->findChild<QLabel*>(QStringLiteral("debugMemoryWriteStatus"));
        require(domain && hex && edit && writeStatus, QStringLiteral("the memory window lacks its widgets"));
    }

    // The table has 16 bytes to a row: offset 2 is row 0, column 2, and offset 16 is row 1, column
    // 0.
    QString cellText(int offset) const
    {
        const QAbstractItemModel* model = hex->model();
        return model->data(model->index(offset / 16, offset % 16)).toString();
    }

    // Asks the model and not the screen: a cell counts as marked as soon as it has a background of
    // its own. The captures check separately what is really drawn.
    bool cellMarked(int offset) const
    {
        const QAbstractItemModel* model = hex->model();
        return model->data(model->index(offset / 16, offset % 16), Qt::BackgroundRole).isValid();
    }

    // visualRect is relative to the viewport, hence the viewport and not the table as its base.
    // Two pixels are cut off on each side, so that grid lines and the colours of neighbouring
    // cells stay out of the pixel counts.
    QRect cellOnScreen(int offset) const
    {
        const QRect cell = hex->visualRect(hex->model()->index(offset / 16, offset % 16));
        return onScreen(*hex->viewport(), cell).adjusted(2, 2, -2, -2);
    }

    DebugMemoryDialog* dialog = nullptr;
    QComboBox* domain = nullptr;
    QTableView* hex = nullptr;
    QPushButton* edit = nullptr;
    QLabel* writeStatus = nullptr;
};

// Domain 2 is shown by default; while the game runs each page marks the
// frame counter's low byte as changed, in the amber the user sees.
void watchTheFrameCounter(MemoryWindow& memory)
{
    // The message is a function here and in other places where it reports a state that changes
    // during the wait. A plain string is an argument like the condition and might be built before
    // the wait has ended.
    require(waitFor([&] { return memory.domain->currentData().toUInt() == 2 && !memory.cellText(0).isEmpty(); }), [&] {
        return QStringLiteral("the memory window shows no page of domain 2: %1").arg(memory.domain->currentText());
    });
    require(memory.domain->currentText() == QStringLiteral("68000 RAM"),
            QStringLiteral("domain 2 is named %1").arg(memory.domain->currentText()));
    // Collects a value only when it differs from the last one, so four entries mean three changes.
    // Values may be skipped between two looks; the check asks for change, not for a full sequence.
    QStringList seen;
    require(waitFor([&] {
        const QString now = memory.cellText(kFrameCounterLowByte);
        if (seen.isEmpty() || seen.last() != now)
            seen.append(now);
        return seen.size() >= 4;
    }),
            [&] { return QStringLiteral("the frame counter does not change: %1").arg(seen.join(u' ')); });
    // More than half of the cell must be amber, since the digits drawn over the mark cover a part
    // of it: in a cell of 24 by 16 pixels, more than 192 of 384.
    const QRect cell = memory.cellOnScreen(kFrameCounterLowByte);
    const auto marked = [&](const QImage& screen) {
        return pixelsNear(screen, cell, kChangeMark) > cell.width() * cell.height() / 2;
    };
    require(screenShows(marked, QStringLiteral("memory-running.png")),
            QStringLiteral("the changing frame counter is never seen marked"));
}

// Paused, the lives byte is selected and set to 09 through "Изменить…".
void editTheLives(Program& program, MemoryWindow& memory)
{
    // The pause must have taken effect before going on: the edit button is for the paused game,
    // and ramByte may only read while nothing runs. The game stays paused when this function
    // returns; storyRun resumes it later.
    program.triggerText(QStringLiteral("Пауза"));
    require(program.standsStill(), QStringLiteral("the game runs on after the pause"));
    const QAbstractItemModel* model = memory.hex->model();
    QTest::mouseClick(memory.hex->viewport(), Qt::LeftButton, {},
                      memory.hex->visualRect(model->index(0, kLivesOffset)).center());
    require(waitFor([&] { return memory.edit->isEnabled(); }), [&] {
        return QStringLiteral("\"Изменить…\" stays disabled on the paused game: %1").arg(memory.edit->toolTip());
    });
    // Without this the checks below would prove nothing, as a byte that is 9 from the start would
    // pass them with no write at all.
    require(memory.cellText(kLivesOffset) != QStringLiteral("09"), QStringLiteral("the lives are 9 already"));

    // The answer is laid ready before the click, because the prompt is answered during the edit
    // and nobody is there to type.
    program.prompts.textAnswers = {QStringLiteral("09")};
    const qint64 logMark = program.log.size();
    QTest::mouseClick(memory.edit, Qt::LeftButton);
    require(waitFor([&] { return memory.writeStatus->isVisible(); }), QStringLiteral("no write status"));
    require(memory.writeStatus->text() == QStringLiteral("Байты записаны"),
            QStringLiteral("the write answered %1").arg(memory.writeStatus->text()));
    require(program.log.waitForLine(logMark, QStringLiteral("retro_vimocorvisio_inspect_write 2 0x2 1"),
                                    QStringLiteral("-> 1")),
            QStringLiteral("the stand-in saw no write of the lives"));
    require(program.ramByte(kLivesOffset) == 9,
            QStringLiteral("the stand-in's lives hold %1").arg(program.ramByte(kLivesOffset)));
    // The first page that shows the new byte comes after the write: no mark.
    require(waitFor([&] { return memory.cellText(kLivesOffset) == QStringLiteral("09"); }),
            QStringLiteral("the page never shows 09"));
    require(!memory.cellMarked(kLivesOffset), QStringLiteral("the written byte is marked as changed"));
    // The selection moves off the byte, so that the screen shows its own colours.
    QTest::mouseClick(memory.hex->viewport(), Qt::LeftButton, {}, memory.hex->visualRect(model->index(1, 0)).center());
    const QRect cell = memory.cellOnScreen(kLivesOffset);
    // Both halves are needed: a cell that is black or not drawn has no amber pixel either, so the
    // ink shows that the digits are really there.
    const auto shownUnmarked = [&](const QImage& screen) {
        return inkPixels(screen, cell) > 10 && pixelsNear(screen, cell, kChangeMark) == 0;
    };
    require(screenShows(shownUnmarked, QStringLiteral("memory-written.png")),
            QStringLiteral("the written byte is not shown unmarked"));
}

// ---- Graphics window ---------------------------------------------------------------------------------

void clickTab(QTabWidget* tabs, int index)
{
    QTabBar* bar = tabs->tabBar();
    // A real click at the place of the tab instead of setCurrentIndex, so a tab that is covered or
    // disabled is found out.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    require(waitFor([&] { return tabs->currentIndex() == index; }, 3000),
            QStringLiteral("the tab %1 did not open").arg(tabs->tabText(index)));
}

// A click on a check box where the style draws it.
void clickCheckBox(QCheckBox* box)
{
    // Comparing the state right after the click catches a click that missed the box here, and not
    // later as a log line that never comes.
    const bool before = box->isChecked();
    clickButton(box);
    require(box->isChecked() != before, QStringLiteral("the click did not toggle %1").arg(box->text()));
}

// Tiles 1-255 of the stand-in's power-on video memory have the pixel value
// (x + y + tile) & 15: on the screen every pixel of one value has one
// colour, and the values are told apart by their colours.
bool sheetShown(const QImage& screen, const QWidget& image, const QWidget& viewport, int& tilesSeen)
{
    // Tiles per row and zoom must match how the window draws its sheet: 16 tiles of 8 pixels,
    // doubled, make a row of 256 pixels. If the window's layout changes, these have to follow.
    constexpr int kTilesPerRow = 16;
    constexpr int kZoom = 2;
    const QRect visible = onScreen(viewport).intersected(onScreen(image));
    QHash<int, QRgb> colours;
    tilesSeen = 0;
    for (int tile = 1; tile < 256; ++tile) {
        // Tile 17 lies in column 1 of row 1, so its corner is at (16, 16). The test below asks for
        // its last pixel, here (31, 31), so a tile cut off at the lower or right edge is left out.
        const QPoint corner((tile % kTilesPerRow) * 8 * kZoom, (tile / kTilesPerRow) * 8 * kZoom);
        if (!visible.contains(image.mapToGlobal(corner + QPoint(8 * kZoom - 1, 8 * kZoom - 1))))
            continue;
        ++tilesSeen;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Takes the second pixel of each doubled one in both directions, so x = 3 is read
                // at 7 pixels from the corner.
                const QPoint at = image.mapToGlobal(corner + QPoint(x * kZoom + kZoom / 2, y * kZoom + kZoom / 2));
                const QRgb pixel = screen.pixel(at) & 0xFFFFFF;
                // The first pixel of a value sets its colour, and each later one has to agree, in
                // whichever tile it lies. In tile 10 the point (5, 3) has the value 18 & 15 = 2
                // and must look like (0, 0) in tile 2.
                const auto known = colours.constFind((x + y + tile) & 15);
                if (known == colours.cend())
                    colours.insert((x + y + tile) & 15, pixel);
                else if (*known != pixel)
                    return false;
            }
        }
    }
    QSet<QRgb> distinct;
    for (QRgb colour : colours)
        distinct.insert(colour);
    // An empty sheet would pass the test above, since all its values share one colour; asking for
    // 12 different colours rules that out and still lets a few of the 16 values look alike. 64
    // tiles are four full rows, so a view with hardly any tiles doesn't count.
    return tilesSeen >= 64 && distinct.size() >= 12;
}

DebugGraphicsDialog* showTheTileSheet(Program& program)
{
    program.trigger("debugGraphicsAction");
    auto* graphics = program.shownDialog<DebugGraphicsDialog>("debugGraphicsDialog", QRect(0, 470, 640, 540));
    auto* tabs = graphics->findChild<QTabWidget*>(QStringLiteral("debugGraphicsTabs"));
    require(tabs != nullptr && tabs->tabText(1) == QStringLiteral("Тайлы"), QStringLiteral("no tab \"Тайлы\""));
    clickTab(tabs, 1);
    QWidget* page = tabs->widget(1);
    auto* image = page->findChild<QWidget*>(QStringLiteral("debugVideoSnapshotImage"));
    auto* scroll = page->findChild<QScrollArea*>();
    require(image && scroll, QStringLiteral("the tiles page lacks its picture"));
    require(waitFor([&] { return image->width() > 0 && image->height() > 0; }),
            QStringLiteral("the tiles page shows no sheet"));
    // Set anew by each look at the screen, so that the failure message can tell too few tiles in
    // view from tiles in wrong colours.
    int tilesSeen = 0;
    const auto sheet = [&](const QImage& screen) { return sheetShown(screen, *image, *scroll->viewport(), tilesSeen); };
    require(screenShows(sheet, QStringLiteral("graphics-tiles.png")), [&] {
        return QStringLiteral("the screen does not show the stand-in's tiles (%1 tiles in view)").arg(tilesSeen);
    });
    return graphics;
}

// The stand-in's rows 24-31 hold the window layer over the background;
// hidden, they show the background, and with that hidden too the backdrop.
QRgb windowRowColour(const Program& program)
{
    const QImage frame = program.lastFrame.convertToFormat(QImage::Format_RGB32);
    // Row 28 of a picture 224 lines high lies in the middle of the window layer's rows 24-31; a
    // picture of 448 lines is read at row 56. The alpha is masked off so that the result can be
    // compared with the constants.
    return frame.isNull() ? 0 : frame.pixel(frame.width() / 2, 28 * frame.height() / 224) & 0xFFFFFF;
}

// layer only picks the box, while mask is the full set of layers hidden after the click, including
// those hidden before. For 4 | 16 the log line has to end in "0x14 0x0", where the second number
// is the mask of the muted channels.
void setLayerShown(Program& program, DebugGraphicsDialog& graphics, int layer, uint mask)
{
    auto* box = graphics.findChild<QCheckBox*>(QStringLiteral("debugVideo%1").arg(layer));
    require(box != nullptr && box->isVisible() && box->isEnabled(),
            QStringLiteral("no usable layer box %1").arg(layer));
    const qint64 logMark = program.log.size();
    clickCheckBox(box);
    require(program.log.waitForLine(logMark, QStringLiteral("retro_vimocorvisio_debug_masks"),
                                    QStringLiteral("0x%1 0x0").arg(QString::number(mask, 16).toUpper())),
            QStringLiteral("the stand-in was not given the layers 0x%1").arg(mask, 0, 16));
    // Lets pictures drawn with the old mask pass before a caller reads lastFrame. This needs a
    // running game.
    program.runFrames(3);
}

void hideTheBackground(Program& program, DebugGraphicsDialog& graphics)
{
    // showTheTileSheet left the tab of the tiles open, and setLayerShown asks for boxes that are
    // visible.
    clickTab(graphics.findChild<QTabWidget*>(QStringLiteral("debugGraphicsTabs")), 0);
    require(windowRowColour(program) == kWindowColour,
            QStringLiteral("the window layer shows %1").arg(windowRowColour(program), 6, 16, QLatin1Char('0')));
    setLayerShown(program, graphics, 2, kWindowLayer);
    const QRgb background = windowRowColour(program);
    require(background != kWindowColour && background != kMagenta,
            QStringLiteral("without the window layer the rows show %1").arg(background, 6, 16, QLatin1Char('0')));
    // The view must be free of the backdrop colour at this point; otherwise the magenta counted
    // after the next step could have been there all along.
    const QRect view = onScreen(*program.view);
    require(pixelsNear(captureRootWindow(), view, kMagenta) == 0,
            QStringLiteral("the game view shows the backdrop early"));

    // The window layer is still hidden from the step before, so its bit stays in the expected
    // mask. Only with both layers gone does the backdrop show in these rows.
    setLayerShown(program, graphics, 4, kWindowLayer | kBackgroundLayer);
    require(waitFor([&] { return windowRowColour(program) == kMagenta; }),
            [&] {
                return QStringLiteral("without the background the rows show %1")
                    .arg(windowRowColour(program), 6, 16, QLatin1Char('0'));
            });
    // Asks for more magenta than four full lines of the view, for instance over 2560 pixels in a
    // view 640 wide, so a few stray pixels don't pass.
    require(screenShows([&](const QImage& screen) { return pixelsNear(screen, view, kMagenta) > view.width() * 4; },
                        QStringLiteral("graphics-background-hidden.png")),
            QStringLiteral("the game view does not show the backdrop where the background was"));

    // Turning the layers back on is also needed by the next step: muteTheSecondTone waits for "0x0
    // 0x2", which only comes if no layer is hidden any more.
    const qint64 logMark = program.log.size();
    QTest::mouseClick(graphics.findChild<QPushButton*>(QStringLiteral("debugRestoreVideo")), Qt::LeftButton);
    require(program.log.waitForLine(logMark, QStringLiteral("retro_vimocorvisio_debug_masks"),
                                    QStringLiteral("0x0 0x0")),
            QStringLiteral("\"Включить все слои\" did not reach the stand-in"));
    require(waitFor([&] { return windowRowColour(program) == kWindowColour; }),
            QStringLiteral("the layers did not come back"));
}

// ---- Audio window ------------------------------------------------------------------------------------

DebugAudioDialog* muteTheSecondTone(Program& program)
{
    program.trigger("debugAudioAction");
    auto* audio = program.shownDialog<DebugAudioDialog>("debugAudioDialog", QRect(650, 540, 620, 470));
    auto* box = audio->findChild<QCheckBox*>(QStringLiteral("debugAudio1"));
    require(box != nullptr && waitFor([&] { return box->isVisible() && box->isEnabled(); }),
            QStringLiteral("no channel box \"Тон 2\""));
    require(box->text() == QStringLiteral("Тон 2") && box->isChecked(),
            QStringLiteral("the box reads %1").arg(box->text()));

    // The game has to be running from here on, as a paused one gives no new samples and both
    // measurements would stay empty.
    const qsizetype before = qsizetype(program.leftSamples.size());
    std::optional<double> second, first;
    // Both tones are measured in the same look and fail for the same reason, too few samples, so
    // first holds a value whenever second does.
    require(waitFor([&] {
        second = program.newestTone(kSecondToneHz, before);
        first = program.newestTone(kFirstToneHz, before);
        return second.has_value();
    }),
            QStringLiteral("the session sends no samples"));
    // Both tones must be clearly audible first; the later checks compare against these values, and
    // a ratio to near silence would mean nothing.
    require(*second > 500 && *first > 500,
            QStringLiteral("the tones are not heard: 220 Hz %1, 440 Hz %2").arg(*second).arg(*first));
    const QRect boxOnScreen = onScreen(*box);
    const QImage checked = captureRootWindow().copy(boxOnScreen);

    const qint64 logMark = program.log.size();
    clickCheckBox(box);
    require(program.log.waitForLine(logMark, QStringLiteral("retro_vimocorvisio_debug_masks"),
                                    QStringLiteral("0x0 0x2")),
            QStringLiteral("the stand-in was not told to mute channel 1"));
    const qsizetype muted = qsizetype(program.leftSamples.size());
    std::optional<double> secondMuted, firstMuted;
    const bool silent = waitFor([&] {
        secondMuted = program.newestTone(kSecondToneHz, muted);
        firstMuted = program.newestTone(kFirstToneHz, muted);
        return secondMuted && *secondMuted < *second / 50;
    });
    require(silent, QStringLiteral("the 220 Hz tone stays: %1 of %2").arg(secondMuted.value_or(-1)).arg(*second));
    // The counter-check: if the whole sound had stopped, the muted tone would be gone too, and
    // only the other tone tells the difference.
    require(*firstMuted > *first / 2,
            QStringLiteral("the 440 Hz tone went too: %1 of %2").arg(*firstMuted).arg(*first));
    std::printf("220 Hz tone %.0f before muting, %.1f after; 440 Hz %.0f, %.0f\n", *second, *secondMuted, *first,
                *firstMuted);
    require(screenShows([&](const QImage& screen) { return screen.copy(boxOnScreen) != checked; },
                        QStringLiteral("audio-muted.png")),
            QStringLiteral("the box looks as before on the screen"));
    return audio;
}

// ---- Trace and coverage windows ----------------------------------------------------------------------

TraceDialog* startATrace(Program& program)
{
    program.trigger("traceAction");
    auto* trace = program.shownDialog<TraceDialog>("traceDialog", QRect(650, 0, 620, 500));
    auto* start = trace->findChild<QPushButton*>(QStringLiteral("traceStart"));
    auto* status = trace->findChild<QLabel*>(QStringLiteral("traceStatus"));
    auto* events = trace->findChild<QTableView*>(QStringLiteral("traceEvents"));
    require(start && status && events, QStringLiteral("the trace window lacks its widgets"));
    require(waitFor([&] { return start->isEnabled(); }),
            [&] { return QStringLiteral("\"Начать\" stays disabled: %1").arg(status->text()); });
    QTest::mouseClick(start, Qt::LeftButton);
    require(waitFor([&] {
        return status->text().startsWith(QStringLiteral("Трассировка идёт")) && events->model()->rowCount() > 0
            && program.standIn.counter("trace_events") > 0;
    }),
            [&] {
                return QStringLiteral("the trace does not run: %1, %2 rows, %3 events")
                    .arg(status->text())
                    .arg(events->model()->rowCount())
                    .arg(program.standIn.counter("trace_events"));
            });
    const QRect table = onScreen(*events->viewport());
    const auto eventsShown = [&](const QImage& screen) { return inkPixels(screen, table) > 200; };
    require(screenShows(eventsShown, QStringLiteral("trace-running.png")),
            QStringLiteral("the trace window shows no events"));
    return trace;
}

CoverageDialog* startCoverage(Program& program)
{
    program.trigger("coverageAction");
    auto* coverage = program.shownDialog<CoverageDialog>("coverageDialog", QRect(0, 470, 640, 540));
    auto* start = coverage->findChild<QPushButton*>(QStringLiteral("coverageStart"));
    auto* status = coverage->findChild<QLabel*>(QStringLiteral("coverageStatus"));
    auto* summary = coverage->findChild<QLabel*>(QStringLiteral("coverageSummary"));
    require(start && status && summary, QStringLiteral("the coverage window lacks its widgets"));
    require(waitFor([&] { return start->isEnabled(); }),
            [&] { return QStringLiteral("\"Начать\" stays disabled: %1").arg(status->text()); });
    QTest::mouseClick(start, Qt::LeftButton);
    // Matches only if the number of code bytes starts with a digit from 1 to 9, so a summary that
    // still reads "код 0" keeps the wait going.
    static const QRegularExpression codeSeen(QStringLiteral("^Байты: код [1-9]"));
    require(waitFor([&] {
        return status->text().startsWith(QStringLiteral("Сбор покрытия идёт"))
            && codeSeen.match(summary->text()).hasMatch() && program.standIn.counter("coverage_events") > 0;
    }),
            [&] { return QStringLiteral("coverage is not collected: %1 / %2").arg(status->text(), summary->text()); });
    const QRect line = onScreen(*summary);
    const auto summaryShown = [&](const QImage& screen) { return inkPixels(screen, line) > 50; };
    require(screenShows(summaryShown, QStringLiteral("coverage-running.png")),
            QStringLiteral("the coverage window shows no summary"));
    return coverage;
}

// ---- Closed windows ----------------------------------------------------------------------------------

// With every window closed nothing is captured: no inspection call, no
// trace or coverage event reaches the stand-in, and the game runs at 60
// frames a second. A busy machine may hold a window back, so the best of
// a few is taken.
void nothingFollowsTheClosedWindows(Program& program, const QList<QDialog*>& windows)
{
    // Taken before the windows close, as the release calls may be logged while close is still
    // running.
    const qint64 logMark = program.log.size();
    for (QDialog* window : windows)
        window->close();
    require(program.log.waitForLine(logMark, QStringLiteral("retro_vimocorvisio_trace_bind_v1"),
                                    QStringLiteral("0x0 0x0 -> 1")),
            QStringLiteral("the trace was not released"));
    require(program.log.waitForLine(logMark, QStringLiteral("retro_vimocorvisio_coverage_bind_v1"),
                                    QStringLiteral("0x0 0x0 -> 1")),
            QStringLiteral("coverage was not released"));
    // Leaves time for calls already under way to end, so that the quiet mark and the two counters
    // below aren't taken too early.
    QTest::qWait(200);

    const qint64 quietMark = program.log.size();
    const quint64 traceEvents = program.standIn.counter("trace_events");
    const quint64 coverageEvents = program.standIn.counter("coverage_events");
    double best = 0;
    // Measuring the rate is also the time in which stray captures would show up: at least two
    // seconds, at most about six.
    for (int window = 0; window < kRateWindows && best < kLeastRate; ++window) {
        const quint64 first = program.framesRun.load();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(int(kRateWindowMs));
        // Divides by the time that really passed, since qWait may return late: 120 frames in 2004
        // ms are 59.9 a second.
        const double rate = double(program.framesRun.load() - first) * 1000.0 / double(clock.elapsed());
        std::printf("frames per second with the windows closed: %.1f\n", rate);
        // The upper limit holds for each window and gets no second try: a busy machine can make
        // the game slower, but not faster than its pacing.
        require(rate <= kMostRate, QStringLiteral("the game runs too fast: %1 frames a second").arg(rate));
        best = std::max(best, rate);
    }
    std::fflush(stdout);
    require(best >= kLeastRate, QStringLiteral("the game runs at %1 frames a second").arg(best));

    const QStringList inspections
        = program.log.linesSince(quietMark, QStringLiteral("retro_vimocorvisio_inspect_info"));
    require(inspections.isEmpty(), QStringLiteral("inspection calls follow: %1").arg(inspections.join(u'|')));
    require(program.standIn.counter("trace_events") == traceEvents, QStringLiteral("trace events follow"));
    require(program.standIn.counter("coverage_events") == coverageEvents, QStringLiteral("coverage events follow"));
    // Kept for a person to look at; nothing is judged from this picture.
    const QImage screen = captureRootWindow();
    keepCapture(screen, QStringLiteral("windows-closed.png"));
    for (QDialog* window : windows)
        require(!window->isVisible(), QStringLiteral("%1 stays open").arg(window->objectName()));
}

// Without the game the trace and coverage entries stay while their data
// does, and the memory window's entry goes.
void closeTheGame(Program& program)
{
    program.triggerText(QStringLiteral("Закрыть игру"));
    require(waitFor([&] {
        return !program.session.isGameLoaded() && !program.action("debugMemoryAction")->isEnabled();
    }),
            QStringLiteral("the game stays loaded, or \"Память…\" enabled"));
    // What holds a moment after the game went.
    QTest::qWait(300);
    require(program.action("traceAction")->isEnabled(),
            QStringLiteral("\"Трассировка…\" is disabled without the game"));
    require(program.action("coverageAction")->isEnabled(),
            QStringLiteral("\"Покрытие кода и данных…\" is disabled without the game"));
    require(!program.action("debugMemoryAction")->isEnabled(),
            QStringLiteral("\"Память…\" stays enabled without the game"));
    auto* menu = program.window.findChild<QMenu*>(QStringLiteral("debugMenu"));
    require(menu != nullptr && menu->menuAction()->isVisible(), QStringLiteral("the debug menu is gone"));
}

// ---- The runs ----------------------------------------------------------------------------------------

void storyRun(const QDir& folder)
{
    Program program(folder, "vcstandin");
    program.open(gamePath(folder));
    require(waitFor([&] {
        return program.action("debugGraphicsAction")->isVisible() && program.action("debugAudioAction")->isVisible();
    }),
            QStringLiteral("the graphics and audio entries are hidden for the stand-in"));

    MemoryWindow memory(program);
    watchTheFrameCounter(memory);
    editTheLives(program, memory);
    // Shows that this entry is logged while the memory window works. Without it, its absence in
    // nothingFollowsTheClosedWindows could just as well mean that it never appears.
    require(!program.log.linesSince(0, QStringLiteral("retro_vimocorvisio_inspect_info")).isEmpty(),
            QStringLiteral("the memory window's pages come without inspection calls"));

    DebugGraphicsDialog* graphics = showTheTileSheet(program);
    // The second use of this entry resumes the game, which editTheLives left paused; the five
    // frames prove it. The layer and sound steps need new pictures and samples.
    program.triggerText(QStringLiteral("Пауза"));
    program.runFrames(5);
    hideTheBackground(program, *graphics);
    DebugAudioDialog* audio = muteTheSecondTone(program);

    // The trace and coverage windows take the places of the others.
    memory.dialog->close();
    // Closing must hide these windows and not delete them, because their pointers are used once
    // more in nothingFollowsTheClosedWindows.
    graphics->close();
    audio->close();
    TraceDialog* trace = startATrace(program);
    CoverageDialog* coverage = startCoverage(program);
    nothingFollowsTheClosedWindows(program, {memory.dialog, graphics, audio, trace, coverage});
    closeTheGame(program);
    program.requireNoWarnings();
}

// The stand-in that reports no debug layers or channels: the graphics and
// audio entries stay hidden while the game runs.
void noCapabilitiesRun(const QDir& folder)
{
    Program program(folder, "vcstandin-no-debug-caps");
    program.open(gamePath(folder));
    // Thirty frames give the program time to offer the entries by mistake; checked right after the
    // start, they might be hidden simply because nothing had been updated yet.
    program.runFrames(30);
    require(!program.action("debugGraphicsAction")->isVisible(), QStringLiteral("\"Графика…\" is offered"));
    require(!program.action("debugAudioAction")->isVisible(), QStringLiteral("\"Звуковые каналы…\" is offered"));
    require(program.action("debugMemoryAction")->isVisible() && program.action("debugMemoryAction")->isEnabled(),
            QStringLiteral("\"Память…\" is not offered"));
    auto* menu = program.window.findChild<QMenu*>(QStringLiteral("debugMenu"));
    require(menu != nullptr, QStringLiteral("no debug menu"));
    // Beside the main window: over the game view it would stay black.
    menu->popup(QPoint(700, 40));
    require(QTest::qWaitForWindowExposed(menu), QStringLiteral("the debug menu does not open"));
    // A menu gives an empty rectangle for an action it doesn't lay out. The memory entry must have
    // a real one, which shows that the menu was laid out at all.
    require(menu->actionGeometry(program.action("debugGraphicsAction")).isEmpty()
                && menu->actionGeometry(program.action("debugAudioAction")).isEmpty()
                && !menu->actionGeometry(program.action("debugMemoryAction")).isEmpty(),
            QStringLiteral("the open menu lists the graphics or audio entry"));
    const QRect memoryEntry = onScreen(*menu, menu->actionGeometry(program.action("debugMemoryAction")));
    require(screenShows([&](const QImage& screen) { return inkPixels(screen, memoryEntry) > 20; },
                        QStringLiteral("no-caps-menu.png")),
            QStringLiteral("the open menu is not on the screen"));
    menu->close();
    program.requireNoWarnings();
}

ProgramRun startStep(const char* step, const QDir& folder)
{
    QProcessEnvironment environment = programEnvironment(false);
    environment.insert(QStringLiteral("VCSTANDIN_LOG_FILE"), logPath(folder));
    return runProgram({QStringLiteral("--windows-step=") + QLatin1String(step), folder.path()},
                      QCoreApplication::applicationFilePath(), environment, {}, kStepTimeoutMs);
}

// The parent writes the game before each run, as the child only opens it. Each run has its own
// folder, so log and data don't mix. Whether the child ended is checked first, because its exit
// code means nothing if it ran into the time limit.
TEST(DebugWindowsProgram, MemoryGraphicsAudioTraceAndCoverageWindowsOnTheDemoGame)
{
    QTemporaryDir story;
    ASSERT_TRUE(writeBuiltInGame(gamePath(QDir(story.path()))));
    const ProgramRun run = startStep("story", QDir(story.path()));
    ASSERT_TRUE(run.finished) << "the story did not end";
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    std::printf("%s", run.output.constData());

    QTemporaryDir plain;
    ASSERT_TRUE(writeBuiltInGame(gamePath(QDir(plain.path()))));
    const ProgramRun without = startStep("no-caps", QDir(plain.path()));
    ASSERT_TRUE(without.finished) << "the run without debug capabilities did not end";
    EXPECT_EQ(without.exitCode, 0) << without.errors.toStdString();
    std::printf("story %lld ms, without debug capabilities %lld ms\n", run.elapsedMs, without.elapsedMs);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Read after QApplication was built, which takes the options it knows out of argc and argv.
    // Exactly a step and a folder must remain; anything else runs the tests, so filters for
    // GoogleTest still work.
    const QString step = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (step == QStringLiteral("--windows-step=story"))
        return runStep("debug windows", storyRun, QDir(QString::fromLocal8Bit(argv[2])));
    if (step == QStringLiteral("--windows-step=no-caps"))
        return runStep("debug windows", noCapabilitiesRun, QDir(QString::fromLocal8Bit(argv[2])));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
