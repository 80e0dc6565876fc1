#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

// One control of a script panel. Controls form one flat list in definition
// order; a container comes before its children, which name it by index.
struct ScriptPanelControl {
    enum Type : qint32 {
        Row = 0,
        Group = 1,
        Label = 2,
        Button = 3,
        Checkbox = 4,
        Text = 5,
        Number = 6,
        Select = 7,
        Graph = 8,
    };

    // 1 to 64 printable ASCII characters; empty only for a row or group.
    QString id;
    QString text;
    // Index of the containing row or group, -1 at top level.
    qint32 parent = -1;
    qint32 type = Row;
    // bool, int, double or QString by type; invalid for rows and groups.
    QVariant value;
    QStringList items;
    QList<double> graph;
    double min = 0.0;
    double max = 100.0;
    double step = 1.0;
    bool enabled = true;
};

// The published part of a panel. Script id, serial and panel id are its key.
struct ScriptPanelState {
    qint64 scriptId = 0;
    qint64 scriptSerial = 0;
    qint64 panelId = 0;
    // The last click or change the host accepted, 0 at creation.
    qint64 lastEventSequence = 0;
    QString title;
    QList<ScriptPanelControl> controls;

    // The control with the id, compared exactly, or -1.
    qsizetype indexOf(const QString& id) const;
    // False when the control or a container above it is disabled.
    bool acceptsUserEvents(qsizetype index) const;
};

// Every script's panels as the GUI receives them.
struct ScriptUiState {
    // Counted up on every change of a panel's definition or content.
    quint64 generation = 0;
    // Counted up on every timeline change; events of an older one are void.
    quint64 epoch = 0;
    // Scripts in the runtime's order, panels in creation order.
    QList<ScriptPanelState> panels;
};

Q_DECLARE_METATYPE(ScriptUiState)
