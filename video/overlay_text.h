#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <QtGlobal>

// The first limit UTF-16 units of text, untrimmed.
QString cutToUnits(const QString& text, qsizetype limit);

// At most two lines of text no wider than maxWidth: words are wrapped,
// a word wider than a line is elided, and a text that does not fit ends in
// an ellipsis.
QStringList wrapOverlayText(const QString& text, const QFontMetrics& metrics, int maxWidth);

// "H:MM:SS.mmm" of a run time in microseconds; hours are not padded.
QString formatRunTime(quint64 microseconds);

// "HH:MM:SS" of a frame count at fps frames per second; hours take as many
// digits as they need.
QString formatMovieTime(quint64 frames, double fps);

// "MM:SS.t" of a duration in milliseconds; negative counts as 0.
QString formatRewindTime(qint64 milliseconds);

// The rate with one digit after the decimal point.
QString formatEmulationFps(double framesPerSecond);
