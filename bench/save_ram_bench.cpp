// The periodic save RAM write on the stand-in core with 64 KiB of save RAM
// on Sega CD hardware, so that both backup RAM images are written too: the
// cost of one CoreHost::flushSaveRamIfDue call, and the disk writes of ten
// simulated minutes of a game that changes all three memories every frame
// (at most 20 per file).
#include "core/core_host.h"
#include "testcore/fixture/rom_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

namespace {

constexpr quint32 kSaveRamSize = 65536;
constexpr quint8 kSegaCdHardware = 132;
constexpr qint64 kFlushIntervalMs = 1000;
constexpr int kFramesPerSecond = 60;
constexpr qint64 kSimulatedMs = 10 * 60 * 1000;
constexpr int kMaxWritesPerFile = 20;

// The three memories the core keeps and the file each goes to.
struct Memory {
    char* data = nullptr;
    size_t size = 0;
    QString path;
};

class SaveRamConsole {
public:
    SaveRamConsole()
        : host(QStringLiteral(VC_CORE_DIR "/vcstandin-bram_libretro.so"), m_data.path())
    {
    }

    // Opens the game; empty on success, else why not.
    QString open()
    {
        vcstandin::RomRecipe recipe;
        recipe.header.flags = vcstandin::ToyHeader::kSaveRam;
        recipe.header.saveRamSize = kSaveRamSize;
        recipe.header.systemHw = kSegaCdHardware;
        const QString path = m_data.filePath(QStringLiteral("bench.md"));
        if (!vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe))
            return QStringLiteral("cannot write the game");
        QString error;
        if (!host.loadRom(path, &error))
            return error;
        CurrentCoreHostScope scope(&host);
        memories[0] = {static_cast<char*>(host.coreApi.getMemoryData(VCORE_MEMORY_SAVE_RAM)), size_t(host.saveRamSize),
                       QDir::cleanPath(host.folderPath(QStringLiteral("saves")) + QStringLiteral("/bench.srm"))};
        for (unsigned index = 0; index < 2; ++index) {
            void* data = nullptr;
            const char* file = nullptr;
            Memory& image = memories[index + 1];
            if (!host.coreApi.getBram || !host.coreApi.getBram(index, &data, &image.size, &file))
                return QStringLiteral("no backup RAM");
            image.data = static_cast<char*>(data);
            image.path = QDir::cleanPath(QString::fromUtf8(file));
        }
        if (!memories[0].data || memories[0].size != kSaveRamSize)
            return QStringLiteral("no 64 KiB save RAM");
        return QString();
    }

    // A frame of the game: every memory takes the frame number.
    void writeFrame(quint64 frame)
    {
        for (Memory& memory : memories)
            std::memcpy(memory.data, &frame, sizeof frame);
    }

    QTemporaryDir m_data;
    CoreHost host;
    std::array<Memory, 3> memories;
};

void BM_FlushSaveRamIfDue(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    SaveRamConsole console;
    const QString problem = console.open();
    if (!problem.isEmpty()) {
        state.SkipWithError(qPrintable(problem));
        return;
    }
    QString error;
    quint64 frame = 0;
    if (!console.host.writeSaveRam(0, true, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state) {
        if (changing)
            console.writeFrame(++frame);
        // Right after the last write: the memories are only compared (and
        // a changed one kept as the latest image).
        if (!console.host.flushSaveRamIfDue(1, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    state.SetLabel(changing ? "memories change between calls" : "memories unchanged");
}
BENCHMARK(BM_FlushSaveRamIfDue)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TenMinutesOfSaveRamWrittenEveryFrame(benchmark::State& state)
{
    for (auto _ : state) {
        SaveRamConsole console;
        const QString problem = console.open();
        if (!problem.isEmpty()) {
            state.SkipWithError(qPrintable(problem));
            return;
        }
        std::array<int, 3> writes {};
        std::array<qint64, 3> lastAttempt {};
        for (size_t i = 0; i < writes.size(); ++i)
            lastAttempt[i] = console.host.saveFileTable.value(console.memories[i].path).lastDiskMs;
        QString error;
        quint64 frame = 0;
        for (qint64 now = kFlushIntervalMs; now <= kSimulatedMs; now += kFlushIntervalMs) {
            for (int f = 0; f < kFramesPerSecond; ++f)
                console.writeFrame(++frame);
            if (!console.host.flushSaveRamIfDue(now, &error)) {
                state.SkipWithError(qPrintable(error));
                return;
            }
            for (size_t i = 0; i < writes.size(); ++i) {
                const qint64 attempt = console.host.saveFileTable.value(console.memories[i].path).lastDiskMs;
                writes[i] += attempt != lastAttempt[i] ? 1 : 0;
                lastAttempt[i] = attempt;
            }
        }
        state.counters["srm_writes"] = writes[0];
        state.counters["brm0_writes"] = writes[1];
        state.counters["brm1_writes"] = writes[2];
        for (int count : writes) {
            if (count > kMaxWritesPerFile) {
                state.SkipWithError("more than 20 writes of a file");
                return;
            }
        }
        console.host.saveRamAutosave = false;
    }
}
BENCHMARK(BM_TenMinutesOfSaveRamWrittenEveryFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
