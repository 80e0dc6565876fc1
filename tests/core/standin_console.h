#pragma once

#include "core/core_host.h"
#include "core/game_file_names.h"
#include "support/standin_module.h"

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
