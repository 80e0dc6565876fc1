/*
 * Checks a CUE sheet line by line and builds the rewritten copy along with its list of tracks.
 * rewriteCueSheet sends a FILE line through rewriteFileLine, which adds a track file, a virtual
 * track and a new line; another line passes checkCueCoreLine and is copied trimmed. Whether an MP3
 * track is named is settled before the loop, because it decides which form of the lines is
 * measured. Results gather in the caller's CueSheetRewrite as the loop runs, so after a failure it
 * holds only the part handled so far.
 */
#include "media/cue_sheet.h"

#include "app/failure.h"
#include "media/cd_paths.h"
#include "media/cue_file_line.h"

#include <QRegularExpression>

namespace {

// Counted in bytes, not characters, and without the line feed: 127 bytes pass, 128 do not.
constexpr qsizetype kCoreLineLimit = 127;
constexpr int kMaximumTracks = 99;

bool supportedType(const QString& type)
{
    static const QStringList kTypes {QStringLiteral("BINARY"), QStringLiteral("MOTOROLA"), QStringLiteral("WAVE"),
                                     QStringLiteral("OGG"), QStringLiteral("MP3")};
    // The comparison is case-sensitive, so the caller passes the type in upper case.
    return kTypes.contains(type);
}

// The text after the last dot of the file name; empty without one.
QString suffixAsWritten(const QString& name)
{
    // A dot in the folder part must not count: in "disc.1/track" the slash is at 6 and the dot at
    // 4, so the result is empty. With neither, both are -1 and the result is empty too.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? name.mid(dot + 1) : QString();
}

QString firstDataTrackText()
{
    return translateText(QStringLiteral("CUE не содержит поддерживаемую первую дорожку данных Sega CD."));
}

// A line the core would take for a FILE statement with a name nobody checked.
bool malformedFileLine(const QString& trimmed, QString* error)
{
    return fail(error, translateText(QStringLiteral("Строка FILE в CUE записана неверно: %1")).arg(trimmed));
}

bool fileLineTooLong(QString* error)
{
    return failText(error, "Слишком длинная строка FILE в CUE (предел ядра — 127 байт).");
}

// coreReadsRewrite: the core reads the rewritten sheet, not the lines as
// they stand in the file.
bool rewriteFileLine(const QByteArray& raw, const CueFileLine& file, bool coreReadsRewrite, const QString& cueFolder,
                     CueSheetRewrite& out, QString* error)
{
    const QString type = file.type.toUpper();
    if (!supportedType(type))
        return fail(error,
            translateText(QStringLiteral("Дорожки %1 в CUE не поддерживаются. Поддерживаются BIN, WAV, OGG и MP3.")).arg(type));
    // The raw line still has its surrounding blanks and a CR if the sheet uses CRLF, and they
    // count towards the limit.
    if (!coreReadsRewrite && checkCueCoreLine(raw) == CueCoreLine::TooLong)
        return fileLineTooLong(error);
    const QString& name = file.name;
    if (!checkCueTrackName(name, error))
        return false;
    const bool mp3 = type == QLatin1String("MP3");
    // Appended before the virtual name is built, because the list's new size is the track number:
    // the first file becomes track01.
    out.trackFiles.append(resolveCdListPath(cueFolder, name));
    const QString virtualName = QStringLiteral("track%1.%2")
                                    .arg(out.trackFiles.size(), 2, 10, QLatin1Char('0'))
                                    .arg(mp3 ? QStringLiteral("wav") : suffixAsWritten(name));
    out.virtualTracks.append({virtualName, out.trackFiles.last(), mp3});
    const QByteArray line = "FILE \"" + virtualName.toUtf8() + "\" " + (mp3 ? QByteArrayLiteral("WAVE") : type.toUtf8());
    // The suffix comes from the sheet and can be long, so even the shortened line has to be
    // measured.
    if (coreReadsRewrite && checkCueCoreLine(line) != CueCoreLine::Fits)
        return fileLineTooLong(error);
    out.sheet += line + '\n';
    out.hasMp3 = out.hasMp3 || mp3;
    return true;
}

// Scans the whole sheet up front: an MP3 track on the last FILE line changes how the first line is
// measured.
bool namesMp3Track(const QList<QByteArray>& lines)
{
    for (const QByteArray& raw : lines) {
        const CueFileLine file = readCueFileLine(QString::fromUtf8(raw));
        if (file.kind == CueFileLine::Kind::File && file.type.compare(QLatin1String("MP3"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

CueCoreLine checkCueCoreLine(const QByteArray& line)
{
    // Length is tested first, so an overlong FILE line is reported as TooLong whatever its name
    // is.
    if (line.size() > kCoreLineLimit)
        return CueCoreLine::TooLong;
    const CueFileLine file = readCueFileLine(QString::fromUtf8(line));
    switch (file.kind) {
    case CueFileLine::Kind::Other:
        return CueCoreLine::Fits;
    case CueFileLine::Kind::Malformed:
        return CueCoreLine::UncheckedFile;
    case CueFileLine::Kind::File:
        break;
    }
    return checkCueTrackName(file.name, nullptr) ? CueCoreLine::Fits : CueCoreLine::UncheckedFile;
}

bool rewriteCueSheet(const QByteArray& text, const QString& cueFolder, CueSheetRewrite& out, QString* error)
{
    // Clears what an earlier call left, which also makes track numbering start at 1.
    out = CueSheetRewrite();
    const QList<QByteArray> lines = text.split('\n');
    const bool coreReadsRewrite = namesMp3Track(lines);
    for (const QByteArray& raw : lines) {
        const QString trimmed = QString::fromUtf8(raw).trimmed();
        const CueFileLine file = readCueFileLine(trimmed);
        if (file.kind == CueFileLine::Kind::Malformed)
            return malformedFileLine(trimmed, error);
        if (file.kind == CueFileLine::Kind::Other) {
            // The rewritten sheet keeps the line's own bytes: a line in a
            // legacy encoding reaches the core as the file has it.
            const QByteArray line = raw.trimmed();
            if (checkCueCoreLine(coreReadsRewrite ? line : raw) != CueCoreLine::Fits)
                return failText(error, "Слишком длинная строка в CUE (предел ядра — 127 байт).");
            out.sheet += line + '\n';
            continue;
        }
        if (!rewriteFileLine(raw, file, coreReadsRewrite, cueFolder, out, error))
            return false;
    }
    if (out.trackFiles.isEmpty() || out.trackFiles.size() > kMaximumTracks)
        return fail(error, firstDataTrackText());
    // Accepts "TRACK 01 MODE1/2352" and "track 1 mode2/2352", but not "TRACK 11 MODE1/2352", since
    // a blank must follow the first 1.
    static const QRegularExpression dataTrack(QStringLiteral(R"(TRACK\s+0?1\s+MODE[12]/)"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!dataTrack.match(QString::fromUtf8(text)).hasMatch())
        return fail(error, firstDataTrackText());
    return true;
}
