#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>

// What the stand-in's frame log holds for each frame: the last digest and
// the last pad words logged.
struct FrameLog {
    QMap<quint64, QByteArray> digests;
    QMap<quint64, QList<QByteArray>> pads;
};

inline FrameLog readFrameLog(const QString& path)
{
    FrameLog log;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return log;
    while (!file.atEnd()) {
        const QList<QByteArray> words = file.readLine().simplified().split(' ');
        if (words.size() < 3)
            continue;
        bool ok = false;
        const quint64 frame = words[0].toULongLong(&ok);
        if (!ok)
            continue;
        if (words[1] == "frame_digest")
            log.digests[frame] = words[2];
        else if (words[1] == "input_state" && words.size() >= 7 && words[3] == "queries" && words[4] == "pads")
            log.pads[frame] = words.mid(5);
    }
    return log;
}
