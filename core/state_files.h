#pragma once

#include "core/core_host_types.h"

#include <QByteArray>
#include <QString>

#include <functional>

class CoreHost;

// State files ("VCSTATE1") of the loaded game: the slots and files the user
// chose, with the achievement progress and the script timeline the session
// hooks in. Each fails with one translated message in error; a load never
// changes the file, and a load that fails before the core restore leaves
// the machine as it was.
class StateFiles {
public:
    explicit StateFiles(CoreHost& host) : m_host(host) {}

    // Slots 0 to 9, written under "<path>.lock" with the previous file kept
    // as "<path>.bak".
    bool saveSlot(int slot, QString* error);
    // A file the user chose, without lock or backup.
    bool saveFile(const QString& path, QString* error);
    bool loadFile(const QString& path, QString* error, StateLoadStatus* status);
    bool loadSlot(int slot, QString* error, StateLoadStatus* status);

    // Installed by the session.
    std::function<QByteArray()> achievementProgressProvider;
    std::function<void(const QByteArray&)> achievementProgressConsumer;
    std::function<QByteArray()> scriptTimelineProvider;
    std::function<bool(const QByteArray&)> scriptTimelineValidator;
    std::function<void(const QByteArray&)> scriptTimelineConsumer;

private:
    bool write(const QString& path, QString* error, bool lockedSlot);
    bool read(const QString& path, QByteArray* bytes, QString* error, StateLoadStatus* status);
    bool applyFmEngine(QString* error);

    CoreHost& m_host;
};
