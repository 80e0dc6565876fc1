#pragma once

#include "media/cd_image.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <array>

// Value types a console keeps beside its core module.

// Core options: key to value, both UTF-8, ordered byte-wise by key.
using CoreOptionMap = QMap<QByteArray, QByteArray>;
// Declared options: key to the values the core allows, in its order.
using DeclaredOptionMap = QMap<QByteArray, QList<QByteArray>>;
// The option value of a CD32X program-RAM cart size: "4", "8", "16", else "disabled".
QByteArray ramCartText(int size);

// The host's own settings while a recording's option set is in force.
struct HostOptionSet {
    CoreOptionMap coreOptions;
    CoreOptionMap requestedOptions;
    bool firecoreDmcPcmInUse = false;
    bool autoFixChecksum = false;
    std::array<bool, 8> connected {};
    std::array<bool, 8> sixButton {};
    std::array<quint32, 8> deviceKinds {};
    quint32 multitapKind = 0;
};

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

// The controller setup last sent to the core, so that only a change (or a
// forced send) reaches it again.
struct ControllerSendCache {
    std::array<int, 2> deviceIds {-1, -1}; // retro_set_controller_port_device of core ports 0 and 1
    quint32 multitap = 0;
    quint32 connectedMask = 0;
    quint32 sixMask = 0;
    quint32 deviceBits = 0xFFFFFFFFu;
    bool extensionInUse = false; // the controller extension has the setup
};

// What the core's debug view can hide and mute.
struct DebugCapabilities {
    quint32 layers = 0;
    quint64 channels = 0;
    bool firecoreInspection = false;
};


// What a state load reports beside its result.
enum StateLoadStatus : int {
    StateLoaded = 0,
    StateFileNotFound = 1,
    StateLoadFailed = 2,
};

// One Sega CD backup RAM image as the core exposes it: index 0 the
// internal backup RAM, 1 the RAM cartridge.
struct BramImage {
    char* data = nullptr;
    quint64 size = 0;
};
