#pragma once

// The helpers of a program test that re-runs its own binary for each run of
// the program: a step ends at the first requirement it finds unmet, and its
// message goes to stderr.
#include "tests/support/root_capture.h"
#include "tests/ui/screen_support.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QTest>

#include <cstdio>
#include <functional>

struct StepFailed {
    QString what;
};

inline void require(bool condition, const QString& what)
{
    if (!condition)
        throw StepFailed {what};
}

// For a message that tells the state at the failure: it is made only then,
// after the condition was evaluated.
inline void require(bool condition, const std::function<QString()>& what)
{
    if (!condition)
        throw StepFailed {what()};
}

// Keeps a capture for a look by eye when VC_KEEP_CAPTURE names a folder.
inline void keepCapture(const QImage& screen, const QString& name)
{
    const QString folder = QString::fromLocal8Bit(qgetenv("VC_KEEP_CAPTURE"));
    if (!folder.isEmpty())
        screen.save(QDir(folder).filePath(name));
}

// Captures the screen until judge accepts it; the last capture is kept.
inline bool screenShows(const std::function<bool(const QImage&)>& judge, const QString& captureName)
{
    QImage screen;
    const bool shown = waitFor([&] {
        QTest::qWait(100);
        screen = captureRootWindow();
        return !screen.isNull() && judge(screen);
    });
    keepCapture(screen, captureName);
    return shown;
}

// Runs one step in the data folder; 1 when a requirement failed.
inline int runStep(const char* testName, void (*run)(const QDir&), const QDir& folder)
{
    try {
        run(folder);
    } catch (const StepFailed& failure) {
        std::fprintf(stderr, "%s step: %s\n", testName, qPrintable(failure.what));
        return 1;
    }
    return 0;
}
