#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

// How a screenshot is written: "jpeg" in "screenshot/format" selects JPEG
// at quality 95, anything else PNG.
struct ScreenshotFormat {
    QString suffix;
    QByteArray writerFormat;
    // -1 for the writer's default.
    int quality = -1;
};

ScreenshotFormat screenshotFormat(const QString& setting);

// "<title>_yyyy-MM-dd_HH-mm-ss-zzz" for a game title, in local time.
QString screenshotStem(const QString& gameTitle, const QDateTime& time);

// Writes image into folder (which must exist) under the first free name of
// stem, stem-1 … stem-999 with the format's suffix; never replaces a file.
// Returns the path written, or empty with the reason in error (a file
// that could not be written is removed again).
QString writeScreenshotFile(const QImage& image, const QString& folder, const QString& stem,
                            const ScreenshotFormat& format, QString* error);
