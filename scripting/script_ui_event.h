#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

// One user action on a script panel: a close, a click or a value change.
struct ScriptUiEvent {
    enum Kind : qint32 {
        Close = 0,
        Click = 1,
        Change = 2,
    };

    // The three numbers that identify the panel.
    quint64 scriptId = 0;
    quint64 scriptSerial = 0;
    quint64 panelId = 0;
    // Counted up by the panel manager for every event.
    quint64 sequence = 0;
    // The panel manager's UI generation.
    quint64 epoch = 0;
    QString control;
    qint32 kind = Close;
    QVariant value;
};

Q_DECLARE_METATYPE(ScriptUiEvent)
