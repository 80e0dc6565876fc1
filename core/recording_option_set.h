#pragma once

#include "core/core_host_types.h"

#include <QJsonObject>
#include <QString>

class CoreHost;
struct RecordingSetUp;

// A recording's option set put in force over the host's own settings, and
// the host's set given back. The first recording's set saves the host's
// options, Firecore DMC/PCM value, checksum choice, ports and multitap kind;
// a later one while it is in force saves nothing more.
class RecordingOptionSet {
public:
    explicit RecordingOptionSet(CoreHost& host) : m_host(host) {}

    // Checks the description against the running game, puts its set in
    // force and power-cycles. False with one message on a mismatch.
    bool applyRecordingIdentity(const QJsonObject& description, QString* error);
    // Gives the host's own set back; never fails. keepRunningHardware keeps,
    // while a game runs, the load-time options in force until the next
    // power cycle with the settings.
    bool restoreHostSet(QString* error, bool keepRunningHardware);
    // A netplay client's check of the host's description: the link cable as
    // the host has it, the network state digest, then the description.
    bool checkNetworkCompatibility(const QJsonObject& description, QString* error);

private:
    void saveHostSet();
    void imposeSetUp(const RecordingSetUp& setUp);
    bool selectRecordedDisc(int index, bool& changed, QString* error);
    void reselectDisc(int previous);
    bool forceRecordedRegion(const RecordingSetUp& setUp, QString* error);
    void carryUserOptions(bool keepRunningHardware);
    void giveBackOptions(const CoreOptionMap& saved);
    void putBackMultitap(quint32 kind);

    CoreHost& m_host;
};
