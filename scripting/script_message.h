#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One status or log line of a script, as the scripts window shows it.
struct ScriptMessage {
    enum Kind : qint32 {
        Running = 0,
        Stopped = 1,
        Error = 2,
        Log = 3,
    };

    quint64 scriptId = 0;
    QString path;
    qint32 kind = Running;
    QString text;
    qint32 line = 0;
};

Q_DECLARE_METATYPE(ScriptMessage)

// Appends to a list of at most limit messages. When it is full, a new Log
// line is dropped if dropNewLog is set; otherwise the oldest Log line goes,
// or the oldest message when there is none.
void appendBoundedMessage(QList<ScriptMessage>& list, ScriptMessage message, qsizetype limit, bool dropNewLog);
