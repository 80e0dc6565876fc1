#pragma once

// What the X server shows: the root window captured by xwd (a separate
// client, so every window and child window is seen as composed on the
// screen) and decoded into an RGB32 image.
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cstring>

// Decodes an xwd dump of a TrueColor ZPixmap; null on any other layout.
inline QImage decodeXwd(const QByteArray& dump)
{
    constexpr int kHeaderWords = 25;
    if (dump.size() < kHeaderWords * 4)
        return {};
    const auto word = [&dump](int index) {
        return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(dump.constData()) + index * 4);
    };
    const quint32 headerSize = word(0);
    const quint32 format = word(2);
    const quint32 width = word(4);
    const quint32 height = word(5);
    const quint32 byteOrder = word(7);
    const quint32 bitsPerPixel = word(11);
    const quint32 bytesPerLine = word(12);
    const quint32 colours = word(19);
    const quint32 pixelBytes = bitsPerPixel / 8;
    const qint64 offset = qint64(headerSize) + qint64(colours) * 12;
    if (format != 2 || byteOrder != 0 || (pixelBytes != 3 && pixelBytes != 4) || width == 0 || height == 0
        || width > 16384 || height > 16384 || bytesPerLine < width * pixelBytes
        || offset + qint64(bytesPerLine) * height > dump.size())
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const uchar*>(dump.constData() + offset + qint64(y) * bytesPerLine);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            const uchar* pixel = source + x * pixelBytes;
            target[x] = qRgb(pixel[2], pixel[1], pixel[0]);
        }
    }
    return image;
}

// Starts xwd on the root window of display (by default the one of
// DISPLAY); finishRootCapture collects the picture, so that the capture can
// run while this process is busy.
inline void startRootCapture(QProcess& xwd, const QString& display = {})
{
    QStringList arguments;
    if (!display.isEmpty())
        arguments << QStringLiteral("-display") << display;
    arguments << QStringLiteral("-root") << QStringLiteral("-silent");
    xwd.start(QStringLiteral("xwd"), arguments);
}

// The picture of an xwd that has finished; null when it failed.
inline QImage capturedPicture(QProcess& xwd)
{
    if (xwd.exitStatus() != QProcess::NormalExit || xwd.exitCode() != 0)
        return {};
    return decodeXwd(xwd.readAllStandardOutput());
}

inline QImage finishRootCapture(QProcess& xwd)
{
    return xwd.waitForFinished(20000) ? capturedPicture(xwd) : QImage();
}

inline QImage captureRootWindow()
{
    QProcess xwd;
    startRootCapture(xwd);
    return finishRootCapture(xwd);
}

// Saves picture as a PNG file under test-screens/ for a person to look at,
// whole or not at all: parallel runs write the same files.
inline bool saveTestScreen(const QImage& picture, const QString& name)
{
    const QString folder = QStringLiteral(VC_BIN_DIR "/../test-screens");
    QDir().mkpath(folder);
    QSaveFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit();
}
