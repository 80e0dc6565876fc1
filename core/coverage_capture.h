#pragma once

#include "debug/debug_coverage_types.h"
#include "debug/debug_objects.h"

#include <QList>
#include <QString>

#include <memory>

class CoreHost;
class DebugCoverageMap;

// Code and data coverage of a primary console or its link peer: the
// coverage window's commands, the binding of the core's coverage callback
// and its re-check after the machine jumped, and the page the window
// shows. The map is created by the first start and keeps its dataset after
// a stop for the page and the export.
class CoverageCapture {
public:
    explicit CoverageCapture(CoreHost& host);
    ~CoverageCapture();

    // False with the reason (empty for an unknown kind) when refused.
    bool applyCommand(const DebugCoverageCommand& command, QString& error);
    CoverageSnapshot buildPage();

    bool isActive() const;
    // Ends capture and lets the core go; the dataset stays.
    void stop();
    // Before the link peer goes: the peer's binding is let go, and the
    // next hardware check stops a capture of the peer.
    void unbindPeer();
    // Execution jumped: the sources are verified again before the next frame.
    void markDiscontinuity();
    // Before every frame: binds again when needed, else stops with a message.
    void checkHardware();

    DebugCoverageMap* map() const { return m_map.get(); }

private:
    struct View {
        qint32 console = 0;
        quint32 source = 0;
        quint32 offset = 0;
    };

    bool start(const DebugCoverageCommand& command, QString& error);
    bool bind();
    void releaseBinding();
    CoreHost* console(qint32 index) const;
    CoreHost* targetConsole() const;
    static bool offersCoverage(const CoreHost& console);
    static QList<CoverageSourceDescriptor> listSources(CoreHost& console, quint32* reported = nullptr);
    static void release(CoreHost& console);
    void addMemoryLink(CoverageSnapshot& page, const DebugCoverageSource& source) const;

    CoreHost& m_host;
    std::unique_ptr<DebugCoverageMap, DebugObjectDeleter> m_map;
    View m_view;
};
