#pragma once

#include "cheats/cheat_entry.h"
#include "core/core_host_types.h"

#include <QJsonObject>
#include <QString>

#include <array>

class CoreHost;

// What a checked recording description puts in force on the host.
struct RecordingSetUp {
    CoreOptionMap options;
    bool firecoreDmcPcm = false;
    bool autoFixChecksum = false;
    bool linkCable = false;
    std::array<bool, 8> connected {};
    std::array<bool, 8> sixButton {};
    std::array<quint32, 8> kinds {};
    quint32 adapter = 0;
    CheatList cheats;
    int discIndex = 0;
    // The recording's frame rate, 0 when it has none.
    double frameRate = 0;
    bool regionAuto = false;
};

// The checks of a recording description against the loaded game, the core
// and the installed files. They change nothing on the host; warning gets
// the lines about a possible desynchronisation.
class RecordingCompatibility {
public:
    explicit RecordingCompatibility(CoreHost& host) : m_host(host) {}

    bool check(const QJsonObject& description, RecordingSetUp& setUp, QString& warning, QString* error);

private:
    bool checkStructure(const QJsonObject& description, QString* error) const;
    bool checkGame(const QJsonObject& description, QString* error) const;
    bool checkCore(const QJsonObject& description, QString& warning, QString* error) const;
    bool checkBios(const QJsonObject& description, QString* error) const;
    bool checkDisc(const QJsonObject& description, RecordingSetUp& setUp, QString* error) const;
    bool takeOptions(const QJsonObject& description, RecordingSetUp& setUp, QString& warning, QString* error) const;
    bool takeControllers(const QJsonObject& description, RecordingSetUp& setUp, QString* error) const;
    bool checkTopology(const QJsonObject& description, const RecordingSetUp& setUp, QString* error) const;
    bool takeCheats(const QJsonObject& description, RecordingSetUp& setUp, QString* error) const;

    CoreHost& m_host;
};
