#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Value types a console keeps beside its core module.

// Core options: key to value, both UTF-8, ordered byte-wise by key.
using CoreOptionMap = QMap<QByteArray, QByteArray>;
// Declared options: key to the values the core allows, in its order.
using DeclaredOptionMap = QMap<QByteArray, QList<QByteArray>>;

// One controller port as the host sets it up and fills it each frame.
struct ControllerPort {
    bool connected = false;
    bool sixButton = true;
    int deviceKind = 0; // PortDeviceKind: 0 pad … 6 Sports Pad
    quint32 padButtons = 0; // bit n: libretro joypad button n
};

// A light gun, mouse or analog device of ports 0 to 2.
struct PointerRecord {
    qint16 x = 0;
    qint16 y = 0;
    quint8 offScreen = 1;
};

// What the core's debug view can hide and mute.
struct DebugCapabilities {
    quint32 layers = 0;
    quint64 channels = 0;
    bool firecoreInspection = false;
};

// One opened Sega CD disc, as far as the console reads it.
struct CdImage {
    QString imagePath;
    QByteArray corePath;
    int region = 0; // 0 unknown, 1 Japan, 2 USA, 3 Europe
    bool is32xDisc = false;
};
