#pragma once

#include "session/emulation_session.h"
#include "support/standin_module.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <atomic>

// Keeps frame at the frame the stand-in's machine stands at after each
// published picture, read on the emulation thread.
inline void trackStandInFrame(EmulationSession& session, StandInModule& standIn, std::atomic<quint64>& frame)
{
    QObject::connect(
        &session, &EmulationSession::videoFrame, &session,
        [&standIn, &frame] { frame.store(QByteArray::fromStdString(standIn.query("frame")).toULongLong()); },
        Qt::DirectConnection);
}

// Collects the session's errors, notices and completions as they reach the
// GUI thread.
inline void collectSessionMessages(EmulationSession& session, QObject* context, QStringList& messages)
{
    for (auto signal : {&EmulationSession::errorOccurred, &EmulationSession::actionNotice,
                        &EmulationSession::actionCompleted})
        QObject::connect(&session, signal, context, [&messages](const QString& text) { messages << text; });
}
