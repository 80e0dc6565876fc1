#include "media/cue_sheet.h"

#include "app/failure.h"
#include "media/cd_paths.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype kCoreLineLimit = 127;
constexpr int kMaximumTracks = 99;

const QRegularExpression& filePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re(^\s*FILE\s+(?:"([^"]+)"|(\S+))\s+(\S+)\s*$)re"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// A line the core may take for a FILE statement. One that the pattern does
// not take would reach the core with a name nobody checked.
bool looksLikeFileLine(const QString& trimmed)
{
    return trimmed.startsWith(QLatin1String("FILE"), Qt::CaseInsensitive);
}

bool supportedType(const QString& type)
{
    static const QStringList kTypes {QStringLiteral("BINARY"), QStringLiteral("MOTOROLA"), QStringLiteral("WAVE"),
                                     QStringLiteral("OGG"), QStringLiteral("MP3")};
    return kTypes.contains(type);
}

// The text after the last dot of the file name; empty without one.
QString suffixAsWritten(const QString& name)
{
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? name.mid(dot + 1) : QString();
}

QString firstDataTrackText()
{
    return translateText(QStringLiteral("CUE не содержит поддерживаемую первую дорожку данных Sega CD."));
}

QString fileLineName(const QRegularExpressionMatch& match)
{
    return match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
}

bool fileLineTooLong(QString* error)
{
    return failText(error, "Слишком длинная строка FILE в CUE (предел ядра — 127 байт).");
}

// coreReadsRewrite: the core reads the rewritten sheet, not the lines as
// they stand in the file.
bool rewriteFileLine(const QByteArray& raw, const QRegularExpressionMatch& match, bool coreReadsRewrite,
                     const QString& cueFolder, CueSheetRewrite& out, QString* error)
{
    const QString type = match.captured(3).toUpper();
    if (!supportedType(type))
        return fail(error,
            translateText(QStringLiteral("Дорожки %1 в CUE не поддерживаются. Поддерживаются BIN, WAV, OGG и MP3.")).arg(type));
    if (!coreReadsRewrite && checkCueCoreLine(raw) == CueCoreLine::TooLong)
        return fileLineTooLong(error);
    const QString name = fileLineName(match);
    if (!checkCueTrackName(name, error))
        return false;
    const bool mp3 = type == QLatin1String("MP3");
    out.trackFiles.append(resolveCdListPath(cueFolder, name));
    const QString virtualName = QStringLiteral("track%1.%2")
                                    .arg(out.trackFiles.size(), 2, 10, QLatin1Char('0'))
                                    .arg(mp3 ? QStringLiteral("wav") : suffixAsWritten(name));
    out.virtualTracks.append({virtualName, out.trackFiles.last(), mp3});
    const QByteArray line = "FILE \"" + virtualName.toUtf8() + "\" " + (mp3 ? QByteArrayLiteral("WAVE") : type.toUtf8());
    if (coreReadsRewrite && checkCueCoreLine(line) != CueCoreLine::Fits)
        return fileLineTooLong(error);
    out.sheet += line + '\n';
    out.hasMp3 = out.hasMp3 || mp3;
    return true;
}

bool namesMp3Track(const QList<QByteArray>& lines)
{
    for (const QByteArray& raw : lines) {
        const QRegularExpressionMatch match = filePattern().match(QString::fromUtf8(raw).trimmed());
        if (match.hasMatch() && match.captured(3).compare(QLatin1String("MP3"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

CueCoreLine checkCueCoreLine(const QByteArray& line)
{
    if (line.size() > kCoreLineLimit)
        return CueCoreLine::TooLong;
    const QString trimmed = QString::fromUtf8(line).trimmed();
    if (!looksLikeFileLine(trimmed))
        return CueCoreLine::Fits;
    const QRegularExpressionMatch match = filePattern().match(trimmed);
    return match.hasMatch() && checkCueTrackName(fileLineName(match), nullptr) ? CueCoreLine::Fits
                                                                                : CueCoreLine::UncheckedFile;
}

bool rewriteCueSheet(const QByteArray& text, const QString& cueFolder, CueSheetRewrite& out, QString* error)
{
    out = CueSheetRewrite();
    const QList<QByteArray> lines = text.split('\n');
    const bool coreReadsRewrite = namesMp3Track(lines);
    for (const QByteArray& raw : lines) {
        const QString trimmed = QString::fromUtf8(raw).trimmed();
        const QRegularExpressionMatch match = filePattern().match(trimmed);
        if (!match.hasMatch()) {
            if (looksLikeFileLine(trimmed))
                return refuseCueTrackName(trimmed.mid(4).trimmed(), error);
            // The rewritten sheet keeps the line's own bytes: a line in a
            // legacy encoding reaches the core as the file has it.
            const QByteArray line = raw.trimmed();
            if (checkCueCoreLine(coreReadsRewrite ? line : raw) != CueCoreLine::Fits)
                return failText(error, "Слишком длинная строка в CUE (предел ядра — 127 байт).");
            out.sheet += line + '\n';
            continue;
        }
        if (!rewriteFileLine(raw, match, coreReadsRewrite, cueFolder, out, error))
            return false;
    }
    if (out.trackFiles.isEmpty() || out.trackFiles.size() > kMaximumTracks)
        return fail(error, firstDataTrackText());
    static const QRegularExpression dataTrack(QStringLiteral(R"(TRACK\s+0?1\s+MODE[12]/)"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!dataTrack.match(QString::fromUtf8(text)).hasMatch())
        return fail(error, firstDataTrackText());
    return true;
}
