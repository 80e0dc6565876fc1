#pragma once

#include "core/controller_types.h"
#include "recording/movie_input.h"
#include "recording/tas_input_editor.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

// What the TAS editor shows, built on the emulation thread and handed to the
// window by value: the project's status, its marks and variants, the port
// devices and the input of the window of frames the editor asked for.
struct TasViewState {
    bool projectOpen = false;
    bool fileTaskRunning = false;
    bool seeking = false;
    bool playing = false;
    bool recordingOver = false;
    bool dirty = false;
    bool canUndo = false;
    bool canRedo = false;
    bool clipboardFilled = false;
    bool videoCurrent = false;
    quint64 frameCount = 0;
    quint64 currentFrame = 0;
    quint64 targetFrame = 0;
    quint64 inputGeneration = 0;
    quint64 windowFirst = 0;
    quint64 windowSequence = 0;
    quint64 furthestFrame = 0;
    quint64 cacheBytes = 0;
    quint64 inputBytes = 0;
    double frameRate = 60.0;
    // Status or error of the back-end, added by the session.
    QString message;
    QString projectPath;
    QString gameName;
    QJsonObject description;
    QList<TasMark> marks;
    QList<TasVariantInfo> variants;
    // Only each port's device code is set.
    PortInputSnapshot ports {};
    QList<MovieInput> rows;
};

Q_DECLARE_METATYPE(TasViewState)
