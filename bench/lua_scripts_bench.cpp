// The scripts window's cost of one delivery of 10,000 script messages: eight
// rows, every fifth message a status change, the rest log lines, the log
// already full, in a shown window.
#include "ui/lua_scripts_dialog.h"
#include "ui/user_prompts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

constexpr int kMessages = 10000;
constexpr int kRows = 8;

// Builds one batch without touching the window. Message i belongs to row i % 8 with script id row
// + 1, so ids start at 1. A batch holds 2,000 status messages and 8,000 log lines; as 5 and 8
// share no factor, both kinds reach every row.
QList<ScriptMessage> messages(const QStringList& paths, int pass)
{
    QList<ScriptMessage> list;
    list.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        ScriptMessage message;
        message.scriptId = quint64(i % kRows + 1);
        message.path = paths[i % kRows];
        if (i % 5 == 0) {
            // Two status messages for one row lie 40 apart, so i / 5 differs by 8 and its parity
            // stays the same. Within a batch a row therefore hears one state repeated, and the
            // next pass gives it the opposite one. Row 5 at i = 5 is Stopped in pass 0 and Running
            // in pass 1.
            message.kind = (i / 5 + pass) % 2 == 0 ? ScriptMessage::Running : ScriptMessage::Stopped;
        } else {
            message.kind = ScriptMessage::Log;
            message.text = QStringLiteral("frame %1\tvalue %2").arg(i).arg(pass);
        }
        list.append(message);
    }
    return list;
}

void BM_ApplyTenThousandMessages(benchmark::State& state)
{
    QTemporaryDir folder;
    QStringList paths;
    UserPrompts prompts;
    LuaScriptsDialog dialog(prompts, nullptr);
    dialog.show();
    for (int i = 0; i < kRows; ++i) {
        paths.append(QDir(folder.path()).filePath(QStringLiteral("s%1.lua").arg(i)));
        QFile file(paths.last());
        if (!file.open(QIODevice::WriteOnly) || file.write("print(1)") != 8) {
            state.SkipWithError("cannot write the scripts");
            return;
        }
        file.close();
        dialog.addScriptFile(paths.last());
    }
    auto* rows = dialog.findChild<QTreeWidget*>(QStringLiteral("luaScripts"));
    QElapsedTimer reading;
    reading.start();
    // Spins the event loop until no row shows the reading text in column 1, for five seconds at
    // most, so that the file reads started above do not run into the timed deliveries.
    while (reading.elapsed() < 5000) {
        QCoreApplication::processEvents();
        bool done = true;
        for (int i = 0; i < rows->topLevelItemCount(); ++i)
            done = done && rows->topLevelItem(i)->text(1) != QStringLiteral("Чтение скрипта…");
        if (done)
            break;
    }
    auto* log = dialog.findChild<QListWidget*>(QStringLiteral("luaLog"));
    int pass = 0;
    // Pass 0 is delivered outside the clock; the timed passes start at 1, and each one flips the
    // state of all rows.
    dialog.applyScriptStates(messages(paths, pass++));
    for (auto _ : state) {
        state.PauseTiming();
        const QList<ScriptMessage> batch = messages(paths, pass++);
        state.ResumeTiming();
        dialog.applyScriptStates(batch);
        benchmark::DoNotOptimize(log->count());
    }
    state.counters["kept"] = log->count();
}
BENCHMARK(BM_ApplyTenThousandMessages)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
