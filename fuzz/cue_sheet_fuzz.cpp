// Feeds arbitrary bytes to the disc opener as a CUE sheet, written as a file
// beside a data track, an MP3 name and a subfolder, so that FILE lines can
// name real files. Any sheet may be refused, but never with a crash, and an
// accepted one hands the core only files inside its folder: the sheet the
// core reads (the rewritten one, or the file itself without MP3 tracks) has
// no FILE line other than those of the checked tracks.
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
        inside = dir.path() + '/';
    }
    QTemporaryDir dir;
    QString sheet;
    QString inside;
};

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The lines of a sheet that a core may read as FILE statements. The core
// reads 127 bytes at a time, so every 127-byte stretch of a longer line is a
// line of its own.
QList<QString> fileLines(const QByteArray& sheet)
{
    constexpr qsizetype kCoreRead = 127;
    QList<QString> lines;
    for (const QByteArray& raw : sheet.split('\n')) {
        for (qsizetype at = 0; at == 0 || at < raw.size(); at += kCoreRead) {
            const QString line = QString::fromUtf8(raw.mid(at, kCoreRead)).trimmed();
            if (line.startsWith(QLatin1String("FILE"), Qt::CaseInsensitive))
                lines.append(line);
        }
    }
    return lines;
}

// Every track is a file inside the folder with a virtual name of its place.
// With an MP3 track the core reads the rewritten sheet: each of its FILE
// lines names the virtual track of its place. Without one the core reads the
// file itself (the rewritten sheet is not used): its FILE lines are exactly
// the checked ones.
void checkRewrite(const QByteArray& text, const CueSheetRewrite& rewrite, const QString& inside)
{
    require(rewrite.trackFiles.size() == rewrite.virtualTracks.size());
    for (qsizetype i = 0; i < rewrite.trackFiles.size(); ++i) {
        require(rewrite.trackFiles[i].startsWith(inside));
        require(rewrite.virtualTracks[i].sourcePath == rewrite.trackFiles[i]);
        require(rewrite.virtualTracks[i].virtualName.startsWith(
            QStringLiteral("track%1.").arg(i + 1, 2, 10, QLatin1Char('0'))));
    }
    if (!rewrite.hasMp3) {
        require(fileLines(text).size() == rewrite.trackFiles.size());
        return;
    }
    const QList<QString> written = fileLines(rewrite.sheet);
    require(written.size() == rewrite.virtualTracks.size());
    for (qsizetype i = 0; i < written.size(); ++i)
        require(written[i].startsWith(QStringLiteral("FILE \"") + rewrite.virtualTracks[i].virtualName
                                      + QStringLiteral("\" ")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    QFile file(folder.sheet);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(text);
    file.close();
    CueSheetRewrite rewrite;
    QString error;
    if (rewriteCueSheet(text, folder.dir.path(), rewrite, &error))
        checkRewrite(text, rewrite, folder.inside);
    else
        require(!error.isEmpty());
    CdImage disc;
    if (disc.open(folder.sheet, &error)) {
        for (const CdSourceFile& source : disc.sourceFiles)
            require(source.path.startsWith(folder.inside));
        require(disc.sourceFiles.size() >= 2 && disc.sourceFiles.size() <= 100);
        require(disc.virtualSheet.isEmpty() || disc.virtualSheet == rewrite.sheet);
    } else {
        require(!error.isEmpty());
    }
    return 0;
}
