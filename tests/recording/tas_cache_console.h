#pragma once

// A stand-in console with a TAS project attached through a movie session,
// and the linear play that seeks are compared with.
#include "core/core_host.h"
#include "core/recording_identity.h"
#include "netplay/rollback/frame_input.h"
#include "recording/movie_session.h"
#include "recording/tas_frame_cache.h"
#include "recording/tas_input_editor.h"
#include "support/file_bytes.h"
#include "support/standin_module.h"
#include "tas_test_support.h"
#include "testcore/fixture/rom_writer.h"

#include <QCryptographicHash>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

struct FrameMark {
    QByteArray ram;
    QByteArray picture;
    bool operator==(const FrameMark&) const = default;
};

class TasConsole {
public:
    explicit TasConsole(const QString& data, const QString& gamePath)
        : host(std::make_unique<CoreHost>(QString::fromStdString(StandInModule::pathOf("vcstandin")), data))
    {
        QString error;
        loaded = host->loadRom(gamePath, &error);
        session = std::make_unique<MovieSession>(*host, data);
    }

    // A project of `frames` frames whose pad word changes every few frames.
    void project(quint64 frames, qint64 budget = 67108864, quint64 interval = 60)
    {
        std::vector<TasInputRun> runs;
        // Runs are 7 frames long and the last one is cut to fit: 300 frames give 43 runs, the last
        // starting at 294 with 6 frames. The word is computed from the start frame, so it is the
        // same on every run: 0 at frame 0, 0x538 at frame 7.
        for (quint64 f = 0; f < frames; f += 7)
            runs.push_back({tas_test::pad(quint16((f * 2654435761u) >> 20 & 0xFFF)), std::min<quint64>(7, frames - f)});
        MovieTape tape;
        QString error;
        tape.create(RecordingIdentity(*host).description(false), host->movie().startState(true), error);
        for (const TasInputRun& run : runs)
            tape.appendRun(run.input, run.length, error);
        editor.importTape(tape, &error);
        cache = std::make_unique<TasFrameCache>(*host, *session, editor, budget, interval);
    }

    FrameMark mark()
    {
        size_t size = 0;
        const char* ram = nullptr;
        {
            CurrentCoreHostScope scope(host.get());
            size = host->coreApi.getMemorySize(VCORE_MEMORY_SYSTEM_RAM);
            ram = static_cast<const char*>(host->coreApi.getMemoryData(VCORE_MEMORY_SYSTEM_RAM));
        }
        const QImage& image = host->frameImage();
        const QByteArray pixels(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        return {QCryptographicHash::hash(QByteArrayView(ram, qsizetype(size)), QCryptographicHash::Sha256),
                QCryptographicHash::hash(pixels, QCryptographicHash::Sha256)};
    }

    // One frame of normal play with the cache's hook.
    bool playFrame()
    {
        MovieInput applied;
        QString error;
        // The order matters: the session supplies the input, the host runs the frame, the session
        // counts it, and the cache hook then sees the frame number already moved on.
        if (!session->processFrameInput(MovieInput(), error, &applied))
            return false;
        host->runFrame(true, false);
        session->advanceFrame();
        cache->afterFrame();
        return true;
    }

    bool seekTo(quint64 frame, QString* error)
    {
        if (!cache->seek(frame, error))
            return false;
        for (int slices = 0; slices < 100000; ++slices) {
            const TasSeekResult result = cache->advanceSeek(error, 32, 8);
            if (result == TasSeekFailed)
                return false;
            // Idle counts as success too, because a seek can be complete as soon as seek()
            // returns, as one to frame 0 is.
            if (result == TasSeekIdle || result == TasSeekReached)
                return true;
        }
        return false;
    }

    // The cache is built on references to the three members above it. Members are destroyed in
    // reverse order, so it goes first; keep it last.
    std::unique_ptr<CoreHost> host;
    std::unique_ptr<MovieSession> session;
    TasInputEditor editor {100663296, 256};
    std::unique_ptr<TasFrameCache> cache;
    bool loaded = false;
};

inline QString toyGame(const QTemporaryDir& dir, bool tall)
{
    vcstandin::RomRecipe recipe;
    recipe.header.videoMode = tall ? vcstandin::ToyHeader::kVideoTall : vcstandin::ToyHeader::kVideoDefault;
    const std::vector<uint8_t> image = vcstandin::buildToyRom(recipe);
    const QString path = dir.filePath(tall ? QStringLiteral("Tall.md") : QStringLiteral("Racer.md"));
    writeBytes(path, QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size())));
    return path;
}
