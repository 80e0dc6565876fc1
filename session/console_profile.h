#pragma once

#include <QMetaType>

// The hardware profile of a loaded game, sent with gameLoaded: the input
// family of its console.
enum class ConsoleProfile : qint32 {
    MegaDrive = 0,
    MasterSystem = 1,
    GameGear = 2,
    Sg1000 = 3,
    Pico = 4,
};

Q_DECLARE_METATYPE(ConsoleProfile)
