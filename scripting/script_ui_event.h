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

    // The panel's key.
    qint64 scriptId = 0;
    qint64 scriptSerial = 0;
    qint64 panelId = 0;
    // From the panel manager's counter, at least 1.
    qint64 sequence = 0;
    // The ui epoch of the panel state the GUI showed.
    quint64 epoch = 0;
    // The control's id; empty for a close.
    QString control;
    qint32 kind = Close;
    // The new value of a change; invalid for a click or close.
    QVariant value;
};

Q_DECLARE_METATYPE(ScriptUiEvent)
