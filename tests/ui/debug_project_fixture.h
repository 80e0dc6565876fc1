#pragma once

// The main window with its debug project, a game to load and answers for
// the CPU debugger window's project submissions.
#include "debug/debug_project.h"
#include "debug/debug_project_check.h"
#include "debug/ui/cpu_debugger_dialog.h"
#include "debug/ui/debug_watch_dialog.h"
#include "tests/ui/window_fixture.h"

#include <QDir>
#include <QTest>

namespace debug_project_test {

inline const QString kBusy = QStringLiteral("Обработка проекта…");

inline DebugWatchEntry watch(quint32 offset, const QString& name, quint32 id = 0)
{
    DebugWatchEntry entry;
    entry.id = id;
    entry.domain = 2;
    entry.offset = offset;
    entry.name = name;
    return entry;
}

inline DebugProject projectFor(const QString& game)
{
    DebugProject project;
    project.game = game;
    project.watches = {watch(0x10, QStringLiteral("lives"), 1), watch(0x20, QStringLiteral("score"), 2)};
    DebugBreakpoint breakpoint;
    breakpoint.id = 1;
    breakpoint.target = 1;
    breakpoint.events = 1;
    breakpoint.first = breakpoint.last = 0x200;
    project.breakpoints = {breakpoint};
    return project;
}

class DebugProjectTest : public WindowFixture {
protected:
    void SetUp() override { createWindow(); }

    QMenu* projectMenu() const { return window->findChild<QMenu*>(QStringLiteral("debugProjectMenu")); }
    QString label() const { return projectMenu()->actions().first()->text(); }
    QAction* openAction() const { return action(QStringLiteral("Открыть проект…")); }
    QAction* saveAction() const { return action(QStringLiteral("Сохранить проект")); }
    QAction* saveAsAction() const { return action(QStringLiteral("Сохранить проект как…")); }
    QAction* watchAction() const { return window->findChild<QAction*>(QStringLiteral("debugWatchAction")); }
    CpuDebuggerDialog* debugger() const { return window->findChild<CpuDebuggerDialog*>(); }
    DebugWatchDialog* watches() const { return window->findChild<DebugWatchDialog*>(); }

    QString gamePath(const QString& name) const { return QDir(data.path()).filePath(name); }

    void loadDemo(const QString& contentName = QStringLiteral("demo.md"))
    {
        loadGame(writeFile(contentName), contentName);
    }

    QString writeProject(const QString& name, const DebugProject& project) const
    {
        const QString path = gamePath(name);
        QString error;
        EXPECT_TRUE(writeDebugProject(path, project, error)) << error.toStdString();
        return path;
    }

    // The worker's result is collected by a 100 ms poll.
    void waitForWorker() const { QTRY_VERIFY_WITH_TIMEOUT(label() != kBusy, 5000); }
    // A read project goes to the debugger window, created for it.
    void waitForApply() const { QTRY_VERIFY_WITH_TIMEOUT(debugger() != nullptr, 5000); }

    void open(const QString& path)
    {
        prompts.fileAnswers.push_back(path);
        openAction()->trigger();
    }

    // A change through the watch window, as a user adding a watch makes it.
    void addWatch(quint32 offset)
    {
        watchAction()->trigger();
        ASSERT_NE(watches(), nullptr);
        watches()->addEntry(watch(offset, QStringLiteral("w")));
    }

    // The debugger window's answer to the project it was handed: the view
    // that answers its first submission.
    void answerProjectApply(bool accepted)
    {
        DebuggerSnapshot answer;
        answer.answeredBreakpointSequence = 1;
        answer.breakpointsAccepted = accepted;
        answer.breakpointMessage = accepted ? QString() : QStringLiteral("Неверная точка остановки или условие.");
        port.debuggerViews.push_back(answer);
        emit emulation.debuggerReady();
    }

    QStringList recoveryFiles() const
    {
        return QDir(data.path()).entryList({QStringLiteral("*_recovery_*.vcdbg")}, QDir::Files);
    }
};

} // namespace debug_project_test
