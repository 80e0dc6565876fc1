#pragma once

// A console on the stand-in core with a toy game opened the way the user
// opens one, for the state tests: blobs, state files and start states.
#include "core/core_host.h"
#include "support/emulation_thread.h"
#include "support/file_bytes.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Shows the full size but at most the first 32 bytes, so a failed comparison of a large blob stays
// readable.
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << bytes.size() << " bytes: " << bytes.left(32).toHex(' ').constData() << (bytes.size() > 32 ? " ..." : "");
}


// What a state restores: the system RAM and the host's frame count.
struct MachineMark {
    QByteArray ramDigest;
    quint64 frames = 0;
    bool operator==(const MachineMark& other) const { return ramDigest == other.ramDigest && frames == other.frames; }
};

inline void PrintTo(const MachineMark& mark, std::ostream* out)
{
    *out << "ram " << mark.ramDigest.toHex().left(16).constData() << " frames " << mark.frames;
}

inline char* coreMemory(CoreHost& host, unsigned id, size_t* size = nullptr)
{
    // The core's functions are called with this host as the current one; the scope lasts until the
    // return, so it covers both calls.
    CurrentCoreHostScope scope(&host);
    if (size)
        *size = host.coreApi.getMemorySize(id);
    return static_cast<char*>(host.coreApi.getMemoryData(id));
}

// Hashes the whole system RAM, so one changed byte gives a different mark, and the mark stays
// valid after the console runs on or is destroyed.
inline MachineMark markOf(CoreHost& host)
{
    size_t size = 0;
    const char* ram = coreMemory(host, VCORE_MEMORY_SYSTEM_RAM, &size);
    return {QCryptographicHash::hash(QByteArrayView(ram, qsizetype(size)), QCryptographicHash::Sha256),
            host.frameCounter};
}

inline BramImage bramOf(CoreHost& host, unsigned index)
{
    BramImage image;
    void* data = nullptr;
    size_t size = 0;
    const char* path = nullptr;
    CurrentCoreHostScope scope(&host);
    // A core without the getBram entry, or one that returns false for this index, gives a default
    // BramImage instead of a failure.
    if (host.coreApi.getBram && host.coreApi.getBram(index, &data, &size, &path))
        image = {static_cast<char*>(data), size};
    return image;
}

struct GameRecipe {
    const char* fileName = "Racer.md";
    quint32 flags = 0;
    quint8 systemHw = 0;
    vcstandin::Family family = vcstandin::Family::MegaDrive;
};

class StateTest : public ::testing::Test {
protected:
    static constexpr quint8 kSegaCdHardware = 0x84;

    void SetUp() override
    {
        ASSERT_TRUE(module.isOpen() && bramModule.isOpen());
        ASSERT_TRUE(games.isValid() && data.isValid());
    }

    QString game(const GameRecipe& recipe = {}) const
    {
        vcstandin::RomRecipe rom;
        rom.family = recipe.family;
        rom.header.flags = recipe.flags;
        rom.header.systemHw = recipe.systemHw;
        const std::vector<uint8_t> image = vcstandin::buildToyRom(rom);
        const QString path = games.filePath(QString::fromUtf8(recipe.fileName));
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(writeBytes(path, QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()))));
        return path;
    }

    std::unique_ptr<CoreHost> console(const char* variant = "vcstandin") const
    {
        return std::make_unique<CoreHost>(QString::fromStdString(StandInModule::pathOf(variant)), data.path());
    }

    // A failed load ends only this helper; the calling test goes on unless it checks for a fatal
    // failure.
    static void open(CoreHost& host, const QString& path)
    {
        QString error;
        ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
    }

    static void run(CoreHost& host, int frames)
    {
        for (int i = 0; i < frames; ++i)
            host.runFrame(false, false);
    }

    QString states() const { return QDir(data.path()).filePath(QStringLiteral("states")); }

    StandInModule module;
    StandInModule bramModule {"vcstandin-bram"};
    QTemporaryDir games;
    QTemporaryDir data;
};
