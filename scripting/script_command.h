#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMetaType>
#include <QString>

// A start, stop or stop-all command of the scripts window, shared read-only
// on its way to the emulation thread.
struct ScriptCommand {
    enum Kind : qint32 {
        Start = 0,
        Stop = 1,
        StopAll = 2,
    };

    qint32 kind = Start;
    qint64 scriptId = 0;
    QString path;
    QByteArray source;
    // Prepared images by the name the script's directive gave them.
    QHash<QString, QImage> images;
    // The scripts context the command was made for; 0 takes the session's
    // current one.
    quint64 contextGeneration = 0;
    // Filled by the session when it executes a start command.
    QString storageRoot;
    QString storageIdentity;
};

Q_DECLARE_METATYPE(ScriptCommand)
