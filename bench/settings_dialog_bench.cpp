// The emulator settings dialog of an idle window: from the menu's call to
// the dialog's first paint (the BIOS page not visited), and the first visit
// of the BIOS page with 50 Sega CD images in the BIOS folder.
#include "session/emulation_session.h"
#include "testcore/fixture/bios_writer.h"
#include "ui/main_window.h"
#include "ui/session_port.h"
#include "ui/settings_dialog.h"
#include "ui/user_prompts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace {

// Takes every command, so that nothing reaches the idle session.
class QuietPort : public SessionPort {
public:
    explicit QuietPort(EmulationSession* session)
        : SessionPort(session)
    {
        setDiverting(true);
    }

protected:
    bool divert(const SessionCall&) override { return true; }
};

// Notes the first paint of any widget of one window.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window)
        : window(window)
    {
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }

    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == window)
            painted = true;
        return false;
    }

private:
    QWidget* const window;
};

// Runs the dialog's measured work instead of a person's session with it.
class MeasuringPrompts : public UserPrompts {
public:
    std::function<void(SettingsDialog&)> work;

    int exec(QDialog& dialog) override
    {
        work(static_cast<SettingsDialog&>(dialog));
        return QDialog::Rejected;
    }
};

struct Window {
    QTemporaryDir data;
    EmulationSession emulation {QStringLiteral("/nonexistent/core.so"), data.path()};
    QuietPort port {&emulation};
    MeasuringPrompts prompts;
    std::unique_ptr<MainWindow> window;

    void open() { window = std::make_unique<MainWindow>(port, prompts, data.path(), true); }
};

void openToFirstPaint(benchmark::State& state)
{
    Window shell;
    shell.open();
    QElapsedTimer clock;
    qint64 paintedAt = 0;
    shell.prompts.work = [&](SettingsDialog& dialog) {
        FirstPaint watch(&dialog);
        dialog.show();
        while (!watch.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        paintedAt = clock.nsecsElapsed();
    };
    for (auto _ : state) {
        clock.start();
        shell.window->showSettingsDialog(0);
        state.SetIterationTime(double(paintedAt) / 1e9);
    }
}

void firstBiosVisit(benchmark::State& state)
{
    Window shell;
    const QString bios = QDir(shell.data.path()).filePath(QStringLiteral("bios"));
    QDir().mkpath(bios);
    const char regions[] = {'J', 'U', 'E'};
    for (int i = 0; i < 50; ++i) {
        vcstandin::SegaCdBiosRecipe recipe;
        recipe.region = regions[i % 3];
        recipe.seed = uint32_t(i + 1);
        const std::vector<uint8_t> bytes = vcstandin::buildSegaCdBios(recipe);
        QFile file(QDir(bios).filePath(QStringLiteral("image%1.bin").arg(i)));
        if (file.open(QIODevice::WriteOnly))
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    shell.open();
    qint64 elapsed = 0;
    shell.prompts.work = [&](SettingsDialog& dialog) {
        QElapsedTimer clock;
        clock.start();
        dialog.selectPage(SettingsDialog::biosPage);
        elapsed = clock.nsecsElapsed();
    };
    for (auto _ : state) {
        shell.window->showSettingsDialog(0);
        state.SetIterationTime(double(elapsed) / 1e9);
    }
}

} // namespace

BENCHMARK(openToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(firstBiosVisit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
