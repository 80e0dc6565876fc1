#pragma once

#include "standin_loop_test.h"

#include "core/core_debug_access.h"

// Scripts started in a run loop on the test thread with the stand-in's toy
// game: their domains, bytes and lag frames.
class ScriptApiTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        StandInLoopTest::SetUp();
        loadToyGame();
        nameGameIdentity();
    }

    QStringList start(qint64 id, const QByteArray& source)
    {
        executeScriptStart(id, source);
        loop->scriptBridge.runControls();
        return lines();
    }

    // Log lines and errors, in order.
    QStringList lines()
    {
        loop->scriptBridge.publish();
        QStringList texts;
        for (const ScriptMessage& message : session->takeScripts()) {
            if (message.kind != ScriptMessage::Running)
                texts.append(message.text);
        }
        return texts;
    }

    QStringList runFrame()
    {
        runScriptedFrame();
        return lines();
    }

    quint32 domainSize(quint32 id)
    {
        InspectInfoRecord record;
        EXPECT_TRUE(loop->coreHost.debugAccess().readInspectInfo(0, record));
        for (quint32 i = 0; i < record.domainCount; ++i) {
            if (record.domains[i].id == id)
                return record.domains[i].size;
        }
        return 0;
    }
};
