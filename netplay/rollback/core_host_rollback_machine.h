/*
 * Declares a thin adapter that answers a rollback session's calls from a CoreHost and has no state
 * of its own besides the reference to it.
 */
#pragma once

#include "netplay/rollback/rollback_machine.h"

class CoreHost;

// The rollback session's console on the primary CoreHost.
class CoreHostRollbackMachine : public RollbackMachine {
public:
    explicit CoreHostRollbackMachine(CoreHost& coreHost)
        : m_coreHost(coreHost)
    {
    }

    bool picoGame() const override;
    QJsonObject description() const override;
    double framesPerSecond() const override;
    QByteArray saveState() override;
    bool loadState(const QByteArray& state, QString& error) override;
    void runHiddenFrame(const FrameInput& input, bool renderVideo) override;
    bool achievementSnapshot(QByteArray& snapshot) override;
    bool linked() const override;
    const QImage& frameImage(int console) const override;
    double aspectRatio(int console) const override;
    PortInputSnapshot portInputs() override;
    bool tallVideo() override;

private:
    // Not owned, and fixed at construction: the host has to live at least as long as this object.
    CoreHost& m_coreHost;
};
