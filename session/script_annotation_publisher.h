#pragma once

#include "scripting/script_annotations.h"

#include <QHash>

class CoreDebugAccess;
class EmulationSession;
class ScriptHost;

// Hands the scripts' labels and watches to the debugger windows whenever
// the host's annotation generation moved. Each label is bound to its
// physical place before it leaves; the place of a label id is asked of the
// core once and kept while the label stays where it is. Emulation thread.
class ScriptAnnotationPublisher {
public:
    // Stores the lists in the session and announces them when they changed.
    void publish(const ScriptHost& host, const CoreDebugAccess& access, EmulationSession& session);

private:
    struct BoundLabel {
        quint32 console = 0;
        quint32 cpu = 0;
        quint32 address = 0;
        quint64 location = 0;
    };

    void bindLocations(QList<ScriptLabel>& labels, const CoreDebugAccess& access);

    quint64 m_publishedGeneration = 0;
    QHash<quint32, BoundLabel> m_locations;
};
