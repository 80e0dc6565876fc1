/*
 * Hands the script's debug annotations from the host to whoever reads the session, but only when
 * the host's generation number has moved. publish binds labels to locations, stores the set under
 * scriptResultsLock and signals; scriptAnnotations takes a copy and rearms the signal.
 */
#include "session/script_annotation_publisher.h"

#include "core/core_debug_access.h"
#include "scripting/script_host.h"
#include "session/emulation_session.h"

#include <QMutexLocker>

void ScriptAnnotationPublisher::publish(const ScriptHost& host, const CoreDebugAccess& access,
                                        EmulationSession& session)
{
    if (host.annotationGeneration == m_publishedGeneration)
        return;
    ScriptAnnotations annotations = host.collectDebugAnnotations();
    bindLocations(annotations.labels, access);
    m_publishedGeneration = host.annotationGeneration;
    bool signal = false;
    {
        const QMutexLocker locker(&session.scriptResultsLock);
        session.publishedAnnotations = std::move(annotations);
        // A set not yet fetched is replaced without a second signal.
        signal = !std::exchange(session.scriptAnnotationsWaiting, true);
    }
    // Emitted after the lock is released, so a directly connected receiver can call
    // scriptAnnotations, which takes the same lock.
    if (signal)
        emit session.scriptAnnotationsReady();
}

void ScriptAnnotationPublisher::bindLocations(QList<ScriptLabel>& labels, const CoreDebugAccess& access)
{
    QHash<quint32, BoundLabel> bound;
    bound.reserve(labels.size());
    for (ScriptLabel& label : labels) {
        const auto cached = m_locations.constFind(label.id);
        if (cached != m_locations.cend() && cached->console == label.console && cached->cpu == label.cpu
            && cached->address == label.address) {
            label.location = cached->location;
        } else {
            DebugLocationRecord place;
            // Source 3 and offset 16 pack to 0x300000010.
            if (access.resolveDebugLocation(label.console, label.cpu, label.address, place))
                label.location = (quint64(place.source) << 32) | place.offset;
        }
        bound.insert(label.id, {label.console, label.cpu, label.address, label.location});
    }
    // Replacing the cache drops labels that are gone from the current set.
    m_locations = std::move(bound);
}

ScriptAnnotations EmulationSession::scriptAnnotations()
{
    const QMutexLocker locker(&scriptResultsLock);
    scriptAnnotationsWaiting = false;
    return publishedAnnotations;
}
