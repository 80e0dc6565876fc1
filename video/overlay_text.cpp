/*
 * Fits and formats the short texts of an overlay. Text wrapping works purely from the metrics
 * passed in, so these must belong to the font that later draws the lines. The time formatters use
 * integer division and drop the remainder, so a shown time never runs ahead of the real one. No
 * state is kept between calls.
 */
#include "video/overlay_text.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaximumLines = 2;

QString twoDigits(quint64 value)
{
    // Two is a minimum width: 7 gives "07" while 123 stays "123".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString cutToUnits(const QString& text, qsizetype limit)
{
    return text.size() > limit ? text.left(limit) : text;
}

QStringList wrapOverlayText(const QString& text, const QFontMetrics& metrics, int maxWidth)
{
    const QString simplified = text.simplified();
    const QStringList words = simplified.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    QString current;
    for (const QString& word : words) {
        const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(candidate) <= maxWidth) {
            current = candidate;
            continue;
        }
        if (!current.isEmpty()) {
            lines.append(current);
            current.clear();
        }
        // Both lines are full and a word is left over. As current was just cleared, nothing is
        // appended after the loop, and the length check below finds the cut.
        if (lines.size() == kMaximumLines)
            break;
        current = metrics.horizontalAdvance(word) > maxWidth ? metrics.elidedText(word, Qt::ElideRight, maxWidth)
                                                              : word;
    }
    if (!current.isEmpty() && lines.size() < kMaximumLines)
        lines.append(current);
    // Only a blank text gets here, as it has no words.
    if (lines.isEmpty())
        return {metrics.elidedText(text, Qt::ElideRight, maxWidth)};
    // Joined lines shorter than the simplified text mean that something was dropped. The ellipsis
    // is added before eliding, so it appears even when the second line itself would fit.
    if (lines.size() == kMaximumLines && (lines[0] + QLatin1Char(' ') + lines[1]).size() < simplified.size())
        lines[1] = metrics.elidedText(lines[1] + QChar(0x2026), Qt::ElideRight, maxWidth);
    return lines;
}

QString formatRunTime(quint64 microseconds)
{
    // For example, 3723004000 gives 1 hour, 2 minutes, 3 seconds and 4 milliseconds:
    // "1:02:03.004".
    const quint64 hours = microseconds / 3600000000ULL;
    const quint64 minutes = (microseconds / 60000000ULL) % 60;
    const quint64 seconds = (microseconds / 1000000ULL) % 60;
    const quint64 milliseconds = (microseconds / 1000ULL) % 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours)
        .arg(twoDigits(minutes), twoDigits(seconds))
        .arg(milliseconds, 3, 10, QLatin1Char('0'));
}

QString formatMovieTime(quint64 frames, double fps)
{
    const quint64 seconds = quint64(std::trunc(double(frames) / fps));
    return QStringLiteral("%1:%2:%3").arg(twoDigits(seconds / 3600), twoDigits((seconds / 60) % 60),
                                          twoDigits(seconds % 60));
}

QString formatRewindTime(qint64 milliseconds)
{
    // Tenths are cut, not rounded: 65430 gives "01:05.4".
    const quint64 t = quint64(std::max<qint64>(milliseconds, 0));
    return QStringLiteral("%1:%2.%3").arg(twoDigits(t / 60000), twoDigits((t / 1000) % 60)).arg((t / 100) % 10);
}

QString formatEmulationFps(double framesPerSecond)
{
    return QString::number(framesPerSecond, 'f', 1);
}
