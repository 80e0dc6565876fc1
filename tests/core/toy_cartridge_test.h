#pragma once

#include "core/core_host.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Tests that open toy cartridges, written into a folder of their own, on
// consoles of the stand-in core with a data folder of their own.
class ToyCartridgeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(games.isValid() && data.isValid()); }

    QString game(const QString& name, vcstandin::Family family, quint32 flags = 0, quint8 systemHw = 0) const
    {
        vcstandin::RomRecipe recipe;
        recipe.family = family;
        recipe.header.flags = flags;
        recipe.header.systemHw = systemHw;
        const QString path = games.filePath(name);
        EXPECT_TRUE(vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe));
        return path;
    }

    CoreHost console(const char* variant = "vcstandin") const
    {
        return CoreHost(QString::fromStdString(StandInModule::pathOf(variant)), data.path());
    }

    QTemporaryDir games;
    QTemporaryDir data;
};

// The memory the console's core exposes under id.
inline char* memoryOf(CoreHost& console, unsigned id)
{
    CurrentCoreHostScope scope(&console);
    return static_cast<char*>(console.coreApi.getMemoryData(id));
}
