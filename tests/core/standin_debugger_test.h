/*
 * Starts a console with the toy game for each debugger test and applies commands directly to its
 * debugger; a failed assertion in setup skips the test body.
 */
#pragma once

#include "standin_console.h"

#include "debug/debugger_types.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/programs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The stand-in's toy game loaded with its program's labels known, and
// debugger commands applied straight to the host.
class StandInDebuggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        ASSERT_TRUE(standIn.loadGame(vcstandin::buildToyRom(vcstandin::RomRecipe {})));
        // Labels come from a separate build of the program, so this family and the ROM recipe must
        // describe the same program.
        labels = vcstandin::buildMainProgram(vcstandin::Family::MegaDrive).labels;
    }

    CoreHost& host() { return standIn.host; }

    bool apply(const DebuggerCommand& command, QString* messageOut = nullptr)
    {
        QString message;
        const bool ok = host().debugger().applyCommand(command, message);
        if (messageOut)
            *messageOut = message;
        return ok;
    }

    QTemporaryDir data;
    // Declared after the directory because its constructor takes that path, and destroyed before
    // it.
    StandInConsole standIn {data.path()};
    vcstandin::ProgramLabels labels;
};
