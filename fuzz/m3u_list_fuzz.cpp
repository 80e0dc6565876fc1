// Feeds arbitrary bytes to the disc-list opener as an M3U file, written
// beside two ISO images and a CHD stub. Lists may be refused, but never
// with a crash or without a message, and never hold more than four discs.
#include "media/cd_image.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct Folder {
    Folder()
    {
        QByteArray sector(2048, '\0');
        sector.replace(0, 14, "SEGADISCSYSTEM");
        sector[0x20B] = char(0x64);
        for (const char* name : {"a.iso", "b.iso"}) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(sector);
        }
        QFile chd(dir.filePath("c.chd"));
        if (chd.open(QIODevice::WriteOnly))
            chd.write(QByteArray("MComprHD").leftJustified(124, '\0'));
        list = dir.filePath("discs.m3u");
    }
    QTemporaryDir dir;
    QString list;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    QFile file(folder.list);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    QList<CdImage> discs;
    QString error;
    const bool opened = openCdImageList(folder.list, discs, &error);
    if (discs.size() > 4 || (opened && discs.isEmpty()) || (!opened && error.isEmpty()))
        std::abort();
    return 0;
}
