#pragma once

#include "core/controller_types.h"
#include "netplay/rollback/frame_input.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QString>

// The console a rollback session drives: what it reads of the game when it
// starts, the states the library saves and loads, the hidden frames of a
// replay, and what previews and achievements keep of a frame. Console 1 is
// the primary one, console 2 the link cable's peer.
class RollbackMachine {
public:
    virtual ~RollbackMachine() = default;

    // A Pico game is loaded.
    virtual bool picoGame() const = 0;
    // The game's recording identity: its players and controllers.
    virtual QJsonObject description() const = 0;
    virtual double framesPerSecond() const = 0;

    virtual QByteArray saveState() = 0;
    // False with the reason in error when the state does not load.
    virtual bool loadState(const QByteArray& state, QString& error) = 0;
    // Runs one frame of input without presenting it; renderVideo draws its picture.
    virtual void runHiddenFrame(const FrameInput& input, bool renderVideo) = 0;
    // The achievements' memory snapshot of the frame just run; false when none.
    virtual bool achievementSnapshot(QByteArray& snapshot) = 0;

    virtual bool linked() const = 0;
    virtual const QImage& frameImage(int console) const = 0;
    virtual double aspectRatio(int console) const = 0;
    virtual PortInputSnapshot portInputs() = 0;
    virtual bool tallVideo() = 0;
};
