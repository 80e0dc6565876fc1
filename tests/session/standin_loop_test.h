#pragma once

#include "session_test_support.h"

#include "scripting/script_command.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"

#include <QFile>

#include <memory>
#include <vector>

// A held session on the stand-in core with a run loop on the test thread;
// derived fixtures connect their watchers in SetUp after this one's.
class StandInLoopTest : public HeldSessionTest {
protected:
    QString corePath() const override { return QString::fromStdString(StandInModule::pathOf("vcstandin")); }

    void SetUp() override
    {
        ASSERT_TRUE(module.isOpen());
        HeldSessionTest::SetUp();
        holdEmulationThread();
        loop = std::make_unique<SessionRunLoop>(*session);
    }

    void TearDown() override
    {
        loop.reset();
        HeldSessionTest::TearDown();
    }

    static SessionCommand command(qint32 kind, qint32 intArg = 0)
    {
        SessionCommand record;
        record.kind = kind;
        record.intArg = intArg;
        return record;
    }

    void execute(SessionCommand record) { loop->executeCommand(record); }

    // Writes a toy cartridge into the data folder; its path.
    QString writeGame(const QString& name, bool saveRam = false)
    {
        vcstandin::RomRecipe recipe;
        if (saveRam)
            recipe.header.flags = vcstandin::ToyHeader::kSaveRam;
        const QString path = data.filePath(name);
        EXPECT_TRUE(vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe));
        return path;
    }

    // Binds the core and loads a toy cartridge into it directly, named
    // "toy.md", with the pacer started.
    void loadToyGame(const vcstandin::RomRecipe& recipe = {})
    {
        QString error;
        ASSERT_TRUE(loop->coreHost.load(&error)) << error.toStdString();
        rom = vcstandin::buildToyRom(recipe);
        const retro_game_info game {"toy.md", rom.data(), rom.size(), nullptr};
        ASSERT_TRUE(loop->coreHost.loadCoreGame(game));
        loop->restartPacing();
    }

    // The identity a start state names, as a full game load gives it.
    void nameGameIdentity()
    {
        loop->coreHost.coreFileDigest = QByteArray(32, '\1');
        loop->coreHost.contentDigest = QByteArray(32, '\2');
        loop->coreHost.recordingContractDigest = QByteArray(32, '\3');
    }

    // Runs the Lua command that starts source as script id ("s<id>.lua").
    void executeScriptStart(qint64 id, const QByteArray& source)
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
    }

    // One core frame with the scripts' passes around it.
    void runScriptedFrame()
    {
        EXPECT_TRUE(loop->prepareFrameInput());
        loop->coreHost.runFrame(true, true);
        loop->scriptBridge.afterFrame();
        loop->scriptBridge.runControls();
    }

    StandInModule module;
    std::unique_ptr<SessionRunLoop> loop;
    std::vector<uint8_t> rom;
    QObject context;
};
