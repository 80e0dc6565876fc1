#pragma once

#include "support/file_bytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

// Runs the built program as a separate process and collects what it did.
struct ProgramRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
    qint64 elapsedMs = 0;
};

inline QString builtProgram()
{
    return QStringLiteral(VC_BIN_DIR "/VimoCorvisio");
}

// A build of the stand-in core: "vcstandin" or "vcstandin-<variant>".
inline QString standInCore(const QString& name = QStringLiteral("vcstandin"))
{
    return QStringLiteral(VC_CORE_DIR "/") + name + QStringLiteral("_libretro.so");
}

// The test's own environment (with its sanitizer settings) on Qt's offscreen
// platform, or without a platform choice for runs on a real X display.
inline QProcessEnvironment programEnvironment(bool offscreen = true)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The sanitizer's list of known one-time allocations in the system libraries.
    if (!environment.contains(QStringLiteral("LSAN_OPTIONS")))
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
            QStringLiteral("suppressions=" VC_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0"));
    // The test programs' own default (tests/support/sanitizer_options.cpp).
    if (!environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("intercept_tls_get_addr=0"));
    if (offscreen)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

inline ProgramRun runProgram(const QStringList& arguments, const QString& program = builtProgram(),
    const QProcessEnvironment& environment = programEnvironment(), const QString& workingDirectory = {},
    int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    ProgramRun run;
    run.finished = process.waitForFinished(timeoutMs);
    run.elapsedMs = clock.elapsed();
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

// A private installation folder that holds (a hard link to) the built
// program, so that files beside the program concern this test alone.
class TestInstallation {
public:
    TestInstallation()
        : m_folder(QStringLiteral(VC_BIN_DIR "/../test-install-XXXXXX"))
    {
        const QString target = program();
        if (::link(QFile::encodeName(builtProgram()).constData(), QFile::encodeName(target).constData()) != 0)
            QFile::copy(builtProgram(), target);
    }

    bool isValid() const { return m_folder.isValid() && QFile::exists(program()); }
    QString path() const { return m_folder.path(); }
    QString program() const { return m_folder.filePath(QStringLiteral("VimoCorvisio")); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
};

// The last emulated frame the stand-in's call log names, or -1.
inline qint64 lastLoggedFrame(const QString& logPath)
{
    const QByteArray log = fileBytes(logPath);
    const qsizetype end = log.lastIndexOf('\n');
    if (end <= 0)
        return -1;
    const qsizetype start = log.lastIndexOf('\n', end - 1) + 1;
    bool ok = false;
    const qint64 frame = log.mid(start, end - start).split(' ').value(0).toLongLong(&ok);
    return ok ? frame : -1;
}
