#pragma once

#include <QMetaType>
#include <QString>

// One command of the TAS editor, copied into a shared pointer for its trip to
// the emulation thread.
struct TasCommand {
    enum Kind : qint32 {
        NewProject = 0,
        ImportMovie = 1,
        CloseProject = 2,
        ViewWindow = 3,
        Seek = 4,
        Stop = 5,
        Play = 6,
        RecordOver = 7,
        Step = 8,
        BeginEditGroup = 9,
        EndEditGroup = 10,
        SetButtons = 11,
        SetInputField = 12,
        InsertFrames = 13,
        DeleteFrames = 14,
        ClearInput = 15,
        Copy = 16,
        Paste = 17,
        ShiftButtons = 18,
        Undo = 19,
        Redo = 20,
        ExportMovie = 21,
        SaveProject = 22,
        OpenProject = 23,
        SetMarker = 24,
        DeleteMarker = 25,
        NewVariant = 26,
        SwitchVariant = 27,
        DeleteVariant = 28,
        Autosave = 29,
        RepeatRange = 30,
        Truncate = 31,
    };

    qint32 kind = 0;
    // First frame of a range, target frame, marker frame, variant id, or the
    // first row of the view window.
    quint64 frame = 0;
    // Frames of a range (1 when unused), or rows of the view window.
    quint64 count = 1;
    // View window request number (kind 3), else 0.
    quint64 sequence = 0;
    // On/off, step direction (as signed), field value, shift or copies.
    quint64 value = 0;
    quint32 port = 0;
    quint16 mask = 0;
    quint32 field = 0;
    // File path, marker text or variant name.
    QString text;
};

Q_DECLARE_METATYPE(TasCommand)
