/*
 * Gives script tests a ScriptHost over a CoreHost that is merely marked as having a game loaded.
 * The host learns about the hardware through a probe, and the probe answers from the fixture's own
 * fields, so a test shapes the machine by changing them. The helpers start a script or raise an
 * event, then take the messages out of the host, so each result holds what came since the last
 * take.
 */
#pragma once

#include "core/core_host.h"
#include "scripting/script_command.h"
#include "scripting/script_host.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A host on a console without a core: one console with a 68000, a Z80 and
// an SSP1601, and port devices the test sets.
struct ScriptHostFixture : ::testing::Test {
    // Declared before coreHost, which needs its path during construction; members are built in
    // declaration order.
    QTemporaryDir directory;
    CoreHost coreHost {QString(), directory.path()};
    ScriptHost host;
    PortInputSnapshot ports {};
    quint32 consoles = 1;

    ScriptHostFixture()
    {
        coreHost.gameLoaded = true;
        coreHost.gamePath = QStringLiteral("/games/toy.md");
        // Both lambdas read the fixture when called, so a new value in consoles or ports shows at
        // the next probe.
        host.setHardwareProbe({[this](CoreHost&) { return hardware(); }, [this](CoreHost&) { return ports; }});
        host.setContext(true, true, true, true, true);
    }

    ScriptHardwareSnapshot hardware() const
    {
        ScriptHardwareSnapshot snapshot;
        snapshot.gamePath = coreHost.gamePath;
        snapshot.consoleCount = consoles;
        for (quint32 i = 0; i < consoles; ++i) {
            readInspectionIdentity(snapshot.consoles[i]);
            snapshot.consoles[i].cpus = {{1, 24, 7, 0, QStringLiteral("68000")}, {2, 16, 7, 0, QStringLiteral("Z80")},
                                         {32, 16, 7, 1, QStringLiteral("SSP1601")}};
        }
        return snapshot;
    }

    static ScriptCommand command(qint64 id, const QByteArray& source, qint32 kind = ScriptCommand::Start)
    {
        ScriptCommand start;
        start.kind = kind;
        start.scriptId = id;
        start.path = QStringLiteral("script%1.lua").arg(id);
        start.source = source;
        return start;
    }

    QList<ScriptMessage> start(qint64 id, const QByteArray& source)
    {
        host.startScript(command(id, source), coreHost);
        return host.takeMessages();
    }

    // The event carries the counter as it stands and the increment follows, so consecutive calls
    // report consecutive frames.
    QList<ScriptMessage> frame(int kind = FrameEvent)
    {
        host.collectOverlays(kind, coreHost, coreHost.frameCounter, 0);
        ++coreHost.frameCounter;
        return host.takeMessages();
    }

    static QStringList texts(const QList<ScriptMessage>& messages)
    {
        QStringList list;
        for (const ScriptMessage& message : messages)
            list.append(message.text);
        return list;
    }
};
