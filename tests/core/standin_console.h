#pragma once

#include "core/core_host.h"
#include "core/game_file_names.h"
#include "support/standin_module.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <vector>

// A console on the stand-in core with a toy cartridge loaded the way the
// cartridge loader hands one over: image, names, checksum repair, then the
// core's load. Lives on the emulation thread of the test.
class StandInConsole {
public:
    explicit StandInConsole(const QString& dataDirectory, const char* variant = "vcstandin")
        : host(QString::fromStdString(StandInModule::pathOf(variant)), dataDirectory)
    {
    }

    bool loadGame(const std::vector<uint8_t>& rom, const QString& fileName = QStringLiteral("toy.md"),
                  QString* error = nullptr)
    {
        if (!host.load(error))
            return false;
        host.romImage = QByteArray(reinterpret_cast<const char*>(rom.data()), qsizetype(rom.size()));
        host.displayFileName = fileName;
        host.gamePath = QDir(host.dataDirectory).filePath(fileName);
        host.gameName = sanitizedGameFileName(fileName);
        host.configureHeaderChecksum();
        m_path = host.gamePath.toUtf8();
        const retro_game_info game {m_path.constData(), host.coreImage.constData(), size_t(host.coreImage.size()),
                                    nullptr};
        return host.loadCoreGame(game);
    }

    CoreHost host;

private:
    QByteArray m_path;
};

// What a frame left: its picture, its audio and the work RAM.
inline QByteArray standInFrameHash(CoreHost& host)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QImage& image = host.frameImage();
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    hash.addData(host.frameAudio());
    CurrentCoreHostScope scope(&host);
    const char* ram = static_cast<const char*>(host.coreApi.getMemoryData(2));
    hash.addData(QByteArrayView(ram, qsizetype(host.coreApi.getMemorySize(2))));
    return hash.result();
}
