#pragma once

#include "standin_loop_test.h"

#include "core/core_debug_access.h"
#include "scripting/script_command.h"

// Scripts started in a run loop on the test thread with the stand-in's toy
// game: their domains, bytes and lag frames.
class ScriptApiTest : public StandInLoopTest {
protected:
    void SetUp() override
    {
        StandInLoopTest::SetUp();
        loadToyGame();
        // The identity a start state names, as a full game load gives it.
        loop->coreHost.coreFileDigest = QByteArray(32, '\1');
        loop->coreHost.contentDigest = QByteArray(32, '\2');
        loop->coreHost.recordingContractDigest = QByteArray(32, '\3');
    }

    QStringList start(qint64 id, const QByteArray& source)
    {
        auto command = std::make_shared<ScriptCommand>();
        command->scriptId = id;
        command->path = QStringLiteral("s%1.lua").arg(id);
        command->source = source;
        SessionCommand record;
        record.kind = CommandKind::Script;
        record.script = command;
        record.wideArg = session->scriptsContextCounter();
        loop->scriptBridge.executeCommand(record);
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
        EXPECT_TRUE(loop->prepareFrameInput());
        loop->coreHost.runFrame(true, true);
        loop->scriptBridge.afterFrame();
        loop->scriptBridge.runControls();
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
