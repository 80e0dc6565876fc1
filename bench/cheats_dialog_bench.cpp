// The cheats window at its limit: filling the table with 4096 rows, and
// importing a ".cht" file of 4096 codes into an empty table.
#include "cheats/cheat_codes.h"
#include "ui/cheats_dialog.h"
#include "ui/user_prompts.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

// Answers the open-file question with one path.
class FixedFilePrompts : public UserPrompts {
public:
    explicit FixedFilePrompts(QString path)
        : m_path(std::move(path))
    {
    }

    // Returns at once without showing a window, so a click on the import button runs through with
    // nobody there to choose a file.
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return m_path; }

private:
    QString m_path;
};

// Addresses advance by two, one 16-bit word per code, which makes every code different. Entry 300
// becomes FF0258:002C: 600 is 258 in hexadecimal, and 300 & 0xFF is 44, or 2C. Four address digits
// are enough for i below 32768.
QString workRamCode(int i)
{
    return QStringLiteral("FF%1:%2")
        .arg(i * 2, 4, 16, QLatin1Char('0'))
        .arg(i & 0xFF, 4, 16, QLatin1Char('0'))
        .toUpper();
}

CheatList fullList()
{
    CheatList cheats;
    // Every fortieth entry is enabled, starting with the first.
    for (int i = 0; i < kMaxCheatEntries; ++i)
        cheats.append({workRamCode(i), QStringLiteral("Описание %1").arg(i), i % 40 == 0});
    return cheats;
}

void fillTable(benchmark::State& state)
{
    const CheatList cheats = fullList();
    FixedFilePrompts prompts {QString()};
    for (auto _ : state) {
        // Building the dialog, reading its list back and destroying it are all timed; it is never
        // shown.
        CheatsDialog dialog(cheats, kCheatSystemMegaDrive, QStringLiteral("Game"), nullptr, QString(), prompts);
        benchmark::DoNotOptimize(dialog.cheats().size());
    }
}

void importCodes(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("codes.cht"));
    // The count is written out while the loop below follows kMaxCheatEntries, so the two have to
    // be changed together.
    QByteArray text = "cheats = 4096\n";
    for (int i = 0; i < kMaxCheatEntries; ++i) {
        const QByteArray key = "cheat" + QByteArray::number(i);
        text += key + "_desc = \"Code " + QByteArray::number(i) + "\"\n" + key + "_code = \""
            + workRamCode(i).toLatin1() + "\"\n" + key + "_enable = true\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    // Flushes the buffered text, so that the import reads a complete file.
    file.close();
    FixedFilePrompts prompts {path};
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a fresh, empty dialog, because the codes of the previous import
        // would still be in the old one. Building it is not timed.
        auto dialog = std::make_unique<CheatsDialog>(CheatList {}, kCheatSystemMegaDrive, QStringLiteral("Game"),
                                                     nullptr, QString(), prompts);
        // Found by object name, which must match the one set in the dialog; findChild gives null
        // otherwise.
        auto* import = dialog->findChild<QPushButton*>(QStringLiteral("importChtButton"));
        state.ResumeTiming();
        import->click();
        state.PauseTiming();
        // Destroyed while the timer is stopped, so that freeing the filled table does not count as
        // import time.
        dialog.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(fillTable)->Unit(benchmark::kMillisecond);
BENCHMARK(importCodes)->Unit(benchmark::kMillisecond);
