#pragma once

#include <QMetaType>
#include <QString>

// What the TAS editor shows, built on the emulation thread and handed to the
// window by value.
struct TasViewState {
    bool projectOpen = false;
    bool unsavedChanges = false;
    // A notice the session adds for the editor (refusals and errors).
    QString notice;
    double frameRate = 60.0;
};

Q_DECLARE_METATYPE(TasViewState)
