#pragma once

#include "media/qt_printers.h"
#include "tests/ui/recording_session_port.h"
#include "tests/ui/scripted_prompts.h"
#include "ui/main_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A main window on an idle session whose commands a RecordingSessionPort
// takes and whose questions ScriptedPrompts answers.
class WindowFixture : public ::testing::Test {
protected:
    QTemporaryDir data;
    EmulationSession emulation {QStringLiteral("/nonexistent/core.so"), data.path()};
    RecordingSessionPort port {&emulation};
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;

    QString settingsPath() const { return QDir(data.path()).filePath(QStringLiteral("settings.ini")); }

    // Writes key=value pairs into settings.ini before the window exists.
    void writeSettings(const QVariantMap& values) const
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }

    QVariant storedSetting(const QString& key) const
    {
        return QSettings(settingsPath(), QSettings::IniFormat).value(key);
    }

    MainWindow& createWindow(bool smokeTest = false)
    {
        window = std::make_unique<MainWindow>(port, prompts, data.path(), smokeTest);
        return *window;
    }

    // A file of the given size in the data folder.
    QString writeFile(const QString& name, qint64 size = 1024) const
    {
        const QString path = QDir(data.path()).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(size, '\x11'));
        return path;
    }

    // The entry whose text before a tab is text, searched through every menu.
    QAction* action(const QString& text) const
    {
        for (QAction* candidate : window->findChildren<QAction*>()) {
            if (candidate->text().section(QLatin1Char('\t'), 0, 0) == text)
                return candidate;
        }
        return nullptr;
    }

    QMenu* topMenu(const QString& title) const
    {
        for (QAction* entry : window->menuBar()->actions()) {
            if (entry->menu() && entry->text() == title)
                return entry->menu();
        }
        return nullptr;
    }

    // The session loaded a game: the flag first, then the report.
    void loadGame(const QString& path, const QString& contentName, ConsoleProfile profile = ConsoleProfile::MegaDrive)
    {
        port.gameLoaded = true;
        emit emulation.gameLoaded(path, 60.0, contentName, profile);
    }

    void closeGame()
    {
        port.gameLoaded = false;
        emit emulation.gameClosed();
    }
};
