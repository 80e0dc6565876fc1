#pragma once

// The main window on a real session with the stand-in's variant
// "vcstandin-required" (the standard entry points only, as an unmodified
// core has), offscreen: what a user of such a core meets. File dialogs and
// the window's warnings go through ScriptedPrompts; a message box the
// program opens itself is read and answered as a user would.
#include "netplay/netplay_controller.h"
#include "session/emulation_session.h"
#include "testcore/fixture/rom_writer.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/scripted_prompts.h"
#include "ui/main_window.h"
#include "ui/session_port.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

class StockCoreWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = std::make_unique<EmulationSession>(
            QStringLiteral(VC_CORE_DIR "/%1_libretro.so").arg(QLatin1String(variant)), data.path());
        port = std::make_unique<SessionPort>(session.get());
        window = std::make_unique<MainWindow>(*port, prompts, data.path(), false);
        ASSERT_TRUE(showAtCorner(*window));
        QObject::connect(&boxWatch, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible()) {
                    boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
                    box->done(QMessageBox::Ok);
                }
            }
        });
        boxWatch.start(10);
    }

    void TearDown() override
    {
        boxWatch.stop();
        window.reset();
        port.reset();
        session.reset();
    }

    // Opens a game through the window and waits until the session has it.
    void openGame(const QString& path)
    {
        QSignalSpy loaded(session.get(), &EmulationSession::gameLoaded);
        window->openGame(path, true);
        ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty(); })) << prompts.warnings.join(u'\n').toStdString();
    }

    QString writeToyGame(const QString& name) const
    {
        vcstandin::RomRecipe recipe;
        const QString path = data.filePath(name);
        EXPECT_TRUE(vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe));
        return path;
    }

    QAction* action(const QString& name) const { return window->findChild<QAction*>(name); }

    // A fixture for another variant sets it in its constructor.
    const char* variant = "vcstandin-required";
    QTemporaryDir data;
    std::unique_ptr<EmulationSession> session;
    std::unique_ptr<SessionPort> port;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    QTimer boxWatch;
    QStringList boxes;
};
