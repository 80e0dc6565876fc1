// Feeds arbitrary bytes to the disc opener as a CUE sheet, written as a file
// beside a data track, an MP3 name and a subfolder, so that FILE lines can
// name real files. Any sheet may be refused, but never with a crash, and an
// accepted one names only files inside its folder.
#include "media/cd_image.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct Folder {
    Folder()
    {
        QDir().mkpath(dir.filePath("sub"));
        QByteArray sector(2352, '\0');
        sector.replace(0, 14, "SEGADISCSYSTEM");
        sector[0x20B] = char(0xA1);
        for (const char* name : {"track01.bin", "track02.mp3", "sub/track03.wav", "noext"}) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(sector);
        }
        sheet = dir.filePath("game.cue");
    }
    QTemporaryDir dir;
    QString sheet;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    QFile file(folder.sheet);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    CdImage disc;
    QString error;
    if (disc.open(folder.sheet, &error)) {
        const QString inside = folder.dir.path() + '/';
        for (const CdSourceFile& source : disc.sourceFiles) {
            if (!source.path.startsWith(inside))
                std::abort();
        }
        if (disc.sourceFiles.size() < 2 || disc.sourceFiles.size() > 100)
            std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
