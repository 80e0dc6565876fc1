#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

class QCoreApplication;

// The program's command line: the parser with its options (their help texts
// looked up when they are built) and the start-up values derived from it.
// Relative paths are taken against the current working directory.
class CommandLine {
public:
    CommandLine();

    // Parses the arguments; help and version end the process with the
    // parser's own output and exit code, a parse error with the parser's
    // message and the hint to --help on stderr and exit code 1.
    void process(const QCoreApplication& application);

    // Parses the arguments without ending the process: whether they ask for
    // the help or the version text or do not parse, answers that need no
    // window.
    bool asksOnlyForText(const QStringList& arguments);

    // --core, else "cores/genesis_plus_gx_libretro.so" in the program folder.
    QString corePath(const QString& programFolder) const;
    // --data, else "data" in the program folder.
    QString dataDirectory(const QString& programFolder) const;
    bool dataDirectoryGiven() const;

    // The message of the first option conflict, or empty.
    QString optionConflict() const;

    QString screenshotPath() const;
    // The first positional argument, made absolute; empty without one.
    QString gamePath() const;

    bool performanceCheck() const;
    bool smokeTest() const;
    bool fullScreen() const;
    bool osdDemo() const;
    bool smokeFullScreenKeys() const;

private:
    QCommandLineParser m_parser;
    const QCommandLineOption m_performanceCheck;
    const QCommandLineOption m_core;
    const QCommandLineOption m_data;
    const QCommandLineOption m_smokeTest;
    const QCommandLineOption m_screenshot;
    const QCommandLineOption m_fullScreen;
    const QCommandLineOption m_osdDemo;
    const QCommandLineOption m_smokeFullScreenKeys;
};
